// Renders one of the program's windows offscreen to a PNG, filled with sample content, so a window
// can be looked at without a display. Usage:
//   tavrine-render-window [--window main|msg|load|save|settings|viewer|thumbnails|shot|folderviewer|help|about]
//                         [--tab N] [--size WxH] OUTPUT.png
// The window runs against a private, temporary settings store and program folder.
#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "main/frm_main.h"
#include "main/frm_msg.h"
#include "main/globals.h"
#include "main/link_rows.h"
#include "main/startup.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "settings/settings.h"
#include "settings_dialog/frm_settings.h"
#include "tessaro_typelib.h"
#include "toolwindows/frm_help.h"
#include "toolwindows/frm_shot.h"
#include "toolwindows/frm_viewer.h"
#include "urllist/frm_load.h"
#include "urllist/frm_save.h"

#include "automation/client.h"
#include "automation/widget.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

void fillSampleRows(app::frmMain& form)
{
    struct Sample {
        const char* id;
        const char* url;
        int status; // -1: none, -2: progress text, else a LinkStatus
    };
    const Sample samples[] = {
        {"a3f1c0d2e4b5a6978812", "http://www.example.com/", int(app::LinkStatus::Success)},
        {"example.org", "http://example.org/news/", int(app::LinkStatus::Exists)},
        {"c0ffee00c0ffee00c0ff", "https://www.example.net/shop", int(app::LinkStatus::TimedOut)},
        {"d00d00d00d00d00d00d0", "http://unreachable.example/", int(app::LinkStatus::OpenFailed)},
        {"e1e1e1e1e1e1e1e1e1e1", "http://www.example.com/about", int(app::LinkStatus::SaveFailed)},
        {"f2f2f2f2f2f2f2f2f2f2", "http://www.example.com/blog", int(app::LinkStatus::SnapshotFailed)},
        {"0a0a0a0a0a0a0a0a0a0a", "http://www.example.com/contact", int(app::LinkStatus::ImageSaveFailed)},
        {"1b1b1b1b1b1b1b1b1b1b", "http://www.example.com/gallery", -2},
        {"2c2c2c2c2c2c2c2c2c2c", "http://www.example.com/faq", -1},
    };
    for (const Sample& s : samples) {
        QTreeWidgetItem* item = app::AppendLinkRow(form.lvwLinks, QString::fromUtf8(s.id), QString::fromUtf8(s.url));
        if (s.status >= 0)
            app::SetLinkStatus(item, static_cast<app::LinkStatus>(s.status));
        else if (s.status == -2)
            app::SetLinkProgress(item, 45, QStringLiteral("Loading page"));
    }
    form.UpdateRowCount();
    form.button(app::Command::Save)->setEnabled(true);
    form.lblSelectedLinks->setText(QStringLiteral("9"));
    form.lblDoneCount->setText(QStringLiteral("8"));
    form.lblSuccessCount->setText(QStringLiteral("2"));
    form.lblErrorsCount->setText(QStringLiteral("6"));
    form.lblProgress->setText(QStringLiteral("89%"));
    form.prgProgressBar->setValue(89);
    // A few finished captures in the thumbnail strip, when the control is there.
    if (form.Thumbnails) {
        const QString sample = app::AppFolder() + QStringLiteral("ThumbnailSample.jpg");
        for (const char* url :
            {"http://www.example.com/", "http://example.org/news/", "http://www.example.com/about"}) {
            automation::Variant args[] = {automation::Variant(sample), automation::Variant(url)};
            form.Thumbnails.tryInvoke(typelib::tessaro::id("AddClip"), automation::kInvokeMethod, args, nullptr);
        }
    }
}

// A picture with a gradient and a dark diagonal, so placement and selection are visible.
QString samplePicture(const QString& folder, int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                (x * height / width == y)
                    ? qRgb(20, 20, 20)
                    : qRgb((255 - x + seed * 40) % 256, (120 + y) % 256, (60 + x / 2 + seed * 25) % 256));
    const QString path = folder + QStringLiteral("/sample%1.png").arg(seed);
    image.save(path, "PNG");
    return path;
}

// A control created through the component registry, as the program creates it, with its window.
struct HostedControl {
    automation::Dispatch object;
    QWidget* widget = nullptr;
};

HostedControl createControl(const automation::Guid& clsid, std::string_view progId)
{
    HostedControl hosted;
    hosted.object = app::createControl(clsid, progId);
    hosted.widget = app::widgetOf(hosted.object);
    return hosted;
}

void drag(QWidget* target, QPoint from, QPoint to)
{
    QWidget* w = target->childAt(from) ? target->childAt(from) : target;
    const QPoint a = w->mapFrom(target, from), b = w->mapFrom(target, to);
    QMouseEvent press(QEvent::MouseButtonPress, a, w->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, b, w->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, b, w->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir scratch;
    if (!std::getenv("TAVRINE_KEEP_ENV")) {
        setenv("TAVRINE_REGISTRY", (scratch.path() + QStringLiteral("/registry")).toLocal8Bit().constData(), 1);
        setenv("TAVRINE_APP_FOLDER", (scratch.path() + QStringLiteral("/app")).toLocal8Bit().constData(), 1);
    }
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a window of the program to a PNG file."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("window"),
        QStringLiteral("main, msg, load, save, settings, viewer, thumbnails, shot, folderviewer, help or about"),
        QStringLiteral("name"), QStringLiteral("main")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("the settings tab to show (0-5)"), QStringLiteral("N"),
        QStringLiteral("0")});
    parser.addOption(
        {QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"), QStringLiteral("1000x700")});
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    parser.process(application);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    const QString output = parser.positionalArguments().front();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();

    app::ScriptedDialogProvider noDialogs; // nothing modal may wait for a user here
    app::ScopedDialogProvider guard(&noDialogs);
    app::SeedAppFolder();
    app::registerComponentLibraries(QCoreApplication::applicationDirPath());

    app::frmMain form;
    app::MainForm = &form;
    if (width > 0 && height > 0) form.resize(width, height);
    form.show();
    QPixmap picture;
    const QString which = parser.value(QStringLiteral("window"));
    if (which == QLatin1String("main")) {
        fillSampleRows(form);
        app::DelayWithEvents(300); // let the strip load its pictures
        picture = form.grab();
    } else if (which == QLatin1String("msg")) {
        app::frmMsg* msg = form.waitNotice();
        msg->setWorkingThreads(3);
        msg->show();
        QApplication::processEvents();
        picture = msg->grab();
    } else if (which == QLatin1String("load")) {
        // The URL list window over a list that already has rows, with addresses typed in.
        fillSampleRows(form);
        app::frmLoad load(&form, form.lvwLinks, [&form] { form.UpdateRowCount(); });
        load.txtURLList->setPlainText(
            QStringLiteral("http://www.example.com/\nhttp://www.example.org/about.html\nhttps://shop.example.net/"));
        load.show();
        QApplication::processEvents();
        picture = load.grab();
    } else if (which == QLatin1String("save")) {
        // The save window as it opens the second time: the last name and format chosen.
        fillSampleRows(form);
        app::CurrentListFile = QStringLiteral("/home/user/lists/sites.txt");
        app::CurrentListFormat = 1;
        app::frmSave save(&form, form.lvwLinks);
        save.show();
        QApplication::processEvents();
        picture = save.grab();
    } else if (which == QLatin1String("settings")) {
        // The settings dialog on one tab, its preview drawn; a few effects and filters ticked so
        // the previews show them.
        app::settings().FilterSharpen = 1;
        app::settings().EffectFrameSolid = 1;
        app::settings().EffectFadeBorder = 1;
        app::frmSettings dialog(&form);
        dialog.show();
        dialog.SSTab1->setCurrentIndex(parser.value(QStringLiteral("tab")).toInt());
        dialog.flushPreviews();
        app::DelayWithEvents(200);
        picture = dialog.grab();
    } else if (which == QLatin1String("viewer")) {
        // The picture viewer control: an image with a border, centred on a hatch background, and a
        // selection dragged over it.
        namespace lv = typelib::lumivane;
        HostedControl viewer = createControl(lv::kClsid, lv::kProgId);
        if (!viewer.widget) return 1;
        viewer.widget->resize(width > 0 ? std::min(width, 640) : 420, height > 0 ? std::min(height, 480) : 300);
        viewer.widget->show();
        viewer.object.put(lv::id("BackColor"), automation::Variant(int32_t(0x704020)));
        viewer.object.put(lv::id("ForeColor"), automation::Variant(int32_t(0xE0E0E0)));
        viewer.object.put(lv::id("BackStyle"), automation::Variant(int32_t(6))); // DiagonalCross
        viewer.object.put(lv::id("BorderColor"), automation::Variant(int32_t(0x0000FF)));
        viewer.object.put(lv::id("BorderWidth"), automation::Variant(4.0));
        viewer.object.put(lv::id("Align"), automation::Variant(int32_t(4))); // Center
        viewer.object.call(lv::id("LoadImage"), {automation::Variant(samplePicture(scratch.path(), 220, 140, 0))});
        viewer.object.put(lv::id("SelectionMode"), automation::Variant(true));
        QApplication::processEvents();
        const QPoint centre = viewer.widget->rect().center();
        drag(viewer.widget, centre - QPoint(60, 40), centre + QPoint(30, 25));
        QApplication::processEvents();
        picture = viewer.widget->grab();
    } else if (which == QLatin1String("thumbnails")) {
        // The thumbnail list control with a dozen captioned thumbnails, one of them selected.
        namespace ts = typelib::tessaro;
        HostedControl strip = createControl(ts::kClsid, ts::kProgId);
        if (!strip.widget) return 1;
        strip.widget->resize(width > 0 ? width : 800, height > 0 ? height : 600);
        strip.widget->show();
        // The look the main window gives its strip: caption below the picture.
        strip.object.put(ts::id("ClipWidth"), automation::Variant(int16_t(110)));
        strip.object.put(ts::id("ClipHeight"), automation::Variant(int16_t(120)));
        strip.object.put(ts::id("ClipBottomMargin"), automation::Variant(int16_t(22)));
        strip.object.put(ts::id("ClipFontTopPos"), automation::Variant(int16_t(92)));
        strip.object.put(ts::id("ClipFontSize"), automation::Variant(int16_t(11)));
        strip.object.put(ts::id("ClipFontName"), automation::Variant("DejaVu Sans"));
        for (int i = 0; i < 12; ++i) {
            const QString file = samplePicture(scratch.path(), 160 + (i % 3) * 60, 120 + (i % 4) * 40, i);
            strip.object.call(ts::id("AddClip"),
                {automation::Variant(file),
                    automation::Variant(QStringLiteral("https://www.example.com/page/%1").arg(i + 1))});
        }
        strip.object.call(ts::id("SelectClip"), {automation::Variant(int16_t(5))});
        app::DelayWithEvents(500); // pictures are decoded off the UI thread
        picture = strip.widget->grab();
    } else if (which == QLatin1String("shot")) {
        // The capture window after a capture: a page picture in the viewer, its size and the status.
        app::frmShot shot(&form);
        shot.txtAddress->setText(QStringLiteral("https://www.example.com/"));
        QFile::copy(samplePicture(scratch.path(), 900, 700, 2), shot.ShotFile());
        shot.show();
        shot.cmdOriginal_Click();
        shot.scrollZoom->setValue(75);
        // A resize target as a user types it: the boxes hold five digits whole.
        shot.txtWidth->setText(QStringLiteral("1024"));
        shot.txtHeight->setText(QStringLiteral("16384"));
        shot.Snap1_OnStatus(QString(), 1);
        shot.Snap1_OnProgress(100);
        app::DelayWithEvents(200);
        picture = shot.grab();
    } else if (which == QLatin1String("folderviewer")) {
        // The folder viewer over a folder of a dozen captures, the first one previewed.
        const QString folder = scratch.path() + QStringLiteral("/captures/");
        QDir().mkpath(folder);
        for (int i = 0; i < 14; ++i)
            QFile::rename(samplePicture(scratch.path(), 200 + (i % 3) * 40, 150 + (i % 2) * 30, i),
                folder + QStringLiteral("www.example.com-page%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
        app::settings().ViewerFolder = folder;
        app::frmViewer viewer(&form);
        viewer.show();
        for (int i = 0; i < 100 && !viewer.lblStatusBar2->text().startsWith(QLatin1String("Page")); ++i)
            app::DelayWithEvents(20);
        app::DelayWithEvents(600); // thumbnails are decoded off the UI thread
        picture = viewer.grab();
    } else if (which == QLatin1String("help")) {
        app::frmHelp help(&form);
        help.show();
        QApplication::processEvents();
        picture = help.grab();
    } else if (which == QLatin1String("about")) {
        app::frmAbout about(&form);
        about.show();
        QApplication::processEvents();
        picture = about.grab();
    } else {
        std::fprintf(stderr, "unknown window: %s\n", qPrintable(which));
        return 2;
    }
    app::MainForm = nullptr;
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (picture.isNull() || !picture.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}

// The settings dialog offscreen, against a private settings store, the scripted dialog provider and
// the real image processing and viewer controls (with FreeImage) on the program's sample image.
#include "settings_dialog/color_box.h"
#include "settings_dialog/frm_settings.h"

#include "batch/watermark_image.h"

#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "main/command.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "module/browse_for_folder.h"
#include "module/general.h"
#include "settings/c_registry.h"
#include "settings/registry_access.h"
#include "settings/settings.h"

#include "forwarding_dialogs.h"
#include "image_compare.h"
#include "registry/store.h"
#include "resident_ceiling.h"
#include "test_env.h"

#include "automation/client.h"
#include "automation/component.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

using namespace app;
using automation::Variant;

namespace {

// The key, under Root::LocalMachine, that storedText reads each setting from.
const std::string kKey = "Software\\Quorrel\\TavrinePro\\Settings";

// Any status other than Ok gives "<absent>". This lets a test tell a key that was never written
// from one written as an empty string.
QString storedText(registry::Store& store, const char* name)
{
    registry::Value v;
    if (store.getValue(registry::Root::LocalMachine, kKey, name, &v) != registry::Status::Ok) return "<absent>";
    return QString::fromStdString(v.text);
}

// A picture of its own size and colours, written as PNG.
QString writePicture(int width, int height, QRgb colour)
{
    // If saving fails, the current test is marked failed, but the path is still returned.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = testenv::makeTempDir("pictures") + QStringLiteral("/p%1x%2.png").arg(width).arg(height);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Both images are converted to RGB32 first, so a difference in format alone counts no pixels. The
// loop walks a's size; callers check that the sizes match before calling.
int differingPixels(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row)) ++n;
    return n;
}

// Every module variable of the settings that differs between two copies, as "Variable: a -> b".
QStringList settingDifferences(const Settings& a, const Settings& b)
{
    // Long fields are compared as numbers, bools as "True"/"False" and text fields as they are. A
    // row with none of the three fields set leaves both strings empty and is never reported.
    QStringList out;
    for (const SettingRow& row : settingRows()) {
        QString was, now;
        if (row.longField) {
            was = QString::number(a.*(row.longField));
            now = QString::number(b.*(row.longField));
        } else if (row.boolField) {
            was = a.*(row.boolField) ? "True" : "False";
            now = b.*(row.boolField) ? "True" : "False";
        } else if (row.textField) {
            was = a.*(row.textField);
            now = b.*(row.textField);
        }
        if (was != now) out << QStringLiteral("%1: %2 -> %3").arg(QString::fromLatin1(row.variable), was, now);
    }
    return out;
}

// Answers the font picker as Qt's own font dialog does when the user presses OK at once: the
// dialog is given the font, shows what it makes of it (installed families only, the family's own
// styles), and returns that; `userEdit` stands for what the user changed in it before OK. Every
// other dialog goes to the scripted provider.
class QtFontDialogAnswers final : public testsupport::ForwardingDialogs {
public:
    using ForwardingDialogs::ForwardingDialogs;
    // Left empty, the dialog is accepted at once with whatever it made of the initial font.
    std::function<void(QFont&)> userEdit;
    // Collects the initial font of every call in order, so a test can check what the dialog was
    // started from.
    std::vector<QFont> offered;

    std::optional<QFont> chooseFont(QWidget*, const QFont& initial) override
    {
        offered.push_back(initial);
        QFontDialog dialog;
        // The non-native dialog keeps the resolution of family and style inside Qt's own widget
        // code.
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        dialog.setCurrentFont(initial);
        if (userEdit) {
            // The user's pick in the dialog's lists: a family, a style, a size.
            QFont edited = dialog.currentFont();
            // A style name in a QFont takes precedence over its bold and italic flags. Clearing it
            // lets the flags set by userEdit decide the style.
            edited.setStyleName(QString());
            userEdit(edited);
            // Feeding the edited font back through setCurrentFont makes the dialog resolve it as
            // it resolves a pick from its lists.
            dialog.setCurrentFont(edited);
        }
        return dialog.currentFont();
    }
};

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. Being a peak, it never
// falls, so the difference of two readings is growth beyond the earlier peak only.
long peakResidentKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class SettingsDialog : public ::testing::Test {
protected:
    // Runs once per suite. A library that fails to register stops the suite with its name and the
    // registration error.
    static void SetUpTestSuite()
    {
        // Both libraries are loaded from the test binaries folder.
        for (const char* lib : {"mirovexlib.so", "lumivane.so"}) {
            automation::CreateError why;
            ASSERT_EQ(
                automation::registerLibrary((testenv::binDir() + "/" + lib).toStdString(), &why), automation::S_OK)
                << lib << ": " << why.message;
        }
        // The application folder is seeded before FreeImage is looked up. SetUp relies on both:
        // the sample picture and FreeImagePath.
        SeedAppFolder();
        FreeImagePath = ResolveFreeImagePath();
    }

    void SetUp() override
    {
        // Without FreeImage or the sample picture, each test stops here with a clear message
        // instead of failing partway.
        ASSERT_FALSE(FreeImagePath.isEmpty()) << "FreeImage is not installed";
        ASSERT_TRUE(QFileInfo(AppFolder() + "ThumbnailSample.jpg").isFile());
        // Keeps the global settings for TearDown to restore. Each test then gets a store in a new
        // folder, so stored() sees only that test's writes, and settings() starts from what
        // LoadSettings makes of an empty store.
        m_saved = settings();
        m_store = std::make_unique<registry::Store>((testenv::makeTempDir("store") + "/registry").toStdString());
        setSettingsStore(m_store.get());
        LoadSettings();
        // Previews write these files into the program folder. Removing them means the preview
        // tests read only pictures their own previews wrote.
        QFile::remove(AppFolder() + "EffectsSample.jpg");
        QFile::remove(AppFolder() + "FilterSample.jpg");
    }

    void TearDown() override
    {
        // The dialog goes first, then any write observer. The store is detached before m_store is
        // destroyed with the fixture. Restoring the saved settings keeps one test's edits out of
        // the next.
        form.reset();
        setSettingWriteObserver({});
        setSettingsStore(nullptr);
        settings() = m_saved;
    }

    frmSettings& open()
    {
        // The reference stays valid until the next open() or form.reset(). Assigning a new dialog
        // destroys the previous one.
        form = std::make_unique<frmSettings>();
        return *form;
    }

    // Writes through the program's own WriteAppSetting, so values reach the store in the form the
    // program gives them. Tests call LoadSettings afterwards to bring them into settings().
    void store(const char* key, const QString& text) { WriteAppSetting(QString::fromLatin1(key), Variant(text)); }
    QString stored(const char* key) { return storedText(*m_store, key); }

    /// The picture a viewer shows, through its own PNG writer and Qt's reader.
    QImage viewerImage(automation::Dispatch& viewer)
    {
        // The viewer is given a base name and may or may not add ".png", so both names are tried.
        const QString base = testenv::makeTempDir("viewer") + "/shown";
        viewer.call(typelib::lumivane::id("SaveAsPng"), {Variant(base)});
        QImage image(QFileInfo::exists(base + ".png") ? base + ".png" : base);
        EXPECT_FALSE(image.isNull()) << "the viewer wrote no picture";
        return image;
    }

    // Reloaded from disk on each call.
    QImage sample() const { return QImage(AppFolder() + "ThumbnailSample.jpg"); }

    // The guard is declared after the provider, so it is installed after the provider exists and
    // removed before the provider is destroyed.
    ScriptedDialogProvider dialogs;
    ScopedDialogProvider guard {&dialogs};
    // TearDown resets this before the store it writes to goes away.
    std::unique_ptr<frmSettings> form;
    std::unique_ptr<registry::Store> m_store;
    Settings m_saved;
};

// ---- loading ------------------------------------------------------------------------------------

TEST_F(SettingsDialog, EveryControlShowsItsStoredValue)
{
    // Values as they sit in the store, all as text.
    const struct {
        const char* key;
        const char* text;
    } seeded[] = {{"Timeout", "45000"}, {"DelayTime", "1500"}, {"SnapWidth", "1024"}, {"SnapHeight", "768"},
        {"SnapDimension", "1"}, {"EnableActiveX", "1"}, {"EnableJava", "0"}, {"EnableScript", "1"},
        {"SetForceSnap", "1"}, {"IgnoreFiles", ".exe,.zip"}, {"ThreadsCount", "7"}, {"ImageWidth", "160"},
        {"ImageHeight", "100"}, {"FullSnapshot", "0"}, {"ImageType", "2"}, {"JpegQuality", "65"},
        {"OutputFolder", "/data/shots/"}, {"WatermarkGray", "1"}, {"WatermarkBlackWhite", "0"},
        {"WatermarkText", "Hello"}, {"WatermarkX", "12"}, {"WatermarkY", "14"}, {"WatermarkStyle", "3"},
        {"WatermarkImage", "/data/logo.png"}, {"WatermarkImageLeft", "5"}, {"WatermarkImageTop", "6"},
        {"FilterNegative", "1"}, {"FilterConvolution", "1"}, {"EffectTwirl", "1"}, {"EffectFrameSolid", "1"},
        {"FrameEffectSliceFile", "/data/slice.jpg"}, {"VignetteEffectFile", "/data/mask.jpg"},
        {"FrameSolidColor1", "1193046"}, {"ShadowCanvasShadow", "255"}, {"TwistAngle", "33"},
        {"ShadowCanvasBlur", "11"}, {"RotateEffects", "1"}, {"MaxViewerCount", "250"}, {"ViewerPageSize", "40"}};
    // Seeded through the program's writer rather than the store directly.
    for (const auto& s : seeded)
        store(s.key, QString::fromLatin1(s.text));
    // The dialog shows settings(), not the store, so the seeded values must be loaded first.
    LoadSettings();
    frmSettings& f = open();

    // lblJpegQuality adds a "%" sign. txtErodeBorderSize shows its default "8", since no key was
    // seeded for it.
    const struct {
        const char* control;
        QString shown;
    } texts[] = {{"txtTimeout", "45000"}, {"txtDelayTime", "1500"}, {"txtSnapWidth", "1024"}, {"txtSnapHeight", "768"},
        {"txtIgnoreFiles", ".exe,.zip"}, {"lblThreadsCount", "7"}, {"txtImageWidth", "160"}, {"txtImageHeight", "100"},
        {"lblJpegQuality", "65%"}, {"txtOutputFolder", "/data/shots/"}, {"txtWatermarkText", "Hello"},
        {"txtWatermarkX", "12"}, {"txtWatermarkY", "14"}, {"txtWatermarkImage", "/data/logo.png"},
        {"txtWatermarkImageLeft", "5"}, {"txtWatermarkImageTop", "6"}, {"txtFrameEffectSliceFile", "/data/slice.jpg"},
        {"txtVignetteEffectFile", "/data/mask.jpg"}, {"txtTwistAngle", "33"}, {"txtShadowCanvasBlur", "11"},
        {"txtErodeBorderSize", "8"}, {"txtMaxViewerCount", "250"}, {"txtViewerPageSize", "40"}};
    // Each control is found by object name. A line edit or a label is compared by text.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.control);
        QWidget* w = f.findChild<QWidget*>(t.control);
        ASSERT_NE(w, nullptr);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), t.shown);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), t.shown);
        } else {
            // A named control of any other kind fails its row rather than passing unchecked.
            ADD_FAILURE() << "not a text box or label";
        }
    }
    const struct {
        const char* control;
        bool checked;
    } checks[] = {{"chkSnapDimension", true}, {"chkEnableActiveX", true}, {"chkEnableJava", false},
        {"chkEnableScript", true}, {"chkSetForceSnap", true}, {"chkFullSnapshot", false}, {"chkImageGray", true},
        {"chkImageBlackAndWhite", false}, {"chkFilterNegative", true}, {"chkFilterConvolution", true},
        {"chkFilterMelt", false}, {"chkTwirl", true}, {"chkFrameSolid", true}, {"chkTwist", false},
        {"chkRotateEffects", true}};
    for (const auto& c : checks) {
        SCOPED_TRACE(c.control);
        auto* box = f.findChild<QCheckBox*>(c.control);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.checked);
    }
    // ThreadsCount 7 and JpegQuality 65 set the sliders as well as their labels.
    EXPECT_EQ(f.ThreadsCountSlider->value(), 7);
    EXPECT_EQ(f.JpegSlider->value(), 65);
    // ImageType "2" selects "PNG" and WatermarkStyle "3" selects "Shadow Text", the combo item at
    // that index.
    EXPECT_EQ(f.cboImageType->currentText(), "PNG");
    EXPECT_EQ(f.cboDrawStyle->currentText(), "Shadow Text");
    // FrameSolidColor1 was seeded as 1193046, which is 0x123456. ShadowCanvasShadow 255 is
    // 0x0000FF. TintColor was not seeded, so it shows its default.
    EXPECT_EQ(f.colorBox("FrameSolidColor1")->BackColor(), 0x123456u);
    EXPECT_EQ(f.colorBox("ShadowCanvasShadow")->BackColor(), 0x0000FFu);
    EXPECT_EQ(f.colorBox("TintColor")->BackColor(), 0x3F3F3Fu); // the default
    EXPECT_EQ(f.windowTitle(), "Settings");
    // Nothing the dialog showed was written while loading.
    EXPECT_EQ(stored("ViewerFolder"), "<absent>");
}

// Opening the dialog draws no preview. Each tab then draws only its own preview, and only when it
// becomes current.
TEST_F(SettingsDialog, OpensOnWebPageAndDrawsAPreviewOnlyOnItsTab)
{
    frmSettings& f = open();
    // Lets any queued preview work run before the counts are read.
    QApplication::processEvents();
    EXPECT_EQ(f.SSTab1->currentIndex(), 0);
    EXPECT_EQ(f.SSTab1->tabText(0), "Web Page");
    const QStringList tabs = {"Web Page", "Thumbnail", "Watermark", "Effects", "Filters", "Options"};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(f.SSTab1->tabText(i), tabs[i]);
    // Right after opening, no preview has run yet.
    for (int kind : {frmSettings::kThumbnail, frmSettings::kWatermark, frmSettings::kEffects, frmSettings::kFilter})
        EXPECT_EQ(f.previewRuns(kind), 0) << kind;

    const struct {
        int tab;
        int kind; // 0: none
    } rows[] = {{1, frmSettings::kThumbnail}, {2, frmSettings::kWatermark}, {3, frmSettings::kEffects},
        {4, frmSettings::kFilter}, {5, 0}, {0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tab);
        // Indexed by kind value, so only entries 1, 2, 4 and 8 are used. A row whose kind is
        // nonzero must be one of these for its count to be expected to rise.
        int before[9];
        for (int k : {1, 2, 4, 8})
            before[k] = f.previewRuns(k);
        // Switching must add exactly one run to the new tab's preview and none to the others.
        // Options (5) and the return to Web Page (0) add none.
        f.SSTab1->setCurrentIndex(r.tab);
        QApplication::processEvents();
        for (int k : {1, 2, 4, 8})
            EXPECT_EQ(f.previewRuns(k) - before[k], k == r.kind ? 1 : 0) << k;
    }
}

// With no folder set, opening the dialog sets both the box and the variable to the program folder
// plus "snapshots".
TEST_F(SettingsDialog, EmptyOutputFolderShowsTheProgramsSnapshotsFolder)
{
    settings().OutputFolder.clear();
    frmSettings& f = open();
    EXPECT_EQ(f.txtOutputFolder->text(), AppFolder() + "snapshots");
    EXPECT_EQ(settings().OutputFolder, AppFolder() + "snapshots");
}

// setText goes through the same rewriting as typing. Each row gives the text set, the text
// expected back, and for position and size boxes the variable kept in step.
TEST_F(SettingsDialog, BoxesRewriteWhatIsTyped)
{
    frmSettings& f = open();
    // Worked rows: SnapWidth drops non-digits ("12abc" to "12") and shows "-5" as "0". Watermark
    // positions raise 0 and negatives to 1 and cut "30.5" to 30. ImageHeight shows "80.5" but
    // holds 80. Effect size boxes keep decimals and show empty as "0".
    const struct {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        int32_t* variable;
        int32_t value;
    } rows[] = {
        {f.txtSnapWidth, "12abc", "12", nullptr, 0},
        {f.txtSnapWidth, "-5", "0", nullptr, 0},
        {f.txtSnapHeight, " 7 5", "75", nullptr, 0},
        {f.txtWatermarkX, "0", "1", &settings().WatermarkX, 1},
        {f.txtWatermarkY, "-40", "1", &settings().WatermarkY, 1},
        {f.txtWatermarkX, "30.5", "30", &settings().WatermarkX, 30},
        {f.txtWatermarkImageLeft, "abc", "1", &settings().WatermarkImageLeft, 1},
        {f.txtWatermarkImageTop, "25", "25", &settings().WatermarkImageTop, 25},
        {f.txtImageWidth, "150", "150", &settings().ImageWidth, 150},
        {f.txtImageHeight, "80.5", "80.5", &settings().ImageHeight, 80},
        {f.sizeBox("RotateAngle"), "12.5x", "12.5", nullptr, 0},
        {f.sizeBox("FadeBorderSize"), "", "0", nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        // No key events are needed here; setting the text is enough to trigger the rewrite.
        r.box->setText(QString::fromLatin1(r.typed));
        EXPECT_EQ(r.box->text(), r.shown);
        if (r.variable) {
            EXPECT_EQ(*r.variable, r.value);
        }
    }
    // Typed key by key, the box follows each key.
    f.txtSnapWidth->clear();
    // The 'x' is refused as it is typed, so "8x0" leaves "80".
    QTest::keyClicks(f.txtSnapWidth, "8x0");
    EXPECT_EQ(f.txtSnapWidth->text(), "80");
}

// Ticking full size greys both size boxes, and unticking enables them again.
TEST_F(SettingsDialog, FullSizeGreysTheSizeBoxes)
{
    frmSettings& f = open();
    EXPECT_TRUE(f.txtImageWidth->isEnabled());
    f.chkFullSnapshot->setChecked(true);
    EXPECT_FALSE(f.txtImageWidth->isEnabled());
    EXPECT_FALSE(f.txtImageHeight->isEnabled());
    f.chkFullSnapshot->setChecked(false);
    EXPECT_TRUE(f.txtImageWidth->isEnabled());
    EXPECT_TRUE(f.txtImageHeight->isEnabled());
    // Loaded as on: greyed from the start.
    form.reset();
    // Set before opening, so the new dialog reads FullSnapshot as on while it is being built.
    settings().FullSnapshot = 1;
    frmSettings& g = open();
    EXPECT_FALSE(g.txtImageWidth->isEnabled());
}

// Edits reach settings() at once but are not written to the store until Apply or OK.
TEST_F(SettingsDialog, EditsMadeBeforeCancelAreNotStored)
{
    frmSettings& f = open();
    f.show();
    f.cboDrawStyle->setCurrentIndex(1);
    // The spaces are trimmed before the variable is set.
    f.txtWatermarkText->setText("  Draft  ");
    EXPECT_EQ(settings().WatermarkText, "Draft"); // in force for the previews while the dialog is open
    QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    // The store is new for this test, so "<absent>" shows that Cancel wrote nothing at all.
    EXPECT_EQ(stored("WatermarkStyle"), "<absent>");
    EXPECT_EQ(stored("WatermarkText"), "<absent>");
}

// Edits on every tab, through the controls and the pickers, as a user makes them.
struct TabEdit {
    // Names the edit for SCOPED_TRACE.
    const char* what;
    // Receives the scripted provider, so an edit that opens a picker can queue that picker's
    // answer first.
    std::function<void(frmSettings&, ScriptedDialogProvider&)> make;
};

// Each edit goes through the controls or pickers as a user would. The logo path is used by the
// browse edit.
std::vector<TabEdit> editsOnEveryTab(const QString& logo)
{
    // Ctrl+A then Backspace clears the box with keys, so the new text passes through the box's key
    // handling rather than setText.
    auto typeInto = [](QLineEdit* box, const char* keys) {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, keys);
    };
    // One or more edits on each of the six tabs, made in tab order.
    return {
        {"browser width", [=](frmSettings& f, auto&) { typeInto(f.txtSnapWidth, "800"); }},
        {"java", [](frmSettings& f, auto&) { QTest::mouseClick(f.chkEnableJava, Qt::LeftButton); }},
        {"time-out", [=](frmSettings& f, auto&) { typeInto(f.txtTimeout, "5000"); }},
        {"threads", [](frmSettings& f, auto&) { f.ThreadsCountSlider->setValue(9); }},
        {"image width", [=](frmSettings& f, auto&) { typeInto(f.txtImageWidth, "200"); }},
        {"image height", [=](frmSettings& f, auto&) { typeInto(f.txtImageHeight, "150"); }},
        {"gray", [](frmSettings& f, auto&) { QTest::mouseClick(f.chkImageGray, Qt::LeftButton); }},
        {"black and white", [](frmSettings& f, auto&) { QTest::mouseClick(f.chkImageBlackAndWhite, Qt::LeftButton); }},
        {"aspect", [](frmSettings& f, auto&) { QTest::mouseClick(f.chkImageAspect, Qt::LeftButton); }},
        {"image type", [](frmSettings& f, auto&) { f.cboImageType->setCurrentIndex(2); }},
        {"watermark text", [=](frmSettings& f, auto&) { typeInto(f.txtWatermarkText, "Draft"); }},
        {"x", [=](frmSettings& f, auto&) { typeInto(f.txtWatermarkX, "30"); }},
        {"y", [](frmSettings& f, auto&) { f.txtWatermarkY->setText("40"); }},
        {"style", [](frmSettings& f, auto&) { f.cboDrawStyle->setCurrentIndex(1); }},
        {"text colour",
            [](frmSettings& f, ScriptedDialogProvider& d) {
                // Queued first; the provider answers the next colour request with it.
                d.pushColor(0x112233);
                QTest::mouseClick(f.cmdWatermarkColor, Qt::LeftButton);
            }},
        {"style colour",
            [](frmSettings& f, ScriptedDialogProvider& d) {
                d.pushColor(0x445566);
                QTest::mouseClick(f.cmdStyleColor, Qt::LeftButton);
            }},
        {"font",
            [](frmSettings& f, ScriptedDialogProvider& d) {
                QFont chosen(QStringLiteral("DejaVu Serif"));
                chosen.setPointSize(15);
                chosen.setItalic(true);
                d.pushFont(chosen);
                QTest::mouseClick(f.cmdWatermarkFont, Qt::LeftButton);
            }},
        {"remove image", [](frmSettings& f, auto&) { QTest::mouseClick(f.cmdWatermarkRemove, Qt::LeftButton); }},
        {"browse image",
            [=](frmSettings& f, ScriptedDialogProvider& d) {
                // The open-file answer names the logo. The watermark tab is then shown and
                // previews are flushed, so work started by the pick finishes before the corner and
                // position edits that follow.
                d.pushOpenFile({true, logo, 1});
                QTest::mouseClick(f.cmdBrowseWatermarkImage, Qt::LeftButton);
                f.SSTab1->setCurrentIndex(2);
                f.flushPreviews();
            }},
        {"corner", [](frmSettings& f, auto&) { QTest::mouseClick(f.cmdWatermarkBR, Qt::LeftButton); }},
        {"image left", [=](frmSettings& f, auto&) { typeInto(f.txtWatermarkImageLeft, "20"); }},
        {"effect colour",
            [](frmSettings& f, ScriptedDialogProvider& d) {
                d.pushColor(0x0A0B0C);
                QTest::mouseClick(f.colorBox("TintColor"), Qt::LeftButton);
            }},
        {"effect size", [=](frmSettings& f, auto&) { typeInto(f.sizeBox("TwirlAngle"), "-12.5"); }},
        {"effect", [](frmSettings& f, auto&) { QTest::mouseClick(f.effectCheck("Twirl"), Qt::LeftButton); }},
        {"filter", [](frmSettings& f, auto&) { QTest::mouseClick(f.filterCheck("Melt"), Qt::LeftButton); }},
        {"viewer count", [=](frmSettings& f, auto&) { typeInto(f.txtMaxViewerCount, "5"); }},
    };
}

// Each of the three ways of closing without OK must undo every edit made through the dialog.
TEST_F(SettingsDialog, CancelEscAndTheCloseBoxLeaveEveryVariableAsItWasAtOpen)
{
    // The first picture is in force at open and the logo is picked during the edits, so an image
    // change is among the edits undone.
    const QString first = writePicture(12, 9, qRgb(200, 0, 0));
    const QString logo = writePicture(37, 23, qRgb(0, 200, 0));
    const struct {
        const char* name;
        std::function<void(frmSettings&)> end;
    } endings[] = {
        {"Cancel", [](frmSettings& f) { QTest::mouseClick(f.cmdCancel, Qt::LeftButton); }},
        {"Esc", [](frmSettings& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"close box", [](frmSettings& f) { f.close(); }},
    };
    // Each ending gets a new dialog starting from the same image.
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        settings().WatermarkImage = first;
        frmSettings& f = open();
        f.show();
        // Taken after the dialog opened, so anything it sets while opening is part of the
        // baseline.
        const Settings atOpen = settings();
        QStringList written;
        for (const TabEdit& edit : editsOnEveryTab(logo)) {
            SCOPED_TRACE(edit.what);
            // Each edit's own changes are collected. This proves the edits reached settings()
            // before the ending has to undo them.
            const Settings before = settings();
            edit.make(f, dialogs);
            written << settingDifferences(before, settings());
        }
        // The handlers did keep the variables in step while the dialog was open.
        for (const char* variable :
            {"ImageWidth", "WatermarkText", "WatermarkX", "WatermarkStyle", "WatermarkForeColor", "WatermarkFontname",
                "WatermarkImage", "WatermarkImageWidth", "WatermarkImageLeft", "WatermarkGray"})
            EXPECT_TRUE(written.filter(QRegularExpression(QStringLiteral("^%1:").arg(variable))).size() > 0)
                << variable;
        // The ending must bring every module variable back to its value at open, and must write
        // nothing to the store.
        ending.end(f);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(settingDifferences(atOpen, settings()), QStringList());
        EXPECT_EQ(stored("WatermarkText"), "<absent>");
        // The next ending starts with a new dialog.
        form.reset();
    }
}

// Apply moves the point that Cancel returns to: after it, only the later edits are undone.
TEST_F(SettingsDialog, CancelAfterApplyKeepsWhatWasApplied)
{
    const QString logo = writePicture(37, 23, qRgb(0, 200, 0));
    for (const char* ending : {"Cancel", "Esc"}) {
        SCOPED_TRACE(ending);
        frmSettings& f = open();
        f.show();
        const Settings atOpen = settings();
        for (const TabEdit& edit : editsOnEveryTab(logo))
            edit.make(f, dialogs);
        // Called directly; it returns true when every value was stored.
        ASSERT_TRUE(f.cmpApply_Click());
        // This becomes the baseline that Cancel must restore.
        const Settings applied = settings();
        EXPECT_EQ(applied.WatermarkText, "Draft");
        EXPECT_FALSE(settingDifferences(atOpen, applied).isEmpty());

        // Later edits, then the dialog is cancelled: what was applied stays.
        f.txtWatermarkText->setText("Later");
        // Index 3 differs from the style the edits applied, so the change shows.
        f.cboDrawStyle->setCurrentIndex(3);
        f.txtWatermarkX->setText("77");
        dialogs.pushColor(0x998877);
        QTest::mouseClick(f.cmdWatermarkColor, Qt::LeftButton);
        EXPECT_EQ(settings().WatermarkText, "Later");
        if (QLatin1String(ending) == QLatin1String("Esc"))
            QTest::keyClick(&f, Qt::Key_Escape);
        else
            QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        // The later text, style, position and colour are all undone, and the store still holds
        // what Apply wrote.
        EXPECT_EQ(settingDifferences(applied, settings()), QStringList());
        EXPECT_EQ(stored("WatermarkText"), "Draft");
        form.reset();
    }
}

// While typing, a box shows its text with refused characters dropped. The correction happens when
// editing ends, by any of four endings.
TEST_F(SettingsDialog, NumberBoxesKeepWhatIsTypedAndCorrectItWhenEditingEnds)
{
    struct Row {
        const char* box;
        int tab;
        const char* keys;
        const char* whileTyping;
        const char* corrected;
        const char* key;
        int32_t Settings::*variable; ///< kept in step while typing (positions)
        int32_t duringTyping;
    };
    // Worked rows: in WatermarkX, "0" stays "0" while typed but the variable is already 1, and the
    // box shows "1" once editing ends. In Y, the '-' of "-40" is refused as typed. In SnapWidth,
    // "-5" is kept while typed and becomes "0". In SnapHeight, "007" becomes "7".
    const Row rows[] = {
        {"txtWatermarkX", 2, "25", "25", "25", "WatermarkX", &Settings::WatermarkX, 25},
        {"txtWatermarkImageLeft", 2, "40", "40", "40", "WatermarkImageLeft", &Settings::WatermarkImageLeft, 40},
        {"txtRotateAngle", 3, "12.5", "12.5", "12.5", "RotateAngle", nullptr, 0},
        {"txtTwirlAngle", 3, "-15", "-15", "-15", "TwirlAngle", nullptr, 0},
        {"txtFadeBorderSize", 3, "7.5x", "7.5", "7.5", "FadeBorderSize", nullptr, 0},
        // The corrections each box makes.
        {"txtWatermarkX", 2, "0", "0", "1", "WatermarkX", &Settings::WatermarkX, 1},
        {"txtWatermarkY", 2, "-40", "40", "40", "WatermarkY", &Settings::WatermarkY, 40},
        {"txtWatermarkImageTop", 2, "", "", "1", "WatermarkImageTop", &Settings::WatermarkImageTop, 1},
        {"txtSnapWidth", 0, "12abc", "12", "12", "SnapWidth", nullptr, 0},
        {"txtSnapWidth", 0, "-5", "-5", "0", "SnapWidth", nullptr, 0},
        {"txtSnapHeight", 0, "007", "007", "7", "SnapHeight", nullptr, 0},
    };
    // Leaving the box, Enter, Apply and OK must all give the same correction.
    enum class End { FocusOut, Enter, Apply, Ok };
    const std::pair<End, const char*> endings[]
        = {{End::FocusOut, "focus out"}, {End::Enter, "Enter"}, {End::Apply, "Apply"}, {End::Ok, "OK"}};
    // Eleven rows by four endings: 44 dialogs, each opened afresh.
    for (const Row& r : rows)
        for (const auto& [end, endName] : endings) {
            SCOPED_TRACE(std::string(r.box) + " '" + r.keys + "' then " + endName);
            frmSettings& f = open();
            f.show();
            // Focus events reach widgets only in an active window, so the test waits for
            // activation before relying on focus-out.
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            f.SSTab1->setCurrentIndex(r.tab);
            auto* box = f.findChild<QLineEdit*>(r.box);
            ASSERT_NE(box, nullptr);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, r.keys);
            EXPECT_EQ(box->text(), r.whileTyping);
            if (r.variable) {
                EXPECT_EQ(settings().*(r.variable), r.duringTyping);
            }
            switch (end) {
            case End::FocusOut:
                // Moving focus to Cancel ends the box's editing, which is when it corrects. Apply
                // then stores the result.
                f.cmdCancel->setFocus();
                QApplication::processEvents();
                EXPECT_EQ(box->text(), r.corrected);
                ASSERT_TRUE(f.cmpApply_Click());
                break;
            case End::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                EXPECT_FALSE(f.isVisible()); // Enter is OK
                break;
            case End::Apply:
                QTest::mouseClick(f.cmpApply, Qt::LeftButton);
                EXPECT_EQ(box->text(), r.corrected);
                break;
            case End::Ok:
                QTest::mouseClick(f.cmdOK, Qt::LeftButton);
                EXPECT_FALSE(f.isVisible());
                break;
            }
            // Whatever the ending, the store and the variable end at the corrected text.
            EXPECT_EQ(stored(r.key), r.corrected);
            if (r.variable) {
                EXPECT_EQ(QString::number(settings().*(r.variable)), r.corrected);
            }
            form.reset();
        }
}

// A stored "2" shows as a greyed (partially checked) box. User clicks only ever toggle between
// checked and unchecked.
TEST_F(SettingsDialog, AGreyedBoxOnceClickedNeverReturnsToGreyed)
{
    const struct {
        const char* key;
        const char* box;
    } rows[] = {{"FilterMelt", "chkFilterMelt"}, {"EffectTint", "chkTint"}, {"EnableJava", "chkEnableJava"},
        {"WatermarkGray", "chkImageGray"}, {"RotateEffects", "chkRotateEffects"}, {"FullSnapshot", "chkFullSnapshot"},
        {"ImageAspect", "chkImageAspect"}};
    // Every row starts greyed.
    for (const auto& r : rows)
        store(r.key, "2");
    LoadSettings();
    frmSettings& f = open();
    f.show();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.box);
        auto* box = f.findChild<QCheckBox*>(r.box);
        ASSERT_NE(box, nullptr);
        // The tab holding the box is made current, so the box is visible and takes clicks.
        for (int t = 0; t < f.SSTab1->count(); ++t)
            if (f.SSTab1->widget(t)->isAncestorOf(box)) f.SSTab1->setCurrentIndex(t);
        // The greyed state must survive loading.
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
        // Clicks alternate Checked, Unchecked, starting from Checked. After six clicks the box is
        // unchecked, so the Space below checks it.
        for (int click = 1; click <= 6; ++click) {
            // On its indicator: a wide box takes clicks only on its indicator and caption.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            EXPECT_EQ(box->checkState(), click % 2 ? Qt::Checked : Qt::Unchecked) << "click " << click;
        }
        // The keyboard toggles it the same way.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->checkState(), Qt::Checked);
    }
    // All seven keys are then stored as "1".
    ASSERT_TRUE(f.cmpApply_Click());
    for (const auto& r : rows)
        EXPECT_EQ(stored(r.key), "1") << r.key;
}

// The check box is tied to ImageAspect in both directions: shown from the store, and stored
// through Apply and through OK.
TEST_F(SettingsDialog, KeepAspectRatioShowsAndStoresImageAspect)
{
    store("ImageAspect", "1");
    LoadSettings();
    frmSettings& f = open();
    // A stored "1" opens checked. The click clears it and Apply stores "0".
    EXPECT_EQ(f.chkImageAspect->checkState(), Qt::Checked);
    QTest::mouseClick(f.chkImageAspect, Qt::LeftButton);
    ASSERT_TRUE(f.cmpApply_Click());
    EXPECT_EQ(stored("ImageAspect"), "0");
    EXPECT_EQ(settings().ImageAspect, 0);
    form.reset();

    // A new dialog reads the "0" back, and a click with OK stores "1" again.
    frmSettings& g = open();
    EXPECT_EQ(g.chkImageAspect->checkState(), Qt::Unchecked);
    QTest::mouseClick(g.chkImageAspect, Qt::LeftButton);
    QTest::mouseClick(g.cmdOK, Qt::LeftButton);
    EXPECT_EQ(stored("ImageAspect"), "1");
    EXPECT_EQ(settings().ImageAspect, 1); // what the batch hands the capture with each thumbnail
    form.reset();
    EXPECT_EQ(open().chkImageAspect->checkState(), Qt::Checked);
}

// Enter in a text box or on a check box accepts the dialog as OK does, so the edits are stored.
TEST_F(SettingsDialog, EnterAnywhereMeansOk)
{
    // Text boxes on three tabs and one check box.
    const struct {
        const char* control;
        int tab;
    } rows[] = {{"txtWatermarkText", 2}, {"txtTimeout", 0}, {"txtMaxViewerCount", 5}, {"chkFilterMelt", 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control);
        frmSettings& f = open();
        f.show();
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        f.SSTab1->setCurrentIndex(r.tab);
        // Set in every row, so the stored text shows that this Enter applied the edits.
        f.txtWatermarkText->setText("Entered");
        auto* w = f.findChild<QWidget*>(r.control);
        ASSERT_NE(w, nullptr);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
        EXPECT_EQ(stored("WatermarkText"), "Entered");
        form.reset();
        // Stored after each row, so the next row and the final Cancel check start from a known
        // stored value.
        WriteAppSetting("WatermarkText", Variant(QStringLiteral("before")));
    }
    // On a button with the focus, Enter presses that button.
    frmSettings& f = open();
    // With a button focused, Enter presses that button.
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.txtWatermarkText->setText("Not this");
    f.cmdCancel->setFocus();
    // Pressing Cancel rejects the dialog. The store keeps "before" from the last reset above, not
    // "Not this".
    QTest::keyClick(f.cmdCancel, Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), int(QDialog::Rejected));
    EXPECT_EQ(stored("WatermarkText"), "before");
}

// A long text must open scrolled to its start, not its end.
TEST_F(SettingsDialog, TheIgnoreBoxOpensAtItsStart)
{
    frmSettings& f = open();
    f.show();
    // Guards the check below: with a short text, the cursor position would prove nothing.
    ASSERT_GT(f.txtIgnoreFiles->text().size(), 100); // the default list is longer than the box
    EXPECT_EQ(f.txtIgnoreFiles->cursorPosition(), 0);
}

TEST_F(SettingsDialog, BrowseStartsAtTheNearestFolderThatExists)
{
    // cleanPath drops a trailing separator, so the start folders compare alike with or without
    // one.
    const QString base = QDir::cleanPath(testenv::makeTempDir("browse"));
    ASSERT_TRUE(QDir().mkpath(base + "/made"));
    // Browse starts at the nearest existing folder. An existing "made/" starts there. A missing
    // "made/Snapshots" starts at "made". "gone/deeper/Snapshots/" climbs past every missing level
    // to base.
    const struct {
        QString box;
        QString start;
    } rows[] = {{base + "/made/", base + "/made/"}, {base + "/made/Snapshots", base + "/made"},
        {base + "/gone/deeper/Snapshots/", base}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.box.toStdString());
        frmSettings& f = open();
        f.txtOutputFolder->setText(r.box);
        QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
        // BrowseStartFolder is where cmdBrowse left its starting folder.
        EXPECT_EQ(QDir::cleanPath(BrowseStartFolder), QDir::cleanPath(r.start));
        form.reset();
    }
}

// Open on a missing folder opens nothing and shows one message naming the cleaned path.
TEST_F(SettingsDialog, OpenOnAFolderNotMadeYetSaysSo)
{
    const QString gone = testenv::makeTempDir("open") + "/Snapshots/";
    settings().OutputFolder = gone;
    frmSettings& f = open();
    QTest::mouseClick(f.cmdOpen, Qt::LeftButton);
    EXPECT_TRUE(dialogs.openedUrls().isEmpty());
    const auto boxes = dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
    // Exactly one message, not one per missing level.
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_TRUE(boxes[0].text.contains("does not exist yet")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QDir::cleanPath(gone))) << boxes[0].text.toStdString();
}

// ---- Apply --------------------------------------------------------------------------------------

TEST_F(SettingsDialog, ApplyBoundsValuesNoRowCouldBeMadeWith)
{
    // Each row makes one edit, applies it, and checks both the stored key and the box.
    struct Row {
        const char* name;
        std::function<void(frmSettings&)> edit;
        const char* key;
        const char* stored;
        const char* box; ///< the box that shows the value kept, or nullptr
    };
    // Width 0 becomes 1 and height 99999 becomes 16384. Positions stop at 32767. Delay stops at
    // the time-out in force: 40000 by default, and 5000 once the time-out is 5000. Time-out stops
    // at 600000, and a delay with it likewise. Browser sizes stop at 8192.
    const Row rows[] = {
        {"width 0", [](frmSettings& f) { f.txtImageWidth->setText("0"); }, "ImageWidth", "1", "txtImageWidth"},
        {"height huge", [](frmSettings& f) { f.txtImageHeight->setText("99999"); }, "ImageHeight", "16384",
            "txtImageHeight"},
        {"x beyond 16 bits", [](frmSettings& f) { f.txtWatermarkX->setText("40000"); }, "WatermarkX", "32767",
            "txtWatermarkX"},
        {"y beyond 16 bits", [](frmSettings& f) { f.txtWatermarkY->setText("2147483647"); }, "WatermarkY", "32767",
            "txtWatermarkY"},
        {"image top beyond 16 bits", [](frmSettings& f) { f.txtWatermarkImageTop->setText("70000"); },
            "WatermarkImageTop", "32767", "txtWatermarkImageTop"},
        {"24-day delay", [](frmSettings& f) { f.txtDelayTime->setText("2073600000"); }, "DelayTime", "40000",
            "txtDelayTime"},
        {"delay beyond a short time-out",
            [](frmSettings& f) {
                // Both edits precede Apply, so the delay is checked against the new time-out.
                f.txtTimeout->setText("5000");
                f.txtDelayTime->setText("9000");
            },
            "DelayTime", "5000", "txtDelayTime"},
        {"delay within the time-out", [](frmSettings& f) { f.txtDelayTime->setText("3000"); }, "DelayTime", "3000",
            "txtDelayTime"},
        {"width in range", [](frmSettings& f) { f.txtImageWidth->setText("640"); }, "ImageWidth", "640",
            "txtImageWidth"},
        {"24-day time-out", [](frmSettings& f) { f.txtTimeout->setText("2147483647"); }, "Timeout", "600000",
            "txtTimeout"},
        {"24-day time-out and delay",
            [](frmSettings& f) {
                f.txtTimeout->setText("2147483647");
                f.txtDelayTime->setText("2147483647");
            },
            "DelayTime", "600000", "txtDelayTime"},
        {"time-out of ten minutes", [](frmSettings& f) { f.txtTimeout->setText("600000"); }, "Timeout", "600000",
            "txtTimeout"},
        {"browser width huge", [](frmSettings& f) { f.txtSnapWidth->setText("2147483647"); }, "SnapWidth", "8192",
            "txtSnapWidth"},
        {"browser height huge", [](frmSettings& f) { f.txtSnapHeight->setText("16385"); }, "SnapHeight", "8192",
            "txtSnapHeight"},
        {"browser width of an 8K screen", [](frmSettings& f) { f.txtSnapWidth->setText("7680"); }, "SnapWidth", "7680",
            "txtSnapWidth"},
    };
    // Each row gets its own dialog, so one row's edit cannot leak into the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        frmSettings& f = open();
        r.edit(f);
        EXPECT_TRUE(f.cmpApply_Click());
        // The box is rewritten to show the value kept, so what is shown matches what is stored.
        EXPECT_EQ(stored(r.key), r.stored);
        EXPECT_EQ(f.findChild<QLineEdit*>(r.box)->text(), r.stored);
        form.reset();
    }
}

// A number of any length pasted into a number box: Apply keeps the program up; a box whose value
// the batch uses stores the nearest value it can use and shows it, one whose value is only stored
// keeps what was stored.
TEST_F(SettingsDialog, ApplyTakesANumberOfAnyLength)
{
    // Four hundred nines, far beyond any integer type, so the value cannot be read by a plain
    // conversion.
    const QString digits(400, u'9');
    struct Row {
        const char* box;
        int tab;
        QString text;
        const char* key;
        const char* stored;
        bool shown; ///< the box shows the value stored
    };
    // Positive overflow takes each box's upper bound. Negative overflow takes its lower bound:
    // 30000 for the time-out, 0 for the delay and browser sizes, 1 for image sizes. A ".5e3" tail
    // changes nothing. Rows marked not shown keep the value primed just below.
    const Row rows[] = {
        {"txtTimeout", 0, digits, "Timeout", "600000", true},
        {"txtTimeout", 0, "-" + digits, "Timeout", "30000", true},
        {"txtDelayTime", 0, digits, "DelayTime", "40000", true},
        {"txtDelayTime", 0, "-" + digits, "DelayTime", "0", true},
        {"txtSnapWidth", 0, digits, "SnapWidth", "8192", true},
        {"txtSnapWidth", 0, "-" + digits, "SnapWidth", "0", true},
        {"txtSnapHeight", 0, digits, "SnapHeight", "8192", true},
        {"txtImageWidth", 1, digits, "ImageWidth", "16384", true},
        {"txtImageWidth", 1, "-" + digits, "ImageWidth", "1", true},
        {"txtImageHeight", 1, digits, "ImageHeight", "16384", true},
        {"txtImageHeight", 1, digits + ".5e3", "ImageHeight", "16384", true},
        {"txtWatermarkX", 2, digits, "WatermarkX", "32767", true},
        {"txtWatermarkY", 2, digits, "WatermarkY", "32767", true},
        {"txtWatermarkImageLeft", 2, digits, "WatermarkImageLeft", "32767", true},
        {"txtWatermarkImageTop", 2, digits, "WatermarkImageTop", "32767", true},
        {"txtErodeBorderSize", 3, digits, "ErodeBorderSize", "8", false},
        {"txtRotateAngle", 3, "-" + digits, "RotateAngle", "12", false},
        {"txtMaxViewerCount", 5, digits, "MaxViewerCount", "1000", false},
        {"txtViewerPageSize", 5, digits, "ViewerPageSize", "500", false},
    };
    for (const Row& r : rows)
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(r.box) + " " + r.text.left(2).toStdString() + "... then " + (ok ? "OK" : "Apply"));
            // Primes the keys whose value is only stored, so there is a known earlier value to
            // keep. The Timeout of 40000 is also the delay's upper bound in the delay rows.
            for (const auto& [key, text] : {std::pair {"Timeout", "40000"}, {"ErodeBorderSize", "8"},
                     {"RotateAngle", "12"}, {"MaxViewerCount", "1000"}, {"ViewerPageSize", "500"}})
                store(key, QString::fromLatin1(text));
            // Applies the primed values before the dialog reads them.
            LoadSettings();
            frmSettings& f = open();
            f.show();
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            f.SSTab1->setCurrentIndex(r.tab);
            f.flushPreviews();
            auto* box = f.findChild<QLineEdit*>(r.box);
            ASSERT_NE(box, nullptr);
            // Pasted, as a user brings such a number.
            QApplication::clipboard()->setText(r.text);
            // The text arrives by paste, all at once, rather than key by key.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            // The box must hold the whole pasted text before it is corrected.
            ASSERT_EQ(box->text().size(), r.text.size());
            f.flushPreviews();
            QTest::mouseClick(ok ? f.cmdOK : f.cmpApply, Qt::LeftButton);
            f.flushPreviews();
            // OK closes the dialog; Apply leaves it open.
            EXPECT_EQ(f.isVisible(), !ok);
            EXPECT_EQ(stored(r.key).toStdString(), r.stored);
            if (r.shown) {
                EXPECT_EQ(box->text().toStdString(), r.stored);
            }
            // The correction is silent; no message box is shown.
            EXPECT_TRUE(dialogs.calls(ScriptedDialogProvider::Kind::MsgBox).empty());
            form.reset();
        }
}

// A picked file that cannot be read as a picture leaves the stored image size alone, while its
// path is still stored.
TEST_F(SettingsDialog, AnUnreadableWatermarkImageKeepsTheStoredSize)
{
    // A known size to be kept.
    store("WatermarkImageWidth", "44");
    store("WatermarkImageHeight", "33");
    LoadSettings();
    const QString broken = testenv::makeTempDir("broken") + "/logo.png";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text, not picture data, behind a .png name.
    file.write("not a picture at all");
    file.close();
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(2);
    // The watermark tab is current, so the pick and the corner button run as they do on that tab.
    dialogs.pushOpenFile({true, broken, 1});
    QTest::mouseClick(f.cmdBrowseWatermarkImage, Qt::LeftButton);
    f.flushPreviews();
    // The corner button also runs while the unreadable image is current.
    QTest::mouseClick(f.cmdWatermarkBR, Qt::LeftButton);
    f.flushPreviews();
    ASSERT_TRUE(f.cmpApply_Click());
    EXPECT_EQ(stored("WatermarkImage"), broken);
    EXPECT_EQ(stored("WatermarkImageWidth"), "44");
    EXPECT_EQ(stored("WatermarkImageHeight"), "33");
}

// Apply writes the same 102 keys in a fixed order, edited or not, and no others.
TEST_F(SettingsDialog, ApplyWritesItsKeysInOrder)
{
    frmSettings& f = open();
    f.txtTimeout->setText("41000");
    // A colour box, a size box and a filter check are edited so their values appear in the table
    // below.
    f.colorBox("VignetteColor")->setBackColor(0x010203);
    f.sizeBox("TwistAngle")->setText("8.5");
    f.filterCheck("Melt")->setChecked(true);
    std::vector<std::pair<QString, QString>> writes;
    // Records each write in order. Bool values become "True"/"False", matching what stored()
    // returns for them.
    setSettingWriteObserver([&](const QString& key, const Variant& v) {
        writes.emplace_back(
            key, v.type() == automation::VarType::Bool ? (v.toBool() ? "True" : "False") : v.toQString());
    });
    ASSERT_TRUE(f.cmpApply_Click());
    // Cleared before the checks, so nothing later is recorded.
    setSettingWriteObserver({});

    // Web Page keys come first, then thumbnail, watermark, filters, effect switches, effect
    // colours, sizes and files, then the Options keys and FullSnapshot.
    const QStringList expected = {"ThreadsCount", "Timeout", "DelayTime", "EnableJava", "EnableActiveX", "EnableScript",
        "SetForceSnap", "IgnoreFiles", "SnapWidth", "SnapHeight", "SnapDimension", "ImageWidth", "ImageHeight",
        "ImageType", "JpegQuality", "ImageAspect", "OutputFolder", "WatermarkText", "WatermarkX", "WatermarkY",
        "WatermarkFontname", "WatermarkFontSize", "WatermarkForeColor", "WatermarkFontBold", "WatermarkFontItalic",
        "WatermarkStyleColor", "WatermarkStyle", "WatermarkGray", "WatermarkBlackWhite", "WatermarkImage",
        "WatermarkImageLeft", "WatermarkImageTop", "WatermarkImageWidth", "WatermarkImageHeight", "FilterAntialias",
        "FilterColorCorrect", "FilterColorEmboss", "FilterEnhanceEdge", "FilterHighPass", "FilterLowPass", "FilterMelt",
        "FilterNegative", "FilterSharpen", "FilterSoften", "FilterSoftenMore", "FilterCompress", "FilterConvolution",
        "EffectErodeBorder", "EffectFadeBorder", "EffectFishEye", "EffectFrameSolid", "EffectFrame",
        "EffectIrregularBorder", "EffectShadowCanvas", "EffectPerspectiveHorizontal", "EffectPerspectiveVertical",
        "EffectRandomShear", "EffectRotate", "EffectSkewHorizontally", "EffectSkewVertically", "EffectTint",
        "EffectTwirl", "EffectTwist", "EffectVignette", "ErodeBorderColor", "FadeBorderColor", "FishEyeColor",
        "FrameSolidColor", "FrameSolidColor1", "IrregularBorderColor", "ShadowCanvasColor", "ShadowCanvasShadow",
        "PerspectiveHorizontalColor", "PerspectiveVerticalColor", "RandomShearColor", "RotateColor",
        "SkewHorizontallyColor", "SkewVerticallyColor", "TintColor", "TwirlColor", "TwistColor", "VignetteColor",
        "ErodeBorderSize", "FadeBorderSize", "FrameSolidSize", "IrregularBorderSize", "ShadowCanvasSize",
        "ShadowCanvasBlur", "PerspectiveHorizontalSize", "PerspectiveVerticalSize", "RandomShearSize", "RotateAngle",
        "SkewHorizontallyAngle", "SkewVerticallyAngle", "TwirlAngle", "TwistAngle", "FrameEffectSliceFile",
        "VignetteEffectFile", "RotateEffects", "MaxViewerCount", "ViewerPageSize", "FullSnapshot"};
    // Guards the list itself, so a miscount in the expected list fails clearly rather than
    // shifting every comparison.
    ASSERT_EQ(expected.size(), 102);
    ASSERT_EQ(writes.size(), size_t(102));
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[size_t(i)].first, expected[i]) << "write " << i + 1;

    // Values as the store keeps them (defaults except what was edited above).
    const struct {
        // VignetteColor 0x010203 is stored as decimal 66051 (65536 + 2 × 256 + 3). Sizes keep
        // decimals ("8.5"). Bools are stored as "True"/"False", check boxes as 0/1.
        const char* key;
        const char* text;
    } values[] = {{"Timeout", "41000"}, {"ThreadsCount", "4"}, {"DelayTime", "1000"}, {"ImageWidth", "120"},
        {"WatermarkFontBold", "True"}, {"WatermarkFontItalic", "False"}, {"WatermarkStyle", "4"}, {"FilterMelt", "1"},
        {"FilterNegative", "0"}, {"VignetteColor", "66051"}, {"TwistAngle", "8.5"}, {"ErodeBorderSize", "8"},
        {"FrameSolidColor", "5197647"}, {"MaxViewerCount", "1000"}, {"FullSnapshot", "0"},
        {"IgnoreFiles",
            ".exe,.zip,.tar,.gz,.tgz,.rar,.gif,.jpg,.jif,.jpeg,.jpe,.jng,.bmp,.ico,.png,.tif,.tiff,.tiff,.pcd,.pcx,."
            "psd,"
            ".wbmp,.xbm,.xpm,.ras,.sgi,.tga,.ppm,.pgm,.pbm,.mng,.koa,.iff,.lbm,.hdr,.g3,.dds,.cut"}};
    for (const auto& v : values)
        EXPECT_EQ(stored(v.key), v.text) << v.key;
    // Keys the dialog does not show are left alone.
    for (const char* key : {"MaxListingCount", "ImageColors", "WatermarkBlend", "ViewerFolder", "OutputGenerator"})
        EXPECT_EQ(stored(key), "<absent>") << key;
}

// Apply stores a normalised form of what was typed, not the raw text.
TEST_F(SettingsDialog, ApplyCorrectsAndNormalisesAsItStores)
{
    const QString shots = testenv::makeTempDir("shots");
    struct Row {
        const char* name;
        std::function<void(frmSettings&)> edit;
        const char* key;
        QString text;
    };
    // A time-out of 0 or text becomes 30000, and a negative delay becomes 0. The ignore list is
    // lowercased, given a leading dot per entry and split on commas, spaces, and CR-LF. A tab or a
    // lone LF stays inside an entry, and duplicates are kept. The folder is trimmed and given a
    // trailing '/'.
    const Row rows[] = {
        {"timeout zero", [](frmSettings& f) { f.txtTimeout->setText("0"); }, "Timeout", "30000"},
        {"timeout text", [](frmSettings& f) { f.txtTimeout->setText("abc"); }, "Timeout", "30000"},
        {"negative delay", [](frmSettings& f) { f.txtDelayTime->setText("-3"); }, "DelayTime", "0"},
        {"ignore list", [](frmSettings& f) { f.txtIgnoreFiles->setText("EXE, zip .rar"); }, "IgnoreFiles",
            ".exe,.zip,.rar"},
        {"ignore separators", [](frmSettings& f) { f.txtIgnoreFiles->setText("  JPG,,png\r\ngif "); }, "IgnoreFiles",
            ".jpg,.png,.gif"},
        {"ignore blanks", [](frmSettings& f) { f.txtIgnoreFiles->setText("  "); }, "IgnoreFiles", ""},
        {"ignore empty", [](frmSettings& f) { f.txtIgnoreFiles->clear(); }, "IgnoreFiles", ""},
        {"ignore tab and lone LF", [](frmSettings& f) { f.txtIgnoreFiles->setText("a\tb,c\nd, .e ,.e"); },
            "IgnoreFiles", ".a\tb,.c\nd,.e,.e"},
        {"width not a number",
            [](frmSettings& f) {
                f.txtImageWidth->setText("abc");
                settings().ImageWidth = 133; // the value in force when the box holds no number
            },
            "ImageWidth", "133"},
        {"rotate angle", [](frmSettings& f) { f.sizeBox("RotateAngle")->setText("12.5"); }, "RotateAngle", "12.5"},
        {"output folder", [&](frmSettings& f) { f.txtOutputFolder->setText(" " + shots + " "); }, "OutputFolder",
            shots + "/"},
        {"viewer count", [](frmSettings& f) { f.txtMaxViewerCount->setText("250.5"); }, "MaxViewerCount", "250.5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        frmSettings& f = open();
        r.edit(f);
        EXPECT_TRUE(f.cmpApply_Click());
        EXPECT_EQ(stored(r.key), r.text);
        form.reset();
    }
    // The stored time-out is both the capture's and the watchdog's.
    frmSettings& f = open();
    // The time-out alone, to check the two variables that take it.
    f.txtTimeout->setText("40000");
    f.cmpApply_Click();
    // One Apply sets both SnapTimeout and SlotTimeout to the stored time-out.
    EXPECT_EQ(settings().SnapTimeout, 40000);
    EXPECT_EQ(settings().SlotTimeout, 40000);
}

// Blank text, and text that is only a bracketed label, are not taken as a folder. The folder in
// force is kept and stored.
TEST_F(SettingsDialog, AnEmptyOutputFolderBoxKeepsTheFolderInForce)
{
    const QString previous = testenv::makeTempDir("kept") + "/";
    // Bracketed labels, with or without spaces around them, count as empty.
    for (const char* typed : {"", "   ", "[label]", " [x] "}) {
        SCOPED_TRACE(typed);
        settings().OutputFolder = previous;
        frmSettings& f = open();
        f.txtOutputFolder->setText(QString::fromLatin1(typed));
        EXPECT_TRUE(f.cmpApply_Click());
        // Stored and in force alike.
        EXPECT_EQ(stored("OutputFolder"), previous);
        EXPECT_EQ(settings().OutputFolder, previous);
        form.reset();
    }
}

// A failed write does not stop Apply. One message names the store's path, and OK leaves the dialog
// open until a later OK succeeds.
TEST_F(SettingsDialog, SettingsThatCannotBeStoredAreReportedAndOkStaysOpen)
{
    // A store whose folder is a regular file can never be written.
    const QString blocker = testenv::makeTempDir("blocked") + "/file";
    // An empty regular file under the path where the store expects a folder.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This store's folder path runs through the regular file.
    registry::Store broken((blocker + "/registry").toStdString());
    frmSettings& f = open();
    f.show();
    // Swapped in after opening, so the dialog loads from the working store and only the writes
    // fail.
    setSettingsStore(&broken);
    int attempts = 0;
    // Counts attempts, failed ones included.
    setSettingWriteObserver([&](const QString&, const Variant&) { ++attempts; });

    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_EQ(attempts, 102); // one failure stops none of the others
    const auto boxes = dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
    // One message for all 102 failures, not one each.
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_TRUE(boxes[0].text.contains(blocker + "/registry")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("could not be saved")) << boxes[0].text.toStdString();
    EXPECT_TRUE(f.isVisible());
    // No accept happened, so the result is still 0.
    EXPECT_EQ(f.result(), 0);

    // With a store that works again, OK saves and closes.
    setSettingsStore(m_store.get());
    // The working store is back in place. OK now stores everything, and the default time-out lands
    // as "40000".
    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    EXPECT_EQ(stored("Timeout"), "40000");
}

// Values the controls cannot show are written back as they were held, not as the control reads
// them.
TEST_F(SettingsDialog, StoredValuesTheControlsCannotShowAreWrittenBackUnchanged)
{
    settings().WatermarkStyle = 7; // beyond the five styles
    settings().ImageType = 5; // the empty sixth extension
    settings().FilterMelt = 2; // a greyed check box
    settings().EffectTint = 2;
    frmSettings& f = open();
    // An out-of-range style or type leaves its combo with no current item.
    EXPECT_EQ(f.cboDrawStyle->currentIndex(), -1);
    EXPECT_EQ(f.cboImageType->currentIndex(), -1);
    EXPECT_EQ(f.filterCheck("Melt")->checkState(), Qt::PartiallyChecked);
    // Apply must not turn index -1 or the greyed state into a new value.
    ASSERT_TRUE(f.cmpApply_Click());
    const struct {
        const char* key;
        const char* text;
    } rows[] = {{"WatermarkStyle", "7"}, {"ImageType", "5"}, {"FilterMelt", "2"}, {"EffectTint", "2"}};
    for (const auto& r : rows)
        EXPECT_EQ(stored(r.key), r.text) << r.key;
}

// ---- previews -----------------------------------------------------------------------------------

TEST_F(SettingsDialog, ThumbnailPreviewIsTheSampleAtTheThumbnailSize)
{
    // Set before opening, so the thumbnail preview is drawn at 100 × 75.
    settings().ImageWidth = 100;
    settings().ImageHeight = 75;
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(1);
    f.flushPreviews();
    // Read back through the viewer's own writer.
    QImage shown = viewerImage(f.ThumbnailSample);
    EXPECT_EQ(shown.size(), QSize(100, 75));
    const QImage expected = sample().scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling and JPEG decoding make small differences; a mean difference under 12 allows for
    // them.
    EXPECT_LT(imagecompare::meanDifference(shown, expected), 12.0);
    // Confirms the sample has colour, so the all-grey check below actually tests the Gray box.
    bool colourful = false;
    for (int y = 0; y < shown.height() && !colourful; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qRed(shown.pixel(x, y)) != qBlue(shown.pixel(x, y))) colourful = true;
    EXPECT_TRUE(colourful);

    // The Gray box sets WatermarkGray, and the next preview has R = G = B in every pixel.
    f.chkImageGray->setChecked(true);
    EXPECT_EQ(settings().WatermarkGray, 1);
    f.flushPreviews();
    shown = viewerImage(f.ThumbnailSample);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
}

// Styles 0 to 4 draw the text on the thumbnail. Style 5, beyond the list, draws nothing.
TEST_F(SettingsDialog, WatermarkTextShowsForEveryStyleButThoseBeyondTheList)
{
    settings().WatermarkText = "Quorrel";
    settings().WatermarkForeColor = 0x0000FF;
    settings().WatermarkFontSize = 12;
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(1);
    f.flushPreviews();
    const QImage plain = viewerImage(f.ThumbnailSample);
    // 120 × 90 is the thumbnail size with the default settings.
    ASSERT_EQ(plain.size(), QSize(120, 90));
    // Each style is set directly, then drawn on the watermark tab.
    for (int style = 0; style <= 5; ++style) {
        SCOPED_TRACE(style);
        settings().WatermarkStyle = style;
        f.SSTab1->setCurrentIndex(2);
        // Called directly to redraw with the new style.
        f.ShowWatermarkSample();
        f.flushPreviews();
        const QImage marked = viewerImage(f.WatermarkSample);
        ASSERT_EQ(marked.size(), plain.size());
        const int changed = differingPixels(plain, marked);
        // More than 40 changed pixels means the text was drawn.
        if (style <= 4)
            EXPECT_GT(changed, 40);
        else
            EXPECT_EQ(changed, 0);
        // Leaving the tab makes the next setCurrentIndex(2) a real change.
        f.SSTab1->setCurrentIndex(0);
    }
}

// The effects preview writes EffectsSample.jpg at the thumbnail size and shows it in the viewer.
TEST_F(SettingsDialog, EffectsPreviewIsTheResizedSampleWithTheCheckedEffects)
{
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(3);
    f.flushPreviews();
    const QString file = AppFolder() + "EffectsSample.jpg";
    QImage written(file);
    ASSERT_FALSE(written.isNull());
    // 120 × 90 is the default thumbnail size, not the sample's own size.
    EXPECT_EQ(written.size(), QSize(120, 90));
    // Compared with the sample scaled the same way, within JPEG and scaling tolerance.
    EXPECT_LT(imagecompare::meanDifference(
                  written, sample().scaled(120, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        12.0);
    // The viewer shows the same size as the file.
    EXPECT_EQ(viewerImage(f.EffectsSample).size(), QSize(120, 90));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(AppFolder()).entryList({"*EffectsSample*"}, QDir::Files | QDir::Hidden),
        QStringList {"EffectsSample.jpg"});

    // Frame Solid grows the picture by its size on every side, in its outer colour at the edge.
    f.sizeBox("FrameSolidSize")->setText("6");
    // A size of 6 adds 6 pixels on every side: 120 + 12 = 132 wide and 90 + 12 = 102 high. The
    // assertions show 0x0000FF drawn as red.
    f.colorBox("FrameSolidColor")->setBackColor(0x0000FF);
    f.effectCheck("FrameSolid")->setChecked(true);
    f.flushPreviews();
    written = QImage(file);
    EXPECT_EQ(written.size(), QSize(132, 102));
    // The corner pixel lies in the frame, in its outer colour.
    const QRgb corner = written.pixel(0, 0);
    EXPECT_GT(qRed(corner), 200);
    EXPECT_LT(qGreen(corner), 60);
    EXPECT_EQ(viewerImage(f.EffectsSample).size(), QSize(132, 102));
}

// The filter preview filters the sample at its full size. Only the viewer shows it at the
// thumbnail size.
TEST_F(SettingsDialog, FilterPreviewAppliesTheCheckedFiltersToTheFullSample)
{
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(4);
    // Only Negative is checked, so the expected image is the inverted sample.
    f.filterCheck("Negative")->setChecked(true);
    f.flushPreviews();
    const QImage written(AppFolder() + "FilterSample.jpg");
    ASSERT_FALSE(written.isNull());
    QImage negative = sample().convertToFormat(QImage::Format_RGB32);
    negative.invertPixels();
    EXPECT_EQ(written.size(), negative.size());
    // A tolerance of 6 allows for JPEG.
    EXPECT_LT(imagecompare::meanDifference(written, negative), 6.0);
    // The viewer shows it at the thumbnail size.
    EXPECT_EQ(viewerImage(f.FilterSample).size(), QSize(120, 90));
}

// Edits made before the queued preview runs are drawn together, in one run.
TEST_F(SettingsDialog, EditsArrivingBeforeAPreviewRunsAreMadeOnce)
{
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(3);
    f.flushPreviews();
    const int before = f.previewRuns(frmSettings::kEffects);
    // The tick and both keys arrive before any events are processed.
    f.effectCheck("FrameSolid")->setChecked(true);
    QLineEdit* size = f.sizeBox("FrameSolidSize");
    size->selectAll();
    QTest::keyClicks(size, "1");
    QTest::keyClicks(size, "4");
    QApplication::processEvents();
    // Three edits give one run.
    EXPECT_EQ(f.previewRuns(frmSettings::kEffects) - before, 1);
    // What is shown follows the last key: 14 on every side.
    EXPECT_EQ(size->text(), "14");
    // 14 on every side: 120 + 28 = 148 and 90 + 28 = 118.
    EXPECT_EQ(QImage(AppFolder() + "EffectsSample.jpg").size(), QSize(148, 118));
}

// Huge sizes must not make the previews allocate pictures of that size or block the dialog.
TEST_F(SettingsDialog, HugeSizesLeaveTheDialogResponsiveAndMemoryBounded)
{
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(1);
    f.flushPreviews();
    // The peak before the huge sizes, so the check below measures only the growth they cause.
    const long before = peakResidentKb();
    for (QLineEdit* box : {f.txtImageWidth, f.txtImageHeight}) {
        box->setText("99999999");
        for (int tab : {1, 2, 3, 4}) {
            f.SSTab1->setCurrentIndex(tab);
            f.flushPreviews();
        }
    }
    f.sizeBox("ShadowCanvasSize")->setText("99999999");
    f.effectCheck("ShadowCanvas")->setChecked(true);
    f.flushPreviews();
    f.txtWatermarkX->setText("99999999");
    f.SSTab1->setCurrentIndex(2);
    f.flushPreviews();
    // The growth must stay under 256 MB, written as kilobytes.
    EXPECT_LT(peakResidentKb() - before, 256 * 1024) << "kilobytes";
    // The previews fall back to the sample at its own size.
    EXPECT_EQ(viewerImage(f.ThumbnailSample).size(), sample().size());
    // With sizes far beyond the limit, the previews use the sample at its own size.
    EXPECT_EQ(viewerImage(f.WatermarkSample).size(), sample().size());
    // And the dialog still answers.
    f.txtSnapWidth->setText("5x");
    // The box still rewrites input, so the event loop is still running.
    EXPECT_EQ(f.txtSnapWidth->text(), "5");
}

// Every number box at the largest number it takes, every effect that needs no file, every filter and
// both conversions on: each preview is drawn at the sample's own size (the effects change it as they
// change a page), within bounded memory. A ceiling ends the process should a preview take more, so
// that the fault costs moments, not gigabytes.
TEST_F(SettingsDialog, PreviewsStaySmallWhateverTheNumbers)
{
    // Every number box at 2147483647, with all filters, both conversions, and every effect that
    // needs no file, switched on together.
    frmSettings& f = open();
    // Text boxes, whose contents are not numbers, are skipped by name.
    const QStringList texts = {"txtWatermarkText", "txtOutputFolder", "txtIgnoreFiles", "txtWatermarkImage",
        "txtFrameEffectSliceFile", "txtVignetteEffectFile"};
    int boxes = 0;
    // Any other box whose name starts with "txt" is a number box.
    for (QLineEdit* box : f.findChildren<QLineEdit*>())
        if (box->objectName().startsWith("txt") && !texts.contains(box->objectName())) {
            box->setText("2147483647");
            ++boxes;
        }
    // The count catches a number box added or renamed without this test being updated.
    ASSERT_EQ(boxes, 26);
    // All filters plus the Gray and black-and-white conversions.
    for (QCheckBox* box : f.findChildren<QCheckBox*>())
        if (box->objectName().startsWith("chkFilter") || box == f.chkImageGray || box == f.chkImageBlackAndWhite)
            box->setChecked(true);
    // Frame and Vignette are left out; they need files.
    for (const char* effect : {"ErodeBorder", "FadeBorder", "FishEye", "FrameSolid", "IrregularBorder", "ShadowCanvas",
             "PerspectiveHorizontal", "PerspectiveVertical", "RandomShear", "Rotate", "SkewHorizontally",
             "SkewVertically", "Tint", "Twirl", "Twist"})
        f.effectCheck(effect)->setChecked(true);
    ASSERT_TRUE(f.cmpApply_Click());
    // Apply bounds both sizes to 16384, well above the sample, so the previews take their fallback
    // size.
    ASSERT_EQ(settings().ImageWidth, 16384);
    ASSERT_EQ(settings().ImageHeight, 16384);

    double peakMB = 0;
    {
        // The ceiling applies only inside this block, around the four preview tabs.
        testsupport::ResidentCeiling ceiling(1024);
        for (int tab : {1, 2, 3, 4}) {
            f.SSTab1->setCurrentIndex(tab);
            f.flushPreviews();
        }
        // Read before the ceiling object is destroyed.
        peakMB = ceiling.peakGrowthMB();
    }
    std::printf("[ previews ] peak +%.1f MB\n", peakMB);
    // Growth must stay under 256 MB.
    EXPECT_LT(peakMB, 256.0);
    const QSize own = sample().size();
    EXPECT_EQ(viewerImage(f.ThumbnailSample).size(), own);
    EXPECT_EQ(viewerImage(f.WatermarkSample).size(), own);
    EXPECT_EQ(viewerImage(f.FilterSample).size(), own);
    const QImage effects = viewerImage(f.EffectsSample);
    EXPECT_GE(effects.width(), own.width());
    EXPECT_GE(effects.height(), own.height());
    // Effects may grow the picture, but its area stays within 2048 × 2048 = 4194304 pixels.
    EXPECT_LE(int64_t(effects.width()) * effects.height(), 2048 * 2048);
}

// ---- pickers and placement ----------------------------------------------------------------------

TEST_F(SettingsDialog, AChosenWatermarkImageSetsItsSizeBeforeApply)
{
    // A 37 × 23 picture, so its size is easy to check.
    const QString logo = writePicture(37, 23, qRgb(0, 200, 0));
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(2);
    dialogs.pushOpenFile({true, logo, 1});
    QTest::mouseClick(f.cmdBrowseWatermarkImage, Qt::LeftButton);
    f.flushPreviews();
    EXPECT_EQ(f.txtWatermarkImage->text(), logo);
    EXPECT_EQ(settings().WatermarkImage, logo);
    EXPECT_EQ(settings().WatermarkImageWidth, 37);
    EXPECT_EQ(settings().WatermarkImageHeight, 23);
    // The size is in force for previews but is not written before Apply.
    EXPECT_EQ(stored("WatermarkImageWidth"), "<absent>");
    // The image is drawn at (Left, Top) = (1, 1): green there.
    const QImage shown = viewerImage(f.WatermarkSample);
    // A 37 × 23 image at (1, 1) covers (20, 20).
    EXPECT_GT(qGreen(shown.pixel(20, 20)), 150);
    // The picker's title is checked as well.
    const auto opens = dialogs.calls(ScriptedDialogProvider::Kind::OpenFile);
    ASSERT_EQ(opens.size(), size_t(1));
    EXPECT_EQ(opens[0].text, "Open Image File");

    // Cancel changes nothing.
    QTest::mouseClick(f.cmdBrowseWatermarkImage, Qt::LeftButton);
    // No answer was queued for this browse, and it leaves the image in force.
    EXPECT_EQ(settings().WatermarkImage, logo);

    // Remove clears the image and puts both positions back to 1.
    QTest::mouseClick(f.cmdWatermarkRemove, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkImage, "");
    EXPECT_EQ(f.txtWatermarkImageLeft->text(), "1");
    EXPECT_EQ(settings().WatermarkImageTop, 1);
}

TEST_F(SettingsDialog, AWatermarkImageBeyondTheLimitIsDrawnSmallerAndMadeAwayFromTheWindow)
{
    // 8000 x 100: a watermark is drawn at most 4096 a side, so at 4096 x 51.
    const QString wide = writePicture(8000, 100, qRgb(0, 200, 0));
    // 100 × 4096 / 8000 = 51.2, kept as 51.
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(2);
    // Only this pick's message boxes are counted.
    dialogs.clearLog();
    // The decode count before the pick, so exactly one decode can be checked.
    const int decodes = watermarkDecodeCount();
    const int runs = f.previewRuns(frmSettings::kWatermark);
    dialogs.pushOpenFile({true, wide, 1});
    QTest::mouseClick(f.cmdBrowseWatermarkImage, Qt::LeftButton);
    f.flushPreviews();
    // The reduced size is in force as soon as the pick returns, before the reduction is done.
    EXPECT_EQ(settings().WatermarkImageWidth, 4096);
    EXPECT_EQ(settings().WatermarkImageHeight, 51);
    // The image is reduced on the pool; the preview runs again when it is there, and draws it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.previewRuns(frmSettings::kWatermark) >= runs + 2; }, 20000));
    // After the second run, the reduced image is drawn.
    f.flushPreviews();
    // The large file is decoded once, not on every preview run.
    EXPECT_EQ(watermarkDecodeCount() - decodes, 1);
    EXPECT_GT(qGreen(viewerImage(f.WatermarkSample).pixel(20, 20)), 150);
    // Said once, however often the preview runs.
    f.ShowWatermarkSample();
    // A further run must not bring a second message.
    f.flushPreviews();
    // The one message gives both the original and the reduced size.
    const auto boxes = dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("8000 x 100"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("4096 x 51"))) << boxes[0].text.toStdString();
}

// Corner buttons place the image within the 120 × 90 thumbnail, raising a negative position to 1.
TEST_F(SettingsDialog, CornerButtonsPlaceTheImageInTheThumbnail)
{
    const QString small = writePicture(30, 20, qRgb(10, 10, 10));
    const QString large = writePicture(150, 100, qRgb(10, 10, 10));
    struct Row {
        const char* button;
        QString image;
        int left, top;
    };
    // Small image 30 × 20: right 120 − 30 = 90, bottom 90 − 20 = 70. Large image 150 × 100: 120 −
    // 150 and 90 − 100 are both raised to 1.
    const Row rows[] = {
        {"cmdWatermarkTL", small, 1, 1},
        {"cmdWatermarkTR", small, 90, 1},
        {"cmdWatermarkBL", small, 1, 70},
        {"cmdWatermarkBR", small, 90, 70},
        {"cmdWatermarkTR", large, 1, 1}, // 120 - 150 raised to 1
        {"cmdWatermarkBR", large, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.button) + " " + r.image.toStdString());
        // Both positions start at 50, so any change shows.
        settings().WatermarkImage = r.image;
        settings().WatermarkImageLeft = 50;
        settings().WatermarkImageTop = 50;
        frmSettings& f = open();
        QTest::mouseClick(f.findChild<QToolButton*>(r.button), Qt::LeftButton);
        EXPECT_EQ(settings().WatermarkImageLeft, r.left);
        EXPECT_EQ(settings().WatermarkImageTop, r.top);
        EXPECT_EQ(f.txtWatermarkImageLeft->text(), QString::number(r.left));
        EXPECT_EQ(f.txtWatermarkImageTop->text(), QString::number(r.top));
        form.reset();
    }
    // Without an image the buttons do nothing.
    settings().WatermarkImage.clear();
    // With no image set, the button leaves Left at 50.
    settings().WatermarkImageLeft = 50;
    frmSettings& f = open();
    QTest::mouseClick(f.cmdWatermarkBR, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkImageLeft, 50);
}

// A cancelled picker (nullopt) changes nothing. A chosen value changes only what it picks.
TEST_F(SettingsDialog, PickersChangeOnlyWhatWasChosen)
{
    frmSettings& f = open();
    ColorBox* tint = f.colorBox("TintColor");
    // The colour box opens the picker itself when clicked.
    dialogs.pushColor(0x00AA11);
    QTest::mouseClick(tint, Qt::LeftButton);
    EXPECT_EQ(tint->BackColor(), 0x00AA11u);
    // Cancelled, so the earlier 0x00AA11 stays.
    dialogs.pushColor(std::nullopt);
    QTest::mouseClick(tint, Qt::LeftButton);
    EXPECT_EQ(tint->BackColor(), 0x00AA11u);

    // The text colour and the style colour are separate variables.
    dialogs.pushColor(0x123456);
    QTest::mouseClick(f.cmdWatermarkColor, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkForeColor, 0x123456);
    dialogs.pushColor(0x654321);
    QTest::mouseClick(f.cmdStyleColor, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkStyleColor, 0x654321);

    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(13.5);
    chosen.setItalic(true);
    chosen.setBold(false);
    dialogs.pushFont(chosen);
    QTest::mouseClick(f.cmdWatermarkFont, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkFontname, "DejaVu Serif");
    EXPECT_EQ(settings().WatermarkFontSize, 14); // 13.5 to the even neighbour
    EXPECT_FALSE(settings().WatermarkFontBold);
    EXPECT_TRUE(settings().WatermarkFontItalic);
    // A cancelled font picker keeps the name and every other font setting.
    dialogs.pushFont(std::nullopt);
    QTest::mouseClick(f.cmdWatermarkFont, Qt::LeftButton);
    EXPECT_EQ(settings().WatermarkFontname, "DejaVu Serif");

    ASSERT_TRUE(f.cmpApply_Click());
    // Colours are stored as decimal text, and font bools as "True"/"False".
    EXPECT_EQ(stored("TintColor"), QString::number(0x00AA11));
    EXPECT_EQ(stored("WatermarkFontItalic"), "True");
}

// With Qt's real font dialog, what the user did not change survives, including a family name that
// is not installed.
TEST_F(SettingsDialog, TheFontDialogKeepsWhatTheUserDidNotChange)
{
    // Forwards every other dialog to the fixture's scripted provider.
    QtFontDialogAnswers qtFonts(dialogs);
    // Installed over the fixture's provider for this test only.
    ScopedDialogProvider useQtFonts(&qtFonts);
    struct Row {
        const char* name;
        int size;
        bool bold, italic;
        std::function<void(QFont&)> userEdit; ///< null: OK at once
        const char* expectedName;
        int expectedSize;
        bool expectedBold, expectedItalic;
    };
    // A missing family is stored back under its own name, even though the dialog shows a
    // substitute. Each edit changes only its own attribute: size, italic, bold or family.
    const Row rows[] = {
        {"Arial", 9, true, false, {}, "Arial", 9, true, false},
        {"Arial", 12, false, true, {}, "Arial", 12, false, true},
        {"Arial", 10, true, true, {}, "Arial", 10, true, true},
        {"No Such Family 9x", 11, true, false, {}, "No Such Family 9x", 11, true, false},
        {"DejaVu Sans", 9, true, false, {}, "DejaVu Sans", 9, true, false},
        {"Arial", 9, true, false, [](QFont& f) { f.setPointSize(14); }, "Arial", 14, true, false},
        {"Arial", 9, true, false, [](QFont& f) { f.setItalic(true); }, "Arial", 9, true, true},
        {"Arial", 9, true, false, [](QFont& f) { f.setBold(false); }, "Arial", 9, false, false},
        {"Arial", 9, true, false, [](QFont& f) { f.setFamilies({QStringLiteral("DejaVu Serif")}); }, "DejaVu Serif", 9,
            true, false},
    };
    // Each row sets the stored font, then opens a new dialog.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.userEdit ? " edited" : " OK at once"));
        settings().WatermarkFontname = r.name;
        settings().WatermarkFontSize = r.size;
        settings().WatermarkFontBold = r.bold;
        settings().WatermarkFontItalic = r.italic;
        // Empty means OK at once.
        qtFonts.userEdit = r.userEdit;
        qtFonts.offered.clear();
        frmSettings& f = open();
        QTest::mouseClick(f.cmdWatermarkFont, Qt::LeftButton);
        // The dialog started on the family the stored name resolves to, with the stored style.
        ASSERT_EQ(qtFonts.offered.size(), size_t(1));
        // A family that is not installed resolves to a substitute, and the dialog is expected to
        // start on that substitute.
        QFont storedFont(QString::fromLatin1(r.name));
        EXPECT_EQ(qtFonts.offered[0].family(), QFontInfo(storedFont).family());
        EXPECT_EQ(qtFonts.offered[0].pointSize(), r.size);
        EXPECT_EQ(qtFonts.offered[0].bold(), r.bold);
        EXPECT_EQ(qtFonts.offered[0].italic(), r.italic);
        EXPECT_EQ(settings().WatermarkFontname, r.expectedName);
        EXPECT_EQ(settings().WatermarkFontSize, r.expectedSize);
        EXPECT_EQ(settings().WatermarkFontBold, r.expectedBold);
        EXPECT_EQ(settings().WatermarkFontItalic, r.expectedItalic);
        ASSERT_TRUE(f.cmpApply_Click());
        EXPECT_EQ(stored("WatermarkFontname"), r.expectedName);
        EXPECT_EQ(stored("WatermarkFontBold"), r.expectedBold ? "True" : "False");
        form.reset();
    }
}

// Browsing for a vignette mask ticks the Vignette effect and redraws once. Browsing for a frame
// slice fills its box but leaves Frame unticked.
TEST_F(SettingsDialog, VignetteMaskBrowseTicksItsBoxAndRedraws)
{
    const QString mask = writePicture(64, 48, qRgb(128, 128, 128));
    frmSettings& f = open();
    f.SSTab1->setCurrentIndex(3);
    f.flushPreviews();
    const int before = f.previewRuns(frmSettings::kEffects);
    // The answer serves the vignette browse.
    dialogs.pushOpenFile({true, mask, 1});
    QTest::mouseClick(f.cmdVignette, Qt::LeftButton);
    EXPECT_TRUE(f.effectCheck("Vignette")->isChecked());
    EXPECT_EQ(f.txtVignetteEffectFile->text(), mask);
    QApplication::processEvents();
    // One redraw for the file and the tick together.
    EXPECT_EQ(f.previewRuns(frmSettings::kEffects) - before, 1);

    // The same file, this time for the frame browse.
    dialogs.pushOpenFile({true, mask, 1});
    QTest::mouseClick(f.cmdFrame, Qt::LeftButton);
    EXPECT_EQ(f.txtFrameEffectSliceFile->text(), mask);
    EXPECT_FALSE(f.effectCheck("Frame")->isChecked());
}

// Open goes to the folder in force, not the text in the box, and opens nothing when that folder is
// missing.
TEST_F(SettingsDialog, OpenShowsTheSavedFolderOnlyWhenItExists)
{
    const QString saved = testenv::makeTempDir("saved") + "/";
    const QString typed = testenv::makeTempDir("typed") + "/";
    settings().OutputFolder = saved;
    frmSettings& f = open();
    // Typed but not applied, so Open must ignore it.
    f.txtOutputFolder->setText(typed);
    QTest::mouseClick(f.cmdOpen, Qt::LeftButton);
    const QStringList opened = dialogs.openedUrls();
    ASSERT_EQ(opened.size(), 1);
    // Compared as local paths with separators cleaned.
    EXPECT_EQ(QDir::cleanPath(QUrl(opened[0]).toLocalFile()), QDir::cleanPath(saved));

    settings().OutputFolder = saved + "gone/";
    QTest::mouseClick(f.cmdOpen, Qt::LeftButton);
    // The list is cumulative, so a count still at 1 means the missing folder was not opened.
    EXPECT_EQ(dialogs.openedUrls().size(), 1);

    // Browse puts the chosen folder in the box with its separator; Cancel leaves the box.
    dialogs.pushFolder(typed + "sub");
    // The answer has no trailing separator; the box receives one.
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    EXPECT_EQ(f.txtOutputFolder->text(), typed + "sub/");
    // No answer is queued, and the box keeps its text.
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    EXPECT_EQ(f.txtOutputFolder->text(), typed + "sub/");
}

// ---- from the main window -----------------------------------------------------------------------

TEST_F(SettingsDialog, SettingsCommandOpensTheDialogModalAndCentredOverTheMainWindow)
{
    // A real main window at a known place, so the dialog's expected position can be computed.
    frmMain main;
    main.setGeometry(300, 200, 1000, 700);
    main.show();
    struct Seen {
        QString title;
        bool modal = false;
        QRect geometry;
        int tab = -1;
    };
    std::vector<Seen> seen;
    // Stands in for running the modal loop. It records title, modality, geometry and tab, and
    // rejects at once.
    dialogs.onModal = [&](QDialog& d) {
        auto* settingsDialog = qobject_cast<frmSettings*>(&d);
        seen.push_back({d.windowTitle(), d.windowModality() == Qt::ApplicationModal, d.geometry(),
            settingsDialog ? settingsDialog->SSTab1->currentIndex() : -1});
        return int(QDialog::Rejected);
    };
    // The toolbar button, then the menu item.
    QAction* button = main.button(Command::Settings);
    // The toolbar button and the menu item must each open the dialog, giving two records.
    ASSERT_NE(button, nullptr);
    QWidget* buttonWidget = main.tbToolbar->widgetForAction(button);
    ASSERT_NE(buttonWidget, nullptr);
    QTest::mouseClick(buttonWidget, Qt::LeftButton);
    QAction* item = main.menuItem(Command::Settings);
    ASSERT_NE(item, nullptr);
    item->trigger();

    // Centred over the main window, then moved no more than it takes to stay on the screen.
    const QRect owner = main.geometry(), screen = main.screen()->availableGeometry();
    // One record per command.
    ASSERT_EQ(seen.size(), size_t(2));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.title, "Settings");
        EXPECT_TRUE(s.modal);
        EXPECT_EQ(s.tab, 0);
        EXPECT_GT(s.geometry.width(), 600); // its own size, not a default one
        // Centred over the owner, then clamped into the available screen. std::max keeps the lower
        // bound usable when the dialog is wider than the screen. Example: an owner at x 300, 1000
        // wide, with a 700-wide dialog gives 300 + 150 = 450 if the screen allows.
        const int left = std::clamp(owner.x() + (owner.width() - s.geometry.width()) / 2, screen.left(),
            std::max(screen.left(), screen.right() + 1 - s.geometry.width()));
        const int top = std::clamp(owner.y() + (owner.height() - s.geometry.height()) / 2, screen.top(),
            std::max(screen.top(), screen.bottom() + 1 - s.geometry.height()));
        EXPECT_EQ(s.geometry.topLeft(), QPoint(left, top));
    }
}

} // namespace

// The single-page capture window.
#include "toolwindows/frm_shot.h"

#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "pagegrab_typelib.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "toolwindows/image_save.h"
#include "vb/vb_conv.h"

#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcShot, "tavrine.app.shot")

namespace app {

using automation::Variant;
namespace lv = typelib::lumivane;
namespace pg = typelib::pagegrab;

namespace {

// Zoom bounds, in percent, for scrollZoom's range. A value of 100 is the unzoomed view, and the
// form returns to it after each load.
constexpr int kZoomMin = 10;
constexpr int kZoomMax = 400;
// Fallback target size, used whenever the stored width or height is below 1, both at load and
// after Resize.
constexpr int kDefaultWidth = 120;
constexpr int kDefaultHeight = 90;
// Sizes run to five digits: the viewer makes images up to 16384 a side.
constexpr int kSizeDigits = 5;

// The width at which a line edit shows `digits` digits of its font whole, frame and margins included.
int widthForDigits(const QLineEdit* box, int digits)
{
    // Measures each digit repeated `digits` times and keeps the widest, so any number of that
    // length fits even in a proportional font. For example, with five digits it measures "00000"
    // through "99999".
    const QFontMetrics metrics(box->font());
    int text = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        text = std::max(text, metrics.horizontalAdvance(QString(digits, QChar(d))));
    // The box keeps 2 pixels each side of its text and scrolls the text unless it and the cursor fit.
    constexpr int kInnerMargin = 2;
    // One pixel beyond the style's cursor width, so that the text and the cursor together fit
    // without the box scrolling.
    const int cursor = box->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, box) + 1;
    const QMargins margins = box->textMargins();
    // The frame option mirrors how the line edit describes itself to the style, so that
    // sizeFromContents adds the same frame the box will draw.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QSize contents(text + cursor + 2 * kInnerMargin + margins.left() + margins.right(), metrics.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, box).width();
}

// A function-local static, shared by every frmShot and measured in milliseconds, read each time a
// capture arms its guard timer.
int& guardMargin()
{
    // The default of 20000 ms is added on top of the capture time-out before the guard gives up.
    static int margin = 20000;
    return margin;
}

} // namespace

// Negative values clamp to 0, and the guard then fires exactly at the configured time-out.
void frmShot::setCaptureGuardMargin(int ms)
{
    guardMargin() = std::max(ms, 0);
}

int frmShot::captureGuardMargin()
{
    return guardMargin();
}

// The interface has to exist before Form_Load runs, because Form_Load fills the boxes and calls
// the viewer.
frmShot::frmShot(QWidget* owner)
    : QDialog(owner)
{
    buildUi();
    Form_Load();
}

// The capture object and its events go first. The viewer's window is then detached from this
// dialog, so Qt's deletion of children does not take a window the control owns. The control itself
// is released last.
frmShot::~frmShot()
{
    releaseCapture();
    if (m_viewerWidget) m_viewerWidget->setParent(nullptr); // the control deletes its own window
    Viewer.reset();
}

void frmShot::buildUi()
{
    setObjectName(QStringLiteral("frmShot"));
    setWindowTitle(QStringLiteral("Tavrine"));

    txtAddress = new QLineEdit(this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    cmdSnapshot = plainButton(QStringLiteral("Snapshot"), this);
    scrollZoom = new QScrollBar(Qt::Horizontal, this);
    scrollZoom->setObjectName(QStringLiteral("scrollZoom"));
    scrollZoom->setRange(kZoomMin, kZoomMax);
    scrollZoom->setSingleStep(1);
    scrollZoom->setPageStep(10);
    scrollZoom->setValue(100);
    scrollZoom->setMinimumWidth(160);
    lblZoom = new QLabel(QStringLiteral("100%"), this);
    lblZoom->setMinimumWidth(40);
    txtWidth = new QLineEdit(this);
    txtHeight = new QLineEdit(this);
    // Both size boxes get a fixed width for five digits, so the grid row does not stretch or
    // shrink with their text.
    for (QLineEdit* box : {txtWidth, txtHeight})
        box->setFixedWidth(widthForDigits(box, kSizeDigits));
    cmdReSize = plainButton(QStringLiteral("Resize"), this);
    cmdGray = plainButton(QStringLiteral("Gray"), this);
    // The doubled ampersand shows a literal "&" instead of marking a mnemonic.
    cmdBlackAndWhite = plainButton(QStringLiteral("B && W"), this);
    cmdOriginal = plainButton(QStringLiteral("Back to Original"), this);
    cmdSave = plainButton(QStringLiteral("Save As"), this);
    lblWidth = new QLabel(this);
    lblHeight = new QLabel(this);
    lblWidth->setMinimumWidth(50);
    lblHeight->setMinimumWidth(50);
    Line1 = new QFrame(this);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Address:"), this), 0, 0);
    top->addWidget(txtAddress, 0, 1, 1, 8);
    top->addWidget(cmdSnapshot, 0, 9);
    top->addWidget(new QLabel(QStringLiteral("Zoom:"), this), 1, 0);
    top->addWidget(scrollZoom, 1, 1);
    top->addWidget(lblZoom, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Width:"), this), 1, 3);
    top->addWidget(txtWidth, 1, 4);
    top->addWidget(new QLabel(QStringLiteral("Height:"), this), 1, 5);
    top->addWidget(txtHeight, 1, 6);
    top->addWidget(cmdReSize, 1, 7);
    top->addWidget(cmdGray, 1, 8);
    top->addWidget(cmdBlackAndWhite, 1, 9);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Image:"), this));
    sizes->addWidget(lblWidth);
    sizes->addWidget(new QLabel(QStringLiteral("x"), this));
    sizes->addWidget(lblHeight);
    sizes->addStretch(1);
    // Beside Save As, so that the row of edits fits a narrow screen with five-digit size boxes.
    sizes->addWidget(cmdOriginal);
    sizes->addWidget(cmdSave);
    top->addLayout(sizes, 2, 0, 1, 10);
    top->setColumnStretch(1, 1);

    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setSizeGripEnabled(false);
    m_panel1 = new QLabel(sbStatusBar);
    m_panel2 = new QLabel(sbStatusBar);
    m_panel2->setMinimumWidth(60);
    sbStatusBar->addWidget(m_panel1, 1);
    sbStatusBar->addPermanentWidget(m_panel2);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 0);
    main->addLayout(top);
    main->addWidget(Line1);
    // The viewer is an external control. When no widget can be had from it, a label takes its
    // place in the stretching slot.
    Viewer = createControl(lv::kClsid, lv::kProgId);
    m_viewerWidget = widgetOf(Viewer);
    if (m_viewerWidget) {
        m_viewerWidget->setParent(this);
        main->addWidget(m_viewerWidget, 1);
        m_viewerWidget->show();
    } else {
        auto* missing = new QLabel(QStringLiteral("The picture viewer control is not available."), this);
        missing->setAlignment(Qt::AlignCenter);
        main->addWidget(missing, 1);
    }
    main->addWidget(sbStatusBar);
    // Never smaller than the controls need, whatever the font.
    resize(QSize(780, 560).expandedTo(minimumSizeHint()));

    connect(cmdSnapshot, &QPushButton::clicked, this, &frmShot::cmdSnapshot_Click);
    // Enter in the address box starts the same capture as the button.
    connect(txtAddress, &QLineEdit::returnPressed, this, &frmShot::cmdSnapshot_Click);
    connect(cmdGray, &QPushButton::clicked, this, &frmShot::cmdGray_Click);
    connect(cmdBlackAndWhite, &QPushButton::clicked, this, &frmShot::cmdBlackAndWhite_Click);
    connect(cmdReSize, &QPushButton::clicked, this, &frmShot::cmdReSize_Click);
    connect(cmdOriginal, &QPushButton::clicked, this, &frmShot::cmdOriginal_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmShot::cmdSave_Click);
    // valueChanged fires only on a real change, so setting 100 elsewhere reruns the zoom routine
    // only when the value was different.
    connect(scrollZoom, &QScrollBar::valueChanged, this, &frmShot::scrollZoom_Change);

    // Events by their position in the capture component's event interface.
    m_snapEvents.onPosition(0, [this](std::span<Variant> a) { Snap1_OnProgress(a.empty() ? 0 : intOrZero(a[0])); });
    // Position 1 carries the status text and code. Missing arguments become an empty text and code
    // 0, which falls to the default branch of Snap1_OnStatus.
    m_snapEvents.onPosition(1, [this](std::span<Variant> a) {
        Snap1_OnStatus(a.empty() ? QString() : a[0].toQString(), a.size() < 2 ? 0 : intOrZero(a[1]));
    });
}

// Stored sizes below 1 are repaired in the settings themselves before they are shown, so the boxes
// never start at zero or a negative.
void frmShot::Form_Load()
{
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    Settings& s = settings();
    txtAddress->setText(s.TavrineAddress);
    // Every capture is written to this one file beside the program. A new capture deletes it
    // first, and Back to Original reloads it.
    m_shotFile = AppFolder() + QStringLiteral("snapshot.jpg");
    if (s.TavrineWidth < 1) s.TavrineWidth = kDefaultWidth;
    if (s.TavrineHeight < 1) s.TavrineHeight = kDefaultHeight;
    txtWidth->setText(QString::number(s.TavrineWidth));
    txtHeight->setText(QString::number(s.TavrineHeight));
    callMember(Viewer, lv::id("ClearImage"), {});
}

QString frmShot::panel1() const
{
    return m_panel1->text();
}

QString frmShot::panel2() const
{
    return m_panel2->text();
}

void frmShot::setPanel1(const QString& text)
{
    m_panel1->setText(text);
}

void frmShot::setPanel2(const QString& text)
{
    m_panel2->setText(text);
}

// A failed query leaves the label empty rather than showing 0.
void frmShot::showLoadedSize()
{
    Variant w, h;
    lblWidth->setText(callMember(Viewer, lv::id("GetWidth"), {}, &w) ? QString::number(intOrZero(w)) : QString());
    lblHeight->setText(callMember(Viewer, lv::id("GetHeight"), {}, &h) ? QString::number(intOrZero(h)) : QString());
}

// Events are disconnected before the object is released. cmdSnapshot_Click, the guard timer,
// reject and the destructor all come through here.
void frmShot::releaseCapture()
{
    m_snapEvents.disconnect();
    Snap1.reset();
}

// Does nothing when no capture is waiting.
void frmShot::endWait()
{
    if (m_waiting) m_waiting->quit();
}

void frmShot::cmdSnapshot_Click()
{
    // m_waiting is set only while the nested event loop below runs, so a second click or Enter
    // during a capture returns here.
    if (m_waiting) return; // one capture at a time
    m_closing = false;
    // The address is checked first: an empty one leaves the previous capture where it is.
    const QString address = vb::Trim(txtAddress->text());
    if (address.isEmpty()) {
        txtAddress->setFocus();
        return;
    }
    setCursor(Qt::WaitCursor);
    lblWidth->clear();
    lblHeight->clear();
    ShotDone = false;
    callMember(Viewer, lv::id("ClearImage"), {});
    if (QFile::exists(m_shotFile) && !QFile::remove(m_shotFile))
        qCWarning(lcShot) << "the previous capture file could not be deleted:" << m_shotFile;

    // Each capture gets a fresh capture object; the previous one and its events are dropped first.
    releaseCapture();
    {
        automation::ComPtr<automation::IDispatch> object;
        automation::CreateError why;
        if (automation::succeeded(automation::createInstance(pg::kProgId, &object, &why)))
            Snap1 = automation::Dispatch(std::move(object));
        else
            qCWarning(lcShot) << "no capture object:" << QString::fromStdString(why.message);
    }
    if (!Snap1) {
        setPanel1(QStringLiteral("The page capture component is not available"));
        unsetCursor();
        return;
    }
    // Events are hooked up before any call, so that status reports raised during SnapUrl reach
    // Snap1_OnStatus.
    m_snapEvents.connect(Snap1.get());
    const Settings& s = settings();
    callMember(Snap1, pg::id("SetTimeOut"), {Variant(int32_t(s.SnapTimeout))});
    callMember(Snap1, pg::id("SetAsync"), {Variant(int32_t(1))});
    callMember(Snap1, pg::id("SetJPEGQuality"), {Variant(int32_t(100))});
    callMember(Snap1, pg::id("EnableActiveX"), {Variant(int32_t(1))});
    callMember(Snap1, pg::id("EnableJava"), {Variant(int32_t(1))});
    callMember(Snap1, pg::id("EnableScript"), {Variant(int32_t(1))});
    callMember(Snap1, pg::id("SetForceSnap"), {Variant(int32_t(0))});

    // The nested loop lets the window be deleted while it waits. self is then null, and the code
    // after exec must not touch members.
    const QPointer<frmShot> self(this);
    QEventLoop wait;
    m_waiting = &wait;
    // A component that never reports (a crashed browser, a broken library) must not hold the
    // window forever: the guard ends the wait as a time-out.
    QTimer guard;
    guard.setSingleShot(true);
    guard.setTimerType(Qt::PreciseTimer);
    // If a final status has already arrived, ShotDone is set and the guard does nothing. Otherwise
    // it reports code -4, which marks the capture done and quits the loop, and then drops the
    // object.
    connect(&guard, &QTimer::timeout, this, [this] {
        if (ShotDone) return;
        qCWarning(lcShot) << "the capture component did not report; the capture is abandoned";
        Snap1_OnStatus(QString(), -4);
        releaseCapture();
    });
    // For example, a SnapTimeout of 30000 ms with the default margin arms the guard at 50000 ms. A
    // negative time-out counts as 0.
    guard.start(std::max(s.SnapTimeout, 0) + guardMargin());

    // A failed SnapUrl call is reported as code -3, unless a final status already arrived during
    // the call.
    if (!callMember(Snap1, pg::id("SnapUrl"), {Variant(address), Variant(m_shotFile)})) {
        if (!ShotDone) Snap1_OnStatus(QString(), -3);
    }
    // The loop is skipped when the capture finished during the call or the window is closing.
    // Otherwise only endWait ends it, reached by a final status, the guard or reject.
    if (!ShotDone && !m_closing) wait.exec();
    if (!self) return;
    m_waiting = nullptr;
    guard.stop();
    // A close during the wait leaves the cursor and panels as they are, since the window is going
    // away.
    if (m_closing) return;

    // The file exists only if the component wrote it, since any earlier one was deleted before the
    // capture.
    if (QFile::exists(m_shotFile)) {
        callMember(Viewer, lv::id("LoadImage"), {Variant(m_shotFile)});
        showLoadedSize();
        scrollZoom->setValue(100); // runs the zoom routine only when the value changes
    }
    setPanel2(QString());
    unsetCursor();
}

// Codes -4 to -1 and 1 are final: they take their text from HtmlSnapshot::statusTextFor, mark the
// capture done and end the wait. Any other code just shows the component's own text.
void frmShot::Snap1_OnStatus(const QString& strStatus, int nCode)
{
    switch (nCode) {
    case -4:
    case -3:
    case -2:
    case -1:
    case 1:
        setPanel1(HtmlSnapshot::statusTextFor(nCode));
        ShotDone = true;
        endWait();
        break;
    default:
        setPanel1(strStatus);
        break;
    }
}

// Zero and negative positions leave the previous percentage on show.
void frmShot::Snap1_OnProgress(int nPos)
{
    if (nPos > 0) setPanel2(QString::number(nPos) + u'%');
}

// The viewer takes the zoom as a fraction, so 150 becomes 1.5. The size boxes then hold the shown
// size at that zoom, which Resize later reads as its target.
void frmShot::scrollZoom_Change()
{
    const int value = scrollZoom->value();
    lblZoom->setText(QString::number(value) + u'%');
    putProperty(Viewer, lv::id("ZoomValue"), Variant(double(value) / 100.0));
    callMember(Viewer, lv::id("ZoomByOriginal"), {});
    Variant w, h;
    if (callMember(Viewer, lv::id("GetCurrentImageWidth"), {}, &w)) txtWidth->setText(QString::number(intOrZero(w)));
    if (callMember(Viewer, lv::id("GetCurrentImageHeight"), {}, &h)) txtHeight->setText(QString::number(intOrZero(h)));
}

void frmShot::cmdGray_Click()
{
    setCursor(Qt::WaitCursor);
    setPanel1(QStringLiteral("Converting image to gray scale..."));
    callMember(Viewer, lv::id("ConvertImageToGrayScaled2"), {});
    setPanel1(QStringLiteral("Convert to gray done"));
    unsetCursor();
}

void frmShot::cmdBlackAndWhite_Click()
{
    setCursor(Qt::WaitCursor);
    setPanel1(QStringLiteral("Converting image to black and white..."));
    callMember(Viewer, lv::id("ConvertImageToBlackWhite"), {});
    setPanel1(QStringLiteral("Convert to black and white done"));
    unsetCursor();
}

// Returns false for text that is not a number, or whose value vb::CLng cannot convert to a 32-bit
// whole number.
bool frmShot::boxNumber(const QLineEdit* box, int32_t* out)
{
    double value = 0;
    if (!vb::parseNumber(vb::Trim(box->text()), &value)) return false;
    try {
        *out = vb::CLng(value);
    } catch (const VbError&) {
        return false; // beyond a whole number's range: not a size
    }
    return true;
}

// Each readable box updates its stored size even when the other is unreadable, but the viewer is
// resized only when both parse. For example, width "200" with height "abc" stores 200, keeps the
// old height and calls no Resize.
void frmShot::cmdReSize_Click()
{
    setCursor(Qt::WaitCursor);
    setPanel1(QStringLiteral("Resizing image..."));
    Settings& s = settings();
    int32_t width = 0, height = 0;
    const bool haveWidth = boxNumber(txtWidth, &width);
    const bool haveHeight = boxNumber(txtHeight, &height);
    if (haveWidth) s.TavrineWidth = width;
    if (haveHeight) s.TavrineHeight = height;
    if (s.TavrineWidth < 1) s.TavrineWidth = kDefaultWidth;
    if (s.TavrineHeight < 1) s.TavrineHeight = kDefaultHeight;
    // A size below 1 reaches the viewer as the stored fallback, never as a zero or negative size.
    if (haveWidth && haveHeight)
        callMember(Viewer, lv::id("Resize"),
            {Variant(width < 1 ? s.TavrineWidth : width), Variant(height < 1 ? s.TavrineHeight : height)});
    // Whatever the viewer reports afterwards, resized or not, is written back into the boxes.
    Variant w, h;
    if (callMember(Viewer, lv::id("GetWidth"), {}, &w)) txtWidth->setText(QString::number(intOrZero(w)));
    if (callMember(Viewer, lv::id("GetHeight"), {}, &h)) txtHeight->setText(QString::number(intOrZero(h)));
    showZoomAfterResize(intOrZero(w), intOrZero(h));
    setPanel1(QStringLiteral("Resize image done"));
    unsetCursor();
    // The settings are written last, so a failure to store them is only logged and leaves the
    // picture and boxes as they are.
    try {
        WriteAppSetting(QStringLiteral("TavrineWidth"), Variant(int32_t(s.TavrineWidth)));
        WriteAppSetting(QStringLiteral("TavrineHeight"), Variant(int32_t(s.TavrineHeight)));
    } catch (const VbError& e) {
        qCWarning(lcShot) << "the resize target was not stored:" << e.number() << e.description();
    }
}

// When the shown size equals the image size after a Resize, the read-out is moved to 100% to match
// the picture.
void frmShot::showZoomAfterResize(int imageWidth, int imageHeight)
{
    // The viewer shows a resized image at its new size, whatever zoom was in force; a Resize that
    // did not happen leaves the picture at the zoom the read-out already says.
    Variant shownWidth, shownHeight;
    if (imageWidth < 1 || imageHeight < 1 || !callMember(Viewer, lv::id("GetCurrentImageWidth"), {}, &shownWidth)
        || !callMember(Viewer, lv::id("GetCurrentImageHeight"), {}, &shownHeight))
        return;
    if (intOrZero(shownWidth) != imageWidth || intOrZero(shownHeight) != imageHeight) return;
    // Only the read-out moves: the zoom routine would put the shown size in the boxes.
    const QSignalBlocker quiet(scrollZoom);
    scrollZoom->setValue(100);
    lblZoom->setText(QStringLiteral("100%"));
}

// Reloads the capture file, dropping any gray, black-and-white or resize changes made in the
// viewer.
void frmShot::cmdOriginal_Click()
{
    callMember(Viewer, lv::id("LoadImage"), {Variant(m_shotFile)});
    showLoadedSize();
    // If the zoom is already 100 no change fires, and the size boxes keep their previous values.
    scrollZoom->setValue(100);
}

void frmShot::cmdSave_Click()
{
    FileDialogRequest request;
    request.owner = this;
    request.title = QStringLiteral("Save Snapshot Image");
    // The filter is a bar-separated list of pairs, each a description followed by its patterns.
    request.filter = QStringLiteral("All Picture Types|*.bmp;*.dib;")
        + QStringLiteral("*.gif;*.png;*.jpg;*.jpe;*.jpeg;") + QStringLiteral("*.tif;*.tiff;*.wmf;*.emf|")
        + QStringLiteral("Bitmaps (*.bmp;*.dib)|*.bmp;*.dib|") + QStringLiteral("GIF Images (*.gif)|*.gif|")
        + QStringLiteral("PNG Images (*.png)|*.png|")
        + QStringLiteral("JPEG Images (*.jpg;*jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg|")
        + QStringLiteral("TIFF Images(*.tif,*.tiff)|*.tif;*.tiff|")
        + QStringLiteral("Metafiles (*.wmf;*emf)|*.wmf;*emf|") + QStringLiteral("All Files (*.*)|*.*|");
    // Index 1 selects the first pair, All Picture Types.
    request.filterIndex = 1;
    request.flags = 2050; // prompt before overwriting, the path must exist
    const FileDialogResult chosen = dialogs().saveFile(request);
    if (!chosen.accepted || chosen.fileName.isEmpty()) return;

    setCursor(Qt::WaitCursor);
    setPanel1(QStringLiteral("Saving file..."));
    QString why;
    // saveViewerImageAs may fill why on failure. An empty why leaves the message without a second
    // line.
    const bool saved = saveViewerImageAs(Viewer, chosen.fileName, &why);
    setPanel1(saved ? QStringLiteral("Save file done") : QStringLiteral("Save file failed"));
    unsetCursor();
    if (!saved)
        dialogs().msgBox(this,
            QStringLiteral("The image could not be saved to\n") + chosen.fileName
                + (why.isEmpty() ? QString() : u'\n' + why),
            vbOKOnly | vbExclamation, QString());
}

// Closing during a capture sets m_closing, so cmdSnapshot_Click returns right after its loop
// instead of loading a picture.
void frmShot::reject()
{
    if (m_waiting) {
        // The capture object goes first, so that its browser is gone when the window is.
        m_closing = true;
        releaseCapture();
        endWait();
    }
    QDialog::reject();
}

} // namespace app

// The settings dialog: its controls, loading, the text box rules and the pickers.
#include "settings_dialog/frm_settings.h"

#include "batch/watermark_image.h"

#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "module/browse_for_folder.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "module/shell.h"
#include "settings/settings.h"
#include "settings_dialog/color_box.h"
#include "settings_dialog/dialog_values.h"
#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include "mirovex_typelib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

// Builds and runs the settings dialog: six tabs whose repeated effect and filter rows come from
// kEffectRows and kFilterRows. Each control gets an object name, so buildUi can register it in
// m_named and effectCheck, filterCheck, colorBox and sizeBox can find it by setting name. The
// constructor runs buildUi, connectHandlers and Form_Load in that order: the handlers look
// controls up by name, and loading relies on those handlers reacting to the values it sets. Many
// handlers write into the shared settings during editing and refresh a preview; Form_Load copies
// the settings into m_kept, and done() restores that copy unless the dialog is accepted.
Q_LOGGING_CATEGORY(lcSettingsDialog, "tavrine.settings.dialog")

namespace app {

namespace lv = typelib::lumivane;

// ---- what the tabs hold -------------------------------------------------------------------------

namespace {

// One colour or size slot of an effect row. An empty slot written as {} has both pointers null,
// not an empty label, so code must test setting before reading label, as buildEffectsTab does. A
// filled slot's setting name also forms the control's object name ("pic" or "txt" plus the name)
// and is the key Form_Load reads through longSetting.
struct BoxUi {
    const char* setting; ///< nullptr: none
    const char* label; ///< "" for none
};

// One row of the Effects tab. "chk" plus effect names its check box, and "Effect" plus effect is
// the settings key of its switch. Every entry therefore needs a matching long row in the settings
// table, or longSetting throws std::logic_error during loading.
struct EffectUi {
    const char* effect;
    const char* caption;
    // The first colour goes in slot 0: buildEffectsTab creates the colour layout only when
    // colors[0] names a setting.
    BoxUi colors[2];
    // Each filled size slot takes two grid columns, a right-aligned label and then a 48-pixel box,
    // starting at column 2; two sizes reach column 5.
    BoxUi sizes[2];
};

// The effect rows in the order the tab shows them.
constexpr EffectUi kEffectRows[] = {
    {"ErodeBorder", "Erode Border", {{"ErodeBorderColor", ""}, {}}, {{"ErodeBorderSize", "Size:"}, {}}},
    {"FadeBorder", "Fade Border", {{"FadeBorderColor", ""}, {}}, {{"FadeBorderSize", "Size:"}, {}}},
    {"FishEye", "Fish Eye", {{"FishEyeColor", ""}, {}}, {{}, {}}},
    {"FrameSolid", "Frame Solid", {{"FrameSolidColor", ""}, {"FrameSolidColor1", ""}},
        {{"FrameSolidSize", "Size:"}, {}}},
    {"Frame", "Frame Image (Select frame slice image file)", {{}, {}}, {{}, {}}},
    {"IrregularBorder", "Irregular Border", {{"IrregularBorderColor", ""}, {}}, {{"IrregularBorderSize", "Size:"}, {}}},
    {"ShadowCanvas", "Shadow Canvas", {{"ShadowCanvasColor", ""}, {"ShadowCanvasShadow", "Shadow:"}},
        {{"ShadowCanvasSize", "Size:"}, {"ShadowCanvasBlur", "Blur(0..20):"}}},
    {"PerspectiveHorizontal", "Perspective Horizontal", {{"PerspectiveHorizontalColor", ""}, {}},
        {{"PerspectiveHorizontalSize", "Size:"}, {}}},
    {"PerspectiveVertical", "Perspective Vertical", {{"PerspectiveVerticalColor", ""}, {}},
        {{"PerspectiveVerticalSize", "Size:"}, {}}},
    {"RandomShear", "Random Shear", {{"RandomShearColor", ""}, {}}, {{"RandomShearSize", "Size:"}, {}}},
    {"Rotate", "Rotate", {{"RotateColor", ""}, {}}, {{"RotateAngle", "Angle:"}, {}}},
    {"SkewHorizontally", "Skew Horizontally", {{"SkewHorizontallyColor", ""}, {}},
        {{"SkewHorizontallyAngle", "Angle:"}, {}}},
    {"SkewVertically", "Skew Vertically", {{"SkewVerticallyColor", ""}, {}}, {{"SkewVerticallyAngle", "Angle:"}, {}}},
    {"Tint", "Tint", {{"TintColor", ""}, {}}, {{}, {}}},
    {"Twirl", "Twirl", {{"TwirlColor", ""}, {}}, {{"TwirlAngle", "Angle:"}, {}}},
    {"Twist", "Twist", {{"TwistColor", ""}, {}}, {{"TwistAngle", "Angle:"}, {}}},
    {"Vignette", "Vignette (Mask)", {{"VignetteColor", ""}, {}}, {{}, {}}},
};

// One filter check box. "chkFilter" plus filter is its object name and "Filter" plus filter is its
// settings key; DialogEffectValues::number strips that same prefix to find the box.
struct FilterUi {
    const char* filter;
    const char* caption;
};

// In the order the filters run.
constexpr FilterUi kFilterRows[] = {
    {"Antialias", "Antialias"},
    {"ColorCorrect", "Color correct"},
    {"ColorEmboss", "Color Emboss"},
    {"EnhanceEdge", "Enhance Edge"},
    {"HighPass", "High Pass"},
    {"LowPass", "Low Pass"},
    {"Melt", "Melt"},
    {"Negative", "Negative"},
    {"Sharpen", "Sharpen"},
    {"Soften", "Soften"},
    {"SoftenMore", "Soften More"},
    {"Compress", "Compress"},
    {"Convolution", "Convolution"},
};

// Searches the settings table in order for the first row whose key matches and that has a member
// pointer set. With a repeated key such as "Timeout" (rows 1 and 7), the earlier row wins. A key
// with no row throws std::logic_error.
const SettingRow& settingRow(std::string_view key)
{
    for (const SettingRow& row : settingRows())
        if (key == row.key && (row.longField || row.textField || row.boolField)) return row;
    throw std::logic_error("no setting " + std::string(key));
}

// Returns a reference straight into the shared Settings, so a write through it changes the live
// value. Example: longSetting("EffectTwirl") finds row 67 and so refers to settings().EffectTwirl.
// It is only called with keys of L rows, whose long pointer is the one set.
int32_t& longSetting(std::string_view key)
{
    return settings().*(settingRow(key).longField);
}

// Wraps app::plainButton so that each button also gets an object name, which buildUi's m_named
// scan needs in order to register it.
QPushButton* plainButton(const QString& caption, QWidget* parent, const char* name)
{
    QPushButton* b = app::plainButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Names a newly created widget inline and returns the same pointer, keeping its static type so the
// result can be stored in a typed member.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A width of 0 or less leaves the box's width to its layout; a positive width fixes it.
QLineEdit* lineEdit(QWidget* parent, const char* name, int width = 0)
{
    auto* e = named(new QLineEdit(parent), name);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

// A check box holds a setting's value: 0 unchecked, 1 checked, 2 greyed (as a check box can).
// Only a stored 2 is shown greyed; any other value, and the first click, make it a two-state box,
// so the user can never make the value 2 again by clicking.
void setCheckValue(QCheckBox* box, int32_t value)
{
    if (value == 2) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        // Turning tristate off first means a box that an earlier load had greyed no longer offers
        // the greyed step.
        box->setTristate(false);
        box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

// What a number box keeps of the typed text: digits, and where the number may have them a leading
// sign and one decimal point.
QString typedNumber(const QString& text, bool signAndPoint)
{
    // Example with signAndPoint: "-1a2.3.4" keeps "-12.34", because the letter and the second
    // point are dropped; without signAndPoint the same text keeps "1234". A sign counts only while
    // nothing has been kept yet, so "5-" keeps "5".
    QString kept;
    bool point = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            kept += c;
        } else if (signAndPoint && kept.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            kept += c;
        } else if (signAndPoint && !point && c == QLatin1Char('.')) {
            point = true;
            kept += c;
        }
    }
    return kept;
}

// The nearest folder that exists at or above `folder` ("" when none does).
QString nearestExistingFolder(QString folder)
{
    // Climbs one parent at a time and tests each one for a directory. Example: if
    // "C:/data/shots/new" is missing and "C:/data/shots" exists, the result is "C:/data/shots". A
    // folder that matches is returned as given, not cleaned.
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
        // Stops at the top: a root's cleaned path is its own parent, and a bare relative name has
        // "." as its parent. Neither case loops forever, and both give "" when nothing on the way
        // exists.
        if (parent == QDir::cleanPath(folder) || parent == QLatin1String(".")) break;
        folder = parent;
    }
    return {};
}

// The corner a watermark button places the image at, drawn as its picture.
QIcon cornerIcon(bool right, bool bottom)
{
    // The pixmap is 20 by 16, the same size buildWatermarkTab sets as the icon size, so it is
    // shown unscaled. The 7 by 5 block sits at x 11 or 2 and y 9 or 2, inside the 19 by 15
    // outline, marking the chosen corner.
    QPixmap pixmap(20, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 19, 15);
    p.fillRect(right ? 11 : 2, bottom ? 9 : 2, 7, 5, QColor(40, 90, 200));
    p.end();
    return QIcon(pixmap);
}

// Takes int64_t so it can format both the int32_t settings and placeWatermark's 64-bit thumbnail
// sizes without narrowing.
QString decimal(int64_t v)
{
    return QString::number(v);
}

} // namespace

// The reverse of setCheckValue: gives the value a setting stores for the box's state;
// DialogEffectValues and the handlers read it.
int32_t checkValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// ---- construction -------------------------------------------------------------------------------

frmSettings::frmSettings(QWidget* owner)
    : QDialog(owner)
{
    m_values = std::make_unique<DialogEffectValues>(*this);
    // A zero-interval single-shot timer fires once control returns to the event loop, and
    // restarting it before then still produces one timeout, so runPendingPreviews runs once after
    // a burst of starts.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(0);
    connect(&m_previewTimer, &QTimer::timeout, this, &frmSettings::runPendingPreviews);
    buildUi();
    connectHandlers();
    Form_Load();
    // Its own size from the start, so that it can be centred before it is shown.
    adjustSize();
}

frmSettings::~frmSettings()
{
    // Stopped first so that no pending preview runs while the controls below are being released.
    m_previewTimer.stop();
    // The viewers' windows are children of this dialog: release the controls first.
    ThumbnailSample.reset();
    WatermarkSample.reset();
    EffectsSample.reset();
    FilterSample.reset();
    Lumivane1.reset();
    Mirovex.reset();
}

QCheckBox* frmSettings::effectCheck(const QString& effect) const
{
    return qobject_cast<QCheckBox*>(m_named.value(QStringLiteral("chk") + effect));
}

QCheckBox* frmSettings::filterCheck(const QString& filter) const
{
    return qobject_cast<QCheckBox*>(m_named.value(QStringLiteral("chkFilter") + filter));
}

ColorBox* frmSettings::colorBox(const QString& setting) const
{
    return qobject_cast<ColorBox*>(m_named.value(QStringLiteral("pic") + setting));
}

QLineEdit* frmSettings::sizeBox(const QString& setting) const
{
    return qobject_cast<QLineEdit*>(m_named.value(QStringLiteral("txt") + setting));
}

// Puts a viewer control in a sunken 204 by 164 frame with 1-pixel margins and returns the frame
// for the caller's layout. The new control is stored through the reference into the matching
// member, for example ThumbnailSample. When widgetOf gives no widget, the empty frame is still
// returned, so the tab's layout does not change.
QWidget* frmSettings::hostViewer(automation::Dispatch& viewer, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    frame->setFixedSize(204, 164);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    viewer = createControl(typelib::lumivane::kClsid, typelib::lumivane::kProgId);
    if (QWidget* w = widgetOf(viewer)) {
        w->setParent(frame);
        layout->addWidget(w);
        w->show();
    }
    return frame;
}

// Creates the hidden working controls, then the six tabs, whose order fixes the indices
// SSTab1_Click switches on, then the button row, and finally registers every named child.
void frmSettings::buildUi()
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));

    // The hidden working controls.
    Mirovex = createControl(typelib::mirovex::kClsid, typelib::mirovex::kProgId);
    Lumivane1 = createControl(typelib::lumivane::kClsid, typelib::lumivane::kProgId);
    if (QWidget* w = widgetOf(Lumivane1)) {
        w->setParent(this);
        w->hide();
    }

    SSTab1 = named(new QTabWidget(this), "SSTab1");
    SSTab1->addTab(buildWebPageTab(), QStringLiteral("Web Page"));
    SSTab1->addTab(buildThumbnailTab(), QStringLiteral("Thumbnail"));
    SSTab1->addTab(buildWatermarkTab(), QStringLiteral("Watermark"));
    SSTab1->addTab(buildEffectsTab(), QStringLiteral("Effects"));
    SSTab1->addTab(buildFiltersTab(), QStringLiteral("Filters"));
    SSTab1->addTab(buildOptionsTab(), QStringLiteral("Options"));

    cmpApply = plainButton(QStringLiteral("Apply"), this, "cmpApply");
    cmdOK = plainButton(QStringLiteral("OK"), this, "cmdOK");
    cmdCancel = plainButton(QStringLiteral("Cancel"), this, "cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmpApply);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(SSTab1, 1);
    main->addLayout(buttons);

    // Runs after all tabs exist, so every widget named through named(), plainButton or the table
    // loops is found. A widget created later is not registered, and the lookup helpers return
    // nullptr for it.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty()) m_named.insert(w->objectName(), w);

    // Enter means OK, except on a button that has the focus, which Enter presses as a dialog does.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(true);
    cmdOK->setDefault(true);
}

QWidget* frmSettings::buildWebPageTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Webpage Options"), tab);
    auto* g = new QGridLayout(frame);
    int row = 0;
    // Adds one row of label, box and trailing text, then advances row, which is captured by
    // reference, so the next rows continue below.
    auto unit = [&](const char* label, QLineEdit* box, const QString& after) {
        g->addWidget(new QLabel(QString::fromUtf8(label), frame), row, 0);
        g->addWidget(box, row, 1);
        g->addWidget(new QLabel(after, frame), row, 2, 1, 2);
        ++row;
    };
    txtTimeout = lineEdit(frame, "txtTimeout", 90);
    unit("Timeout:", txtTimeout, QStringLiteral("milliseconds"));
    txtDelayTime = lineEdit(frame, "txtDelayTime", 90);
    unit("Delay Time:", txtDelayTime, QStringLiteral("milliseconds. Wait after page loads."));

    txtSnapWidth = lineEdit(frame, "txtSnapWidth", 90);
    g->addWidget(named(new QLabel(QStringLiteral("Browser Width:"), frame), "lblSnapWidth"), row, 0);
    g->addWidget(txtSnapWidth, row, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Pixels (0 means default full page width)"), frame), "lblSnapPixels"),
        row, 2, 1, 2);
    ++row;
    txtSnapHeight = lineEdit(frame, "txtSnapHeight", 90);
    g->addWidget(named(new QLabel(QStringLiteral("Browser Height:"), frame), "lblSnapHeight"), row, 0);
    g->addWidget(txtSnapHeight, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Pixels (0 means default full page height)"), frame), row, 2, 1, 2);
    ++row;

    chkSnapDimension
        = named(new QCheckBox(QStringLiteral("Set image size as browser size"), frame), "chkSnapDimension");
    g->addWidget(chkSnapDimension, row++, 1, 1, 3);
    chkEnableActiveX = named(new QCheckBox(QStringLiteral("Enable ActiveX"), frame), "chkEnableActiveX");
    chkEnableJava = named(new QCheckBox(QStringLiteral("Enable Java"), frame), "chkEnableJava");
    chkEnableScript = named(new QCheckBox(QStringLiteral("Enable Script"), frame), "chkEnableScript");
    chkSetForceSnap = named(new QCheckBox(QStringLiteral("Force snapshot if time out"), frame), "chkSetForceSnap");
    g->addWidget(chkEnableActiveX, row, 1);
    g->addWidget(chkEnableJava, row, 2);
    g->addWidget(chkEnableScript, row++, 3);
    g->addWidget(chkSetForceSnap, row++, 1, 1, 3);

    auto* ignoreIntro = new QLabel(QStringLiteral("Skip downloadable links ending with these following extensions "
                                                  "(separate by comma or space):"),
        frame);
    ignoreIntro->setWordWrap(true);
    g->addWidget(ignoreIntro, row++, 0, 1, 4);
    txtIgnoreFiles = lineEdit(frame, "txtIgnoreFiles");
    g->addWidget(new QLabel(QStringLiteral("Ignore:"), frame), row, 0);
    g->addWidget(txtIgnoreFiles, row++, 1, 1, 3);

    ThreadsCountSlider = named(new QSlider(Qt::Horizontal, frame), "ThreadsCountSlider");
    // Form_Load sets the slider from ThreadsCount, so a stored value outside 1 to 100 is clamped
    // by the slider.
    ThreadsCountSlider->setRange(1, 100);
    lblThreadsCount = named(new QLabel(frame), "lblThreadsCount");
    lblThreadsCount->setMinimumWidth(40);
    g->addWidget(new QLabel(QStringLiteral("Threads:"), frame), row, 0);
    g->addWidget(ThreadsCountSlider, row, 1, 1, 2);
    g->addWidget(lblThreadsCount, row++, 3);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);

    auto* l = new QVBoxLayout(tab);
    l->addWidget(frame);
    return tab;
}

QWidget* frmSettings::buildThumbnailTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Thumbnail Options"), tab);
    auto* g = new QGridLayout(frame);
    int row = 0;
    txtImageWidth = lineEdit(frame, "txtImageWidth", 70);
    txtImageHeight = lineEdit(frame, "txtImageHeight", 70);
    g->addWidget(new QLabel(QStringLiteral("Image Width:"), frame), row, 0);
    g->addWidget(txtImageWidth, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Pixels"), frame), row++, 2);
    g->addWidget(new QLabel(QStringLiteral("Image Height:"), frame), row, 0);
    g->addWidget(txtImageHeight, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Pixels"), frame), row++, 2);
    chkFullSnapshot = named(new QCheckBox(QStringLiteral("Save Full Size Snapshot"), frame), "chkFullSnapshot");
    g->addWidget(chkFullSnapshot, row++, 1, 1, 3);
    chkImageAspect = named(new QCheckBox(QStringLiteral("Keep Aspect Ration"), frame), "chkImageAspect");
    g->addWidget(chkImageAspect, row++, 1, 1, 3);

    cboImageType = named(new QComboBox(frame), "cboImageType");
    g->addWidget(new QLabel(QStringLiteral("Image Type:"), frame), row, 0);
    g->addWidget(cboImageType, row++, 1, 1, 2);
    JpegSlider = named(new QSlider(Qt::Horizontal, frame), "JpegSlider");
    JpegSlider->setRange(0, 100);
    lblJpegQuality = named(new QLabel(frame), "lblJpegQuality");
    lblJpegQuality->setMinimumWidth(40);
    g->addWidget(new QLabel(QStringLiteral("JPG Quality:"), frame), row, 0);
    g->addWidget(JpegSlider, row, 1, 1, 2);
    g->addWidget(lblJpegQuality, row++, 3);

    chkImageGray = named(new QCheckBox(QStringLiteral("Convert to Gray"), frame), "chkImageGray");
    chkImageBlackAndWhite
        = named(new QCheckBox(QStringLiteral("Convert to Black and White"), frame), "chkImageBlackAndWhite");
    g->addWidget(chkImageGray, row++, 1, 1, 3);
    g->addWidget(chkImageBlackAndWhite, row++, 1, 1, 3);

    txtOutputFolder = lineEdit(frame, "txtOutputFolder");
    cmdBrowse = plainButton(QStringLiteral("Browse"), frame, "cmdBrowse");
    cmdOpen = plainButton(QStringLiteral("Open"), frame, "cmdOpen");
    g->addWidget(new QLabel(QStringLiteral("Local Images Folder:"), frame), row++, 0, 1, 4);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtOutputFolder, 1);
    folderRow->addWidget(cmdBrowse);
    folderRow->addWidget(cmdOpen);
    g->addLayout(folderRow, row++, 0, 1, 5);

    auto* sample = new QVBoxLayout;
    sample->addWidget(new QLabel(QStringLiteral("Sample"), frame));
    sample->addWidget(named(hostViewer(ThumbnailSample, frame), "ThumbnailSample"));
    sample->addStretch(1);
    // The sample column spans grid rows 0 to row-2 in column 4, beside every option row except the
    // folder row, which spans five columns and so runs beneath it.
    g->addLayout(sample, 0, 4, row - 1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);

    auto* l = new QVBoxLayout(tab);
    l->addWidget(frame);
    return tab;
}

QWidget* frmSettings::buildWatermarkTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Thumbnail Watermark"), tab);
    auto* g = new QGridLayout(frame);
    int row = 0;
    txtWatermarkText = lineEdit(frame, "txtWatermarkText");
    g->addWidget(new QLabel(QStringLiteral("Watermark Text:"), frame), row, 0);
    g->addWidget(txtWatermarkText, row++, 1, 1, 4);
    txtWatermarkX = lineEdit(frame, "txtWatermarkX", 60);
    txtWatermarkY = lineEdit(frame, "txtWatermarkY", 60);
    g->addWidget(new QLabel(QStringLiteral("X position:"), frame), row, 0);
    g->addWidget(txtWatermarkX, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Y position:"), frame), row, 2);
    g->addWidget(txtWatermarkY, row++, 3);
    cmdWatermarkColor = plainButton(QStringLiteral("Color"), frame, "cmdWatermarkColor");
    cmdWatermarkFont = plainButton(QStringLiteral("Font"), frame, "cmdWatermarkFont");
    cmdStyleColor = plainButton(QStringLiteral("Style Color"), frame, "cmdStyleColor");
    auto* pickers = new QHBoxLayout;
    pickers->addWidget(cmdWatermarkColor);
    pickers->addWidget(cmdWatermarkFont);
    pickers->addWidget(cmdStyleColor);
    pickers->addStretch(1);
    g->addLayout(pickers, row++, 1, 1, 4);
    cboDrawStyle = named(new QComboBox(frame), "cboDrawStyle");
    g->addWidget(new QLabel(QStringLiteral("Style:"), frame), row, 0);
    g->addWidget(cboDrawStyle, row++, 1, 1, 2);

    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    g->addWidget(line, row++, 0, 1, 5);

    txtWatermarkImage = lineEdit(frame, "txtWatermarkImage");
    g->addWidget(new QLabel(QStringLiteral("Watermark Image:"), frame), row, 0);
    g->addWidget(txtWatermarkImage, row++, 1, 1, 4);
    cmdBrowseWatermarkImage = plainButton(QStringLiteral("Browse"), tab, "cmdBrowseWatermarkImage");
    cmdWatermarkRemove = plainButton(QStringLiteral("Remove"), frame, "cmdWatermarkRemove");
    auto* imageButtons = new QHBoxLayout;
    imageButtons->addWidget(cmdBrowseWatermarkImage);
    imageButtons->addWidget(cmdWatermarkRemove);
    imageButtons->addStretch(1);
    g->addLayout(imageButtons, row++, 1, 1, 4);
    txtWatermarkImageLeft = lineEdit(frame, "txtWatermarkImageLeft", 60);
    txtWatermarkImageTop = lineEdit(frame, "txtWatermarkImageTop", 60);
    g->addWidget(new QLabel(QStringLiteral("Left:"), frame), row, 0);
    g->addWidget(txtWatermarkImageLeft, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Top:"), frame), row, 2);
    g->addWidget(txtWatermarkImageTop, row++, 3);
    // The image's own size: shown by the preview, kept by the corner buttons.
    g->addWidget(new QLabel(QStringLiteral("Width:"), frame), row, 0);
    g->addWidget(new QLabel(QStringLiteral("Height:"), frame), row, 2);
    auto* corners = new QHBoxLayout;
    auto corner = [&](const char* name, bool right, bool bottom, const char* tip) {
        auto* b = named(new QToolButton(frame), name);
        b->setIcon(cornerIcon(right, bottom));
        b->setIconSize(QSize(20, 16));
        b->setToolTip(QString::fromUtf8(tip));
        corners->addWidget(b);
        return b;
    };
    cmdWatermarkTL = corner("cmdWatermarkTL", false, false, "Top left");
    cmdWatermarkTR = corner("cmdWatermarkTR", true, false, "Top right");
    cmdWatermarkBL = corner("cmdWatermarkBL", false, true, "Bottom left");
    cmdWatermarkBR = corner("cmdWatermarkBR", true, true, "Bottom right");
    corners->addStretch(1);
    // Steps past the Width and Height label row, so the corner buttons go on the row below.
    ++row;
    g->addLayout(corners, row++, 1, 1, 4);
    lblThumbnailSize = named(new QLabel(QStringLiteral("ThumbnailSize"), frame), "lblThumbnailSize");
    g->addWidget(lblThumbnailSize, row++, 1, 1, 4);
    g->setColumnStretch(4, 1);
    g->setRowStretch(row, 1);

    auto* sample = new QVBoxLayout;
    sample->addWidget(new QLabel(QStringLiteral("Sample"), tab));
    sample->addWidget(named(hostViewer(WatermarkSample, tab), "WatermarkSample"));
    sample->addStretch(1);

    auto* l = new QHBoxLayout(tab);
    l->addWidget(frame, 1);
    l->addLayout(sample);
    return tab;
}

// Lays out one grid row per kEffectRows entry, in table order: the check box in column 0, the
// colour boxes together in column 1, and label-and-box size pairs from column 2. Frame and
// Vignette each get a second row for their file box and Browse button.
QWidget* frmSettings::buildEffectsTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Thumbnail Effects"), tab);
    auto* g = new QGridLayout(frame);
    g->setVerticalSpacing(2);
    int row = 0;
    for (const EffectUi& e : kEffectRows) {
        const QString effect = QString::fromLatin1(e.effect);
        auto* check = new QCheckBox(QString::fromUtf8(e.caption), frame);
        check->setObjectName(QStringLiteral("chk") + effect);
        // Frame has no colours or sizes, so its caption spans five columns.
        g->addWidget(check, row, 0, 1, effect == u"Frame" ? 5 : 1);
        if (e.colors[0].setting) {
            auto* colors = new QHBoxLayout;
            g->addLayout(colors, row, 1);
            for (const BoxUi& c : e.colors) {
                if (!c.setting) continue;
                if (*c.label) colors->addWidget(new QLabel(QString::fromUtf8(c.label), frame));
                auto* box = new ColorBox(frame);
                box->setObjectName(QStringLiteral("pic") + QString::fromLatin1(c.setting));
                colors->addWidget(box);
            }
            colors->addStretch(1);
        }
        int column = 2;
        for (const BoxUi& s : e.sizes) {
            if (!s.setting) continue;
            auto* label = new QLabel(QString::fromUtf8(s.label), frame);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(label, row, column++);
            auto* box = new QLineEdit(frame);
            box->setObjectName(QStringLiteral("txt") + QString::fromLatin1(s.setting));
            box->setFixedWidth(48);
            g->addWidget(box, row, column++);
        }
        ++row;
        if (effect == u"Frame") {
            txtFrameEffectSliceFile = lineEdit(frame, "txtFrameEffectSliceFile");
            cmdFrame = plainButton(QStringLiteral("Browse"), frame, "cmdFrame");
            auto* file = new QHBoxLayout;
            file->addSpacing(20);
            file->addWidget(txtFrameEffectSliceFile, 1);
            file->addWidget(cmdFrame);
            g->addLayout(file, row++, 0, 1, 6);
        } else if (effect == u"Vignette") {
            txtVignetteEffectFile = lineEdit(frame, "txtVignetteEffectFile");
            cmdVignette = plainButton(QStringLiteral("Browse"), frame, "cmdVignette");
            auto* file = new QHBoxLayout;
            file->addSpacing(20);
            file->addWidget(new QLabel(QStringLiteral("Mask File:"), frame));
            file->addWidget(txtVignetteEffectFile, 1);
            file->addWidget(cmdVignette);
            g->addLayout(file, row++, 0, 1, 6);
        }
    }
    g->setColumnStretch(6, 1);
    g->setRowStretch(row, 1);

    chkRotateEffects = named(new QCheckBox(QStringLiteral("Rotate Selected Effects"), tab), "chkRotateEffects");
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Sample"), tab));
    side->addWidget(named(hostViewer(EffectsSample, tab), "EffectsSample"));
    side->addWidget(chkRotateEffects);
    side->addStretch(1);

    auto* l = new QHBoxLayout(tab);
    l->addWidget(frame, 1);
    l->addLayout(side);
    return tab;
}

QWidget* frmSettings::buildFiltersTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Thumbnail Filters"), tab);
    auto* g = new QGridLayout(frame);
    g->addWidget(new QLabel(QStringLiteral("Apply filters to the thumbnails images"), frame), 0, 0, 1, 2);
    int i = 0;
    for (const FilterUi& f : kFilterRows) {
        auto* check = new QCheckBox(QString::fromUtf8(f.caption), frame);
        check->setObjectName(QStringLiteral("chkFilter") + QString::fromLatin1(f.filter));
        // Places the boxes column by column, seven per column: i = 8 goes to grid row 2, column 1.
        // The 13 filters fill column 0 rows 1 to 7 and column 1 rows 1 to 6, while row 0 holds the
        // heading.
        g->addWidget(check, 1 + i % 7, i / 7);
        ++i;
    }
    g->setRowStretch(8, 1);
    g->setColumnStretch(2, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Sample"), tab));
    side->addWidget(named(hostViewer(FilterSample, tab), "FilterSample"));
    side->addStretch(1);

    auto* l = new QHBoxLayout(tab);
    l->addWidget(frame, 1);
    l->addLayout(side);
    return tab;
}

QWidget* frmSettings::buildOptionsTab()
{
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("General Options"), tab);
    auto* g = new QGridLayout(frame);
    txtMaxViewerCount = lineEdit(frame, "txtMaxViewerCount", 80);
    txtViewerPageSize = lineEdit(frame, "txtViewerPageSize", 80);
    g->addWidget(new QLabel(QStringLiteral("Snapshots Window Image Count:"), frame), 0, 0);
    g->addWidget(txtMaxViewerCount, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Viewer Images Per Page:"), frame), 1, 0);
    g->addWidget(txtViewerPageSize, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Images will wrap to keep performance"), frame), 2, 0, 1, 2);
    g->setColumnStretch(2, 1);
    g->setRowStretch(3, 1);
    auto* l = new QVBoxLayout(tab);
    l->addWidget(frame);
    return tab;
}

// ---- handlers -----------------------------------------------------------------------------------

namespace {

// Runs a handler; a conversion that fails (an overflowing number) ends only that handler.
template <class F> void guarded(const char* what, F&& handler)
{
    // Only VbError and AutomationError are caught and logged; any other exception leaves both the
    // handler and its caller. Code after the guarded call in the caller still runs, so a preview
    // refresh placed there happens even when the conversion failed.
    try {
        handler();
    } catch (const VbError& e) {
        qCInfo(lcSettingsDialog) << what << "ended:" << e.number() << e.description();
    } catch (const automation::AutomationError& e) {
        qCInfo(lcSettingsDialog) << what << "ended:" << QString::fromStdString(e.displayText());
    }
}

} // namespace

// Converts box text to an int32_t without failing on size. With wholeText, CDbl reads the whole
// text; otherwise Val reads it. The value is then rounded half to even and clamped to the int32_t
// range. Examples: "2.5" gives 2, "3.5" gives 4, "5000000000" gives 2147483647. Conversion errors
// other than overflow still reach the caller.
int32_t boxWholeNumber(const QString& text, bool wholeText)
{
    double v = 0;
    try {
        v = wholeText ? vb::CDbl(text) : vb::Val(text);
    } catch (const VbError& e) {
        if (e.number() != kErrOverflow) throw;
        // Beyond a double: its sign is the first character that is not a blank.
        bool negative = false;
        for (const QChar c : text) {
            if (c == u' ' || c == u'\t' || c == u'\n') continue;
            // Only a leading '-' makes the value negative. Spaces, tabs and newlines before it are
            // skipped, and any other first character, '+' included, means positive.
            negative = c == u'-';
            break;
        }
        v = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    const double r = vb::roundHalfEven(v);
    // A double holds both int32_t limits exactly, so comparing in double and saturating here keeps
    // the final cast in range. An infinity from an overflow lands on one of these two returns.
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Sets a box's text on the dialog's behalf. Equal text returns at once, so no textChanged is
// emitted. While the text is set, m_rewriting names the box, so its textChanged handlers return
// early. The previous value is restored afterwards, so a rewrite of another box started from
// inside a handler does not clear the outer marker.
void frmSettings::rewrite(QLineEdit* box, const QString& text)
{
    if (box->text() == text) return;
    QLineEdit* const outer = m_rewriting;
    m_rewriting = box;
    box->setText(text);
    m_rewriting = outer;
}

// Normalises the text to CStr's form of the number Val reads from it; with noNegative, a negative
// result is then replaced by "0". Example: "-5" is first rewritten to CStr's form of -5 and then
// to "0". Both writes go through rewrite(), so neither triggers this box's handlers.
void frmSettings::wholeNumberBox_Change(QLineEdit* box, bool noNegative)
{
    guarded("number box", [&] {
        const double v = vb::Val(box->text());
        rewrite(box, vb::CStr(v));
        if (noNegative && v < 0) rewrite(box, QStringLiteral("0"));
    });
}

// If the conversion fails, guarded logs it and the variable keeps its value, but the thumbnail
// preview is refreshed either way.
void frmSettings::imageSize_Change(QLineEdit* box, int32_t& variable)
{
    guarded("image size", [&] { variable = vb::CLng(vb::Val(box->text())); });
    ShowThumbnailSample();
}

void frmSettings::atLeastOne_Change(QLineEdit* box, int32_t& variable)
{
    guarded("position", [&] {
        // Positions are at least 1: "0" or "-7" stores 1 and the box is rewritten to "1". After
        // every finish the box shows the stored number in decimal form.
        const int32_t v = std::max(boxWholeNumber(box->text()), int32_t(1));
        variable = v;
        rewrite(box, decimal(v));
    });
    ShowWatermarkSample();
}

// Registers a box for the number rules: its kind and, for Position boxes, the int32_t it writes.
// The other kinds are added without a variable and never dereference it.
void frmSettings::addNumberBox(QLineEdit* box, NumberBox kind, int32_t* variable)
{
    m_numberBoxes.insert(box, {kind, variable});
    connect(box, &QLineEdit::textChanged, this, [this, box] {
        // Text set through rewrite() is ignored here, so the corrections below do not feed back
        // into this handler.
        if (m_rewriting == box) return;
        // Typed or pasted text leaves the box modified; text set by code is corrected at once.
        if (box->isModified())
            numberBox_Typed(box);
        else
            numberBox_Finished(box);
    });
    // editingFinished also fires when focus leaves an unchanged box; the isModified test skips
    // that case. numberBox_Finished clears the flag, so the same edit is not finished twice.
    connect(box, &QLineEdit::editingFinished, this, [this, box] {
        if (box->isModified()) numberBox_Finished(box);
    });
}

// Runs on each keystroke or paste. It drops characters the box's kind does not allow, keeps the
// caret in the same place among the kept characters, and gives only Position and Real boxes a live
// effect; the full correction waits for numberBox_Finished.
void frmSettings::numberBox_Typed(QLineEdit* box)
{
    const NumberBoxUse use = m_numberBoxes.value(box);
    // Positions take digits only; the other boxes the sign and decimal point their number reads.
    const bool signAndPoint = use.kind != NumberBox::Position;
    const QString text = box->text();
    const QString kept = typedNumber(text, signAndPoint);
    if (kept != text) {
        // The caret's new place is the kept length of the text to its left. Example: in "12a3"
        // with the caret after "a" (position 3), the text to its left keeps "12", so the caret
        // moves to 2.
        const int cursor = typedNumber(text.left(box->cursorPosition()), signAndPoint).size();
        rewrite(box, kept);
        box->setCursorPosition(cursor);
        // rewrite's setText clears the modified flag. Setting it again keeps the edit unfinished,
        // so editingFinished still finishes it.
        box->setModified(true);
    }
    switch (use.kind) {
    // NotNegative boxes only filter while typing; the zero floor is applied when editing finishes.
    case NumberBox::NotNegative:
        break;
    case NumberBox::Position:
        // A Position box updates its setting while typing but leaves its text as typed; raising
        // text below 1 to "1" waits for the finish. A failed conversion keeps the previous value,
        // and the preview still refreshes.
        guarded("position", [&] { *use.variable = std::max(boxWholeNumber(kept), int32_t(1)); });
        ShowWatermarkSample();
        break;
    case NumberBox::Real:
        ShowEffectsSample();
        break;
    }
}

// Applies a box's full rule once editing ends, or at once for text set by code. The flag is
// cleared last, so editingFinished and finishNumberBoxes skip the box until it is typed in again.
void frmSettings::numberBox_Finished(QLineEdit* box)
{
    const NumberBoxUse use = m_numberBoxes.value(box);
    switch (use.kind) {
    case NumberBox::NotNegative:
        wholeNumberBox_Change(box, true);
        break;
    case NumberBox::Position:
        atLeastOne_Change(box, *use.variable);
        break;
    case NumberBox::Real:
        wholeNumberBox_Change(box, false);
        ShowEffectsSample();
        break;
    }
    box->setModified(false);
}

void frmSettings::finishNumberBoxes()
{
    // Finishes every registered box whose typed text has not been finished yet, applying the same
    // rules as leaving the box.
    for (auto it = m_numberBoxes.cbegin(); it != m_numberBoxes.cend(); ++it)
        if (it.key()->isModified()) numberBox_Finished(it.key());
}

void frmSettings::connectHandlers()
{
    // Connects a textChanged handler that ignores text set through rewrite() on the same box; text
    // set directly with setText, as Form_Load does, still runs it.
    auto onChange = [this](QLineEdit* box, auto handler) {
        connect(box, &QLineEdit::textChanged, this, [this, box, handler] {
            if (m_rewriting == box) return;
            handler();
        });
    };
    // stateChanged fires for setCheckState from code as well as for clicks, so Form_Load's
    // setCheckValue calls run these handlers too.
    auto onClick = [this](QCheckBox* box, auto handler) { connect(box, &QCheckBox::stateChanged, this, handler); };

    // Web Page
    addNumberBox(txtSnapWidth, NumberBox::NotNegative);
    addNumberBox(txtSnapHeight, NumberBox::NotNegative);
    connect(ThreadsCountSlider, &QSlider::valueChanged, this,
        [this](int value) { lblThreadsCount->setText(QString::number(value)); });

    // Thumbnail
    onChange(txtImageWidth, [this] { imageSize_Change(txtImageWidth, settings().ImageWidth); });
    onChange(txtImageHeight, [this] { imageSize_Change(txtImageHeight, settings().ImageHeight); });
    // Only a fully checked box counts as on; a greyed value of 2 leaves the size boxes enabled.
    onClick(chkFullSnapshot, [this] {
        const bool full = checkValue(chkFullSnapshot) == 1;
        txtImageWidth->setEnabled(!full);
        txtImageHeight->setEnabled(!full);
    });
    connect(JpegSlider, &QSlider::valueChanged, this,
        [this](int value) { lblJpegQuality->setText(QString::number(value) + QLatin1Char('%')); });
    // The check value 0, 1 or 2 is stored as it is, so a greyed box keeps the value 2.
    onClick(chkImageGray, [this] {
        settings().WatermarkGray = checkValue(chkImageGray);
        ShowThumbnailSample();
    });
    onClick(chkImageBlackAndWhite, [this] {
        settings().WatermarkBlackWhite = checkValue(chkImageBlackAndWhite);
        ShowThumbnailSample();
    });
    connect(cmdBrowse, &QPushButton::clicked, this, &frmSettings::cmdBrowse_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmSettings::cmdOpen_Click);

    // Watermark
    onChange(txtWatermarkText, [this] {
        // Stored trimmed, so leading and trailing spaces typed in the box never reach the setting;
        // the box itself keeps them.
        settings().WatermarkText = vb::Trim(txtWatermarkText->text());
        ShowWatermarkSample();
    });
    addNumberBox(txtWatermarkX, NumberBox::Position, &settings().WatermarkX);
    addNumberBox(txtWatermarkY, NumberBox::Position, &settings().WatermarkY);
    addNumberBox(txtWatermarkImageLeft, NumberBox::Position, &settings().WatermarkImageLeft);
    addNumberBox(txtWatermarkImageTop, NumberBox::Position, &settings().WatermarkImageTop);
    // This also runs for the setCurrentIndex call in Form_Load, which sits outside that function's
    // signal blocker.
    connect(cboDrawStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
        // No item chosen (a stored style the list does not hold) keeps the style in force.
        if (index >= 0) settings().WatermarkStyle = index;
        ShowWatermarkSample();
    });
    connect(cmdWatermarkColor, &QPushButton::clicked, this, &frmSettings::cmdWatermarkColor_Click);
    connect(cmdStyleColor, &QPushButton::clicked, this, &frmSettings::cmdStyleColor_Click);
    connect(cmdWatermarkFont, &QPushButton::clicked, this, &frmSettings::cmdWatermarkFont_Click);
    connect(cmdBrowseWatermarkImage, &QPushButton::clicked, this, &frmSettings::cmdBrowseWatermarkImage_Click);
    connect(cmdWatermarkRemove, &QPushButton::clicked, this, &frmSettings::cmdWatermarkRemove_Click);
    connect(cmdWatermarkTL, &QToolButton::clicked, this, &frmSettings::cmdWatermarkTL_Click);
    connect(cmdWatermarkTR, &QToolButton::clicked, this, &frmSettings::cmdWatermarkTR_Click);
    connect(cmdWatermarkBL, &QToolButton::clicked, this, &frmSettings::cmdWatermarkBL_Click);
    connect(cmdWatermarkBR, &QToolButton::clicked, this, &frmSettings::cmdWatermarkBR_Click);

    // Effects
    for (const EffectUi& e : kEffectRows) {
        // The handler writes nothing to the settings; it only refreshes the preview.
        onClick(effectCheck(QString::fromLatin1(e.effect)), [this] { ShowEffectsSample(); });
        for (const BoxUi& c : e.colors)
            if (c.setting) {
                ColorBox* box = colorBox(QString::fromLatin1(c.setting));
                // The preview refreshes even when the colour picker is cancelled and the box keeps
                // its colour.
                connect(box, &ColorBox::clicked, this, [this, box] {
                    PickBoxColor(box);
                    ShowEffectsSample();
                });
            }
        for (const BoxUi& s : e.sizes)
            if (s.setting) addNumberBox(sizeBox(QString::fromLatin1(s.setting)), NumberBox::Real);
    }
    connect(cmdFrame, &QPushButton::clicked, this, &frmSettings::cmdFrame_Click);
    connect(cmdVignette, &QPushButton::clicked, this, &frmSettings::cmdVignette_Click);

    // Filters
    for (const FilterUi& f : kFilterRows)
        onClick(filterCheck(QString::fromLatin1(f.filter)), [this] { ShowFilterSample(); });

    // A greyed box, once clicked, is a two-state box.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::clicked, this, [box] { box->setTristate(false); });

    // currentChanged passes the new index, which SSTab1_Click ignores and reads back from the tab
    // widget instead.
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmSettings::SSTab1_Click);
    // Wrapped in a lambda because cmpApply_Click returns a result the Apply button has no use for;
    // cmdOK_Click uses that result.
    connect(cmpApply, &QPushButton::clicked, this, [this] { cmpApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
}

// ---- loading ------------------------------------------------------------------------------------

void frmSettings::Form_Load()
{
    Settings& s = settings();
    // Loaded stays false while the controls are filled. The handlers connected earlier run as each
    // value is set, and some of them write corrected values back into the settings before m_kept
    // is copied.
    Loaded = false;
    // With no main form the dialog keeps its default icon.
    if (MainForm) setWindowIcon(MainForm->windowIcon());

    // Web Page
    setCheckValue(chkEnableActiveX, s.EnableActiveX);
    setCheckValue(chkEnableJava, s.EnableJava);
    setCheckValue(chkEnableScript, s.EnableScript);
    setCheckValue(chkSetForceSnap, s.SetForceSnap);
    txtIgnoreFiles->setText(s.IgnoreFiles);
    // A long list shows its start.
    txtIgnoreFiles->setCursorPosition(0);
    txtSnapWidth->setText(decimal(s.SnapWidth));
    txtSnapHeight->setText(decimal(s.SnapHeight));
    setCheckValue(chkSnapDimension, s.SnapDimension);
    ThreadsCountSlider->setValue(s.ThreadsCount);
    // The label reads the slider, not the setting, so a stored ThreadsCount of 0 shows as "1", the
    // slider's minimum.
    lblThreadsCount->setText(QString::number(ThreadsCountSlider->value()));
    txtTimeout->setText(decimal(s.SnapTimeout));
    txtDelayTime->setText(decimal(s.DelayTime));

    // Thumbnail. A list gets its items without choosing one; then the stored index is chosen
    // (a stored index the list does not hold chooses none).
    {
        const int32_t imageType = s.ImageType;
        const QSignalBlocker block(cboImageType);
        cboImageType->addItems({QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("PNG"),
            QStringLiteral("BMP"), QStringLiteral("TIFF")});
        // addItems selects the first item of an empty list; -1 clears that, so an out-of-range
        // stored type shows no choice instead of the first item.
        cboImageType->setCurrentIndex(-1);
        // Example: a stored ImageType of 7 is not below the five items, so no item is chosen.
        cboImageType->setCurrentIndex(imageType < cboImageType->count() ? imageType : -1);
    }
    JpegSlider->setValue(s.JpegQuality);
    lblJpegQuality->setText(QString::number(JpegSlider->value()) + QLatin1Char('%'));
    txtImageWidth->setText(decimal(s.ImageWidth));
    txtImageHeight->setText(decimal(s.ImageHeight));
    // An empty folder is replaced in the settings themselves, before m_kept is taken, so Cancel
    // keeps the filled-in folder.
    if (s.OutputFolder.isEmpty()) s.OutputFolder = AppFolder() + QStringLiteral("snapshots");
    txtOutputFolder->setText(s.OutputFolder);
    setCheckValue(chkImageGray, s.WatermarkGray);
    setCheckValue(chkImageBlackAndWhite, s.WatermarkBlackWhite);
    // The capture keeps the page's proportions in the thumbnail when this is set.
    setCheckValue(chkImageAspect, s.ImageAspect);

    // Watermark
    {
        const int32_t style = s.WatermarkStyle;
        {
            const QSignalBlocker block(cboDrawStyle);
            cboDrawStyle->addItems({QStringLiteral("Normal"), QStringLiteral("Outline"), QStringLiteral("Fill Outline"),
                QStringLiteral("Shadow Text"), QStringLiteral("Water Mark")});
            cboDrawStyle->setCurrentIndex(-1);
        }
        // Called outside the signal blocker, so the style handler runs once, storing the same
        // index and refreshing the watermark preview. A style out of range emits nothing and keeps
        // its stored value.
        if (style >= 0 && style < cboDrawStyle->count()) cboDrawStyle->setCurrentIndex(style);
    }
    txtWatermarkText->setText(s.WatermarkText);
    // These setText calls apply the Position rules at once, since text set by code is not marked
    // as modified: a stored 0 is raised to 1 in both the box and the setting.
    txtWatermarkX->setText(decimal(s.WatermarkX));
    txtWatermarkY->setText(decimal(s.WatermarkY));
    txtWatermarkImage->setText(s.WatermarkImage);
    txtWatermarkImageLeft->setText(decimal(s.WatermarkImageLeft));
    txtWatermarkImageTop->setText(decimal(s.WatermarkImageTop));

    // Filters, in the order they run.
    for (const FilterUi& f : kFilterRows)
        setCheckValue(filterCheck(QString::fromLatin1(f.filter)), longSetting(std::string("Filter") + f.filter));

    // Effects: the switches, the files, the colours, the sizes and angles.
    for (const EffectUi& e : kEffectRows)
        setCheckValue(effectCheck(QString::fromLatin1(e.effect)), longSetting(std::string("Effect") + e.effect));
    txtFrameEffectSliceFile->setText(s.FrameEffectSliceFile);
    txtVignetteEffectFile->setText(s.VignetteEffectFile);
    // The stored int32_t is cast to uint32_t and setBackColor keeps its low 24 bits, so a value
    // with its top byte set loads as its low three bytes.
    for (const EffectUi& e : kEffectRows)
        for (const BoxUi& c : e.colors)
            if (c.setting) colorBox(QString::fromLatin1(c.setting))->setBackColor(uint32_t(longSetting(c.setting)));
    // setText on a size box runs the Real finish rule, which rewrites the text to CStr's form of
    // the number Val reads and refreshes the effect preview.
    for (const EffectUi& e : kEffectRows)
        for (const BoxUi& b : e.sizes)
            if (b.setting) sizeBox(QString::fromLatin1(b.setting))->setText(decimal(longSetting(b.setting)));
    setCheckValue(chkRotateEffects, s.RotateEffects);
    setCheckValue(chkFullSnapshot, s.FullSnapshot);

    // Options
    txtMaxViewerCount->setText(decimal(s.MaxViewerCount));
    txtViewerPageSize->setText(decimal(s.ViewerPageSize));

    SampleImagePath = CleanFolderPath(AppFolder()) + QStringLiteral("ThumbnailSample.jpg");

    // Taken after all the loads above, including the write-backs their handlers made, so restoring
    // it on Cancel returns to the state the dialog first showed.
    m_kept = s;
    Loaded = true;
    // setCurrentIndex(0) emits nothing when tab 0 is already current, so the click handler is
    // called directly in that case; otherwise the currentChanged connection calls it.
    if (SSTab1->currentIndex() == 0)
        SSTab1_Click();
    else
        SSTab1->setCurrentIndex(0);
}

void frmSettings::SSTab1_Click()
{
    // The indices follow the addTab order in buildUi; Web Page (0) and Options (5) have no
    // preview.
    switch (SSTab1->currentIndex()) {
    case 1:
        ShowThumbnailSample();
        break;
    case 2:
        ShowWatermarkSample();
        break;
    case 3:
        ShowEffectsSample();
        break;
    case 4:
        ShowFilterSample();
        break;
    default:
        break;
    }
}

// ---- buttons ------------------------------------------------------------------------------------

void frmSettings::cmdOK_Click()
{
    // Settings that could not be stored keep the dialog open, so nothing typed is lost.
    if (cmpApply_Click()) accept();
}

// reject() goes through done(), which restores the settings copied at load.
void frmSettings::cmdCancel_Click()
{
    reject();
}

void frmSettings::done(int result)
{
    // Any result other than Accepted restores the copy, so Cancel, Escape and closing the window
    // all undo the live writes made during editing.
    if (result != QDialog::Accepted) settings() = m_kept;
    QDialog::done(result);
}

// ---- pickers ------------------------------------------------------------------------------------

void frmSettings::PickBoxColor(ColorBox* box)
{
    // A cancelled picker returns no value, and the box keeps its colour.
    if (const auto chosen = dialogs().chooseColor(this, box->BackColor())) box->setBackColor(*chosen);
}

void frmSettings::cmdWatermarkColor_Click()
{
    // Only the low 24 bits are kept, so the stored int32_t is never negative.
    if (const auto chosen = dialogs().chooseColor(this, uint32_t(settings().WatermarkForeColor)))
        settings().WatermarkForeColor = int32_t(*chosen & 0xFFFFFFu);
    ShowWatermarkSample();
}

void frmSettings::cmdStyleColor_Click()
{
    if (const auto chosen = dialogs().chooseColor(this, uint32_t(settings().WatermarkStyleColor)))
        settings().WatermarkStyleColor = int32_t(*chosen & 0xFFFFFFu);
    ShowWatermarkSample();
}

namespace {

// The font the font dialog shows for `font`: it lists installed families only, and a style the
// family does not have falls back to the family's first.
QFont presentedFont(const QFont& font)
{
    // A probe dialog that is never shown. Forcing Qt's own dialog rather than the platform one
    // makes currentFont report how Qt resolves the font.
    QFontDialog probe;
    probe.setOption(QFontDialog::DontUseNativeDialog);
    probe.setCurrentFont(font);
    return probe.currentFont();
}

} // namespace

void frmSettings::cmdWatermarkFont_Click()
{
    Settings& s = settings();
    // The stored name need not be installed here (the default "Arial" seldom is): the dialog starts
    // on the family that name resolves to, with the stored size and style, and whatever comes back
    // as the dialog started keeps its stored value, so OK alone changes nothing.
    QFont stored(s.WatermarkFontname);
    // A size outside 1 to 1638 is not applied, and the font keeps its default point size.
    if (s.WatermarkFontSize > 0 && s.WatermarkFontSize <= 1638) stored.setPointSize(s.WatermarkFontSize);
    stored.setBold(s.WatermarkFontBold);
    stored.setItalic(s.WatermarkFontItalic);
    QFont initial(stored);
    // The family list is replaced by the family the stored name actually resolves to, so the
    // dialog opens on a family it can show.
    initial.setFamilies({QFontInfo(stored).family()});
    const QFont presented = presentedFont(initial);
    if (const auto chosen = dialogs().chooseFont(this, initial)) {
        // An attribute counts as unchanged when the returned font matches either the font passed
        // in or the font the dialog showed. Example: a stored name that is not installed resolves
        // to another family; pressing OK returns that family, which equals initial's, so
        // WatermarkFontname keeps the stored name.
        auto asStarted = [&](auto attribute) {
            return attribute(*chosen) == attribute(initial) || attribute(*chosen) == attribute(presented);
        };
        const bool sameFamily = asStarted([](const QFont& f) { return f.family(); });
        if (!sameFamily) s.WatermarkFontname = chosen->family();
        // The point size is rounded to a whole number through CLng; guarded catches an overflowing
        // size and leaves the stored size unchanged.
        if (!asStarted([](const QFont& f) { return f.pointSizeF(); }))
            guarded("font size", [&] { s.WatermarkFontSize = vb::CLng(chosen->pointSizeF()); });
        // In another family the style is the one the user saw chosen there.
        if (!sameFamily || !asStarted([](const QFont& f) { return f.bold(); })) s.WatermarkFontBold = chosen->bold();
        if (!sameFamily || !asStarted([](const QFont& f) { return f.italic(); }))
            s.WatermarkFontItalic = chosen->italic();
    }
    ShowWatermarkSample();
}

// Returns an empty string when the dialog is cancelled; each caller treats empty as cancelled and
// changes nothing.
QString frmSettings::pickImageFile()
{
    FileDialogRequest request;
    request.owner = this;
    request.title = QStringLiteral("Open Image File");
    request.filter = QStringLiteral("All Picture Types|*.bmp;*.gif;*.jpg;*jpe;*.jpeg|")
        + QStringLiteral("Bitmaps (*.bmp)|*.bmp|") + QStringLiteral("GIF Images (*.gif)|*.gif|")
        + QStringLiteral("JPEG Images (*.jpg;*jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg");
    const FileDialogResult result = dialogs().openFile(request);
    return result.accepted ? result.fileName : QString();
}

void frmSettings::cmdFrame_Click()
{
    const QString file = pickImageFile();
    if (file.isEmpty()) return;
    // Only the box changes here, not the settings; DialogEffectValues::text reads the file from
    // this box.
    txtFrameEffectSliceFile->setText(file);
    ShowEffectsSample();
}

void frmSettings::cmdVignette_Click()
{
    const QString file = pickImageFile();
    if (file.isEmpty()) return;
    txtVignetteEffectFile->setText(file);
    // Choosing a mask file also turns the vignette effect on, fully checked.
    setCheckValue(effectCheck(QStringLiteral("Vignette")), 1);
    ShowEffectsSample();
}

void frmSettings::cmdBrowseWatermarkImage_Click()
{
    const QString file = pickImageFile();
    if (file.isEmpty()) return;
    txtWatermarkImage->setText(file);
    // The watermark image box has no change handler, so the setting is written here as well as the
    // box.
    settings().WatermarkImage = file;
    ShowWatermarkSample();
}

void frmSettings::cmdBrowse_Click()
{
    // A folder not made yet opens the picker at the nearest folder above it that is there.
    QString start = nearestExistingFolder(ResolveOutputFolder(vb::Trim(txtOutputFolder->text())));
    // Falls back to the application folder when no folder on the path exists.
    if (start.isEmpty()) start = CleanFolderPath(AppFolder());
    const QString folder = BrowseForFolder(QStringLiteral("Select folder"), start, 17, true, false, this);
    // Only the box changes, and the picked folder is cleaned before it is shown; a cancelled
    // picker returns empty and leaves the box alone.
    if (!folder.isEmpty()) txtOutputFolder->setText(CleanFolderPath(folder));
}

void frmSettings::cmdOpen_Click()
{
    // The folder last saved, not the text being edited; only a folder that is there.
    const QString folder = ResolveOutputFolder(settings().OutputFolder);
    // An empty resolved path, or one that is not a directory, falls through to the message below.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        OpenFolderInExplorer(folder);
        return;
    }
    // The folder is made by the first run that writes to it: say so rather than do nothing.
    dialogs().msgBox(this,
        QStringLiteral("The folder %1 does not exist yet. It is created when a run saves its first image.")
            .arg(QDir::toNativeSeparators(folder.isEmpty() ? settings().OutputFolder : folder)),
        vbOKOnly | vbInformation, QStringLiteral("Settings"));
}

void frmSettings::cmdWatermarkRemove_Click()
{
    // Removing the image also resets both positions to 1 in the settings and in the boxes. The
    // boxes' setText runs the Position finish rule, which stores 1 again and refreshes the
    // preview.
    txtWatermarkImage->clear();
    settings().WatermarkImage.clear();
    settings().WatermarkImageLeft = 1;
    settings().WatermarkImageTop = 1;
    txtWatermarkImageLeft->setText(QStringLiteral("1"));
    txtWatermarkImageTop->setText(QStringLiteral("1"));
    ShowWatermarkSample();
}

std::optional<std::pair<int32_t, int32_t>> frmSettings::loadWatermarkImageSize()
{
    // Without the working control no size can be read, and nothing changes.
    if (!Lumivane1) return std::nullopt;
    Settings& s = settings();
    // An image beyond what a watermark is drawn at is never decoded here: its header gives its size.
    if (const QSize header = QImageReader(s.WatermarkImage).size();
        header.width() > kMaxWatermarkSide || header.height() > kMaxWatermarkSide) {
        // Only the header is read. An unreadable file has no valid size, so it is not oversize and
        // goes on to the control's loader below.
        const QSize fitted = fittedWatermarkSize(header.width(), header.height());
        s.WatermarkImageWidth = fitted.width();
        s.WatermarkImageHeight = fitted.height();
        // m_toldOversize holds the last image reported, so an oversize image is reported once
        // while it stays chosen, however often the corner buttons are clicked.
        if (m_toldOversize != s.WatermarkImage) {
            m_toldOversize = s.WatermarkImage;
            dialogs().msgBox(this,
                QStringLiteral("The watermark image is %1 x %2 pixels. A watermark image is drawn at most %3 x %3 "
                               "pixels, so it is drawn at %4 x %5.")
                    .arg(header.width())
                    .arg(header.height())
                    .arg(kMaxWatermarkSide)
                    .arg(fitted.width())
                    .arg(fitted.height()),
                vbOKOnly | vbInformation, QStringLiteral("Watermark"));
        }
        return std::make_pair(s.WatermarkImageWidth, s.WatermarkImageHeight);
    }
    automation::Variant w, h;
    if (!callMember(Lumivane1, lv::id("LoadImage"), {automation::Variant(s.WatermarkImage)})
        || !callMember(Lumivane1, lv::id("GetWidth"), {}, &w) || !callMember(Lumivane1, lv::id("GetHeight"), {}, &h))
        return std::nullopt;
    // Reached only when all three calls succeed; any failure returns nullopt and leaves the stored
    // size as it was.
    s.WatermarkImageWidth = w.toInt32();
    s.WatermarkImageHeight = h.toInt32();
    return std::make_pair(s.WatermarkImageWidth, s.WatermarkImageHeight);
}

// Moves the watermark image to a corner of the thumbnail, measured against the stored thumbnail
// size. With ImageWidth 120 and an image 30 pixels wide, a right corner gives left = 90; with
// ImageHeight 90 and an image 25 pixels tall, a bottom corner gives top = 65. An image 200 pixels
// wide gives left = -80.
void frmSettings::placeWatermark(bool right, bool bottom, bool rewriteSize)
{
    Settings& s = settings();
    // With no image chosen, nothing moves.
    if (s.WatermarkImage.isEmpty()) return;
    const int64_t W = s.ImageWidth, H = s.ImageHeight;
    int64_t left = 1, top = 1;
    // The top-left corner needs no image size, so it never loads the image.
    if (right || bottom) {
        const auto size = loadWatermarkImageSize();
        if (!size) return;
        if (right) left = W - size->first;
        if (bottom) top = H - size->second;
    }
    // For the bottom buttons, the stored thumbnail size is written back into the size boxes.
    if (rewriteSize) {
        txtImageWidth->setText(decimal(W));
        txtImageHeight->setText(decimal(H));
    }
    // The differences fit easily in int64_t; clamping to the int32_t bounds keeps the value in
    // range before the cast.
    auto toLong = [](int64_t v) {
        return int32_t(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    s.WatermarkImageLeft = toLong(left);
    s.WatermarkImageTop = toLong(top);
    // The boxes raise a place below 1 to 1.
    txtWatermarkImageLeft->setText(decimal(s.WatermarkImageLeft));
    txtWatermarkImageTop->setText(decimal(s.WatermarkImageTop));
    ShowWatermarkSample();
}

void frmSettings::cmdWatermarkTL_Click()
{
    placeWatermark(false, false, false);
}

void frmSettings::cmdWatermarkTR_Click()
{
    placeWatermark(true, false, false);
}

// The bottom buttons also rewrite the thumbnail size boxes; the top buttons do not.
void frmSettings::cmdWatermarkBL_Click()
{
    placeWatermark(false, true, true);
}

void frmSettings::cmdWatermarkBR_Click()
{
    placeWatermark(true, true, true);
}

} // namespace app

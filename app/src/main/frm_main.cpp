// The main window.
#include "main/frm_main.h"

#include "app_info.h"
#include "automation/widget.h"
#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "main/frm_msg.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/program_icon.h"
#include "mirovex_typelib.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "module/shell.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "tessaro_typelib.h"
#include "vb/vb_conv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcMain, "tavrine.app.main")

namespace app {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kMinSideTwips = 6000;
constexpr int kNumberColumnTwips = 1000;
constexpr int kIdColumnTwips = 3400;
// Yes, No and Cancel with the icon bits 0x30, as the question has always been asked.
constexpr int kClearListStyle = 51;

int toPixels(int twips)
{
    return static_cast<int>(vb::roundHalfEven(double(twips) / kTwipsPerPixel));
}
int toTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

struct ToolbarButton {
    const char* key;
    const char* caption;
    const char* menuText; // the shared action's text in the menus
    const char* toolTip;
    QStyle::StandardPixmap icon;
};

// clang-format off
constexpr ToolbarButton kButtons[] = {
    {"New",      "New",      "&New",               "New URL List",                        QStyle::SP_FileIcon},
    {"Add",      "Add",      "&Add",               "Add URL List",                        QStyle::SP_FileDialogNewFolder},
    {"Settings", "Settings", "Settings",           "Settings",                            QStyle::SP_FileDialogDetailedView},
    {"Save",     "Save",     "&Save",              "Save URL List File",                  QStyle::SP_DialogSaveButton},
    {"Start",    "Start",    "&Start",             "Start snapshots",                     QStyle::SP_MediaPlay},
    {"Pause",    "Pause",    "&Pause",             "Pause",                               QStyle::SP_MediaPause},
    {"Stop",     "Stop",     "Stop",               "Stop",                                QStyle::SP_MediaStop},
    {"Retry",    "Retry",    "&Retry",             "Create retry file",                   QStyle::SP_BrowserReload},
    {"Shot",     "Shot",     "Tavrine",            "Snapshot website",                    QStyle::SP_ComputerIcon},
    {"View",     "Thumbs",   "Thumbnails Browser", "Vew your images folder thumbnails",   QStyle::SP_DirIcon},
    {"Help",     "Help",     "Help",               "Help",                                QStyle::SP_DialogHelpButton},
};
// clang-format on

int32_t placementValue(const QString& key, const automation::Variant& def)
{
    const automation::Variant v = ReadAppSetting(key, def);
    try {
        if (v.type() == automation::VarType::Bstr) return vb::CLng(v.toQString());
        if (v.type() == automation::VarType::I2 || v.type() == automation::VarType::I4) return v.toInt32();
        if (v.type() == automation::VarType::R4 || v.type() == automation::VarType::R8) return vb::CLng(v.toDouble());
    } catch (const VbError&) {
    }
    qCWarning(lcMain) << "window placement" << key << "is not a number; using its default";
    return def.type() == automation::VarType::R4 ? vb::CLng(double(def.toFloat())) : def.toInt32();
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildActions();
    Form_Load();
}

frmMain::~frmMain()
{
    // Events first, then the controls: their windows are children of this one.
    m_thumbnailEvents.disconnect();
    Thumbnails.reset();
    Mirovex1.reset();
    Lumivane1.reset();
    if (MainForm == this) MainForm = nullptr;
}

// ---- construction ------------------------------------------------------------------------------

void frmMain::buildControls()
{
    m_central = new QWidget(this);
    setCentralWidget(m_central);

    picTop = new QWidget(m_central);
    picTop->setObjectName(QStringLiteral("picTop"));
    auto* top = new QHBoxLayout(picTop);
    top->setContentsMargins(6, 4, 6, 4);
    lblTotalLocalLinks = new QLabel(QStringLiteral("-"), picTop);
    lblTotalLocalLinks->setObjectName(QStringLiteral("lblTotalLocalLinks"));
    lblTotalLocalLinks->setMinimumWidth(60);
    txtStartLinksFrom = new QLineEdit(picTop);
    txtStartLinksFrom->setObjectName(QStringLiteral("txtStartLinksFrom"));
    txtStartLinksFrom->setMaximumWidth(90);
    txtStartLinksTo = new QLineEdit(picTop);
    txtStartLinksTo->setObjectName(QStringLiteral("txtStartLinksTo"));
    txtStartLinksTo->setMaximumWidth(90);
    chkSkipExisting = new QCheckBox(QStringLiteral("Skip Existing"), picTop);
    chkSkipExisting->setObjectName(QStringLiteral("chkSkipExisting"));
    top->addWidget(new QLabel(QStringLiteral("Links:"), picTop));
    top->addWidget(lblTotalLocalLinks);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Start from number:"), picTop));
    top->addWidget(txtStartLinksFrom);
    top->addWidget(new QLabel(QStringLiteral("to:"), picTop));
    top->addWidget(txtStartLinksTo);
    top->addSpacing(12);
    top->addWidget(chkSkipExisting);
    top->addStretch();
    picTop->setFixedHeight(picTop->sizeHint().height());

    lvwLinks = new LinkListView(m_central);
    connect(lvwLinks, &QTreeWidget::itemDoubleClicked, this, [this] { lvwLinks_DblClick(); });

    thumbnailsArea = new QFrame(m_central);
    thumbnailsArea->setObjectName(QStringLiteral("Thumbnails"));
    static_cast<QFrame*>(thumbnailsArea)->setFrameShape(QFrame::StyledPanel);
    auto* thumbLayout = new QVBoxLayout(thumbnailsArea);
    thumbLayout->setContentsMargins(0, 0, 0, 0);

    picStats = new QWidget(m_central);
    picStats->setObjectName(QStringLiteral("picStats"));
    auto* stats = new QHBoxLayout(picStats);
    stats->setContentsMargins(6, 4, 6, 4);
    auto addStat = [&](const char* caption, QLabel*& label, const char* name) {
        stats->addWidget(new QLabel(QString::fromUtf8(caption), picStats));
        label = new QLabel(QStringLiteral("-"), picStats);
        label->setObjectName(QString::fromUtf8(name));
        label->setMinimumWidth(50);
        stats->addWidget(label);
        stats->addSpacing(8);
    };
    addStat("Total:", lblSelectedLinks, "lblSelectedLinks");
    addStat("Done:", lblDoneCount, "lblDoneCount");
    addStat("Success:", lblSuccessCount, "lblSuccessCount");
    addStat("Errors:", lblErrorsCount, "lblErrorsCount");
    lblProgress = new QLabel(picStats);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setMinimumWidth(40);
    stats->addWidget(lblProgress);
    prgProgressBar = new QProgressBar(picStats);
    prgProgressBar->setObjectName(QStringLiteral("prgProgressBar"));
    prgProgressBar->setRange(0, 100);
    prgProgressBar->setValue(0);
    prgProgressBar->setTextVisible(false);
    stats->addWidget(prgProgressBar, 1);
    picStats->setFixedHeight(picStats->sizeHint().height());

    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    m_statusPanel = new QLabel(sbStatusBar);
    m_statusPanel->setObjectName(QStringLiteral("statusPanel1"));
    sbStatusBar->addWidget(m_statusPanel, 1);
    setStatusBar(sbStatusBar);
}

void frmMain::buildActions()
{
    tbToolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    tbToolbar->setMovable(false);
    tbToolbar->setFloatable(false);
    tbToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, tbToolbar);

    // One action per command: the toolbar button and the menu item are the same object, so a
    // command disabled during a run is disabled in both places.
    for (const ToolbarButton& b : kButtons) {
        auto* a = new QAction(style()->standardIcon(b.icon), QString::fromUtf8(b.menuText), this);
        a->setObjectName(QString::fromUtf8(b.key));
        a->setIconText(QString::fromUtf8(b.caption));
        a->setToolTip(QString::fromUtf8(b.toolTip));
        const QString key = QString::fromUtf8(b.key);
        connect(a, &QAction::triggered, this, [this, key] { ButtonClick(key); });
        tbToolbar->addAction(a);
    }

    auto* menus = menuBar();
    auto* mnuFile = menus->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(action(QStringLiteral("New")));
    mnuFile->addAction(action(QStringLiteral("Add")));
    mnuFile->addAction(action(QStringLiteral("Save")));
    auto* exit = mnuFile->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    auto* mnuConfig = menus->addMenu(QStringLiteral("&Config"));
    mnuConfig->setObjectName(QStringLiteral("mnuConfig"));
    mnuConfig->addAction(action(QStringLiteral("Settings")));

    auto* mnuAction = menus->addMenu(QStringLiteral("&Action"));
    mnuAction->setObjectName(QStringLiteral("mnuAction"));
    mnuAction->addAction(action(QStringLiteral("Start")));
    mnuAction->addAction(action(QStringLiteral("Pause")));
    mnuAction->addAction(action(QStringLiteral("Stop")));
    // The Retry button does the work; the menu item has never had a command behind it.
    auto* retry = mnuAction->addAction(QStringLiteral("&Retry"));
    retry->setObjectName(QStringLiteral("mnuRetry"));
    retry->setEnabled(false);

    auto* mnuTools = menus->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuTools->addAction(action(QStringLiteral("View")));
    mnuTools->addAction(action(QStringLiteral("Shot")));

    auto* mnuHelp = menus->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addSeparator()->setObjectName(QStringLiteral("mnuHelpBar0"));
    auto* about = mnuHelp->addAction(QStringLiteral("&About "));
    about->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(about, &QAction::triggered, this, &frmMain::cmdAbout);
}

QAction* frmMain::action(const QString& key) const
{
    return findChild<QAction*>(key);
}

void frmMain::Form_Load()
{
    loadPlacement();
    LoadSettings();

    lvwLinks->setColumnWidth(kColNumber, toPixels(kNumberColumnTwips));
    lvwLinks->setColumnWidth(kColId, toPixels(kIdColumnTwips));
    sizeColumns();

    setWindowTitle(kDisplayName);
    setWindowIcon(programIcon());

    ImageExtensions = {QStringLiteral("jpg"), QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("bmp"),
        QStringLiteral("tiff"), QString()};
    FreeImagePath = ResolveFreeImagePath();
    if (FreeImagePath.isEmpty()) qCWarning(lcMain) << "the FreeImage library was not found";

    action(QStringLiteral("Pause"))->setEnabled(false);
    action(QStringLiteral("Stop"))->setEnabled(false);
    action(QStringLiteral("Save"))->setEnabled(false);

    loadWorkingControls();
    loadThumbnails();

    SetViewerOptions();
    lvwLinks->clear();
    ClearView();
    ClearStats();
    MainFormReady = true;
    layoutControls();
}

void frmMain::loadPlacement()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const int left = placementValue(QStringLiteral("MainLeft"), automation::Variant(int16_t(1)));
    const int top = placementValue(QStringLiteral("MainTop"), automation::Variant(int16_t(1)));
    const int width
        = placementValue(QStringLiteral("MainWidth"), automation::Variant(float(toTwips(screenSize.width()))));
    const int height
        = placementValue(QStringLiteral("MainHeight"), automation::Variant(float(toTwips(screenSize.height()))));
    // The stored twips may come from another tool or a larger desktop: a window bigger than the
    // desktop would have its backing store allocated at that size, and one outside it cannot be
    // reached. Keep the size within the desktop and the top-left corner on it.
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(QPoint(0, 0), screenSize);
    move(std::clamp(toPixels(left), desktop.left(), desktop.right()),
        std::clamp(toPixels(top), desktop.top(), desktop.bottom()));
    resize(std::clamp(toPixels(width), 1, std::max(desktop.width(), 1)),
        std::clamp(toPixels(height), 1, std::max(desktop.height(), 1)));
}

void frmMain::savePlacement()
{
    const struct {
        const char* key;
        int value;
    } values[] = {{"MainLeft", toTwips(x())}, {"MainTop", toTwips(y())}, {"MainWidth", toTwips(width())},
        {"MainHeight", toTwips(height())}};
    for (const auto& v : values) {
        try {
            WriteAppSetting(QString::fromUtf8(v.key), automation::Variant(int32_t(v.value)));
        } catch (const VbError& e) {
            // Closing goes on: a placement that cannot be stored is only lost.
            qCWarning(lcMain) << "window placement not saved:" << e.number() << e.description();
            return;
        }
    }
}

void frmMain::loadWorkingControls()
{
    Mirovex1 = createControl(typelib::mirovex::kClsid, typelib::mirovex::kProgId);
    Lumivane1 = createControl(typelib::lumivane::kClsid, typelib::lumivane::kProgId);
    // The viewer works hidden; only its window needs a parent.
    if (QWidget* w = widgetOf(Lumivane1)) {
        w->hide();
        w->setParent(this);
        w->hide();
        m_lumivaneWidget = w;
    }
}

void frmMain::ReloadWorkingControls()
{
    Mirovex1.reset();
    Lumivane1.reset();
    m_lumivaneWidget = nullptr;
    loadWorkingControls();
}

void frmMain::loadThumbnails()
{
    Thumbnails = createControl(typelib::tessaro::kClsid, typelib::tessaro::kProgId);
    if (!Thumbnails) return;
    if (QWidget* w = widgetOf(Thumbnails)) {
        w->setParent(thumbnailsArea);
        thumbnailsArea->layout()->addWidget(w);
        w->show();
        m_thumbnailsWidget = w;
    }
    // Events by their position in the control's event interface.
    m_thumbnailEvents.onPosition(typelib::tessaro::position::DblClick, [this](std::span<automation::Variant> args) {
        if (!args.empty()) Thumbnails_DblClick(args[0].toInt32());
    });
    if (automation::failed(m_thumbnailEvents.connect(Thumbnails.get())))
        qCWarning(lcMain) << "thumbnail control raises no events";
}

// ---- public helpers ----------------------------------------------------------------------------

void frmMain::setStatusText(const QString& text)
{
    m_statusPanel->setText(text);
}

QString frmMain::statusText() const
{
    return m_statusPanel->text();
}

void frmMain::LoadSettings()
{
    app::LoadSettings();
}

void frmMain::SetViewerOptions()
{
    namespace id = typelib::tessaro::id;
    putProperty(Thumbnails, id::BackgroundColor, int32_t(0xFFFFFF));
    putProperty(Thumbnails, id::ClipBorderColor, int32_t(0xFFFFFF));
    putProperty(Thumbnails, id::ClipShadowColor, int32_t(0xFFFFFF));
    putProperty(Thumbnails, id::ClipColor, int32_t(0xFFFFFF));
    putProperty(Thumbnails, id::ClipFontSize, int32_t(10));
    putProperty(Thumbnails, id::ClipFontName, "Arial");
    putProperty(Thumbnails, id::ClipFontTopPos, int32_t(95));
    putProperty(Thumbnails, id::ClipTopMargin, int32_t(0));
    putProperty(Thumbnails, id::ClipBottomMargin, int32_t(15));
    putProperty(Thumbnails, id::ClipWidth, int32_t(140));
    putProperty(Thumbnails, id::ClipHeight, int32_t(120));
    putProperty(Thumbnails, id::ClipTextColor, int32_t(0));
}

void frmMain::ClearView()
{
    setStatusText(QStringLiteral("Clearing view..."));
    callMember(Thumbnails, typelib::tessaro::id::SelectAllClip, {}, nullptr);
    callMember(Thumbnails, typelib::tessaro::id::DeleteSelectedClip, {}, nullptr);
    DelayWithEvents(10);
    setStatusText(QString());
}

void frmMain::ClearStats()
{
    for (QLabel* l : {lblTotalLocalLinks, lblProgress, lblSelectedLinks, lblDoneCount, lblSuccessCount, lblErrorsCount})
        l->setText(QStringLiteral("-"));
    txtStartLinksFrom->setText(QStringLiteral("1"));
    txtStartLinksTo->setText(QStringLiteral("1"));
}

void frmMain::DisableToolbar()
{
    for (const char* key : {"New", "Add", "Save", "Shot", "View", "Help"})
        action(QString::fromUtf8(key))->setEnabled(false);
}

void frmMain::EnableToolbar()
{
    for (const char* key : {"New", "Add", "Save", "Shot", "View", "Help"})
        action(QString::fromUtf8(key))->setEnabled(true);
}

void frmMain::UpdateRowCount()
{
    const int rows = lvwLinks->rowCount();
    lblTotalLocalLinks->setText(QString::number(rows));
    txtStartLinksFrom->setText(QStringLiteral("1"));
    txtStartLinksTo->setText(QString::number(rows));
}

frmMsg* frmMain::waitNotice()
{
    if (!m_msg) {
        m_msg = new frmMsg(this);
        m_msg->setAttribute(Qt::WA_DeleteOnClose);
        m_msg->setWindowIcon(windowIcon());
    }
    return m_msg;
}

void frmMain::showWaitNotice()
{
    // The flag and the caption go together, so the next run does not start with "Resume" shown.
    QAction* pause = action(QStringLiteral("Pause"));
    pause->setEnabled(false);
    pause->setIconText(QStringLiteral("Pause"));
    PauseRequested = false;
    frmMsg* msg = waitNotice();
    CenterForm(msg, this);
    msg->show();
}

void frmMain::unloadWaitNotice()
{
    if (m_msg) {
        m_msg->hide();
        delete m_msg.data();
    }
}

// ---- commands ----------------------------------------------------------------------------------

void frmMain::ButtonClick(const QString& key)
{
    const auto& o = windowOpeners();
    if (key == QLatin1String("New"))
        cmdNew();
    else if (key == QLatin1String("Add"))
        cmdAdd();
    else if (key == QLatin1String("Settings"))
        openWindow(o.frmSettings);
    else if (key == QLatin1String("Save"))
        cmdSave();
    else if (key == QLatin1String("Start"))
        cmdStart();
    else if (key == QLatin1String("Pause"))
        cmdPause();
    else if (key == QLatin1String("Stop"))
        cmdStop();
    else if (key == QLatin1String("Retry"))
        cmdRetry();
    else if (key == QLatin1String("Shot"))
        openWindow(o.frmShot);
    else if (key == QLatin1String("View"))
        openWindow(o.frmViewer);
    else if (key == QLatin1String("Help"))
        openWindow(o.frmHelp);
}

void frmMain::openWindow(const std::function<void(frmMain&)>& opener)
{
    if (opener)
        opener(*this);
    else
        qCInfo(lcMain) << "this window is not available yet";
}

void frmMain::cmdNew()
{
    if (m_running) return;
    if (lvwLinks->rowCount() >= 2
        && dialogs().msgBox(this, QStringLiteral("Clear current URL list?"), kClearListStyle, QString()) != vbYes)
        return;
    ClearView();
    ClearStats();
    lvwLinks->clear();
    openWindow(windowOpeners().frmLoad);
    action(QStringLiteral("Save"))->setEnabled(lvwLinks->rowCount() >= 1);
    CurrentListFile.clear();
}

void frmMain::cmdAdd()
{
    if (m_running) return;
    openWindow(windowOpeners().frmLoad);
    action(QStringLiteral("Save"))->setEnabled(lvwLinks->rowCount() >= 1);
}

void frmMain::cmdSave()
{
    if (lvwLinks->rowCount() > 0) openWindow(windowOpeners().frmSave);
}

void frmMain::cmdAbout()
{
    openWindow(windowOpeners().frmAbout);
}

void frmMain::cmdStart()
{
    // A second run inside the first would share its slots and flags.
    if (m_running) return;
    action(QStringLiteral("Pause"))->setEnabled(true);
    action(QStringLiteral("Stop"))->setEnabled(true);
    action(QStringLiteral("Start"))->setEnabled(false);
    action(QStringLiteral("Retry"))->setEnabled(false);
    chkSkipExisting->setEnabled(false);
    txtStartLinksFrom->setEnabled(false);
    txtStartLinksTo->setEnabled(false);
    DisableToolbar();
    StopRequested = false;
    PauseRequested = false;
    AbortRequested = false;
    action(QStringLiteral("Pause"))->setIconText(QStringLiteral("Pause"));

    m_running = true;
    if (const BatchRunner& run = batchRunner()) {
        try {
            run(*this);
        } catch (const std::exception& e) {
            qCCritical(lcMain) << "the run ended with an error:" << e.what();
        }
    } else {
        qCInfo(lcMain) << "no batch run is available";
    }
    m_running = false;
    unloadWaitNotice();
    PauseRequested = false;
    action(QStringLiteral("Pause"))->setIconText(QStringLiteral("Pause"));

    chkSkipExisting->setEnabled(true);
    txtStartLinksFrom->setEnabled(true);
    txtStartLinksTo->setEnabled(true);
    action(QStringLiteral("Pause"))->setEnabled(false);
    action(QStringLiteral("Stop"))->setEnabled(false);
    action(QStringLiteral("Start"))->setEnabled(true);
    action(QStringLiteral("Retry"))->setEnabled(true);
    EnableToolbar();

    // A close asked for during the run happens now that the run has returned.
    if (m_closePending) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void frmMain::cmdRetry()
{
    if (m_running) return;
    chkSkipExisting->setChecked(true);
    QCoreApplication::processEvents();
    cmdStart();
    chkSkipExisting->setChecked(false);
}

void frmMain::cmdPause()
{
    QAction* pause = action(QStringLiteral("Pause"));
    if (PauseRequested) {
        pause->setIconText(QStringLiteral("Pause"));
        PauseRequested = false;
    } else {
        pause->setIconText(QStringLiteral("Resume"));
        PauseRequested = true;
    }
}

void frmMain::cmdStop()
{
    QAction* pause = action(QStringLiteral("Pause"));
    pause->setEnabled(false);
    action(QStringLiteral("Stop"))->setEnabled(false);
    pause->setIconText(QStringLiteral("Pause"));
    PauseRequested = false;
    StopRequested = true;
    if (m_running) showWaitNotice();
    repaint();
}

// ---- double-clicks -----------------------------------------------------------------------------

void frmMain::openAddress(const QString& target)
{
    if (target.isEmpty()) return;
    if (!ShellOpen(target, QStringLiteral("Open"), QString(), QString(), 0))
        setStatusText(isWebAddress(target) ? QStringLiteral("Could not open ") + target
                                           : QStringLiteral("Not a web address: ") + target);
}

void frmMain::lvwLinks_DblClick()
{
    QTreeWidgetItem* item = lvwLinks->currentItem();
    if (!item) return;
    openAddress(item->text(kColUrl));
}

void frmMain::Thumbnails_DblClick(int clipIndex)
{
    automation::Variant index {int16_t(clipIndex)};
    automation::Variant caption;
    if (!callMember(Thumbnails, typelib::tessaro::id::GetClipCaption, std::span(&index, 1), &caption)) return;
    openAddress(caption.toQString());
}

// ---- placement and layout ----------------------------------------------------------------------

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized()) return; // nothing to lay out, and heights would go negative
    const int minSide = toPixels(kMinSideTwips);
    if (!m_inResize && (width() < minSide || height() < minSide)) {
        m_inResize = true;
        if (width() < minSide) resize(minSide, height());
        if (height() < minSide) resize(width(), minSide);
        m_inResize = false;
    }
    layoutControls();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) layoutControls();
}

void frmMain::layoutControls()
{
    if (!m_central || isMinimized()) return;
    const int w = m_central->width();
    const int h = m_central->height();
    picTop->setGeometry(0, 0, w, picTop->height());
    const int listTop = picTop->height();
    const int half
        = std::max(0, static_cast<int>(vb::roundHalfEven((h - picStats->height() - picTop->height()) / 2.0)));
    lvwLinks->setGeometry(0, listTop, w, half);
    thumbnailsArea->setGeometry(0, listTop + half, w, half);
    picStats->setGeometry(0, listTop + 2 * half, w, picStats->height());
    if (MainFormReady) sizeColumns();
}

void frmMain::sizeColumns()
{
    const int rest = lvwLinks->width() / 2 - (lvwLinks->columnWidth(kColNumber) + lvwLinks->columnWidth(kColId)) / 2;
    lvwLinks->setColumnWidth(kColUrl, std::max(rest, 40));
    lvwLinks->setColumnWidth(kColStatus, std::max(rest, 40));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run loop is still on the stack: ask it to end, and close once it has returned.
        StopRequested = true;
        AbortRequested = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* w = *it;
        if (w != this && w->isVisible() && !w->isAncestorOf(this)) w->close();
    }
    unloadWaitNotice();
    if (!isMinimized()) savePlacement();
    MainFormReady = false;
    event->accept();
}

} // namespace app

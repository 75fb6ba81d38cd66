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
#include "settings_dialog/frm_settings.h"
#include "tessaro_typelib.h"
#include "toolwindows/frm_help.h"
#include "toolwindows/frm_shot.h"
#include "toolwindows/frm_viewer.h"
#include "urllist/frm_load.h"
#include "urllist/frm_save.h"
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

// Warnings about window placement, the FreeImage library and the thumbnail control, and errors
// that escape a run, are logged under this category.
Q_LOGGING_CATEGORY(lcMain, "tavrine.app.main")

namespace app {

namespace {

// A fixed ratio, so conversions do not follow the screen's real resolution. Stored placements and
// the size constants below are in twips.
constexpr int kTwipsPerPixel = 15;
// Minimum width and height of the window: 6000 / 15 = 400 pixels, enforced in resizeEvent.
constexpr int kMinSideTwips = 6000;
// Initial widths of the number and ID columns: 1000 / 15 = 66.67, rounded to 67 pixels, and 3400 /
// 15 = 226.67, rounded to 227 pixels.
constexpr int kNumberColumnTwips = 1000;
constexpr int kIdColumnTwips = 3400;
// Yes, No and Cancel with the icon bits 0x30, as the question has always been asked.
constexpr int kClearListStyle = 51;

// Divides by 15 and rounds to the nearest whole pixel, e.g. 6000 twips give 400 pixels.
int toPixels(int twips)
{
    return static_cast<int>(vb::roundHalfEven(double(twips) / kTwipsPerPixel));
}
// Exact for whole pixels: 100 pixels are 1500 twips.
int toTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

struct MenuLayout {
    const char* name;
    const char* caption;
    const char* separatorName; // a separator heading the menu, or null
    // The commands whose menu items go into this menu, in order. Each must have a menu name in the
    // command table.
    std::initializer_list<Command> items;
};

// The menu bar; the items' names and texts come from the command table.
const MenuLayout kMenus[] = {
    {"mnuFile", "&File", nullptr, {Command::New, Command::Add, Command::Save, Command::Exit}},
    {"mnuConfig", "&Config", nullptr, {Command::Settings}},
    {"mnuAction", "&Action", nullptr, {Command::Start, Command::Pause, Command::Stop, Command::Retry}},
    {"mnuTools", "&Tools", nullptr, {Command::View, Command::Shot}},
    {"mnuHelp", "&Help", "mnuHelpBar0", {Command::About}},
};

// Reads one stored placement value in twips and turns it into a whole number, whatever type it was
// stored as. Text goes through CLng, 2- and 4-byte integers are taken as they are, and single or
// double floats go through CLng. Text that CLng rejects, or any other stored type, logs a warning
// and falls back to the default.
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
    // Left and top default to a 16-bit integer, width and height to a float. For example, a
    // 1920-pixel-wide screen gives a width default of 28800 twips.
    return def.type() == automation::VarType::R4 ? vb::CLng(double(def.toFloat())) : def.toInt32();
}

} // namespace

// Form_Load must run last: it sets column widths on the list made by buildControls and switches
// off actions made by buildActions.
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
    // Cleared only while the global still points at this window, so another registered main window
    // is left alone.
    if (MainForm == this) MainForm = nullptr;
}

// ---- construction ------------------------------------------------------------------------------

void frmMain::buildControls()
{
    // layoutControls returns early until this exists, so resizes during construction lay nothing
    // out.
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
    // The top and stats strips keep this fixed height; layoutControls shares only what remains
    // between the list and the thumbnails.
    picTop->setFixedHeight(picTop->sizeHint().height());

    lvwLinks = new LinkListView(m_central);
    // A double-click opens the current row's URL column through openAddress.
    connect(lvwLinks, &QTreeWidget::itemDoubleClicked, this, [this] { lvwLinks_DblClick(); });

    thumbnailsArea = new QFrame(m_central);
    thumbnailsArea->setObjectName(QStringLiteral("Thumbnails"));
    static_cast<QFrame*>(thumbnailsArea)->setFrameShape(QFrame::StyledPanel);
    // loadThumbnails adds the thumbnail control's window to this margin-less layout so it fills
    // the frame.
    auto* thumbLayout = new QVBoxLayout(thumbnailsArea);
    thumbLayout->setContentsMargins(0, 0, 0, 0);

    picStats = new QWidget(m_central);
    picStats->setObjectName(QStringLiteral("picStats"));
    auto* stats = new QHBoxLayout(picStats);
    stats->setContentsMargins(6, 4, 6, 4);
    // Each stat is a caption label followed by a value label stored in the given member. Values
    // start as "-", and ClearStats puts "-" back.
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
    // Works in percent, from 0 to 100, and shows no text of its own; lblProgress sits beside it.
    prgProgressBar->setRange(0, 100);
    prgProgressBar->setValue(0);
    prgProgressBar->setTextVisible(false);
    stats->addWidget(prgProgressBar, 1);
    picStats->setFixedHeight(picStats->sizeHint().height());

    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    // The single stretching panel behind setStatusText and statusText.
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

    // A button and a menu item per command, both running the command's row. They are separate
    // actions because a run switches buttons off while the menus stay usable.
    for (const CommandRow& row : commandTable()) {
        const Command command = row.command;
        // Used only for the toolbar button; menu-item actions are created without an icon.
        const QIcon icon = style()->standardIcon(row.icon);
        if (row.key) {
            // The button's action text is the menu text when the row has one, else the caption.
            // For example, Help has no menu text, so its action text is "Help". The caption under
            // the icon is set separately as icon text.
            auto* a = new QAction(icon, QString::fromUtf8(row.menuText ? row.menuText : row.caption), this);
            a->setObjectName(QString::fromUtf8(row.key));
            a->setIconText(QString::fromUtf8(row.caption));
            a->setToolTip(QString::fromUtf8(row.toolTip));
            connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
            tbToolbar->addAction(a);
            // Stored by enumerator value so button(command) can find it. About and Exit have no
            // key and get no button.
            m_buttons[std::size_t(command)] = a;
        }
        if (row.menuName) {
            auto* a = new QAction(QString::fromUtf8(row.menuText), this);
            a->setObjectName(QString::fromUtf8(row.menuName));
            // An inert item (Retry) is disabled and never connected, so only the toolbar button
            // reaches cmdRetry.
            if (row.menuInert)
                a->setEnabled(false);
            else
                connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
            m_menuItems[std::size_t(command)] = a;
        }
    }

    // Menus are built after every action exists, because they take the menu-item actions made
    // above. Help has no menu name and appears in no menu.
    for (const MenuLayout& layout : kMenus) {
        auto* menu = menuBar()->addMenu(QString::fromUtf8(layout.caption));
        menu->setObjectName(QString::fromUtf8(layout.name));
        // Only the Help menu has a heading separator, which is placed before About.
        if (layout.separatorName) menu->addSeparator()->setObjectName(QString::fromUtf8(layout.separatorName));
        for (Command command : layout.items)
            menu->addAction(menuItem(command));
    }
}

void frmMain::Form_Load()
{
    loadPlacement();
    LoadSettings();

    lvwLinks->setColumnWidth(kColNumber, toPixels(kNumberColumnTwips));
    lvwLinks->setColumnWidth(kColId, toPixels(kIdColumnTwips));
    // Must follow the two widths set above, which it reads. URL and Status then share what
    // remains.
    sizeColumns();

    setWindowTitle(kDisplayName);
    setWindowIcon(programIcon());

    ImageExtensions = {QStringLiteral("jpg"), QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("bmp"),
        QStringLiteral("tiff"), QString()};
    FreeImagePath = ResolveFreeImagePath();
    if (FreeImagePath.isEmpty()) qCWarning(lcMain) << "the FreeImage library was not found";

    // Nothing is loaded or running yet: Pause and Stop wait for cmdStart, and Save waits for a
    // list with rows.
    setCommandEnabled(Command::Pause, false);
    setCommandEnabled(Command::Stop, false);
    setCommandEnabled(Command::Save, false);

    loadWorkingControls();
    // SetViewerOptions and ClearView below act on the thumbnail control, so they must come after
    // it is created here.
    loadThumbnails();

    SetViewerOptions();
    lvwLinks->clear();
    ClearView();
    ClearStats();
    // Set before layoutControls so the first layout also sizes the columns; layouts run while it
    // is false skip sizeColumns.
    MainFormReady = true;
    layoutControls();
}

void frmMain::loadPlacement()
{
    // Falls back to the primary screen, and to 1024 by 768 when there is no screen, for the
    // default size.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    // Left and top default to 1 twip, which rounds to pixel 0. Width and height default to the
    // full screen in twips.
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
    // For example, a stored left of 60000 twips is 4000 pixels; on a desktop whose right edge is
    // 1919, the window goes to x 1919. The size stays between 1 pixel and the desktop's size, and
    // max(...,1) keeps the range valid for an empty rectangle.
    move(std::clamp(toPixels(left), desktop.left(), desktop.right()),
        std::clamp(toPixels(top), desktop.top(), desktop.bottom()));
    resize(std::clamp(toPixels(width), 1, std::max(desktop.width(), 1)),
        std::clamp(toPixels(height), 1, std::max(desktop.height(), 1)));
}

void frmMain::savePlacement()
{
    // Position and size converted to twips, e.g. a window at x 100 stores MainLeft 1500.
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
            // After the first failed write, the remaining values are not attempted.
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

// Drops both working controls and the viewer widget pointer, then creates them again. The
// thumbnail control and its events are left as they are.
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
    // Without the control, the frame stays empty and no events are connected.
    if (!Thumbnails) return;
    if (QWidget* w = widgetOf(Thumbnails)) {
        w->setParent(thumbnailsArea);
        thumbnailsArea->layout()->addWidget(w);
        w->show();
        m_thumbnailsWidget = w;
    }
    // Events by their position in the control's event interface.
    m_thumbnailEvents.onPosition(
        typelib::tessaro::eventPosition("DblClick"), [this](std::span<automation::Variant> args) {
            if (!args.empty()) Thumbnails_DblClick(args[0].toInt32());
        });
    // A failed connection only logs: the thumbnails still show, but double-clicks on them do
    // nothing.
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
    // Qualified to reach the free function of the same name, which this member would otherwise
    // hide.
    app::LoadSettings();
}

void frmMain::SetViewerOptions()
{
    using typelib::tessaro::id;
    // Fixed clip appearance written to the thumbnail control, each property addressed by a
    // dispatch id looked up by name.
    putProperty(Thumbnails, id("BackgroundColor"), int32_t(0xFFFFFF));
    putProperty(Thumbnails, id("ClipBorderColor"), int32_t(0xFFFFFF));
    putProperty(Thumbnails, id("ClipShadowColor"), int32_t(0xFFFFFF));
    putProperty(Thumbnails, id("ClipColor"), int32_t(0xFFFFFF));
    putProperty(Thumbnails, id("ClipFontSize"), int32_t(10));
    putProperty(Thumbnails, id("ClipFontName"), "Arial");
    putProperty(Thumbnails, id("ClipFontTopPos"), int32_t(95));
    putProperty(Thumbnails, id("ClipTopMargin"), int32_t(0));
    putProperty(Thumbnails, id("ClipBottomMargin"), int32_t(15));
    putProperty(Thumbnails, id("ClipWidth"), int32_t(140));
    putProperty(Thumbnails, id("ClipHeight"), int32_t(120));
    putProperty(Thumbnails, id("ClipTextColor"), int32_t(0));
}

void frmMain::ClearView()
{
    setStatusText(QStringLiteral("Clearing view..."));
    // Selecting every clip and deleting the selection empties the control; the results are
    // discarded. DelayWithEvents then processes events briefly before the status text is cleared.
    callMember(Thumbnails, typelib::tessaro::id("SelectAllClip"), {}, nullptr);
    callMember(Thumbnails, typelib::tessaro::id("DeleteSelectedClip"), {}, nullptr);
    DelayWithEvents(10);
    setStatusText(QString());
}

void frmMain::ClearStats()
{
    // Every count shows "-" until a list is loaded or a run updates it, and the range fields go
    // back to 1 to 1.
    for (QLabel* l : {lblTotalLocalLinks, lblProgress, lblSelectedLinks, lblDoneCount, lblSuccessCount, lblErrorsCount})
        l->setText(QStringLiteral("-"));
    txtStartLinksFrom->setText(QStringLiteral("1"));
    txtStartLinksTo->setText(QStringLiteral("1"));
}

void frmMain::DisableToolbar()
{
    setToolbarGroupEnabled(false);
}

void frmMain::EnableToolbar()
{
    setToolbarGroupEnabled(true);
}

void frmMain::setToolbarGroupEnabled(bool enabled)
{
    // Only rows with inToolbarGroup are switched: New, Add, Save, Shot, View and Help.
    for (const CommandRow& row : commandTable()) {
        if (!row.inToolbarGroup) continue;
        if (QAction* b = button(row.command)) b->setEnabled(enabled);
        // Off for a run: a command that may run meanwhile keeps its menu item.
        if (QAction* m = menuItem(row.command); m && !row.menuInert) m->setEnabled(enabled || row.enabledWhileRunning);
    }
}

// Switches the button and the menu item together. An inert menu item is never enabled this way, so
// Retry's menu item stays off when Retry is enabled after a run.
void frmMain::setCommandEnabled(Command command, bool enabled)
{
    if (QAction* b = button(command)) b->setEnabled(enabled);
    if (QAction* m = menuItem(command); m && !commandRow(command).menuInert) m->setEnabled(enabled);
}

void frmMain::UpdateRowCount()
{
    // A list of 250 rows shows 250 and sets the range fields to 1 and 250.
    const int rows = lvwLinks->rowCount();
    lblTotalLocalLinks->setText(QString::number(rows));
    txtStartLinksFrom->setText(QStringLiteral("1"));
    txtStartLinksTo->setText(QString::number(rows));
}

frmMsg* frmMain::waitNotice()
{
    // Created on first use and reused afterwards. It shares m_runState with this window, and
    // WA_DeleteOnClose makes closing the notice destroy it.
    if (!m_msg) {
        m_msg = new frmMsg(m_runState, this);
        m_msg->setAttribute(Qt::WA_DeleteOnClose);
        m_msg->setWindowIcon(windowIcon());
    }
    return m_msg;
}

void frmMain::showWaitNotice()
{
    // A pause now would outlive the run: Pause is over until the next one.
    setCommandEnabled(Command::Pause, false);
    clearPause();
    frmMsg* msg = waitNotice();
    // Centred over the main window and shown without blocking, so control returns to the caller
    // while the notice is up.
    CenterForm(msg, this);
    msg->show();
}

void frmMain::unloadWaitNotice()
{
    if (m_msg) {
        m_msg->hide();
        // Hidden, then destroyed directly instead of through close.
        delete m_msg.data();
    }
}

// ---- commands ----------------------------------------------------------------------------------

void frmMain::runCommand(Command command)
{
    const CommandRow& row = commandRow(command);
    // While a batch runs, only commands marked enabledWhileRunning get through. For example, a
    // menu click on New is dropped, while Settings still opens.
    if (m_running && !row.enabledWhileRunning) return;
    (this->*row.handler)();
}

// Each window the commands open, modal over this one.
void frmMain::openLoad()
{
    // The load dialog works on lvwLinks directly and is given UpdateRowCount as a callback, so it
    // can refresh the row count and range fields.
    frmLoad dialog(this, lvwLinks, [this] { UpdateRowCount(); });
    showModalOver(dialog, this);
}

void frmMain::openSave()
{
    frmSave dialog(this, lvwLinks);
    showModalOver(dialog, this);
}

void frmMain::openSettings()
{
    frmSettings dialog(this);
    showModalOver(dialog, this);
}

void frmMain::openShot()
{
    frmShot dialog(this);
    showModalOver(dialog, this);
}

void frmMain::openViewer()
{
    frmViewer dialog(this);
    showModalOver(dialog, this);
}

void frmMain::openHelp()
{
    frmHelp dialog(this);
    showModalOver(dialog, this);
}

void frmMain::openAbout()
{
    // The About box opens where the system places it, not centred.
    frmAbout dialog(this);
    showModalOver(dialog, this, false);
}

void frmMain::cmdNew()
{
    if (m_running) return;
    // Only a list of two or more rows asks first. Any answer but Yes leaves the list untouched and
    // opens no load dialog.
    if (lvwLinks->rowCount() >= 2
        && dialogs().msgBox(this, QStringLiteral("Clear current URL list?"), kClearListStyle, QString()) != vbYes)
        return;
    ClearView();
    ClearStats();
    lvwLinks->clear();
    // The view, counts and list are cleared first, so the load dialog starts from an empty list.
    openLoad();
    // Save becomes available only if the load left at least one row.
    setCommandEnabled(Command::Save, lvwLinks->rowCount() >= 1);
    // Cleared after the load, so the new list has no file name of its own.
    CurrentListFile.clear();
}

void frmMain::cmdAdd()
{
    if (m_running) return;
    openLoad();
    setCommandEnabled(Command::Save, lvwLinks->rowCount() >= 1);
}

void frmMain::cmdSave()
{
    // With no rows, the save dialog is not opened.
    if (lvwLinks->rowCount() > 0) openSave();
}

void frmMain::cmdExit()
{
    close();
}

void frmMain::cmdStart()
{
    // A second run inside the first would share its slots and flags.
    if (m_running) return;
    // Pause and Stop come on, Start and Retry go off, and the range and skip inputs are locked for
    // the run. The run flags are reset so a stop left from the last run does not carry over.
    setCommandEnabled(Command::Pause, true);
    setCommandEnabled(Command::Stop, true);
    setCommandEnabled(Command::Start, false);
    setCommandEnabled(Command::Retry, false);
    chkSkipExisting->setEnabled(false);
    txtStartLinksFrom->setEnabled(false);
    txtStartLinksTo->setEnabled(false);
    DisableToolbar();
    m_runState.clear();
    clearPause();

    // The batch runs synchronously inside this call. m_running holds for its whole length, and
    // runCommand and closeEvent check it.
    m_running = true;
    if (const BatchRunner& run = batchRunner()) {
        try {
            // Exceptions are caught and logged, so the controls below are always restored.
            run(*this);
        } catch (const std::exception& e) {
            qCCritical(lcMain) << "the run ended with an error:" << e.what();
        }
    } else {
        qCInfo(lcMain) << "no batch run is available";
    }
    m_running = false;
    // Removes any wait notice that Stop opened and clears a pause left from the run.
    unloadWaitNotice();
    clearPause();

    chkSkipExisting->setEnabled(true);
    txtStartLinksFrom->setEnabled(true);
    txtStartLinksTo->setEnabled(true);
    setCommandEnabled(Command::Pause, false);
    setCommandEnabled(Command::Stop, false);
    setCommandEnabled(Command::Start, true);
    setCommandEnabled(Command::Retry, true);
    EnableToolbar();

    // A close asked for during the run happens now that the run has returned.
    if (m_closePending) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void frmMain::cmdRetry()
{
    if (m_running) return;
    // Retry is an ordinary run with Skip Existing ticked. processEvents lets the tick be handled
    // before the run starts, and the box is unticked once cmdStart returns.
    chkSkipExisting->setChecked(true);
    QCoreApplication::processEvents();
    cmdStart();
    chkSkipExisting->setChecked(false);
}

void frmMain::cmdPause()
{
    QAction* pause = button(Command::Pause);
    // The flag the run reads and the button's caption change together: the caption shows "Resume"
    // while paused and the row's caption otherwise.
    if (m_runState.PauseRequested) {
        pause->setIconText(QString::fromUtf8(commandRow(Command::Pause).caption));
        m_runState.PauseRequested = false;
    } else {
        pause->setIconText(QStringLiteral("Resume"));
        m_runState.PauseRequested = true;
    }
}

void frmMain::clearPause()
{
    // The flag and the caption go together, so the next run never starts with "Resume" shown.
    m_runState.PauseRequested = false;
    // Relies on the Pause button existing, which holds because the Pause row has a key.
    button(Command::Pause)->setIconText(QString::fromUtf8(commandRow(Command::Pause).caption));
}

void frmMain::cmdStop()
{
    // Pause and Stop go off, any pause is lifted, and StopRequested is set for the run to read.
    setCommandEnabled(Command::Pause, false);
    setCommandEnabled(Command::Stop, false);
    button(Command::Pause)->setIconText(QString::fromUtf8(commandRow(Command::Pause).caption));
    m_runState.PauseRequested = false;
    m_runState.StopRequested = true;
    // The wait notice appears only while a run is under way; cmdStart removes it after the run
    // returns.
    if (m_running) showWaitNotice();
    // Paints now instead of waiting for a later paint event.
    repaint();
}

// ---- double-clicks -----------------------------------------------------------------------------

void frmMain::openAddress(const QString& target)
{
    // An empty URL or caption is ignored.
    if (target.isEmpty()) return;
    // When the shell does not open it, the status bar tells apart a web address that failed from
    // text that is not a web address.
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
    // The clip index is passed as a 16-bit integer, and the clip's caption is the address to open.
    // A failed call opens nothing.
    automation::Variant index {int16_t(clipIndex)};
    automation::Variant caption;
    if (!callMember(Thumbnails, typelib::tessaro::id("GetClipCaption"), std::span(&index, 1), &caption)) return;
    openAddress(caption.toQString());
}

// ---- placement and layout ----------------------------------------------------------------------

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized()) return; // nothing to lay out, and heights would go negative
    const int minSide = toPixels(kMinSideTwips);
    // With the 400-pixel minimum, a 300-pixel-wide window is widened to 400. m_inResize stops the
    // resizes made here from running this check again.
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
    // Lays out again whenever the window state changes to anything but minimised.
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) layoutControls();
}

void frmMain::layoutControls()
{
    // Nothing to do before buildControls has made the central widget, or while minimised.
    if (!m_central || isMinimized()) return;
    const int w = m_central->width();
    const int h = m_central->height();
    picTop->setGeometry(0, 0, w, picTop->height());
    const int listTop = picTop->height();
    // The list and the thumbnail area split equally what the two strips leave. For example, a
    // height of 600 with strips of 30 and 28 gives (600 - 58) / 2 = 271 each, and the stats strip
    // then sits at 30 + 542 = 572. The result is clamped at 0 when the strips take more than the
    // height.
    const int half
        = std::max(0, static_cast<int>(vb::roundHalfEven((h - picStats->height() - picTop->height()) / 2.0)));
    lvwLinks->setGeometry(0, listTop, w, half);
    thumbnailsArea->setGeometry(0, listTop + half, w, half);
    picStats->setGeometry(0, listTop + 2 * half, w, picStats->height());
    // Columns are sized only once Form_Load has finished and until closing starts.
    if (MainFormReady) sizeColumns();
}

void frmMain::sizeColumns()
{
    // URL and Status each get half the list width less half the two fixed columns. For example, a
    // 1000-pixel list with columns of 67 and 227 gives 500 - 147 = 353 for each, and never less
    // than 40.
    const int rest = lvwLinks->width() / 2 - (lvwLinks->columnWidth(kColNumber) + lvwLinks->columnWidth(kColId)) / 2;
    lvwLinks->setColumnWidth(kColUrl, std::max(rest, 40));
    lvwLinks->setColumnWidth(kColStatus, std::max(rest, 40));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A close during a run is refused but remembered; cmdStart queues a close once the run
    // returns.
    if (m_running) {
        // The run loop is still on the stack: ask it to end, and close once it has returned.
        m_runState.StopRequested = true;
        m_runState.AbortRequested = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Other visible top-level windows are closed, walking the list from its end and skipping this
    // window and its ancestors.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* w = *it;
        if (w != this && w->isVisible() && !w->isAncestorOf(this)) w->close();
    }
    unloadWaitNotice();
    // A minimised window's position and size are not stored.
    if (!isMinimized()) savePlacement();
    // Cleared so any layout during shutdown skips column sizing.
    MainFormReady = false;
    event->accept();
}

} // namespace app

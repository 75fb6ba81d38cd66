// The main window: the URL list, toolbar and menus, range and statistics, the thumbnail strip and
// the working instances of the image controls.
#pragma once

#include "automation/client.h"
#include "automation/events.h"
#include "main/command.h"
#include "main/link_rows.h"
#include "main/run_state.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStatusBar;
class QToolBar;

namespace app {

class frmMsg;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    /// Creates the window and runs its load: placement, settings, columns, controls, empty view.
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Controls, by their designer names.
    QWidget* picTop = nullptr;
    QLabel* lblTotalLocalLinks = nullptr;
    QLineEdit* txtStartLinksFrom = nullptr;
    QLineEdit* txtStartLinksTo = nullptr;
    QCheckBox* chkSkipExisting = nullptr;
    QWidget* picStats = nullptr;
    QLabel* lblSelectedLinks = nullptr;
    QLabel* lblDoneCount = nullptr;
    QLabel* lblSuccessCount = nullptr;
    QLabel* lblErrorsCount = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* prgProgressBar = nullptr;
    LinkListView* lvwLinks = nullptr;
    QToolBar* tbToolbar = nullptr;
    QStatusBar* sbStatusBar = nullptr;
    /// The area that holds the thumbnail control's window (empty when the control is missing).
    QWidget* thumbnailsArea = nullptr;

    /// The thumbnail strip and the working instances of the image processing and picture viewer
    /// controls; empty when a control could not be created.
    automation::Dispatch Thumbnails;
    automation::Dispatch Mirovex1;
    automation::Dispatch Lumivane1;

    /// A command's toolbar button, or null when it has none.
    QAction* button(Command command) const { return m_buttons[std::size_t(command)]; }
    /// A command's menu item, or null when it has none.
    QAction* menuItem(Command command) const { return m_menuItems[std::size_t(command)]; }

    /// Status bar panel 1.
    void setStatusText(const QString& text);
    QString statusText() const;

    void LoadSettings();
    void SetViewerOptions();
    void ClearView();
    void ClearStats();
    void DisableToolbar();
    void EnableToolbar();
    /// After rows were appended: the row count into "Links:", the range 1 to the row count.
    void UpdateRowCount();
    /// Releases and creates again the working image processing and picture viewer instances.
    void ReloadWorkingControls();

    /// The wait notice (created on first use), shown modeless over this window, and its unloading.
    frmMsg* waitNotice();
    /// Shows the wait notice for the wind-down; Pause is over (a pause now would outlive the run).
    void showWaitNotice();
    void unloadWaitNotice();

    /// The run flags the commands set and the batch run reads.
    RunState& runState() { return m_runState; }

    /// True while the Start command is inside the batch run.
    bool isRunning() const { return m_running; }

    /// Runs a command as its toolbar button and menu item do: refused while a batch runs unless
    /// its row says it may run then.
    void runCommand(Command command);
    void cmdNew();
    void cmdAdd();
    void cmdSave();
    void cmdStart();
    void cmdRetry();
    void cmdPause();
    void cmdStop();
    void cmdExit();

    /// The windows the commands open, each modal with this window as owner and centred over it
    /// (About is not centred). A window plugs in by showing itself from its member; until then the
    /// member shows nothing. Tests override them to watch the commands.
    virtual void openLoad();
    virtual void openSave();
    virtual void openSettings();
    virtual void openShot();
    virtual void openViewer();
    virtual void openHelp();
    virtual void openAbout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildActions();
    void Form_Load();
    void loadPlacement();
    void savePlacement();
    void loadThumbnails();
    void loadWorkingControls();
    void layoutControls();
    void sizeColumns();
    /// Enables a command's button and its menu item together.
    void setCommandEnabled(Command command, bool enabled);
    void setToolbarGroupEnabled(bool enabled);
    void openAddress(const QString& target);
    void lvwLinks_DblClick();
    void Thumbnails_DblClick(int clipIndex);

    std::array<QAction*, kCommandCount> m_buttons {};
    std::array<QAction*, kCommandCount> m_menuItems {};
    QWidget* m_central = nullptr;
    QLabel* m_statusPanel = nullptr;
    QWidget* m_thumbnailsWidget = nullptr;
    QWidget* m_lumivaneWidget = nullptr;
    automation::EventBinding m_thumbnailEvents;
    QPointer<frmMsg> m_msg;
    /// Clears PauseRequested and gives Pause its own caption again.
    void clearPause();
    RunState m_runState;
    bool m_running = false;
    bool m_closePending = false;
    bool m_inResize = false;
};

} // namespace app

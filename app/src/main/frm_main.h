// The main window: the URL list, toolbar and menus, range and statistics, the thumbnail strip and
// the working instances of the image controls.
#pragma once

#include "automation/client.h"
#include "automation/events.h"
#include "main/link_rows.h"

#include <QMainWindow>
#include <QPointer>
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

    /// A command's action by its toolbar key ("New", "Add", "Settings", "Save", "Start", "Pause",
    /// "Stop", "Retry", "Shot", "View", "Help"), or the menu-only "mnuRetry", "mnuHelpAbout", "mnuFileExit".
    QAction* action(const QString& key) const;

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

    /// True while the Start command is inside the batch run.
    bool isRunning() const { return m_running; }

    /// The commands, as toolbar buttons and menu items run them.
    void ButtonClick(const QString& key);
    void cmdNew();
    void cmdAdd();
    void cmdSave();
    void cmdStart();
    void cmdRetry();
    void cmdPause();
    void cmdStop();
    void cmdAbout();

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
    void openWindow(const std::function<void(frmMain&)>& opener);
    void openAddress(const QString& target);
    void lvwLinks_DblClick();
    void Thumbnails_DblClick(int clipIndex);

    QWidget* m_central = nullptr;
    QLabel* m_statusPanel = nullptr;
    QWidget* m_thumbnailsWidget = nullptr;
    QWidget* m_lumivaneWidget = nullptr;
    automation::EventBinding m_thumbnailEvents;
    QPointer<frmMsg> m_msg;
    bool m_running = false;
    bool m_closePending = false;
    bool m_inResize = false;
};

} // namespace app

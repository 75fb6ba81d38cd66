// The folder thumbnail viewer: the image files of any folder page by page as captioned thumbnails,
// the clicked one large in a preview, copy to the clipboard, and deletion of thumbnail files.
#pragma once

#include "automation/client.h"
#include "automation/events.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QProgressBar;
class QToolBar;
class QTreeView;

namespace app {

/// True for a name holding ".jpg", ".gif", ".png", ".bmp" or ".tiff" anywhere, in exactly this case.
bool isViewerImageFile(const QString& name);
/// Files per page from the stored setting: below 1 reads as 500, above 32767 as 32767.
int viewerPageSize(int32_t stored);
/// The folder of the ViewerFolder setting, ending in "/": blank is the program folder, a relative
/// one lies under it and "~" is the home folder, as for the output folder.
QString viewerFolder(const QString& setting);
/// Pages for a number of files (0 for none).
int viewerPageCount(int fileCount, int pageSize);

class frmViewer : public QDialog {
    Q_OBJECT
public:
    explicit frmViewer(QWidget* owner = nullptr);
    ~frmViewer() override;

    QToolBar* tbToolbar = nullptr;
    QWidget* picLeft = nullptr;
    QComboBox* DrvSource = nullptr;
    QTreeView* dirSource = nullptr;
    QLabel* lblStatusBar1 = nullptr;
    QLabel* lblStatusBar2 = nullptr;
    QProgressBar* progProgressBar = nullptr;
    QTimer Timer1;

    /// The thumbnail list and the preview (empty when a control is not available).
    automation::Dispatch Shots;
    automation::Dispatch Preview;

    QString CurrentFolder() const { return m_currentFolder; }
    const QStringList& ImageFiles() const { return m_imageFiles; }
    int FileCount() const { return int(m_imageFiles.size()); }
    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return m_pageCount; }
    int PageSize() const { return m_pageSize; }
    /// The toolbar button with this key ("FirstPage", ..., "DeleteAll").
    QAction* button(const QString& key) const;
    /// The preview's file: the one last handed to the preview ("" when none).
    QString previewFile() const { return m_previewFile; }

    /// The thumbnail look.
    void SetViewOptions();
    /// Asks, then deletes the image files of the ViewerFolder setting's folder (not the program's own).
    void DeleteAllThumbnailsFiles();
    /// Deletes the files of the selected thumbnails.
    void DeleteSelectedFiles();
    /// A toolbar button's work, by its key; other keys do nothing.
    void ButtonClick(const QString& key);
    /// Shows this folder (the folder box follows).
    void showFolder(const QString& folder);
    /// Reads the image files of the folder shown, in name order, and counts the pages.
    void LoadFiles();

    /// The files Delete All never removes: the program's own images and capture file.
    static QStringList protectedFiles();

public slots:
    /// Closing while a page loads stops the loading first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    /// Keys that the thumbnails and the folder boxes leave: Page Down and Page Up turn the page,
    /// Delete from the thumbnails deletes the selected files, as their buttons do; Esc closes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    void Form_Load();
    void Timer1_Timer();
    void DrvSource_Change();
    void dirSource_Change();
    void ClearThumbnails();
    void ShowPage();
    void setPageButtons(bool first, bool prev, bool next, bool last);
    void loadPreview(const QString& file);
    /// Moves the files to the trash (or removes them where there is none); names those left.
    QStringList removeFiles(const QStringList& paths);
    void reportLeft(const QStringList& left);

    QWidget* m_shotsWidget = nullptr;
    QWidget* m_previewWidget = nullptr;
    QFileSystemModel* m_folders = nullptr;
    automation::EventBinding m_shotEvents;
    QString m_currentFolder;
    QStringList m_imageFiles;
    int m_currentPage = 1;
    int m_pageCount = 0;
    int m_pageSize = 500;
    QString m_previewFile;
    bool m_loading = false;
    bool m_closing = false;
    bool m_shown = false;
};

} // namespace app

// The folder thumbnail viewer.
#include "toolwindows/frm_viewer.h"

#include "dialogs/dialog_provider.h"
#include "lumivane_typelib.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "module/trash.h"
#include "settings/settings.h"
#include "tessaro_typelib.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QStorageInfo>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFolderViewer, "tavrine.app.folderviewer")

namespace app {

using automation::Variant;
namespace lv = typelib::lumivane;
namespace ts = typelib::tessaro;

namespace {

// The page size used when the stored setting is below 1; viewerPageSize caps larger values at
// kMaxPageSize.
constexpr int kDefaultPageSize = 500;
// Thumbnail indexes are 16-bit.
constexpr int kMaxPageSize = 32767;
// While LoadFiles filters names, it lets events through once per this many names, so a large
// folder keeps the window live and a close can stop the scan.
constexpr int kNamePumpStride = 50;
// ShowPage pumps events, scrolls the thumbnail pane and moves the progress bar each time the
// 1-based file index is a multiple of this.
constexpr int kClipPumpStride = 30;
// Passed as is to the thumbnail control's VScroll after each stride of added clips.
constexpr int kScrollToEnd = 7;
// Between strides, ShowPage also pumps once this many milliseconds have passed since its last
// pump.
constexpr int kPumpIntervalMs = 16;
constexpr int kMinSide = 400; // 6000 twips
// Yes, No and Cancel with the exclamation icon.
constexpr int kDeleteAllStyle = 51;

// isViewerImageFile and Delete All both test these, case-sensitively, so "A.JPG" matches neither;
// isViewerImageFile finds them anywhere in a name, Delete All only at its end.
const char* const kImageEndings[] = {".jpg", ".gif", ".png", ".bmp", ".tiff"};

// The key becomes the QAction's object name, which button() looks up and ButtonClick dispatches
// on.
struct ToolButton {
    const char* key;
    const char* caption;
    const char* toolTip;
    QStyle::StandardPixmap icon;
};
// clang-format off
constexpr ToolButton kButtons[] = {
    {"FirstPage", "<<First Page", "First Page",                       QStyle::SP_MediaSkipBackward},
    {"PrevPage",  "<Prev Page",   "Previous Page",                    QStyle::SP_MediaSeekBackward},
    {"NextPage",  "Next Page>",   "Next Page",                        QStyle::SP_MediaSeekForward},
    {"LastPage",  "Last Page>>",  "Last Page",                        QStyle::SP_MediaSkipForward},
    {"Copy",      "Copy",         "Copy selected image to clipboard", QStyle::SP_FileDialogContentsView},
    {"Delete",    "Delete",       "Delete selected files",            QStyle::SP_TrashIcon},
    {"DeleteAll", "Delete All",   "Delete all thumbnails files",      QStyle::SP_DialogDiscardButton},
};
// clang-format on

QString canonical(const QString& path)
{
    // Links and dots are resolved so that Delete All compares one file under any spelling; a path
    // that does not exist has no canonical form and falls back to the absolute path.
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

// The image files of a folder (by the endings Delete All removes) whose names are bytes that are
// not text: the folder's listing leaves them out. Each comes back as the folder and the name as
// far as it can be shown.
QStringList untextualImageNames(const QString& folder)
{
    QStringList names;
    // The folder is read through the raw directory calls because the decoded listing loses these
    // names; a name whose decode-then-encode round trip changes its bytes is not text in the local
    // encoding.
    const QByteArray local = QFile::encodeName(folder);
    DIR* dir = ::opendir(local.constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw) continue;
        struct stat st { };
        // The entry itself is examined, not a link's target; folders and entries that cannot be
        // examined are left out.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        // The ending is tested on the raw bytes, so a name that decodes badly still matches by its
        // final bytes.
        for (const char* ending : kImageEndings)
            if (raw.endsWith(ending)) {
                // The decoded name can differ from the bytes on disk; it serves the report only.
                names << AddBackslash(folder) + name;
                break;
            }
    }
    ::closedir(dir);
    return names;
}

} // namespace

// Example: "photo.jpg.txt" counts as an image here, while "PHOTO.JPG" does not.
bool isViewerImageFile(const QString& name)
{
    for (const char* ending : kImageEndings)
        if (name.contains(QLatin1String(ending), Qt::CaseSensitive)) return true;
    return false;
}

// Example: 0 or -5 give 500, 1200 stays 1200, 40000 gives 32767.
int viewerPageSize(int32_t stored)
{
    if (stored < 1) return kDefaultPageSize;
    return std::min<int32_t>(stored, kMaxPageSize);
}

QString viewerFolder(const QString& setting)
{
    // Blank is the program folder (the setting's default), not the root folder that a lone "/"
    // would make of it.
    if (setting.trimmed().isEmpty()) return AppFolder();
    // Any other setting is resolved as the output folder is and given a trailing separator, so a
    // file name can be appended directly.
    return AddBackslash(ResolveOutputFolder(setting));
}

int viewerPageCount(int fileCount, int pageSize)
{
    if (fileCount <= 0 || pageSize <= 0) return 0;
    // Rounds up: 1001 files at 500 per page give (1001 + 499) / 500 = 3 pages, 1000 files give 2.
    return (fileCount + pageSize - 1) / pageSize;
}

// Built anew from the current settings on each call, so a newly chosen frame or watermark file is
// spared at once.
QStringList frmViewer::protectedFiles()
{
    const QString app = AppFolder();
    QStringList files;
    for (const QString& name : ResourceFileNames())
        files << app + name;
    files << app + QStringLiteral("snapshot.jpg");
    // Images the settings point at (frames, masks, watermarks) wherever they lie.
    const Settings& s = settings();
    for (const QString& f : {s.FrameEffectSliceFile, s.VignetteEffectFile, s.WatermarkImage, s.WatermarkDrawImage})
        if (!f.trimmed().isEmpty()) files << f;
    return files;
}

frmViewer::frmViewer(QWidget* owner)
    : QDialog(owner)
{
    buildUi();
    Form_Load();
}

frmViewer::~frmViewer()
{
    // Events are unhooked first, so no Click handler runs while the window is being torn down.
    m_shotEvents.disconnect();
    // The controls delete their own windows when released.
    if (m_shotsWidget) m_shotsWidget->setParent(nullptr);
    if (m_previewWidget) m_previewWidget->setParent(nullptr);
    Shots.reset();
    Preview.reset();
}

void frmViewer::buildUi()
{
    setObjectName(QStringLiteral("frmViewer"));
    setWindowTitle(QStringLiteral("Viewer"));
    setMinimumSize(kMinSide, kMinSide);

    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    tbToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each action's object name is its key; the lambda hands that key to ButtonClick.
    for (const ToolButton& b : kButtons) {
        QAction* a = tbToolbar->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName(QString::fromUtf8(b.key));
        a->setToolTip(QString::fromUtf8(b.toolTip));
        const QString key = QString::fromUtf8(b.key);
        connect(a, &QAction::triggered, this, [this, key] { ButtonClick(key); });
    }

    picLeft = new QWidget(this);
    picLeft->setObjectName(QStringLiteral("picLeft"));
    DrvSource = new QComboBox(picLeft);
    DrvSource->setObjectName(QStringLiteral("DrvSource"));
    QStringList roots;
    // Only valid, ready volumes go in the drive box, each root ending in a separator, with
    // duplicates dropped and the list sorted.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady()) roots << AddBackslash(volume.rootPath());
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    DrvSource->addItems(roots);

    m_folders = new QFileSystemModel(this);
    // The tree lists folders only, without "." and "..", rooted at "/" so any folder can be
    // indexed.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QStringLiteral("/"));
    dirSource = new QTreeView(picLeft);
    dirSource->setObjectName(QStringLiteral("dirSource"));
    dirSource->setModel(m_folders);
    dirSource->setHeaderHidden(true);
    // Only the name column stays; the model's other columns are hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        dirSource->hideColumn(c);

    Preview = createControl(lv::kClsid, lv::kProgId);
    m_previewWidget = widgetOf(Preview);
    auto* left = new QVBoxLayout(picLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(DrvSource);
    left->addWidget(dirSource, 3);
    // Without a preview control the left pane holds just the drive box and the tree.
    if (m_previewWidget) {
        m_previewWidget->setParent(picLeft);
        m_previewWidget->setMinimumHeight(120);
        left->addWidget(m_previewWidget, 2);
        m_previewWidget->show();
    }

    Shots = createControl(ts::kClsid, ts::kProgId);
    m_shotsWidget = widgetOf(Shots);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(picLeft);
    if (m_shotsWidget) {
        m_shotsWidget->setParent(split);
        split->addWidget(m_shotsWidget);
        m_shotsWidget->show();
    } else {
        auto* missing = new QLabel(QStringLiteral("The thumbnail control is not available."), split);
        missing->setAlignment(Qt::AlignCenter);
        split->addWidget(missing);
    }
    // On resize only the thumbnail side grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});

    auto* picStatusBar = new QWidget(this);
    picStatusBar->setObjectName(QStringLiteral("picStatusBar"));
    lblStatusBar1 = new QLabel(picStatusBar);
    lblStatusBar2 = new QLabel(picStatusBar);
    progProgressBar = new QProgressBar(picStatusBar);
    progProgressBar->setRange(0, 100);
    progProgressBar->setTextVisible(false);
    progProgressBar->setMaximumWidth(200);
    auto* bottom = new QHBoxLayout(picStatusBar);
    bottom->setContentsMargins(6, 2, 6, 2);
    bottom->addWidget(lblStatusBar1, 1);
    bottom->addWidget(lblStatusBar2);
    bottom->addWidget(progProgressBar);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(tbToolbar);
    main->addWidget(split, 1);
    main->addWidget(picStatusBar);
    resize(780, 560);

    // Single-shot: showEvent starts it once, so the first folder is read after the window is on
    // screen.
    Timer1.setSingleShot(true);
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, &frmViewer::Timer1_Timer);
    connect(DrvSource, &QComboBox::activated, this, &frmViewer::DrvSource_Change);
    // Moving the tree's current item is what loads a folder, through dirSource_Change.
    connect(dirSource->selectionModel(), &QItemSelectionModel::currentChanged, this, &frmViewer::dirSource_Change);
    // The tree fills in as folders are read: keep the folder shown in sight.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this] {
        if (dirSource->currentIndex().isValid()) dirSource->scrollTo(dirSource->currentIndex());
    });

    m_shotEvents.onPosition(ts::eventPosition("Click"), [this](std::span<Variant> args) {
        // The event's second argument is taken as the clicked file; an event with fewer arguments
        // is ignored.
        if (args.size() >= 2) loadPreview(args[1].toQString());
    });
    // Without events paging still works, but clicks no longer change the preview; only a warning
    // is logged.
    if (Shots && automation::failed(m_shotEvents.connect(Shots.get())))
        qCWarning(lcFolderViewer) << "thumbnail control raises no events";
}

void frmViewer::Form_Load()
{
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    m_currentPage = 1;
    m_pageSize = viewerPageSize(settings().ViewerPageSize);
    m_currentFolder = viewerFolder(settings().ViewerFolder);
    // A folder that is missing, or holds no plain file (only folders or hidden files), starts the
    // viewer in the program folder.
    if (!FolderHasPlainFiles(m_currentFolder)) m_currentFolder = AppFolder();
    // The thumbnail look is set before any folder is read.
    SetViewOptions();
    // The paging buttons stay off until a folder is read; dirSource_Change turns them on.
    setPageButtons(false, false, false, false);
}

void frmViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first folder is read only once the window is on the screen.
    if (!m_shown) {
        // m_shown keeps a later show, after a hide, from reading the folder again.
        m_shown = true;
        Timer1.start();
    }
}

void frmViewer::keyPressEvent(QKeyEvent* event)
{
    struct KeyButton {
        Qt::Key key;
        const char* button;
        bool fromThumbnailsOnly;
    };
    // Delete elsewhere (the folder tree, a toolbar button) must not remove thumbnail files.
    static constexpr KeyButton kKeys[] = {
        {Qt::Key_PageDown, "NextPage", false},
        {Qt::Key_PageUp, "PrevPage", false},
        {Qt::Key_Delete, "Delete", true},
    };
    // The keypad flag counts as plain so keypad Page Up, Page Down and Delete work; with Ctrl,
    // Shift or Alt held the key goes to QDialog.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    for (const KeyButton& k : kKeys) {
        if (!plain || event->key() != k.key) continue;
        const QWidget* focus = focusWidget();
        // Delete outside the thumbnails breaks out and reaches QDialog::keyPressEvent.
        if (k.fromThumbnailsOnly && !(m_shotsWidget && focus && m_shotsWidget->isAncestorOf(focus))) break;
        // Only what the button could do now: not while a page loads, not past the last page.
        QAction* action = button(QString::fromLatin1(k.button));
        // The key is accepted even when its button is off, so Page Down on the last page does
        // nothing instead of reaching the dialog.
        if (!m_loading && tbToolbar->isEnabled() && action->isEnabled()) action->trigger();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmViewer::Timer1_Timer()
{
    Timer1.stop();
    showFolder(m_currentFolder);
}

void frmViewer::showFolder(const QString& folder)
{
    // A folder the model cannot index gives an invalid index.
    const QModelIndex index = m_folders->index(QDir::cleanPath(folder));
    // The folder shown before the move, to tell whether the move changed it.
    const QString shown = CleanFolderPath(m_folders->filePath(dirSource->currentIndex()));
    if (index.isValid() && dirSource->currentIndex() != index) {
        dirSource->setCurrentIndex(index); // runs the folder change
        dirSource->scrollTo(index);
        // When the tree's current path is still the earlier one, the move loaded nothing, so the
        // folder is loaded here.
        if (CleanFolderPath(m_folders->filePath(dirSource->currentIndex())) == shown) dirSource_Change();
    } else {
        // The path is stored directly, but dirSource_Change keeps it only while the tree has no
        // current item; when the index is valid and already current, the same folder is read
        // again.
        if (!index.isValid()) m_currentFolder = AddBackslash(folder);
        dirSource_Change();
    }
}

void frmViewer::DrvSource_Change()
{
    const QString root = DrvSource->currentText();
    if (root.isEmpty() || !QFileInfo(root).isDir()) return; // a volume that is not ready
    showFolder(root);
}

void frmViewer::dirSource_Change()
{
    // LoadFiles and ShowPage let events run, during which the tree can change; such changes are
    // ignored while loading, and nothing loads once closing has begun.
    if (m_loading || m_closing) return;
    const QModelIndex index = dirSource->currentIndex();
    if (index.isValid()) m_currentFolder = CleanFolderPath(m_folders->filePath(index));
    // The order matters: the file list and page count come first, then the pane is emptied and
    // page 1 drawn.
    m_currentPage = 1;
    LoadFiles();
    ClearThumbnails();
    ShowPage();
    // With one page or more all four buttons go on, even for a single page; ButtonClick keeps the
    // page number in range.
    const bool any = m_pageCount >= 1;
    setPageButtons(any, any, any, any);
}

void frmViewer::setPageButtons(bool first, bool prev, bool next, bool last)
{
    button(QStringLiteral("FirstPage"))->setEnabled(first);
    button(QStringLiteral("PrevPage"))->setEnabled(prev);
    button(QStringLiteral("NextPage"))->setEnabled(next);
    button(QStringLiteral("LastPage"))->setEnabled(last);
}

QAction* frmViewer::button(const QString& key) const
{
    // Actions are direct children of the toolbar; an unknown key gives null, and every key used in
    // this file is one of kButtons.
    return tbToolbar->findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
}

void frmViewer::SetViewOptions()
{
    // Applied at load and again after each clear, so every new page gets the same look.
    putProperty(Shots, ts::id("BackgroundColor"), Variant(int32_t(0xFFFFFF)));
    putProperty(Shots, ts::id("ClipBorderColor"), Variant(int32_t(0xFFFFFF)));
    putProperty(Shots, ts::id("ClipShadowColor"), Variant(int32_t(0xFFFFFF)));
    putProperty(Shots, ts::id("ClipColor"), Variant(int32_t(0xFFFFFF)));
    putProperty(Shots, ts::id("ClipHighlightColor"), Variant(int32_t(16763955)));
    putProperty(Shots, ts::id("ClipFontSize"), Variant(int32_t(10)));
    putProperty(Shots, ts::id("ClipFontName"), Variant("Arial"));
    putProperty(Shots, ts::id("ClipFontTopPos"), Variant(int32_t(95)));
    putProperty(Shots, ts::id("ClipTopMargin"), Variant(int32_t(0)));
    putProperty(Shots, ts::id("ClipBottomMargin"), Variant(int32_t(15)));
    putProperty(Shots, ts::id("ClipWidth"), Variant(int32_t(140)));
    putProperty(Shots, ts::id("ClipHeight"), Variant(int32_t(120)));
    putProperty(Shots, ts::id("ClipTextColor"), Variant(int32_t(0)));
}

void frmViewer::LoadFiles()
{
    lblStatusBar1->setText(QStringLiteral("Loading files..."));
    QApplication::processEvents();
    const QPointer<frmViewer> self(this);
    // The order of this listing is the order of the pages.
    const QStringList names = ListFolderFiles(m_currentFolder + u'*');
    m_imageFiles.clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0 && i % kNamePumpStride == 0) {
            QApplication::processEvents();
            // The QPointer catches the window being deleted during the pump and m_closing a close;
            // either stops the scan with m_imageFiles partly filled.
            if (!self || m_closing) break;
        }
        if (isViewerImageFile(names[i])) m_imageFiles << names[i];
    }
    // Pages count only the names that passed the image test.
    m_pageCount = viewerPageCount(FileCount(), m_pageSize);
    lblStatusBar1->setText(QStringLiteral("Loading files...Done"));
}

void frmViewer::ClearThumbnails()
{
    lblStatusBar1->setText(QStringLiteral("Clearing..."));
    // Empties the pane by selecting every thumbnail and deleting the selection.
    callMember(Shots, ts::id("SelectAllClip"), {});
    callMember(Shots, ts::id("DeleteSelectedClip"), {});
    DelayWithEvents(10);
    SetViewOptions();
}

void frmViewer::ShowPage()
{
    const QPointer<frmViewer> self(this);
    // m_loading shuts out ButtonClick, the paging keys and folder changes while events are pumped;
    // the toolbar and left pane are disabled as well.
    m_loading = true;
    tbToolbar->setEnabled(false);
    picLeft->setEnabled(false);
    setCursor(Qt::WaitCursor);
    progProgressBar->setValue(0);
    progProgressBar->setVisible(true);
    lblStatusBar1->setText(QStringLiteral("Processing...Please wait"));

    // Example: page 3 with 500 per page and 1203 files gives first 1001, last min(1500, 1203) =
    // 1203, onPage 203; indexes are 1-based into m_imageFiles.
    const int first = (m_currentPage - 1) * m_pageSize + 1;
    const int last = std::min(first + m_pageSize - 1, FileCount());
    // With no files, first 1 and last 0 give onPage 0 and the loop never runs, so the percentage
    // below is never divided by zero.
    const int onPage = std::max(last - first + 1, 0);
    QElapsedTimer sincePump;
    sincePump.start();
    for (int i = first; i <= last; ++i) {
        const QString& name = m_imageFiles[i - 1];
        // The full path for loading and the bare name as caption.
        callMember(Shots, ts::id("AddClip"), {Variant(m_currentFolder + name), Variant(name)});
        // Adding a thumbnail costs more as the pane fills: events are also let through whenever a
        // frame's time has passed, so that a large page never holds the window.
        if (i % kClipPumpStride != 0 && sincePump.elapsed() >= kPumpIntervalMs) {
            QApplication::processEvents();
            sincePump.restart();
            // A deleted window returns at once without touching members; a close breaks out so the
            // state below is still restored.
            if (!self) return;
            if (m_closing) break;
        }
        if (i % kClipPumpStride == 0) {
            QApplication::processEvents();
            sincePump.restart();
            if (!self) return;
            if (m_closing) break;
            callMember(Shots, ts::id("VScroll"), {Variant(int16_t(kScrollToEnd))});
            const int added = i - first + 1;
            // Example continued: at i = 1030, added is 30 and the bar shows round(3000 / 203) =
            // 15.
            progProgressBar->setValue(std::min(100, int(std::lround(added * 100.0 / onPage))));
        }
    }
    // The count is of the whole folder, not of this page.
    lblStatusBar1->setText(FileCount() > 0 ? QString::number(FileCount()) + QStringLiteral(" files")
                                           : QStringLiteral("No images files found"));
    lblStatusBar2->setText(QStringLiteral("Page %1 of %2").arg(m_currentPage).arg(m_pageCount));

    callMember(Preview, lv::id("ClearImage"), {});
    m_previewFile.clear();
    Variant count;
    // An empty page has no first thumbnail to preview.
    if (callMember(Shots, ts::id("ClipCount"), {}, &count) && intOrZero(count) > 0) {
        Variant path;
        // The page's first thumbnail, index 0, goes to the preview.
        if (callMember(Shots, ts::id("GetClipFilePath"), {Variant(int16_t(0))}, &path)) loadPreview(path.toQString());
    }
    progProgressBar->setValue(0);
    unsetCursor();
    tbToolbar->setEnabled(true);
    picLeft->setEnabled(true);
    // The loading flag is cleared last, once the controls are back.
    m_loading = false;
}

void frmViewer::reject()
{
    // Loops that pump events check m_closing, so a running page load stops adding thumbnails.
    m_closing = true;
    QDialog::reject();
}

void frmViewer::loadPreview(const QString& file)
{
    m_previewFile = file;
    callMember(Preview, lv::id("LoadImage"), {Variant(file)});
}

void frmViewer::ButtonClick(const QString& key)
{
    if (m_loading) return;
    bool paging = true;
    if (key == QLatin1String("FirstPage")) {
        m_currentPage = 1;
        // With no pages the buttons are left as they are.
        if (m_pageCount >= 1) setPageButtons(false, false, true, true);
    } else if (key == QLatin1String("PrevPage")) {
        // Example: from page 2 this gives 1, and First and Prev go off.
        m_currentPage = std::max(m_currentPage - 1, 1);
        button(QStringLiteral("NextPage"))->setEnabled(true);
        button(QStringLiteral("LastPage"))->setEnabled(true);
        if (m_currentPage == 1) {
            button(QStringLiteral("PrevPage"))->setEnabled(false);
            button(QStringLiteral("FirstPage"))->setEnabled(false);
        }
    } else if (key == QLatin1String("NextPage")) {
        // With no pages, min gives 0 and max lifts it to 1; on page 3 of 3 it stays 3.
        m_currentPage = std::max(std::min(m_currentPage + 1, m_pageCount), 1);
        button(QStringLiteral("PrevPage"))->setEnabled(true);
        button(QStringLiteral("FirstPage"))->setEnabled(true);
        if (m_currentPage == m_pageCount) {
            button(QStringLiteral("NextPage"))->setEnabled(false);
            button(QStringLiteral("LastPage"))->setEnabled(false);
        }
    } else if (key == QLatin1String("LastPage")) {
        // The button states change only with two or more pages.
        m_currentPage = std::max(m_pageCount, 1);
        if (m_pageCount >= 2) setPageButtons(true, true, false, false);
    } else {
        paging = false;
        if (key == QLatin1String("Copy"))
            callMember(Preview, lv::id("CopyToClipboard"), {});
        else if (key == QLatin1String("Delete"))
            DeleteSelectedFiles();
        else if (key == QLatin1String("DeleteAll"))
            DeleteAllThumbnailsFiles();
    }
    // Copy and the deletes do not redraw here; the delete paths reload the page themselves.
    if (!paging) return;
    // Paging reuses the list from the last folder read; LoadFiles is not run again.
    ClearThumbnails();
    ShowPage();
}

QStringList frmViewer::removeFiles(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        const QByteArray local = QFile::encodeName(path);
        struct stat st { };
        // lstat finds a link even when it dangles; a path already gone is neither removed nor
        // reported.
        if (::lstat(local.constData(), &st) != 0) continue; // gone already
        // The trash first, so that a slip can be undone; a plain removal where no trash takes it.
        // A link goes itself, dangling or not; its target is never touched.
        QString why;
        if (moveToTrash(path, nullptr, &why)) continue;
        // Logged at info level only; a failed unlink is what puts a path in the list returned.
        qCInfo(lcFolderViewer).noquote() << "not moved to the trash:" << why;
        if (::unlink(local.constData()) != 0) left << path;
    }
    return left;
}

void frmViewer::reportLeft(const QStringList& left)
{
    if (left.isEmpty()) return;
    constexpr int kListed = 20;
    // Every name goes to the log; the box shows the first ones.
    for (const QString& path : left)
        qCWarning(lcFolderViewer).noquote() << "not deleted:" << path;
    QString text = QStringLiteral("These files could not be deleted:\n");
    for (qsizetype i = 0; i < left.size() && i < kListed; ++i)
        text += u'\n' + left[i];
    // Example: 25 files left show 20 names and "... and 5 more".
    if (left.size() > kListed) text += QStringLiteral("\n... and %1 more").arg(left.size() - kListed);
    dialogs().msgBox(this, text, vbOKOnly | vbExclamation, QStringLiteral("Delete"));
}

void frmViewer::DeleteSelectedFiles()
{
    QStringList selected;
    Variant count;
    // Thumbnails are indexed as 16-bit, matching the page cap; a failed ClipCount means nothing is
    // deleted.
    const int clips = callMember(Shots, ts::id("ClipCount"), {}, &count) ? intOrZero(count) : 0;
    for (int i = 0; i < clips; ++i) {
        Variant isSelected, path;
        // A thumbnail whose selection state or path cannot be read is skipped.
        if (!callMember(Shots, ts::id("GetSelect"), {Variant(int16_t(i))}, &isSelected) || !isSelected.toBool())
            continue;
        if (callMember(Shots, ts::id("GetClipFilePath"), {Variant(int16_t(i))}, &path)) selected << path.toQString();
    }
    const QStringList left = removeFiles(selected);
    // The thumbnails go even for files that stayed; the list is then read from disk again, so
    // those files come back.
    callMember(Shots, ts::id("DeleteSelectedClip"), {});
    LoadFiles();
    ClearThumbnails();
    // Keeps the page in range: deleting all of page 3 of 3 leaves 2 pages and shows page 2; with
    // none left, page 1.
    m_currentPage = std::max(std::min(m_currentPage, m_pageCount), 1);
    ShowPage();
    // Reported after the page is redrawn.
    reportLeft(left);
}

void frmViewer::DeleteAllThumbnailsFiles()
{
    // Works on the setting's folder, which can differ from the folder shown.
    const QString folder = CleanFolderPath(viewerFolder(settings().ViewerFolder));
    const int answer
        = dialogs().msgBox(this, QStringLiteral("Delete all thumbnails files in the snapshots folder?\n") + folder,
            kDeleteAllStyle, QStringLiteral("Delete All Thumbnails"));
    if (answer != vbYes) return;
    setCursor(Qt::WaitCursor);
    QSet<QString> spared;
    for (const QString& f : protectedFiles())
        spared.insert(canonical(f));
    QStringList doomed;
    const QStringList names = ListFolderFiles(folder + u'*');
    // Ending by ending, so the list is grouped by ending; a name ends with at most one of them, so
    // none is listed twice, and "a.jpg.txt" is not removed.
    for (const char* ending : kImageEndings) {
        for (const QString& name : names) {
            if (name.isEmpty() || !name.endsWith(QLatin1String(ending), Qt::CaseSensitive)) continue;
            const QString path = folder + name;
            if (!spared.contains(canonical(path))) doomed << path;
        }
    }
    QStringList left = removeFiles(doomed);
    // Names whose bytes are not text are never listed, so never shown or removed: they are named
    // among the files left, not passed over in silence.
    left += untextualImageNames(folder);
    // Rereads the folder the tree shows, which can be another than the one cleared, and returns to
    // page 1.
    dirSource_Change();
    unsetCursor();
    // The cursor is restored before the report box.
    reportLeft(left);
}

} // namespace app

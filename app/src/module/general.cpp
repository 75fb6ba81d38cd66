// Shared routines of the program's windows.
#include "module/general.h"

#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include "files/safe_save_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <utility>

Q_LOGGING_CATEGORY(lcGeneral, "tavrine.app.general")

namespace app {

void DelayWithEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // In nanoseconds, with a negative `ms` clamped to 0. Since the test is `<=` and comes before
    // the first pass, a delay of 0 still pumps once. The 64-bit product keeps a large `ms` from
    // overflowing int.
    const qint64 limit = qint64(std::max(ms, 0)) * 1000000;
    while (timer.nsecsElapsed() <= limit) {
        // Posted events are delivered first, then everything pending.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The short sleep keeps the loop from spinning a core between passes. It is skipped once
        // the time is up, so the call does not overrun by one extra sleep.
        if (timer.nsecsElapsed() <= limit) QThread::usleep(200);
    }
}

QPushButton* plainButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    // Both flags are cleared: with autoDefault left on, a dialog would make the button its default
    // whenever it takes focus.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void CenterForm(QWidget* form, QWidget* parent)
{
    if (!form) return;
    const QSize size = form->frameGeometry().size();
    QRect area;
    QScreen* screen = nullptr;
    if (parent) {
        // A top-level parent's geometry is already in screen coordinates. A child widget's area is
        // mapped to global coordinates first.
        area = parent->isWindow() ? parent->geometry() : QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        screen = parent->screen();
    } else {
        screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    // Example: an area from x = 100 that is 1000 wide and a 400-pixel form give left = 100 + (1000
    // - 400) / 2 = 400.
    int left = area.x() + (area.width() - size.width()) / 2;
    int top = area.y() + (area.height() - size.height()) / 2;
    if (screen) {
        // Keep the window on the screen its owner is on, its top-left corner first.
        const QRect s = screen->availableGeometry();
        // min comes before max, so for a form wider than the screen the left edge wins. Example: a
        // screen 0..1919 and a form 2000 wide give min(left, 1920 - 2000 = -80), then max(0, -80)
        // = 0.
        left = std::max(s.left(), std::min(left, s.right() + 1 - size.width()));
        top = std::max(s.top(), std::min(top, s.bottom() + 1 - size.height()));
    }
    form->move(left, top);
}

void CreateFolderPath(const QString& path)
{
    // A relative path is made absolute against the working folder and cleaned, so ".." levels are
    // resolved before the path is split.
    if (path.isEmpty() || QFileInfo(path).isDir()) return;
    const QString absolute
        = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const QStringList levels = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString built;
    for (const QString& level : levels) {
        // The path is rebuilt one level at a time from the root: "/a/b" tries "/a", then "/a/b",
        // and skips levels that exist. A level that exists as a file fails mkdir and throws.
        built += QLatin1Char('/') + level;
        const QFileInfo info(built);
        if (info.isDir()) continue;
        if (!QDir().mkdir(built))
            throw VbError(75, QStringLiteral("Path/File access error"), QStringLiteral("CreateFolderPath"));
    }
}

bool EnsureFolder(const QString& path)
{
    // A throw from CreateFolderPath becomes a logged false. The last isDir check answers whether
    // the folder is really there now.
    if (QFileInfo(path).isDir()) return true;
    try {
        CreateFolderPath(path);
    } catch (const VbError& e) {
        qCWarning(lcGeneral) << "cannot create folder" << path << e.description();
        return false;
    }
    return QFileInfo(path).isDir();
}

void SetListCellColor(QTreeWidget* list, int row, int subItem, uint32_t color)
{
    // Rows are 1-based, so row 1 is top-level item 0. Only top-level items are reached.
    if (!list || row < 1 || row > list->topLevelItemCount() || subItem < 0 || subItem >= list->columnCount()) return;
    list->topLevelItem(row - 1)->setForeground(subItem, oleColor(color));
}

QString AddBackslash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString AppFolder()
{
    QString folder = qEnvironmentVariable("TAVRINE_APP_FOLDER");
    if (folder.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        folder = data + QStringLiteral("/TavrinePro");
    }
    return AddBackslash(folder);
}

QString DefaultOutputFolder()
{
    return AppFolder() + QStringLiteral("Snapshots");
}

QString ResolveOutputFolder(const QString& folder)
{
    if (folder.isEmpty()) return folder;
    QString path;
    // Only "~" alone or "~/..." is expanded; "~x/y" counts as relative and goes under AppFolder().
    // mid(1) keeps the slash, so "~/pics" becomes home + "/pics".
    if (folder == u"~" || folder.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + folder.mid(1);
    else if (QDir::isAbsolutePath(folder))
        path = folder;
    else
        path = AppFolder() + folder;
    // cleanPath drops a trailing "/", so it is put back only when the setting had one: "out/"
    // gives AppFolder() + "out/", and "out" gives AppFolder() + "out".
    path = QDir::cleanPath(path);
    return folder.endsWith(u'/') ? AddBackslash(path) : path;
}

bool FileExists(const QString& path)
{
    if (vb::Trim(path).isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString CleanFolderPath(const QString& path, bool flag)
{
    QString result = path;
    // Brackets are only a label in a typed path; a real folder may have them in its name.
    if (!QFileInfo(path).isDir()) {
        const auto open = result.indexOf(QLatin1Char('['));
        const auto close = result.indexOf(QLatin1Char(']'));
        if (open >= 0 && close >= 0) {
            // Only the first '[' and the first ']' are looked at; when that ']' comes before the
            // '[', nothing is removed. Example: "/data/pics [Card]" becomes "/data/pics ", then
            // "/data/pics/".
            if (close >= open) result.remove(open, close - open + 1);
        }
    }
    int start = 0;
    int end = static_cast<int>(result.size());
    // Only spaces are trimmed, not tabs or line breaks.
    while (start < end && result[start] == QLatin1Char(' '))
        ++start;
    while (end > start && result[end - 1] == QLatin1Char(' '))
        --end;
    result = result.mid(start, end - start);
    Q_UNUSED(flag); // both forms end in "/" here, the one separator of the platform
    return AddBackslash(result);
}

QString OutputFolderFromBox(const QString& typed, const QString& current)
{
    const QString folder = CleanFolderPath(typed);
    const bool blank = typed.trimmed().isEmpty();
    // Stored where it points, so that the folder means the same to every reader of the setting.
    if (!blank && !(folder == u"/" && typed.trimmed() != u"/")) return ResolveOutputFolder(folder);
    if (!current.trimmed().isEmpty()) return current;
    return CleanFolderPath(DefaultOutputFolder());
}

QStringList ListFolderFiles(const QString& pattern)
{
    const QFileInfo info(pattern);
    QDir dir(info.path());
    QStringList names
        = dir.entryList(QStringList {info.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    if (names.isEmpty()) return QStringList {QString()};
    // Lists and pages made from these names were read in the order the original file system's
    // index keeps them: each UTF-16 unit upper-cased, then compared by value. Names that differ
    // only in case (possible here) keep a fixed order among themselves.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (QString& name : names) {
        QString key = name;
        // QChar::toUpper maps each UTF-16 unit on its own, so a surrogate pair keeps its case.
        for (QChar& c : key)
            c = c.toUpper();
        keyed.emplace_back(std::move(key), std::move(name));
    }
    // Pairs sort by key, then by the name itself, so "a.jpg" and "A.jpg" share a key and "A.jpg"
    // (0x41 < 0x61) comes first.
    std::sort(keyed.begin(), keyed.end());
    // `keyed` holds exactly one pair per name, so each slot of `names` is overwritten in sorted
    // order.
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].second);
    return names;
}

bool FolderHasPlainFiles(const QString& folder)
{
    // Plain files: not hidden, as a search with no attributes asked for finds them.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    // QDir::Hidden is not in the filter, so hidden files are not counted. A missing folder leaves
    // the iterator with nothing next.
    return it.hasNext();
}

int32_t IsByteArrayEmpty(const std::vector<uint8_t>& bytes)
{
    // Example: 3 bytes give 2.
    return bytes.empty() ? -1 : static_cast<int32_t>(bytes.size() - 1);
}

void SplitRGB(int32_t color, int32_t& red, int32_t& green, int32_t& blue)
{
    if (color < 0 || color > 0xFFFFFF) throw VbError::standard(kErrInvalidCall, QStringLiteral("SplitRGB"));
    // Red is the low byte: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
    red = color & 0xFF;
    green = (color >> 8) & 0xFF;
    blue = (color >> 16) & 0xFF;
}

QColor oleColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QString ResolveFreeImagePath()
{
    const QString overridden = qEnvironmentVariable("TAVRINE_FREEIMAGE");
    // An override that names no file gives "" rather than falling through to the search.
    if (!overridden.isEmpty()) return QFileInfo(overridden).isFile() ? overridden : QString();
    static const char* const kName = "libfreeimage.so.3";
    QStringList folders;
#if defined(__x86_64__)
    folders << QStringLiteral("/usr/lib/x86_64-linux-gnu") << QStringLiteral("/lib/x86_64-linux-gnu");
#elif defined(__aarch64__)
    folders << QStringLiteral("/usr/lib/aarch64-linux-gnu") << QStringLiteral("/lib/aarch64-linux-gnu");
#elif defined(__i386__)
    folders << QStringLiteral("/usr/lib/i386-linux-gnu") << QStringLiteral("/lib/i386-linux-gnu");
#endif
    folders << QStringLiteral("/usr/lib64") << QStringLiteral("/usr/lib") << QStringLiteral("/usr/local/lib")
            << QStringLiteral("/lib64") << QStringLiteral("/lib");
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + QLatin1String(kName);
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    // Elsewhere: ask the dynamic loader where it finds the library.
    if (void* handle = KeepFreeImageLoaded(QLatin1String(kName))) {
        link_map* map = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            return QString::fromLocal8Bit(map->l_name);
    }
    return {};
}

void* KeepFreeImageLoaded(const QString& path, QString* error)
{
    // The handles are never closed: the loader counts references per dlopen, so each library is
    // opened once and kept (the imaging control's own binding keeps its handle the same way).
    static QMutex lock;
    static QHash<QString, void*> kept;
    QMutexLocker guard(&lock);
    // A path opened before gets its kept handle back without another dlopen, so repeated calls do
    // not raise the loader's count.
    if (void* handle = kept.value(path)) return handle;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so they are reached only
    // through dlsym on this handle.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    kept.insert(path, handle);
    return handle;
}

QString FreeImageProblem(const QString& path)
{
    if (path.isEmpty()) return QStringLiteral("libfreeimage.so.3 was not found");
    QString why;
    void* handle = KeepFreeImageLoaded(path, &why);
    if (!handle) return why;
    // Both exports must resolve. A library that loads but lacks them is refused, yet stays loaded.
    const bool usable = dlsym(handle, "FreeImage_Save") && dlsym(handle, "FreeImage_Load");
    return usable ? QString() : path + QStringLiteral(" is no FreeImage library");
}

QString ResourceFolder()
{
    const QString overridden = qEnvironmentVariable("TAVRINE_SHARE_DIR");
    if (!overridden.isEmpty()) return AddBackslash(overridden);
    // The folder is found relative to the executable's folder, so an install moved as a whole
    // still finds its resources.
    return AddBackslash(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavrine-pro")));
}

QStringList ResourceFileNames()
{
    return {QStringLiteral("Help.html"), QStringLiteral("ThumbnailSample.jpg"), QStringLiteral("EffectsSample.jpg"),
        QStringLiteral("FilterSample.jpg"), QStringLiteral("WatermarkSample.jpg"),
        QStringLiteral("FrameEffectSlice.jpg"), QStringLiteral("VignetteEffect.jpg")};
}

int SeedAppFolder()
{
    const QString target = AppFolder();
    // When the program folder cannot be made, nothing is copied and the answer is 0.
    if (!EnsureFolder(target)) return 0;
    const QString source = ResourceFolder();
    int copied = 0;
    for (const QString& name : ResourceFileNames()) {
        // A file already present is left as it is, so an edited copy is never replaced and the
        // count covers only new files.
        if (QFileInfo::exists(target + name)) continue;
        if (!QFileInfo(source + name).isFile()) {
            qCInfo(lcGeneral) << "resource not found:" << source + name;
            continue;
        }
        // Copied whole or not at all: a sample cut short by a full disk would count as present
        // and never be seeded again.
        QFile in(source + name);
        QString reason;
        // readAll loads the whole file into memory, and files::saveFile gets the full contents in
        // one call.
        if (!in.open(QIODevice::ReadOnly) || !files::saveFile(target + name, in.readAll(), &reason)) {
            qCWarning(lcGeneral).noquote() << "resource not copied:" << source + name << reason;
            continue;
        }
        ++copied;
    }
    return copied;
}

} // namespace app

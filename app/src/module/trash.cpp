// The desktop trash: choosing a trash that is the user's own, the record, and the move.
#include "module/trash.h"

#include "files/safe_save.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcTrash, "tavrine.app.trash")

namespace app {

namespace {

using Bytes = QByteArray;

// Names tried in one trash before giving up ("photo.jpg", "photo.2.jpg", ...).
constexpr int kNameTries = 1000;
constexpr qsizetype kRecordSuffix = 10; // ".trashinfo"

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString shown(const Bytes& path)
{
    return u'"' + QFile::decodeName(path) + u'"';
}

Bytes parentOf(const Bytes& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? Bytes("/") : path.left(slash);
}

Bytes nameOf(const Bytes& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

Bytes join(const Bytes& folder, const Bytes& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The device holding a path, or its nearest existing folder (a trash not made yet will lie there).
bool deviceOf(Bytes path, dev_t* device)
{
    for (;;) {
        struct stat st { };
        if (::stat(path.constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        if (path == "/" || path.isEmpty()) return false;
        path = parentOf(path);
    }
}

// The highest folder above `folder` (a real path) on the same volume: where the volume is mounted.
Bytes volumeTopOf(const Bytes& folder)
{
    struct stat st { };
    if (::stat(folder.constData(), &st) != 0) return {};
    Bytes top = folder;
    while (top != "/") {
        const Bytes up = parentOf(top);
        struct stat above { };
        if (::stat(up.constData(), &above) != 0 || above.st_dev != st.st_dev) break;
        top = up;
    }
    return top;
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct Trash {
    Bytes root;
    /// The volume's top folder for a volume trash (records hold paths relative to it); empty for
    /// the home trash (records hold absolute paths).
    Bytes top;
    // The trash's folders, held open once checked: every later step goes through them, so a
    // folder swapped for another (or for a link) after the check is never written into.
    Fd files, info;
};

// One folder of a trash, made 0700 when missing and opened. Only a real folder of this user will
// do: a link, a file or someone else's folder is refused, so nothing is ever moved where another
// user can reach it. `followLink` is for the home trash's own folder, which the user may have put
// elsewhere. `at` and `name` as for openat(2).
bool trashFolder(
    int at, const Bytes& name, const Bytes& shownPath, bool privateOnly, bool followLink, Fd* opened, QString* why)
{
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("the trash folder %1 cannot be made: %2").arg(shown(shownPath), systemText(errno));
        return false;
    }
    Fd fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    struct stat st { };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        // A link (O_NOFOLLOW) or anything but a folder ends here.
        *why = QStringLiteral("the trash folder %1 cannot be used: %2").arg(shown(shownPath), systemText(errno));
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("the trash folder %1 belongs to another user").arg(shown(shownPath));
        return false;
    }
    if (privateOnly && (st.st_mode & 07777) != 0700) {
        *why = QStringLiteral("the trash folder %1 is open to other users (mode %2)")
                   .arg(shown(shownPath))
                   .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
        return false;
    }
    *opened = std::move(fd);
    return true;
}

bool openTrash(Trash& trash, QString* why)
{
    const bool volume = !trash.top.isEmpty();
    if (!volume) QDir().mkpath(QFile::decodeName(parentOf(trash.root)));
    Fd root;
    return trashFolder(AT_FDCWD, trash.root, trash.root, volume, !volume, &root, why)
        && trashFolder(root.get(), "files", join(trash.root, "files"), false, false, &trash.files, why)
        && trashFolder(root.get(), "info", join(trash.root, "info"), false, false, &trash.info, why);
}

// The record of one trashed file. The path is percent-encoded (only "/" and the unreserved
// characters stay), so a line break or any other byte of a name stays inside the Path line.
Bytes record(const Bytes& original)
{
    return "[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() + '\n';
}

// The n-th name tried for `name`: the name itself, then a number before the extension; cut so
// that its record's name fits the file system.
Bytes candidateName(const Bytes& name, int n)
{
    Bytes stem = name, extension;
    if (n > 1) {
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0) {
            stem = name.left(dot);
            extension = name.mid(dot);
        }
        extension.prepend('.' + Bytes::number(n));
    }
    const qsizetype room = NAME_MAX - kRecordSuffix - extension.size();
    if (stem.size() > room) stem.truncate(std::max<qsizetype>(room, 1));
    return stem + extension;
}

// Claims a name in the trash: its record is created with O_EXCL (the claim every program that uses
// the trash honours) and no file of that name may be in files/. Returns the record's descriptor.
int claimName(const Trash& trash, const Bytes& name, Bytes* chosen, QString* why)
{
    for (int n = 1; n <= kNameTries; ++n) {
        const Bytes candidate = candidateName(name, n);
        const Bytes info = candidate + ".trashinfo";
        const int fd
            = ::openat(trash.info.get(), info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *why = QStringLiteral("the trash record %1 cannot be made: %2")
                       .arg(shown(join(trash.root, "info/" + info)), systemText(errno));
            return -1;
        }
        struct stat st { };
        if (::fstatat(trash.files.get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ::close(fd);
            ::unlinkat(trash.info.get(), info.constData(), 0);
            continue;
        }
        *chosen = candidate;
        return fd;
    }
    *why = QStringLiteral("the trash %1 holds too many files of this name").arg(shown(trash.root));
    return -1;
}

// A rename into `folder` that never replaces what is there. Returns 0 or the errno.
int moveNoReplace(const Bytes& from, int folder, const Bytes& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the name was found free when it was claimed.
    struct stat st { };
    if (::fstatat(folder, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(AT_FDCWD, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

// Copies a file, or a link as a link, to the new name `to` in `folder`. Returns 0 or the errno;
// nothing is left at `to` on failure.
int copyAcross(const Bytes& from, const struct stat& st, int folder, const Bytes& to)
{
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(from.constData(), target, sizeof target - 1);
        if (n < 0) return errno;
        target[n] = '\0';
        return ::symlinkat(target, folder, to.constData()) == 0 ? 0 : errno;
    }
    if (!S_ISREG(st.st_mode)) return EXDEV; // a pipe or a device node has no contents to carry
    const Fd in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return errno;
    struct stat opened { };
    if (::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return EXDEV;
    // The copy keeps the permission bits, never set-user-ID or set-group-ID.
    const int out
        = ::openat(folder, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, opened.st_mode & 0777);
    if (out < 0) return errno;
    int code = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0) break;
        if (!files::writeAll(out, buffer, size_t(n))) {
            code = errno;
            break;
        }
    }
    if (code == 0 && ::fsync(out) != 0) code = errno;
    if (::close(out) != 0 && code == 0) code = errno;
    if (code != 0) ::unlinkat(folder, to.constData(), 0);
    return code;
}

bool putInTrash(const Trash& trash, const Bytes& file, const struct stat& st, TrashedFile* trashed, QString* why)
{
    // A volume trash records the path from the volume's top, so it still holds when the volume is
    // mounted elsewhere; the home trash records it whole.
    Bytes original = file;
    if (!trash.top.isEmpty()) {
        const Bytes prefix = trash.top.endsWith('/') ? trash.top : trash.top + '/';
        if (file.startsWith(prefix)) original = file.mid(prefix.size());
    }
    Bytes name;
    const int fd = claimName(trash, nameOf(file), &name, why);
    if (fd < 0) return false;
    const Bytes info = name + ".trashinfo";
    const Bytes text = record(original);
    bool written = files::writeAll(fd, text.constData(), size_t(text.size())) && ::fsync(fd) == 0;
    int code = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlinkat(trash.info.get(), info.constData(), 0);
        *why = QStringLiteral("the trash record %1 cannot be written: %2")
                   .arg(shown(join(trash.root, "info/" + info)), systemText(code));
        return false;
    }
    code = moveNoReplace(file, trash.files.get(), name);
    // Only the home trash takes files from other volumes: copied, then the original removed.
    if (code == EXDEV && trash.top.isEmpty()) {
        code = copyAcross(file, st, trash.files.get(), name);
        if (code == 0 && ::unlink(file.constData()) != 0) {
            code = errno;
            ::unlinkat(trash.files.get(), name.constData(), 0);
        }
    }
    if (code != 0) {
        ::unlinkat(trash.info.get(), info.constData(), 0);
        *why = QStringLiteral("%1 cannot be moved into the trash %2: %3")
                   .arg(shown(file), shown(trash.root), systemText(code));
        return false;
    }
    if (trashed) *trashed = {QFile::decodeName(trash.root), QFile::decodeName(name)};
    return true;
}

} // namespace

QString homeTrashFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

bool moveToTrash(const QString& path, TrashedFile* trashed, QString* why)
{
    return moveToTrash(path, TrashPlaces {}, trashed, why);
}

bool moveToTrash(const QString& path, const TrashPlaces& places, TrashedFile* trashed, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const Bytes given = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat st { };
    if (::lstat(given.constData(), &st) != 0) return fail(shown(given) + QStringLiteral(": ") + systemText(errno));
    if (S_ISDIR(st.st_mode)) return fail(shown(given) + QStringLiteral(" is a folder"));
    // The folder's real place; the name itself is kept, so a link goes to the trash, not its target.
    char real[PATH_MAX];
    if (!::realpath(parentOf(given).constData(), real))
        return fail(shown(parentOf(given)) + QStringLiteral(": ") + systemText(errno));
    const Bytes folder(real);
    const Bytes file = join(folder, nameOf(given));

    const Bytes home = QFile::encodeName(places.homeTrash.isEmpty() ? homeTrashFolder() : places.homeTrash);
    Bytes top;
    if (!places.volumeTop.isEmpty()) {
        top = QFile::encodeName(QDir::cleanPath(places.volumeTop));
    } else {
        dev_t fileDevice = 0, homeDevice = 0;
        if (deviceOf(folder, &fileDevice) && deviceOf(home, &homeDevice) && fileDevice != homeDevice)
            top = volumeTopOf(folder);
    }
    if (!top.isEmpty()) {
        Trash volume {join(top, ".Trash-" + Bytes::number(uint(::geteuid()))), top, Fd(), Fd()};
        QString passedOver;
        if (openTrash(volume, &passedOver) && putInTrash(volume, file, st, trashed, &passedOver)) return true;
        qCInfo(lcTrash).noquote() << "the volume's trash is not used:" << passedOver;
    }
    QString reason;
    Trash homeTrash {home, {}, Fd(), Fd()};
    if (!openTrash(homeTrash, &reason) || !putInTrash(homeTrash, file, st, trashed, &reason)) return fail(reason);
    return true;
}

} // namespace app

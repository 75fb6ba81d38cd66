// Browser processes: the executable, its flags, fork and exec with the debugging pipe on fds 3
// and 4, and the end of a process group with reaping and profile removal.
#include "browser_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

Q_LOGGING_CATEGORY(lcBrowser, "tavrine.pagecapture.browser", QtWarningMsg)

namespace pagecapture {

namespace {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// A descriptor at or above `minimum`, close-on-exec, so that the child can move it to 3 or 4
// without clobbering the other one.
int moveHigh(int fd, int minimum)
{
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, minimum);
    ::close(fd);
    return high;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

// Removes `name` in the folder `parentFd` and, when it is a folder, everything in it. Never
// follows a symbolic link: a link is removed as the link it is, and a folder is only entered
// through a descriptor opened without following one, so a link swapped in meanwhile is refused.
bool removeTreeAt(int parentFd, const char* name, int depth)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
    if (depth > 64) return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names)
        ok = removeTreeAt(fd, n.c_str(), depth + 1) && ok;
    ::closedir(dir);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && ok;
}

// Removes a folder this program made, given by its full path (see removeTreeAt).
bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray parent = QFile::encodeName(info.absolutePath());
    const int fd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = removeTreeAt(fd, QFile::encodeName(info.fileName()).constData(), 0);
    ::close(fd);
    return ok;
}

// A folder only this user can enter: created 0700 when missing; an existing one must be a real
// folder (not a link) owned by this user, and is closed to others if it was not.
bool makePrivateFolder(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = QStringLiteral("Cannot create the folder %1: %2").arg(path, errnoText(errno));
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (fd >= 0) ::close(fd);
        if (error) *error = QStringLiteral("The folder %1 is not a folder of this user").arg(path);
        return false;
    }
    const bool ok = (st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok && error) *error = QStringLiteral("Cannot close the folder %1 to others").arg(path);
    return ok;
}

// Where a browser's own temporary folder (its single-instance socket) lives: the profile's
// "SingletonSocket" link points into it. Only a folder directly in the temporary folder counts.
QString singletonFolderOf(const QString& profileDir)
{
    const QFileInfo link(profileDir + QStringLiteral("/SingletonSocket"));
    if (!link.isSymLink()) return {};
    const QString folder = QFileInfo(link.symLinkTarget()).absolutePath();
    const QFileInfo info(folder);
    if (QDir(info.absolutePath()) != QDir(QDir::tempPath())) return {};
    if (!info.fileName().startsWith(QLatin1String("org.chromium.Chromium."))) return {};
    return folder;
}

// Removes the entries `prefix` + "<pid>-..." of `folder` whose process is gone. Only real
// folders of this user are removed, and never through a link.
void sweepFolder(const QString& folder, const QString& prefix)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    const QByteArray pre = QFile::encodeName(prefix);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(pre)) continue;
        bool ok = false;
        const int pid = name.mid(pre.size()).split('-').value(0).toInt(&ok);
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue; // its owner still runs
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        stale.push_back(name.toStdString());
    }
    for (const std::string& name : stale)
        removeTreeAt(fd, name.c_str(), 0);
    ::closedir(dir);
}

} // namespace

QString profileFolderPrefix()
{
    return QStringLiteral("tavrine-capture-");
}

QString browserTempPrefix()
{
    return QStringLiteral("tavrine-tmp-");
}

QString profileRoot(QString* error)
{
    // The session's runtime folder is private to the user by definition; else a folder of our
    // own in the user's cache folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        struct stat st;
        if (::stat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 077) == 0) {
            const QString root = runtime + QStringLiteral("/tavrine-capture");
            if (makePrivateFolder(root, error)) return root;
            return {};
        }
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache + QStringLiteral("/tavrine-pro"))) {
        if (error) *error = QStringLiteral("Cannot create a folder for the browser profiles in %1").arg(cache);
        return {};
    }
    const QString root = cache + QStringLiteral("/tavrine-pro/capture-profiles");
    if (makePrivateFolder(root, error)) return root;
    return {};
}

QString findBrowserExecutable(QString* error)
{
    const QByteArray fromEnv = qgetenv("CHROMIUM");
    if (!fromEnv.isEmpty()) {
        const QString path = QString::fromLocal8Bit(fromEnv);
        if (isExecutableFile(path)) return path;
        const QString onPath = QStandardPaths::findExecutable(path);
        if (!onPath.isEmpty()) return onPath;
        if (error) *error = QStringLiteral("Chromium not found at %1 (CHROMIUM)").arg(path);
        return {};
    }
    const QString standard = QStringLiteral("/usr/lib/chromium/chromium");
    if (isExecutableFile(standard)) return standard;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (!onPath.isEmpty()) return onPath;
    if (error) *error = QStringLiteral("Chromium not found: install chromium or set CHROMIUM");
    return {};
}

QStringList browserArguments(const QString& profileDir)
{
    QStringList args = {
        QStringLiteral("--headless"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--hide-scrollbars"),
        QStringLiteral("--mute-audio"),
        // A capture tab is never in front; it must render and run timers all the same.
        QStringLiteral("--disable-background-timer-throttling"),
        QStringLiteral("--disable-renderer-backgrounding"),
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--use-mock-keychain"),
        // Same colours on every machine: pixel checks and users' comparisons rely on it.
        QStringLiteral("--force-color-profile=srgb"),
        // Nobody types in a capture window's address bar, yet each window preloaded the bar's
        // suggestion popups as pages of their own: a renderer or two per window, with four tabs
        // in a browser a third of its memory and a sixth of its CPU time per capture.
        QStringLiteral("--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup"),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + profileDir,
    };
    // The browser refuses to start as root with its sandbox on.
    if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");
    return args;
}

bool launchBrowser(const QString& executable, BrowserProcess* out, QString* error)
{
    const QString root = profileRoot(error);
    if (root.isEmpty()) return false;
    const QByteArray templ = QFile::encodeName(
        root + QLatin1Char('/') + profileFolderPrefix() + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    std::vector<char> dirName(templ.begin(), templ.end());
    dirName.push_back('\0');
    if (!::mkdtemp(dirName.data())) {
        if (error)
            *error = QStringLiteral("Cannot create a browser profile folder: %1")
                         .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const QString profileDir = QString::fromLocal8Bit(dirName.data());

    int toBrowser[2], fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0) {
        removeTree(profileDir);
        if (error) *error = QStringLiteral("Cannot create the browser pipe");
        return false;
    }
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        removeTree(profileDir);
        if (error) *error = QStringLiteral("Cannot create the browser pipe");
        return false;
    }
    const int childRead = moveHigh(toBrowser[0], 10);
    const int childWrite = moveHigh(fromBrowser[1], 10);
    // High as well: opened where 3 or 4 is free, it would be overwritten by the pipe in the child
    // before it reaches 0-2, and the browser's log lines would go into the pipe among the replies.
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int devNull = nullFd >= 0 ? moveHigh(nullFd, 10) : -1;
    // Larger pipe buffers: a screenshot is megabytes; fewer wake-ups on both sides.
    ::fcntl(fromBrowser[0], F_SETPIPE_SZ, 1 << 20);

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    const QByteArray exe = executable.toLocal8Bit();
    std::vector<QByteArray> argStore;
    argStore.push_back(exe);
    for (const QString& a : browserArguments(profileDir))
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The browser's own temporary files (its single-instance folder among them) go into a private
    // folder of their own that leaves with the browser, even when the browser is ended before it
    // links them from its profile. It stays in the temporary folder: socket paths must be short.
    const QByteArray tempTempl = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + browserTempPrefix()
        + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    std::vector<char> tempName(tempTempl.begin(), tempTempl.end());
    tempName.push_back('\0');
    QByteArray tempDir;
    // The browser's socket lives two levels below it; a socket path has at most 107 bytes.
    constexpr size_t kSocketTail = sizeof("/org.chromium.Chromium.XXXXXX/SingletonSocket");
    if (tempTempl.size() + kSocketTail < 108 && ::mkdtemp(tempName.data())) tempDir = QByteArray(tempName.data());
    // What the browser would write into the user's own folders (its crash report database in the
    // configuration folder, caches, the settings database in the runtime folder) stays in its
    // profile and goes with it.
    std::vector<QByteArray> own;
    for (const char* name : {".config", ".cache"}) {
        const QByteArray folder = QFile::encodeName(profileDir) + '/' + name;
        ::mkdir(folder.constData(), 0700);
        own.push_back(folder);
    }
    std::vector<QByteArray> envStore = {
        QByteArrayLiteral("XDG_CONFIG_HOME=") + own[0],
        QByteArrayLiteral("XDG_CACHE_HOME=") + own[1],
        QByteArrayLiteral("GSETTINGS_BACKEND=memory"),
    };
    if (!tempDir.isEmpty()) envStore.push_back(QByteArrayLiteral("TMPDIR=") + tempDir);
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced = name == "XDG_CONFIG_HOME=" || name == "XDG_CACHE_HOME=" || name == "GSETTINGS_BACKEND="
            || (name == "TMPDIR=" && !tempDir.isEmpty());
        if (!replaced) envStore.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool quiet = qEnvironmentVariableIsEmpty("TAVRINE_CAPTURE_DEBUG");
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127); // the parent died before the signal was armed
        ::setpgid(0, 0);
        // A capture browser never outranks the program: where it could (with the right to raise
        // priorities, as when run by root) it would lift its own threads above the window's and
        // stall it while every core renders pages. It runs a few steps below the program, as
        // background work does, so that the window's thread is scheduled soon when it wakes up
        // among the browsers' hundreds of threads.
        ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        const rlimit noRaise {0, 0};
        ::setrlimit(RLIMIT_NICE, &noRaise);
        (void)::nice(kBrowserNiceSteps);
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::dup2(childRead, 3) < 0 || ::dup2(childWrite, 4) < 0) ::_exit(127);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            if (quiet) {
                ::dup2(devNull, 1);
                ::dup2(devNull, 2);
            }
        }
        // Every other descriptor of the host stays out of the browser.
        if (::close_range(5, ~0U, 0) != 0)
            for (int fd = 5; fd < 4096; ++fd)
                ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::close(childRead);
    ::close(childWrite);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(toBrowser[1]);
        ::close(fromBrowser[0]);
        removeTree(profileDir);
        if (!tempDir.isEmpty()) removeTree(QFile::decodeName(tempDir));
        if (error)
            *error = QStringLiteral("Cannot start the browser: %1").arg(QString::fromLocal8Bit(strerror(forkErrno)));
        return false;
    }
    // Also from this side: the child may not have run setpgid yet when we signal its group.
    ::setpgid(pid, pid);
    out->pid = pid;
    out->writeFd = toBrowser[1];
    out->readFd = fromBrowser[0];
    out->profileDir = profileDir;
    out->tempDir = QFile::decodeName(tempDir);
    qCDebug(lcBrowser) << "browser started, pid" << pid;
    return true;
}

bool processHasExited(pid_t pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

QString exitDescription(pid_t pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (pid <= 0 || ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return {};
    if (info.si_code == CLD_EXITED) return QStringLiteral("status %1").arg(info.si_status);
    return QStringLiteral("signal %1").arg(info.si_status);
}

void endBrowser(BrowserProcess& b, int graceMs)
{
    if (b.writeFd >= 0) ::close(b.writeFd);
    if (b.readFd >= 0) ::close(b.readFd);
    b.writeFd = b.readFd = -1;
    if (b.pid > 0) {
        for (int waited = 0; waited < graceMs && !processHasExited(b.pid); waited += 10)
            ::usleep(10000);
        // The leader is not reaped yet, so its group id cannot have been reused: the whole group
        // (renderers, helpers) goes at once.
        ::kill(-b.pid, SIGKILL);
        ::kill(b.pid, SIGKILL);
        int status = 0;
        while (::waitpid(b.pid, &status, 0) < 0 && errno == EINTR) { }
        b.pid = -1;
    }
    if (!b.profileDir.isEmpty()) {
        // What the browser made outside its profile goes with it: its single-instance folder.
        const QString singleton = singletonFolderOf(b.profileDir);
        if (!singleton.isEmpty()) {
            struct stat st;
            const QByteArray name = QFile::encodeName(singleton);
            if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
                removeTree(singleton);
        }
        removeTree(b.profileDir);
        b.profileDir.clear();
    }
    if (!b.tempDir.isEmpty()) {
        removeTree(b.tempDir);
        b.tempDir.clear();
    }
}

void sweepStaleProfiles()
{
    const QString root = profileRoot(nullptr);
    if (!root.isEmpty()) sweepFolder(root, profileFolderPrefix());
    // Profiles that earlier versions kept in the shared temporary folder.
    sweepFolder(QDir::tempPath(), profileFolderPrefix());
    sweepFolder(QDir::tempPath(), browserTempPrefix());
}

} // namespace pagecapture

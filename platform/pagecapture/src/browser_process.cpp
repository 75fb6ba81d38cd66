// Browser processes: the executable, its flags, fork and exec with the debugging pipe on fds 3
// and 4, and the end of a process group with reaping and profile removal.
#include "browser_process.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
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

} // namespace

QString profileFolderPrefix()
{
    return QStringLiteral("tavrine-capture-");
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
    const QByteArray templ
        = QDir(QDir::tempPath())
              .filePath(profileFolderPrefix() + QString::number(::getpid()) + QStringLiteral("-XXXXXX"))
              .toLocal8Bit();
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
        QDir(profileDir).removeRecursively();
        if (error) *error = QStringLiteral("Cannot create the browser pipe");
        return false;
    }
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        QDir(profileDir).removeRecursively();
        if (error) *error = QStringLiteral("Cannot create the browser pipe");
        return false;
    }
    const int childRead = moveHigh(toBrowser[0], 10);
    const int childWrite = moveHigh(fromBrowser[1], 10);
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
    const bool quiet = qEnvironmentVariableIsEmpty("TAVRINE_CAPTURE_DEBUG");
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127); // the parent died before the signal was armed
        ::setpgid(0, 0);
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
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::close(childRead);
    ::close(childWrite);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(toBrowser[1]);
        ::close(fromBrowser[0]);
        QDir(profileDir).removeRecursively();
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
        QDir(b.profileDir).removeRecursively();
        b.profileDir.clear();
    }
}

void sweepStaleProfiles()
{
    const QDir temp(QDir::tempPath());
    const QString prefix = profileFolderPrefix();
    const auto entries = temp.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const QString rest = name.mid(prefix.size());
        bool ok = false;
        const int pid = rest.section(QLatin1Char('-'), 0, 0).toInt(&ok);
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue; // its owner still runs
        QDir(temp.filePath(name)).removeRecursively();
    }
}

} // namespace pagecapture

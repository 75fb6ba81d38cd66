// Starting, ending and reaping headless browser processes, and their temporary profiles.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace pagecapture {

/// One started browser: its process (leader of its own process group), our ends of its
/// debugging pipe, and its private profile folder.
struct BrowserProcess {
    pid_t pid = -1;
    int writeFd = -1; ///< commands to the browser (its fd 3)
    int readFd = -1; ///< replies and events from it (its fd 4)
    QString profileDir;
    /// The browser's own temporary folder (its TMPDIR): short, private, removed with the browser.
    QString tempDir;
};

/// How far below the program a capture browser runs (its nice value is the program's plus this).
constexpr int kBrowserNiceSteps = 5;

/// The browser to run: the CHROMIUM environment variable, else /usr/lib/chromium/chromium, else
/// "chromium" on PATH. Empty with a reason in `error` when there is none.
QString findBrowserExecutable(QString* error);

/// The command line flags of a capture browser (without the executable).
QStringList browserArguments(const QString& profileDir);

/// Starts the browser with a fresh profile. It dies with this process (parent-death signal) and
/// leads a process group of its own so that its helpers can be ended with it.
bool launchBrowser(const QString& executable, BrowserProcess* out, QString* error);

/// True once the process has exited (it is not reaped by this).
bool processHasExited(pid_t pid);
/// How the process ended ("status 1", "signal 9"), or "" while it runs (it is not reaped by this).
QString exitDescription(pid_t pid);

/// Ends the browser and every process of its group, reaps it and removes its profile folder and
/// the single-instance folder it made in the temporary folder.
/// Waits up to `graceMs` for it to exit on its own first (after a close command was sent).
/// Closes the descriptors still open in `b`.
void endBrowser(BrowserProcess& b, int graceMs);

/// Removes the profile folders left by processes of this program that no longer exist: only real
/// folders of this user, never through a symbolic link.
void sweepStaleProfiles();

/// Name prefix of the profile folders.
QString profileFolderPrefix();
/// The name prefix of the browsers' own temporary folders in the temporary folder.
QString browserTempPrefix();

/// The private folder (0700, of this user) that holds the profiles: "tavrine-capture" in
/// $XDG_RUNTIME_DIR, else "tavrine-pro/capture-profiles" in the user's cache folder. Empty with a
/// reason when it cannot be made private.
QString profileRoot(QString* error);

} // namespace pagecapture

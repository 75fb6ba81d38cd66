// Test helpers around the capture component: one object driven through its dispatch interface
// with every event recorded, and a look at this process's browser children and profiles.
#pragma once

#include "pagegrab_typelib.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTest>

#include <sys/types.h>
#include <vector>

namespace testcapture {

struct StatusEvent {
    QString text;
    int code;
};

class CaptureDriver {
public:
    CaptureDriver();
    ~CaptureDriver() { release(); }
    CaptureDriver(const CaptureDriver&) = delete;
    CaptureDriver& operator=(const CaptureDriver&) = delete;

    automation::Dispatch& object() { return m_object; }
    void call(automation::DispId id, std::initializer_list<automation::Variant> args) { m_object.call(id, args); }
    void setTimeout(int ms) { call(typelib::pagegrab::id("SetTimeOut"), {automation::Variant(int32_t(ms))}); }

    /// SnapUrl, without waiting.
    void start(const QString& url, const QString& target = QStringLiteral("*"));
    /// Waits (pumping events) for a final status; true when one came.
    bool waitFinal(int ms = 25000);
    /// SnapUrl, the wait for a final status, and a short further wait that would show a second one.
    int capture(const QString& url, const QString& target = QStringLiteral("*"), int waitMs = 25000);

    /// Disconnects and drops the object.
    void release();

    int finalCount() const;
    int finalCode() const; ///< 0 when none
    QString finalText() const;
    const std::vector<StatusEvent>& statuses() const { return m_statuses; }
    const std::vector<int>& progress() const { return m_progress; }
    int eventCount() const { return int(m_statuses.size() + m_progress.size()); }

    QByteArray imageBytes(const QString& format = QStringLiteral("*.jpg"));
    QByteArray thumbBytes(const QString& format, int cx, int cy, bool keepRatio);
    int errorCode();

private:
    automation::Dispatch m_object;
    automation::EventBinding m_events;
    std::vector<StatusEvent> m_statuses;
    std::vector<int> m_progress;
};

/// Registers the built component in this test's private registry (once per process).
void registerComponent();

/// Processes whose parent is this process.
struct ChildProcess {
    pid_t pid;
    char state; ///< 'Z' for a zombie
    QString name;
};
std::vector<ChildProcess> childProcesses();
/// Where the browsers' profiles should live: "tavrine-capture" in a private $XDG_RUNTIME_DIR,
/// else "tavrine-pro/capture-profiles" in the user's cache folder.
QString expectedProfileRoot();
/// Browser profile folders of this process, in the profile folder or the temporary folder.
int profileFolderCount();

QImage decode(const QByteArray& bytes);

} // namespace testcapture

// Capture test helpers.
#include "capture_driver.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <unistd.h>

namespace testcapture {

using namespace automation;
namespace tl = typelib::pagegrab;

void registerComponent()
{
    // The flag is set only after the assertion passes, so after a failed registration the next
    // driver tries again.
    static bool done = false;
    if (done) return;
    CreateError why;
    // The shared library is looked for next to the test binaries; `why` carries the failure text
    // into the assertion message.
    const HRESULT h = registerLibrary((testenv::binDir() + QStringLiteral("/pagegrab.so")).toStdString(), &why);
    ASSERT_EQ(h, S_OK) << why.message;
    done = true;
}

CaptureDriver::CaptureDriver()
{
    registerComponent();
    m_object = Dispatch::create(tl::kProgId);
    // Handlers are keyed by argument position: event 0 records a progress number, and event 1
    // records a text with its code. Both capture `this`, which stays valid because the driver
    // cannot be copied.
    m_events.onPosition(0, [this](std::span<Variant> a) { m_progress.push_back(a[0].toInt32()); });
    m_events.onPosition(1, [this](std::span<Variant> a) { m_statuses.push_back({a[0].toQString(), a[1].toInt32()}); });
    EXPECT_EQ(m_events.connect(m_object.get()), S_OK);
}

void CaptureDriver::release()
{
    // Disconnecting before reset means no handler runs for an object that is being dropped.
    m_events.disconnect();
    m_object.reset();
}

void CaptureDriver::start(const QString& url, const QString& target)
{
    // Both logs are emptied, so the final* queries describe only this capture.
    m_statuses.clear();
    m_progress.clear();
    call(tl::id("SnapUrl"), {Variant(url), Variant(target)});
}

bool CaptureDriver::waitFinal(int ms)
{
    // qWaitFor pumps events so that the handlers run. It returns true as soon as a nonzero status
    // arrives, and false at the time-out.
    return QTest::qWaitFor([this] { return finalCount() > 0; }, ms);
}

int CaptureDriver::capture(const QString& url, const QString& target, int waitMs)
{
    start(url, target);
    // The result is ignored: if no final status came, finalCode gives 0.
    waitFinal(waitMs);
    QTest::qWait(150); // a second final status would show here
    return finalCode();
}

int CaptureDriver::finalCount() const
{
    int n = 0;
    // Only nonzero codes count as final; code 0 statuses are notes. For ("Captured in memory
    // succeeded", 0) followed by (x, 1), the count is 1.
    for (const StatusEvent& s : m_statuses)
        n += s.code != 0;
    return n;
}

int CaptureDriver::finalCode() const
{
    // Returns the first final code, not the last.
    for (const StatusEvent& s : m_statuses)
        if (s.code != 0) return s.code;
    return 0;
}

QString CaptureDriver::finalText() const
{
    for (const StatusEvent& s : m_statuses)
        if (s.code != 0) return s.text;
    return {};
}

QByteArray CaptureDriver::imageBytes(const QString& format)
{
    const Variant v = m_object.call(tl::id("GetImageBytes"), {Variant(format)});
    const auto bytes = v.toBytes();
    // The returned bytes are copied into a QByteArray; an empty result gives an empty array.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray CaptureDriver::thumbBytes(const QString& format, int cx, int cy, bool keepRatio)
{
    const Variant v = m_object.call(tl::id("GetThumbImageBytes"),
        {Variant(format), Variant(int32_t(cx)), Variant(int32_t(cy)), Variant(int32_t(keepRatio ? 1 : 0))});
    const auto bytes = v.toBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

int CaptureDriver::errorCode()
{
    return m_object.call(tl::id("GetErrorCode")).toInt32();
}

std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> out;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const int pid = e.toInt(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // The stat line reads "pid (name) state ppid …". The name may contain spaces or
        // parentheses, so the last ')' marks its end.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0) continue;
        // Skipping ") " leaves the state in rest[0] and the parent pid in rest[1]: "1234 (chrome)
        // S 999" gives "S" and "999".
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[1].toInt() != self) continue;
        out.push_back(
            {pid, rest[0].isEmpty() ? '?' : rest[0][0], QString::fromLatin1(stat.mid(open + 1, close - open - 1))});
    }
    return out;
}

QString expectedProfileRoot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only if it is a directory owned by the effective user with no
    // group or other permission bits. Mode 0700 passes; mode 0755 falls through to the cache
    // folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).ownerId() == ::geteuid()
        && (QFileInfo(runtime).permissions()
               & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                   | QFile::ExeOther))
            == 0)
        return runtime + QStringLiteral("/tavrine-capture");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // XDG_CACHE_HOME is used when set, else ~/.cache.
    return (cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache)
        + QStringLiteral("/tavrine-pro/capture-profiles");
}

int profileFolderCount()
{
    // The prefix carries this process's pid, so profile folders of other processes are not
    // counted.
    const QString prefix = QStringLiteral("tavrine-capture-%1-").arg(::getpid());
    int n = 0;
    for (const QString& folder : {QDir::tempPath(), expectedProfileRoot()})
        n += int(QDir(folder).entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot).size());
    return n;
}

QImage decode(const QByteArray& bytes)
{
    QImage image;
    // The load result is ignored; for bytes that cannot be decoded, the image stays null.
    image.loadFromData(bytes);
    return image;
}

} // namespace testcapture

// A scripted page capture component for the batch tests: registered under the capture component's
// own ProgID, it renders nothing and reports what the address asks for, from the event loop, like
// the real one does:
//   fake://ok[/ms]        progress, an informational status, then success (after ms milliseconds)
//   fake://code/N[/ms]    the final code N
//   fake://never          progress and an informational status, no final code
//   fake://hold           progress and an informational status; success once ReleaseHeld is called
//   fake://empty          success, but no image bytes
//   fake://garbage        success, with bytes that are no image
//   fake://refuse         SnapUrl itself fails
//   fake://file/DIR       success, with the fixed bytes of DIR/page.jpg (full size) and
//                         DIR/thumb.jpg (thumbnail, whatever size is asked)
// Full-size images are 200 x 150; thumbnails cx x cy. Every call is logged; the log is read
// through the extra property Log of any instance. The extra method ReleaseHeld finishes every
// held capture (a page that answers when the test says so, on the test's clock).
#include "automation/component.h"
#include "automation/events.h"
#include "pagegrab_typelib.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <array>
#include <mutex>
#include <set>

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

constexpr DispId kLog = 0x7001;
constexpr DispId kClearLog = 0x7002;
constexpr DispId kReleaseHeld = 0x7003;

constexpr auto makeMembers()
{
    std::array<MemberDesc, std::size(tl::kMembers) + 3> members {};
    for (size_t i = 0; i < std::size(tl::kMembers); ++i)
        members[i] = tl::kMembers[i];
    members[std::size(tl::kMembers)] = {"Log", kLog, kPropGet, "", "text"};
    members[std::size(tl::kMembers) + 1] = {"ClearLog", kClearLog, kMethod, "", ""};
    members[std::size(tl::kMembers) + 2] = {"ReleaseHeld", kReleaseHeld, kMethod, "", ""};
    return members;
}
constexpr auto kMembers = makeMembers();
constexpr InterfaceDesc kInterface {"IPageCapture", tl::kIid, kMembers};
constexpr CoClassDesc kClass {"PageCapture", tl::kClsid, tl::kProgId, "Scripted page capture", &kInterface,
    &tl::kEventInterface, "PAGEGRAB", tl::kLibId, 1, 0};

ModuleState g_module;
std::string g_log;
// The batch reads finished captures on its rendering threads.
std::mutex g_logLock;
class FakeCapture;
std::set<FakeCapture*> g_held;

QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class FakeCapture final : public EventSourceObject {
public:
    FakeCapture()
        : EventSourceObject(kInterface, tl::kEventInterface, "PAGEGRAB.PageCapture")
    {
    }
    ~FakeCapture() override { g_held.erase(this); }

    void finishHeld()
    {
        g_held.erase(this);
        m_code = 1;
        events().fire(tl::eventId("OnStatus"), {Variant("Captured in memory succeeded"), Variant(int32_t(1))});
    }

protected:
    HRESULT invokeMember(const MemberInfo& m, uint16_t, CallArgs& args, Variant& result) override
    {
        const DispId id = m.desc->id;
        if (id == kLog) {
            std::lock_guard guard(g_logLock);
            result = Variant(g_log);
            return S_OK;
        }
        if (id == kClearLog) {
            std::lock_guard guard(g_logLock);
            g_log.clear();
            return S_OK;
        }
        if (id == kReleaseHeld) {
            for (FakeCapture* held : std::set<FakeCapture*>(g_held))
                if (g_held.count(held)) held->finishHeld();
            return S_OK;
        }
        std::string line(m.desc->name);
        for (size_t i = 0; i < args.size(); ++i)
            line += (i ? "," : " ") + args[i].toString();
        {
            std::lock_guard guard(g_logLock);
            g_log += line + "\n";
        }
        switch (id) {
        case tl::id("SnapUrl"):
            if (QUrl(args.qtext(0)).host() == QLatin1String("refuse")) return fail(E_FAIL, "Refused to start");
            start(args.qtext(0));
            return S_OK;
        case tl::id("GetErrorCode"):
            result = Variant(m_code);
            return S_OK;
        case tl::id("GetImageBytes"):
            result = image(200, 150, true);
            return S_OK;
        case tl::id("GetThumbImageBytes"):
            result = image(args.i4(1), args.i4(2), false);
            return S_OK;
        default:
            return S_OK; // settings: accepted and logged
        }
    }

private:
    Variant image(int w, int h, bool full) const
    {
        if (m_code != 1 || m_kind == "empty") return Variant(std::vector<uint8_t>());
        if (m_kind == "garbage")
            return Variant(std::vector<uint8_t> {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'});
        QByteArray b;
        if (m_kind == "file") {
            QFile file(m_folder + (full ? QStringLiteral("/page.jpg") : QStringLiteral("/thumb.jpg")));
            if (file.open(QIODevice::ReadOnly)) b = file.readAll();
        } else {
            b = jpeg(std::max(w, 1), std::max(h, 1));
        }
        return Variant(std::vector<uint8_t>(b.begin(), b.end()));
    }

    void start(const QString& address)
    {
        const QUrl url(address);
        m_kind = url.host().toStdString();
        m_folder = url.path();
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        int final = 1, delay = 0;
        if (m_kind == "code") {
            final = parts.value(0).toInt();
            delay = parts.value(1).toInt();
        } else {
            delay = parts.value(0).toInt();
        }
        m_code = 0;
        QTimer::singleShot(delay, &m_context, [this, final] {
            if (!events().fire(tl::eventId("OnProgress"), {Variant(int32_t(45))})) return;
            if (!events().fire(tl::eventId("OnStatus"), {Variant("Loading page"), Variant(int32_t(0))})) return;
            if (m_kind == "never") return;
            if (m_kind == "hold") {
                g_held.insert(this);
                return;
            }
            m_code = final;
            events().fire(tl::eventId("OnStatus"),
                {Variant(final == 1 ? "Captured in memory succeeded" : "Capture failed"), Variant(int32_t(final))});
        });
    }

    QObject m_context; // its timers go with the object
    std::string m_kind;
    QString m_folder;
    int32_t m_code = 0;
};

const ClassEntry kClasses[] = {{&kClass, &createCounted<FakeCapture>}};

} // namespace

TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)

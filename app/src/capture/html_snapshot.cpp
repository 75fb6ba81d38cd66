// The capture slot.
#include "html_snapshot.h"

#include "pagegrab_typelib.h"

#include "automation/component.h"

#include <QPointer>

#include <chrono>
#include <cmath>

namespace app {

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

// Function-local static, so the replaceable tick source exists before its first use. It starts
// empty, which makes tickCount read the steady clock.
HtmlSnapshot::TickSource& tickSource()
{
    static HtmlSnapshot::TickSource source;
    return source;
}

} // namespace

void HtmlSnapshot::setTickSource(TickSource source)
{
    // An empty function puts the steady clock back in use for every slot.
    tickSource() = std::move(source);
}

uint32_t HtmlSnapshot::tickCount()
{
    if (tickSource()) return tickSource()();
    // Steady-clock milliseconds cut to 32 bits, so the count wraps about every 49.7 days.
    // ElapsedTime's unsigned subtraction absorbs that wrap.
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

QString HtmlSnapshot::statusTextFor(int32_t code)
{
    switch (code) {
    // Negative codes end a capture with a failure, 0 means it is still running, and 1 is success,
    // as Snap1_OnStatus treats them. Any other code gets an empty text.
    case -4:
        return QStringLiteral("Time is out before taking a snapshot");
    case -3:
        return QStringLiteral("Fail to open the URL");
    case -2:
        return QStringLiteral("Fail to save to file");
    case -1:
        return QStringLiteral("Fail to take the snapshot of the page");
    case 0:
        return QStringLiteral("Normal");
    case 1:
        return QStringLiteral("The snapshot is successfully taken");
    default:
        return QString();
    }
}

HtmlSnapshot::HtmlSnapshot(QObject* parent)
    : QObject(parent)
{
    // Events are bound by their position in the capture component's event interface.
    m_events.onPosition(0, [this](std::span<Variant> a) { Snap1_OnProgress(a.empty() ? 0 : a[0].toInt32()); });
    // A status event carries the text first and the code second. Missing arguments become an empty
    // text and code 0, which leaves the capture running.
    m_events.onPosition(1, [this](std::span<Variant> a) {
        Snap1_OnStatus(a.empty() ? QString() : a[0].toQString(), a.size() < 2 ? 0 : a[1].toInt32());
    });
    // Reset throws when no capture object can be made. By then it has already disconnected events
    // and emptied Snap1, so the slot is left without an object.
    try {
        Reset();
    } catch (const AutomationError&) {
        // Loaded without a capture object; the fields are those of a free slot.
        m_statusCode = 0;
        // Same field values as Reset sets, so the slot reads as free even without an object. Every
        // forwarded call will then throw.
        m_finished = m_busy = m_success = false;
        m_ready = true;
        m_startTick = tickCount();
    }
}

HtmlSnapshot::~HtmlSnapshot()
{
    // Disconnects first, so no event reaches this object while its members are being destroyed.
    m_events.disconnect();
}

void HtmlSnapshot::Reset()
{
    // Events are cut before the old object is dropped, so a late event from it cannot change the
    // fields of the new capture.
    m_events.disconnect();
    Snap1.reset();
    ComPtr<IDispatch> object;
    CreateError why;
    const HRESULT h = createInstance(tl::kProgId, &object, &why);
    // The throw happens before any field is touched, so on failure the flags of the previous
    // capture remain while Snap1 stays empty.
    if (failed(h) || !object) throw AutomationError(ErrorInfo {h, why.message, "HtmlSnapshot"});
    Snap1 = Dispatch(std::move(object));
    m_events.connect(Snap1.get());
    m_statusCode = 0;
    m_finalText.clear();
    m_finished = m_busy = m_success = false;
    m_ready = true;
    m_startTick = tickCount();
    m_listItem = nullptr;
}

Dispatch HtmlSnapshot::HandOverCaptureObject(Dispatch replacement)
{
    // The fresh object is created before anything is swapped. A failed creation therefore throws
    // with the slot's own object and event binding untouched.
    if (!replacement) {
        ComPtr<IDispatch> object;
        CreateError why;
        const HRESULT h = createInstance(tl::kProgId, &object, &why);
        if (failed(h) || !object) throw AutomationError(ErrorInfo {h, why.message, "HtmlSnapshot"});
        replacement = Dispatch(std::move(object));
    }
    m_events.disconnect();
    Dispatch given = std::move(Snap1);
    Snap1 = std::move(replacement);
    m_events.connect(Snap1.get());
    // Snap1 is non-empty here, so Recycle only clears the per-capture fields and never calls
    // Reset.
    Recycle();
    return given;
}

std::vector<uint8_t> HtmlSnapshot::capturedBytes(
    Dispatch& capture, bool fullSize, int32_t cx, int32_t cy, int32_t bRemainRatio)
{
    try {
        // Bytes are requested only when the object reports code 1 (success). Any other code, an
        // empty handle, or an automation error gives an empty vector.
        if (!capture || capture.call(tl::id("GetErrorCode")).toInt32() != 1) return {};
        // The format argument is always "*.jpg". A thumbnail also passes the size and the
        // keep-ratio flag.
        const Variant result = fullSize
            ? capture.call(tl::id("GetImageBytes"), {Variant(QStringLiteral("*.jpg"))})
            : capture.call(tl::id("GetThumbImageBytes"),
                {Variant(QStringLiteral("*.jpg")), Variant(cx), Variant(cy), Variant(bRemainRatio)});
        HRESULT h = S_OK;
        std::vector<uint8_t> bytes = result.toBytes(&h);
        if (failed(h)) return {};
        return bytes;
    } catch (const AutomationError&) {
        return {};
    }
}

void HtmlSnapshot::Recycle()
{
    // Without an object, the slot falls back to Reset, which can throw just as it does there.
    if (!Snap1) {
        Reset();
        return;
    }
    // Clears the same fields as Reset but keeps the object and its event binding. Progress and the
    // row properties are not cleared.
    m_statusCode = 0;
    m_finalText.clear();
    m_finished = m_busy = m_success = false;
    m_ready = true;
    m_startTick = tickCount();
    m_listItem = nullptr;
}

Variant HtmlSnapshot::forward(DispId id, std::initializer_list<Variant> args)
{
    // A slot without an object fails every forwarded call with a pointer error instead of
    // dereferencing an empty handle.
    if (!Snap1) throw AutomationError(ErrorInfo {E_POINTER, "Object variable not set", "HtmlSnapshot"});
    return Snap1.call(id, args);
}

void HtmlSnapshot::SnapUrl(const QString& strURL, const QString& strPicFile)
{
    // The new capture's state is set before the call is made, so an event raised while SnapUrl is
    // running finds the slot busy, not finished.
    m_statusCode = 0;
    m_finalText.clear();
    m_finished = false;
    m_busy = true;
    m_success = false;
    m_startTick = tickCount();
    forward(tl::id("SnapUrl"), {Variant(strURL), Variant(strPicFile)});
}

void HtmlSnapshot::Snap1_OnStatus(const QString& strStatus, int32_t nCode)
{
    // After a final status, later status events are dropped, so Done is emitted at most once per
    // capture.
    if (m_finished) return;
    // A handler connected to OnStatus may delete this slot. The guard notices this, and the code
    // returns before touching any member.
    const QPointer<HtmlSnapshot> self(this);
    emit OnStatus(strStatus, nCode);
    if (!self) return; // a handler unloaded the slot
    switch (nCode) {
    case 0:
        m_statusCode = 0;
        break;
    case 1:
        m_finished = true;
        m_busy = false;
        m_success = true;
        m_statusCode = 1;
        break;
    default: // -4 to -1, and any code the component should not send: the capture is over
        m_finished = true;
        m_busy = false;
        m_statusCode = nCode;
        break;
    }
    // Only a final event's text is kept. FailureReason parses it later.
    if (m_finished) m_finalText = strStatus;
    if (m_finished) emit Done();
}

QString HtmlSnapshot::FailureReason() const
{
    // Only the page-taking failure: its reasons (a browser that does not start, a crashed page)
    // are the ones a user can act on, and the other codes' texts already say what went wrong.
    if (m_statusCode != -1) return {};
    // Example: for the text "Fail to take the snapshot of the page (no browser)", head is the
    // code's text plus " (". mid then drops head and the trailing ')', which leaves "no browser".
    const QString head = statusTextFor(m_statusCode) + QStringLiteral(" (");
    if (!m_finalText.startsWith(head) || !m_finalText.endsWith(QLatin1Char(')'))) return {};
    return m_finalText.mid(head.size(), m_finalText.size() - head.size() - 1);
}

void HtmlSnapshot::Snap1_OnProgress(int32_t nPos)
{
    m_progress = nPos;
    emit OnProgress(nPos);
}

int32_t HtmlSnapshot::ElapsedTime() const
{
    // Example: a start tick of 4294966296 and a now of 500 give 1500 ms after the wrap. 1.5 then
    // rounds to 2, and 2.5 would round to 2 as well.
    const uint32_t elapsedMs = tickCount() - m_startTick; // unsigned: right across a tick wrap
    // Assigning the quotient to a whole number rounds half to even, as the default FP mode does.
    return static_cast<int32_t>(std::nearbyint(elapsedMs / 1000.0));
}

std::vector<uint8_t> HtmlSnapshot::bytesIfCaptured(DispId id, std::initializer_list<Variant> args)
{
    try {
        // Same rule as capturedBytes, applied to this slot's own object and to the format the
        // caller chooses.
        if (!Snap1 || Snap1.call(tl::id("GetErrorCode")).toInt32() != 1) return {};
        HRESULT h = S_OK;
        std::vector<uint8_t> bytes = Snap1.call(id, args).toBytes(&h);
        if (failed(h)) return {};
        return bytes;
    } catch (const AutomationError&) {
        return {};
    }
}

void HtmlSnapshot::GetThumbImageBytes(
    std::vector<uint8_t>& bytes, const QString& strFormat, int32_t cx, int32_t cy, int32_t bRemainRatio)
{
    // The out vector is replaced, and it becomes empty when the capture did not succeed.
    bytes = bytesIfCaptured(
        tl::id("GetThumbImageBytes"), {Variant(strFormat), Variant(cx), Variant(cy), Variant(bRemainRatio)});
}

void HtmlSnapshot::GetImageBytes(std::vector<uint8_t>& bytes, const QString& strFormat)
{
    bytes = bytesIfCaptured(tl::id("GetImageBytes"), {Variant(strFormat)});
}

std::vector<uint8_t> HtmlSnapshot::GetThumbImageBytesX(
    const QString& strFormat, int32_t cx, int32_t cy, int32_t bRemainRatio)
{
    std::vector<uint8_t> bytes;
    GetThumbImageBytes(bytes, strFormat, cx, cy, bRemainRatio);
    return bytes;
}

int32_t HtmlSnapshot::GetThumbnailImage(
    const QString& strInputFile, const QString& strOutputFile, int32_t cx, int32_t cy, int32_t bRemainRatio)
{
    return forward(tl::id("GetThumbnailImage"),
        {Variant(strInputFile), Variant(strOutputFile), Variant(cx), Variant(cy), Variant(bRemainRatio)})
        .toInt32();
}

void HtmlSnapshot::SetTimeOut(int32_t nTimeOut)
{
    forward(tl::id("SetTimeOut"), {Variant(nTimeOut)});
}
void HtmlSnapshot::SetJPEGQuality(int32_t nQuality)
{
    forward(tl::id("SetJPEGQuality"), {Variant(nQuality)});
}
void HtmlSnapshot::SetAsync(int32_t)
{
    // Always passes 1, whatever argument is given, so SnapUrl returns before the capture ends.
    forward(tl::id("SetAsync"), {Variant(int32_t(1))});
}
void HtmlSnapshot::EnableActiveX(int32_t bVal)
{
    forward(tl::id("EnableActiveX"), {Variant(bVal)});
}
void HtmlSnapshot::EnableJava(int32_t bVal)
{
    forward(tl::id("EnableJava"), {Variant(bVal)});
}
void HtmlSnapshot::EnableScript(int32_t bVal)
{
    forward(tl::id("EnableScript"), {Variant(bVal)});
}
void HtmlSnapshot::SetForceSnap(int32_t bForceSnap)
{
    forward(tl::id("SetForceSnap"), {Variant(bForceSnap)});
}
int32_t HtmlSnapshot::WaitUntilDone(int32_t nTimeOut)
{
    return forward(tl::id("WaitUntilDone"), {Variant(nTimeOut)}).toInt32();
}

int32_t HtmlSnapshot::DrawTxt(
    int32_t x, int32_t Y, const QString& strText, int32_t FontSize, int32_t nColor, const QString& strFontName)
{
    return forward(tl::id("DrawTxt"),
        {Variant(x), Variant(Y), Variant(strText), Variant(FontSize), Variant(nColor), Variant(strFontName)})
        .toInt32();
}

int32_t HtmlSnapshot::ReduceColor(const QString& strInputFile, const QString& strOutputFile, int32_t nColors)
{
    return forward(tl::id("ReduceColor"), {Variant(strInputFile), Variant(strOutputFile), Variant(nColors)}).toInt32();
}

int32_t HtmlSnapshot::MakeGrayImage(const QString& strInputFile, const QString& strOutputFile, int32_t bGrayOrBW)
{
    return forward(tl::id("MakeGrayImage"), {Variant(strInputFile), Variant(strOutputFile), Variant(bGrayOrBW)})
        .toInt32();
}

void HtmlSnapshot::SetDelayTime(int32_t nDelayTime)
{
    forward(tl::id("SetDelayTime"), {Variant(nDelayTime)});
}
void HtmlSnapshot::SetSnapDimension(int32_t cx, int32_t cy)
{
    forward(tl::id("SetSnapDimension"), {Variant(cx), Variant(cy)});
}
void HtmlSnapshot::EnableSnapDimensionAsImageSize(int32_t bVal)
{
    forward(tl::id("EnableSnapDimensionAsImageSize"), {Variant(bVal)});
}
int32_t HtmlSnapshot::GetImageWidth()
{
    return forward(tl::id("GetImageWidth"), {}).toInt32();
}
int32_t HtmlSnapshot::GetImageHeight()
{
    return forward(tl::id("GetImageHeight"), {}).toInt32();
}
int32_t HtmlSnapshot::GetBitmapHandle()
{
    return forward(tl::id("GetBitmapHandle"), {}).toInt32();
}
int32_t HtmlSnapshot::SaveImage(const QString& strPicFile)
{
    return forward(tl::id("SaveImage"), {Variant(strPicFile)}).toInt32();
}
void HtmlSnapshot::SetZoom(double fZoomRatio)
{
    forward(tl::id("SetZoom"), {Variant(fZoomRatio)});
}
int32_t HtmlSnapshot::GetErrorCode()
{
    return forward(tl::id("GetErrorCode"), {}).toInt32();
}
QString HtmlSnapshot::StatusText()
{
    // Asks the object for its current code, so this throws when the slot has no object.
    return statusTextFor(GetErrorCode());
}
void HtmlSnapshot::Clear()
{
    forward(tl::id("Clear"), {});
}

void HtmlSnapshot::setReady(bool v)
{
    // A false value changes only this flag. A true value also clears the outcome of the last
    // capture, but not its status code or its text.
    m_ready = v;
    if (v) {
        m_finished = false;
        m_busy = false;
        m_success = false;
    }
}

} // namespace app

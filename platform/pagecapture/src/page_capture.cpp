// The capture object: settings kept between calls, SnapUrl over the pool, results and events.
#include "page_capture.h"

#include "browser_pool.h"
#include "capture_image.h"

#include "pagegrab_typelib.h"

#include "files/safe_save_qt.h"
#include "imagelimits/image_limits.h"

#include <QColor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace pagecapture {

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

// Added to the capture time-out when WaitUntilDone is given no positive limit, so a time-out of
// 30000 ms lets the wait run for 50000 ms.
constexpr int kWaitMarginMs = 20000; // beyond the time-out: the screenshot's own limit and a margin

// Reads only the header's size first, so a file beyond the decoding limit is refused before any
// pixels are decoded; an unreadable header also gives a null image, which callers count as
// failure.
QImage readImageFile(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    // Nothing beyond the side limit of decoded images.
    if (!size.isValid() || !imagelimits::decodedSizeAllowed(size.width(), size.height())) return {};
    return reader.read();
}

// The format follows the output path's suffix; an empty encoding (a suffix with no known format,
// or a failed encode) returns false without writing the file.
bool saveImageFile(const QImage& image, const QString& path, int quality)
{
    const QByteArray format = formatFromPattern(QFileInfo(path).suffix());
    const QByteArray bytes = encodeImage(image, format, quality);
    if (bytes.isEmpty()) return false;
    return files::saveFile(path, bytes);
}

} // namespace

PageCapture::PageCapture()
    : DispatchObject(tl::kInterface, "PAGEGRAB.PageCapture")
    , m_events(tl::kEventInterface)
{
}

PageCapture::~PageCapture()
{
    m_alive.reset(); // reports still queued for this object are dropped
    if (m_job) m_job->detach();
    m_events.unadviseAll();
}

HRESULT PageCapture::advise(IEventSink* sink, uint32_t* cookie)
{
    return m_events.advise(sink, cookie);
}

HRESULT PageCapture::unadvise(uint32_t cookie)
{
    return m_events.unadvise(cookie);
}

const InterfaceDesc* PageCapture::eventInterface()
{
    return &tl::kEventInterface;
}

void* PageCapture::queryExtra(const Guid& iid)
{
    if (iid == IID_IEventSource) {
        addRef();
        return static_cast<IEventSource*>(this);
    }
    return nullptr;
}

Variant PageCapture::bytesOf(const QByteArray& bytes) const
{
    return Variant(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A new capture restarts the result: the code goes back to kCodeNone, which is what waitUntilDone
// polls for. An empty target becomes "*".
void PageCapture::snapUrl(const QString& url, const QString& target)
{
    // A new capture replaces one still in flight: the old one reports nothing more.
    if (m_job) m_job->detach();
    m_job = nullptr;
    // A fresh token for the new job. As in the destructor, reports still queued for the old job
    // carry a token this object no longer holds.
    m_alive = std::make_shared<int>(0);
    m_code = kCodeNone;
    m_image = {};
    CaptureRequest request = m_settings;
    request.url = url;
    request.target = target.isEmpty() ? QStringLiteral("*") : target;
    m_job = BrowserPool::instance()->submit(request, this, m_alive);
}

// Returns the result code, which is still kCodeNone if the limit passed first. With no job in
// flight it only lets queued events run once. Otherwise it pumps events until captureFinished sets
// a code or the limit expires.
int PageCapture::waitUntilDone(int milliseconds)
{
    if (!m_job || m_job->isFinished()) {
        // A final report may still be on its way through the event queue.
        QEventLoop drain;
        // A zero-delay timer quits the loop only after the events already queued have been
        // handled.
        QTimer::singleShot(0, &drain, &QEventLoop::quit);
        drain.exec();
        return m_code;
    }
    // A positive argument is the limit itself; zero or less falls back to the capture time-out
    // plus the margin.
    const int limit = milliseconds > 0 ? milliseconds : m_settings.timeoutMs + kWaitMarginMs;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    // Checked every 10 ms, so the wait ends within about 10 ms of the final report arriving.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_code != kCodeNone) loop.quit();
    });
    timer.start(limit);
    poll.start(10);
    loop.exec();
    return m_code;
}

void PageCapture::captureProgress(int percent)
{
    m_events.fire(tl::eventId("OnProgress"), {Variant(int32_t(percent))});
}

void PageCapture::captureStatus(const QString& text)
{
    m_events.fire(tl::eventId("OnStatus"), {Variant(text), Variant(int32_t(kCodeNone))});
}

void PageCapture::captureFinished(int code, const QString& text, const CapturedImage& image)
{
    // Results are in place before the event, so a handler can take the picture at once.
    m_image = image;
    m_code = code;
    // Clearing the job sends the next waitUntilDone down its drain-only path.
    m_job = nullptr;
    if (!m_events.fire(tl::eventId("OnStatus"), {Variant(text), Variant(int32_t(code))})) return;
}

// Every handled member returns S_OK. Failures reach the caller only through the result: 0, or an
// empty byte array.
HRESULT PageCapture::invokeMember(const MemberInfo& member, uint16_t, CallArgs& args, Variant& result)
{
    switch (member.desc->id) {
    case tl::id("SnapUrl"):
        snapUrl(args.qtext(0), args.qtext(1));
        // In synchronous mode SnapUrl returns only after the capture finishes or the default limit
        // passes. Events fire during that wait, since the loop pumps them.
        if (!m_async) waitUntilDone(0);
        return S_OK;
    case tl::id("SetAsync"):
        m_async = args.i4(0) != 0;
        return S_OK;
    case tl::id("SetTimeOut"):
        // Zero or a negative value restores the default time-out.
        m_settings.timeoutMs = args.i4(0) > 0 ? args.i4(0) : kDefaultTimeoutMs;
        return S_OK;
    case tl::id("SetDelayTime"):
        m_settings.delayMs = std::max(0, args.i4(0));
        return S_OK;
    case tl::id("WaitUntilDone"):
        result = Variant(int32_t(waitUntilDone(args.i4(0))));
        return S_OK;
    case tl::id("EnableActiveX"):
    case tl::id("EnableJava"):
        // No plug-ins in the browser used here: the switches are accepted and change nothing.
        return S_OK;
    case tl::id("EnableScript"):
        m_settings.script = args.i4(0) != 0;
        return S_OK;
    case tl::id("SetSnapDimension"):
        // Each side is clamped separately, from 0 up to kMaxCaptureSide.
        m_settings.snapWidth = std::clamp(args.i4(0), 0, kMaxCaptureSide);
        m_settings.snapHeight = std::clamp(args.i4(1), 0, kMaxCaptureSide);
        return S_OK;
    case tl::id("SetJPEGQuality"):
        m_settings.jpegQuality = std::clamp(args.i4(0), 0, 100);
        return S_OK;
    case tl::id("EnableSnapDimensionAsImageSize"):
        m_settings.snapAsImageSize = args.i4(0) != 0;
        return S_OK;
    case tl::id("SetForceSnap"):
        m_settings.forceSnap = args.i4(0) != 0;
        return S_OK;
    case tl::id("GetErrorCode"):
        result = Variant(int32_t(m_code));
        return S_OK;
    case tl::id("GetImageWidth"):
        // Size getters report 0 unless the last capture succeeded, so a cleared or failed result
        // never shows a stale size.
        result = Variant(int32_t(m_code == kCodeSuccess ? m_image.size.width() : 0));
        return S_OK;
    case tl::id("GetImageHeight"):
        result = Variant(int32_t(m_code == kCodeSuccess ? m_image.size.height() : 0));
        return S_OK;
    case tl::id("GetImageBytes"): {
        if (m_code != kCodeSuccess) {
            result = bytesOf({});
            return S_OK;
        }
        result = bytesOf(encodeCapture(m_image, formatFromPattern(args.qtext(0)), m_settings.jpegQuality));
        return S_OK;
    }
    case tl::id("GetThumbImageBytes"): {
        const QByteArray format = formatFromPattern(args.qtext(0));
        // A pattern that maps to no format gives empty bytes rather than a default encoding.
        if (m_code != kCodeSuccess || format.isEmpty()) {
            result = bytesOf({});
            return S_OK;
        }
        // Arguments 1 and 2 are the thumbnail's size and argument 3 keeps the aspect ratio. The
        // thumbnail is built from the stored JPEG.
        const QImage thumb = thumbnailOf(m_image.jpeg, args.i4(1), args.i4(2), args.i4(3) != 0);
        result = bytesOf(encodeImage(thumb, format, m_settings.jpegQuality));
        return S_OK;
    }
    case tl::id("SaveImage"): {
        QString why;
        // The reason for a failed write is collected but not returned; without a successful
        // capture nothing is written.
        const bool ok = m_code == kCodeSuccess && writeImageFile(m_image, args.qtext(0), m_settings.jpegQuality, &why);
        result = Variant(int32_t(ok ? 1 : 0));
        return S_OK;
    }
    // Only the result is cleared; the settings and any capture still in flight are untouched.
    case tl::id("Clear"):
        m_image = {};
        m_code = kCodeNone;
        return S_OK;
    case tl::id("GetThumbnailImage"): {
        QFile in(args.qtext(0));
        QImage thumb;
        // Files over 512 MiB, or files that cannot be opened, leave the thumbnail null, so the
        // call returns 0.
        if (in.open(QIODevice::ReadOnly) && in.size() <= (qint64(512) << 20))
            thumb = thumbnailOf(in.readAll(), args.i4(2), args.i4(3), args.i4(4) != 0);
        result
            = Variant(int32_t(!thumb.isNull() && saveImageFile(thumb, args.qtext(1), m_settings.jpegQuality) ? 1 : 0));
        return S_OK;
    }
    case tl::id("MakeGrayImage"): {
        QImage image = readImageFile(args.qtext(0));
        if (!image.isNull()) {
            // A non-zero third argument gives 8-bit grey; zero gives 1-bit black and white by
            // thresholding, without dithering.
            image = args.i4(2) != 0 ? image.convertToFormat(QImage::Format_Grayscale8)
                                    : image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        }
        result
            = Variant(int32_t(!image.isNull() && saveImageFile(image, args.qtext(1), m_settings.jpegQuality) ? 1 : 0));
        return S_OK;
    }
    case tl::id("DrawTxt"): {
        if (m_code != kCodeSuccess) {
            result = Variant(int32_t(0));
            return S_OK;
        }
        QImage image;
        // Each call decodes the stored JPEG, draws on it and re-encodes it, so repeated calls
        // compress the picture again each time.
        if (!image.loadFromData(m_image.jpeg, "jpeg")) {
            result = Variant(int32_t(0));
            return S_OK;
        }
        {
            QPainter painter(&image);
            QFont font(args.qtext(5));
            font.setPixelSize(std::clamp(args.i4(3), 1, 1000));
            painter.setFont(font);
            // The colour packs red in the low byte, then green, then blue, so 0x00FF0000 is pure
            // blue.
            const uint32_t ole = uint32_t(args.i4(4));
            painter.setPen(QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF)));
            // The given y is the top of the text; adding the ascent turns it into the baseline
            // that drawText expects.
            painter.drawText(QPoint(args.i4(0), args.i4(1) + painter.fontMetrics().ascent()), args.qtext(2));
        }
        const QByteArray jpeg = encodeImage(image, "jpeg", m_settings.jpegQuality);
        // A failed encode keeps the previous picture and returns 0.
        if (!jpeg.isEmpty()) m_image.jpeg = jpeg;
        result = Variant(int32_t(jpeg.isEmpty() ? 0 : 1));
        return S_OK;
    }
    // These members share the fallback with any unknown id.
    case tl::id("GetBitmapHandle"):
    case tl::id("ReduceColor"):
    case tl::id("SetZoom"):
    default:
        return notImplemented(member);
    }
}

} // namespace pagecapture

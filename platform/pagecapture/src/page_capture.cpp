// The capture object: settings kept between calls, SnapUrl over the pool, results and events; each
// member of the capture interface is one row.
#include "page_capture.h"

#include "browser_pool.h"
#include "capture_image.h"

#include "pagegrab_typelib.h"

#include "automation/member_table.h"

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

constexpr int kWaitMarginMs = 20000; // beyond the time-out: the screenshot's own limit and a margin

QImage readImageFile(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    // Nothing beyond the side limit of decoded images.
    if (!size.isValid() || !imagelimits::decodedSizeAllowed(size.width(), size.height())) return {};
    return reader.read();
}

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

void PageCapture::snapUrl(const QString& url, const QString& target)
{
    // A new capture replaces one still in flight: the old one reports nothing more.
    if (m_job) m_job->detach();
    m_job = nullptr;
    m_alive = std::make_shared<int>(0);
    m_code = kCodeNone;
    m_image = {};
    CaptureRequest request = m_settings;
    request.url = url;
    request.target = target.isEmpty() ? QStringLiteral("*") : target;
    m_job = BrowserPool::instance()->submit(request, this, m_alive);
}

int PageCapture::waitUntilDone(int milliseconds)
{
    if (!m_job || m_job->isFinished()) {
        // A final report may still be on its way through the event queue.
        QEventLoop drain;
        QTimer::singleShot(0, &drain, &QEventLoop::quit);
        drain.exec();
        return m_code;
    }
    const int limit = milliseconds > 0 ? milliseconds : m_settings.timeoutMs + kWaitMarginMs;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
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
    m_job = nullptr;
    if (!m_events.fire(tl::eventId("OnStatus"), {Variant(text), Variant(int32_t(code))})) return;
}

// ---- the members

void PageCapture::snapUrlMember(const QString& url, const QString& target)
{
    snapUrl(url, target);
    if (!m_async) waitUntilDone(0);
}

void PageCapture::setAsync(int32_t async)
{
    m_async = async != 0;
}

void PageCapture::setTimeOut(int32_t milliseconds)
{
    m_settings.timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

void PageCapture::setDelayTime(int32_t milliseconds)
{
    m_settings.delayMs = std::max(0, milliseconds);
}

int32_t PageCapture::waitUntilDoneMember(int32_t milliseconds)
{
    return waitUntilDone(milliseconds);
}

void PageCapture::acceptPlugInSwitch(int32_t)
{
    // No plug-ins in the browser used here: the switches are accepted and change nothing.
}

void PageCapture::enableScript(int32_t flag)
{
    m_settings.script = flag != 0;
}

void PageCapture::setSnapDimension(int32_t cx, int32_t cy)
{
    m_settings.snapWidth = std::clamp(cx, 0, kMaxCaptureSide);
    m_settings.snapHeight = std::clamp(cy, 0, kMaxCaptureSide);
}

void PageCapture::setJpegQuality(int32_t quality)
{
    m_settings.jpegQuality = std::clamp(quality, 0, 100);
}

void PageCapture::enableSnapDimensionAsImageSize(int32_t flag)
{
    m_settings.snapAsImageSize = flag != 0;
}

void PageCapture::setForceSnap(int32_t flag)
{
    m_settings.forceSnap = flag != 0;
}

int32_t PageCapture::errorCode() const
{
    return m_code;
}

int32_t PageCapture::imageWidth() const
{
    return m_code == kCodeSuccess ? m_image.size.width() : 0;
}

int32_t PageCapture::imageHeight() const
{
    return m_code == kCodeSuccess ? m_image.size.height() : 0;
}

Variant PageCapture::imageBytes(const QString& format) const
{
    if (m_code != kCodeSuccess) return bytesOf({});
    return bytesOf(encodeCapture(m_image, formatFromPattern(format), m_settings.jpegQuality));
}

Variant PageCapture::thumbImageBytes(const QString& pattern, int32_t cx, int32_t cy, int32_t keepRatio) const
{
    const QByteArray format = formatFromPattern(pattern);
    if (m_code != kCodeSuccess || format.isEmpty()) return bytesOf({});
    const QImage thumb = thumbnailOf(m_image.jpeg, cx, cy, keepRatio != 0);
    return bytesOf(encodeImage(thumb, format, m_settings.jpegQuality));
}

int32_t PageCapture::saveImage(const QString& file) const
{
    QString why;
    const bool ok = m_code == kCodeSuccess && writeImageFile(m_image, file, m_settings.jpegQuality, &why);
    return ok ? 1 : 0;
}

void PageCapture::clear()
{
    m_image = {};
    m_code = kCodeNone;
}

int32_t PageCapture::thumbnailImage(
    const QString& inputFile, const QString& outputFile, int32_t cx, int32_t cy, int32_t keepRatio) const
{
    QFile in(inputFile);
    QImage thumb;
    if (in.open(QIODevice::ReadOnly) && in.size() <= (qint64(512) << 20))
        thumb = thumbnailOf(in.readAll(), cx, cy, keepRatio != 0);
    return !thumb.isNull() && saveImageFile(thumb, outputFile, m_settings.jpegQuality) ? 1 : 0;
}

int32_t PageCapture::makeGrayImage(const QString& inputFile, const QString& outputFile, int32_t grayOrBW) const
{
    QImage image = readImageFile(inputFile);
    if (!image.isNull()) {
        image = grayOrBW != 0 ? image.convertToFormat(QImage::Format_Grayscale8)
                              : image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    }
    return !image.isNull() && saveImageFile(image, outputFile, m_settings.jpegQuality) ? 1 : 0;
}

int32_t PageCapture::drawText(
    int32_t x, int32_t y, const QString& text, int32_t fontSize, int32_t color, const QString& fontName)
{
    if (m_code != kCodeSuccess) return 0;
    QImage image;
    if (!image.loadFromData(m_image.jpeg, "jpeg")) return 0;
    {
        QPainter painter(&image);
        QFont font(fontName);
        font.setPixelSize(std::clamp(fontSize, 1, 1000));
        painter.setFont(font);
        const uint32_t ole = uint32_t(color);
        painter.setPen(QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF)));
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    }
    const QByteArray jpeg = encodeImage(image, "jpeg", m_settings.jpegQuality);
    if (!jpeg.isEmpty()) m_image.jpeg = jpeg;
    return jpeg.isEmpty() ? 0 : 1;
}

// ---- the rows of the capture interface

struct PageCaptureRows {
    using Rows = automation::Rows<tl::kMembers, PageCapture>;
    static constexpr Rows::Row kRows[] = {
        Rows::method<"SnapUrl", &PageCapture::snapUrlMember>(),
        Rows::method<"GetThumbnailImage", &PageCapture::thumbnailImage>(),
        Rows::method<"SetAsync", &PageCapture::setAsync>(),
        Rows::method<"SetTimeOut", &PageCapture::setTimeOut>(),
        Rows::method<"SetDelayTime", &PageCapture::setDelayTime>(),
        Rows::method<"WaitUntilDone", &PageCapture::waitUntilDoneMember>(),
        Rows::method<"EnableActiveX", &PageCapture::acceptPlugInSwitch>(),
        Rows::method<"EnableJava", &PageCapture::acceptPlugInSwitch>(),
        Rows::method<"EnableScript", &PageCapture::enableScript>(),
        Rows::method<"SetSnapDimension", &PageCapture::setSnapDimension>(),
        Rows::method<"SetJPEGQuality", &PageCapture::setJpegQuality>(),
        Rows::notBuilt<"GetBitmapHandle">(),
        Rows::method<"GetImageWidth", &PageCapture::imageWidth>(),
        Rows::method<"GetImageHeight", &PageCapture::imageHeight>(),
        Rows::method<"SaveImage", &PageCapture::saveImage>(),
        Rows::method<"EnableSnapDimensionAsImageSize", &PageCapture::enableSnapDimensionAsImageSize>(),
        Rows::method<"MakeGrayImage", &PageCapture::makeGrayImage>(),
        Rows::method<"Clear", &PageCapture::clear>(),
        Rows::method<"GetErrorCode", &PageCapture::errorCode>(),
        Rows::notBuilt<"ReduceColor">(),
        Rows::method<"SetForceSnap", &PageCapture::setForceSnap>(),
        Rows::notBuilt<"SetZoom">(),
        Rows::method<"GetImageBytes", &PageCapture::imageBytes>(),
        Rows::method<"GetThumbImageBytes", &PageCapture::thumbImageBytes>(),
        Rows::method<"DrawTxt", &PageCapture::drawText>(),
    };

    static const MemberTable<PageCapture>& table()
    {
        static const MemberTable<PageCapture> table(tl::kInterface, {kRows});
        return table;
    }
};

const std::vector<std::string>& PageCapture::memberProblems()
{
    return PageCaptureRows::table().problems();
}

HRESULT PageCapture::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    return PageCaptureRows::table().invoke(*this, member, kind, args, result);
}

} // namespace pagecapture

// Encoding of captured page images.
#include "capture_image.h"

#include "files/safe_save_qt.h"
#include "imagelimits/image_limits.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace pagecapture {

QByteArray formatFromPattern(const QString& pattern)
{
    QString p = pattern.trimmed().toLower();
    const int dot = p.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) p = p.mid(dot + 1);
    if (p.isEmpty() || p == QLatin1String("jpg") || p == QLatin1String("jpeg") || p == QLatin1String("jpe"))
        return "jpeg";
    if (p == QLatin1String("tif")) p = QStringLiteral("tiff");
    const QByteArray name = p.toLatin1();
    if (QImageWriter::supportedImageFormats().contains(name)) return name;
    return {};
}

QByteArray encodeImage(const QImage& image, const QByteArray& format, int jpegQuality)
{
    if (image.isNull() || format.isEmpty()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg") writer.setQuality(std::clamp(jpegQuality, 0, 100));
    if (!writer.write(image)) return {};
    return out;
}

QByteArray encodeCapture(const CapturedImage& image, const QByteArray& format, int jpegQuality)
{
    if (image.isNull() || format.isEmpty()) return {};
    if (format == "jpeg") return image.jpeg;
    QImage decoded;
    if (!decoded.loadFromData(image.jpeg, "jpeg")) return {};
    return encodeImage(decoded, format, jpegQuality);
}

QImage thumbnailOf(const QByteArray& encoded, int cx, int cy, bool keepRatio)
{
    if (encoded.isEmpty() || cx < 1 || cy < 1 || cx > kMaxCaptureSide || cy > kMaxCaptureSide) return {};
    QByteArray bytes = encoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty() || !imagelimits::decodedSizeAllowed(source.width(), source.height()))
        return {};
    if (!keepRatio) {
        // Decoding straight at the box size lets the JPEG decoder skip most of the work.
        reader.setScaledSize(QSize(cx, cy));
        QImage scaled = reader.read();
        if (scaled.isNull()) return {};
        if (scaled.size() != QSize(cx, cy))
            scaled = scaled.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaled.convertToFormat(QImage::Format_RGB32);
    }
    const double scale = std::max(double(cx) / source.width(), double(cy) / source.height());
    const QSize covering(std::max(cx, int(std::lround(source.width() * scale))),
        std::max(cy, int(std::lround(source.height() * scale))));
    reader.setScaledSize(covering);
    QImage scaled = reader.read();
    if (scaled.isNull()) return {};
    if (scaled.width() < cx || scaled.height() < cy)
        scaled = scaled.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.copy(0, 0, cx, cy).convertToFormat(QImage::Format_RGB32);
}

void decodeScreenshotReply(nlohmann::json& result, QByteArray& payload)
{
    payload.clear();
    auto it = result.find("data");
    if (it == result.end() || !it->is_string()) return;
    {
        const std::string& b64 = it->get_ref<const std::string&>();
        payload = QByteArray::fromBase64(QByteArray::fromRawData(b64.data(), qsizetype(b64.size())));
    }
    result.erase(it);
    const auto n = payload.size();
    const bool complete = n > 4 && uchar(payload[0]) == 0xFF && uchar(payload[1]) == 0xD8
        && uchar(payload[n - 2]) == 0xFF && uchar(payload[n - 1]) == 0xD9;
    QBuffer buffer(&payload);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    buffer.close();
    if (!complete || !size.isValid() || size.isEmpty()) {
        payload.clear();
        return;
    }
    result["width"] = size.width();
    result["height"] = size.height();
}

bool writeImageFile(const CapturedImage& image, const QString& path, int jpegQuality, QString* why)
{
    const QByteArray format = formatFromPattern(QFileInfo(path).suffix());
    if (format.isEmpty()) {
        if (why) *why = QStringLiteral("no encoder for this file type");
        return false;
    }
    const QByteArray bytes = encodeCapture(image, format, jpegQuality);
    if (bytes.isEmpty()) {
        if (why) *why = QStringLiteral("cannot encode the picture");
        return false;
    }
    return files::saveFile(path, bytes, why);
}

} // namespace pagecapture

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
#include <cstdint>
#include <cstring>

namespace pagecapture {

// Takes the text after the last dot, lowercased, so "*.JPG", ".jpg" and "photo.jpg" all give
// "jpeg". An empty suffix also gives "jpeg" and "tif" becomes "tiff". Any other name is returned
// only when one of Qt's image writers lists it.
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
    // Quality is clamped to 0..100 and set only for JPEG; other writers keep their defaults.
    if (format == "jpeg") writer.setQuality(std::clamp(jpegQuality, 0, 100));
    if (!writer.write(image)) return {};
    return out;
}

QByteArray encodeCapture(const CapturedImage& image, const QByteArray& format, int jpegQuality)
{
    if (image.isNull() || format.isEmpty()) return {};
    // The browser's JPEG bytes go out untouched, so there is no second lossy pass. Every other
    // format costs a full decode and re-encode.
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
    // reader.size() reads only the header, so an oversized source is refused before any pixel is
    // decoded.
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
    // Worked example: for a 200 x 150 box and a 1024 x 3000 page, scale = max(0.195, 0.05) =
    // 0.195, so the covering size is 200 x 586. The final copy keeps its top 200 x 150. The max
    // with cx and cy stops rounding from leaving a side one pixel short.
    const double scale = std::max(double(cx) / source.width(), double(cy) / source.height());
    const QSize covering(std::max(cx, int(std::lround(source.width() * scale))),
        std::max(cy, int(std::lround(source.height() * scale))));
    reader.setScaledSize(covering);
    QImage scaled = reader.read();
    if (scaled.isNull()) return {};
    // A result smaller than the box on either side is rescaled to the covering size, so the crop
    // below stays inside the picture.
    if (scaled.width() < cx || scaled.height() < cy)
        scaled = scaled.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.copy(0, 0, cx, cy).convertToFormat(QImage::Format_RGB32);
}

namespace {

// For each character, its six bits placed where they go in a quad's 24 bits (in four tables, one
// per position in the quad), or kBad for a character outside the alphabet.
constexpr uint32_t kBad = 0xFF000000u;
struct Base64Tables {
    uint32_t at[4][256];
};
constexpr Base64Tables makeBase64Tables()
{
    Base64Tables t {};
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (auto& position : t.at)
        for (uint32_t& v : position)
            v = kBad;
    for (uint32_t i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(kAlphabet[i]);
        for (int p = 0; p < 4; ++p)
            t.at[p][c] = i << (18 - 6 * p);
    }
    return t;
}
// Built at compile time, so decoding needs no setup at run time.
constexpr Base64Tables kBase64 = makeBase64Tables();

inline uint32_t quad(const unsigned char* q)
{
    return kBase64.at[0][q[0]] | kBase64.at[1][q[1]] | kBase64.at[2][q[2]] | kBase64.at[3][q[3]];
}

} // namespace

bool decodeBase64(const char* text, size_t length, QByteArray& out)
{
    out.clear();
    if (length % 4 != 0) return false;
    if (length == 0) return true;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    // Only the last two characters are looked at; length is at least 4 here. One '=' means the
    // last quad carries two bytes and two mean it carries one, so a four-character text ending in
    // "==" gives one byte. A '=' anywhere else is caught as a bad character.
    const size_t padding = in[length - 1] != '=' ? 0 : in[length - 2] != '=' ? 1 : 2;
    const size_t quads = length / 4;
    out.resize(qsizetype(quads * 3 - padding));
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Every quad but the last one has no padding; any character outside the alphabet (a '=' too)
    // sets the top bits of its value.
    uint32_t bad = 0;
    for (size_t i = 0; i + 1 < quads; ++i, in += 4, o += 3) {
        const uint32_t v = quad(in);
        bad |= v;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    // Padding reads as 'A' (zero bits) in the last quad; the bytes it stands for are left out.
    constexpr unsigned char kZero = 'A';
    const unsigned char last[4] = {in[0], in[1], padding == 2 ? kZero : in[2], padding >= 1 ? kZero : in[3]};
    const uint32_t v = quad(last);
    bad |= v;
    // Checked once after the whole loop rather than per quad; on failure the partly written output
    // is thrown away.
    if (bad & kBad) {
        out.clear();
        return false;
    }
    const unsigned char bytes[3]
        = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    // Only the bytes left meaningful by the padding are copied, which fills the size set by resize
    // exactly.
    std::memcpy(o, bytes, 3 - padding);
    return true;
}

void decodeScreenshotReply(nlohmann::json& result, QByteArray& payload)
{
    payload.clear();
    auto it = result.find("data");
    if (it == result.end() || !it->is_string()) return;
    {
        const std::string& b64 = it->get_ref<const std::string&>();
        decodeBase64(b64.data(), b64.size(), payload);
    }
    // The base64 text is dropped once decoded, so only the binary payload travels on with the
    // reply.
    result.erase(it);
    const auto n = payload.size();
    // A whole JPEG starts with FF D8 and ends with FF D9. A stream cut short fails this even when
    // its header is readable.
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
    // The job builds the image's size from these two fields.
    result["width"] = size.width();
    result["height"] = size.height();
}

bool writeImageFile(const CapturedImage& image, const QString& path, int jpegQuality, QString* why)
{
    // A suffix that no Qt writer knows is refused before any encoding is tried.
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

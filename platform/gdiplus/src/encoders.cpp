// The encoder registry and the five encoders: BMP (our own writer), JPEG and PNG (Qt, with the
// text metadata added), GIF (giflib) and TIFF (libtiff, single and multi-frame).
#include "gdiplus/encoders.h"

#include "tiff_io_p.h"

#include "files/safe_save_qt.h"
#include "jpegdecode/jpeg_decode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QLoggingCategory>

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcGdiplus)

namespace gdiplus {

namespace {

// ---------------------------------------------------------------------------------------------
// Shared helpers

void put16(QByteArray& b, uint32_t v)
{
    // Writes the low 16 bits little-endian, low byte first: v = 0x1234 appends 0x34 then 0x12, and
    // anything above bit 15 is dropped.
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Writes all four bytes little-endian, the byte order every BMP header field below uses.
void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Weighted sum with the usual Rec. 601 weights scaled by 1000, so the result stays in 0..255:
// white gives 255 and pure red gives 255*299/1000 = 76. The TIFF bilevel path uses it to tell
// which palette entry is the lighter one.
int luminance(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// A view of a QImage's pixels without its text and other metadata, so that Qt's writers put
// only what we hand them into the file.
QImage withoutMetadata(const QImage& src)
{
    // The view borrows src's pixel buffer rather than copying it, so src must outlive the returned
    // image and any writer that uses it.
    QImage view(src.constBits(), src.width(), src.height(), src.bytesPerLine(), src.format());
    // Only indexed images have a colour table; it is carried over so that their pixel indices
    // still map to the same colours.
    if (src.colorCount() > 0) view.setColorTable(src.colorTable());
    view.setDotsPerMeterX(src.dotsPerMeterX());
    view.setDotsPerMeterY(src.dotsPerMeterY());
    return view;
}

// Divides by the metres in one inch and rounds half up: 96 dpi gives 96 / 0.0254 = 3779.53, plus
// 0.5 is 3780.03, truncated to 3780.
int dotsPerMeter(double dpi)
{
    return int(dpi / 0.0254 + 0.5);
}

// ---------------------------------------------------------------------------------------------
// BMP

Status encodeBmp(const Bitmap& bitmap, QByteArray* out)
{
    const QImage& img = bitmap.image();
    const int w = img.width(), h = img.height();
    const PixelFormat pf = bitmap.pixelFormat();
    // The switch picks the BMP bit depth from the pixel format. Formats with alpha are written as
    // 32-bit with the V4 header. 16-bit grey and 48-bit colour have no BMP depth of their own, so
    // they fall to 24-bit.
    int bpp;
    bool alpha = false;
    bool rgb565 = false;
    switch (pf) {
    case PixelFormat::Indexed1:
        bpp = 1;
        break;
    case PixelFormat::Indexed4:
        bpp = 4;
        break;
    case PixelFormat::Indexed8:
        bpp = 8;
        break;
    case PixelFormat::Rgb555:
        bpp = 16;
        break;
    case PixelFormat::Rgb565:
        bpp = 16;
        rgb565 = true;
        break;
    case PixelFormat::Rgb32:
        bpp = 32;
        break;
    case PixelFormat::Argb32:
    case PixelFormat::PArgb32:
    case PixelFormat::Argb1555:
    case PixelFormat::Argb64:
    case PixelFormat::PArgb64:
        bpp = 32;
        alpha = true;
        break;
    default:
        bpp = 24;
        break; // Rgb24, Rgb48, Gray16
    }
    QList<QRgb> palette;
    // Only depths of 8 bits or fewer carry a palette. It is cut to 2^bpp entries, so a 256-entry
    // table on a 4-bit bitmap keeps only its first 16.
    if (bpp <= 8) {
        palette = img.colorTable();
        palette.resize(std::min<qsizetype>(palette.size(), qsizetype(1) << bpp));
    }
    // Rows are padded to a multiple of 4 bytes. For w = 10 at 24 bpp: 240 + 31 = 271 bits, / 32 =
    // 8 words, giving 32 bytes per row for 30 bytes of pixels.
    const qint64 stride = ((qint64(w) * bpp + 31) / 32) * 4;
    const uint32_t infoSize = alpha ? 108 : 40; // a V4 header carries the alpha mask
    const uint32_t masksSize = rgb565 ? 12 : 0;
    // 14-byte file header, then the info header, any 565 masks, and 4 bytes per palette entry. An
    // 8-bit image with 256 colours starts its pixels at 14 + 40 + 0 + 1024 = 1078.
    const uint32_t offBits = 14 + infoSize + masksSize + uint32_t(palette.size()) * 4;
    const qint64 fileSize = offBits + stride * h;
    // BMP size fields are 32-bit, so larger images are refused here, before any buffer is
    // reserved.
    if (fileSize > qint64(0xFFFFFFFFu)) return Status::ValueOverflow;

    QByteArray b;
    b.reserve(qsizetype(fileSize));
    b.append("BM", 2);
    put32(b, uint32_t(fileSize));
    // Two reserved 16-bit words, both zero.
    put32(b, 0);
    put32(b, offBits);
    put32(b, infoSize);
    put32(b, uint32_t(w));
    // A positive height tells readers that the rows run bottom-up; the row loop below writes them
    // in that order.
    put32(b, uint32_t(h)); // bottom-up rows
    put16(b, 1);
    put16(b, uint32_t(bpp));
    put32(b, (alpha || rgb565) ? 3u : 0u); // BI_BITFIELDS or BI_RGB
    // Size of the pixel data, padding included; offBits plus this value equals fileSize.
    put32(b, uint32_t(stride * h));
    put32(b, uint32_t(dotsPerMeter(bitmap.horizontalResolution())));
    put32(b, uint32_t(dotsPerMeter(bitmap.verticalResolution())));
    // Colours used equals the trimmed palette size, 0 for the direct-colour depths. The next
    // field, important colours, is 0, meaning all of them.
    put32(b, uint32_t(palette.size()));
    put32(b, 0);
    if (alpha) {
        // V4 masks for red, green, blue and alpha. They match the B, G, R, A bytes the 32-bit row
        // loop writes: as a little-endian word, blue is the lowest byte.
        put32(b, 0x00FF0000);
        put32(b, 0x0000FF00);
        put32(b, 0x000000FF);
        put32(b, 0xFF000000);
        put32(b, 0x73524742); // 'sRGB'
        for (int i = 0; i < 12; ++i) // endpoints and gamma, unused with sRGB
            put32(b, 0);
    }
    // The 565 masks follow the 40-byte header directly and are counted in masksSize. 555 needs no
    // masks, since BI_RGB at 16 bits means 5-5-5.
    if (rgb565) {
        put32(b, 0xF800);
        put32(b, 0x07E0);
        put32(b, 0x001F);
    }
    // Each entry is stored as blue, green, red and a zero byte, which is the 4 bytes per entry
    // counted in offBits.
    for (QRgb c : palette) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append('\0');
    }

    // 32- and 24-bit output reads from a fixed Qt layout. Lower depths read the image's own
    // scanlines: 1-bit as packed bits, 4- and 8-bit as one byte per pixel, and 16-bit as two-byte
    // words.
    const QImage src = bpp == 32 ? img.convertToFormat(QImage::Format_ARGB32)
        : bpp == 24              ? img.convertToFormat(QImage::Format_RGB888)
                                 : img;
    // A failed conversion returns a null image; this is reported as OutOfMemory before any row is
    // written.
    if (src.isNull()) return Status::OutOfMemory;
    // One row buffer is reused. It is zeroed for each row because the 4-bit case ORs nibbles into
    // it and the padding bytes must stay zero.
    QByteArray row(qsizetype(stride), '\0');
    // Rows go from the bottom up, matching the positive height in the header.
    for (int y = h - 1; y >= 0; --y) {
        row.fill('\0');
        auto* o = reinterpret_cast<uchar*>(row.data());
        const uchar* in = src.constScanLine(y);
        switch (bpp) {
        case 1:
            // Bits are copied packed as they are, (w + 7) / 8 bytes: w = 10 copies 2 bytes.
            std::memcpy(o, in, size_t((w + 7) / 8));
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                o[x / 2] |= uchar((in[x] & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        case 8:
            std::memcpy(o, in, size_t(w));
            break;
        case 16:
            std::memcpy(o, in, size_t(w) * 2);
            break; // RGB555 and RGB16 are little-endian words
        case 24:
            for (int x = 0; x < w; ++x) {
                // RGB888 holds R, G, B in memory; BMP wants B, G, R, so the first and third bytes
                // swap.
                o[3 * x] = in[3 * x + 2];
                o[3 * x + 1] = in[3 * x + 1];
                o[3 * x + 2] = in[3 * x];
            }
            break;
        case 32: {
            const auto* px = reinterpret_cast<const QRgb*>(in);
            for (int x = 0; x < w; ++x) {
                o[4 * x] = uchar(qBlue(px[x]));
                o[4 * x + 1] = uchar(qGreen(px[x]));
                o[4 * x + 2] = uchar(qRed(px[x]));
                // Opaque 32-bit output gets a zero fourth byte, which BI_RGB leaves unused.
                o[4 * x + 3] = alpha ? uchar(qAlpha(px[x])) : 0;
            }
            break;
        }
        }
        b.append(row);
    }
    *out = std::move(b);
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// JPEG and PNG through Qt

Status encodeWithQt(
    const QImage& image, const char* format, int quality, const QList<QPair<QString, QString>>& texts, QByteArray* out)
{
    // The writer fills this in-memory buffer. out is touched only after a successful write, so on
    // failure the caller's array keeps its contents.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default; PNG passes -1.
    if (quality >= 0) writer.setQuality(quality);
    // Text goes on the image itself: the PNG writer turns each key into its own text chunk
    // (the writer's description string would be re-split at colons inside the values).
    QImage withText = image;
    // The keys go on a copy, so the caller's image gains none of them.
    for (const auto& [key, value] : texts)
        withText.setText(key, value);
    if (!writer.write(withText)) {
        qCDebug(lcGdiplus) << "encoder" << format << "failed:" << writer.errorString();
        return Status::GenericError;
    }
    *out = std::move(bytes);
    return Status::Ok;
}

// Puts an EXIF APP1 segment right after SOI and a JFIF APP0 segment, where readers look for it.
QByteArray insertExif(const QByteArray& jpeg, const QByteArray& exif)
{
    // The input comes back unchanged when there is no EXIF data, when the segment would overflow
    // the 16-bit length (its length counts its own two bytes, so at most 65533 payload bytes), or
    // when the data is too short to hold SOI and a marker.
    if (exif.isEmpty() || exif.size() + 2 > 0xFFFF || jpeg.size() < 4) return jpeg;
    qsizetype at = 2;
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    // Insertion starts just after SOI. If an APP0 follows, it skips that marker's 2 bytes plus its
    // big-endian length, which counts the length field itself: an APP0 of length 16 gives at = 4 +
    // 16 = 20.
    if (p[2] == 0xFF && p[3] == 0xE0 && jpeg.size() >= 6) at = 4 + ((p[4] << 8) | p[5]);
    // A length that runs past the end of the data leaves the file unchanged rather than inserting
    // out of range.
    if (at > jpeg.size()) return jpeg;
    QByteArray segment;
    segment.append(char(0xFF));
    segment.append(char(0xE1));
    // Big-endian length of payload plus the two length bytes; 100 EXIF bytes give 0x00 0x66.
    const int length = int(exif.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment.append(exif);
    QByteArray result = jpeg;
    result.insert(at, segment);
    return result;
}

Status encodeJpeg(const Bitmap& bitmap, const EncoderParameters& p, const PropertyItems& props, QByteArray* out)
{
    // A missing quality means 75. encodeImage already rejects values outside 0..100, so the clamp
    // only guards direct callers.
    const int quality = int(std::clamp<long>(p.quality.value_or(75), 0, 100));
    QImage image = withoutMetadata(bitmap.image());
    // 16-bit grey, 48-bit colour and any format with alpha become opaque 32-bit RGB; other images
    // go on as the metadata-free view.
    if (bitmap.pixelFormat() == PixelFormat::Gray16 || bitmap.pixelFormat() == PixelFormat::Rgb48
        || hasAlpha(bitmap.pixelFormat()))
        image = bitmap.image().convertToFormat(QImage::Format_RGB32); // JPEG holds 8-bit opaque colour
    // The bitmap's own resolution replaces whatever the Qt image carried, so the output header
    // reflects it.
    image.setDotsPerMeterX(dotsPerMeter(bitmap.horizontalResolution()));
    image.setDotsPerMeterY(dotsPerMeter(bitmap.verticalResolution()));
    // A plain colour picture goes straight to the library, in the bytes Qt's writer makes of it.
    QByteArray bytes;
    // The direct library path is tried first. When it declines, any units it reported are reset to
    // their empty value, when the caller asked for them, and Qt's writer makes the file instead.
    if (!jpegdecode::encodePlain(image, quality, &bytes, p.units)) {
        if (p.units) *p.units = {};
        const Status s = encodeWithQt(image, "jpeg", quality, {}, &bytes);
        if (s != Status::Ok) return s;
    }
    *out = insertExif(bytes, buildExifSegment(props));
    return Status::Ok;
}

Status encodePng(const Bitmap& bitmap, const PropertyItems& props, QByteArray* out)
{
    QList<QPair<QString, QString>> texts;
    // Each text property with a non-empty value becomes one PNG text entry, under the key
    // pngTextKey gives its tag.
    for (uint32_t tag : textPropertyTags())
        if (const QString value = props.text(tag); !value.isEmpty()) texts.append({pngTextKey(tag), value});
    // Starting from the metadata-free view means only these keys and the bitmap's resolution reach
    // the file.
    QImage image = withoutMetadata(bitmap.image());
    image.setDotsPerMeterX(dotsPerMeter(bitmap.horizontalResolution()));
    image.setDotsPerMeterY(dotsPerMeter(bitmap.verticalResolution()));
    return encodeWithQt(image, "png", -1, texts, out);
}

// ---------------------------------------------------------------------------------------------
// GIF through giflib

int gifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    // giflib's output callback. UserData is the QByteArray handed to EGifOpen; every byte is
    // appended, and returning length reports a full write.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Deleter for the unique_ptr, so that early returns still close the giflib handle; the close error
// is ignored here.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int error = 0;
        EGifCloseFile(g, &error);
    }
};

// Nearest entry of the halftone palette: the cube's nearest is found per channel; only the entries
// after the cube need a search. Ties go to the lower index, as a full search would.
int nearestHalftone(const QList<QRgb>& palette, int limit, QRgb c)
{
    // level rounds a channel to the nearest multiple of 51 (0..5): 130 gives 155 / 51 = 3, that is
    // 153. best = r*36 + g*6 + b is the same index order halftonePalette builds its cube in, so
    // the palette must start with that cube.
    const auto level = [](int v) { return (v + 25) / 51; };
    int best = level(qRed(c)) * 36 + level(qGreen(c)) * 6 + level(qBlue(c));
    const auto distance = [&](QRgb p) {
        const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
        return dr * dr + dg * dg + db * db;
    };
    int bestDistance = distance(palette[best]);
    // Only entries from 216 up to limit are searched. limit 255 keeps the slot reserved for
    // transparency out of reach. The strict < keeps the lower index on a tie.
    for (int i = 216; i < limit; ++i) {
        const int d = distance(palette[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Indices and palette of one GIF image: the image's own palette for indexed bitmaps, its exact
// colours when there are at most 256 (one reserved for transparency when any pixel is mostly
// transparent), else the halftone palette with the nearest colour per pixel.
struct GifPixels {
    // One palette index per pixel, row-major, w * h entries.
    std::vector<GifPixelType> indices;
    // At most 256 colours, in index order.
    QList<QRgb> palette;
    // Index of the transparent colour, or -1 when there is none.
    int transparent = -1;
};

GifPixels gifPixels(const Bitmap& bitmap)
{
    GifPixels g;
    const QImage& img = bitmap.image();
    const int w = img.width(), h = img.height();
    g.indices.resize(size_t(w) * size_t(h));
    // Indexed bitmaps keep their palette. The first entry with alpha below 128 becomes the
    // transparent index; any later such entries stay ordinary colours.
    if (isIndexed(bitmap.pixelFormat())) {
        g.palette = img.colorTable();
        for (int i = 0; i < g.palette.size(); ++i)
            if (qAlpha(g.palette[i]) < 128) {
                g.transparent = i;
                break;
            }
        // Mono packs 8 pixels per byte; converting it to Indexed8 gives w bytes per row for the
        // memcpy below.
        const QImage idx = img.format() == QImage::Format_Mono ? img.convertToFormat(QImage::Format_Indexed8) : img;
        for (int y = 0; y < h; ++y)
            std::memcpy(&g.indices[size_t(y) * size_t(w)], idx.constScanLine(y), size_t(w));
        return g;
    }
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    bool anyTransparent = false;
    std::unordered_map<QRgb, int> exact;
    bool fits = true;
    // The first pass collects the distinct opaque colours and stops as soon as a 257th turns up.
    // Once fits is false the outer loop stops as well.
    for (int y = 0; y < h && fits; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Mostly transparent pixels (alpha below 128) take no palette slot; they only mark
            // that a transparent index is needed.
            if (qAlpha(row[x]) < 128) {
                anyTransparent = true;
                continue;
            }
            // Alpha is forced to full, so colours that differ only in an alpha of 128 or more
            // share one slot.
            const QRgb c = row[x] | 0xFF000000u;
            if (exact.find(c) == exact.end()) {
                if (exact.size() >= 256) {
                    fits = false;
                    break;
                }
                exact.emplace(c, 0);
            }
        }
    }
    // Transparency needs one more slot: 256 opaque colours plus transparency would make 257, so
    // such an image takes the halftone path.
    if (fits && exact.size() + (anyTransparent ? 1 : 0) > 256) fits = false;
    int limit;
    if (fits) {
        // Indices follow the map's iteration order, not the image's order. Each colour's index is
        // written back into the map for the second pass.
        for (auto& [c, i] : exact) {
            i = int(g.palette.size());
            g.palette.append(c);
        }
        limit = int(g.palette.size());
    } else {
        g.palette = halftonePalette();
        // The halftone palette has 216 + 8 + 32 = 256 entries.
        limit = anyTransparent ? 255 : 256; // the last grey gives way to transparency
    }
    // On the exact path the transparent colour is appended after the opaque ones, staying within
    // 256 by the check above. On the halftone path it overwrites entry 255. Either way it is the
    // last entry.
    if (anyTransparent) {
        if (fits)
            g.palette.append(0u);
        else
            g.palette[255] = 0u;
        g.transparent = int(g.palette.size()) - 1;
    }
    // Memoises nearestHalftone per distinct colour, so large images with repeated colours search
    // only once per colour.
    std::unordered_map<QRgb, int> cache;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        GifPixelType* o = &g.indices[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) < 128) {
                o[x] = GifPixelType(g.transparent);
                continue;
            }
            const QRgb c = row[x] | 0xFF000000u;
            if (fits) {
                // The lookup always finds c, because on this path the first pass inserted every
                // opaque colour.
                o[x] = GifPixelType(exact[c]);
                continue;
            }
            auto it = cache.find(c);
            if (it == cache.end()) it = cache.emplace(c, nearestHalftone(g.palette, limit, c)).first;
            o[x] = GifPixelType(it->second);
        }
    }
    return g;
}

Status encodeGif(const Bitmap& bitmap, QByteArray* out)
{
    // GIF stores its dimensions in 16-bit fields.
    if (bitmap.width() > 65535 || bitmap.height() > 65535) return Status::ValueOverflow;
    GifPixels pixels = gifPixels(bitmap);
    // The colour map size must be a power of two, and at least 2. For 5 colours it goes 2, 4, 8; a
    // one-colour palette still gets 2. Unused entries stay black.
    int mapSize = 2;
    while (mapSize < pixels.palette.size())
        mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType {0, 0, 0});
    for (int i = 0; i < pixels.palette.size(); ++i)
        colours[size_t(i)] = GifColorType {GifByteType(qRed(pixels.palette[i])), GifByteType(qGreen(pixels.palette[i])),
            GifByteType(qBlue(pixels.palette[i]))};
    QByteArray bytes;
    int error = 0;
    // Output goes through gifWrite into bytes; if opening fails, there is nothing to close.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, gifWrite, &error));
    if (!gif) return Status::OutOfMemory;
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    // On this return the handle is still owned by the unique_ptr, so GifCloser closes it.
    if (!map) return Status::OutOfMemory;
    // Passing true asks for GIF89a, which the graphics control extension below requires; without
    // transparency the file is written as 87a.
    EGifSetGifVersion(gif.get(), pixels.transparent >= 0);
    const int w = bitmap.width(), h = bitmap.height();
    // Logical screen of the image's size, 8-bit colour resolution, background index 0 and the
    // global colour map.
    bool ok = EGifPutScreenDesc(gif.get(), w, h, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (ok && pixels.transparent >= 0) {
        // The control block carries only the transparent index; delay and disposal are left at
        // their neutral values.
        GraphicsControlBlock gcb {};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = pixels.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    // A single image at (0,0) covering the whole screen, not interlaced, with no local colour map.
    ok = ok && EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif.get(), &pixels.indices[size_t(y) * size_t(w)], w) == GIF_OK;
    // The handle is released from the unique_ptr so that the close result can be checked. The
    // close writes the GIF trailer, so a failed close fails the encode; GifCloser does not run
    // afterwards.
    GifFileType* raw = gif.release();
    const bool closed = EGifCloseFile(raw, &error) == GIF_OK;
    if (!ok || !closed) return Status::GenericError;
    *out = std::move(bytes);
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// TIFF through libtiff

struct TiffPage {
    int width = 0, height = 0;
    // The defaults describe plain 8-bit RGB; tiffPage overwrites them for bilevel, palette and
    // grey pages.
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 3;
    bool alpha = false;
    // Filled only for PHOTOMETRIC_PALETTE pages, where writeTiffDirectory turns it into the colour
    // map.
    QList<QRgb> palette;
    QByteArray strip; // rows packed at the TIFF scanline size
};

// An empty palette counts as grey.
bool isGreyPalette(const QList<QRgb>& palette)
{
    for (QRgb c : palette)
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return false;
    return true;
}

// Maps the encoder compression value to the libtiff constant; RLE becomes PackBits. An unknown
// value sets *ok to false and returns COMPRESSION_NONE, so callers must check ok rather than the
// result.
uint16_t tiffCompression(long value, bool* ok)
{
    *ok = true;
    switch (value) {
    case EncoderValue::CompressionLZW:
        return COMPRESSION_LZW;
    case EncoderValue::CompressionCCITT3:
        return COMPRESSION_CCITTFAX3;
    case EncoderValue::CompressionCCITT4:
        return COMPRESSION_CCITTFAX4;
    case EncoderValue::CompressionRle:
        return COMPRESSION_PACKBITS;
    case EncoderValue::CompressionNone:
        return COMPRESSION_NONE;
    default:
        *ok = false;
        return COMPRESSION_NONE;
    }
}

Status tiffPage(const Bitmap& source, uint16_t compression, std::optional<long> colorDepth, TiffPage* page)
{
    // Works on a copy, so a depth conversion leaves the caller's bitmap untouched.
    Bitmap bitmap = source;
    // A requested depth of 1, 4, 8, 24 or 32 converts to the matching format, unless the bitmap
    // already has it. Any other depth is InvalidParameter, and a conversion that comes out empty
    // is OutOfMemory.
    if (colorDepth) {
        PixelFormat target;
        switch (*colorDepth) {
        case 1:
            target = PixelFormat::Indexed1;
            break;
        case 4:
            target = PixelFormat::Indexed4;
            break;
        case 8:
            target = PixelFormat::Indexed8;
            break;
        case 24:
            target = PixelFormat::Rgb24;
            break;
        case 32:
            target = PixelFormat::Argb32;
            break;
        default:
            return Status::InvalidParameter;
        }
        if (target != bitmap.pixelFormat()) bitmap = bitmap.convertedTo(target);
        if (bitmap.isEmpty()) return Status::OutOfMemory;
    }
    const bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    const PixelFormat pf = bitmap.pixelFormat();
    const QImage& img = bitmap.image();
    const int w = img.width(), h = img.height();
    page->width = w;
    page->height = h;
    // Copies rowBytes from each scanline into the contiguous strip, dropping the padding Qt keeps
    // at the end of each 32-bit-aligned row.
    const auto packRows = [&](const QImage& src, qsizetype rowBytes) {
        page->strip.resize(rowBytes * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(page->strip.data() + rowBytes * y, src.constScanLine(y), size_t(rowBytes));
    };

    // A 1-bit page is written bilevel when fax compression is asked for or its palette is grey. A
    // 1-bit image with a coloured palette and no fax compression goes to the palette path below.
    if (pf == PixelFormat::Indexed1 && (fax || isGreyPalette(img.colorTable()))) {
        // Bilevel: fax pages are min-is-white (a set bit is black), the others min-is-black.
        QList<QRgb> table = img.colorTable();
        // The table is padded with white so both entries exist: an empty table becomes
        // white/white, a one-entry table gains a white second entry.
        while (table.size() < 2)
            table.append(0xFFFFFFFFu);
        // True when index 1 is at least as light as index 0.
        const bool bit1White = luminance(table[1]) >= luminance(table[0]);
        // Min-is-black needs a set bit to mean white; min-is-white needs it to mean black.
        const bool wantSetIsWhite = !fax;
        page->photometric = fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        page->bitsPerSample = 1;
        page->samplesPerPixel = 1;
        const qsizetype rowBytes = (w + 7) / 8;
        packRows(img, rowBytes);
        // When the two entries are equally light, the bits carry no shade difference. The whole
        // strip is filled instead: two white entries on a fax page give white == true and
        // wantSetIsWhite == false, hence 0x00, all white under min-is-white.
        if (luminance(table[0]) == luminance(table[1])) {
            // Both entries alike: every pixel is that one shade.
            const bool white = luminance(table[0]) >= 128;
            page->strip.fill(char(white == wantSetIsWhite ? 0xFF : 0x00));
        } else if (bit1White != wantSetIsWhite) {
            for (char& c : page->strip)
                c = char(~uchar(c));
        }
        return Status::Ok;
    }
    if (fax) return Status::InvalidParameter; // fax compression holds bilevel pages only
    // Indexed pages keep their colour table and write one sample of 1, 4 or 8 bits.
    if (isIndexed(pf)) {
        page->photometric = PHOTOMETRIC_PALETTE;
        page->samplesPerPixel = 1;
        page->palette = img.colorTable();
        if (pf == PixelFormat::Indexed1) {
            page->bitsPerSample = 1;
            packRows(img, (w + 7) / 8);
        } else if (pf == PixelFormat::Indexed4) {
            page->bitsPerSample = 4;
            const qsizetype rowBytes = (w + 1) / 2;
            page->strip = QByteArray(rowBytes * h, '\0');
            for (int y = 0; y < h; ++y) {
                const uchar* in = img.constScanLine(y);
                auto* o = reinterpret_cast<uchar*>(page->strip.data() + rowBytes * y);
                for (int x = 0; x < w; ++x)
                    o[x / 2] |= uchar((in[x] & 0x0F) << ((x & 1) ? 0 : 4));
            }
        } else {
            page->bitsPerSample = 8;
            packRows(img, w);
        }
        // The TIFF colour map needs exactly 2^bits entries. An 8-bit page with 100 colours gains
        // 156 opaque black entries; a longer table is cut.
        page->palette.resize(qsizetype(1) << page->bitsPerSample, 0xFF000000u);
        return Status::Ok;
    }
    if (pf == PixelFormat::Gray16) {
        page->photometric = PHOTOMETRIC_MINISBLACK;
        page->bitsPerSample = 16;
        page->samplesPerPixel = 1;
        packRows(img, qsizetype(w) * 2); // native (little-endian) words; libtiff marks the order
        return Status::Ok;
    }
    page->photometric = PHOTOMETRIC_RGB;
    page->bitsPerSample = 8;
    page->alpha = hasAlpha(pf);
    page->samplesPerPixel = page->alpha ? 4 : 3;
    // RGBA8888 and RGB888 lay out bytes as R, G, B (A), which is the contiguous sample order
    // declared below. The alpha is written unpremultiplied, matching the unassociated extra
    // sample.
    const QImage rgb = img.convertToFormat(page->alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rgb.isNull()) return Status::OutOfMemory;
    packRows(rgb, qsizetype(w) * page->samplesPerPixel);
    return Status::Ok;
}

Status writeTiffDirectory(TIFF* tif, const Bitmap& bitmap, uint16_t compression, std::optional<long> colorDepth,
    const PropertyItems& props, int pageNumber, int pageCount)
{
    TiffPage page;
    // The page is prepared before any field is set, so a page that cannot be encoded leaves the
    // directory untouched.
    const Status s = tiffPage(bitmap, compression, colorDepth, &page);
    if (s != Status::Ok) return s;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height)); // one strip per page
    // Resolution is written as dots per inch, with the inch unit set on the next line.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(bitmap.horizontalResolution()));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(bitmap.verticalResolution()));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (page.alpha) {
        // Marks the fourth sample as unassociated (straight) alpha, matching the non-premultiplied
        // RGBA8888 rows.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (page.photometric == PHOTOMETRIC_PALETTE) {
        const qsizetype n = page.palette.size();
        std::vector<uint16_t> r(static_cast<size_t>(n)), g(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            // 8-bit channels are widened to the 16-bit colour map by multiplying by 257, so 255
            // becomes 65535 and 128 becomes 32896.
            r[size_t(i)] = uint16_t(qRed(page.palette[i]) * 257);
            g[size_t(i)] = uint16_t(qGreen(page.palette[i]) * 257);
            b[size_t(i)] = uint16_t(qBlue(page.palette[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // A lone image (page 0 of 1) gets no page tags. The multi-frame writer passes a count of 0, so
    // every page it writes is tagged, with 0 as the total.
    if (pageCount > 1 || pageNumber > 0) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(pageNumber), uint16_t(std::max(pageCount, 0)));
    }
    // ASCII text properties are written under their own tag numbers, with each value cut at its
    // first NUL. Empty values and properties of other types are skipped.
    for (uint32_t tag : textPropertyTags()) {
        if (const PropertyItem* item = props.find(tag); item && item->type == PropertyType::Ascii) {
            QByteArray value = item->value;
            const qsizetype zero = value.indexOf('\0');
            if (zero >= 0) value.truncate(zero);
            if (!value.isEmpty()) TIFFSetField(tif, tag, value.constData());
        }
    }
    // The whole page goes in as strip 0, matching the single strip set by ROWSPERSTRIP.
    if (TIFFWriteEncodedStrip(tif, 0, page.strip.data(), tmsize_t(page.strip.size())) < 0) return Status::GenericError;
    // Writing the directory completes this page; the handle then starts a fresh directory for any
    // next page.
    return TIFFWriteDirectory(tif) ? Status::Ok : Status::GenericError;
}

Status encodeTiff(const Bitmap& bitmap, const EncoderParameters& p, const PropertyItems& props, QByteArray* out)
{
    bool known = false;
    // Compression defaults to LZW; an unknown value is rejected before any output is made.
    const uint16_t compression = tiffCompression(p.compression.value_or(EncoderValue::CompressionLZW), &known);
    if (!known) return Status::InvalidParameter;
    QByteArray bytes;
    detail::TiffMemoryFile file {&bytes, 0, true};
    detail::TiffDiagnostics diagnostics;
    detail::TiffHandle tif = detail::openTiffMemory(file, "w", diagnostics);
    if (!tif) return Status::GenericError;
    const Status s = writeTiffDirectory(tif.get(), bitmap, compression, p.colorDepth, props, 0, 1);
    // The handle is closed before the bytes are used, so everything libtiff buffered reaches
    // bytes, and errors raised during the close are counted too.
    tif.reset();
    if (s != Status::Ok) return s;
    // libtiff can report errors through its handlers while its calls still appear to succeed; any
    // such error fails the encode.
    if (diagnostics.errors > 0) return Status::GenericError;
    *out = std::move(bytes);
    return Status::Ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Registry and entry points

const QList<ImageCodecInfo>& imageEncoders()
{
    // Built once, on first use, and returned by reference. The order here is the order of
    // enumeration. JPEG alone sets the first flag; TIFF alone sets the last three.
    static const QList<ImageCodecInfo> kEncoders = {
        {QStringLiteral("image/bmp"), QStringLiteral("BMP"), QStringLiteral("*.BMP;*.DIB;*.RLE"), ImageFormat::Bmp,
            false, false, false, false},
        {QStringLiteral("image/jpeg"), QStringLiteral("JPEG"), QStringLiteral("*.JPG;*.JPEG;*.JPE;*.JFIF"),
            ImageFormat::Jpeg, true, false, false, false},
        {QStringLiteral("image/gif"), QStringLiteral("GIF"), QStringLiteral("*.GIF"), ImageFormat::Gif, false, false,
            false, false},
        {QStringLiteral("image/tiff"), QStringLiteral("TIFF"), QStringLiteral("*.TIF;*.TIFF"), ImageFormat::Tiff, false,
            true, true, true},
        {QStringLiteral("image/png"), QStringLiteral("PNG"), QStringLiteral("*.PNG"), ImageFormat::Png, false, false,
            false, false},
    };
    return kEncoders;
}

const ImageCodecInfo* findEncoder(const QString& mimeType)
{
    // Exact, case-sensitive comparison of the MIME string; nullptr when none matches.
    for (const ImageCodecInfo& info : imageEncoders())
        if (info.mimeType == mimeType) return &info;
    return nullptr;
}

const QList<QRgb>& halftonePalette()
{
    // Built once: the 6x6x6 cube with levels 0, 51, ... 255 at index r*36 + g*6 + b, then 8 extra
    // colours, then 32 greys from (255i + 16) / 33 (i = 1 gives 8, i = 32 gives 247), 256 entries
    // in all. nearestHalftone relies on this order.
    static const QList<QRgb> kPalette = [] {
        QList<QRgb> p;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.append(qRgb(r * 51, g * 51, b * 51));
        for (QRgb c :
            {0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u, 0xFF008080u, 0xFF808080u, 0xFFC0C0C0u})
            p.append(c);
        for (int i = 1; i <= 32; ++i) {
            const int v = (255 * i + 16) / 33;
            p.append(qRgb(v, v, v));
        }
        return p;
    }();
    return kPalette;
}

Status encodeImage(const Bitmap& image, const QString& mimeType, const EncoderParameters& parameters,
    const PropertyItems& properties, QByteArray* out)
{
    // An unknown MIME type is reported before the image and output are checked.
    const ImageCodecInfo* codec = findEncoder(mimeType);
    if (!codec) return Status::UnknownImageFormat;
    if (image.isEmpty() || !out) return Status::InvalidParameter;
    switch (codec->format) {
    case ImageFormat::Bmp:
        return encodeBmp(image, out);
    case ImageFormat::Jpeg:
        // JPEG quality outside 0..100 is rejected here rather than clamped.
        if (parameters.quality && (*parameters.quality < 0 || *parameters.quality > 100))
            return Status::InvalidParameter;
        return encodeJpeg(image, parameters, properties, out);
    case ImageFormat::Gif:
        return encodeGif(image, out);
    case ImageFormat::Png:
        return encodePng(image, properties, out);
    case ImageFormat::Tiff:
        if (parameters.saveFlag && *parameters.saveFlag != EncoderValue::LastFrame)
            return Status::InvalidParameter; // frame-by-frame writing goes through TiffWriter
        return encodeTiff(image, parameters, properties, out);
    default:
        return Status::UnknownImageFormat;
    }
}

Status writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // Empty paths and directories are refused before any file is opened.
    if (path.isEmpty() || QFileInfo(path).isDir()) return Status::InvalidParameter;
    files::SafeSave file(files::localPath(path));
    // errno ENOENT becomes FileNotFound; every other open failure becomes AccessDenied.
    if (!file.open()) return file.errorCode() == ENOENT ? Status::FileNotFound : Status::AccessDenied;
    // A failed write or commit is Win32Error.
    if (!file.write(bytes.constData(), size_t(bytes.size())) || !file.commit()) return Status::Win32Error;
    return Status::Ok;
}

Status saveImage(const Bitmap& image, const QString& path, const QString& mimeType, const EncoderParameters& parameters,
    const PropertyItems& properties)
{
    // An empty path is refused before any encoding work is done.
    if (path.isEmpty()) return Status::InvalidParameter;
    QByteArray bytes;
    const Status s = encodeImage(image, mimeType, parameters, properties, &bytes);
    if (s != Status::Ok) return s;
    return writeFileAtomically(path, bytes);
}

// ---------------------------------------------------------------------------------------------
// Multi-frame TIFF

struct TiffWriter::State {
    // The path as given to begin.
    QString target;
    std::unique_ptr<files::SafeSave> save; ///< the file libtiff writes; removed unless committed
    detail::TiffDiagnostics diagnostics; // outlives the handle: its handlers point here
    detail::TiffFdFile file; // likewise
    detail::TiffHandle tif;
    // Used for frames whose parameters set no compression of their own.
    uint16_t compression = COMPRESSION_LZW;
    std::optional<long> colorDepth;
    // Pages written so far; also the page number given to the next frame.
    int frames = 0;

    // Closes the libtiff handle before the descriptor record and diagnostics it refers to are
    // destroyed.
    ~State() { tif.reset(); }
};

TiffWriter::TiffWriter() = default;

TiffWriter::~TiffWriter()
{
    // An open writer that is destroyed commits what it has, discarding the status; abandon drops
    // the frames instead.
    if (isOpen()) finish();
}

bool TiffWriter::isOpen() const
{
    // Open means the state exists with a live handle. addFrame drops the state when it cannot
    // reopen the file.
    return m_state && m_state->tif;
}
int TiffWriter::frameCount() const
{
    return m_state ? m_state->frames : 0;
}
QString TiffWriter::path() const
{
    return m_state ? m_state->target : QString();
}

Status TiffWriter::begin(
    const QString& path, const Bitmap& first, const EncoderParameters& parameters, const PropertyItems& properties)
{
    // begin on an open writer is WrongState; finish or abandon must come first.
    if (isOpen()) return Status::WrongState;
    if (path.isEmpty() || first.isEmpty() || QFileInfo(path).isDir()) return Status::InvalidParameter;
    bool known = false;
    const uint16_t compression = tiffCompression(parameters.compression.value_or(EncoderValue::CompressionLZW), &known);
    if (!known) return Status::InvalidParameter;
    // The state stays local until the first page is written, so any failure returns with m_state
    // unchanged.
    auto state = std::make_unique<State>();
    state->target = path;
    state->compression = compression;
    state->colorDepth = parameters.colorDepth;
    // libtiff reads back what it wrote when frames are appended.
    files::SafeSave::Options options;
    options.readable = true;
    state->save = std::make_unique<files::SafeSave>(files::localPath(path), options);
    if (!state->save->open()) return state->save->errorCode() == ENOENT ? Status::FileNotFound : Status::AccessDenied;
    // libtiff writes through the descriptor of the file SafeSave opened.
    state->file.fd = state->save->fd();
    state->tif = detail::openTiffFd(state->file, "w", state->diagnostics);
    if (!state->tif) return Status::AccessDenied;
    // The page count is unknown while writing: 0 in the page-number tag, as fax writers do.
    const Status s = writeTiffDirectory(state->tif.get(), first, compression, state->colorDepth, properties, 0, 0);
    if (s != Status::Ok) return s; // the state's destructor removes the temporary file
    state->frames = 1;
    m_state = std::move(state);
    return Status::Ok;
}

Status TiffWriter::addFrame(const Bitmap& frame, const EncoderParameters& parameters)
{
    if (!isOpen()) return Status::WrongState;
    if (frame.isEmpty()) return Status::InvalidParameter;
    // A frame's own compression or depth applies to that frame only; the values given to begin
    // stay for later frames.
    uint16_t compression = m_state->compression;
    if (parameters.compression) {
        bool known = false;
        compression = tiffCompression(*parameters.compression, &known);
        if (!known) return Status::InvalidParameter;
    }
    const std::optional<long> depth = parameters.colorDepth ? parameters.colorDepth : m_state->colorDepth;
    State& st = *m_state;
    struct stat before { };
    // The file size is taken before writing, so a failed frame can be cut back to it.
    if (::fstat(st.file.fd, &before) != 0) return Status::Win32Error;
    const int errorsBefore = st.diagnostics.errors;
    // st.frames is the zero-based number of this page. Later frames get no properties, so their
    // text tags are not written.
    const Status s = writeTiffDirectory(st.tif.get(), frame, compression, depth, {}, st.frames, 0);
    if (s == Status::Ok) {
        ++st.frames;
        return s;
    }
    // The frame is dropped and the file goes on from the frames before it: the handle is let go
    // without writing its unfinished directory, what the frame wrote is cut off, and libtiff
    // appends the next frames. When the file cannot be reopened it is closed as it stands.
    st.file.frozen = true;
    st.tif.reset();
    st.file.frozen = false;
    // Errors from the dropped frame are forgotten, so finish does not count them against the file.
    st.diagnostics.errors = errorsBefore;
    // libtiff reads the header from where the descriptor stands.
    if (::ftruncate(st.file.fd, before.st_size) == 0 && ::lseek(st.file.fd, 0, SEEK_SET) == 0)
        st.tif = detail::openTiffFd(st.file, "a", st.diagnostics);
    // When the file cannot be reopened, it is committed with the frames written so far and the
    // writer is closed. The frame's error is still returned.
    if (!st.tif) {
        st.save->commit();
        m_state.reset();
    }
    return s;
}

Status TiffWriter::finish()
{
    if (!isOpen()) return Status::WrongState;
    // libtiff writes the directories as it goes; closing flushes what is buffered. A flush or
    // close that fails leaves the target untouched (the commit syncs before its rename).
    const int errorsBefore = m_state->diagnostics.errors;
    // TIFFFlush returns 1 on success.
    const bool flushed = TIFFFlush(m_state->tif.get()) == 1;
    m_state->tif.reset();
    // Any error reported during the flush or the close counts as a failed close.
    const bool closed = flushed && m_state->diagnostics.errors == errorsBefore;
    const bool failed = (m_state->diagnostics.errors > 0 && m_state->frames == 0) || !closed;
    Status s = Status::Ok;
    // The target is committed only when nothing failed. Otherwise the status is Win32Error, and
    // resetting the state removes the uncommitted file.
    if (failed || !m_state->save->commit()) s = Status::Win32Error;
    m_state.reset();
    return s;
}

void TiffWriter::abandon()
{
    // Drops the state without committing, so the file libtiff wrote is removed.
    m_state.reset();
}

} // namespace gdiplus

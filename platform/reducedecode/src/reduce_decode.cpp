// JPEG scaled by libjpeg while it decodes (a plain colour one straight, anything else through
// Qt's reader), PNG through libpng and GIF through giflib a row at a time into a RowReducer.
#include "reducedecode/reduce_decode.h"
#include "reducedecode/png_memory.h"

#include "gifdecode/gif_decode.h"
#include "imagelimits/image_limits.h"

#include <QBuffer>
#include <QImageReader>

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace reducedecode {

namespace {

/// Results beyond this many pixels keep their sums in a smaller grid when rows arrive out of
/// order (interlaced files); the caller scales what it gets.
constexpr int64_t kMaxScatteredPixels = int64_t(1024) * 1024;

QSize scatteredSize(QSize reduced)
{
    const int64_t pixels = int64_t(reduced.width()) * reduced.height();
    if (pixels <= kMaxScatteredPixels) return reduced;
    const double f = std::sqrt(double(kMaxScatteredPixels) / double(pixels));
    return QSize(std::max(1, int(reduced.width() * f)), std::max(1, int(reduced.height() * f)));
}

// ---- JPEG -------------------------------------------------------------------------------------

/// The JPEG's size from its header, as Qt's reader reads it.
QSize jpegSize(QByteArrayView bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    return reader.size();
}

/// A plain colour JPEG reduced by the library while it decodes (by the largest of 2, 4 and 8 that
/// keeps both sides at least the size asked), the rest scaled smoothly; `decode` reads it at a
/// reduction. Null where `decode` gives nothing.
template <typename Decode> QImage reducedPlainJpeg(QSize size, QSize reduced, Decode decode)
{
    const int scale = std::min(size.width() / reduced.width(), size.height() / reduced.height());
    QImage image = decode(scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1);
    if (image.isNull() || image.size() == reduced) return image;
    return image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Reduced decodeJpeg(QByteArrayView bytes, QSize cover)
{
    Reduced out;
    const QSize size = jpegSize(bytes);
    if (!imagelimits::decodedSizeAllowed(size.width(), size.height())) return out;
    // Damaged: any reading of it is the grey that fills the missing data.
    if (jpegdecode::lacksScanData(bytes.data(), size_t(bytes.size()))) return out;
    out.sourceSize = size;
    const QSize reduced = reducedSize(size, cover);
    if (reduced == size) return out;
    out.image = reducedPlainJpeg(size, reduced, [&](int denominator) {
        return jpegdecode::decodePlain(bytes.data(), size_t(bytes.size()), jpegdecode::Layout::Rgb32, denominator);
    });
    if (!out.image.isNull()) return out;
    // Anything else through Qt's reader, which scales as it decodes too.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    reader.setScaledSize(reduced);
    out.image = reader.read();
    if (out.image.isNull()) out.sourceSize = QSize();
    return out;
}

// ---- PNG --------------------------------------------------------------------------------------

/// What the PNG reading needs across its long jump: nothing here has a destructor.
struct PngRun {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMemory source {};
    QSize cover;
    QSize size;
    std::unique_ptr<RowReducer>* reducer = nullptr;
    std::vector<uint8_t>* row = nullptr;
};

/// The size from the header, then (when a reduction is called for) every row into the reducer.
/// False when libpng stopped on a damaged file.
bool readPng(PngRun& r)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.source, pngMemoryRead);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!imagelimits::decodedSizeAllowed(width, height)) return true;
    r.size = QSize(int(width), int(height));
    const QSize reduced = reducedSize(r.size, r.cover);
    if (reduced == r.size) return true;

    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = interlace == PNG_INTERLACE_ADAM7 ? 7 : 1;
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t(width) * 4) return false;
    r.reducer->reset(new RowReducer(r.size, passes == 1 ? reduced : scatteredSize(reduced), 4, passes == 1));
    if ((*r.reducer)->isNull()) return false;
    r.row->resize(size_t(width) * 4);
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(r.png, r.row->data(), nullptr);
            (*r.reducer)->addPixels(int(y), r.row->data());
        }
        return true;
    }
    // Interlaced without libpng's merging (which needs the whole image): each pass's rows are
    // placed where Adam7 puts their pixels.
    static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDx[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
        if (int(width) <= kX0[p]) continue;
        const int count = (int(width) - kX0[p] + kDx[p] - 1) / kDx[p];
        for (int y = kY0[p]; y < int(height); y += kDy[p]) {
            png_read_row(r.png, r.row->data(), nullptr);
            (*r.reducer)->addPixels(y, r.row->data(), kX0[p], kDx[p], count);
        }
    }
    return true;
}

Reduced decodePng(QByteArrayView bytes, QSize cover)
{
    Reduced out;
    std::unique_ptr<RowReducer> reducer;
    std::vector<uint8_t> row;
    PngRun r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngMemoryFail, pngMemoryQuiet);
    if (!r.png) return out;
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        return out;
    }
    png_set_crc_action(r.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    r.source = {reinterpret_cast<const uchar*>(bytes.data()), size_t(bytes.size()), 0, false};
    r.cover = cover;
    r.reducer = &reducer;
    r.row = &row;
    const bool read = readPng(r);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    if (!read) return out;
    out.sourceSize = r.size;
    if (reducer) out.image = reducer->take();
    return out;
}

// ---- GIF --------------------------------------------------------------------------------------

struct GifSource {
    const uchar* data;
    size_t size;
    size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t take = std::min(size_t(std::max(n, 0)), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, take);
    src->pos += take;
    return int(take);
}

Reduced decodeGif(QByteArrayView bytes, QSize cover)
{
    Reduced out;
    GifSource source {reinterpret_cast<const uchar*>(bytes.data()), size_t(bytes.size()), 0};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(
        DGifOpen(&source, gifRead, &error), [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    if (!gif) return out;
    // The picture is the logical screen, as Qt's reader shows it; the first image is placed on it.
    const QSize screen(gif->SWidth, gif->SHeight);
    if (!imagelimits::decodedSizeAllowed(screen.width(), screen.height())) return out;
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return out;
        if (record == TERMINATE_RECORD_TYPE) return out; // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return out;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
            while (ext)
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return out;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return out;
        break;
    }
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0 || !gifdecode::imageAllowed(d.Width, d.Height)) return out;
    out.sourceSize = screen;
    const QSize reduced = reducedSize(screen, cover);
    if (reduced == screen) return out;
    const bool interlaced = d.Interlace;
    RowReducer reducer(screen, interlaced ? scatteredSize(reduced) : reduced, 4, !interlaced);
    if (reducer.isNull()) {
        out.sourceSize = QSize();
        return out;
    }
    std::vector<GifPixelType> indices(size_t(d.Width));
    std::vector<uint8_t> rgba(size_t(d.Width) * 4);
    // The part of the image that lies on the screen.
    const int x0 = std::max(0, d.Left), x1 = std::min(screen.width(), d.Left + d.Width);
    const auto rowAt = [&](int line) {
        if (DGifGetLine(gif.get(), indices.data(), d.Width) == GIF_ERROR) return false;
        const int y = d.Top + line;
        if (y < 0 || y >= screen.height() || x1 <= x0) return true;
        for (int x = x0; x < x1; ++x) {
            const int index = indices[size_t(x - d.Left)];
            uint8_t* p = rgba.data() + size_t(x - x0) * 4;
            if (index == transparent || index >= map->ColorCount) {
                std::memset(p, 0, 4);
                continue;
            }
            const GifColorType& c = map->Colors[index];
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 0xFF;
        }
        reducer.addPixels(y, rgba.data(), x0, 1, x1 - x0);
        return true;
    };
    // Rows are read up to the last one that lies on the screen (in the order the file holds
    // them): an image reaching far below the screen, or lying beside it, costs no more.
    const int onScreen = x1 > x0 ? std::clamp(screen.height() - d.Top, 0, d.Height) : 0;
    bool ok = true;
    if (!interlaced) {
        for (int line = 0; ok && line < onScreen; ++line)
            ok = rowAt(line);
    } else {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        int lastPass = -1;
        for (int p = 0; p < 4; ++p)
            if (kStart[p] < onScreen) lastPass = p;
        for (int p = 0; ok && p <= lastPass; ++p)
            for (int line = kStart[p]; ok && line < (p == lastPass ? onScreen : d.Height); line += kStep[p])
                ok = rowAt(line);
    }
    if (!ok) {
        out.sourceSize = QSize();
        return out;
    }
    out.image = reducer.take();
    return out;
}

} // namespace

Reduced decodeReduced(QByteArrayView bytes, QSize cover)
{
    const auto starts = [&](const char* magic, qsizetype n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), magic, size_t(n)) == 0;
    };
    if (cover.isEmpty()) return {};
    if (starts("\xFF\xD8\xFF", 3)) return decodeJpeg(bytes, cover);
    if (starts("\x89PNG\r\n\x1A\n", 8)) return decodePng(bytes, cover);
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return decodeGif(bytes, cover);
    return {};
}

Reduced decodeReducedJpeg(QByteArrayView bytes, const jpegdecode::Coefficients& units, QSize cover)
{
    Reduced out;
    const QSize size = jpegSize(bytes);
    if (cover.isEmpty() || !imagelimits::decodedSizeAllowed(size.width(), size.height())) return out;
    const QSize reduced = reducedSize(size, cover);
    if (reduced == size) return out;
    out.image = reducedPlainJpeg(size, reduced, [&](int denominator) {
        return jpegdecode::decodeWithCoefficients(
            bytes.data(), size_t(bytes.size()), units, jpegdecode::Layout::Rgb32, denominator);
    });
    if (!out.image.isNull()) out.sourceSize = size;
    return out;
}

} // namespace reducedecode

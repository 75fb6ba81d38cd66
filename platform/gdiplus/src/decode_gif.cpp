// GIF decoding: the first image straight into the palette picture it is kept as, later frames
// through Qt's reader once every image up to them is known to be within the limits.
#include "decode_p.h"
#include "gifdecode/gif_decode.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>

namespace gdiplus::detail {

namespace {

/// The picture's colours as a palette of the colours in the order they first appear, row by row,
/// with each pixel's index turned into its colour's, where the indices lie. A null image when
/// the picture has more than 256 colours (the indices are then untouched).
QImage inOrderOfAppearance(gifdecode::FirstImage& first)
{
    // Pixels the image did not give have a colour of their own: key 256.
    constexpr int kBackground = 256;
    const auto colourOf = [&](int key) {
        const QRgb c = key == kBackground ? first.background : first.colours[size_t(key)];
        return first.alpha ? c : c | 0xFF000000u; // as the 32-bit picture reads back
    };
    QImage& image = first.indices;
    const int width = image.width();
    const auto rowSpan = [&](int y) {
        const int from = std::clamp(first.left, 0, width);
        return std::pair(from, std::clamp(first.left + first.given[size_t(y)], from, width));
    };
    // 257 keys of distinct colours may give more than a palette holds: then count what is used.
    QHash<QRgb, int> distinct;
    for (int key = 0; key <= kBackground; ++key)
        distinct.insert(colourOf(key), key);
    if (distinct.size() > 256) {
        std::array<bool, 257> used {};
        for (int y = 0; y < image.height(); ++y) {
            const auto [from, to] = rowSpan(y);
            if (from > 0 || to < width) used[kBackground] = true;
            const uchar* in = image.constScanLine(y);
            for (int x = from; x < to; ++x)
                used[in[x]] = true;
        }
        if (std::all_of(used.begin(), used.end(), [](bool u) { return u; })) return {};
    }

    // Each key's palette entry, given when the key is first met.
    std::array<uchar, 257> slot {};
    std::array<bool, 257> met {};
    QHash<QRgb, int> index;
    QList<QRgb> table;
    const auto meet = [&](int key) {
        const QRgb c = colourOf(key);
        auto it = index.constFind(c);
        if (it == index.constEnd()) {
            it = index.insert(c, int(table.size()));
            table.append(c);
        }
        slot[size_t(key)] = uchar(*it);
        met[size_t(key)] = true;
    };
    for (int y = 0; y < image.height(); ++y) {
        const auto [from, to] = rowSpan(y);
        uchar* row = image.scanLine(y);
        if (from > 0) {
            if (!met[kBackground]) meet(kBackground);
            std::memset(row, slot[kBackground], size_t(from));
        }
        for (int x = from; x < to; ++x) {
            const uchar key = row[x];
            if (!met[key]) meet(key);
            row[x] = slot[key];
        }
        if (to < width) {
            if (!met[kBackground]) meet(kBackground);
            std::memset(row + to, slot[kBackground], size_t(width - to));
        }
    }
    image.setColorTable(table);
    return std::move(image);
}

} // namespace

DecodedFrame decodeGifFirstImage(const QByteArray& data)
{
    DecodedFrame out;
    gifdecode::FirstImage first;
    switch (gifdecode::decodeFirstImage(data, first)) {
    case gifdecode::Status::Ok:
        break;
    case gifdecode::Status::TooLarge:
        qCDebug(lcGdiplus) << "refused a GIF whose screen or first image is beyond the limits";
        out.status = Status::ValueOverflow;
        return out;
    case gifdecode::Status::Damaged:
        out.status = Status::UnknownImageFormat;
        return out;
    }
    out.image = inOrderOfAppearance(first);
    out.format = PixelFormat::Indexed8;
    if (out.image.isNull()) {
        // More colours than a palette holds: kept in colour, as 32-bit rows would be.
        const bool alpha = first.alpha;
        out.format = alpha ? PixelFormat::Argb32 : PixelFormat::Rgb24;
        out.image = gifdecode::toRgb32(first);
        first = {};
        if (!alpha) out.image.convertTo(QImage::Format_RGB888);
    }
    if (out.image.isNull()) {
        out.status = Status::OutOfMemory;
        return out;
    }
    out.status = Status::Ok;
    return out;
}

bool gifImagesAllowed(const QByteArray& data, int frames)
{
    const std::optional<gifdecode::Layout> layout = gifdecode::readLayout(data, frames);
    if (!layout) return true; // not readable as a GIF: the reader refuses it on its own
    return std::all_of(layout->images.begin(), layout->images.end(),
        [](const QRect& r) { return gifdecode::imageAllowed(r.width(), r.height()); });
}

} // namespace gdiplus::detail

// Test image writers (see sample_files.h).
#include "sample_files.h"

#include <QBuffer>
#include <QFile>
#include <gif_lib.h>
#include <tiffio.h>
#include <zlib.h>

namespace samples {

namespace {

// Little-endian 16-bit store; b must already hold pos + 1. v = 0x1234 writes 0x34 then 0x12.
void put16(QByteArray& b, int pos, uint32_t v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int pos, uint32_t v)
{
    put16(b, pos, v & 0xFFFF);
    put16(b, pos + 2, v >> 16);
}

} // namespace

// Truncate drops any earlier contents; the result is true only when the open succeeds and the
// whole array is written, so a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Builds the 14-byte file header, the 40-byte info header, the palette and the rows in one
// zero-filled buffer; pixels is read top-down and row-major, and needs width x height entries.
QByteArray bmp(
    int width, int height, int bits, const std::vector<uint32_t>& pixels, const QList<uint32_t>& palette, int ppm)
{
    // Rows are padded to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 x 4 = 12
    // bytes; width 5 at 1 bit gives 4 bytes.
    const int rowBytes = ((width * bits + 31) / 32) * 4;
    const int paletteEntries = bits <= 8 ? (1 << bits) : 0;
    // Pixel data follows both headers and the palette: 8 bits gives 14 + 40 + 256 x 4 = 1078.
    const int offset = 14 + 40 + paletteEntries * 4;
    // The zero fill is needed: the 1- and 4-bit cases OR bits into place, and row padding stays 0.
    QByteArray b(offset + rowBytes * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // A positive height, written at offset 22, marks the rows as stored bottom-up.
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    put32(b, 34, uint32_t(rowBytes * height));
    put32(b, 38, uint32_t(ppm));
    put32(b, 42, uint32_t(ppm));
    put32(b, 46, uint32_t(paletteEntries));
    for (int i = 0; i < paletteEntries; ++i) {
        // Entries past palette.size() become black; each entry is stored blue, green, red, with
        // the fourth byte left 0.
        const uint32_t c = i < palette.size() ? palette[i] : 0;
        b[54 + 4 * i] = char(c & 0xFF);
        b[54 + 4 * i + 1] = char((c >> 8) & 0xFF);
        b[54 + 4 * i + 2] = char((c >> 16) & 0xFF);
    }
    for (int y = 0; y < height; ++y) {
        char* row = b.data() + offset + (height - 1 - y) * rowBytes; // bottom-up
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y * width + x)];
            switch (bits) {
            case 1:
                // The leftmost pixel is the top bit of its byte, and any non-zero value sets the
                // bit: x = 9 sets 0x40 in byte 1.
                row[x / 8] = char(row[x / 8] | (p ? 0x80 >> (x % 8) : 0));
                break;
            case 4:
                // Even x fills the high nibble and odd x the low one, so pixels 3 then 5 give byte
                // 0x35.
                row[x / 2] = char(row[x / 2] | ((x % 2) ? p : p << 4));
                break;
            case 8:
                row[x] = char(p);
                break;
            // The 0xAARRGGBB value is stored low byte first, as B, G, R (and A at 32 bits); any
            // other bits value leaves the rows zero.
            case 24:
                row[3 * x] = char(p & 0xFF);
                row[3 * x + 1] = char((p >> 8) & 0xFF);
                row[3 * x + 2] = char((p >> 16) & 0xFF);
                break;
            case 32:
                row[4 * x] = char(p & 0xFF);
                row[4 * x + 1] = char((p >> 8) & 0xFF);
                row[4 * x + 2] = char((p >> 16) & 0xFF);
                row[4 * x + 3] = char(p >> 24);
                break;
            }
        }
    }
    return b;
}

// A valid 1 x 1, 24-bit file with only its width and height fields overwritten; the file size and
// the 4 pixel bytes stay those of one pixel.
QByteArray bmpHeaderOnly(int width, int height)
{
    QByteArray b = bmp(1, 1, 24, {0});
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    return b;
}

// Each row gets filter byte 0, the whole is zlib-compressed into one IDAT, and IHDR, an optional
// PLTE, IDAT and IEND follow the signature; rows needs height rows of rowBytes each.
QByteArray png(
    int width, int height, int depth, int colourType, const std::vector<uint8_t>& rows, const QList<uint32_t>& palette)
{
    // A chunk is the big-endian body length, the 4-byte type, the body, then a big-endian CRC-32
    // computed over type plus body.
    const auto chunk = [](QByteArray& out, const char* type, const QByteArray& body) {
        for (int s = 24; s >= 0; s -= 8)
            out.append(char((uint32_t(body.size()) >> s) & 0xFF));
        QByteArray typed = QByteArray(type, 4) + body;
        out.append(typed);
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
        for (int s = 24; s >= 0; s -= 8)
            out.append(char((crc >> s) & 0xFF));
    };
    // Colour type 2 has 3 samples, 6 has 4 and 4 has 2; grey (0) and palette (3) have 1.
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    // Width 5 at depth 1 with one sample gives (5 + 7) / 8 = 1 byte; width 3 RGB at depth 8 gives
    // 9.
    const size_t rowBytes = (size_t(width) * depth * channels + 7) / 8;
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // filter: none
        raw.append(reinterpret_cast<const char*>(rows.data()) + size_t(y) * rowBytes, qsizetype(rowBytes));
    }
    // compressBound sizes the buffer; compress writes the real length back into packedSize, which
    // the resize then keeps.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
        uLong(raw.size()));
    packed.resize(qsizetype(packedSize));

    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.append(char((v >> s) & 0xFF));
    // Compression, filter and interlace methods are all written as 0.
    ihdr.append(char(depth)).append(char(colourType)).append('\0').append('\0').append('\0');
    chunk(out, "IHDR", ihdr);
    // PLTE must sit between IHDR and IDAT; each 0xRRGGBB entry is written R, G, B.
    if (!palette.isEmpty()) {
        QByteArray plte;
        for (uint32_t c : palette)
            plte.append(char((c >> 16) & 0xFF)).append(char((c >> 8) & 0xFF)).append(char(c & 0xFF));
        chunk(out, "PLTE", plte);
    }
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", QByteArray());
    return out;
}

// Writes the signature and IHDR only; no IDAT or IEND follows.
QByteArray pngHeaderOnly(uint32_t width, uint32_t height)
{
    QByteArray b("\x89PNG\r\n\x1A\n", 8);
    const char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    b.append(ihdr, 8);
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8)
            b.append(char((v >> s) & 0xFF));
    b.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    b.append("\0\0\0\0", 4); // CRC not checked before the size
    return b;
}

// The bool from save is not returned, so a failed save gives whatever bytes were written, possibly
// none.
QByteArray encodeWithQt(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// indices is row-major with width x height entries; all frames share one global colour map and
// each covers the whole screen.
bool writeGif(const QString& path, int width, int height, const std::vector<uint8_t>& indices,
    const QList<uint32_t>& palette, int frames)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!gif) return false;
    // The colour map size must be a power of two of at least 2: 5 colours give 8, the extra
    // entries black.
    int entries = 2;
    while (entries < palette.size())
        entries *= 2;
    ColorMapObject* map = GifMakeMapObject(entries, nullptr);
    for (int i = 0; i < entries; ++i) {
        const uint32_t c = i < palette.size() ? palette[i] : 0;
        map->Colors[i] = GifColorType {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    }
    // A failure here skips every frame, but the file is still closed below.
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    for (int f = 0; ok && f < frames; ++f) {
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) {
            std::vector<GifPixelType> line(indices.begin() + y * width, indices.begin() + (y + 1) * width);
            for (GifPixelType& px : line)
                px = GifPixelType((px + f) % palette.size());
            ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    // True only when the close and every earlier write succeeded.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Per page: tags, an optional colormap, then 16 x 16 tiles or one strip of scanlines, and
// TIFFWriteDirectory ends the page; after a failure, later pages skip their writes.
bool writeTiff(const QString& path, const std::vector<TiffPage>& pages)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(p.photometric));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // 1-bit pages use CCITT Group 4 and all other depths LZW.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        if (p.dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(p.dpi));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(p.dpi));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (pages.size() > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        }
        std::vector<uint16_t> r, g, b;
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            // The colormap holds 1 << bits entries of 16 bits per channel; x 257 maps 0xFF to
            // 0xFFFF and 0x80 to 0x8080.
            const int n = 1 << p.bits;
            r.resize(size_t(n));
            g.resize(size_t(n));
            b.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                const uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
                r[size_t(i)] = uint16_t(((c >> 16) & 0xFF) * 257);
                g[size_t(i)] = uint16_t(((c >> 8) & 0xFF) * 257);
                b[size_t(i)] = uint16_t((c & 0xFF) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        // Packed row size rounded up: width 10 at 1 bit gives 2 bytes; width 10 RGB at 8 bits
        // gives 30.
        const size_t rowBytes = (size_t(p.width) * p.bits * p.samples + 7) / 8;
        if (p.tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
            const size_t bpp = size_t(p.samples) * p.bits / 8;
            // Edge tiles keep zero padding: a 20-wide page gives tiles at x 0 and 16, the second
            // with 4 real columns.
            for (int ty = 0; ok && ty < p.height; ty += 16)
                for (int tx = 0; ok && tx < p.width; tx += 16) {
                    std::vector<uint8_t> tile(16 * 16 * bpp, 0);
                    for (int y = 0; y < 16 && ty + y < p.height; ++y)
                        for (int x = 0; x < 16 && tx + x < p.width; ++x)
                            std::memcpy(&tile[(size_t(y) * 16 + size_t(x)) * bpp],
                                &p.rows[size_t(ty + y) * rowBytes + size_t(tx + x) * bpp], bpp);
                    ok = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
                }
        } else {
            // One strip covers the whole page, so scanlines are written in order from 0 to height
            // - 1.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
            std::vector<uint8_t> row(rowBytes);
            for (int y = 0; ok && y < p.height; ++y) {
                // p is const, so each row is copied into a writable buffer for TIFFWriteScanline.
                std::memcpy(row.data(), &p.rows[size_t(y) * rowBytes], rowBytes);
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

} // namespace samples

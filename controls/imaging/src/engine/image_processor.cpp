// TImageProcessor: creation, the skeleton of every operation, and the picture and data members.
#include "engine/image_processor.h"

#include "engine/bitmap_handles.h"
#include "engine/processing.h"
#include "engine/random.h"
#include "ops/families.h"

#include "files/safe_save.h"

#include <QString>

#include <cmath>
#include <cstring>
#include <utility>

namespace mirovex {

// The selection is built at 80 x 60, the same as the m_width and m_height defaults, so adoptGrid
// sees no change of size and does not resize it.
TImageProcessor::TImageProcessor()
    : m_selection(80, 60)
{
    QImage grid(80, 60, QImage::Format_BGR888);
    if (grid.isNull()) throw std::bad_alloc();
    grid.fill(0);
    adoptGrid(std::move(grid), true);
    // adoptGrid marks every grid as possibly shared; this one was just made here and nothing else
    // holds it, so writes need no copy first.
    m_gridShared = false;
    // Each engine seeds its own generator from the clock, so two engines draw different sequences.
    m_random.seed = ClockSeed();
}

QImage toBitmap24(const QImage& image)
{
    if (image.isNull()) return {};
    // Already 24-bit: the result shares the image's bytes, as copying a QImage does.
    if (image.format() == QImage::Format_BGR888) return image;
    if (image.hasAlphaChannel()) {
        // Premultiplied colour is exactly the colour drawn over black.
        const QImage pre = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A null QImage here means the allocation failed, reported as std::bad_alloc like every
        // other failed allocation in the engine.
        QImage out(pre.width(), pre.height(), QImage::Format_BGR888);
        if (out.isNull()) throw std::bad_alloc();
        for (int y = 0; y < pre.height(); ++y) {
            // Premultiplied ARGB32 rows are 32-bit QRgb words, so the row is read as words and
            // written out as blue, green, red bytes.
            const QRgb* s = reinterpret_cast<const QRgb*>(pre.constScanLine(y));
            uchar* d = out.scanLine(y);
            for (int x = 0; x < pre.width(); ++x, d += 3) {
                d[0] = static_cast<uchar>(qBlue(s[x]));
                d[1] = static_cast<uchar>(qGreen(s[x]));
                d[2] = static_cast<uchar>(qRed(s[x]));
            }
        }
        return out;
    }
    // Without alpha, Qt's conversion expands palettes and other formats straight to blue, green,
    // red.
    QImage out = image.convertToFormat(QImage::Format_BGR888);
    if (out.isNull()) throw std::bad_alloc();
    return out;
}

// The sizes are 64-bit so a caller's int32 sides or a QImage size cannot wrap before the limit
// check; an empty size is refused before the size limit is asked.
static void checkGridSize(int64_t width, int64_t height)
{
    if (width < 1 || height < 1) throw EngineError("The picture has no pixels");
    if (!imagelimits::decodedSizeAllowed(width, height)) throw EngineError("The picture is too large");
}

// A null Picture returns at once, leaving grid, selection and size as they were.
void TImageProcessor::LoadGrid()
{
    if (m_picture.isNull()) return;
    checkGridSize(m_picture.width(), m_picture.height());
    GridFromBitmap(toBitmap24(m_picture));
}

void TImageProcessor::adoptGrid(QImage image, bool owned)
{
    const int32_t width = image.width(), height = image.height();
    // The old grid is moved out first so that it can still be kept as the spare once the new one
    // is in place.
    QImage old = std::move(m_grid);
    m_grid = std::move(image);
    // constBits: reading never copies; ownGrid gives writable bytes before any write.
    m_gridBits = const_cast<uint8_t*>(m_grid.constBits());
    // bytesPerLine may exceed 3 x width, so rows are found by stride, never by width.
    m_gridStride = static_cast<size_t>(m_grid.bytesPerLine());
    m_gridShared = true;
    // A grid of our own that nothing else holds (a result whose Picture was replaced) is kept for
    // the next grid of its size: no new memory to fault in.
    if (m_gridOwned && !old.isNull() && old.isDetached()) m_spare = std::move(old);
    m_gridOwned = owned;
    // The selection is resized only when a side changes, so a grid of the same size keeps the
    // current selection.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_selection.SelectionResize(width, height);
    }
}

static QImage newBitmap(int32_t width, int32_t height)
{
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) throw std::bad_alloc();
    return image;
}

QImage TImageProcessor::takeBitmap(int32_t width, int32_t height)
{
    // m_spare is emptied whether or not it fits, so a spare is used at most once.
    QImage spare = std::move(m_spare);
    m_spare = QImage();
    // isDetached means no other QImage shares the bytes, so later writes through bits() will not
    // copy them.
    if (!spare.isNull() && spare.width() == width && spare.height() == height && spare.isDetached()) return spare;
    // Releasing an unfitting spare before allocating keeps both from being held at once.
    spare = QImage(); // freed before the new one is made
    return newBitmap(width, height);
}

void TImageProcessor::ownGrid()
{
    // A copy even when nothing else holds the bytes now: they may be a caller's buffer.
    QImage own = takeBitmap(m_width, m_height);
    uint8_t* bits = own.bits();
    const size_t stride = static_cast<size_t>(own.bytesPerLine());
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(bits + static_cast<size_t>(y) * stride, std::as_const(*this).row(y), rowBytes());
    m_grid = std::move(own);
    m_gridBits = bits;
    m_gridStride = stride;
    m_gridShared = false;
    m_gridOwned = true;
}

bool TImageProcessor::GridFromBitmap(const QImage& bitmap)
{
    if (bitmap.isNull() || bitmap.format() != QImage::Format_BGR888) return false;
    checkGridSize(bitmap.width(), bitmap.height());
    // owned is false: a caller's bitmap never becomes the spare.
    adoptGrid(bitmap, false);
    return true;
}

void TImageProcessor::SetGridSize(int32_t width, int32_t height)
{
    // The same size returns without touching grid or selection.
    if (width == m_width && height == m_height) return;
    checkGridSize(width, height);
    QImage grid = takeBitmap(width, height);
    grid.fill(0);
    // Only the overlap is copied. For 80 x 60 to 100 x 50: 50 rows of 80 pixels are kept, columns
    // 80 to 99 stay 0 and rows 50 to 59 are dropped.
    const int32_t keepW = std::min(width, m_width), keepH = std::min(height, m_height);
    for (int32_t y = 0; y < keepH; ++y)
        std::memcpy(grid.scanLine(y), std::as_const(*this).row(y), static_cast<size_t>(keepW) * 3);
    adoptGrid(std::move(grid), true);
    m_gridShared = false;
}

void TImageProcessor::NewGrid(int32_t width, int32_t height)
{
    checkGridSize(width, height);
    // takeBitmap bytes are not cleared, so the caller must write every pixel.
    adoptGrid(takeBitmap(width, height), true);
    m_gridShared = false;
}

QImage TImageProcessor::GridToBitmap() const
{
    // The returned image shares the grid's bytes, so the grid is marked shared; the next write
    // through row() copies first and leaves the returned image as it was.
    m_gridShared = true;
    return m_grid;
}

void TImageProcessor::CommitGrid()
{
    // Picture now shares the grid's bytes; the spare is dropped so that it no longer holds memory
    // between operations.
    m_picture = GridToBitmap();
    m_spare = QImage();
}

bool TImageProcessor::MakeSourceCopy(bool fill)
{
    try {
        if (fill) {
            // The source shares the grid's bytes; marking the grid shared makes the first write
            // into the grid copy it, so kernels keep reading the unmodified source.
            m_source = m_grid;
            m_gridShared = true;
        } else {
            m_source = newBitmap(m_width, m_height);
            m_source.fill(0);
        }
        m_sourceBits = m_source.constBits();
        m_sourceStride = static_cast<size_t>(m_source.bytesPerLine());
        m_sourceWidth = m_width;
        m_sourceHeight = m_height;
        return true;
    } catch (const std::bad_alloc&) {
        // Only allocation failure is turned into False; other exceptions leave the call.
        return false;
    }
}

bool TImageProcessor::ReleaseSourceCopy()
{
    // Sizes go back to 0 x 0, as the header promises outside a neighbourhood operation.
    m_source = QImage();
    m_sourceBits = nullptr;
    m_sourceStride = 0;
    m_sourceWidth = 0;
    m_sourceHeight = 0;
    return true;
}

void TImageProcessor::DoProgress(int64_t step, int64_t total)
{
    if (!m_progress || total <= 0) return;
    // Truncated, not rounded: step 59 of total 60 gives 5900 / 60 = 98.33, reported as 98.
    const double value = std::trunc(static_cast<double>(step) * 100.0 / static_cast<double>(total));
    try {
        m_progress(m_progressContext, static_cast<int32_t>(value));
    } catch (...) {
        // A failing handler never stops the operation.
    }
}

void TImageProcessor::FillWorkingGrid(uint8_t red, uint8_t green, uint8_t blue)
{
    // Every byte is written: shared bytes are left to their holders rather than copied.
    if (m_gridShared) NewGrid(m_width, m_height);
    // One period of whole pixels, copied along each row.
    const PixelPeriod period(red, green, blue);
    constexpr size_t kPeriod = PixelPeriod::kBytes;
    const uint8_t* pattern = period.bytes;
    const size_t bytes = rowBytes();
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* line = row(y);
        size_t i = 0;
        // Whole periods first; the last memcpy copies the remaining tail, shorter than one period
        // and possibly empty.
        for (; i + kPeriod <= bytes; i += kPeriod)
            std::memcpy(line + i, pattern, kPeriod);
        std::memcpy(line + i, pattern, bytes - i);
    }
}

Rect TImageProcessor::ClipRectToGrid(Rect r) const
{
    // Only the edges are clamped, right and bottom to the last pixel and left and top to 0.
    if (r.Right > m_width - 1) r.Right = m_width - 1;
    if (r.Bottom > m_height - 1) r.Bottom = m_height - 1;
    if (r.Left < 0) r.Left = 0;
    if (r.Top < 0) r.Top = 0;
    return r;
}

void TImageProcessor::NormalizeSecondary()
{
    // A null secondary picture stays null.
    if (!m_secondary.isNull()) m_secondary = toBitmap24(m_secondary);
}

int32_t TImageProcessor::FarthestCornerDistance(int32_t x, int32_t y) const
{
    auto dist = [&](int32_t cx, int32_t cy) { return std::hypot(double(x) - cx, double(y) - cy); };
    // The corners are taken at width and height, not width - 1: from (0, 0) in an 80 x 60 grid the
    // farthest is hypot(80, 60) = 100.
    const double d = std::max({dist(0, 0), dist(m_width, 0), dist(0, m_height), dist(m_width, m_height)});
    return RoundHalfEven(d);
}

// --- picture and data members ----------------------------------------------------------------

bool TImageProcessor::RefreshImageData()
{
    try {
        LoadGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TImageProcessor::ClearPicture(int32_t R, int32_t G, int32_t B)
{
    // Arguments are clamped into bytes first; pointOp without selection then writes every pixel as
    // blue, green, red.
    const uint8_t r = ClampByte(R), g = ClampByte(G), b = ClampByte(B);
    return pointOp(*this, false, [=](uint8_t* px, int32_t, int32_t) {
        px[0] = b;
        px[1] = g;
        px[2] = r;
    });
}

bool TImageProcessor::ClearSecondaryPicture()
{
    m_secondary = QImage();
    return true;
}

std::string TImageProcessor::GetPixelRGB(int32_t x, int32_t y, const std::string& delimiter)
{
    try {
        LoadGrid();
        // A position outside the grid answers empty text, the same as a failure.
        if (!PixelInGrid(x, y)) return {};
        const uint8_t* px = pixel(x, y);
        // Red first: bytes {10, 20, 30} with "," give "30,20,10".
        return std::to_string(px[2]) + delimiter + std::to_string(px[1]) + delimiter + std::to_string(px[0]);
    } catch (const std::exception&) {
        return {};
    }
}

int32_t TImageProcessor::GetColorCount()
{
    try {
        LoadGrid();
        // One bit per possible colour: 2 MB, the 256 x 256 table of 256-bit blue sets laid flat.
        std::vector<uint64_t> seen((size_t(1) << 24) / 64, 0);
        int32_t count = 0;
        for (int32_t y = 0; y < m_height; ++y) {
            const uint8_t* px = row(y);
            for (int32_t x = 0; x < m_width; ++x, px += 3) {
                // The packed colour is red << 16 | green << 8 | blue; bits above 6 pick the 64-bit
                // word and the low 6 the bit, so 0x0000FF is word 3, bit 63.
                const uint32_t c = packRgb(px[2], px[1], px[0]);
                uint64_t& word = seen[c >> 6];
                const uint64_t bit = uint64_t(1) << (c & 63);
                // Only the first sighting of a colour is counted, so count is the number of
                // distinct colours.
                if (!(word & bit)) {
                    word |= bit;
                    ++count;
                }
            }
        }
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

std::string TImageProcessor::GetHistogram(bool selection, const std::string& delimiter)
{
    try {
        LoadGrid();
        std::vector<int64_t> red(256, 0), green(256, 0), blue(256, 0), lum(256, 0);
        for (int32_t y = 0; y < m_height; ++y) {
            const uint8_t* px = row(y);
            const uint8_t* cells = m_selection.row(y);
            for (int32_t x = 0; x < m_width; ++x, px += 3) {
                // The selection row is read even when selection is false; only the test uses it.
                if (selection && !cells[x]) continue;
                ++blue[px[0]];
                ++green[px[1]];
                ++red[px[2]];
                // The fourth column counts pixels by the value Luminance gives for their red,
                // green and blue.
                ++lum[Luminance(px[2], px[1], px[0])];
            }
        }
        std::string text;
        for (int i = 0; i < 256; ++i) {
            // Lines are joined by CRLF with none after the last, 256 lines in all.
            if (i > 0) text += "\r\n";
            text += std::to_string(i) + delimiter + std::to_string(red[i]) + delimiter + std::to_string(green[i])
                + delimiter + std::to_string(blue[i]) + delimiter + std::to_string(lum[i]);
        }
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

bool TImageProcessor::GetHistogramEx(bool selection, const std::string& delimiter, const std::string& filename)
{
    const std::string text = GetHistogram(selection, delimiter);
    // Empty text means GetHistogram failed, since a success always has 256 lines.
    if (text.empty()) return false;
    // Through a temporary file and a rename, so a failed write keeps an earlier file.
    return files::saveFile(filename, text + "\r\n");
}

std::string TImageProcessor::pixelsInLines(bool columns, int32_t start, int32_t stop, int32_t step, int32_t loR,
    int32_t loG, int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator)
{
    const uint8_t lr = ClampByte(loR), lg = ClampByte(loG), lb = ClampByte(loB);
    const uint8_t hr = ClampByte(hiR), hg = ClampByte(hiG), hb = ClampByte(hiB);
    try {
        LoadGrid();
        const int32_t lines = columns ? m_width : m_height;
        // Clamped in turn: in an 80-pixel dimension start -5 becomes 0, stop 200 becomes 79, and
        // step 0 becomes 1; stop is never below start and step never above lines - 1.
        start = ClampInt(0, lines - 1, start);
        stop = ClampInt(start, lines - 1, stop);
        step = ClampInt(1, std::max(1, lines - 1), step);
        std::string text;
        // line is 64-bit so that line + step cannot wrap before the test.
        for (int64_t line = start; line <= stop; line += step) {
            int32_t count = 0;
            const int32_t length = columns ? m_height : m_width;
            for (int32_t i = 0; i < length; ++i) {
                const uint8_t* px
                    = columns ? pixel(static_cast<int32_t>(line), i) : pixel(i, static_cast<int32_t>(line));
                // All ranges are inclusive on both ends; a low bound above its high bound counts
                // nothing.
                if (px[2] >= lr && px[2] <= hr && px[1] >= lg && px[1] <= hg && px[0] >= lb && px[0] <= hb) ++count;
            }
            // The separator goes only between counts.
            if (line != start) text += separator;
            text += std::to_string(count);
        }
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

std::string TImageProcessor::PixelsInColumns(int32_t startColumn, int32_t stopColumn, int32_t step, int32_t loR,
    int32_t loG, int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator)
{
    return pixelsInLines(true, startColumn, stopColumn, step, loR, loG, loB, hiR, hiG, hiB, separator);
}

std::string TImageProcessor::PixelsInRows(int32_t startRow, int32_t stopRow, int32_t step, int32_t loR, int32_t loG,
    int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator)
{
    return pixelsInLines(false, startRow, stopRow, step, loR, loG, loB, hiR, hiG, hiB, separator);
}

uint32_t TImageProcessor::GetPictureHandle()
{
    try {
        // GridToBitmap marks the grid shared, so the handle's image is unaffected by later writes
        // to the grid.
        return createBitmapHandle(GridToBitmap());
    } catch (const std::exception&) {
        return 0;
    }
}

uint32_t TImageProcessor::GetSecondaryPictureHandle()
{
    try {
        return createBitmapHandle(toBitmap24(m_secondary));
    } catch (const std::exception&) {
        return 0;
    }
}

bool TImageProcessor::SetPictureHandle(uint32_t handle)
{
    try {
        const QImage image = takeBitmapHandle(handle);
        if (image.isNull()) return false;
        // The size is checked before the 24-bit conversion, so an image too large is refused
        // without converting it.
        checkGridSize(image.width(), image.height());
        // toBitmap24 always gives a 24-bit image here, so GridFromBitmap fails only on its size
        // check.
        return GridFromBitmap(toBitmap24(image));
    } catch (const std::exception&) {
        return false;
    }
}

bool TImageProcessor::SetSecondaryPictureHandle(uint32_t handle)
{
    try {
        const QImage image = takeBitmapHandle(handle);
        if (image.isNull()) return false;
        m_secondary = toBitmap24(image);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Each row binds the member name from the type table to the engine function that serves it;
// pictureRows hands this table on as a span.
constexpr MemberRow kPictureRows[] = {
    row<"ClearPicture", &TImageProcessor::ClearPicture>(),
    row<"ClearSecondaryPicture", &TImageProcessor::ClearSecondaryPicture>(),
    row<"GetHistogram", &TImageProcessor::GetHistogram>(),
    row<"GetBlue", &TImageProcessor::GetBlue>(),
    row<"GetColorCount", &TImageProcessor::GetColorCount>(),
    row<"GetGreen", &TImageProcessor::GetGreen>(),
    row<"GetRed", &TImageProcessor::GetRed>(),
    row<"GetHistogramEx", &TImageProcessor::GetHistogramEx>(),
    row<"GetPictureHeight", &TImageProcessor::GetPictureHeight>(),
    row<"GetPictureWidth", &TImageProcessor::GetPictureWidth>(),
    row<"GetPictureHandle", &TImageProcessor::GetPictureHandle>(),
    row<"GetSecondaryPictureHandle", &TImageProcessor::GetSecondaryPictureHandle>(),
    row<"GetVersion", &TImageProcessor::GetVersion>(),
    row<"SetPictureHandle", &TImageProcessor::SetPictureHandle>(),
    row<"SetSecondaryPictureHandle", &TImageProcessor::SetSecondaryPictureHandle>(),
    row<"RefreshImageData", &TImageProcessor::RefreshImageData>(),
    row<"GetPixelRGB", &TImageProcessor::GetPixelRGB>(),
    row<"PixelsInColumns", &TImageProcessor::PixelsInColumns>(),
    row<"PixelsInRows", &TImageProcessor::PixelsInRows>(),
};
} // namespace

std::span<const MemberRow> pictureRows()
{
    return kPictureRows;
}

} // namespace mirovex

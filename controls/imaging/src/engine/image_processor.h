// TImageProcessor: the engine of the image processing control. It holds two pictures, the working
// grid of 24-bit pixels that operations work on, the selection, and the skeleton every operation
// follows (load the grid from Picture, work, commit the grid to Picture, report progress).
//
// Common rules of every operation (each operation's comment says only how it differs):
// - Channels are bytes in the order blue, green, red; a packed pixel is red << 16 | green << 8 | blue.
// - Arguments out of range are clamped into the ranges the operation names, never rejected.
// - Real results become bytes by FloatToByte; "rounded" is half to even; progress is truncated.
// - An operation with a final `selection` argument skips the pixels whose selection cell is 0 when
//   the argument is true.
// - Failure is the answer False, -1 (counts), 0 (handles) or empty text; an EngineError or
//   std::bad_alloc that leaves a member becomes a failing call in the control.
#pragma once

#include "engine/enums.h"
#include "engine/helpers.h"
#include "engine/random.h"
#include "selection/selection.h"

#include "imagelimits/image_limits.h"

#include <QImage>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirovex {

/// Raised where the original let an exception leave a member (a reload that cannot be made).
struct EngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Largest side and pixel count of a grid taken from a picture or a file (the decoded-image
/// limits shared by every layer).
inline constexpr int32_t kMaxGridSide = imagelimits::kMaxDecodedSide;
inline constexpr int64_t kMaxGridPixels = imagelimits::kMaxDecodedPixels;
/// Largest side an operation may create from its arguments.
inline constexpr int32_t kMaxCreatedSide = imagelimits::kMaxCreatedSide;
static_assert(imagelimits::kMaxCreatedPixels == kMaxGridPixels, "one pixel budget for grids");

/// Called once per row and with 100 at the end; a plain function so that no event allocates.
using ProgressHandler = void (*)(void* context, int32_t progress);

class TImageProcessor {
public:
    TImageProcessor();
    TImageProcessor(const TImageProcessor&) = delete;
    TImageProcessor& operator=(const TImageProcessor&) = delete;

    // --- pictures and progress -------------------------------------------------------------
    /// A null image stands for an empty picture.
    const QImage& Picture() const { return m_picture; }
    void setPicture(const QImage& image) { m_picture = image; }
    const QImage& SecondaryPicture() const { return m_secondary; }
    void setSecondaryPicture(const QImage& image) { m_secondary = image; }
    void setOnProgress(ProgressHandler handler, void* context)
    {
        m_progress = handler;
        m_progressContext = context;
    }

    // --- the grids -------------------------------------------------------------------------
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    /// Row y of the working grid: 3 x width bytes, blue, green, red per pixel. Rows need not be
    /// adjacent: step from row to row through row(y), never past the end of one.
    uint8_t* row(int32_t y)
    {
        if (m_gridShared) [[unlikely]]
            ownGrid();
        return m_gridBits + static_cast<size_t>(y) * m_gridStride;
    }
    const uint8_t* row(int32_t y) const { return m_gridBits + static_cast<size_t>(y) * m_gridStride; }
    uint8_t* pixel(int32_t x, int32_t y) { return row(y) + 3 * static_cast<size_t>(x); }
    /// The bytes of one row's pixels.
    size_t rowBytes() const { return 3 * static_cast<size_t>(m_width); }
    /// The source grid; 0 x 0 outside a neighbourhood operation.
    int32_t sourceWidth() const { return m_sourceWidth; }
    int32_t sourceHeight() const { return m_sourceHeight; }
    const uint8_t* sourceRow(int32_t y) const { return m_sourceBits + static_cast<size_t>(y) * m_sourceStride; }
    /// Bytes from one source row to the next.
    size_t sourceStride() const { return m_sourceStride; }
    TSelection& selection() { return m_selection; }
    /// This engine's own random generator; RandomScope makes it the one its operations draw from.
    RandomGenerator& random() { return m_random; }
    const TSelection& selection() const { return m_selection; }

    // --- the skeleton ----------------------------------------------------------------------
    /// The working grid becomes a 24-bit copy of Picture (grid and selection take its size); an
    /// empty Picture leaves everything as it was. Throws EngineError for a picture too large.
    void LoadGrid();
    /// False (grid untouched) for a null image or one that is not 24-bit.
    bool GridFromBitmap(const QImage& bitmap);
    /// Resizes grid and selection; kept cells keep their bytes, new ones are 0. Throws EngineError
    /// for a size below 1 x 1 or beyond the limits.
    void SetGridSize(int32_t width, int32_t height);
    /// For an operation that writes every pixel of its result: the grid becomes a new one of
    /// width x height whose bytes are unspecified (the selection resized as by SetGridSize),
    /// while the source copy goes on reading the rows it had. Throws as SetGridSize.
    void NewGrid(int32_t width, int32_t height);
    /// A 24-bit image of the grid.
    QImage GridToBitmap() const;
    void CommitGrid();
    /// The source grid takes the grid's bytes (`fill`) or zeros. The bytes are shared, not copied:
    /// the grid is copied only if the operation writes into it (an operation that makes a
    /// NewGrid copies nothing).
    bool MakeSourceCopy(bool fill);
    bool ReleaseSourceCopy();
    void DoProgress(int64_t step, int64_t total);
    void FillWorkingGrid(uint8_t red, uint8_t green, uint8_t blue);
    bool PixelInGrid(int32_t x, int32_t y) const { return x >= 0 && x <= m_width - 1 && y >= 0 && y <= m_height - 1; }
    Rect ClipRectToGrid(Rect r) const;
    void NormalizeSecondary();
    int32_t FarthestCornerDistance(int32_t x, int32_t y) const;

    // --- picture and data members ----------------------------------------------------------
    int32_t GetPictureWidth() const { return m_width; }
    int32_t GetPictureHeight() const { return m_height; }
    std::string GetVersion() const { return "6.03"; }
    int32_t GetRed(int32_t colorref) const { return colorref & 0xFF; }
    int32_t GetGreen(int32_t colorref) const { return (colorref >> 8) & 0xFF; }
    int32_t GetBlue(int32_t colorref) const { return (colorref >> 16) & 0xFF; }
    bool RefreshImageData();
    bool ClearPicture(int32_t R, int32_t G, int32_t B);
    bool ClearSecondaryPicture();
    std::string GetPixelRGB(int32_t x, int32_t y, const std::string& delimiter);
    int32_t GetColorCount();
    std::string GetHistogram(bool selection, const std::string& delimiter);
    bool GetHistogramEx(bool selection, const std::string& delimiter, const std::string& filename);
    std::string PixelsInColumns(int32_t startColumn, int32_t stopColumn, int32_t step, int32_t loR, int32_t loG,
        int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator);
    std::string PixelsInRows(int32_t startRow, int32_t stopRow, int32_t step, int32_t loR, int32_t loG, int32_t loB,
        int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator);
    /// Handles name images in a process-wide table (bitmap_handles.h); the caller owns the handle.
    uint32_t GetPictureHandle();
    uint32_t GetSecondaryPictureHandle();
    bool SetPictureHandle(uint32_t handle);
    bool SetSecondaryPictureHandle(uint32_t handle);

    // --- selection members -----------------------------------------------------------------
    bool SelectAll();
    bool SelectNone();
    bool SelectionInvert();
    int32_t SelectRectangle(int32_t rLeft, int32_t rTop, int32_t rRight, int32_t rBottom);
    int32_t SelectEllipse(int32_t eLeft, int32_t eTop, int32_t eRight, int32_t eBottom);
    int32_t SelectPolygon(const std::string& polygonCSV);
    int32_t SelectIntensityRange(int32_t lower, int32_t upper);
    int32_t SelectUsingGlobalMagicWand(int32_t x, int32_t y, int32_t tolerance, TxMagicWandMode mode);
    int32_t SelectUsingLocalMagicWand(int32_t x, int32_t y, int32_t tolerance, TxMagicWandMode mode);
    bool SelectPixel(int32_t x, int32_t y, bool selected);
    bool SelectionPresent(int32_t x, int32_t y);
    int32_t SelectionCount() const { return m_selection.SelectionCountCells(); }
    std::string GetSelectionBoundingRectangle(const std::string& delimiter) const;
    bool MaskSelected(int32_t maskR, int32_t maskG, int32_t maskB);
    bool MaskNotSelected(int32_t maskR, int32_t maskG, int32_t maskB);
    bool SelectionShowHide(bool solid);

    // --- image files -----------------------------------------------------------------------
    bool fi_FileLoad(const std::string& fiDLL, const std::string& filename);
    bool fi_FileSave(const std::string& fiDLL, const std::string& filename, TxImageFileFormat outformat);
    /// fi_FileSave into memory: `bytes` receives what the file would hold; with `decoded` and
    /// `wanted`, see TFreeImage::FreeImageSaveBitmapToMemory.
    bool fi_FileSaveToMemory(const std::string& fiDLL, TxImageFileFormat outformat, std::string& bytes,
        QImage* decoded = nullptr, BytesWanted wanted = BytesWanted::Whole);
    bool fi_FileConvert(
        const std::string& fiDLL, const std::string& infile, const std::string& outfile, TxImageFileFormat outformat);

private:
    std::string pixelsInLines(bool columns, int32_t start, int32_t stop, int32_t step, int32_t loR, int32_t loG,
        int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB, const std::string& separator);
    bool maskCells(bool selected, int32_t r, int32_t g, int32_t b);

    /// The grid takes `image` (24-bit, within the limits) without copying its bytes; `owned`: the
    /// engine made it (never a caller's buffer).
    void adoptGrid(QImage image, bool owned);
    /// A 24-bit image of width x height with unspecified bytes: the spare when it fits.
    QImage takeBitmap(int32_t width, int32_t height);
    /// Gives the grid bytes of its own before a write, when they may be shared.
    void ownGrid();

    QImage m_picture;
    QImage m_secondary;
    int32_t m_width = 80;
    int32_t m_height = 60;
    // The grid is a 24-bit image, so that loading it from Picture, committing it and handing over
    // a new grid share bytes instead of copying them; m_gridShared says the bytes may be shared
    // (with Picture, the source, a caller's image), so that the first write copies them first.
    QImage m_grid;
    uint8_t* m_gridBits = nullptr;
    size_t m_gridStride = 0;
    mutable bool m_gridShared = false;
    bool m_gridOwned = false;
    // An earlier grid of the engine's own, held by nothing else, kept until the next grid is made
    // or the grid is committed.
    QImage m_spare;
    QImage m_source;
    const uint8_t* m_sourceBits = nullptr;
    size_t m_sourceStride = 0;
    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    ProgressHandler m_progress = nullptr;
    void* m_progressContext = nullptr;
    TSelection m_selection;
    RandomGenerator m_random;
};

/// A 24-bit copy of any image, drawn over black as the original drew a graphic on a new bitmap
/// (transparent parts come out black, palettes are expanded). Null for a null image.
QImage toBitmap24(const QImage& image);

} // namespace mirovex

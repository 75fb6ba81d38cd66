// The selection members of TImageProcessor: building, combining, reporting and using the selection.
#include "engine/image_processor.h"
#include "engine/processing.h"
#include "ops/families.h"

#include <cmath>

namespace mirovex {

bool TImageProcessor::SelectAll()
{
    // LoadGrid runs outside any try, so a failure there reaches the caller as an exception.
    LoadGrid();
    m_selection.SelectionFill(1);
    return true;
}

bool TImageProcessor::SelectNone()
{
    LoadGrid();
    m_selection.SelectionFill(0);
    return true;
}

bool TImageProcessor::SelectionInvert()
{
    LoadGrid();
    // The result is always true. Stored values above 1 keep their selected state, because only the
    // low bit flips.
    return m_selection.SelectionInvertCells();
}

int32_t TImageProcessor::SelectRectangle(int32_t rLeft, int32_t rTop, int32_t rRight, int32_t rBottom)
{
    LoadGrid();
    // Shapes only add to the existing selection. The answer is the shape's cell count within the
    // grid, not the number of newly selected cells.
    return m_selection.SelectionAddRect(rLeft, rTop, rRight, rBottom);
}

int32_t TImageProcessor::SelectEllipse(int32_t eLeft, int32_t eTop, int32_t eRight, int32_t eBottom)
{
    LoadGrid();
    return m_selection.SelectionAddEllipse(eLeft, eTop, eRight, eBottom);
}

int32_t TImageProcessor::SelectPolygon(const std::string& polygonCSV)
{
    // Four commas mean only five numbers, which is still two points, so this is just a quick
    // filter. The points < 3 test below is the one that decides. A parse failure returns before
    // LoadGrid.
    if (std::count(polygonCSV.begin(), polygonCSV.end(), ',') < 4) return -1;
    std::vector<int32_t> numbers;
    if (!ParseIntList(polygonCSV, numbers)) return -1;
    LoadGrid();
    // An odd trailing number is dropped. For example, "1,1,5,1,5,5,9" gives 7 numbers and
    // therefore 3 points.
    const int32_t points = static_cast<int32_t>(numbers.size() / 2);
    if (points < 3) return -1;
    return m_selection.SelectionAddPolygon(numbers, points);
}

int32_t TImageProcessor::SelectIntensityRange(int32_t lower, int32_t upper)
{
    // Upper is clamped first so that lower can be clamped into 0..upper. For example, lower 200
    // with upper 100 becomes lower 100, and only intensity 100 matches.
    upper = ClampInt(0, 255, upper);
    lower = ClampInt(0, upper, lower);
    try {
        LoadGrid();
        int32_t count = 0;
        for (int32_t y = 0; y < m_height; ++y) {
            const uint8_t* px = row(y);
            uint8_t* cells = m_selection.row(y);
            for (int32_t x = 0; x < m_width; ++x, px += 3) {
                const int32_t l = Luminance(px[2], px[1], px[0]);
                if (l >= lower && l <= upper) {
                    cells[x] = 1;
                    ++count;
                }
            }
        }
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

namespace {

/// What the wands compare: a pixel's channels, its HSV triple and its intensity.
struct WandSample {
    uint8_t r, g, b;
    float h, s, v;
};

WandSample sample(const uint8_t* px)
{
    // Pixels are stored blue, green, red, so the channels are read in reverse order.
    WandSample w {px[2], px[1], px[0], 0, 0, 0};
    RGBToHSV(w.r, w.g, w.b, w.h, w.s, w.v);
    return w;
}

uint8_t meanIntensity(const WandSample& w)
{
    return FloatToByte((static_cast<float>(w.r) + static_cast<float>(w.g) + static_cast<float>(w.b)) / 3.0f);
}

uint8_t weightedIntensity(const WandSample& w)
{
    return FloatToByte(static_cast<float>(0.299 * w.r + 0.587 * w.g + 0.114 * w.b));
}

bool within(float value, float lo, float hi, float ref)
{
    // The band is relative to the reference. For example, with ref 100 and tolerance 10, values
    // from about 90 to 110 match. A reference of 0 matches only an exact 0.
    return lo * ref <= value && value <= hi * ref;
}

} // namespace

int32_t TImageProcessor::SelectUsingGlobalMagicWand(int32_t x, int32_t y, int32_t tolerance, TxMagicWandMode mode)
{
    LoadGrid();
    // Clamping to 99 keeps lo above zero.
    tolerance = ClampInt(0, 99, tolerance);
    const float lo = 1.0f - static_cast<float>(tolerance) / 100.0f;
    const float hi = 1.0f + static_cast<float>(tolerance) / 100.0f;
    if (!PixelInGrid(x, y)) return -1;
    try {
        // The seed cell is set and counted before the scan starts.
        m_selection.SelectionSetCell(x, y, 1);
        int32_t count = 1;
        const WandSample ref = sample(pixel(x, y));
        auto intensity = [mode](const WandSample& w) {
            return mode == TxMagicWandMode::mwIntensity ? meanIntensity(w) : weightedIntensity(w);
        };
        const int32_t refI = intensity(ref);
        // The bounds are truncated. For example, with ref 50 and tolerance 15, lo is trunc(42.5) =
        // 42 and hi is trunc(57.5) = 57.
        const int32_t loI = static_cast<int32_t>(std::trunc(lo * static_cast<float>(refI)));
        const int32_t hiI = static_cast<int32_t>(std::trunc(hi * static_cast<float>(refI)));
        // The global wand tests every pixel of the grid, whether or not it is connected to the
        // seed, and only ever adds cells.
        for (int32_t py = 0; py < m_height; ++py) {
            DoProgress(py, m_height);
            const uint8_t* px = row(py);
            uint8_t* cells = m_selection.row(py);
            for (int32_t px_x = 0; px_x < m_width; ++px_x, px += 3) {
                bool match = false;
                switch (mode) {
                case TxMagicWandMode::mwRGB:
                    match
                        = within(px[2], lo, hi, ref.r) && within(px[1], lo, hi, ref.g) && within(px[0], lo, hi, ref.b);
                    break;
                case TxMagicWandMode::mwWeightedIntensity:
                case TxMagicWandMode::mwIntensity: {
                    const int32_t i = intensity(sample(px));
                    match = i >= loI && i <= hiI;
                    break;
                }
                // Hue, saturation and value are each held to the relative band. A reference hue of
                // 0 therefore accepts only hue 0.
                case TxMagicWandMode::mwHue: {
                    const WandSample w = sample(px);
                    match = within(w.h, lo, hi, ref.h) && within(w.s, lo, hi, ref.s) && within(w.v, lo, hi, ref.v);
                    break;
                }
                // Any other mode matches nothing, so only the seed is added.
                default:
                    break;
                }
                if (match) {
                    cells[px_x] = 1;
                    ++count;
                }
            }
        }
        DoProgress(1, 1);
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t TImageProcessor::SelectUsingLocalMagicWand(int32_t x, int32_t y, int32_t tolerance, TxMagicWandMode mode)
{
    LoadGrid();
    tolerance = ClampInt(0, 99, tolerance);
    const float lo = 1.0f - static_cast<float>(tolerance) / 100.0f;
    const float hi = 1.0f + static_cast<float>(tolerance) / 100.0f;
    if (!PixelInGrid(x, y)) return -1;
    try {
        m_selection.SelectionSetCell(x, y, 1);
        int32_t count = 1;
        const WandSample ref = sample(pixel(x, y));
        auto intensity = [mode](const WandSample& w) {
            // Unlike the global wand, the non-mean modes here use Luminance rather than
            // weightedIntensity.
            return mode == TxMagicWandMode::mwIntensity ? int32_t(meanIntensity(w)) : Luminance(w.r, w.g, w.b);
        };
        const int32_t refI = intensity(ref);
        const int32_t loI = static_cast<int32_t>(std::trunc(lo * static_cast<float>(refI)));
        const int32_t hiI = static_cast<int32_t>(std::trunc(hi * static_cast<float>(refI)));
        // RGB matching here uses truncated integer bounds. For example, with ref 200 and tolerance
        // 10, the bounds are 180 and 220.
        auto bound = [&](uint8_t c, bool upper) {
            return static_cast<int32_t>(std::trunc((upper ? hi : lo) * static_cast<float>(c)));
        };

        // The work mask: 64 = does not match (and the border, so the walk never leaves the grid),
        // 0 = matches and not yet visited, 128 | how the cell was entered = visited.
        constexpr uint8_t kBlocked = 64, kVisited = 128, kStart = 8;
        const size_t w = static_cast<size_t>(m_width);
        std::vector<uint8_t> work(w * static_cast<size_t>(m_height), 0);
        for (int32_t py = 0; py < m_height; ++py) {
            DoProgress(py, m_height);
            const uint8_t* px = row(py);
            uint8_t* cells = work.data() + py * w;
            for (int32_t px_x = 0; px_x < m_width; ++px_x, px += 3) {
                // Unlike the global wand, an unrecognised mode leaves match true, so every cell
                // inside the border counts as matching.
                bool match = true;
                switch (mode) {
                case TxMagicWandMode::mwRGB:
                    match = px[2] >= bound(ref.r, false) && px[2] <= bound(ref.r, true) && px[1] >= bound(ref.g, false)
                        && px[1] <= bound(ref.g, true) && px[0] >= bound(ref.b, false) && px[0] <= bound(ref.b, true);
                    break;
                case TxMagicWandMode::mwWeightedIntensity:
                case TxMagicWandMode::mwIntensity: {
                    const int32_t i = intensity(sample(px));
                    match = i >= loI && i <= hiI;
                    break;
                }
                case TxMagicWandMode::mwHue: {
                    const WandSample s = sample(px);
                    match = within(s.h, lo, hi, ref.h) && within(s.s, lo, hi, ref.s) && within(s.v, lo, hi, ref.v);
                    break;
                }
                default:
                    break;
                }
                cells[px_x] = match ? 0 : kBlocked;
            }
        }
        // The border is blocked after matching, so border cells are never visited even when they
        // match. A seed on the border therefore selects only itself, as does every cell of a grid
        // one cell wide or high.
        for (int32_t px_x = 0; px_x < m_width; ++px_x) {
            work[px_x] = kBlocked;
            work[(m_height - 1) * w + px_x] = kBlocked;
        }
        for (int32_t py = 0; py < m_height; ++py) {
            work[py * w] = kBlocked;
            work[py * w + m_width - 1] = kBlocked;
        }

        // Depth-first walk whose whole state is the mask: each visited cell remembers the
        // direction it was entered by, which is the way back. Directions: 0 = x+1, 1 = x-1,
        // 2 = y-1, 3 = y+1.
        const size_t start = static_cast<size_t>(y) * w + static_cast<size_t>(x);
        if (work[start] == 0) {
            const ptrdiff_t offset[4] = {1, -1, -static_cast<ptrdiff_t>(w), static_cast<ptrdiff_t>(w)};
            // kReverse gives the direction that leads back to the parent cell.
            constexpr int kReverse[4] = {1, 0, 3, 2};
            size_t cur = start;
            // kStart sets the start cell apart, because its low bits would otherwise read as
            // "entered by x+1".
            work[cur] = kVisited | kStart;
            int dir = 0;
            while (true) {
                const int entry = (work[cur] & kStart) ? -1 : (work[cur] & 3);
                bool moved = false;
                for (; dir < 4; ++dir) {
                    // Skipping the way back only saves a test, since the parent is already marked
                    // as visited.
                    if (entry >= 0 && dir == kReverse[entry]) continue;
                    const size_t next = static_cast<size_t>(static_cast<ptrdiff_t>(cur) + offset[dir]);
                    if (work[next] == 0) {
                        work[next] = static_cast<uint8_t>(kVisited | dir);
                        cur = next;
                        dir = 0;
                        moved = true;
                        break;
                    }
                }
                if (moved) continue;
                if (entry < 0) break; // the start cell has tried every direction
                // Stepping against the entry offset returns to the parent. The search there
                // resumes at entry + 1, because direction entry is the one just explored. For
                // example, after a move by y+1 (3), the parent resumes at 4, so it is exhausted
                // too and backtracks further.
                cur = static_cast<size_t>(static_cast<ptrdiff_t>(cur) - offset[entry]);
                dir = entry + 1;
            }
        }
        // Visited cells are only added to the selection. Because the seed was counted before the
        // walk and is also visited, the count includes it twice.
        for (int32_t py = 0; py < m_height; ++py) {
            uint8_t* cells = m_selection.row(py);
            const uint8_t* marks = work.data() + py * w;
            for (int32_t px_x = 0; px_x < m_width; ++px_x)
                if (marks[px_x] & kVisited) {
                    cells[px_x] = 1;
                    ++count;
                }
        }
        DoProgress(1, 1);
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

bool TImageProcessor::SelectPixel(int32_t x, int32_t y, bool selected)
{
    LoadGrid();
    if (!PixelInGrid(x, y)) return false;
    // The result is false only for a cell outside the grid.
    return m_selection.SelectionSetCell(x, y, selected ? 1 : 0);
}

bool TImageProcessor::SelectionPresent(int32_t x, int32_t y)
{
    LoadGrid();
    if (!PixelInGrid(x, y)) return false;
    // Any non-zero value reads as selected.
    return m_selection.SelectionGetCell(x, y) != 0;
}

std::string TImageProcessor::GetSelectionBoundingRectangle(const std::string& delimiter) const
{
    // No LoadGrid is called here, so the mask is reported as it stands. With nothing selected, the
    // result is "0", "0", "0", "0" joined by the delimiter.
    const Rect r = m_selection.SelectionBoundingRect();
    return std::to_string(r.Left) + delimiter + std::to_string(r.Top) + delimiter + std::to_string(r.Right) + delimiter
        + std::to_string(r.Bottom);
}

bool TImageProcessor::maskCells(bool selected, int32_t r, int32_t g, int32_t b)
{
    const uint8_t red = ClampByte(r), green = ClampByte(g), blue = ClampByte(b);
    return pointOp(*this, false, [&](uint8_t* px, int32_t x, int32_t y) {
        // Only pixels whose selected state equals `selected` are recoloured. Any non-zero cell
        // counts as selected.
        if ((m_selection.row(y)[x] != 0) != selected) return;
        px[0] = blue;
        px[1] = green;
        px[2] = red;
    });
}

bool TImageProcessor::MaskSelected(int32_t maskR, int32_t maskG, int32_t maskB)
{
    return maskCells(true, maskR, maskG, maskB);
}
bool TImageProcessor::MaskNotSelected(int32_t maskR, int32_t maskG, int32_t maskB)
{
    return maskCells(false, maskR, maskG, maskB);
}

bool TImageProcessor::SelectionShowHide(bool solid)
{
    try {
        LoadGrid();
        auto selectedAt = [this](int32_t x, int32_t y) { return m_selection.row(y)[x] != 0; };
        for (int32_t y = 0; y < m_height; ++y) {
            uint8_t* px = row(y);
            for (int32_t x = 0; x < m_width; ++x, px += 3) {
                if (!selectedAt(x, y)) continue;
                // At the border the missing neighbour is the cell itself.
                const bool outline = !selectedAt(x > 0 ? x - 1 : x, y) || !selectedAt(x, y > 0 ? y - 1 : y)
                    || !selectedAt(x < m_width - 1 ? x + 1 : x, y) || !selectedAt(x, y < m_height - 1 ? y + 1 : y);
                // Each channel is inverted as 255 - v, and the selection is left unchanged. A
                // second call with the same arguments therefore restores the pixels. With solid
                // false on a fully selected grid, no pixel changes.
                if (solid || outline) {
                    px[0] = static_cast<uint8_t>(255 - px[0]);
                    px[1] = static_cast<uint8_t>(255 - px[1]);
                    px[2] = static_cast<uint8_t>(255 - px[2]);
                }
            }
        }
        CommitGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// This table pairs each exported name with the member it calls.
constexpr MemberRow kSelectionRows[] = {
    row<"GetSelectionBoundingRectangle", &TImageProcessor::GetSelectionBoundingRectangle>(),
    row<"SelectionCount", &TImageProcessor::SelectionCount>(),
    row<"SelectEllipse", &TImageProcessor::SelectEllipse>(),
    row<"SelectPixel", &TImageProcessor::SelectPixel>(),
    row<"SelectionPresent", &TImageProcessor::SelectionPresent>(),
    row<"SelectRectangle", &TImageProcessor::SelectRectangle>(),
    row<"SelectionInvert", &TImageProcessor::SelectionInvert>(),
    row<"SelectNone", &TImageProcessor::SelectNone>(),
    row<"SelectAll", &TImageProcessor::SelectAll>(),
    row<"SelectUsingGlobalMagicWand", &TImageProcessor::SelectUsingGlobalMagicWand>(),
    row<"SelectUsingLocalMagicWand", &TImageProcessor::SelectUsingLocalMagicWand>(),
    row<"MaskNotSelected", &TImageProcessor::MaskNotSelected>(),
    row<"MaskSelected", &TImageProcessor::MaskSelected>(),
    row<"SelectionShowHide", &TImageProcessor::SelectionShowHide>(),
    row<"SelectIntensityRange", &TImageProcessor::SelectIntensityRange>(),
    row<"SelectPolygon", &TImageProcessor::SelectPolygon>(),
};
} // namespace

std::span<const MemberRow> selectionRows()
{
    // The span views a static array, so it stays valid for the whole life of the program.
    return kSelectionRows;
}

} // namespace mirovex

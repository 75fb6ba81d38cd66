// Helpers of the distortion and undo tests.
#include "distort_test_util.h"

namespace distorttest {

QImage positionImage(int width, int height)
{
    return makeImage(width, height, [](int x, int y) { return Rgb {x, y, 200}; });
}

std::string mapText(const QImage& image)
{
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
        if (y) out += "|";
        for (int x = 0; x < image.width(); ++x) {
            if (x) out += " ";
            const Rgb c = at(image, x, y);
            // Only a blue of exactly 200 marks a position pixel; any other blue, such as a
            // background grey of 9, prints as "#".
            out += c.b == 200 ? std::to_string(c.r) + "." + std::to_string(c.g) : std::string("#");
        }
    }
    return out;
}

EngineState stateOf(const mirovex::TImageProcessor& p)
{
    EngineState s;
    s.picture = p.Picture();
    s.width = p.width();
    s.height = p.height();
    for (int32_t y = 0; y < p.height(); ++y) {
        // Grid rows are copied rowBytes() long, but selection rows only width bytes, one per
        // column; both go in row order, so equal states mean equal bytes and layout.
        s.grid.append(reinterpret_cast<const char*>(p.row(y)), p.rowBytes());
        s.cells.append(reinterpret_cast<const char*>(p.selection().row(y)), size_t(p.width()));
    }
    return s;
}

} // namespace distorttest

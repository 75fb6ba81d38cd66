// Pictures, pixel access and progress capture for the border and composition tests.
#include "borders_test_util.h"

namespace borderstest {

// Each channel indexes the six-value table with its own mix of column and row, so neighbouring
// pixels differ in every channel. For example, pixel (0, 0) is red kValues[0] = 0, green
// kValues[1] = 1 and blue kValues[4] = 254.
QImage patternImage(int width, int height)
{
    static const int kValues[] = {0, 1, 127, 128, 254, 255};
    return makeImage(width, height, [](int x, int y) {
        return Rgb {kValues[(x + 2 * y) % 6], kValues[(3 * x + y + 1) % 6], kValues[(x + y + 4) % 6]};
    });
}

// Rows go top to bottom, so mask[y][x] is pixel (x, y). An image with no rows answers an empty
// vector.
std::vector<std::string> maskOf(const QImage& image, Rgb colour)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string line;
        for (int x = 0; x < image.width(); ++x)
            line += at(image, x, y) == colour ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

ProgressLog::ProgressLog(mirovex::TImageProcessor& p)
{
    // Hands over this object as the context pointer that record later casts back.
    p.setOnProgress(&ProgressLog::record, this);
}

void ProgressLog::record(void* context, int32_t progress)
{
    // Values are appended in the order the engine reports them, with duplicates kept.
    static_cast<ProgressLog*>(context)->m_values.push_back(progress);
}

} // namespace borderstest

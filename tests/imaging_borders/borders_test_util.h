// Pictures, pixel access and progress capture for the border and composition tests.
#pragma once

#include "imaging_test_util.h"

#include <cstdint>
#include <string>
#include <vector>

namespace borderstest {

using imagingtest::at;
using imagingtest::Lcg;
using imagingtest::makeImage;
using imagingtest::Rgb;
using imagingtest::solidImage;

/// A 24-bit picture whose channels run through 0, 1, 127, 128, 254 and 255 in different orders
/// (by column and row).
QImage patternImage(int width, int height);
/// One row per line, '#' where the pixel equals `colour`, '.' elsewhere.
std::vector<std::string> maskOf(const QImage& image, Rgb colour);

/// Collects the progress values an engine reports.
class ProgressLog {
public:
    explicit ProgressLog(mirovex::TImageProcessor& p);
    const std::vector<int32_t>& values() const { return m_values; }

private:
    static void record(void* context, int32_t progress);
    std::vector<int32_t> m_values;
};

} // namespace borderstest

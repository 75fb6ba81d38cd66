// Pictures, pixel access and engine state for the distortion and undo tests.
#pragma once

#include "imaging_test_util.h"

#include <cstdint>
#include <string>

namespace distorttest {

using imagingtest::at;
using imagingtest::Lcg;
using imagingtest::levelsImage;
using imagingtest::makeImage;
using imagingtest::result;
using imagingtest::Rgb;

/// Pixel (x, y) is (x, y, 200): the output of a mapping reads back as the source positions.
QImage positionImage(int width, int height);
/// A position picture after a mapping as text, row by row: "x.y" per pixel, or "#" for the
/// background (blue not 200), rows separated by "|".
std::string mapText(const QImage& image);

/// Everything an operation may leave behind: picture, grid size and bytes, selection cells.
struct EngineState {
    QImage picture;
    int32_t width = 0, height = 0;
    std::string grid;
    std::string cells;
    bool operator==(const EngineState&) const = default;
};
EngineState stateOf(const mirovex::TImageProcessor& p);

} // namespace distorttest

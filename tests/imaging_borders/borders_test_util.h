// Pictures, pixel access and progress capture for the border and composition tests.
#pragma once

#include "engine/image_processor.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace borderstest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

/// A 24-bit picture whose pixel (x, y) is colour(x, y).
QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour);
/// A picture whose channels run through 0, 1, 127, 128, 254 and 255 in different orders.
QImage patternImage(int width, int height);
QImage solidImage(int width, int height, Rgb colour);
Rgb at(const QImage& image, int x, int y);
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

/// The engine's generator rebuilt from its definition (seed x 134775813 + 1, high half of n x seed),
/// so the random borders can be modelled without the engine's code.
class ModelRandom {
public:
    explicit ModelRandom(uint32_t seed)
        : m_seed(seed)
    {
    }
    int32_t next(int32_t n)
    {
        m_seed = m_seed * 134775813u + 1u;
        return int32_t((uint64_t(uint32_t(n)) * m_seed) >> 32);
    }
    double nextFloat()
    {
        m_seed = m_seed * 134775813u + 1u;
        return m_seed / 4294967296.0;
    }

private:
    uint32_t m_seed;
};

} // namespace borderstest

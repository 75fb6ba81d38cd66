// Helpers shared by the benchmarks.
#pragma once

#include <QImage>
#include <QStringList>
#include <functional>

namespace bench {

/// Median wall time of `runs` calls of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);
/// The same, with `prepare` run untimed before each call of `work`.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work);

/// A page-like picture: smooth gradients with text-like hard edges, the same on every run.
QImage pagePicture(int width, int height);

/// Runs ImageMagick's `convert` with these arguments; true when it succeeded.
bool runConvert(const QStringList& args);

/// Median time of `convert` with these arguments over `runs` runs (-1 when it failed).
double convertMedianMs(int runs, const QStringList& args);

/// Megapixels per second for `pixels` processed in `ms`.
inline double mpxPerSecond(double pixels, double ms) { return ms > 0 ? pixels / 1e6 / (ms / 1000.0) : 0; }

} // namespace bench

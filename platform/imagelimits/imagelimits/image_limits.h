// How large an image may be: one set of bounds for the automation picture, the drawing layer, the
// page capture component and the image engine. A decoded size is checked from the file's header,
// before any pixel is allocated; a created size before the operation allocates its result.
#pragma once

#include <cstdint>

namespace imagelimits {

/// Largest width or height accepted from any decoded file.
inline constexpr int kMaxDecodedSide = 30000;
/// Largest pixel count of one decoded frame (16000 x 16000 fits; 1 GB at 32 bits per pixel).
inline constexpr int64_t kMaxDecodedPixels = int64_t(256) * 1024 * 1024;
/// Largest width or height of an image an operation creates from its arguments.
inline constexpr int kMaxCreatedSide = 16384;
/// Largest pixel count of an image an operation creates.
inline constexpr int64_t kMaxCreatedPixels = int64_t(256) * 1024 * 1024;

/// A decoded frame of this size may be allocated.
constexpr bool decodedSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide
        && width * height <= kMaxDecodedPixels;
}

/// An image an operation creates may have this size; `maxWidth`/`maxHeight` let a caller allow a
/// side that does not grow beyond what it already has.
constexpr bool createdSizeAllowed(
    int64_t width, int64_t height, int64_t maxWidth = kMaxCreatedSide, int64_t maxHeight = kMaxCreatedSide)
{
    return width >= 1 && height >= 1 && width <= maxWidth && height <= maxHeight && width * height <= kMaxCreatedPixels;
}

static_assert(decodedSizeAllowed(16000, 16000));
static_assert(!decodedSizeAllowed(20000, 20000));
static_assert(!decodedSizeAllowed(30001, 1));

} // namespace imagelimits

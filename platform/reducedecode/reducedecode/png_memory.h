// Reading a PNG held in memory through libpng: the source its read callback takes the bytes from,
// and the handlers that make libpng's errors a long jump back to the reader and its warnings quiet.
#pragma once

#include <cstddef>
#include <cstring>
#include <png.h>

namespace reducedecode {

struct PngMemory {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    /// Set once the image data has been read: a file cut short in its end chunk's checksum is
    /// then taken whole, as Qt's reader takes it.
    bool atEnd = false;
};

/// The read callback: `png_set_read_fn(png, &memory, pngMemoryRead)`.
inline void pngMemoryRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (src->atEnd && n == 4 && src->size - src->pos < 4) {
        std::memcpy(out, "\xAE\x42\x60\x82", 4);
        src->pos = src->size;
        return;
    }
    if (n > src->size - src->pos) png_error(png, "file ends early");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

/// The error handler (back to the reader's setjmp) and the warning handler (silent) for
/// `png_create_read_struct`.
inline void pngMemoryFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
inline void pngMemoryQuiet(png_structp, png_const_charp) { }

} // namespace reducedecode

// Names and properties of the shared enumerations.
#include "gdiplus/types.h"

namespace gdiplus {

// Gives the storage bits of one pixel, with formats of equal size sharing a return (Rgb555,
// Rgb565, Argb1555 and Gray16 all give 16). Undefined gives 0, so a caller computing a row size
// from it gets an empty row.
int bitsPerPixel(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Undefined:
        return 0;
    case PixelFormat::Indexed1:
        return 1;
    case PixelFormat::Indexed4:
        return 4;
    case PixelFormat::Indexed8:
        return 8;
    case PixelFormat::Gray16:
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565:
    case PixelFormat::Argb1555:
        return 16;
    case PixelFormat::Rgb24:
        return 24;
    case PixelFormat::Rgb32:
    case PixelFormat::Argb32:
    case PixelFormat::PArgb32:
        return 32;
    case PixelFormat::Rgb48:
        return 48;
    case PixelFormat::Argb64:
    case PixelFormat::PArgb64:
        return 64;
    }
    // Reached only by a value that no case names, such as an integer cast to PixelFormat; it gets
    // the same 0 as Undefined.
    return 0;
}

// True only for the three palette formats; Undefined and every direct-colour format give false.
bool isIndexed(PixelFormat f)
{
    return f == PixelFormat::Indexed1 || f == PixelFormat::Indexed4 || f == PixelFormat::Indexed8;
}

// True for the five alpha formats, premultiplied ones included; Rgb32 has 32 bits like Argb32 yet
// gives false.
bool hasAlpha(PixelFormat f)
{
    return f == PixelFormat::Argb1555 || f == PixelFormat::Argb32 || f == PixelFormat::PArgb32
        || f == PixelFormat::Argb64 || f == PixelFormat::PArgb64;
}

// Returns a string literal with static lifetime, so the caller must not free it. Values outside
// the enumeration give "?".
const char* pixelFormatName(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Undefined:
        return "Undefined";
    case PixelFormat::Indexed1:
        return "Indexed1";
    case PixelFormat::Indexed4:
        return "Indexed4";
    case PixelFormat::Indexed8:
        return "Indexed8";
    case PixelFormat::Gray16:
        return "Gray16";
    case PixelFormat::Rgb555:
        return "Rgb555";
    case PixelFormat::Rgb565:
        return "Rgb565";
    case PixelFormat::Argb1555:
        return "Argb1555";
    case PixelFormat::Rgb24:
        return "Rgb24";
    case PixelFormat::Rgb32:
        return "Rgb32";
    case PixelFormat::Argb32:
        return "Argb32";
    case PixelFormat::PArgb32:
        return "PArgb32";
    case PixelFormat::Rgb48:
        return "Rgb48";
    case PixelFormat::Argb64:
        return "Argb64";
    case PixelFormat::PArgb64:
        return "PArgb64";
    }
    return "?";
}

// Follows the pixelFormatName pattern: a literal per enumerator, "?" for any other value.
const char* imageFormatName(ImageFormat f)
{
    switch (f) {
    case ImageFormat::Undefined:
        return "Undefined";
    case ImageFormat::MemoryBmp:
        return "MemoryBmp";
    case ImageFormat::Bmp:
        return "Bmp";
    case ImageFormat::Gif:
        return "Gif";
    case ImageFormat::Jpeg:
        return "Jpeg";
    case ImageFormat::Png:
        return "Png";
    case ImageFormat::Tiff:
        return "Tiff";
    case ImageFormat::Emf:
        return "Emf";
    case ImageFormat::Wmf:
        return "Wmf";
    case ImageFormat::Icon:
        return "Icon";
    }
    return "?";
}

} // namespace gdiplus

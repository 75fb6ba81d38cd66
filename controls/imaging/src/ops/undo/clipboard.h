// The clipboard as the engine sees it: one 24-bit image in, one image out. The platform's clipboard
// serves by default; tests put a stand-in in its place.
#pragma once

#include <QImage>

namespace mirovex {

class ImageClipboard {
public:
    virtual ~ImageClipboard() = default;
    /// Puts the image on the clipboard; false when the clipboard cannot be used.
    virtual bool setImage(const QImage& image) = 0;
    /// The clipboard's image, or a null image when it holds none or cannot be used.
    virtual QImage image() = 0;
};

/// The clipboard the members use: the one set by setImageClipboard, else the platform's (Qt's,
/// usable only inside a GUI application on its thread).
ImageClipboard& imageClipboard();
/// Replaces the clipboard for this process; nullptr restores the platform's.
void setImageClipboard(ImageClipboard* clipboard);

} // namespace mirovex

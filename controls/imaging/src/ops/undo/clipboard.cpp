// Copying to and pasting from the clipboard as a 24-bit image.
#include "ops/undo/clipboard.h"

#include "engine/processing.h"
#include "ops/undo/undo_ops.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <cstring>

namespace mirovex {

namespace {

class PlatformClipboard final : public ImageClipboard {
public:
    bool setImage(const QImage& image) override
    {
        QClipboard* board = clipboard();
        if (!board) return false;
        board->setImage(image);
        return true;
    }
    QImage image() override
    {
        QClipboard* board = clipboard();
        return board ? board->image() : QImage();
    }

private:
    /// Qt's clipboard exists only in a GUI application and may be used only on its thread.
    static QClipboard* clipboard()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) return nullptr;
        return QGuiApplication::clipboard();
    }
};

ImageClipboard* g_clipboard = nullptr;

/// The rectangle around the selection as a new image; unselected cells as the mask when given.
bool copySelection(TImageProcessor& p, const Background* mask)
{
    try {
        p.LoadGrid();
        if (p.SelectionCount() == 0) return false; // nothing to copy: the clipboard keeps what it has
        const Rect r = p.selection().SelectionBoundingRect();
        const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
        QImage out(w, h, QImage::Format_BGR888);
        if (out.isNull()) return false;
        for (int32_t k = 0; k < h; ++k) {
            uchar* line = out.scanLine(k);
            std::memcpy(line, p.pixel(r.Left, r.Top + k), 3 * static_cast<size_t>(w));
            if (!mask) continue;
            const uint8_t* cells = p.selection().row(r.Top + k) + r.Left;
            for (int32_t i = 0; i < w; ++i)
                if (cells[i] == 0) {
                    line[3 * i] = mask->blue;
                    line[3 * i + 1] = mask->green;
                    line[3 * i + 2] = mask->red;
                }
        }
        return imageClipboard().setImage(out);
    } catch (const std::exception&) {
        return false;
    }
}

/// Draws the clipboard's image onto the grid at (x, y); `skip(r, g, b)` keeps the grid's pixel.
template <class Skip> bool pasteInto(TImageProcessor& p, int32_t x, int32_t y, Skip&& skip)
{
    p.LoadGrid(); // outside the frame
    try {
        const QImage image = toBitmap24(imageClipboard().image());
        if (image.isNull()) return false;
        const int64_t w = p.width(), h = p.height();
        for (int32_t j = 0; j < image.height(); ++j) {
            const int64_t gy = int64_t(y) + j;
            if (gy < 0 || gy >= h) continue;
            const uchar* in = image.constScanLine(j);
            for (int32_t i = 0; i < image.width(); ++i, in += 3) {
                const int64_t gx = int64_t(x) + i;
                if (gx < 0 || gx >= w || skip(in[2], in[1], in[0])) continue;
                std::memcpy(p.pixel(static_cast<int32_t>(gx), static_cast<int32_t>(gy)), in, 3);
            }
        }
        p.CommitGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

ImageClipboard& imageClipboard()
{
    static PlatformClipboard platform;
    return g_clipboard ? *g_clipboard : platform;
}

void setImageClipboard(ImageClipboard* clipboard)
{
    g_clipboard = clipboard;
}

bool CopyToClipboardAll(TImageProcessor& p)
{
    try {
        p.LoadGrid();
        return imageClipboard().setImage(p.GridToBitmap());
    } catch (const std::exception&) {
        return false;
    }
}

bool CopyToClipboardSelection(TImageProcessor& p)
{
    return copySelection(p, nullptr);
}

bool CopyToClipboardSelectionMasked(TImageProcessor& p, int32_t maskR, int32_t maskG, int32_t maskB)
{
    const Background mask {ClampByte(maskR), ClampByte(maskG), ClampByte(maskB)};
    return copySelection(p, &mask);
}

bool PasteAsNew(TImageProcessor& p)
{
    try {
        // Drawn over black onto a 24-bit image of its own size; a size beyond the grid limits
        // is refused before the grid changes.
        if (!p.GridFromBitmap(toBitmap24(imageClipboard().image()))) return false;
        p.CommitGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PasteIntoImage(TImageProcessor& p, int32_t x, int32_t y)
{
    return pasteInto(p, x, y, [](uint8_t, uint8_t, uint8_t) { return false; });
}

bool PasteIntoImageMasked(
    TImageProcessor& p, int32_t x, int32_t y, int32_t maskR, int32_t maskG, int32_t maskB, int32_t tolerance)
{
    const uint8_t mr = ClampByte(maskR), mg = ClampByte(maskG), mb = ClampByte(maskB);
    const int32_t t = ClampInt(0, 99, tolerance);
    const float lo = static_cast<float>(1.0 - t / 100.0), hi = static_cast<float>(1.0 + t / 100.0);
    struct Range {
        int32_t low, high;
        bool has(uint8_t v) const { return v >= low && v <= high; }
    };
    const auto range = [&](uint8_t m) { return Range {RoundHalfEven(m * double(lo)), RoundHalfEven(m * double(hi))}; };
    const Range r = range(mr), g = range(mg), b = range(mb);
    return pasteInto(
        p, x, y, [&](uint8_t red, uint8_t green, uint8_t blue) { return r.has(red) && g.has(green) && b.has(blue); });
}

} // namespace mirovex

// The viewer's state machine: properties, image and undo, layout, zoom, scroll bars, mouse, paint.
#include "core/viewer_model.h"

#include "gdiplus/emf.h"

#include "gdiplus/graphics.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane {

namespace {

// Entries must be upper-case and include the leading dot, because extensionOf returns the
// upper-cased tail from the last dot and IsSupportedImageFile compares the two for exact equality.
constexpr const char* kSupportedExtensions[]
    = {".BMP", ".DIB", ".GIF", ".PNG", ".JPG", ".JPE", ".JPEG", ".TIF", ".TIFF", ".WMF", ".EMF"};

// The text from the last "." to the end, upper-cased; empty when there is no dot.
QString extensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot is kept, so "photo.jpeg" gives ".JPEG". A dot that sits only in a folder name, as in
    // "a.b/c", gives ".B/C", which matches no entry.
    return dot < 0 ? QString() : path.mid(dot).toUpper();
}

int clampToInt(int64_t v)
{
    // Saturates 64-bit sums and differences to the int range: 3000000000 becomes 2147483647, and
    // -3000000000 becomes -2147483648.
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Truncation toward zero of a real that may be out of range or not a number; such values give
// `fallback` instead of undefined behaviour.
int truncOr(double v, int fallback)
{
    // Both limits are excluded even though they are exactly representable, so 2147483647.0 also
    // gives the fallback. NaN and infinities give it too, while -3.7 gives -3.
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return fallback;
    return int(std::trunc(v));
}

// Largest displayed side a zoom may produce; beyond it the zoom is refused like a too small one.
constexpr double kMaxZoomSide = 1 << 30;

} // namespace

int ScrollBarState::maxPos() const
{
    // With a page, the highest reachable position is max - page + 1. For example, min 0, max 1000
    // and page 400 give 601. The sum is done in 64 bits so extreme values cannot overflow, and the
    // result is never below min.
    const int64_t top = page > 0 ? int64_t(max) - page + 1 : max;
    return int(std::max<int64_t>(min, top));
}

int ScrollBarState::setPos(int p)
{
    // Returns the clamped value so callers can use the read-back instead of the requested
    // position. With the bar above, setPos(900) stores and returns 601.
    pos = std::clamp(p, min, maxPos());
    return pos;
}

ViewerModel::ViewerModel() = default;

uint32_t ViewerModel::translateColor(uint32_t ole)
{
    // Only a high byte of exactly 0x80 marks a system colour. Any other value loses its high byte,
    // so 0x010000FF gives 0x0000FF.
    if ((ole & 0xFF000000u) != 0x80000000u) return ole & 0x00FFFFFFu;
    // A system colour: index in the low byte, answered from the application palette.
    struct Entry {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    // Indexed by the low byte of a system colour. Each entry is the application palette role used
    // in place of the system colour named in its comment.
    static const Entry kTable[] = {
        {QPalette::Active, QPalette::Button}, // 0 scroll bar
        {QPalette::Active, QPalette::Window}, // 1 desktop
        {QPalette::Active, QPalette::Highlight}, // 2 active caption
        {QPalette::Active, QPalette::Mid}, // 3 inactive caption
        {QPalette::Active, QPalette::Window}, // 4 menu
        {QPalette::Active, QPalette::Base}, // 5 window
        {QPalette::Active, QPalette::Shadow}, // 6 window frame
        {QPalette::Active, QPalette::WindowText}, // 7 menu text
        {QPalette::Active, QPalette::Text}, // 8 window text
        {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
        {QPalette::Active, QPalette::Button}, // 10 active border
        {QPalette::Active, QPalette::Button}, // 11 inactive border
        {QPalette::Active, QPalette::Mid}, // 12 application workspace
        {QPalette::Active, QPalette::Highlight}, // 13 highlight
        {QPalette::Active, QPalette::HighlightedText}, // 14 highlighted text
        {QPalette::Active, QPalette::Button}, // 15 button face
        {QPalette::Active, QPalette::Dark}, // 16 button shadow
        {QPalette::Disabled, QPalette::Text}, // 17 grey text
        {QPalette::Active, QPalette::ButtonText}, // 18 button text
        {QPalette::Disabled, QPalette::WindowText}, // 19 inactive caption text
        {QPalette::Active, QPalette::Light}, // 20 button highlight
        {QPalette::Active, QPalette::Shadow}, // 21 3D dark shadow
        {QPalette::Active, QPalette::Midlight}, // 22 3D light
        {QPalette::Active, QPalette::ToolTipText}, // 23 info text
        {QPalette::Active, QPalette::ToolTipBase}, // 24 info background
        {QPalette::Active, QPalette::Button}, // 25 (unused)
        {QPalette::Active, QPalette::Link}, // 26 hot-tracked item
        {QPalette::Active, QPalette::Highlight}, // 27 gradient active caption
        {QPalette::Active, QPalette::Mid}, // 28 gradient inactive caption
        {QPalette::Active, QPalette::Highlight}, // 29 menu highlight
        {QPalette::Active, QPalette::Window}, // 30 menu bar
    };
    const uint32_t index = ole & 0xFFu;
    // Only 0x800000NN with NN below the table size resolves. Any bit in the middle two bytes, or
    // an index past the table, gives 0, which is black; for example, 0x80000105 gives 0.
    if ((ole & 0x00FFFF00u) != 0 || index >= std::size(kTable)) return 0;
    const QColor c = QGuiApplication::palette().color(kTable[index].group, kTable[index].role);
    // Repacked with red in the low byte, the same layout as a plain OLE colour, and the palette
    // alpha is dropped.
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// ---------------------------------------------------------------- notifications

void ViewerModel::invalidate()
{
    // With no listener attached, notifications are simply dropped.
    if (m_listener) m_listener->invalidate();
}

void ViewerModel::barsChanged()
{
    if (m_listener) m_listener->scrollBarsChanged();
}

// ---------------------------------------------------------------- properties

void ViewerModel::setAlign(int16_t v)
{
    m_props.align = v;
    // Layout is deferred: the next DrawView runs LayoutImage because the pending flag is set.
    m_layoutPending = true;
    invalidate();
}

void ViewerModel::setBackStyle(int16_t v)
{
    m_props.backStyle = v;
    invalidate();
}

void ViewerModel::setBorderWidth(double v)
{
    m_props.borderWidth = v;
    invalidate();
}

void ViewerModel::setBorderColor(uint32_t v)
{
    m_props.borderColor = v;
    invalidate();
}

void ViewerModel::setShowBorder(bool v)
{
    m_props.showBorder = v;
    invalidate();
}

void ViewerModel::setSelectionMode(bool v)
{
    m_props.selectionMode = v;
    // Selection and movement modes exclude each other. Turning selection on clears movement but
    // keeps a selection already shown; turning it off hides any shown selection and repaints.
    if (v) {
        m_props.movementMode = false;
    } else if (m_selVisible) {
        m_selVisible = false;
        invalidate();
    }
}

void ViewerModel::setMovementMode(bool v)
{
    m_props.movementMode = v;
    if (v) m_props.selectionMode = false;
    // A visible selection is hidden whenever selection mode ends up off, whether movement took
    // over or both modes are now off.
    if (!m_props.selectionMode && m_selVisible) {
        m_selVisible = false;
        invalidate();
    }
}

void ViewerModel::setVfpAlign(int16_t v)
{
    m_props.vfpAlign = v;
    m_props.align = v;
    // Unlike setAlign, this lays out at once, which does nothing without pixels. It still marks
    // layout pending so the next paint aligns again against the client size current at that time.
    LayoutImage();
    m_layoutPending = true;
    invalidate();
}

void ViewerModel::setScrollBarMode(bool v)
{
    m_props.scrollBarMode = v;
    // The bars are recomputed because turning the mode off zeroes both bars and turning it on
    // derives them from the displayed size.
    UpdateScrollBars();
    invalidate();
}

void ViewerModel::setFileName(const QString& v)
{
    m_props.fileName = v;
    // The name is stored before loading, so the property keeps it even when loadImage refuses the
    // file and leaves the current image in place.
    loadImage(v);
}

void ViewerModel::setBackColor(uint32_t v)
{
    m_props.backColor = v;
    invalidate();
}

void ViewerModel::setForeColor(uint32_t v)
{
    m_props.foreColor = v;
    invalidate();
}

void ViewerModel::setEnabled(bool v)
{
    m_props.enabled = v;
    invalidate();
}

void ViewerModel::setAppearance(int16_t v)
{
    m_props.appearance = v;
    invalidate();
}

// ---------------------------------------------------------------- image model

bool ViewerModel::IsSupportedImageFile(const QString& path)
{
    if (path.isEmpty()) return false;
    const QString ext = extensionOf(path);
    // The decision rests on the extension alone, compared case-insensitively through upper-casing;
    // the file's content is not examined here.
    return std::any_of(std::begin(kSupportedExtensions), std::end(kSupportedExtensions),
        [&](const char* e) { return ext == QLatin1String(e); });
}

bool ViewerModel::IsTiffFile(const QString& path)
{
    if (path.isEmpty()) return false;
    const QString ext = extensionOf(path);
    return ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF");
}

bool ViewerModel::FileExists(const QString& path)
{
    // A regular file at exactly this path: no wildcard matching, folders do not count.
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

void ViewerModel::releaseAll()
{
    // Empties the current image and resets every undo slot to its default, so no earlier state can
    // be restored afterwards.
    m_image.reset();
    for (UndoSlot& slot : UndoStack)
        slot = UndoSlot {};
}

void ViewerModel::loadImage(const QString& path, int page)
{
    // A refused path returns before anything changes: the image, history, zoom and scroll bars
    // stay as they were, and the listener gets no notification.
    if (path.isEmpty() || !IsSupportedImageFile(path) || !FileExists(path)) return;
    // Decoded before anything is released, so the old image stays intact until the new one
    // exists; a failed decode still ends with the empty image and no history.
    gdiplus::ImageFormat metafile = gdiplus::ImageFormat::Undefined;
    gdiplus::Bitmap decoded = gdiplus::decodeImageFile(path, &metafile);
    // A metafile that cannot be drawn (damaged, beyond the limits, or of a kind neither player
    // knows) is refused rather than wiping the picture: the image and its history stay.
    const QString ext = extensionOf(path);
    // A metafile is recognised either by the format the decoder reports or by its extension, so an
    // .EMF or .WMF the decoder could not identify at all is still refused.
    if (decoded.isEmpty()
        && (metafile != gdiplus::ImageFormat::Undefined || ext == QLatin1String(".WMF")
            || ext == QLatin1String(".EMF")))
        return;
    // Page 0 keeps the frame the decoder starts on; only positive page numbers select another
    // page.
    if (page > 0 && !decoded.isEmpty()) decoded.selectActiveFrame(gdiplus::FrameDimension::Page, page);
    takeLoaded(std::move(decoded));
}

bool ViewerModel::loadFrame(const QString& path, int index)
{
    // A negative index, a non-TIFF extension or a missing file returns false before any state
    // changes.
    if (index < 0 || !IsTiffFile(path) || !FileExists(path)) return false;
    gdiplus::Bitmap decoded = gdiplus::Bitmap::fromFile(path, index);
    // Only an empty decode reporting InvalidParameter is refused. Any other empty result still
    // replaces the image and its history, and the call returns true.
    if (decoded.isEmpty() && decoded.lastStatus() == gdiplus::Status::InvalidParameter) return false;
    takeLoaded(std::move(decoded));
    return true;
}

void ViewerModel::loadImageData(const QByteArray& bytes, QImage* decoded)
{
    // A raster file's bytes decode as the file would (Bitmap::fromFile reads the whole file first).
    takeLoaded(gdiplus::Bitmap::fromData(bytes, 0, decoded));
}

void ViewerModel::takeLoaded(gdiplus::Bitmap decoded)
{
    // History is wiped before the new image is taken, so every load starts a fresh undo chain.
    releaseAll();
    m_undoTop = 0;
    m_image = std::move(decoded);
    // An empty result stops here: zoom, origin, layout and scroll bars keep their previous values,
    // and no repaint is requested.
    if (m_image->isEmpty()) return;
    const int w = m_image->width();
    const int h = m_image->height();
    m_scale1 = 1.0;
    m_scale2 = 1.0;
    m_useSecondScale = true;
    m_dispW = w;
    m_dispH = h;
    m_fitToWindow = false;
    m_originX = 0;
    m_originY = 0;
    m_layoutPending = true;
    m_background = false;
    // Slot 0 holds a full-size copy of the loaded image, the base state that undo can return to.
    UndoStack[0] = UndoSlot {m_image->clone(0, 0, w, h), w, h};
    UpdateScrollBars();
    invalidate();
}

void ViewerModel::clearImage()
{
    releaseAll();
    m_image = gdiplus::Bitmap(); // the empty image
    m_scale1 = 1.0;
    m_scale2 = 1.0;
    m_dispW = 0;
    m_dispH = 0;
    m_originX = 0;
    m_originY = 0;
    m_layoutPending = true;
    // Unlike a successful load, this sets the background flag.
    m_background = true;
    m_useSecondScale = true;
    m_fitToWindow = false;
    m_undoTop = 0;
    UpdateScrollBars();
    invalidate();
}

int ViewerModel::getWidth() const
{
    // These give the stored pixel size; the zoomed size on screen comes from getCurrentImageWidth
    // and getCurrentImageHeight.
    return m_image ? m_image->width() : 0;
}

int ViewerModel::getHeight() const
{
    return m_image ? m_image->height() : 0;
}

void ViewerModel::PushUndo()
{
    if (!m_image) return;
    // Once the top has reached index 9, the oldest slot 0 is dropped, the others move down one,
    // and the top becomes 8. The copy below then lands at index 9 again, so the load copy is lost
    // after the tenth recorded edit.
    if (m_undoTop > 8) {
        for (int i = 0; i < kUndoSlots - 1; ++i)
            UndoStack[size_t(i)] = std::move(UndoStack[size_t(i + 1)]);
        UndoStack[kUndoSlots - 1] = UndoSlot {};
        m_undoTop = 8;
    }
    const int w = m_image->width();
    const int h = m_image->height();
    ++m_undoTop;
    // The snapshot is the state after the edit, because CommitEdit calls this after changing the
    // image. The slot below therefore holds the state undo returns to.
    UndoStack[size_t(m_undoTop)] = UndoSlot {m_image->clone(0, 0, w, h), w, h};
}

void ViewerModel::CommitEdit()
{
    invalidate();
    // Every edit repaints, but a snapshot is taken only while sumbitUndo is set. For example, with
    // edits A (recorded) and B (not recorded), undo removes A's slot and returns to the state
    // before A, so B is lost as well.
    if (m_props.sumbitUndo) PushUndo();
}

void ViewerModel::undo()
{
    // At top 0 only the load copy remains, so there is nothing to undo.
    if (!m_image || m_undoTop == 0) return;
    // The undone slot is cleared, so an undone edit cannot be brought back.
    UndoStack[size_t(m_undoTop)] = UndoSlot {};
    --m_undoTop;
    const UndoSlot& slot = UndoStack[size_t(m_undoTop)];
    m_dispW = slot.width;
    m_dispH = slot.height;
    // A copy is restored, so the slot itself survives for further undos. The display size becomes
    // the slot's pixel size, which drops any zoom in effect.
    m_image = slot.image ? slot.image->clone(0, 0, slot.width, slot.height) : gdiplus::Bitmap();
    invalidate();
}

// ---------------------------------------------------------------- edits

void ViewerModel::rotate90()
{
    if (!m_image) return;
    m_image->rotateFlip(gdiplus::RotateFlipType::Rotate90FlipNone);
    // A quarter turn trades width for height, so the displayed size swaps and the bars are
    // recomputed before the edit is committed.
    std::swap(m_dispW, m_dispH);
    UpdateScrollBars();
    CommitEdit();
}

void ViewerModel::rotate180()
{
    if (!m_image) return;
    // A half turn keeps the size, but the bars are still recomputed before the commit.
    m_image->rotateFlip(gdiplus::RotateFlipType::Rotate180FlipNone);
    UpdateScrollBars();
    CommitEdit();
}

void ViewerModel::rotate270()
{
    if (!m_image) return;
    m_image->rotateFlip(gdiplus::RotateFlipType::Rotate270FlipNone);
    std::swap(m_dispW, m_dispH);
    UpdateScrollBars();
    CommitEdit();
}

void ViewerModel::flip(bool vertically)
{
    if (!m_image) return;
    // Mirroring keeps the size, so the scroll bars are left as they are.
    m_image->rotateFlip(vertically ? gdiplus::RotateNoneFlipY : gdiplus::RotateFlipType::RotateNoneFlipX);
    CommitEdit();
}

// ---------------------------------------------------------------- layout and scroll bars

void ViewerModel::setClientSize(int w, int h)
{
    // Only stores the size, with negatives taken as 0. Bars and layout pick it up on later calls
    // such as UpdateScrollBars or the next paint.
    m_clientW = std::max(0, w);
    m_clientH = std::max(0, h);
}

void ViewerModel::UpdateScrollBars()
{
    // Excess is how far the displayed image overflows the client area; it is computed in 64 bits.
    // Fit-to-window forces it to 0, which hides both bars.
    const int64_t excessW = m_fitToWindow ? 0 : int64_t(m_dispW) - m_clientW;
    const int64_t excessH = m_fitToWindow ? 0 : int64_t(m_dispH) - m_clientH;
    if (m_props.scrollBarMode) {
        const auto apply = [](ScrollBarState& bar, int64_t excess, int displayed, int client) {
            // Range 0..displayed with the client size as page. For example, displayed 1000 and
            // client 400 give positions 0..601, and the old position is clamped into that range.
            if (excess > 0) {
                bar.min = 0;
                bar.max = displayed;
                bar.page = client;
                bar.setPos(bar.pos);
                bar.visible = true;
            } else {
                // A hidden bar keeps its old range and position, but once shown is false the
                // position getters read 0.
                bar.visible = false;
            }
            bar.shown = bar.visible;
        };
        apply(m_hbar, excessW, m_dispW, m_clientW);
        apply(m_vbar, excessH, m_dispH, m_clientH);
    } else {
        // Without bars there is nothing to read out or to pan with: ranges and positions go.
        for (ScrollBarState* bar : {&m_hbar, &m_vbar}) {
            bar->min = bar->max = bar->page = bar->pos = 0;
            bar->visible = bar->shown = false;
        }
    }
    barsChanged();
}

void ViewerModel::LayoutImage()
{
    if (!hasPixels()) return;
    const int dW = m_dispW, dH = m_dispH, cW = m_clientW, cH = m_clientH;
    const bool bars = m_props.scrollBarMode;
    // In bar mode this marks the bar shown regardless of visible, and it returns the clamped
    // position so cases can derive one bar value from another.
    const auto set = [bars](ScrollBarState& bar, int p) {
        if (bars) bar.shown = true;
        return bar.setPos(p);
    };
    // The int16 property is cast unchecked, so values that match no case reach default.
    switch (ImageAlign(m_props.align)) {
    case ImageAlign::Top:
        // Top aligns only vertically: the horizontal origin and bar are untouched, as in Bottom.
        m_originY = 0;
        set(m_vbar, 0);
        break;
    case ImageAlign::TopLeft:
        m_originX = 0;
        m_originY = 0;
        set(m_hbar, 0);
        set(m_vbar, 0);
        break;
    case ImageAlign::TopRight:
        // A negative origin puts the right edge at the client's right edge. For example, client
        // 400 and image 1000 give origin -600, and the request for 1000 is clamped to the bar's
        // top position.
        m_originX = clampToInt(int64_t(cW) - dW);
        m_originY = 0;
        set(m_hbar, dW);
        set(m_vbar, 0);
        break;
    case ImageAlign::Center:
        // Half the difference, truncated toward zero: client 400 and image 1001 give -300. The bar
        // goes to half its clamped top position, for example 601 / 2 = 300.
        m_originX = clampToInt((int64_t(cW) - dW) / 2);
        m_originY = clampToInt((int64_t(cH) - dH) / 2);
        set(m_hbar, set(m_hbar, dW) / 2);
        set(m_vbar, set(m_vbar, dH) / 2);
        break;
    case ImageAlign::Bottom:
        m_originY = clampToInt(int64_t(cH) - dH);
        set(m_vbar, dH);
        break;
    case ImageAlign::BottomLeft:
        m_originX = 0;
        m_originY = clampToInt(int64_t(cH) - dH);
        set(m_hbar, 0);
        set(m_vbar, dH);
        break;
    case ImageAlign::BottomRight:
        m_originX = clampToInt(int64_t(cW) - dW);
        m_originY = clampToInt(int64_t(cH) - dH);
        set(m_hbar, set(m_hbar, dW) / 2);
        set(m_vbar, dH);
        break;
    default:
        return; // None and unknown values leave the image where it is
    }
    // Listeners hear of the change only when an alignment case ran.
    barsChanged();
}

void ViewerModel::ensureScrollBarsSetUp()
{
    // Runs once, from the first render, after which the normal update path owns the bars.
    if (m_barsSetUp) return;
    for (ScrollBarState* bar : {&m_hbar, &m_vbar}) {
        bar->min = bar->max = bar->page = bar->pos = 0;
        bar->visible = bar->shown = false;
    }
    m_barsSetUp = true;
    UpdateScrollBars();
}

// ---------------------------------------------------------------- moves and zooms

void ViewerModel::setOrigin(int64_t x, int64_t y)
{
    // Both coordinates saturate to the int range rather than wrapping.
    m_originX = clampToInt(x);
    m_originY = clampToInt(y);
}

void ViewerModel::moveXTo(int x)
{
    if (!hasPixels()) return;
    setOrigin(x, m_originY);
    // Clearing the pending flag keeps the next paint from re-aligning the image and undoing the
    // move.
    m_layoutPending = false;
    m_background = false;
    invalidate();
}

void ViewerModel::moveYTo(int y)
{
    if (!hasPixels()) return;
    setOrigin(m_originX, y);
    m_layoutPending = false;
    m_background = false;
    invalidate();
}

void ViewerModel::moveTo(int x, int y)
{
    if (!hasPixels()) return;
    setOrigin(x, y);
    m_layoutPending = false;
    m_background = false;
    invalidate();
}

void ViewerModel::shiftX(int x)
{
    if (!hasPixels()) return;
    // The sum is in 64 bits, so shifting an origin near the int limits saturates. Unlike the
    // absolute moves, shifts leave the background flag as it is.
    setOrigin(int64_t(m_originX) + x, m_originY);
    m_layoutPending = false;
    invalidate();
}

void ViewerModel::shiftY(int y)
{
    if (!hasPixels()) return;
    setOrigin(m_originX, int64_t(m_originY) + y);
    m_layoutPending = false;
    invalidate();
}

void ViewerModel::endZoom()
{
    // The next paint re-aligns for the new size. Any zoom also leaves fit-to-window mode.
    m_layoutPending = true;
    m_background = false;
    m_fitToWindow = false;
    UpdateScrollBars();
    invalidate();
}

void ViewerModel::zoom()
{
    const double z = m_props.zoomValue;
    if (!hasPixels() || !(z > 0) || !std::isfinite(z)) return;
    // Relative to the current displayed size, so zooms compound: 100 px zoomed by 2 twice gives
    // 400 px.
    const double w = std::trunc(m_dispW * z);
    const double h = std::trunc(m_dispH * z);
    // Sides of 10 or less, or above kMaxZoomSide, leave the displayed size unchanged.
    if (w > 10 && h > 10 && w <= kMaxZoomSide && h <= kMaxZoomSide) {
        m_dispW = int(w);
        m_dispH = int(h);
    }
    // The scale is set even when the size was refused. For example, displayed 200, stored 100 and
    // z 1.5 give 300 and a scale of 3.0 against the stored pixels.
    m_scale1 = w / m_image->width();
    m_scale2 = 1.0;
    m_useSecondScale = false;
    endZoom();
}

void ViewerModel::zoomByOriginal()
{
    const double z = m_props.zoomValue;
    if (!hasPixels() || !(z > 0) || !std::isfinite(z)) return;
    const int W = m_image->width(), H = m_image->height();
    // Relative to the stored pixels, so repeating it does not compound: 800x600 at 0.5 always
    // gives 400x300.
    const double w = std::trunc(W * z);
    const double h = std::trunc(H * z);
    // A refused size falls back to the stored pixel size, yet the scale below still records z.
    if (w < 11 || h < 11 || w > kMaxZoomSide || h > kMaxZoomSide) {
        m_dispW = W;
        m_dispH = H;
    } else {
        m_dispW = int(w);
        m_dispH = int(h);
    }
    m_scale1 = 1.0;
    m_scale2 = z;
    m_useSecondScale = true;
    endZoom();
}

void ViewerModel::zoomToFitBy(double f)
{
    // Makes no pixel check of its own, so every caller checks hasPixels first.
    const int W = m_image->width(), H = m_image->height();
    const double w = W * f;
    const double h = H * f;
    // Compared before truncation, so 10.5 passes and becomes 10, while 10 exactly is refused.
    if (w <= 10 || h <= 10 || !std::isfinite(f) || w > kMaxZoomSide || h > kMaxZoomSide) {
        m_dispW = W;
        m_dispH = H;
    } else {
        m_dispW = int(std::trunc(w));
        m_dispH = int(std::trunc(h));
    }
    m_scale1 = 1.0;
    m_scale2 = f;
    m_useSecondScale = true;
    endZoom();
}

void ViewerModel::zoomToFit()
{
    if (!hasPixels()) return;
    // fitToWindow's flag is cleared again by endZoom, so what remains is the scaled display size.
    // For example, client 400x300 and image 800x400 take min(0.5, 0.75) = 0.5, giving 400x200.
    fitToWindow();
    zoomToFitBy(std::min(double(m_clientW) / m_image->width(), double(m_clientH) / m_image->height()));
}

void ViewerModel::zoomToFitByWidth()
{
    if (!hasPixels()) return;
    fitToWindow();
    zoomToFitBy(double(m_clientW) / m_image->width());
}

void ViewerModel::zoomToFitByHeight()
{
    if (!hasPixels()) return;
    fitToWindow();
    zoomToFitBy(double(m_clientH) / m_image->height());
}

void ViewerModel::fitToWindow()
{
    if (!hasPixels()) return;
    // While set, DrawView stretches the image over the whole client area, and the zero excess
    // hides both bars.
    m_fitToWindow = true;
    m_layoutPending = false;
    m_background = false;
    UpdateScrollBars();
    invalidate();
}

int ViewerModel::getCurrentImageWidth() const
{
    // In fit-to-window mode the shown size is the client size, whatever the zoomed size is.
    return m_fitToWindow ? m_clientW : m_dispW;
}

int ViewerModel::getCurrentImageHeight() const
{
    return m_fitToWindow ? m_clientH : m_dispH;
}

// ---------------------------------------------------------------- selection read-outs

int ViewerModel::readOut(double v) const
{
    // Client-pixel lengths are divided by the scale to give image pixels; at scale 2, 150 client
    // pixels read out as 75.
    const double s = selectedScale();
    // A zero scale (a refused zoom by 0) would divide by zero: the read-out is 0 then.
    if (s == 0 || !std::isfinite(s)) return 0;
    return truncOr(v / s, 0);
}

int ViewerModel::getSelectionLeft() const
{
    if (!m_selVisible) return 0;
    switch (m_dragClass) {
    // Classes 1 and 4 began left of where they ended, so the left edge is the start point; classes
    // 2 and 3 use the end point. Any other class value is returned as it stands.
    case 1:
    case 4:
        return readOut(double(m_selStart.x()) - m_originX);
    case 2:
    case 3:
        return readOut(double(m_selEnd.x()) - m_originX);
    default:
        return m_dragClass;
    }
}

int ViewerModel::getSelectionTop() const
{
    if (!m_selVisible) return 0;
    switch (m_dragClass) {
    // Classes 1 and 3 began above where they ended, so the start point is the top edge.
    case 1:
    case 3:
        return readOut(double(m_selStart.y()) - m_originY);
    case 2:
    case 4:
        return readOut(double(m_selEnd.y()) - m_originY);
    default:
        return m_dragClass;
    }
}

int ViewerModel::getSelectionWidth() const
{
    if (!m_selVisible) return 0;
    switch (m_dragClass) {
    case 1:
    case 4:
        // The subtraction is ordered by class so that the width comes out positive.
        return readOut(double(m_selEnd.x()) - m_selStart.x());
    case 2:
    case 3:
        return readOut(double(m_selStart.x()) - m_selEnd.x());
    default:
        return m_dragClass;
    }
}

int ViewerModel::getSelectionHeight() const
{
    if (!m_selVisible) return 0;
    switch (m_dragClass) {
    case 1:
    case 3:
        // The subtraction is ordered by class so that the height comes out positive.
        return readOut(double(m_selEnd.y()) - m_selStart.y());
    case 2:
    case 4:
        return readOut(double(m_selStart.y()) - m_selEnd.y());
    default:
        return m_dragClass;
    }
}

void ViewerModel::ClassifyDrag()
{
    const int x1 = m_selStart.x(), y1 = m_selStart.y(), x2 = m_selEnd.x(), y2 = m_selEnd.y();
    // Screen y grows downward. 1: end right of and below start; 2: left and above; 3: left and
    // below; 4: right and above. Equal x or y fits no case and keeps the previous class. For
    // example, start (10,10) and end (50,40) give 1, width 40 and height 30 before scaling.
    if (x1 < x2 && y1 < y2)
        m_dragClass = 1;
    else if (x2 < x1 && y2 < y1)
        m_dragClass = 2;
    else if (x2 < x1 && y1 < y2)
        m_dragClass = 3;
    else if (x1 < x2 && y2 < y1)
        m_dragClass = 4;
}

// ---------------------------------------------------------------- scroll members and messages

int ViewerModel::getVertScrollBarPos() const
{
    // A bar that is not shown reads as position 0.
    return m_vbar.shown ? m_vbar.pos : 0;
}

int ViewerModel::getHorzScrollBarPos() const
{
    return m_hbar.shown ? m_hbar.pos : 0;
}

void ViewerModel::saveScrollBarPos()
{
    for (ScrollBarState* bar : {&m_hbar, &m_vbar}) {
        // A hidden bar marks its save invalid, so a later restore skips it even if an older saved
        // position exists.
        bar->savedValid = bar->shown;
        if (bar->shown) bar->savedPos = bar->pos;
    }
}

void ViewerModel::moveBarTo(ScrollBar which, int pos)
{
    ScrollBarState& bar = which == ScrollBar::Horizontal ? m_hbar : m_vbar;
    const int readBack = bar.setPos(pos);
    // The origin is the negated read-back position, so bar position 120 puts the image at -120.
    // Callers send one notification after moving both bars.
    if (which == ScrollBar::Horizontal)
        setOrigin(-int64_t(readBack), m_originY);
    else
        setOrigin(m_originX, -int64_t(readBack));
    m_layoutPending = false;
    m_background = false;
}

void ViewerModel::restoreScrollBarPos()
{
    bool moved = false;
    // A bar is restored only if it was shown at save time and is shown now.
    if (m_hbar.shown && m_hbar.savedValid) {
        moveBarTo(ScrollBar::Horizontal, m_hbar.savedPos);
        moved = true;
    }
    if (m_vbar.shown && m_vbar.savedValid) {
        moveBarTo(ScrollBar::Vertical, m_vbar.savedPos);
        moved = true;
    }
    if (moved) {
        barsChanged();
        invalidate();
    }
}

void ViewerModel::setScrollBarPos(int x, int y)
{
    bool moved = false;
    // A hidden bar's coordinate is ignored.
    if (m_hbar.shown) {
        moveBarTo(ScrollBar::Horizontal, x);
        moved = true;
    }
    if (m_vbar.shown) {
        moveBarTo(ScrollBar::Vertical, y);
        moved = true;
    }
    if (moved) {
        barsChanged();
        invalidate();
    }
}

void ViewerModel::scroll(ScrollBar which, ScrollCode code, int trackPos)
{
    ScrollBarState& bar = which == ScrollBar::Horizontal ? m_hbar : m_vbar;
    const bool horizontal = which == ScrollBar::Horizontal;
    // Excess is the overflow on this axis, saturated to int. Line steps move by 1 and page steps
    // by a quarter of it, so an excess of 600 pages by 150.
    const int64_t excess = horizontal ? int64_t(m_dispW) - m_clientW : int64_t(m_dispH) - m_clientH;
    const int E = clampToInt(excess);
    const int P = bar.pos;
    const auto moveOrigin = [&](int64_t v) {
        if (horizontal)
            moveXTo(clampToInt(v));
        else
            moveYTo(clampToInt(v));
    };
    switch (code) {
    case ScrollCode::LineUp:
        // The requested position is clamped by the arithmetic and again by setPos, and the origin
        // follows the read-back negated.
        moveOrigin(-int64_t(bar.setPos(std::max(P - 1, 0))));
        break;
    case ScrollCode::LineDown:
        moveOrigin(-int64_t(bar.setPos(std::min(P + 1, E))));
        break;
    case ScrollCode::PageUp:
        moveOrigin(-int64_t(bar.setPos(std::max(P - E / 4, 0))));
        break;
    case ScrollCode::PageDown:
        moveOrigin(-int64_t(bar.setPos(std::min(P + E / 4, E))));
        break;
    case ScrollCode::Top:
        bar.setPos(0);
        moveOrigin(0);
        break;
    case ScrollCode::Bottom:
        // The bar goes to the excess, clamped to its top position, while the origin is set
        // directly so the far edge of the image meets the client edge.
        bar.setPos(E);
        moveOrigin(horizontal ? int64_t(m_clientW) - m_dispW : int64_t(m_clientH) - m_dispH);
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        moveOrigin(-int64_t(bar.setPos(trackPos)));
        break;
    case ScrollCode::EndScroll:
        // EndScroll changes nothing and returns before any notification.
        return;
    }
    barsChanged();
}

void ViewerModel::wheel(int delta, const MouseFlags& flags)
{
    // Only a single notch of exactly 120 either way is handled; larger or finer deltas are
    // ignored.
    if (delta != 120 && delta != -120) return;
    // Control with no other modifier or button scrolls horizontally; anything else scrolls
    // vertically. A positive delta pages up or left, and only a shown bar is scrolled.
    const bool controlAlone = flags.control && !flags.shift && !flags.left && !flags.right && !flags.middle;
    const ScrollCode code = delta > 0 ? ScrollCode::PageUp : ScrollCode::PageDown;
    if (controlAlone) {
        if (m_hbar.shown) scroll(ScrollBar::Horizontal, code);
    } else if (m_vbar.shown) {
        scroll(ScrollBar::Vertical, code);
    }
}

// ---------------------------------------------------------------- mouse

void ViewerModel::leftButtonDown(QPoint p)
{
    if (m_props.movementMode) {
        m_props.selectionMode = false;
        if (m_listener) m_listener->setCursorShape(CursorShape::Hand);
        // The anchor is taken only at the start of a drag, so repeated downs during one drag keep
        // it.
        if (!m_dragging) {
            m_dragPoint = p;
            m_dragging = true;
        }
        return;
    }
    if (!m_props.selectionMode) return;
    m_props.movementMode = false;
    if (m_listener) m_listener->setCursorShape(CursorShape::Cross);
    int x = p.x(), y = p.y();
    // A press outside the displayed image is moved one pixel inside it. With origin 0 and width
    // 200, a press at 250 starts at 249 and one at -5 starts at 1; points on the edges stay.
    if (x < m_originX)
        x = m_originX + 1;
    else if (x > m_originX + m_dispW)
        x = m_originX + m_dispW - 1;
    if (y < m_originY)
        y = m_originY + 1;
    else if (y > m_originY + m_dispH)
        y = m_originY + m_dispH - 1;
    m_selStart = QPoint(x, y);
    m_selecting = true;
    m_bandDrawn = false;
    // Starting a new selection hides the old one.
    if (m_selVisible) {
        m_selVisible = false;
        invalidate();
    }
}

void ViewerModel::mouseMove(QPoint p, const MouseFlags& flags)
{
    m_lastMouse = p;
    if (m_props.movementMode) {
        // Only while MouseFlags::any() holds. The bar moves by anchor minus pointer, so the image
        // follows the mouse: anchor 100, bar 50 and pointer 110 give bar 40 and origin -40. The
        // anchor then becomes the pointer, so each move applies only its own delta.
        if (flags.any()) {
            const int h = m_hbar.shown ? m_hbar.pos : 0;
            const int v = m_vbar.shown ? m_vbar.pos : 0;
            setScrollBarPos(
                clampToInt(int64_t(m_dragPoint.x()) + h - p.x()), clampToInt(int64_t(m_dragPoint.y()) + v - p.y()));
            m_dragPoint = p;
        }
        return;
    }
    if (m_props.selectionMode && m_selecting) {
        // The end point is clamped to the displayed image with the edges included. The std::max
        // keeps the low bound of std::clamp from exceeding its high bound.
        m_selEnd = QPoint(std::clamp(p.x(), m_originX, std::max(m_originX, m_originX + m_dispW)),
            std::clamp(p.y(), m_originY, std::max(m_originY, m_originY + m_dispH)));
        m_bandDrawn = true;
        invalidate();
    }
}

void ViewerModel::leftButtonUp(QPoint)
{
    if (m_props.movementMode) {
        m_dragging = false;
        return;
    }
    if (!m_props.selectionMode) return;
    // A selection becomes visible only if the pointer moved after the press, so a plain click
    // shows nothing.
    if (m_selecting && m_bandDrawn) m_selVisible = true;
    const bool wasSelecting = m_selecting;
    m_selecting = false;
    if (wasSelecting) ClassifyDrag();
    invalidate();
}

void ViewerModel::rightButtonDown(QPoint)
{
    // Right-clicking clears a shown selection only in selection mode.
    if (!m_props.selectionMode || m_props.movementMode) return;
    if (m_selVisible) {
        m_selVisible = false;
        invalidate();
    }
}

// ---------------------------------------------------------------- paint

void ViewerModel::FillBackground(gdiplus::Graphics& g)
{
    const QPointF corners[]
        = {{0, 0}, {double(m_clientW), 0}, {double(m_clientW), double(m_clientH)}, {0, double(m_clientH)}};
    gdiplus::GraphicsPath path;
    path.addClosedCurve(corners);
    gdiplus::Region region(path);
    // XOR with the image rectangle leaves the image's area out of the filled region, so the
    // background is painted only around it.
    region.xorWith(QRectF(m_originX, m_originY, m_dispW, m_dispH));
    const gdiplus::Argb back = gdiplus::argbFromOleColor(translateColor(m_props.backColor));
    const gdiplus::Argb fore = gdiplus::argbFromOleColor(translateColor(m_props.foreColor));
    // The hatch lines take BackColor and the spaces between them ForeColor.
    const gdiplus::Brush brush = m_props.backStyle == 0 ? gdiplus::Brush::solid(back)
                                                        : gdiplus::Brush::hatch(m_props.backStyle - 1, back, fore);
    g.fillRegion(brush, region);
}

void ViewerModel::DrawBorder(gdiplus::Graphics& g)
{
    if (!m_props.showBorder) return;
    const double b = m_props.borderWidth;
    // Widths that are not finite, not positive or above 1e6 draw no border.
    if (!std::isfinite(b) || b <= 0 || b > 1e6) return;
    // On an axis whose origin is nonzero, the rectangle starts b before the image and is 2b
    // larger; at origin 0 it starts at 0 and adds b. For example, origin (20,20), image 100x80 and
    // b 2 give 18,18,104,84, and the inset pen draws inside that rectangle.
    const double left = m_originX != 0 ? m_originX - b : 0.0;
    const double width = m_originX != 0 ? m_dispW + 2 * b : m_dispW + b;
    const double top = m_originY != 0 ? m_originY - b : 0.0;
    const double height = m_originY != 0 ? m_dispH + 2 * b : m_dispH + b;
    const QRectF rect(truncOr(left, 0), truncOr(top, 0), truncOr(width, 0), truncOr(height, 0));
    const gdiplus::Pen pen {
        gdiplus::argbFromOleColor(translateColor(m_props.borderColor)), float(b), gdiplus::PenAlignment::Inset};
    g.drawRectangle(pen, rect);
}

void ViewerModel::DrawView(QImage& canvas)
{
    if (!hasPixels()) return;
    // LayoutImage does not clear the pending flag, so the layout repeats on each paint until a
    // move or a bar drag clears it.
    if (m_layoutPending) LayoutImage();
    gdiplus::Graphics g(&canvas);
    // The background and border go down first, and the image is drawn over them.
    FillBackground(g);
    DrawBorder(g);
    g.setInterpolationMode(gdiplus::InterpolationMode::HighQualityBicubic);
    const QImage& stored = m_image->image();
    // Indexed images are drawn from a cached 32-bit conversion, rebuilt only when the stored
    // image's cache key changes. Any other format releases the cache.
    const bool indexed = stored.format() == QImage::Format_Indexed8 || stored.format() == QImage::Format_Mono;
    if (!indexed) {
        m_painted = gdiplus::Bitmap();
    } else if (m_painted.isEmpty() || m_paintedKey != stored.cacheKey()) {
        // Opaque palettes become plain 32-bit pixels, which are copied rather than blended.
        m_painted = gdiplus::Bitmap::fromImage(stored.convertToFormat(
            stored.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
        m_paintedKey = stored.cacheKey();
    }
    const gdiplus::Bitmap& shown = indexed && !m_painted.isEmpty() ? m_painted : *m_image;
    // Fit-to-window stretches the image to the client size without keeping its aspect ratio.
    if (m_fitToWindow)
        g.drawImage(shown, QRectF(0, 0, m_clientW, m_clientH));
    else
        g.drawImage(shown, QRectF(m_originX, m_originY, m_dispW, m_dispH));
}

void ViewerModel::DrawSelectionRect(QImage& canvas, QPoint a, QPoint b)
{
    // The rectangle's outline with the right and bottom edges excluded, each pixel inverted once;
    // drawing the same outline twice restores the picture.
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    // A rectangle with no width or height draws nothing.
    if (right - left < 1 || bottom - top < 1) return;
    const auto flip = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) return;
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        // Inverts the RGB bits and forces full alpha, so a second flip restores the pixel.
        row[x] = 0xFF000000u | (~row[x] & 0x00FFFFFFu);
    };
    // Rows top and bottom - 1 are drawn here, and the columns below skip those rows so each corner
    // flips once. The top == bottom - 1 guard keeps a one-row rectangle from flipping its row
    // twice and cancelling. For example, (10,10) to (14,13) flips rows 10 and 12 across x 10..13,
    // then columns 10 and 13 at y 11.
    for (int x = left; x < right; ++x) {
        flip(x, top);
        if (bottom - 1 != top) flip(x, bottom - 1);
    }
    for (int y = top + 1; y < bottom - 1; ++y) {
        flip(left, y);
        if (right - 1 != left) flip(right - 1, y);
    }
}

void ViewerModel::render(QImage& canvas)
{
    // The canvas is rebuilt when its size or format differs, with at least 1x1 pixels.
    if (canvas.size() != QSize(m_clientW, m_clientH) || canvas.format() != QImage::Format_RGB32)
        canvas = QImage(std::max(1, m_clientW), std::max(1, m_clientH), QImage::Format_RGB32);
    // The window's own background is BackColor; the background flag decides only whether the
    // classic control filled it again, which gives the same picture.
    canvas.fill(QColor::fromRgb(gdiplus::argbFromOleColor(translateColor(m_props.backColor))));
    // The bars must be set up before DrawView, whose layout pass positions them.
    ensureScrollBarsSetUp();
    DrawView(canvas);
    // The selection is drawn after the image so it inverts the picture itself; a finished
    // selection and a band in progress are drawn the same way.
    if (m_selVisible)
        DrawSelectionRect(canvas, m_selStart, m_selEnd);
    else if (m_selecting && m_bandDrawn)
        DrawSelectionRect(canvas, m_selStart, m_selEnd);
}

} // namespace lumivane

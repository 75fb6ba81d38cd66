// The state and behaviour of the picture viewer control apart from its window: properties, the
// image and its UndoStack, display geometry, the window scroll bars as data, the mouse logic and
// the paint sequence. The widget (CLumivaneCtrl) feeds it window events and mirrors it on screen.
// The control's internal operations (UpdateScrollBars, LayoutImage, DrawView, FillBackground,
// DrawBorder, DrawSelectionRect, ClassifyDrag, PushUndo, CommitEdit and the file checks) live here
// rather than on the widget, so that they keep working after a host destroyed the window.
#pragma once

#include "gdiplus/bitmap.h"
#include "gdiplus/graphics.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include <QImage>

namespace lumivane {

/// Values of the `Align` property.
enum class ImageAlign : int { None = 0, Top, TopLeft, TopRight, Center, Bottom, BottomLeft, BottomRight };

/// The persisted and run-time properties, with their defaults.
struct Properties {
    int16_t align = 2;
    int16_t backStyle = 0;
    double borderWidth = 1.0;
    uint32_t borderColor = 0xFFFFFF;
    bool showBorder = true;
    double zoomValue = 1.0;
    int32_t jpgQuality = 100;
    QString textFont = QStringLiteral("Arial");
    bool textBold = false;
    uint32_t textColor = 0; // not persisted; black until a host sets it
    bool textItalic = false;
    int16_t textSize = 10;
    int32_t tiffCompression = 0; // not persisted; CompressionLZW until a host sets it
    bool selectionMode = false;
    bool movementMode = true;
    int16_t vfpAlign = 2;
    bool scrollBarMode = true;
    QString fileName;
    bool sumbitUndo = true;
    // Stock properties; the colours start as the system's button face and button text.
    uint32_t backColor = 0x8000000F;
    uint32_t foreColor = 0x80000012;
    bool enabled = true;
    int16_t appearance = 1;
};

/// One window scroll bar as data, with the platform's clamping: the largest position is
/// max - page + 1 when a page is set, else max.
struct ScrollBarState {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    bool visible = false; ///< actually on screen
    bool shown = false; ///< the control's own record of the bar being shown (read-outs use it)
    int savedPos = 0;
    bool savedValid = false;

    int maxPos() const;
    /// Sets the position clamped to the range; returns the position read back.
    int setPos(int p);
};

enum class ScrollBar { Horizontal, Vertical };
/// Scroll requests from a bar; the horizontal bar's line left/right are LineUp/LineDown.
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, ThumbPosition, ThumbTrack, EndScroll };
enum class CursorShape { Arrow, Hand, Cross };

/// Key flags of a mouse message.
struct MouseFlags {
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool control = false;
    bool any() const { return left || right || middle || shift || control; }
};

/// What the window does for the model.
class ViewListener {
public:
    virtual ~ViewListener() = default;
    /// The whole client area needs painting again.
    virtual void invalidate() = 0;
    /// Scroll bar ranges, positions or visibility changed.
    virtual void scrollBarsChanged() = 0;
    virtual void setCursorShape(CursorShape shape) = 0;
};

/// An undo slot: an independent copy of the image and the size it had.
struct UndoSlot {
    std::optional<gdiplus::Bitmap> image;
    int width = 0;
    int height = 0;
};

class ViewerModel {
public:
    static constexpr int kUndoSlots = 10;

    ViewerModel();

    void setListener(ViewListener* listener) { m_listener = listener; }

    // ---- properties (setters run the change notification of each property)
    Properties& properties() { return m_props; }
    const Properties& properties() const { return m_props; }
    void setAlign(int16_t v);
    void setBackStyle(int16_t v);
    void setBorderWidth(double v);
    void setBorderColor(uint32_t v);
    void setShowBorder(bool v);
    void setSelectionMode(bool v);
    void setMovementMode(bool v);
    void setVfpAlign(int16_t v);
    void setScrollBarMode(bool v);
    void setFileName(const QString& v);
    void setBackColor(uint32_t v);
    void setForeColor(uint32_t v);
    void setEnabled(bool v);
    void setAppearance(int16_t v);

    // ---- image model
    bool hasImage() const { return m_image.has_value(); }
    /// An image with pixels (not absent, not the empty image).
    bool hasPixels() const { return m_image && !m_image->isEmpty(); }
    const std::optional<gdiplus::Bitmap>& image() const { return m_image; }
    /// Loads a file; `page` (from 0) selects a page of a multi-page file before the size is read.
    void loadImage(const QString& path, int page = 0);
    /// Loads page `index` (from 0) of a TIFF file with one decode of that page alone. False, and
    /// nothing changed, when the name fails the TIFF checks or the file holds no such page; a page
    /// that does not decode leaves the empty image, as a failed load does.
    bool loadFrame(const QString& path, int index);
    /// Loads the bytes of a raster image file, as loadImage loads the file that holds them.
    /// With `decoded`: the pixels of a plain colour JPEG as its reader gives them, taken instead of
    /// decoding `bytes` again.
    void loadImageData(const QByteArray& bytes, QImage* decoded = nullptr);
    void clearImage();
    int getWidth() const;
    int getHeight() const;
    void undo();
    int getUndo() const { return m_undoTop; }
    const UndoSlot& undoSlot(int i) const { return UndoStack[size_t(i)]; }
    /// After an edit changed the image: repaint, and record a copy while SumbitUndo is on.
    void CommitEdit();
    void PushUndo();
    /// Replaces the current image (for edits that make a new bitmap).
    void setImage(gdiplus::Bitmap image) { m_image = std::move(image); }
    /// For edits that change the displayed size or place the image themselves (no repaint).
    void setDisplayedSize(int w, int h)
    {
        m_dispW = w;
        m_dispH = h;
    }
    void setOriginDirect(int x, int y) { setOrigin(x, y); }
    gdiplus::Bitmap* mutableImage() { return m_image ? &*m_image : nullptr; }

    static bool IsSupportedImageFile(const QString& path);
    static bool IsTiffFile(const QString& path);
    static bool FileExists(const QString& path);

    // ---- edits built so far
    void rotate90();
    void rotate180();
    void rotate270();
    void flip(bool vertically);

    // ---- display
    void moveXTo(int x);
    void moveYTo(int y);
    void moveTo(int x, int y);
    void shiftX(int x);
    void shiftY(int y);
    void zoom();
    void zoomByOriginal();
    void zoomToFit();
    void zoomToFitByWidth();
    void zoomToFitByHeight();
    void fitToWindow();
    int getCurrentImageWidth() const;
    int getCurrentImageHeight() const;
    double getImageXpos() const { return m_originX; }
    double getImageYpos() const { return m_originY; }
    double getMouseXpos() const { return m_lastMouse.x(); }
    double getMouseYpos() const { return m_lastMouse.y(); }
    int getSelectionLeft() const;
    int getSelectionTop() const;
    int getSelectionWidth() const;
    int getSelectionHeight() const;
    int getVertScrollBarPos() const;
    int getHorzScrollBarPos() const;
    void saveScrollBarPos();
    void restoreScrollBarPos();
    void setScrollBarPos(int x, int y);

    // ---- window events
    void setClientSize(int w, int h);
    int clientWidth() const { return m_clientW; }
    int clientHeight() const { return m_clientH; }
    void windowDestroyed() { m_background = true; }
    void scroll(ScrollBar bar, ScrollCode code, int trackPos = 0);
    void wheel(int delta, const MouseFlags& flags);
    void leftButtonDown(QPoint p);
    void leftButtonUp(QPoint p);
    void rightButtonDown(QPoint p);
    void mouseMove(QPoint p, const MouseFlags& flags);
    /// The whole paint sequence into an RGB32 image of the client size (the window shows it).
    void render(QImage& canvas);

    // ---- read access for the window and tests
    const ScrollBarState& horizontalBar() const { return m_hbar; }
    const ScrollBarState& verticalBar() const { return m_vbar; }
    QPoint origin() const { return {m_originX, m_originY}; }
    int displayedWidth() const { return m_dispW; }
    int displayedHeight() const { return m_dispH; }
    bool fitToWindowOn() const { return m_fitToWindow; }
    bool layoutPending() const { return m_layoutPending; }
    bool backgroundFlag() const { return m_background; }
    double firstScale() const { return m_scale1; }
    double secondScale() const { return m_scale2; }
    bool secondScaleSelected() const { return m_useSecondScale; }
    bool selectionVisible() const { return m_selVisible; }
    bool selecting() const { return m_selecting; }
    bool bandDrawn() const { return m_bandDrawn; }
    QPoint selectionStart() const { return m_selStart; }
    QPoint selectionEnd() const { return m_selEnd; }
    int dragClass() const { return m_dragClass; }
    bool dragging() const { return m_dragging; }

    /// An OLE colour as an opaque RGB value, system colours translated.
    static uint32_t translateColor(uint32_t ole);

    // Internal steps, public for the window and tests.
    void UpdateScrollBars();
    void LayoutImage();

private:
    /// The decoded image replaces the current one (the empty image when it did not decode).
    void takeLoaded(gdiplus::Bitmap decoded);
    void invalidate();
    void barsChanged();
    void releaseAll();
    void endZoom();
    void zoomToFitBy(double factor);
    void setOrigin(int64_t x, int64_t y);
    void moveBarTo(ScrollBar bar, int pos);
    void ClassifyDrag();
    double selectedScale() const { return m_useSecondScale ? m_scale2 : m_scale1; }
    int readOut(double v) const;
    void ensureScrollBarsSetUp();
    void FillBackground(gdiplus::Graphics& g);
    void DrawBorder(gdiplus::Graphics& g);
    void DrawView(QImage& canvas);
    static void DrawSelectionRect(QImage& canvas, QPoint a, QPoint b);

    ViewListener* m_listener = nullptr;
    Properties m_props;

    // An indexed image is painted through a 32-bit form of it; kept until the pixels change
    // (the storage's cache key moves with every change).
    gdiplus::Bitmap m_painted;
    qint64 m_paintedKey = 0;

    std::optional<gdiplus::Bitmap> m_image;
    std::array<UndoSlot, kUndoSlots> UndoStack;
    int m_undoTop = 0;

    int m_originX = 0;
    int m_originY = 0;
    int m_dispW = 0;
    int m_dispH = 0;
    int m_clientW = 0;
    int m_clientH = 0;
    bool m_fitToWindow = false;
    bool m_layoutPending = false;
    bool m_background = true;
    double m_scale1 = 1.0;
    double m_scale2 = 1.0;
    bool m_useSecondScale = false;

    QPoint m_selStart;
    QPoint m_selEnd;
    bool m_selecting = false;
    bool m_bandDrawn = false;
    bool m_selVisible = false;
    int m_dragClass = 0;

    bool m_dragging = false;
    QPoint m_dragPoint;
    QPoint m_lastMouse;

    ScrollBarState m_hbar;
    ScrollBarState m_vbar;
    bool m_barsSetUp = false;
};

} // namespace lumivane

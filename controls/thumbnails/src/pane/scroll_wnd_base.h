// A window with a virtual content rectangle and two scroll positions, scrolled by its bars.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>

namespace tessaro {

/// Scroll-bar request codes, as the window system numbers them.
enum ScrollCode : int {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
};

/// The viewport is the client area; the content is its children, moved with the scroll positions.
/// A direction whose virtual extent exceeds the client has its bar shown with range 0..excess and
/// the client extent as page size; otherwise its position is 0 and its bar hidden.
class CScrollWndBase : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CScrollWndBase(QWidget* parent = nullptr);

    static constexpr int kLineSizeAcross = 64;
    static constexpr int kLineSizeDown = 54;

    int scrollX() const;
    int scrollY() const;
    const QRect& virtualRect() const { return m_virtual; }
    QSize clientSize() const;

    /// Applies a scroll-bar code to one bar; codes outside 0..7 change nothing.
    void scrollByCode(Qt::Orientation orientation, int code);

protected:
    /// Sets the content rectangle and updates both bars.
    void setVirtualRect(const QRect& rect);
    void updateScrollBars();
    /// Called when the client size changed (bars shown or hidden, the window resized).
    virtual void clientResized() { }

    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect m_virtual;
};

} // namespace tessaro

// CLumivaneCtrl: the viewer's window, a frame holding the client viewport and the two window
// scroll bars. It feeds window events to the ViewerModel, shows what the model renders, mirrors
// the model's scroll bars, and reports the stock mouse events as signals.
#pragma once

#include "core/viewer_model.h"

#include <QFrame>
#include <QImage>
#include <memory>

class QScrollBar;

class CLumivaneCtrl : public QFrame, public lumivane::ViewListener {
    Q_OBJECT
public:
    explicit CLumivaneCtrl(std::shared_ptr<lumivane::ViewerModel> model, QWidget* parent = nullptr);
    ~CLumivaneCtrl() override;

    lumivane::ViewerModel& model() { return *m_model; }
    /// The client area: mouse coordinates and painting are relative to it.
    QWidget* viewport() const;
    QScrollBar* horizontalScrollBar() const { return m_hbar; }
    QScrollBar* verticalScrollBar() const { return m_vbar; }
    /// The client area as the model paints it (what the window shows).
    QImage renderClient();
    /// True while a window event of this control is being handled (a handler of one of its
    /// signals must not delete it synchronously).
    bool inEvent() const { return m_eventDepth > 0; }

    // ViewListener
    void invalidate() override;
    void scrollBarsChanged() override;
    void setCursorShape(lumivane::CursorShape shape) override;

signals:
    /// Stock mouse events: button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt.
    void mouseDown(int button, int shift, int x, int y);
    void mouseMove(int button, int shift, int x, int y);
    void mouseUp(int button, int shift, int x, int y);
    void click();
    void dblClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Viewport;
    friend class Viewport;

    void layoutChildren();
    void syncBars();
    void syncLook();
    void onBarAction(QScrollBar* bar, int action);
    void paintViewport(QPaintEvent* event);
    bool handleMouse(QEvent* event);

    std::shared_ptr<lumivane::ViewerModel> m_model;
    Viewport* m_viewport = nullptr;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    QImage m_canvas;
    int m_eventDepth = 0;
    bool m_painting = false;
    bool m_syncingBars = false;
    bool m_dblClickPending = false;
};

// The thumbnail pane: owns the thumbnails, lays them out, scrolls, hit tests and fires their events.
#pragma once

#include "io/clip_decoder.h"
#include "pane/clip_geometry.h"
#include "pane/clip_wnd.h"
#include "pane/scroll_wnd_base.h"

#include <QPoint>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QMimeData;

namespace automation {
class Variant;
}

namespace tessaro {

/// Who receives the pane's events (the control). fireEvent returns false when the receiver went
/// away inside a handler: the pane then touches nothing more.
class ClipAreaOwner {
public:
    virtual bool fireEvent(int dispId, std::span<automation::Variant> args) = 0;
    /// Adds a file dropped on the pane exactly as the control's AddClip adds, with an empty caption.
    virtual void addDroppedFile(const QString& path) = 0;

protected:
    ~ClipAreaOwner() = default;
};

class CClipAreaWnd : public CScrollWndBase {
    Q_OBJECT
public:
    explicit CClipAreaWnd(QWidget* parent = nullptr);
    ~CClipAreaWnd() override;

    void setOwner(ClipAreaOwner* owner) { m_owner = owner; }

    // Settings the control copies in.
    QSize cellSize() const { return m_cell; }
    void setCellSize(QSize cell) { m_cell = cell; }
    int layoutType() const { return m_layoutType; }
    void setLayoutType(int type) { m_layoutType = type; }
    void setDisplayMode(int mode) { m_displayMode = mode; }
    void setLoadMultiPage(bool on) { m_loadMultiPage = on; }
    void setAllowDuplicate(bool on) { m_allowDuplicate = on; }
    void setMultiSelect(bool on) { m_multiSelect = on; }
    /// Shell drops of files are added while this is on.
    void setAcceptDropFiles(bool on);
    /// Thumbnails can be dragged, and the pane takes its own moves, while this is on.
    void setDragEnabled(bool on);
    void setDragMode(int mode) { m_dragMode = mode; }
    /// The look given to thumbnails added later; does not touch existing ones.
    ClipLook& look() { return m_look; }

    /// Sets one look value on the pane and on every thumbnail, then repaints them all.
    template <class Apply> void applyLook(Apply apply)
    {
        apply(m_look);
        for (CClipWnd* clip : m_clips) {
            apply(clip->look());
            clip->update();
        }
        viewport()->update();
    }
    /// Gives every thumbnail the pane's cell size (the clip colour's put does this).
    void applyCellToClips();
    /// Gives every thumbnail the pane's margins (the font size's put does this).
    void applyMarginsToClips();

    // Operations the control's members use. An index out of range does nothing and reports failure.
    /// `written`, where given, is what the file at `path` holds: a JPEG and its writer's units.
    bool addFile(const QString& path, const QString& caption, const WrittenJpeg* written = nullptr);
    bool deleteIndex(int index);
    int deleteSelected();
    void selectOnly(int index);
    bool selectAll();
    bool unselectAll();
    bool isSelected(int index) const;
    QString caption(int index) const;
    QString filePath(int index) const;
    bool setImageBackground(int index, OleColor color);
    bool setClipInfo(int index, const QString& path, const QString& caption);
    bool addCustomType(const QString& extension, const QString& imagePath);
    bool removeCustomType(const QString& extension);
    void relayout();
    void vscroll(int code) { scrollByCode(Qt::Vertical, code); }

    /// Most thumbnails one multi-page file adds; later pages are left out (and logged).
    static constexpr int kMaxPages = 1000;
    /// Most thumbnails the pane holds: indexes and `ClipCount` are 16-bit. Files beyond it are not
    /// added (logged; a drop also says so in a message).
    static constexpr int kMaxClips = 32767;
    /// Layouts run so far (tests count them).
    int layoutCount() const { return m_layoutCount; }

    int count() const { return int(m_clips.size()); }
    int current() const { return m_current; }
    int anchor() const { return m_anchor; }
    CClipWnd* clip(int index) const;
    const PaneLayout& lastLayout() const { return m_layout; }
    /// The thumbnail under a point of the client area, or -1.
    int hitTest(QPoint clientPoint) const;

    /// Waits until every decode started so far has reached its thumbnail (tests, benchmarks).
    bool waitForDecodes(int timeoutMs = 60000);

    /// The arrow-key moves: select only the next / previous thumbnail and fire the key's event.
    void moveRight();
    void moveLeft();

    // Drag and drop. A drag inside the pane offers kDragMime holding the drag id as 4 bytes, little
    // endian; a drag out offers the thumbnail's path as a file URL and as text.
    static constexpr uint32_t kDragId = 2;
    static const char* const kDragMime;
    /// What a drag from thumbnail `index` offers in the current drag mode (null for a bad index).
    QMimeData* dragData(int index) const;
    /// Runs a drag of `data` (taking it) with copy, move and link allowed; tests replace it.
    using DragRunner = std::function<void(QMimeData* data)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    /// Moves the selected thumbnails so that they stand, in their order, from index `target` on
    /// (the count for the end), then lays the pane out again.
    void moveSelectedTo(int target);

protected:
    void clientResized() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool fireClip(int dispId, int index);
    void selectByClick(int index, Qt::KeyboardModifiers modifiers);
    /// Decodes on a worker thread and hands the cache to the thumbnail on this thread.
    void decodeLater(
        CClipWnd* clip, const QString& file, int page, const QString& path, const WrittenJpeg* written = nullptr);
    /// Decodes the pages of one TIFF file, in one pass on one worker, into `clips` (page i into clip i).
    void decodePagesLater(const std::vector<CClipWnd*>& clips, const QString& path);
    bool validIndex(int index) const { return index >= 0 && index < count(); }
    enum class DropKind { None, Move, Files };
    DropKind dropKind(const QMimeData* data, const QObject* source) const;
    void startDrag(int index, Qt::KeyboardModifiers modifiers);
    void addDroppedFiles(const QStringList& paths);

    struct CustomType {
        QString extension; // upper case
        QString imagePath;
    };

    /// Runs `work` with layouts held back, then lays out once if any was asked for.
    template <class Work> void withOneLayout(Work work)
    {
        ++m_layoutHeld;
        work();
        if (--m_layoutHeld == 0 && m_layoutWanted) {
            m_layoutWanted = false;
            relayout();
        }
    }
    /// Shows the thumbnails that lie in the visible area and hides the others.
    void showThoseInView();
    /// Tells the user something without waiting for an answer (a script or test is never held).
    void showNotice(const QString& text);

    ClipAreaOwner* m_owner = nullptr;
    std::vector<CClipWnd*> m_clips;
    std::vector<CustomType> m_customTypes;
    PaneLayout m_layout;
    ClipLook m_look;
    QSize m_cell {60, 60};
    int m_layoutType = 0;
    int m_displayMode = 1;
    bool m_loadMultiPage = true;
    bool m_allowDuplicate = false;
    bool m_multiSelect = true;
    bool m_acceptDropFiles = true;
    bool m_dragEnabled = false;
    int m_dragMode = 0;
    int m_current = -1;
    int m_anchor = -1;
    QPoint m_pressPoint {-1, -1};
    QPoint m_lastPressAt {-1, -1};
    quint64 m_lastPressTime = 0;
    bool m_inLayout = false;
    bool m_inOwnDrag = false;
    DragRunner m_dragRunner;
    QThreadPool m_decoder;
    /// Set when the pane is being destroyed; long decodes look at it between pages.
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
    bool m_layoutAgain = false;
    int m_layoutHeld = 0;
    bool m_layoutWanted = false;
    int m_layoutCount = 0;
};

} // namespace tessaro

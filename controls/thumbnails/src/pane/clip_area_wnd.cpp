// The thumbnail pane: adding, deleting, selecting, layout, painting and mouse handling.
#include "pane/clip_area_wnd.h"

#include "automation/variant.h"
#include "tessaro_typelib.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QThread>

#include <algorithm>
#include <optional>

namespace tessaro {

namespace ev = typelib::tessaro;

namespace {
bool isTiffFile(const QString& path)
{
    // Only plain files are opened: reading a named pipe or a device would wait on this thread
    // for as long as nobody writes to it.
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return gdiplus::Bitmap::sniffFormat(file.read(16)) == gdiplus::ImageFormat::Tiff;
}
} // namespace

CClipAreaWnd::CClipAreaWnd(QWidget* parent)
    : CScrollWndBase(parent)
{
    setObjectName(QStringLiteral("ClipArea"));
    // A sunken two-pixel client edge.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    // A few decoders: each holds a whole decoded image while it works.
    m_decoder.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
}

void CClipAreaWnd::decodeLater(CClipWnd* clip, const QString& file, int page, const QString& path)
{
    const int serial = clip->beginLoad(path, page);
    const int side = CClipWnd::cacheSide(clip->displayMode());
    QPointer<CClipWnd> target(clip);
    m_decoder.start([this, target, serial, file, page, side]() {
        DecodedClip decoded = decodeClip(file, page, side);
        // Runs on the pane's thread; dropped when the pane is gone, ignored when the thumbnail is.
        QMetaObject::invokeMethod(
            this,
            [target, serial, decoded = std::move(decoded)]() mutable {
                if (target) target->finishLoad(serial, std::move(decoded));
            },
            Qt::QueuedConnection);
    });
}

bool CClipAreaWnd::waitForDecodes(int timeoutMs)
{
    const bool done = m_decoder.waitForDone(timeoutMs);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return done;
}

CClipAreaWnd::~CClipAreaWnd()
{
    // No decode may run past the pane: drop the queued ones, wait for those running.
    m_decoder.clear();
    m_decoder.waitForDone();
    m_owner = nullptr;
    // The thumbnail windows are children of the viewport and go with it.
    m_clips.clear();
    m_customTypes.clear();
}

CClipWnd* CClipAreaWnd::clip(int index) const
{
    return validIndex(index) ? m_clips[size_t(index)] : nullptr;
}

void CClipAreaWnd::applyCellToClips()
{
    for (CClipWnd* c : m_clips)
        c->setCell(m_cell);
}

void CClipAreaWnd::applyMarginsToClips()
{
    for (CClipWnd* c : m_clips) {
        c->look().topMargin = m_look.topMargin;
        c->look().bottomMargin = m_look.bottomMargin;
    }
}

bool CClipAreaWnd::addFile(const QString& path, const QString& caption)
{
    if (!m_allowDuplicate) {
        // One file has one path on this system: duplicates are the exact same path.
        for (const CClipWnd* c : m_clips)
            if (c->filePath() == path) return true;
    }
    if (path.isEmpty()) return false;
    if (path.size() < 3) return false;

    const QString extension = path.right(3).toUpper();
    const CustomType* custom = nullptr;
    for (const CustomType& t : m_customTypes)
        if (t.extension == extension) {
            custom = &t;
            break;
        }

    // Only a TIFF file can hold several pages: it is decoded here, once for all its pages. Every
    // other file makes one thumbnail whose image is decoded off this thread, so adding many
    // large files never freezes the window.
    const bool multiPage = m_loadMultiPage && isTiffFile(path);
    std::optional<ClipSource> source;
    int pages = 1;
    if (multiPage) {
        source.emplace(path);
        pages = std::max(source->pageCount(), 1);
    }

    for (int page = 0; page < pages; ++page) {
        auto* clip = new CClipWnd(m_look, m_cell, m_displayMode, viewport());
        clip->setCaption(caption);
        if (custom)
            decodeLater(clip, custom->imagePath, 0, path); // every page shows the type's image
        else if (source)
            clip->setDecoded(source->page(page, CClipWnd::cacheSide(m_displayMode)), path, page);
        else
            decodeLater(clip, path, page, path);
        m_clips.push_back(clip);
        clip->show();
        relayout();
    }
    return true;
}

bool CClipAreaWnd::deleteIndex(int index)
{
    if (!validIndex(index)) return false;
    CClipWnd* c = m_clips[size_t(index)];
    m_clips.erase(m_clips.begin() + index);
    delete c;
    relayout();
    return true;
}

int CClipAreaWnd::deleteSelected()
{
    int removed = 0;
    for (auto it = m_clips.begin(); it != m_clips.end();) {
        if ((*it)->isSelected()) {
            delete *it;
            it = m_clips.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed > 0) {
        viewport()->update();
        relayout();
    }
    return removed;
}

void CClipAreaWnd::selectOnly(int index)
{
    if (!validIndex(index)) {
        unselectAll();
        return;
    }
    for (int i = 0; i < count(); ++i)
        m_clips[size_t(i)]->setSelected(i == index);
    m_anchor = index;
    m_current = index;
    m_pressPoint = QPoint(-1, -1);
    for (CClipWnd* c : m_clips)
        c->update();
}

bool CClipAreaWnd::selectAll()
{
    bool changed = false;
    for (CClipWnd* c : m_clips) {
        if (!c->isSelected()) {
            changed = true;
            c->setSelected(true);
            c->update();
        }
    }
    return changed;
}

bool CClipAreaWnd::unselectAll()
{
    // Reports whether any thumbnail was unselected already, as the interface has always done.
    bool anyUnselected = false;
    for (CClipWnd* c : m_clips) {
        if (!c->isSelected()) anyUnselected = true;
        c->setSelected(false);
        c->update();
    }
    return anyUnselected;
}

bool CClipAreaWnd::isSelected(int index) const
{
    return validIndex(index) && m_clips[size_t(index)]->isSelected();
}
QString CClipAreaWnd::caption(int index) const
{
    return validIndex(index) ? m_clips[size_t(index)]->caption() : QString();
}
QString CClipAreaWnd::filePath(int index) const
{
    return validIndex(index) ? m_clips[size_t(index)]->filePath() : QString();
}

bool CClipAreaWnd::setImageBackground(int index, OleColor color)
{
    if (!validIndex(index)) return false;
    CClipWnd* c = m_clips[size_t(index)];
    c->look().imageBackground = color;
    c->update();
    return true;
}

bool CClipAreaWnd::setClipInfo(int index, const QString& path, const QString& caption)
{
    if (!validIndex(index)) return false;
    CClipWnd* c = m_clips[size_t(index)];
    c->setCaption(caption);
    if (!path.isEmpty()) c->load(path, 1);
    c->update();
    return true;
}

bool CClipAreaWnd::addCustomType(const QString& extension, const QString& imagePath)
{
    if (extension.isEmpty() || imagePath.isEmpty()) return false;
    m_customTypes.push_back({extension.toUpper(), imagePath});
    return true;
}

bool CClipAreaWnd::removeCustomType(const QString& extension)
{
    const QString upper = extension.toUpper();
    for (auto it = m_customTypes.begin(); it != m_customTypes.end(); ++it)
        if (it->extension == upper) {
            m_customTypes.erase(it);
            return true;
        }
    return false;
}

void CClipAreaWnd::relayout()
{
    // Showing or hiding a bar resizes the client, which asks for another layout: run those here,
    // a bounded number of times, instead of recursing.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    for (int pass = 0; pass < 4; ++pass) {
        m_layoutAgain = false;
        m_layout = layoutPane(clientSize(), m_cell, count(), m_layoutType != 0);
        setVirtualRect(m_layout.virtualRect);
        if (m_layoutAgain) continue;
        const QPoint scroll(scrollX(), scrollY());
        for (int i = 0; i < count(); ++i) {
            CClipWnd* c = m_clips[size_t(i)];
            c->setCell(m_cell);
            c->setVisible(m_layout.columns > 0);
            if (m_layout.columns > 0) {
                const QPoint to = m_layout.cellOrigin(i) - scroll;
                if (c->pos() != to) c->move(to);
            }
            c->update();
        }
        if (!m_layoutAgain) break;
    }
    m_inLayout = false;
}

void CClipAreaWnd::clientResized()
{
    relayout();
}

void CClipAreaWnd::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), colorFromOle(m_look.background));
}

int CClipAreaWnd::hitTest(QPoint clientPoint) const
{
    for (int i = 0; i < count(); ++i) {
        const CClipWnd* c = m_clips[size_t(i)];
        if (c->isVisible() && c->isEnabled() && c->geometry().contains(clientPoint)) return i;
    }
    return -1;
}

bool CClipAreaWnd::fireClip(int dispId, int index)
{
    if (!m_owner) return true;
    automation::Variant args[] = {automation::Variant(int16_t(index)), automation::Variant(filePath(index))};
    return m_owner->fireEvent(dispId, args);
}

void CClipAreaWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        m_pressPoint = at;
        // The second press of a double click comes before the double-click event itself; the
        // double click, not this press, is what the host hears of it.
        const QStyleHints* hints = QGuiApplication::styleHints();
        const bool secondOfDouble = m_lastPressTime != 0
            && event->timestamp() - m_lastPressTime < quint64(hints->mouseDoubleClickInterval())
            && (at - m_lastPressAt).manhattanLength() <= hints->mouseDoubleClickDistance();
        m_lastPressTime = secondOfDouble ? 0 : event->timestamp();
        m_lastPressAt = at;
        if (secondOfDouble) return;
        const int i = hitTest(at);
        if (i < 0) return;
        m_current = i;
        if (!fireClip(ev::eventId("Click"), i)) return;
        fireClip(ev::eventId("ThumbnailClick"), i);
    } else if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        m_pressPoint = at;
        const int i = hitTest(at);
        if (i < 0) return;
        if (!fireClip(ev::eventId("RightClick"), i)) return;
        m_current = i;
    }
}

void CClipAreaWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int pressed = m_pressPoint.x() >= 0 ? hitTest(m_pressPoint) : -1;
    const int released = hitTest(event->position().toPoint());
    if (released >= 0 && released == pressed) selectByClick(released, event->modifiers());
    m_pressPoint = QPoint(-1, -1);
    viewport()->update();
    for (CClipWnd* c : m_clips)
        c->update();
}

void CClipAreaWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    m_pressPoint = at;
    const int i = hitTest(at);
    if (i < 0) return;
    if (!fireClip(ev::eventId("DblClick"), i)) return;
    m_current = i;
}

void CClipAreaWnd::selectByClick(int index, Qt::KeyboardModifiers modifiers)
{
    const bool shift = m_multiSelect && (modifiers & Qt::ShiftModifier);
    const bool ctrl = m_multiSelect && (modifiers & Qt::ControlModifier);
    int from = index, to = index;
    if (shift && m_anchor >= 0) {
        from = std::min(m_anchor, index);
        to = std::max(m_anchor, index);
    } else {
        m_anchor = index;
    }
    if (shift) {
        for (int i = std::max(from, 0); i <= to && i < count(); ++i)
            m_clips[size_t(i)]->setSelected(true);
        return;
    }
    CClipWnd* c = m_clips[size_t(index)];
    c->setSelected(!c->isSelected());
    if (!ctrl)
        for (int i = 0; i < count(); ++i)
            if (i != index) m_clips[size_t(i)]->setSelected(false);
}

void CClipAreaWnd::moveRight()
{
    // Outside the list (nothing current yet, or current past the end after deletions) the keys
    // do nothing: there is no thumbnail to step from.
    if (!validIndex(m_current) || m_current >= count() - 1) return;
    const int next = m_current + 1;
    selectOnly(next);
    fireClip(ev::eventId("RightPress"), next);
}

void CClipAreaWnd::moveLeft()
{
    if (!validIndex(m_current) || m_current == 0) return;
    const int previous = m_current - 1;
    selectOnly(previous);
    fireClip(ev::eventId("LeftPress"), previous);
}

void CClipAreaWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Right:
            moveRight();
            return;
        case Qt::Key_Left:
            moveLeft();
            return;
        case Qt::Key_Delete:
            return; // taken by the control's keys and left without effect
        default:
            break;
        }
    }
    event->ignore();
}

} // namespace tessaro

// The thumbnail pane: adding, deleting, selecting, layout, painting and mouse handling.
#include "pane/clip_area_wnd.h"

#include "automation/variant.h"
#include "gdiplus/bitmap.h"
#include "tessaro_typelib.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <set>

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
    viewport()->setAcceptDrops(m_acceptDropFiles || m_dragEnabled);
}

void CClipAreaWnd::setAcceptDropFiles(bool on)
{
    m_acceptDropFiles = on;
    viewport()->setAcceptDrops(m_acceptDropFiles || m_dragEnabled);
}

void CClipAreaWnd::setDragEnabled(bool on)
{
    m_dragEnabled = on;
    viewport()->setAcceptDrops(m_acceptDropFiles || m_dragEnabled);
}

void CClipAreaWnd::decodeLater(
    CClipWnd* clip, const QString& file, int page, const QString& path, const WrittenJpeg* written)
{
    const int serial = clip->beginLoad(path, page);
    const int side = CClipWnd::cacheSide(clip->displayMode());
    QPointer<CClipWnd> target(clip);
    std::optional<WrittenJpeg> known;
    if (written) known = *written;
    m_decoder.start([this, target, serial, file, page, side, known = std::move(known)]() {
        DecodedClip decoded = known ? decodeWrittenClip(file, *known, side) : decodeClip(file, page, side);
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
    // No decode may run past the pane: drop the queued ones, stop the page runs, wait for the rest.
    m_closing->store(true);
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

bool CClipAreaWnd::addFile(const QString& path, const QString& caption, const WrittenJpeg* written)
{
    if (!m_allowDuplicate) {
        // One file has one path on this system: duplicates are the exact same path.
        for (const CClipWnd* c : m_clips)
            if (c->filePath() == path) return true;
    }
    if (path.isEmpty()) return false;
    if (path.size() < 3) return false;
    const int room = kMaxClips - count();
    if (room <= 0) {
        qCWarning(lcThumbnails).noquote() << path << "is not added: the pane holds" << kMaxClips << "thumbnails";
        return false;
    }

    const QString extension = path.right(3).toUpper();
    const CustomType* custom = nullptr;
    for (const CustomType& t : m_customTypes)
        if (t.extension == extension) {
            custom = &t;
            break;
        }

    // Only a TIFF file can hold several pages. Its page count comes from its chain of directories
    // (a few bytes per page), bounded; the pages themselves are decoded off this thread in one pass.
    int pages = 1;
    if (m_loadMultiPage && isTiffFile(path)) {
        pages = std::max(countTiffPages(path, kMaxPages + 1), 1);
        if (pages > kMaxPages) {
            qCWarning(lcThumbnails).noquote()
                << path << "has more than" << kMaxPages << "pages; only the first" << kMaxPages << "are shown";
            pages = kMaxPages;
        }
        if (pages > room) {
            qCWarning(lcThumbnails).noquote()
                << "only" << room << "pages of" << path << "are shown: the pane holds" << kMaxClips << "thumbnails";
            pages = room;
        }
    }

    std::vector<CClipWnd*> added;
    added.reserve(size_t(pages));
    for (int page = 0; page < pages; ++page) {
        auto* clip = new CClipWnd(m_look, m_cell, m_displayMode, viewport());
        clip->setCaption(caption);
        m_clips.push_back(clip);
        added.push_back(clip);
    }
    if (custom) {
        // Every page shows the type's image (its first page); each thumbnail keeps the file's path.
        for (CClipWnd* clip : added)
            decodeLater(clip, custom->imagePath, 0, path);
    } else if (pages > 1) {
        decodePagesLater(added, path);
    } else {
        decodeLater(added.front(), path, 0, path, written);
    }
    // One layout for all the pages; it shows each thumbnail where it belongs.
    relayout();
    return true;
}

void CClipAreaWnd::decodePagesLater(const std::vector<CClipWnd*>& clips, const QString& path)
{
    struct Target {
        QPointer<CClipWnd> clip;
        int serial;
    };
    auto targets = std::make_shared<std::vector<Target>>();
    targets->reserve(clips.size());
    for (size_t page = 0; page < clips.size(); ++page)
        targets->push_back({clips[page], clips[page]->beginLoad(path, int(page))});
    const int side = CClipWnd::cacheSide(m_displayMode);
    const int pages = int(clips.size());
    m_decoder.start([this, targets, path, side, pages, closing = m_closing]() {
        decodeTiffPages(path, pages, side, [this, targets, closing](int page, DecodedClip decoded) {
            // A pane that is going away waits for this task: it stops at the next page.
            if (closing->load()) return false;
            QMetaObject::invokeMethod(
                this,
                [targets, page, decoded = std::move(decoded)]() mutable {
                    const Target& t = (*targets)[size_t(page)];
                    if (t.clip) t.clip->finishLoad(t.serial, std::move(decoded));
                },
                Qt::QueuedConnection);
            return true;
        });
    });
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
    if (!path.isEmpty()) decodeLater(c, path, 1, path);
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
    // Inside a batch of adds the pane is laid out once, at its end.
    if (m_layoutHeld > 0) {
        m_layoutWanted = true;
        return;
    }
    // Showing or hiding a bar resizes the client, which asks for another layout: run those here,
    // a bounded number of times, instead of recursing.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    ++m_layoutCount;
    for (int pass = 0; pass < 4; ++pass) {
        m_layoutAgain = false;
        m_layout = layoutPane(clientSize(), m_cell, count(), m_layoutType != 0);
        setVirtualRect(m_layout.virtualRect);
        if (m_layoutAgain) continue;
        const QPoint scroll(scrollX(), scrollY());
        for (int i = 0; i < count(); ++i) {
            CClipWnd* c = m_clips[size_t(i)];
            c->setCell(m_cell);
            if (m_layout.columns > 0) {
                const QPoint to = m_layout.cellOrigin(i) - scroll;
                if (c->pos() != to) c->move(to);
            }
        }
        showThoseInView();
        if (!m_layoutAgain) break;
    }
    m_inLayout = false;
}

void CClipAreaWnd::clientResized()
{
    relayout();
}

void CClipAreaWnd::scrollContentsBy(int dx, int dy)
{
    CScrollWndBase::scrollContentsBy(dx, dy);
    showThoseInView();
}

void CClipAreaWnd::showThoseInView()
{
    // Only thumbnails inside the visible area are shown. The window system repaints every
    // thumbnail it shows and, when it paints, weighs each one to be painted against all shown
    // siblings: with thousands shown (a large drop) painting alone held the window for seconds.
    // One out of sight is shown when scrolling or a layout brings it in.
    const QRect view = viewport()->rect();
    for (CClipWnd* c : m_clips) {
        const bool inView = m_layout.columns > 0 && c->geometry().intersects(view);
        if (c->isHidden() == inView) c->setVisible(inView);
        if (inView) c->update();
    }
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
        default:
            break;
        }
    }
    // Every other key (Delete too) goes to the control, which raises its key events and passes
    // on what its host leaves.
    event->ignore();
}

// ---- drag and drop ----------------------------------------------------------------------------

const char* const CClipAreaWnd::kDragMime = "application/x-tessaro-clip-drag";

QMimeData* CClipAreaWnd::dragData(int index) const
{
    if (!validIndex(index)) return nullptr;
    auto* data = new QMimeData;
    if (m_dragMode == 1) {
        // Out to other programs: the file itself, and its path as text.
        const QString path = filePath(index);
        data->setUrls({QUrl::fromLocalFile(path)});
        data->setText(path);
    } else {
        QByteArray id(4, '\0');
        qToLittleEndian<quint32>(kDragId, id.data());
        data->setData(QString::fromLatin1(kDragMime), id);
    }
    return data;
}

void CClipAreaWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragEnabled || !(event->buttons() & Qt::LeftButton) || m_pressPoint.x() < 0) return;
    const QPoint at = event->position().toPoint();
    if ((at - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
    const int i = hitTest(at);
    if (i < 0) return;
    startDrag(i, event->modifiers());
}

void CClipAreaWnd::startDrag(int index, Qt::KeyboardModifiers modifiers)
{
    CClipWnd* c = m_clips[size_t(index)];
    if (!c->isSelected()) selectByClick(index, modifiers);
    for (CClipWnd* clip : m_clips)
        clip->update();
    if (!c->isSelected()) return;
    // The drag takes the rest of this press: its release goes to the drop, not to the pane.
    m_pressPoint = QPoint(-1, -1);
    QMimeData* data = dragData(index);
    m_inOwnDrag = true;
    // The drag runs its own event loop: the pane may be gone when it returns.
    const QPointer<CClipAreaWnd> alive(this);
    if (m_dragRunner) {
        m_dragRunner(data);
    } else {
        const QPointer<QDrag> drag(new QDrag(this));
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        if (drag) drag->deleteLater();
    }
    if (alive) m_inOwnDrag = false;
}

CClipAreaWnd::DropKind CClipAreaWnd::dropKind(const QMimeData* data, const QObject* source) const
{
    if (!data) return DropKind::None;
    const QString mime = QString::fromLatin1(kDragMime);
    if (m_dragEnabled && data->hasFormat(mime)) {
        const QByteArray id = data->data(mime);
        if (id.size() >= 4 && qFromLittleEndian<quint32>(id.constData()) == kDragId) return DropKind::Move;
    }
    // A path dragged out of this pane is not a shell drop on it.
    const bool ownDrag = m_inOwnDrag || (source && (source == this || source == viewport()));
    if (m_acceptDropFiles && !ownDrag && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) return DropKind::Files;
    return DropKind::None;
}

void CClipAreaWnd::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropKind(event->mimeData(), event->source()) == DropKind::None) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CClipAreaWnd::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropKind(event->mimeData(), event->source()) == DropKind::None) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CClipAreaWnd::dropEvent(QDropEvent* event)
{
    switch (dropKind(event->mimeData(), event->source())) {
    case DropKind::None:
        event->ignore();
        return;
    case DropKind::Move: {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The move runs after the drag has ended, as a command posted to the pane.
        const QPoint at = event->position().toPoint();
        QMetaObject::invokeMethod(
            this,
            [this, at]() {
                const int i = hitTest(at);
                moveSelectedTo(i < 0 ? count() : i);
            },
            Qt::QueuedConnection);
        return;
    }
    case DropKind::Files: {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) paths.append(url.toLocalFile());
        addDroppedFiles(paths);
        return;
    }
    }
}

void CClipAreaWnd::addDroppedFiles(const QStringList& paths)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Whole paths, however long. Every file is added before the pane is laid out, once: a layout
    // per file would place every thumbnail again for each one (thousands of files held the
    // window for minutes).
    qsizetype added = 0;
    withOneLayout([&] {
        for (const QString& path : paths) {
            if (count() >= kMaxClips) break;
            if (m_owner)
                m_owner->addDroppedFile(path);
            else
                addFile(path, QString());
            ++added;
        }
    });
    QGuiApplication::restoreOverrideCursor();
    if (added < paths.size()) {
        const QString text = QStringLiteral("The list holds at most %1 thumbnails: %2 of the %3 dropped files were "
                                            "not added.")
                                 .arg(kMaxClips)
                                 .arg(paths.size() - added)
                                 .arg(paths.size());
        qCWarning(lcThumbnails).noquote() << text;
        showNotice(text);
    }
    if (m_owner) {
        automation::Variant args[] = {automation::Variant(int16_t(std::min<qsizetype>(paths.size(), 32767)))};
        m_owner->fireEvent(ev::eventId("OnDropFiles"), args);
    }
}

void CClipAreaWnd::showNotice(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Thumbnails"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void CClipAreaWnd::moveSelectedTo(int target)
{
    int t = std::clamp(target, 0, count());
    std::set<const CClipWnd*> noted;
    for (const CClipWnd* c : m_clips)
        if (c->isSelected()) noted.insert(c);
    for (int c = 0; c < count();) {
        CClipWnd* clip = m_clips[size_t(c)];
        if (noted.erase(clip) == 0 || c == t) {
            ++c;
            continue;
        }
        m_clips.insert(m_clips.begin() + t, clip);
        m_clips.erase(m_clips.begin() + (c < t ? c : c + 1));
        clip->update();
        if (c < t) continue; // the clips after c moved left: c is looked at again
        ++t;
        ++c;
    }
    relayout();
}

} // namespace tessaro

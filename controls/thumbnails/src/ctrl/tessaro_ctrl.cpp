// The thumbnail list control: property setters, members, sizing, keys and persistence.
#include "ctrl/tessaro_ctrl.h"

#include "automation/variant.h"
#include "tessaro_typelib.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QResizeEvent>

#include <algorithm>

namespace tessaro {

namespace ev = typelib::tessaro;

// Without props from the object, it keeps its own default set. With them, this control and any
// later control of the same object share one TessaroProps.
CTessaroCtrl::CTessaroCtrl(std::shared_ptr<TessaroProps> props, QWidget* parent)
    : QWidget(parent)
    , m_props(props ? std::move(props) : std::make_shared<TessaroProps>())
{
    // StrongFocus lets the control take focus by tab and by click, so it receives the key events
    // handled below.
    setFocusPolicy(Qt::StrongFocus);
    // A child widget, so Qt deletes it with the control; m_pane is a QPointer and reads null if
    // the pane goes first.
    m_pane = new CClipAreaWnd(this);
    // Registers the control as the pane's ClipAreaOwner. Dropped files come back through
    // addDroppedFile as an AddClip with an empty caption.
    m_pane->setOwner(this);
    // The pane starts from the current props, so a control remade for the same object shows the
    // values set earlier.
    copyPropsToPane();
    // Sized at once, so the pane covers its minimum even before the first resize event.
    fitPane();
}

CTessaroCtrl::~CTessaroCtrl()
{
    // Both links are cleared so that neither the target nor the pane calls into a control that is
    // being destroyed.
    m_target = nullptr;
    if (m_pane) m_pane->setOwner(nullptr);
}

// Pushes every saved property except displayMode and loadMultiPage to the pane and its look. Those
// two are passed to the pane only by addClipWritten.
void CTessaroCtrl::copyPropsToPane()
{
    const TessaroProps& p = *m_props;
    CClipAreaWnd& pane = *m_pane;
    pane.setLayoutType(p.scrollBarType);
    pane.setDragMode(p.dragInsideMode);
    pane.setCellSize(QSize(p.clipWidth, p.clipHeight));
    pane.setMultiSelect(p.enableMultiSelect);
    pane.setAllowDuplicate(p.allowDuplicate);
    pane.setAcceptDropFiles(p.enableDropFile);
    pane.setDragEnabled(p.enableDragFile);
    // Fields are written straight into the look, and nothing here asks for a repaint;
    // loadProperties does that itself.
    ClipLook& look = pane.look();
    look.topMargin = p.clipTopMargin;
    look.bottomMargin = p.clipBottomMargin;
    look.shadow = p.clipShadowColor;
    look.clip = p.clipColor;
    look.border = p.clipBorderColor;
    look.highlight = p.clipHighlightColor;
    look.background = p.backgroundColor;
    look.bold = p.clipFontBold;
    look.italic = p.clipFontItalic;
    look.underline = p.clipFontUnderline;
    look.text = p.clipTextColor;
    look.fontName = p.clipFontName;
    look.fontSize = p.clipFontSize;
    look.captionTop = p.clipFontTopPos;
}

void CTessaroCtrl::fitPane()
{
    if (!m_pane) return;
    // Never smaller than kMinPaneSide on either side. For example, a 100 x 300 control gives a 129
    // x 300 pane, and the part that sticks out is clipped by the parent.
    m_pane->setGeometry(0, 0, std::max(width(), kMinPaneSide), std::max(height(), kMinPaneSide));
}

void CTessaroCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Base handling comes first, then the pane follows the new size.
    fitPane();
}

// ---- properties -------------------------------------------------------------------------------

void CTessaroCtrl::setBackgroundColor(OleColor c)
{
    // Every setter marks the control modified before anything else, even when the value is the
    // same as before.
    modified();
    m_props->backgroundColor = c;
    m_pane->applyLook([c](ClipLook& l) { l.background = c; });
}

void CTessaroCtrl::setClipColor(OleColor c)
{
    modified();
    m_props->clipColor = c;
    // Unlike the other color setters, this one also reapplies the cell to the thumbnails before
    // changing the look.
    m_pane->applyCellToClips();
    m_pane->applyLook([c](ClipLook& l) { l.clip = c; });
}

void CTessaroCtrl::setClipShadowColor(OleColor c)
{
    modified();
    m_props->clipShadowColor = c;
    m_pane->applyLook([c](ClipLook& l) { l.shadow = c; });
}

void CTessaroCtrl::setClipBorderColor(OleColor c)
{
    modified();
    m_props->clipBorderColor = c;
    m_pane->applyLook([c](ClipLook& l) { l.border = c; });
}

void CTessaroCtrl::setClipHighlightColor(OleColor c)
{
    modified();
    m_props->clipHighlightColor = c;
    m_pane->applyLook([c](ClipLook& l) { l.highlight = c; });
}

int16_t CTessaroCtrl::clipCount() const
{
    return int16_t(m_pane->count());
}

void CTessaroCtrl::setClipTextColor(OleColor c)
{
    modified();
    m_props->clipTextColor = c;
    m_pane->applyLook([c](ClipLook& l) { l.text = c; });
}

void CTessaroCtrl::setClipFontName(const QString& name)
{
    modified();
    m_props->clipFontName = name;
    m_pane->applyLook([&name](ClipLook& l) { l.fontName = name; });
}

void CTessaroCtrl::setClipFontBold(bool on)
{
    modified();
    m_props->clipFontBold = on;
    m_pane->applyLook([on](ClipLook& l) { l.bold = on; });
}

void CTessaroCtrl::setClipFontItalic(bool on)
{
    modified();
    m_props->clipFontItalic = on;
    m_pane->applyLook([on](ClipLook& l) { l.italic = on; });
}

void CTessaroCtrl::setClipFontUnderline(bool on)
{
    modified();
    m_props->clipFontUnderline = on;
    m_pane->applyLook([on](ClipLook& l) { l.underline = on; });
}

void CTessaroCtrl::setEnableDropFile(bool on)
{
    modified();
    m_props->enableDropFile = on;
    m_pane->setAcceptDropFiles(on);
}

void CTessaroCtrl::setClipHeight(int16_t h)
{
    modified();
    // The control is marked modified even when the height is refused. A height below 60 or above
    // the control's own height leaves both the props and the pane unchanged: in a 200-pixel-high
    // control, 59 and 201 are ignored, and 60 to 200 are taken.
    if (h < 60 || h > height()) return;
    m_props->clipHeight = h;
    // Only the height changes; the pane keeps its current cell width.
    m_pane->setCellSize(QSize(m_pane->cellSize().width(), h));
    m_pane->applyCellToClips();
    m_pane->relayout();
    m_pane->relayout();
}

void CTessaroCtrl::setClipWidth(int16_t w)
{
    modified();
    // The same rule as for the height, checked against the control's width: 60 up to width().
    if (w < 60 || w > width()) return;
    m_props->clipWidth = w;
    m_pane->setCellSize(QSize(w, m_pane->cellSize().height()));
    m_pane->applyCellToClips();
    m_pane->relayout();
    m_pane->relayout();
}

void CTessaroCtrl::setClipFontSize(int16_t size)
{
    modified();
    m_props->clipFontSize = size;
    // The font size also reapplies the margins to the thumbnails before the look changes.
    m_pane->applyMarginsToClips();
    m_pane->applyLook([size](ClipLook& l) { l.fontSize = size; });
}

void CTessaroCtrl::setClipTopMargin(int16_t m)
{
    modified();
    m_props->clipTopMargin = m;
    m_pane->applyLook([m](ClipLook& l) { l.topMargin = m; });
}

void CTessaroCtrl::setClipBottomMargin(int16_t m)
{
    modified();
    m_props->clipBottomMargin = m;
    m_pane->applyLook([m](ClipLook& l) { l.bottomMargin = m; });
}

void CTessaroCtrl::setClipFontTopPos(int16_t y)
{
    modified();
    m_props->clipFontTopPos = y;
    m_pane->applyLook([y](ClipLook& l) { l.captionTop = y; });
}

void CTessaroCtrl::setLoadMultiPage(bool on)
{
    modified();
    // Only stored; the pane receives it at the next addClipWritten.
    m_props->loadMultiPage = on;
}

void CTessaroCtrl::setEnableDragFile(bool on)
{
    modified();
    m_props->enableDragFile = on;
    m_pane->setDragEnabled(on);
}

void CTessaroCtrl::setAllowDuplicate(bool on)
{
    modified();
    m_props->allowDuplicate = on;
    m_pane->setAllowDuplicate(on);
}

void CTessaroCtrl::setDragInsideMode(int16_t mode)
{
    modified();
    m_props->dragInsideMode = mode;
    m_pane->setDragMode(mode);
}

void CTessaroCtrl::setEnableMultiSelect(bool on)
{
    modified();
    m_props->enableMultiSelect = on;
    // A later change reaches the pane too: the getter and the clicks then agree.
    m_pane->setMultiSelect(on);
}

void CTessaroCtrl::setDisplayMode(int16_t mode)
{
    modified();
    // Only stored; like loadMultiPage, it reaches the pane at the next addClipWritten.
    m_props->displayMode = mode;
}

void CTessaroCtrl::setScrollBarType(int16_t type)
{
    modified();
    m_props->scrollBarType = type;
    m_pane->setLayoutType(type); // taken by the next layout
}

// ---- methods ----------------------------------------------------------------------------------

bool CTessaroCtrl::AddClip(const QString& path, const QString& caption)
{
    // Passes no written data, so only the path and caption reach the pane.
    return addClipWritten(path, caption, nullptr);
}

// Before each add, the props that shape a clip are pushed to the pane again, including displayMode
// and loadMultiPage, which no setter passes on. The new clip is therefore made with the current
// values. The result is true whatever addFile does.
bool CTessaroCtrl::addClipWritten(const QString& path, const QString& caption, const WrittenJpeg* written)
{
    const TessaroProps& p = *m_props;
    CClipAreaWnd& pane = *m_pane;
    pane.setDisplayMode(p.displayMode);
    pane.setLayoutType(p.scrollBarType);
    pane.setLoadMultiPage(p.loadMultiPage);
    pane.look().topMargin = p.clipTopMargin;
    pane.look().bottomMargin = p.clipBottomMargin;
    pane.look().shadow = p.clipShadowColor;
    pane.look().fontSize = p.clipFontSize;
    pane.setCellSize(QSize(p.clipWidth, p.clipHeight));
    pane.look().captionTop = p.clipFontTopPos;
    pane.addFile(path, caption, written);
    return true;
}

// This method and the ones below forward to the pane, with no range check of their own; the index
// is checked by the pane.
int16_t CTessaroCtrl::GetCurSel() const
{
    return int16_t(m_pane->current());
}
int16_t CTessaroCtrl::DeleteSelectedClip()
{
    return int16_t(m_pane->deleteSelected());
}
bool CTessaroCtrl::SelectAllClip()
{
    return m_pane->selectAll();
}
bool CTessaroCtrl::DeleteClipByIndex(int16_t index)
{
    return m_pane->deleteIndex(index);
}

bool CTessaroCtrl::SetClipInfo(int16_t index, const QString& path, const QString& caption)
{
    return m_pane->setClipInfo(index, path, caption);
}

QString CTessaroCtrl::GetClipCaption(int16_t index) const
{
    return m_pane->caption(index);
}
QString CTessaroCtrl::GetClipFilePath(int16_t index) const
{
    return m_pane->filePath(index);
}
void CTessaroCtrl::SelectClip(int16_t index)
{
    m_pane->selectOnly(index);
}
void CTessaroCtrl::VScroll(int16_t code)
{
    m_pane->vscroll(code);
}
bool CTessaroCtrl::GetSelect(int16_t index) const
{
    return m_pane->isSelected(index);
}
bool CTessaroCtrl::UnSelectAllClip()
{
    return m_pane->unselectAll();
}

bool CTessaroCtrl::SetClipBackgroundColor(int16_t index, OleColor color)
{
    return m_pane->setImageBackground(index, color);
}

bool CTessaroCtrl::AddCustomType(const QString& extension, const QString& imagePath)
{
    return m_pane->addCustomType(extension, imagePath);
}

bool CTessaroCtrl::RemoveCustomType(const QString& extension)
{
    return m_pane->removeCustomType(extension);
}
void CTessaroCtrl::Refresh()
{
    m_pane->relayout();
}

void CTessaroCtrl::AboutBox()
{
    // Modal for the user, but the call returns at once: a script or test calling it never blocks.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About Tessaro"),
        QStringLiteral("Tessaro ActiveX Control\nVersion 1.0"), QMessageBox::Ok, this);
    // Qt frees the box when it is closed, since nothing here keeps the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void CTessaroCtrl::loadProperties(const PropertyBag& bag)
{
    *m_props = loadProps(bag);
    // Loading bypasses the setters: nothing is marked modified, and the 60-pixel and control-size
    // limits on the clip size are not applied.
    copyPropsToPane();
    // One repaint at the end, because copyPropsToPane only writes values.
    m_pane->viewport()->update();
}

// ---- events -----------------------------------------------------------------------------------

bool CTessaroCtrl::fireEvent(int dispId, std::span<automation::Variant> args)
{
    // With no target (none set yet, or cleared by the object's destructor), the event is dropped
    // and the control counts as still alive.
    if (!m_target) return true;
    // The depth counts nested events, so inEvent stays true until the outermost handler returns.
    // The object's destructor reads it to choose deleteLater over delete.
    ++m_eventDepth;
    const bool alive = m_target->fireEvent(dispId, args);
    // If the handler released the object, the control was only scheduled for deletion, so this
    // decrement still runs on a live control.
    --m_eventDepth;
    return alive;
}

// Maps a Qt key to the window system's key code, the code that KeyDown and KeyUp carry.
int virtualKeyCode(int key)
{
    // Letters and digits need no table, because Qt's codes for them equal the capital letters and
    // digits the key codes use. For example, Qt::Key_A and its key code are both 0x41.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    // Function keys are contiguous on both sides: F1 gives 0x70, F5 gives 0x74, and F24 gives
    // 0x87.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    struct Pair {
        int qt;
        int vk;
    };
    // Return and the keypad's Enter both give 0x0D.
    static constexpr Pair kKeys[] = {
        {Qt::Key_Backspace, 0x08},
        {Qt::Key_Tab, 0x09},
        {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},
        {Qt::Key_Control, 0x11},
        {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},
        {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},
        {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},
        {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},
    };
    for (const Pair& p : kKeys)
        if (p.qt == key) return p.vk;
    // Any other key gives 0, which fireKey treats as a key that raises no event.
    return 0;
}

bool CTessaroCtrl::fireKey(int dispId, QKeyEvent* event)
{
    const int vk = virtualKeyCode(event->key());
    // A key with no code raises no event and counts as not taken, so it goes on to the parent.
    if (vk == 0) return false;
    // The shift state is built from bit flags, 1 for Shift, 2 for Ctrl and 4 for Alt. Ctrl+Shift,
    // for example, gives 3.
    int16_t shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (event->modifiers() & Qt::ControlModifier) shift |= 2;
    if (event->modifiers() & Qt::AltModifier) shift |= 4;
    automation::Variant code {int16_t(vk)};
    // KeyCode is passed by reference so a handler can change it; Shift is passed by value.
    automation::Variant args[] = {automation::Variant::byRef(code), automation::Variant(shift)};
    // A host that released the control from its handler is done with the key as well.
    if (!fireEvent(dispId, args)) return true;
    // The key counts as taken only when the handler set KeyCode to 0. Any other value, changed or
    // not, lets the key pass.
    return code.toInt32() == 0;
}

void CTessaroCtrl::keyPressEvent(QKeyEvent* event)
{
    // Right and Left without modifiers are the control's own keys and raise no key event. Delete
    // is taken the same way but does nothing, so it goes on to the window that holds the control,
    // as does every key the host's KeyDown handler leaves (a handler takes a key by setting its
    // KeyCode to 0): Esc still closes a dialog, and the host's own keys still reach it.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    // Plain means no modifiers at all, or only the keypad flag, so the arrow keys on the number
    // pad count as well.
    if (plain && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        if (event->key() == Qt::Key_Right) m_pane->moveRight();
        if (event->key() == Qt::Key_Left) m_pane->moveLeft();
        return;
    }
    if (plain && event->key() == Qt::Key_Delete) {
        // Ignoring the event lets Qt pass it on to the parent widget.
        event->ignore();
        return;
    }
    if (!fireKey(ev::eventId("KeyDown"), event)) event->ignore();
}

// KeyUp has no keys of its own: Right, Left and Delete raise it too.
void CTessaroCtrl::keyReleaseEvent(QKeyEvent* event)
{
    if (!fireKey(ev::eventId("KeyUp"), event)) event->ignore();
}

} // namespace tessaro

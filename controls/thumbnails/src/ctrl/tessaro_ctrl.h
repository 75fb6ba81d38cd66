// The thumbnail list control: its properties, members and the pane it holds.
#pragma once

#include "ctrl/tessaro_props.h"
#include "pane/clip_area_wnd.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace tessaro {

/// Receives the control's events (the automation object). Returns false when the receiver was
/// released inside a handler.
class TessaroEventTarget {
public:
    virtual bool fireEvent(int dispId, std::span<automation::Variant> args) = 0;

protected:
    ~TessaroEventTarget() = default;
};

/// `CTessaroCtrl`: holds one copy of every property and the pane, which always covers at least
/// 129 x 129 pixels. Property setters mark the control modified and apply the value to the pane
/// and its thumbnails; methods with an index report an index out of range as false or "".
class CTessaroCtrl : public QWidget, private ClipAreaOwner {
    Q_OBJECT
public:
    explicit CTessaroCtrl(std::shared_ptr<TessaroProps> props = {}, QWidget* parent = nullptr);
    ~CTessaroCtrl() override;

    static constexpr int kMinPaneSide = 129;

    void setEventTarget(TessaroEventTarget* target) { m_target = target; }
    CClipAreaWnd* pane() const { return m_pane; }
    const TessaroProps& props() const { return *m_props; }
    bool isModified() const { return m_modified; }
    /// True while an event handler of the host runs (the object must then not delete the
    /// control at once: the control's own code is still on the stack).
    bool inEvent() const { return m_eventDepth > 0; }

    // Properties.
    OleColor backgroundColor() const { return m_props->backgroundColor; }
    void setBackgroundColor(OleColor c);
    OleColor clipColor() const { return m_props->clipColor; }
    void setClipColor(OleColor c);
    OleColor clipShadowColor() const { return m_props->clipShadowColor; }
    void setClipShadowColor(OleColor c);
    OleColor clipBorderColor() const { return m_props->clipBorderColor; }
    void setClipBorderColor(OleColor c);
    OleColor clipHighlightColor() const { return m_props->clipHighlightColor; }
    void setClipHighlightColor(OleColor c);
    int16_t clipCount() const;
    OleColor clipTextColor() const { return m_props->clipTextColor; }
    void setClipTextColor(OleColor c);
    QString clipFontName() const { return m_props->clipFontName; }
    void setClipFontName(const QString& name);
    bool clipFontBold() const { return m_props->clipFontBold; }
    void setClipFontBold(bool on);
    bool clipFontItalic() const { return m_props->clipFontItalic; }
    void setClipFontItalic(bool on);
    bool clipFontUnderline() const { return m_props->clipFontUnderline; }
    void setClipFontUnderline(bool on);
    bool enableDropFile() const { return m_props->enableDropFile; }
    void setEnableDropFile(bool on);
    int16_t clipHeight() const { return m_props->clipHeight; }
    void setClipHeight(int16_t h);
    int16_t clipWidth() const { return m_props->clipWidth; }
    void setClipWidth(int16_t w);
    int16_t clipFontSize() const { return m_props->clipFontSize; }
    void setClipFontSize(int16_t size);
    int16_t clipTopMargin() const { return m_props->clipTopMargin; }
    void setClipTopMargin(int16_t m);
    int16_t clipBottomMargin() const { return m_props->clipBottomMargin; }
    void setClipBottomMargin(int16_t m);
    int16_t clipFontTopPos() const { return m_props->clipFontTopPos; }
    void setClipFontTopPos(int16_t y);
    bool loadMultiPage() const { return m_props->loadMultiPage; }
    void setLoadMultiPage(bool on);
    bool enableDragFile() const { return m_props->enableDragFile; }
    void setEnableDragFile(bool on);
    bool allowDuplicate() const { return m_props->allowDuplicate; }
    void setAllowDuplicate(bool on);
    int16_t dragInsideMode() const { return m_props->dragInsideMode; }
    void setDragInsideMode(int16_t mode);
    bool enableMultiSelect() const { return m_props->enableMultiSelect; }
    void setEnableMultiSelect(bool on);
    int16_t displayMode() const { return m_props->displayMode; }
    void setDisplayMode(int16_t mode);
    int16_t scrollBarType() const { return m_props->scrollBarType; }
    void setScrollBarType(int16_t type);

    // Methods.
    bool AddClip(const QString& path, const QString& caption);
    /// AddClip of a file that holds `written` (where given), whose thumbnail is made from it.
    bool addClipWritten(const QString& path, const QString& caption, const WrittenJpeg* written);
    int16_t GetCurSel() const;
    int16_t DeleteSelectedClip();
    bool SelectAllClip();
    bool DeleteClipByIndex(int16_t index);
    bool SetClipInfo(int16_t index, const QString& path, const QString& caption);
    QString GetClipCaption(int16_t index) const;
    QString GetClipFilePath(int16_t index) const;
    void SelectClip(int16_t index);
    void VScroll(int16_t code);
    bool GetSelect(int16_t index) const;
    bool UnSelectAllClip();
    bool SetClipBackgroundColor(int16_t index, OleColor color);
    bool AddCustomType(const QString& extension, const QString& imagePath);
    bool RemoveCustomType(const QString& extension);
    void Refresh();
    void AboutBox();

    // Persistence.
    PropertyBag saveProperties() const { return saveProps(*m_props); }
    void loadProperties(const PropertyBag& bag);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool fireEvent(int dispId, std::span<automation::Variant> args) override;
    void addDroppedFile(const QString& path) override { AddClip(path, QString()); }
    void copyPropsToPane();
    void fitPane();
    void modified() { m_modified = true; }
    /// Raises KeyDown or KeyUp for the key; true when the host took it (set KeyCode to 0).
    bool fireKey(int dispId, QKeyEvent* event);

    std::shared_ptr<TessaroProps> m_props;
    QPointer<CClipAreaWnd> m_pane;
    TessaroEventTarget* m_target = nullptr;
    bool m_modified = false;
    int m_eventDepth = 0;
};

/// The key code the window system gives a Qt key (0 when it has none).
int virtualKeyCode(int qtKey);

} // namespace tessaro

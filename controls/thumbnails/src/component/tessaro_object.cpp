// The thumbnail list's automation object: _DTessaro as one row per member onto the control and
// its saved properties, and the control's events to the sinks.
#include "component/tessaro_object.h"

#include "tessaro_typelib.h"

#include "automation/member_table.h"

namespace tessaro {

using namespace automation;
namespace tl = typelib::tessaro;
using typelib::tessaro::id;

// m_props is made here and handed to every control that ctrl() creates, so property values outlive
// a deleted widget and a new control starts from them.
TessaroObject::TessaroObject()
    : DispatchObject(tl::kInterface, std::string(tl::kSource))
    , m_props(std::make_shared<TessaroProps>())
    , m_events(tl::kEventInterface)
{
}

TessaroObject::~TessaroObject()
{
    // Every advised sink is dropped before the control is dealt with.
    m_events.unadviseAll();
    // m_ctrl is a QPointer, so it reads null when the host has already deleted the widget; only a
    // live control is detached and freed.
    if (CTessaroCtrl* c = m_ctrl.data()) {
        // Detached first: the control's fireEvent then finds no target and raises nothing into
        // this object while it is being destroyed.
        c->setEventTarget(nullptr);
        // Released from inside one of the control's own event handlers: its code is still on the
        // stack, so it goes once that handler has returned.
        if (c->inEvent()) {
            // Hidden at once so it leaves the screen now; deleteLater frees it once control
            // returns to the event loop.
            c->hide();
            c->deleteLater();
        } else {
            delete c;
        }
    }
}

// Makes the control lazily. On the first call, or after the host deleted the previous one (the
// QPointer then reads null), a new control is built on the shared m_props and wired to send its
// events here.
CTessaroCtrl* TessaroObject::ctrl()
{
    if (!m_ctrl) {
        m_ctrl = new CTessaroCtrl(m_props);
        m_ctrl->setEventTarget(this);
    }
    return m_ctrl.data();
}

HRESULT TessaroObject::advise(IEventSink* sink, uint32_t* cookie)
{
    return m_events.advise(sink, cookie);
}
HRESULT TessaroObject::unadvise(uint32_t cookie)
{
    return m_events.unadvise(cookie);
}
const InterfaceDesc* TessaroObject::eventInterface()
{
    return &tl::kEventInterface;
}

// Hands out the three extra interfaces, adding a reference for each successful query, since the
// caller releases what queryInterface gives. Any other iid gives null.
void* TessaroObject::queryExtra(const Guid& iid)
{
    if (iid == IID_IWidgetProvider) {
        addRef();
        return static_cast<IWidgetProvider*>(this);
    }
    if (iid == IID_IEventSource) {
        addRef();
        return static_cast<IEventSource*>(this);
    }
    if (iid == typelib::IID_ITessaroBuffers) {
        addRef();
        return static_cast<typelib::ITessaroBuffers*>(this);
    }
    return nullptr;
}

// The control is made here if there is none yet.
bool TessaroObject::addClipWithUnits(const QString& path, const QString& caption, const QByteArray& bytes,
    std::shared_ptr<const jpegdecode::Coefficients> units)
{
    // written is a local, so the pointer handed on stays valid only for the length of this call.
    const WrittenJpeg written {bytes, std::move(units)};
    return ctrl()->addClipWritten(path, caption, &written);
}

// Called by the control through TessaroEventTarget. The connection point's result goes straight
// back, and the control treats false as this object having been released inside a handler.
bool TessaroObject::fireEvent(int dispId, std::span<Variant> args)
{
    return m_events.fire(dispId, args);
}

namespace {

// The two enumerated properties are shorts in the control; these name them as the type table
// does. A put takes the long's value as a short, the way the control always has.
enum class MYDRAGMODE : int32_t {};
enum class MYDISPLAYMODE : int32_t {};

// The getter widens the stored short to the enum; a stored 2 reads back as MYDRAGMODE(2).
MYDRAGMODE dragInsideModeOf(TessaroProps& p)
{
    return MYDRAGMODE(p.dragInsideMode);
}
void setDragInsideMode(CTessaroCtrl& c, MYDRAGMODE mode)
{
    // Conversion to short is left to Variant::toInt16. The value then goes to the same setter a
    // plain short row would use, so modified() and the pane update happen too.
    c.setDragInsideMode(Variant(int32_t(mode)).toInt16());
}
MYDISPLAYMODE displayModeOf(TessaroProps& p)
{
    return MYDISPLAYMODE(p.displayMode);
}
void setDisplayMode(CTessaroCtrl& c, MYDISPLAYMODE mode)
{
    c.setDisplayMode(Variant(int32_t(mode)).toInt16());
}

using Rows = automation::Rows<tl::kMembers, TessaroObject, TessaroProps>;

// Each row binds one member of the type table by name. saved rows name the TessaroProps field and
// the control setter a put calls; savedAs rows add their own getter and setter; property and
// method rows reach the control only.
constexpr Rows::Row kRows[] = {
    // Saved properties, in the order the bag holds them.
    Rows::saved<"EnableDropFile", &TessaroProps::enableDropFile, &CTessaroCtrl::setEnableDropFile>(),
    Rows::saved<"EnableDragFile", &TessaroProps::enableDragFile, &CTessaroCtrl::setEnableDragFile>(),
    Rows::saved<"ClipFontBold", &TessaroProps::clipFontBold, &CTessaroCtrl::setClipFontBold>(),
    Rows::saved<"ClipFontItalic", &TessaroProps::clipFontItalic, &CTessaroCtrl::setClipFontItalic>(),
    Rows::saved<"ClipFontUnderline", &TessaroProps::clipFontUnderline, &CTessaroCtrl::setClipFontUnderline>(),
    Rows::saved<"ClipFontName", &TessaroProps::clipFontName, &CTessaroCtrl::setClipFontName>(),
    Rows::saved<"ClipShadowColor", &TessaroProps::clipShadowColor, &CTessaroCtrl::setClipShadowColor>(),
    Rows::saved<"ClipHighlightColor", &TessaroProps::clipHighlightColor, &CTessaroCtrl::setClipHighlightColor>(),
    Rows::saved<"ClipTextColor", &TessaroProps::clipTextColor, &CTessaroCtrl::setClipTextColor>(),
    Rows::saved<"ClipBorderColor", &TessaroProps::clipBorderColor, &CTessaroCtrl::setClipBorderColor>(),
    Rows::saved<"ClipColor", &TessaroProps::clipColor, &CTessaroCtrl::setClipColor>(),
    Rows::saved<"BackgroundColor", &TessaroProps::backgroundColor, &CTessaroCtrl::setBackgroundColor>(),
    Rows::saved<"ClipHeight", &TessaroProps::clipHeight, &CTessaroCtrl::setClipHeight>(),
    Rows::saved<"ClipWidth", &TessaroProps::clipWidth, &CTessaroCtrl::setClipWidth>(),
    Rows::saved<"ClipFontSize", &TessaroProps::clipFontSize, &CTessaroCtrl::setClipFontSize>(),
    Rows::saved<"ClipTopMargin", &TessaroProps::clipTopMargin, &CTessaroCtrl::setClipTopMargin>(),
    Rows::saved<"ClipBottomMargin", &TessaroProps::clipBottomMargin, &CTessaroCtrl::setClipBottomMargin>(),
    Rows::saved<"ClipFontTopPos", &TessaroProps::clipFontTopPos, &CTessaroCtrl::setClipFontTopPos>(),
    Rows::savedAs<"DragInsideMode", &TessaroProps::dragInsideMode, &dragInsideModeOf, &setDragInsideMode>(),
    Rows::saved<"LoadMultiPage", &TessaroProps::loadMultiPage, &CTessaroCtrl::setLoadMultiPage>(),
    Rows::saved<"AllowDuplicate", &TessaroProps::allowDuplicate, &CTessaroCtrl::setAllowDuplicate>(),
    Rows::saved<"EnableMultiSelect", &TessaroProps::enableMultiSelect, &CTessaroCtrl::setEnableMultiSelect>(),
    Rows::savedAs<"DisplayMode", &TessaroProps::displayMode, &displayModeOf, &setDisplayMode>(),
    Rows::saved<"ScrollBarType", &TessaroProps::scrollBarType, &CTessaroCtrl::setScrollBarType>(),
    Rows::property<"ClipCount", &CTessaroCtrl::clipCount>(), // read-only
    Rows::method<"AddClip", &CTessaroCtrl::AddClip>(),
    Rows::method<"GetCurSel", &CTessaroCtrl::GetCurSel>(),
    Rows::method<"DeleteSelectedClip", &CTessaroCtrl::DeleteSelectedClip>(),
    Rows::method<"SelectAllClip", &CTessaroCtrl::SelectAllClip>(),
    Rows::method<"DeleteClipByIndex", &CTessaroCtrl::DeleteClipByIndex>(),
    Rows::method<"SetClipInfo", &CTessaroCtrl::SetClipInfo>(),
    Rows::method<"GetClipCaption", &CTessaroCtrl::GetClipCaption>(),
    Rows::method<"GetClipFilePath", &CTessaroCtrl::GetClipFilePath>(),
    Rows::method<"SelectClip", &CTessaroCtrl::SelectClip>(),
    Rows::method<"VScroll", &CTessaroCtrl::VScroll>(),
    Rows::method<"GetSelect", &CTessaroCtrl::GetSelect>(),
    Rows::method<"UnSelectAllClip", &CTessaroCtrl::UnSelectAllClip>(),
    Rows::method<"SetClipBackgroundColor", &CTessaroCtrl::SetClipBackgroundColor>(),
    Rows::method<"AddCustomType", &CTessaroCtrl::AddCustomType>(),
    Rows::method<"RemoveCustomType", &CTessaroCtrl::RemoveCustomType>(),
    Rows::method<"Refresh", &CTessaroCtrl::Refresh>(),
    Rows::method<"AboutBox", &CTessaroCtrl::AboutBox>(),
};

// A function-local static: built once, on first use, and shared by every object.
const MemberTable<TessaroObject, TessaroProps>& memberTable()
{
    // The rows are checked against tl::kInterface here, and what the check finds is what
    // memberProblems returns.
    static const MemberTable<TessaroObject, TessaroProps> table(tl::kInterface, {kRows});
    return table;
}

} // namespace

const std::vector<std::string>& TessaroObject::memberProblems()
{
    return memberTable().problems();
}

// Every _DTessaro member is dispatched through the table, which reaches the control or the
// properties through the part() overloads.
HRESULT TessaroObject::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    return memberTable().invoke(*this, member, kind, args, result);
}

PropertyBag saveProps(const TessaroProps& props)
{
    PropertyBag bag;
    // exchange takes the props by non-const reference, so a copy leaves the caller's props
    // untouched even in Save mode.
    TessaroProps copy = props;
    memberTable().exchange(copy, bag, ExchangeMode::Save, kPersistVersion);
    return bag;
}

TessaroProps loadProps(const PropertyBag& bag)
{
    // Starts from TessaroProps' default values before the bag is read into it.
    TessaroProps props;
    // The bag is copied for the same reason: exchange takes both arguments by reference, whatever
    // the mode.
    PropertyBag read = bag;
    memberTable().exchange(props, read, ExchangeMode::Load, kPersistVersion);
    return props;
}

} // namespace tessaro

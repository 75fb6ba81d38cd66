// Dispatch of _DTessaro members onto the control, and the control's events to the sinks.
#include "component/tessaro_object.h"

#include "tessaro_typelib.h"

namespace tessaro {

using namespace automation;
namespace tl = typelib::tessaro;
using typelib::tessaro::id;

TessaroObject::TessaroObject()
    : DispatchObject(tl::kInterface, std::string(tl::kSource))
    , m_props(std::make_shared<TessaroProps>())
    , m_events(tl::kEventInterface)
{
}

TessaroObject::~TessaroObject()
{
    m_events.unadviseAll();
    if (CTessaroCtrl* c = m_ctrl.data()) {
        c->setEventTarget(nullptr);
        // Released from inside one of the control's own event handlers: its code is still on the
        // stack, so it goes once that handler has returned.
        if (c->inEvent()) {
            c->hide();
            c->deleteLater();
        } else {
            delete c;
        }
    }
}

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
    return nullptr;
}

bool TessaroObject::fireEvent(int dispId, std::span<Variant> args)
{
    return m_events.fire(dispId, args);
}

HRESULT TessaroObject::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    CTessaroCtrl& c = *ctrl();
    const bool put = kind == kInvokePropertyPut;
    // For a put the new value is the last argument.
    const auto value = [&args]() -> const Variant& { return args[args.size() - 1]; };
    const auto color = [&]() { return OleColor(value().toInt32()); };
    const auto boolean = [&]() { return value().toBool(); };
    const auto i2 = [&]() { return value().toInt16(); };
    const auto bstr = [&]() { return value().toQString(); };
    const auto ole = [](OleColor v) { return Variant(int32_t(v)); };

    switch (member.desc->id) {
    case id("BackgroundColor"):
        if (put)
            c.setBackgroundColor(color());
        else
            result = ole(c.backgroundColor());
        return S_OK;
    case id("ClipColor"):
        if (put)
            c.setClipColor(color());
        else
            result = ole(c.clipColor());
        return S_OK;
    case id("ClipShadowColor"):
        if (put)
            c.setClipShadowColor(color());
        else
            result = ole(c.clipShadowColor());
        return S_OK;
    case id("ClipBorderColor"):
        if (put)
            c.setClipBorderColor(color());
        else
            result = ole(c.clipBorderColor());
        return S_OK;
    case id("ClipHighlightColor"):
        if (put)
            c.setClipHighlightColor(color());
        else
            result = ole(c.clipHighlightColor());
        return S_OK;
    case id("ClipCount"):
        if (put) return fail(CTL_E_SETNOTSUPPORTED, "Set not supported");
        result = Variant(c.clipCount());
        return S_OK;
    case id("ClipTextColor"):
        if (put)
            c.setClipTextColor(color());
        else
            result = ole(c.clipTextColor());
        return S_OK;
    case id("ClipFontName"):
        if (put)
            c.setClipFontName(bstr());
        else
            result = Variant(c.clipFontName());
        return S_OK;
    case id("ClipFontBold"):
        if (put)
            c.setClipFontBold(boolean());
        else
            result = Variant(c.clipFontBold());
        return S_OK;
    case id("ClipFontItalic"):
        if (put)
            c.setClipFontItalic(boolean());
        else
            result = Variant(c.clipFontItalic());
        return S_OK;
    case id("ClipFontUnderline"):
        if (put)
            c.setClipFontUnderline(boolean());
        else
            result = Variant(c.clipFontUnderline());
        return S_OK;
    case id("EnableDropFile"):
        if (put)
            c.setEnableDropFile(boolean());
        else
            result = Variant(c.enableDropFile());
        return S_OK;
    case id("ClipHeight"):
        if (put)
            c.setClipHeight(i2());
        else
            result = Variant(c.clipHeight());
        return S_OK;
    case id("ClipWidth"):
        if (put)
            c.setClipWidth(i2());
        else
            result = Variant(c.clipWidth());
        return S_OK;
    case id("ClipFontSize"):
        if (put)
            c.setClipFontSize(i2());
        else
            result = Variant(c.clipFontSize());
        return S_OK;
    case id("ClipTopMargin"):
        if (put)
            c.setClipTopMargin(i2());
        else
            result = Variant(c.clipTopMargin());
        return S_OK;
    case id("ClipBottomMargin"):
        if (put)
            c.setClipBottomMargin(i2());
        else
            result = Variant(c.clipBottomMargin());
        return S_OK;
    case id("ClipFontTopPos"):
        if (put)
            c.setClipFontTopPos(i2());
        else
            result = Variant(c.clipFontTopPos());
        return S_OK;
    case id("LoadMultiPage"):
        if (put)
            c.setLoadMultiPage(boolean());
        else
            result = Variant(c.loadMultiPage());
        return S_OK;
    case id("EnableDragFile"):
        if (put)
            c.setEnableDragFile(boolean());
        else
            result = Variant(c.enableDragFile());
        return S_OK;
    case id("AllowDuplicate"):
        if (put)
            c.setAllowDuplicate(boolean());
        else
            result = Variant(c.allowDuplicate());
        return S_OK;
    case id("DragInsideMode"):
        if (put)
            c.setDragInsideMode(i2());
        else
            result = Variant(int32_t(c.dragInsideMode()));
        return S_OK;
    case id("EnableMultiSelect"):
        if (put)
            c.setEnableMultiSelect(boolean());
        else
            result = Variant(c.enableMultiSelect());
        return S_OK;
    case id("DisplayMode"):
        if (put)
            c.setDisplayMode(i2());
        else
            result = Variant(int32_t(c.displayMode()));
        return S_OK;
    case id("ScrollBarType"):
        if (put)
            c.setScrollBarType(i2());
        else
            result = Variant(c.scrollBarType());
        return S_OK;
    case id("AddClip"):
        result = Variant(c.AddClip(args.qtext(0), args.qtext(1)));
        return S_OK;
    case id("GetCurSel"):
        result = Variant(c.GetCurSel());
        return S_OK;
    case id("DeleteSelectedClip"):
        result = Variant(c.DeleteSelectedClip());
        return S_OK;
    case id("SelectAllClip"):
        result = Variant(c.SelectAllClip());
        return S_OK;
    case id("DeleteClipByIndex"):
        result = Variant(c.DeleteClipByIndex(args.i2(0)));
        return S_OK;
    case id("SetClipInfo"):
        result = Variant(c.SetClipInfo(args.i2(0), args.qtext(1), args.qtext(2)));
        return S_OK;
    case id("GetClipCaption"):
        result = Variant(c.GetClipCaption(args.i2(0)));
        return S_OK;
    case id("GetClipFilePath"):
        result = Variant(c.GetClipFilePath(args.i2(0)));
        return S_OK;
    case id("SelectClip"):
        c.SelectClip(args.i2(0));
        return S_OK;
    case id("VScroll"):
        c.VScroll(args.i2(0));
        return S_OK;
    case id("GetSelect"):
        result = Variant(c.GetSelect(args.i2(0)));
        return S_OK;
    case id("UnSelectAllClip"):
        result = Variant(c.UnSelectAllClip());
        return S_OK;
    case id("SetClipBackgroundColor"):
        result = Variant(c.SetClipBackgroundColor(args.i2(0), OleColor(args.i4(1))));
        return S_OK;
    case id("AddCustomType"):
        result = Variant(c.AddCustomType(args.qtext(0), args.qtext(1)));
        return S_OK;
    case id("RemoveCustomType"):
        result = Variant(c.RemoveCustomType(args.qtext(0)));
        return S_OK;
    case id("Refresh"):
        c.Refresh();
        return S_OK;
    case id("AboutBox"):
        c.AboutBox();
        return S_OK;
    default:
        return notImplemented(member);
    }
}

} // namespace tessaro

// _DLumivane dispatch: each DISPID to the model, the window on request, stock events out.
#include "component/lumivane_object.h"

#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"

#include <QMessageBox>
#include <QObject>
#include <limits>

namespace lumivane {

namespace id = typelib::lumivane::id;
namespace event = typelib::lumivane::event;
using automation::CallArgs;
using automation::HRESULT;
using automation::MemberInfo;
using automation::S_OK;
using automation::Variant;

LumivaneObject::LumivaneObject()
    : EventSourceObject(
        typelib::lumivane::kInterface, typelib::lumivane::kEventInterface, std::string(typelib::lumivane::kSource))
    , m_model(std::make_shared<ViewerModel>())
{
}

LumivaneObject::~LumivaneObject()
{
    // No event may reach this object once it is going.
    m_signalContext.reset();
    if (CLumivaneCtrl* view = m_view.data()) {
        // Released from inside one of the window's own event handlers: the window finishes that
        // event first and goes afterwards.
        if (view->inEvent())
            view->deleteLater();
        else
            delete view;
    }
}

std::function<void(QWidget*)>& LumivaneObject::aboutBoxHandler()
{
    // Application-modal, but the call returns at once: a host that scripts the control (or a
    // test run) is never stuck inside AboutBox. The box goes when it is closed or with the window.
    static std::function<void(QWidget*)> handler = [](QWidget* parent) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About Lumivane"),
            QStringLiteral("Lumivane Control\nVersion 1.0"), QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    };
    return handler;
}

void* LumivaneObject::queryExtra(const automation::Guid& iid)
{
    if (iid == automation::IID_IWidgetProvider) {
        DispatchObject::addRef();
        return static_cast<automation::IWidgetProvider*>(this);
    }
    return EventSourceObject::queryExtra(iid);
}

QWidget* LumivaneObject::widget()
{
    if (!m_view) {
        m_view = new CLumivaneCtrl(m_model);
        connectView();
    }
    return m_view;
}

void LumivaneObject::connectView()
{
    m_signalContext = std::make_unique<QObject>();
    QObject* ctx = m_signalContext.get();
    const auto mouse = [this](automation::DispId which) {
        return [this, which](int button, int shift, int x, int y) {
            events().fire(
                which, {Variant(int16_t(button)), Variant(int16_t(shift)), Variant(int32_t(x)), Variant(int32_t(y))});
        };
    };
    QObject::connect(m_view, &CLumivaneCtrl::mouseDown, ctx, mouse(event::MouseDown));
    QObject::connect(m_view, &CLumivaneCtrl::mouseMove, ctx, mouse(event::MouseMove));
    QObject::connect(m_view, &CLumivaneCtrl::mouseUp, ctx, mouse(event::MouseUp));
    QObject::connect(m_view, &CLumivaneCtrl::click, ctx, [this] { events().fire(event::Click, {}); });
    QObject::connect(m_view, &CLumivaneCtrl::dblClick, ctx, [this] { events().fire(event::DblClick, {}); });
}

void LumivaneObject::exchange(PropertyBag& bag, ExchangeMode mode)
{
    exchangeProperties(m_model->properties(), bag, mode);
    if (mode != ExchangeMode::Save && m_view) m_view->invalidate();
}

namespace {

// A 16-bit property set through a long: values beyond 16 bits overflow, as a short would.
bool toShort(int32_t v, int16_t* out)
{
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return false;
    *out = int16_t(v);
    return true;
}

Variant colour(uint32_t v)
{
    return Variant(int32_t(v));
}

} // namespace

HRESULT LumivaneObject::property(const MemberInfo& member, bool put, CallArgs& args, Variant& result)
{
    ViewerModel& m = *m_model;
    Properties& p = m.properties();
    int16_t s = 0;
    const auto shortValue = [&]() -> bool {
        if (toShort(args.i4(0), &s)) return true;
        fail(automation::DISP_E_OVERFLOW, "Overflow");
        return false;
    };
    switch (member.desc->id) {
    case id::Align:
        if (!put) return result = Variant(int32_t(p.align)), S_OK;
        if (!shortValue()) return automation::DISP_E_OVERFLOW;
        m.setAlign(s);
        return S_OK;
    case id::BackStyle:
        if (!put) return result = Variant(int32_t(p.backStyle)), S_OK;
        if (!shortValue()) return automation::DISP_E_OVERFLOW;
        m.setBackStyle(s);
        return S_OK;
    case id::BorderWidth:
        if (!put) return result = Variant(p.borderWidth), S_OK;
        m.setBorderWidth(args.r8(0));
        return S_OK;
    case id::BorderColor:
        if (!put) return result = colour(p.borderColor), S_OK;
        m.setBorderColor(uint32_t(args.i4(0)));
        return S_OK;
    case id::ShowBorder:
        if (!put) return result = Variant(p.showBorder), S_OK;
        m.setShowBorder(args.boolean(0));
        return S_OK;
    case id::ZoomValue:
        if (!put) return result = Variant(p.zoomValue), S_OK;
        p.zoomValue = args.r8(0);
        return S_OK;
    case id::JpgQuality:
        if (!put) return result = Variant(p.jpgQuality), S_OK;
        p.jpgQuality = args.i4(0);
        return S_OK;
    case id::TextFont:
        if (!put) return result = Variant(p.textFont), S_OK;
        p.textFont = args.qtext(0);
        return S_OK;
    case id::TextBold:
        if (!put) return result = Variant(p.textBold), S_OK;
        p.textBold = args.boolean(0);
        return S_OK;
    case id::TextColor:
        if (!put) return result = colour(p.textColor), S_OK;
        p.textColor = uint32_t(args.i4(0));
        return S_OK;
    case id::TextItalic:
        if (!put) return result = Variant(p.textItalic), S_OK;
        p.textItalic = args.boolean(0);
        return S_OK;
    case id::TextSize:
        if (!put) return result = Variant(p.textSize), S_OK;
        p.textSize = args.i2(0);
        return S_OK;
    case id::TiffCompression:
        if (!put) return result = Variant(p.tiffCompression), S_OK;
        p.tiffCompression = args.i4(0);
        return S_OK;
    case id::SelectionMode:
        if (!put) return result = Variant(p.selectionMode), S_OK;
        m.setSelectionMode(args.boolean(0));
        return S_OK;
    case id::MovementMode:
        if (!put) return result = Variant(p.movementMode), S_OK;
        m.setMovementMode(args.boolean(0));
        return S_OK;
    case id::VFPAlign:
        if (!put) return result = Variant(p.vfpAlign), S_OK;
        m.setVfpAlign(args.i2(0));
        return S_OK;
    case id::ScrollBarMode:
        if (!put) return result = Variant(p.scrollBarMode), S_OK;
        m.setScrollBarMode(args.boolean(0));
        return S_OK;
    case id::FileName:
        if (!put) return result = Variant(p.fileName), S_OK;
        m.setFileName(args.qtext(0));
        return S_OK;
    case id::SumbitUndo:
        if (!put) return result = Variant(p.sumbitUndo), S_OK;
        p.sumbitUndo = args.boolean(0);
        return S_OK;
    case id::BackColor:
        if (!put) return result = colour(p.backColor), S_OK;
        m.setBackColor(uint32_t(args.i4(0)));
        return S_OK;
    case id::ForeColor:
        if (!put) return result = colour(p.foreColor), S_OK;
        m.setForeColor(uint32_t(args.i4(0)));
        return S_OK;
    case id::Enabled:
        if (!put) return result = Variant(p.enabled), S_OK;
        m.setEnabled(args.boolean(0));
        return S_OK;
    case id::Appearance:
        if (!put) return result = Variant(int32_t(p.appearance)), S_OK;
        if (!shortValue()) return automation::DISP_E_OVERFLOW;
        m.setAppearance(s);
        return S_OK;
    default:
        return notImplemented(member);
    }
}

HRESULT LumivaneObject::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    if (kind == automation::kInvokePropertyGet || kind == automation::kInvokePropertyPut)
        return property(member, kind == automation::kInvokePropertyPut, args, result);

    ViewerModel& m = *m_model;
    switch (member.desc->id) {
    case id::LoadImage:
        m.loadImage(args.qtext(0));
        break;
    case id::GetWidth:
        result = Variant(int32_t(m.getWidth()));
        break;
    case id::GetHeight:
        result = Variant(int32_t(m.getHeight()));
        break;
    case id::ClearImage:
        m.clearImage();
        break;
    case id::Undo:
        m.undo();
        break;
    case id::GetUndo:
        result = Variant(int32_t(m.getUndo()));
        break;
    case id::MoveXTo:
        m.moveXTo(args.i4(0));
        break;
    case id::MoveTo:
        m.moveTo(args.i4(0), args.i4(1));
        break;
    case id::MoveYTo:
        m.moveYTo(args.i4(0));
        break;
    case id::ShiftX:
        m.shiftX(args.i4(0));
        break;
    case id::ShiftY:
        m.shiftY(args.i4(0));
        break;
    case id::Zoom:
        m.zoom();
        break;
    case id::ZoomByOriginal:
        m.zoomByOriginal();
        break;
    case id::ZoomToFit:
        m.zoomToFit();
        break;
    case id::ZoomToFitByWidth:
        m.zoomToFitByWidth();
        break;
    case id::ZoomToFitByHeight:
        m.zoomToFitByHeight();
        break;
    case id::FitToWindow:
        m.fitToWindow();
        break;
    case id::GetCurrentImageWidth:
        result = Variant(int32_t(m.getCurrentImageWidth()));
        break;
    case id::GetCurrentImageHeight:
        result = Variant(int32_t(m.getCurrentImageHeight()));
        break;
    case id::GetImageXpos:
        result = Variant(m.getImageXpos());
        break;
    case id::GetImageYpos:
        result = Variant(m.getImageYpos());
        break;
    case id::GetMouseXpos:
        result = Variant(m.getMouseXpos());
        break;
    case id::GetMouseYpos:
        result = Variant(m.getMouseYpos());
        break;
    case id::GetSelectionLeft:
        result = Variant(int32_t(m.getSelectionLeft()));
        break;
    case id::GetSelectionTop:
        result = Variant(int32_t(m.getSelectionTop()));
        break;
    case id::GetSelectionWidth:
        result = Variant(int32_t(m.getSelectionWidth()));
        break;
    case id::GetSelectionHeight:
        result = Variant(int32_t(m.getSelectionHeight()));
        break;
    case id::GetVertScrollBarPos:
        result = Variant(int32_t(m.getVertScrollBarPos()));
        break;
    case id::GetHorzScrollBarPos:
        result = Variant(int32_t(m.getHorzScrollBarPos()));
        break;
    case id::SaveScrollBarPos:
        m.saveScrollBarPos();
        break;
    case id::RestoreScrollBarPos:
        m.restoreScrollBarPos();
        break;
    case id::SetScrollBarPos:
        m.setScrollBarPos(args.i4(0), args.i4(1));
        break;
    case id::Rotate90:
        m.rotate90();
        break;
    case id::Rotate180:
        m.rotate180();
        break;
    case id::Rotate270:
        m.rotate270();
        break;
    case id::Flip:
        m.flip(args.boolean(0));
        break;
    case id::AboutBox:
        if (aboutBoxHandler()) aboutBoxHandler()(m_view.data());
        break;
    default:
        return notImplemented(member);
    }
    return S_OK;
}

} // namespace lumivane

// _DLumivane dispatch: each DISPID to the model, the window on request, stock events out.
#include "component/lumivane_object.h"

#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"

#include <QMessageBox>
#include <QObject>
#include <limits>

namespace lumivane {

using automation::CallArgs;
using automation::HRESULT;
using automation::MemberInfo;
using automation::S_OK;
using automation::Variant;
using typelib::lumivane::eventId;
using typelib::lumivane::id;

LumivaneObject::LumivaneObject()
    : EventSourceObject(
        typelib::lumivane::kInterface, typelib::lumivane::kEventInterface, std::string(typelib::lumivane::kSource))
    , m_model(std::make_shared<ViewerModel>())
    , m_edits(std::make_unique<ViewerEdits>(*m_model))
    , m_saving(std::make_unique<ViewerSaving>(*m_model, *m_edits))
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
    QObject::connect(m_view, &CLumivaneCtrl::mouseDown, ctx, mouse(eventId("MouseDown")));
    QObject::connect(m_view, &CLumivaneCtrl::mouseMove, ctx, mouse(eventId("MouseMove")));
    QObject::connect(m_view, &CLumivaneCtrl::mouseUp, ctx, mouse(eventId("MouseUp")));
    QObject::connect(m_view, &CLumivaneCtrl::click, ctx, [this] { events().fire(eventId("Click"), {}); });
    QObject::connect(m_view, &CLumivaneCtrl::dblClick, ctx, [this] { events().fire(eventId("DblClick"), {}); });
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

namespace {

// A load that passes the file checks replaces the image, whether or not it decodes.
bool replacesImage(const QString& path)
{
    return !path.isEmpty() && ViewerModel::IsSupportedImageFile(path) && ViewerModel::FileExists(path);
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
    case id("Align"):
        if (!put) return result = Variant(int32_t(p.align)), S_OK;
        if (!shortValue()) return automation::DISP_E_OVERFLOW;
        m.setAlign(s);
        return S_OK;
    case id("BackStyle"):
        if (!put) return result = Variant(int32_t(p.backStyle)), S_OK;
        if (!shortValue()) return automation::DISP_E_OVERFLOW;
        m.setBackStyle(s);
        return S_OK;
    case id("BorderWidth"):
        if (!put) return result = Variant(p.borderWidth), S_OK;
        m.setBorderWidth(args.r8(0));
        return S_OK;
    case id("BorderColor"):
        if (!put) return result = colour(p.borderColor), S_OK;
        m.setBorderColor(uint32_t(args.i4(0)));
        return S_OK;
    case id("ShowBorder"):
        if (!put) return result = Variant(p.showBorder), S_OK;
        m.setShowBorder(args.boolean(0));
        return S_OK;
    case id("ZoomValue"):
        if (!put) return result = Variant(p.zoomValue), S_OK;
        p.zoomValue = args.r8(0);
        return S_OK;
    case id("JpgQuality"):
        if (!put) return result = Variant(p.jpgQuality), S_OK;
        p.jpgQuality = args.i4(0);
        return S_OK;
    case id("TextFont"):
        if (!put) return result = Variant(p.textFont), S_OK;
        p.textFont = args.qtext(0);
        return S_OK;
    case id("TextBold"):
        if (!put) return result = Variant(p.textBold), S_OK;
        p.textBold = args.boolean(0);
        return S_OK;
    case id("TextColor"):
        if (!put) return result = colour(p.textColor), S_OK;
        p.textColor = uint32_t(args.i4(0));
        return S_OK;
    case id("TextItalic"):
        if (!put) return result = Variant(p.textItalic), S_OK;
        p.textItalic = args.boolean(0);
        return S_OK;
    case id("TextSize"):
        if (!put) return result = Variant(p.textSize), S_OK;
        p.textSize = args.i2(0);
        return S_OK;
    case id("TiffCompression"):
        if (!put) return result = Variant(p.tiffCompression), S_OK;
        p.tiffCompression = args.i4(0);
        return S_OK;
    case id("SelectionMode"):
        if (!put) return result = Variant(p.selectionMode), S_OK;
        m.setSelectionMode(args.boolean(0));
        return S_OK;
    case id("MovementMode"):
        if (!put) return result = Variant(p.movementMode), S_OK;
        m.setMovementMode(args.boolean(0));
        return S_OK;
    case id("VFPAlign"):
        if (!put) return result = Variant(p.vfpAlign), S_OK;
        m.setVfpAlign(args.i2(0));
        return S_OK;
    case id("ScrollBarMode"):
        if (!put) return result = Variant(p.scrollBarMode), S_OK;
        m.setScrollBarMode(args.boolean(0));
        return S_OK;
    case id("FileName"):
        if (!put) return result = Variant(p.fileName), S_OK;
        m.setFileName(args.qtext(0));
        if (replacesImage(args.qtext(0))) m_saving->imageReplaced(args.qtext(0));
        return S_OK;
    case id("SumbitUndo"):
        if (!put) return result = Variant(p.sumbitUndo), S_OK;
        p.sumbitUndo = args.boolean(0);
        return S_OK;
    case id("BackColor"):
        if (!put) return result = colour(p.backColor), S_OK;
        m.setBackColor(uint32_t(args.i4(0)));
        return S_OK;
    case id("ForeColor"):
        if (!put) return result = colour(p.foreColor), S_OK;
        m.setForeColor(uint32_t(args.i4(0)));
        return S_OK;
    case id("Enabled"):
        if (!put) return result = Variant(p.enabled), S_OK;
        m.setEnabled(args.boolean(0));
        return S_OK;
    case id("Appearance"):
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
    case id("LoadImage"):
        m.loadImage(args.qtext(0));
        if (replacesImage(args.qtext(0))) m_saving->imageReplaced(args.qtext(0));
        break;
    case id("GetWidth"):
        result = Variant(int32_t(m.getWidth()));
        break;
    case id("GetHeight"):
        result = Variant(int32_t(m.getHeight()));
        break;
    case id("ClearImage"):
        m.clearImage();
        m_saving->imageReplaced();
        break;
    case id("Undo"):
        m.undo();
        break;
    case id("GetUndo"):
        result = Variant(int32_t(m.getUndo()));
        break;
    case id("MoveXTo"):
        m.moveXTo(args.i4(0));
        break;
    case id("MoveTo"):
        m.moveTo(args.i4(0), args.i4(1));
        break;
    case id("MoveYTo"):
        m.moveYTo(args.i4(0));
        break;
    case id("ShiftX"):
        m.shiftX(args.i4(0));
        break;
    case id("ShiftY"):
        m.shiftY(args.i4(0));
        break;
    case id("Zoom"):
        m.zoom();
        break;
    case id("ZoomByOriginal"):
        m.zoomByOriginal();
        break;
    case id("ZoomToFit"):
        m.zoomToFit();
        break;
    case id("ZoomToFitByWidth"):
        m.zoomToFitByWidth();
        break;
    case id("ZoomToFitByHeight"):
        m.zoomToFitByHeight();
        break;
    case id("FitToWindow"):
        m.fitToWindow();
        break;
    case id("GetCurrentImageWidth"):
        result = Variant(int32_t(m.getCurrentImageWidth()));
        break;
    case id("GetCurrentImageHeight"):
        result = Variant(int32_t(m.getCurrentImageHeight()));
        break;
    case id("GetImageXpos"):
        result = Variant(m.getImageXpos());
        break;
    case id("GetImageYpos"):
        result = Variant(m.getImageYpos());
        break;
    case id("GetMouseXpos"):
        result = Variant(m.getMouseXpos());
        break;
    case id("GetMouseYpos"):
        result = Variant(m.getMouseYpos());
        break;
    case id("GetSelectionLeft"):
        result = Variant(int32_t(m.getSelectionLeft()));
        break;
    case id("GetSelectionTop"):
        result = Variant(int32_t(m.getSelectionTop()));
        break;
    case id("GetSelectionWidth"):
        result = Variant(int32_t(m.getSelectionWidth()));
        break;
    case id("GetSelectionHeight"):
        result = Variant(int32_t(m.getSelectionHeight()));
        break;
    case id("GetVertScrollBarPos"):
        result = Variant(int32_t(m.getVertScrollBarPos()));
        break;
    case id("GetHorzScrollBarPos"):
        result = Variant(int32_t(m.getHorzScrollBarPos()));
        break;
    case id("SaveScrollBarPos"):
        m.saveScrollBarPos();
        break;
    case id("RestoreScrollBarPos"):
        m.restoreScrollBarPos();
        break;
    case id("SetScrollBarPos"):
        m.setScrollBarPos(args.i4(0), args.i4(1));
        break;
    case id("Rotate90"):
        m.rotate90();
        break;
    case id("Rotate180"):
        m.rotate180();
        break;
    case id("Rotate270"):
        m.rotate270();
        break;
    case id("Flip"):
        m.flip(args.boolean(0));
        break;
    // ---- edits, conversions and drawing
    case id("Resize"):
    case id("VFPResize"):
        m_edits->resize(args.i4(0), args.i4(1));
        break;
    case id("Crop"):
        m_edits->crop(args.i4(0), args.i4(1), args.i4(2), args.i4(3));
        break;
    case id("ConvertImageToGrayScaled"):
        m_edits->convertImageToGrayScaled();
        break;
    case id("ConvertImageToGrayScaled2"):
        m_edits->convertImageToGrayScaled2();
        break;
    case id("ConvertImageToBlackWhite"):
        m_edits->convertImageToBlackWhite();
        break;
    case id("ConvertFrom1bpp"):
        m_edits->convertFrom1bpp();
        break;
    case id("Invert"):
        m_edits->invert();
        break;
    case id("SetGamma"):
        m_edits->setGamma(args.r8(0));
        break;
    case id("SetContrast"):
        m_edits->setContrast(args.r8(0));
        break;
    case id("SetLightness"):
        m_edits->setLightness(args.r8(0));
        break;
    case id("SetRed"):
        m_edits->setRed(args.i2(0));
        break;
    case id("SetGreen"):
        m_edits->setGreen(args.i2(0));
        break;
    case id("SetBlue"):
        m_edits->setBlue(args.i2(0));
        break;
    case id("SetSaturation"):
        m_edits->setSaturation(args.r8(0));
        break;
    case id("SetThreshold"):
        m_edits->setThreshold(args.r8(0));
        break;
    case id("Recolor"):
        m_edits->recolor(uint32_t(args.i4(0)), uint32_t(args.i4(1)));
        break;
    case id("DrawText"):
        m_edits->drawText(args.i2(0), args.i2(1), args.qtext(2));
        break;
    case id("DrawWaterMarkText"):
        m_edits->drawWaterMarkText(args.i4(0), args.i4(1), args.qtext(2));
        break;
    case id("DrawOutlineText"):
        m_edits->drawOutlineText(args.i4(0), args.i4(1), args.qtext(2));
        break;
    case id("DrawFillOutlineText"):
        m_edits->drawFillOutlineText(args.i4(0), args.i4(1), args.qtext(2), uint32_t(args.i4(3)));
        break;
    case id("DrawShadowText"):
        m_edits->drawShadowText(args.i4(0), args.i4(1), args.qtext(2), uint32_t(args.i4(3)));
        break;
    case id("DrawImage"):
        m_edits->drawImage(args.qtext(0), args.i4(1), args.i4(2), args.i4(3), args.i4(4));
        break;
    case id("DrawWaterMarkImage"):
        m_edits->drawWaterMarkImage(args.qtext(0), args.i4(1), args.i4(2), args.i4(3), args.i4(4));
        break;
    case id("DrawLogo"):
        m_edits->drawLogo(
            args.qtext(0), args.i4(1), args.i4(2), args.i4(3), args.i4(4), uint32_t(args.i4(5)), args.i4(6));
        break;
    case id("GetTextFontCount"):
        result = Variant(int32_t(m_edits->getTextFontCount()));
        break;
    case id("GetTextFont"):
        result = Variant(m_edits->getTextFont(args.i2(0)));
        break;
    case id("GetPixelColor"):
    case id("GetPixelRed"):
    case id("GetPixelGreen"):
    case id("GetPixelBlue"): {
        // What the window shows, not the image's own pixel; no window shows nothing.
        const uint32_t c
            = ViewerEdits::getPixelColor(m_view ? m_view->renderClient() : QImage(), args.i4(0), args.i4(1));
        const int shift = member.desc->id == id("GetPixelRed") ? 0
            : member.desc->id == id("GetPixelGreen")           ? 8
            : member.desc->id == id("GetPixelBlue")            ? 16
                                                               : -1;
        result = Variant(int32_t(shift < 0 ? c : (c >> shift) & 0xFF));
        break;
    }
    // ---- saving, converting and multi-frame TIFF
    case id("SaveAsBmp"):
        result = Variant(m_saving->saveAsBmp(args.qtext(0)));
        break;
    case id("SaveAsGif"):
        result = Variant(m_saving->saveAsGif(args.qtext(0)));
        break;
    case id("SaveAsJpg"):
        result = Variant(m_saving->saveAsJpg(args.qtext(0)));
        break;
    case id("SaveAsPng"):
        result = Variant(m_saving->saveAsPng(args.qtext(0)));
        break;
    case id("SaveAsTif"):
        result = Variant(m_saving->saveAsTif(args.qtext(0)));
        break;
    case id("SaveAsEmf"):
        result = Variant(m_saving->saveAsEmf(args.qtext(0)));
        break;
    case id("SaveAsWmf"):
        result = Variant(m_saving->saveAsWmf(args.qtext(0)));
        break;
    case id("ConvertToBmp"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("image/bmp")));
        break;
    case id("ConvertToJpg"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("image/jpeg")));
        break;
    case id("ConvertToGif"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("image/gif")));
        break;
    case id("ConvertToPng"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("image/png")));
        break;
    case id("ConvertToTif"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("image/tiff")));
        break;
    case id("ConvertToEmf"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("emf")));
        break;
    case id("ConvertToWmf"):
        result = Variant(m_saving->convertTo(args.qtext(0), args.qtext(1), QStringLiteral("wmf")));
        break;
    case id("SaveAsMultipageTif"):
        result = Variant(m_saving->saveAsMultipageTif(args.qtext(0)));
        break;
    case id("SaveFrame"):
        result = Variant(m_saving->saveFrame(args.qtext(0), args.boolean(1)));
        break;
    case id("GetFrameCount"):
        result = Variant(int32_t(m_saving->getFrameCount(args.qtext(0))));
        break;
    case id("LoadFrame"): {
        const QString path = args.qtext(0);
        const int page = args.i4(1);
        if (page >= 1 && m_saving->getFrameCount(path) >= page) {
            m.loadImage(path, page - 1);
            m_saving->imageReplaced(path);
        }
        break;
    }
    case id("ExportFrame"):
        result = Variant(m_saving->exportFrame(args.qtext(0), args.qtext(1), args.qtext(2), args.i4(3)));
        break;
    case id("GetTifColorDepth"):
        result = Variant(int32_t(m_saving->getTifColorDepth(args.qtext(0))));
        break;
    case id("GetTifCompression"):
        result = Variant(m_saving->getTifCompression(args.qtext(0)));
        break;
    case id("SetImageDescription"):
        m_saving->setImageText(gdiplus::PropertyTag::ImageDescription, args.qtext(0));
        break;
    case id("SetImageCopyright"):
        m_saving->setImageText(gdiplus::PropertyTag::Copyright, args.qtext(0));
        break;
    case id("SetImageEquipMake"):
        m_saving->setImageText(gdiplus::PropertyTag::EquipMake, args.qtext(0));
        break;
    case id("SetImageEquipModel"):
        m_saving->setImageText(gdiplus::PropertyTag::EquipModel, args.qtext(0));
        break;
    case id("SetImageDateTime"):
        m_saving->setImageText(gdiplus::PropertyTag::DateTime, args.qtext(0));
        break;
    case id("SetImageArtist"):
        m_saving->setImageText(gdiplus::PropertyTag::Artist, args.qtext(0));
        break;
    case id("AboutBox"):
        if (aboutBoxHandler()) aboutBoxHandler()(m_view.data());
        break;
    default:
        return notImplemented(member);
    }
    return S_OK;
}

} // namespace lumivane

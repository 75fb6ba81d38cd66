// The Lumivane control object: _DLumivane as one row per member over the model, its edits and its
// saving, the window on request, stock events out.
#include "component/lumivane_object.h"

#include "jpegdecode/jpeg_decode.h"

#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"

#include "automation/member_table.h"

#include <QMessageBox>
#include <QObject>

namespace lumivane {

using automation::CallArgs;
using automation::ExchangeMode;
using automation::HRESULT;
using automation::MemberInfo;
using automation::PropertyBag;
using automation::S_OK;
using automation::Variant;
using typelib::lumivane::eventId;
using typelib::lumivane::id;

// Edits and saving take the model by reference, so the model is built first. Output reads the
// window through a callback, so it sees the window that widget() creates later, and null before
// that.
LumivaneObject::LumivaneObject()
    : EventSourceObject(
        typelib::lumivane::kInterface, typelib::lumivane::kEventInterface, std::string(typelib::lumivane::kSource))
    , m_model(std::make_shared<ViewerModel>())
    , m_edits(std::make_unique<ViewerEdits>(*m_model))
    , m_saving(std::make_unique<ViewerSaving>(*m_model, *m_edits))
    , m_output(std::make_unique<ViewerOutput>(*m_model, [this]() -> QWidget* { return m_view.data(); }))
{
}

// Resetting the context object disconnects every window signal connected in connectView, so the
// window can no longer fire events into this half-destroyed object.
LumivaneObject::~LumivaneObject()
{
    // No event may reach this object once it is going.
    m_signalContext.reset();
    // The window is deleted here only if one was ever created through widget().
    if (CLumivaneCtrl* view = m_view.data()) {
        // Released from inside one of the window's own event handlers: the window finishes that
        // event first and goes afterwards.
        if (view->inEvent())
            view->deleteLater();
        else
            delete view;
    }
}

// One handler is shared by all objects, and the reference lets it be replaced or emptied; aboutBox
// calls whatever is stored.
std::function<void(QWidget*)>& LumivaneObject::aboutBoxHandler()
{
    // Application-modal, but the call returns at once: a host that scripts the control (or a
    // test run) is never stuck inside AboutBox. The box goes when it is closed or with the window.
    static std::function<void(QWidget*)> handler = [](QWidget* parent) {
        // The parent is the control's window, or null when no window has been created, in which
        // case the box is top-level.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About Lumivane"),
            QStringLiteral("Lumivane Control\nVersion 1.0"), QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    };
    return handler;
}

// Each extra interface handed out holds a reference taken before it is returned; ids not handled
// here go to the event source base.
void* LumivaneObject::queryExtra(const automation::Guid& iid)
{
    if (iid == automation::IID_IWidgetProvider) {
        DispatchObject::addRef();
        return static_cast<automation::IWidgetProvider*>(this);
    }
    if (iid == typelib::IID_ILumivaneBuffers) {
        DispatchObject::addRef();
        return static_cast<typelib::ILumivaneBuffers*>(this);
    }
    return EventSourceObject::queryExtra(iid);
}

// The window is created on the first request and connected at once; later calls return that same
// window.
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
    // A fresh context object replaces any earlier one, and destroying the old one drops the
    // connections made with it.
    m_signalContext = std::make_unique<QObject>();
    QObject* ctx = m_signalContext.get();
    // Builds one slot per mouse event id: button and shift go out as 16-bit values, x and y as
    // 32-bit ones, in that order.
    const auto mouse = [this](automation::DispId which) {
        return [this, which](int button, int shift, int x, int y) {
            events().fire(
                which, {Variant(int16_t(button)), Variant(int16_t(shift)), Variant(int32_t(x)), Variant(int32_t(y))});
        };
    };
    QObject::connect(m_view, &CLumivaneCtrl::mouseDown, ctx, mouse(eventId("MouseDown")));
    QObject::connect(m_view, &CLumivaneCtrl::mouseMove, ctx, mouse(eventId("MouseMove")));
    QObject::connect(m_view, &CLumivaneCtrl::mouseUp, ctx, mouse(eventId("MouseUp")));
    // Click and DblClick carry no arguments.
    QObject::connect(m_view, &CLumivaneCtrl::click, ctx, [this] { events().fire(eventId("Click"), {}); });
    QObject::connect(m_view, &CLumivaneCtrl::dblClick, ctx, [this] { events().fire(eventId("DblClick"), {}); });
}

void LumivaneObject::exchange(PropertyBag& bag, ExchangeMode mode)
{
    // Load and other non-save modes may change the look, so the window is repainted afterwards; a
    // save changes nothing shown.
    exchangeProperties(m_model->properties(), bag, mode);
    if (mode != ExchangeMode::Save && m_view) m_view->invalidate();
}

// ---- the members that need the object itself

namespace {

// A load that passes the file checks replaces the image, whether or not it decodes.
bool replacesImage(const QString& path)
{
    // A path must be non-empty, of a supported image type and present on disk; only then does
    // saving hear of the new image.
    return !path.isEmpty() && ViewerModel::IsSupportedImageFile(path) && ViewerModel::FileExists(path);
}

} // namespace

void LumivaneObject::putFileName(const QString& path)
{
    // The model receives the name whatever it is; saving is told of a new image only when the file
    // checks pass.
    m_model->setFileName(path);
    if (replacesImage(path)) m_saving->imageReplaced(path);
}

void LumivaneObject::loadImage(const QString& path)
{
    m_model->loadImage(path);
    if (replacesImage(path)) m_saving->imageReplaced(path);
}

void LumivaneObject::loadImageData(const QByteArray& bytes)
{
    // Data loads have no path to check, so saving is told of a replacement on every call.
    m_model->loadImageData(bytes);
    m_saving->imageReplaced();
}

void LumivaneObject::loadImageDecoded(const QByteArray& bytes, QImage decoded)
{
    // The decoded image goes to the model by pointer; it lives in this frame only until the call
    // returns.
    m_model->loadImageData(bytes, &decoded);
    m_saving->imageReplaced();
}

bool LumivaneObject::saveImageData(const QString& extension, QByteArray& out)
{
    return m_saving->saveAsData(extension, out);
}

bool LumivaneObject::saveImageDataCoded(const QString& extension, QByteArray& out, jpegdecode::Coefficients& units)
{
    // A save that is no JPEG written straight leaves nothing of an earlier one.
    units = {};
    // With units emptied first, a save that writes no JPEG coefficients leaves an empty result,
    // not the previous call's.
    return m_saving->saveAsData(extension, out, &units);
}

void LumivaneObject::clearImage()
{
    m_model->clearImage();
    m_saving->imageReplaced();
}

void LumivaneObject::loadFrame(const QString& path, int32_t page)
{
    // The caller's page is 1-based and the model's 0-based, so page 1 loads frame 0; a page below
    // 1 does nothing, and saving hears of the frame only if the model reports success.
    if (page >= 1 && m_model->loadFrame(path, page - 1)) m_saving->imageReplaced(path);
}

int32_t LumivaneObject::pixelColor(int32_t x, int32_t y, int shift) const
{
    // What the window shows, not the image's own pixel; no window shows nothing.
    const uint32_t c = ViewerEdits::getPixelColor(m_view ? m_view->renderClient() : QImage(), x, y);
    // A negative shift returns the whole value; otherwise one byte, so for 0x00332211 a shift of 8
    // gives 0x22 and a shift of 16 gives 0x33.
    return int32_t(shift < 0 ? c : (c >> shift) & 0xFF);
}

void LumivaneObject::aboutBox()
{
    // An emptied handler makes AboutBox do nothing.
    if (aboutBoxHandler()) aboutBoxHandler()(m_view.data());
}

// ---- the rows of _DLumivane

namespace {

// The enumerated properties are shorts in the model (TiffCompression a long); these name them as
// the type table does. A value beyond 16 bits fails with "Overflow", as a short would.
enum class ImageAlign : int16_t {};
// Like ImageAlign, these enums have no enumerators; they only give the value a distinct type for
// its row.
enum class BackStyle : int16_t {};
enum class Appearance : int16_t {};
enum class TiffCompression : int32_t {};

ImageAlign alignOf(Properties& p)
{
    // The short is read as the named type; setAlign narrows it back to 16 bits for the model.
    return ImageAlign(p.align);
}
void setAlign(ViewerModel& m, ImageAlign v)
{
    m.setAlign(int16_t(v));
}
BackStyle backStyleOf(Properties& p)
{
    return BackStyle(p.backStyle);
}
void setBackStyle(ViewerModel& m, BackStyle v)
{
    m.setBackStyle(int16_t(v));
}
Appearance appearanceOf(Properties& p)
{
    return Appearance(p.appearance);
}
void setAppearance(ViewerModel& m, Appearance v)
{
    m.setAppearance(int16_t(v));
}
TiffCompression tiffCompressionOf(Properties& p)
{
    return TiffCompression(p.tiffCompression);
}
void setTiffCompression(Properties& p, TiffCompression v)
{
    // TiffCompression is written straight into the properties with no model setter, so nothing
    // else is notified of the change.
    p.tiffCompression = int32_t(v);
}

// Members whose table types differ from the edit's own: colours passed as longs, shorts.
void recolor(ViewerEdits& e, int32_t originalColor, int32_t newColor)
{
    // The cast keeps the bits, so a colour passed as -1 reaches the edit as 0xFFFFFFFF.
    e.recolor(uint32_t(originalColor), uint32_t(newColor));
}
void drawText(ViewerEdits& e, int16_t x, int16_t y, const QString& text)
{
    // The row's types are shorts; they widen to whatever drawText takes.
    e.drawText(x, y, text);
}
void drawFillOutlineText(ViewerEdits& e, int32_t x, int32_t y, const QString& text, int32_t fillColor)
{
    e.drawFillOutlineText(x, y, text, uint32_t(fillColor));
}
void drawShadowText(ViewerEdits& e, int32_t x, int32_t y, const QString& text, int32_t shadowColor)
{
    e.drawShadowText(x, y, text, uint32_t(shadowColor));
}
void drawLogo(ViewerEdits& e, const QString& path, int32_t left, int32_t top, int32_t width, int32_t height,
    int32_t transparencyColor, int32_t transparencyLevel)
{
    e.drawLogo(path, left, top, width, height, uint32_t(transparencyColor), transparencyLevel);
}
QString getTextFont(ViewerEdits& e, int16_t index)
{
    return e.getTextFont(index);
}
template <automation::MemberName Format>
bool convertTo(ViewerSaving& s, const QString& source, const QString& destination)
{
    // The format string is passed as it is written, so the emf and wmf rows pass "emf" and "wmf",
    // not MIME types.
    return s.convertTo(source, destination, QString::fromLatin1(Format.view().data(), qsizetype(Format.view().size())));
}
template <uint32_t Tag> void setImageText(ViewerSaving& s, const QString& text)
{
    // The tag is fixed per row at compile time, so each SetImage row writes one fixed property.
    s.setImageText(Tag, text);
}
template <int Shift> int32_t pixel(LumivaneObject& o, int32_t x, int32_t y)
{
    // Each pixel row picks its byte with Shift: -1 for the whole colour, then 0, 8 and 16.
    return o.pixelColor(x, y, Shift);
}

using Rows = automation::Rows<typelib::lumivane::kMembers, LumivaneObject, Properties>;

// The saved rows come first, in the order exchangeOrder reports and the bag holds them, so moving
// one changes the saved layout. Rows naming only a Properties field, such as JpgQuality, have no
// model setter. Resize and VFPResize bind the same edit, and row names are kept exactly as
// written, spelling included.
constexpr Rows::Row kRows[] = {
    // Saved properties, in the order the bag holds them: the stock ones first.
    Rows::saved<"BackColor", &Properties::backColor, &ViewerModel::setBackColor>(),
    Rows::saved<"ForeColor", &Properties::foreColor, &ViewerModel::setForeColor>(),
    Rows::saved<"Enabled", &Properties::enabled, &ViewerModel::setEnabled>(),
    Rows::savedAs<"Appearance", &Properties::appearance, &appearanceOf, &setAppearance>(),
    Rows::savedAs<"Align", &Properties::align, &alignOf, &setAlign>(),
    Rows::saved<"VFPAlign", &Properties::vfpAlign, &ViewerModel::setVfpAlign>(),
    Rows::savedAs<"BackStyle", &Properties::backStyle, &backStyleOf, &setBackStyle>(),
    Rows::saved<"BorderColor", &Properties::borderColor, &ViewerModel::setBorderColor>(),
    Rows::saved<"BorderWidth", &Properties::borderWidth, &ViewerModel::setBorderWidth>(),
    Rows::saved<"FileName", &Properties::fileName, &LumivaneObject::putFileName>(),
    Rows::saved<"JpgQuality", &Properties::jpgQuality>(),
    Rows::saved<"MovementMode", &Properties::movementMode, &ViewerModel::setMovementMode>(),
    Rows::saved<"ScrollBarMode", &Properties::scrollBarMode, &ViewerModel::setScrollBarMode>(),
    Rows::saved<"SelectionMode", &Properties::selectionMode, &ViewerModel::setSelectionMode>(),
    Rows::saved<"ShowBorder", &Properties::showBorder, &ViewerModel::setShowBorder>(),
    Rows::saved<"SumbitUndo", &Properties::sumbitUndo>(),
    Rows::saved<"TextBold", &Properties::textBold>(),
    Rows::saved<"TextFont", &Properties::textFont>(),
    Rows::saved<"TextItalic", &Properties::textItalic>(),
    Rows::saved<"TextSize", &Properties::textSize>(),
    Rows::saved<"ZoomValue", &Properties::zoomValue>(),
    // Properties that are not saved.
    Rows::property<"TextColor", &Properties::textColor, &Properties::textColor>(),
    Rows::property<"TiffCompression", &tiffCompressionOf, &setTiffCompression>(),
    // Loading and the view.
    Rows::method<"LoadImage", &LumivaneObject::loadImage>(),
    Rows::method<"ClearImage", &LumivaneObject::clearImage>(),
    Rows::method<"GetWidth", &ViewerModel::getWidth>(),
    Rows::method<"GetHeight", &ViewerModel::getHeight>(),
    Rows::method<"Undo", &ViewerModel::undo>(),
    Rows::method<"GetUndo", &ViewerModel::getUndo>(),
    Rows::method<"MoveXTo", &ViewerModel::moveXTo>(),
    Rows::method<"MoveTo", &ViewerModel::moveTo>(),
    Rows::method<"MoveYTo", &ViewerModel::moveYTo>(),
    Rows::method<"ShiftX", &ViewerModel::shiftX>(),
    Rows::method<"ShiftY", &ViewerModel::shiftY>(),
    Rows::method<"Zoom", &ViewerModel::zoom>(),
    Rows::method<"ZoomByOriginal", &ViewerModel::zoomByOriginal>(),
    Rows::method<"ZoomToFit", &ViewerModel::zoomToFit>(),
    Rows::method<"ZoomToFitByWidth", &ViewerModel::zoomToFitByWidth>(),
    Rows::method<"ZoomToFitByHeight", &ViewerModel::zoomToFitByHeight>(),
    Rows::method<"FitToWindow", &ViewerModel::fitToWindow>(),
    Rows::method<"GetCurrentImageWidth", &ViewerModel::getCurrentImageWidth>(),
    Rows::method<"GetCurrentImageHeight", &ViewerModel::getCurrentImageHeight>(),
    Rows::method<"GetImageXpos", &ViewerModel::getImageXpos>(),
    Rows::method<"GetImageYpos", &ViewerModel::getImageYpos>(),
    Rows::method<"GetMouseXpos", &ViewerModel::getMouseXpos>(),
    Rows::method<"GetMouseYpos", &ViewerModel::getMouseYpos>(),
    Rows::method<"GetSelectionLeft", &ViewerModel::getSelectionLeft>(),
    Rows::method<"GetSelectionTop", &ViewerModel::getSelectionTop>(),
    Rows::method<"GetSelectionWidth", &ViewerModel::getSelectionWidth>(),
    Rows::method<"GetSelectionHeight", &ViewerModel::getSelectionHeight>(),
    Rows::method<"GetVertScrollBarPos", &ViewerModel::getVertScrollBarPos>(),
    Rows::method<"GetHorzScrollBarPos", &ViewerModel::getHorzScrollBarPos>(),
    Rows::method<"SaveScrollBarPos", &ViewerModel::saveScrollBarPos>(),
    Rows::method<"RestoreScrollBarPos", &ViewerModel::restoreScrollBarPos>(),
    Rows::method<"SetScrollBarPos", &ViewerModel::setScrollBarPos>(),
    Rows::method<"Rotate90", &ViewerModel::rotate90>(),
    Rows::method<"Rotate180", &ViewerModel::rotate180>(),
    Rows::method<"Rotate270", &ViewerModel::rotate270>(),
    Rows::method<"Flip", &ViewerModel::flip>(),
    // Edits, conversions and drawing.
    Rows::method<"Resize", &ViewerEdits::resize>(),
    Rows::method<"VFPResize", &ViewerEdits::resize>(),
    Rows::method<"Crop", &ViewerEdits::crop>(),
    Rows::method<"ConvertImageToGrayScaled", &ViewerEdits::convertImageToGrayScaled>(),
    Rows::method<"ConvertImageToGrayScaled2", &ViewerEdits::convertImageToGrayScaled2>(),
    Rows::method<"ConvertImageToBlackWhite", &ViewerEdits::convertImageToBlackWhite>(),
    Rows::method<"ConvertFrom1bpp", &ViewerEdits::convertFrom1bpp>(),
    Rows::method<"Invert", &ViewerEdits::invert>(),
    Rows::method<"SetGamma", &ViewerEdits::setGamma>(),
    Rows::method<"SetContrast", &ViewerEdits::setContrast>(),
    Rows::method<"SetLightness", &ViewerEdits::setLightness>(),
    Rows::method<"SetRed", &ViewerEdits::setRed>(),
    Rows::method<"SetGreen", &ViewerEdits::setGreen>(),
    Rows::method<"SetBlue", &ViewerEdits::setBlue>(),
    Rows::method<"SetSaturation", &ViewerEdits::setSaturation>(),
    Rows::method<"SetThreshold", &ViewerEdits::setThreshold>(),
    Rows::method<"Recolor", &recolor>(),
    Rows::method<"DrawText", &drawText>(),
    Rows::method<"DrawWaterMarkText", &ViewerEdits::drawWaterMarkText>(),
    Rows::method<"DrawOutlineText", &ViewerEdits::drawOutlineText>(),
    Rows::method<"DrawFillOutlineText", &drawFillOutlineText>(),
    Rows::method<"DrawShadowText", &drawShadowText>(),
    Rows::method<"DrawImage", &ViewerEdits::drawImage>(),
    Rows::method<"DrawWaterMarkImage", &ViewerEdits::drawWaterMarkImage>(),
    Rows::method<"DrawLogo", &drawLogo>(),
    Rows::method<"GetTextFontCount", &ViewerEdits::getTextFontCount>(),
    Rows::method<"GetTextFont", &getTextFont>(),
    Rows::method<"GetPixelColor", &pixel<-1>>(),
    Rows::method<"GetPixelRed", &pixel<0>>(),
    Rows::method<"GetPixelGreen", &pixel<8>>(),
    Rows::method<"GetPixelBlue", &pixel<16>>(),
    // Saving, converting and multi-frame TIFF.
    Rows::method<"SaveAsBmp", &ViewerSaving::saveAsBmp>(),
    Rows::method<"SaveAsGif", &ViewerSaving::saveAsGif>(),
    Rows::method<"SaveAsJpg", &ViewerSaving::saveAsJpg>(),
    Rows::method<"SaveAsPng", &ViewerSaving::saveAsPng>(),
    Rows::method<"SaveAsTif", &ViewerSaving::saveAsTif>(),
    Rows::method<"SaveAsEmf", &ViewerSaving::saveAsEmf>(),
    Rows::method<"SaveAsWmf", &ViewerSaving::saveAsWmf>(),
    Rows::method<"ConvertToBmp", &convertTo<"image/bmp">>(),
    Rows::method<"ConvertToJpg", &convertTo<"image/jpeg">>(),
    Rows::method<"ConvertToGif", &convertTo<"image/gif">>(),
    Rows::method<"ConvertToPng", &convertTo<"image/png">>(),
    Rows::method<"ConvertToTif", &convertTo<"image/tiff">>(),
    Rows::method<"ConvertToEmf", &convertTo<"emf">>(),
    Rows::method<"ConvertToWmf", &convertTo<"wmf">>(),
    Rows::method<"SaveAsMultipageTif", &ViewerSaving::saveAsMultipageTif>(),
    Rows::method<"SaveFrame", &ViewerSaving::saveFrame>(),
    Rows::method<"GetFrameCount", &ViewerSaving::getFrameCount>(),
    Rows::method<"LoadFrame", &LumivaneObject::loadFrame>(),
    Rows::method<"ExportFrame", &ViewerSaving::exportFrame>(),
    Rows::method<"GetTifColorDepth", &ViewerSaving::getTifColorDepth>(),
    Rows::method<"GetTifCompression", &ViewerSaving::getTifCompression>(),
    Rows::method<"SetImageDescription", &setImageText<gdiplus::PropertyTag::ImageDescription>>(),
    Rows::method<"SetImageCopyright", &setImageText<gdiplus::PropertyTag::Copyright>>(),
    Rows::method<"SetImageEquipMake", &setImageText<gdiplus::PropertyTag::EquipMake>>(),
    Rows::method<"SetImageEquipModel", &setImageText<gdiplus::PropertyTag::EquipModel>>(),
    Rows::method<"SetImageDateTime", &setImageText<gdiplus::PropertyTag::DateTime>>(),
    Rows::method<"SetImageArtist", &setImageText<gdiplus::PropertyTag::Artist>>(),
    Rows::method<"AboutBox", &LumivaneObject::aboutBox>(),
    // PDF, metadata, printing and the clipboard.
    Rows::method<"PrintImage", &ViewerOutput::printImage>(),
    Rows::method<"PrintImageBySize", &ViewerOutput::printImageBySize>(),
    Rows::method<"SavePdfPage", &ViewerSaving::savePdfPage>(),
    Rows::method<"SaveAsMultipagePdf", &ViewerSaving::saveAsMultipagePdf>(),
    Rows::method<"SaveAsPdf", &ViewerSaving::saveAsPdf>(),
    Rows::method<"GetImageDescription", &ViewerSaving::getImageDescription>(),
    Rows::method<"GetImageCopyright", &ViewerSaving::getImageCopyright>(),
    Rows::method<"GetImageEquipMake", &ViewerSaving::getImageEquipMake>(),
    Rows::method<"GetImageEquipModel", &ViewerSaving::getImageEquipModel>(),
    Rows::method<"GetImageDateTime", &ViewerSaving::getImageDateTime>(),
    Rows::method<"GetImageArtist", &ViewerSaving::getImageArtist>(),
    Rows::method<"SetPdfCreator", &ViewerSaving::setPdfCreator>(),
    Rows::method<"SetPdfDateTime", &ViewerSaving::setPdfDateTime>(),
    Rows::method<"SetPdfAuthor", &ViewerSaving::setPdfAuthor>(),
    Rows::method<"SetPdfProducer", &ViewerSaving::setPdfProducer>(),
    Rows::method<"SetPdfTitle", &ViewerSaving::setPdfTitle>(),
    Rows::method<"SetPdfSubject", &ViewerSaving::setPdfSubject>(),
    Rows::method<"SetPdfKeyword", &ViewerSaving::setPdfKeyword>(),
    Rows::method<"CopyToClipboard", &ViewerOutput::copyToClipboard>(),
    Rows::method<"CopySelectionToClipboard", &ViewerOutput::copySelectionToClipboard>(),
    Rows::method<"PrintToDefaultPrinter", &ViewerOutput::printToDefaultPrinter>(),
};

const automation::MemberTable<LumivaneObject, Properties>& memberTable()
{
    // The table is built once, on first use, from the interface and every row; a function-local
    // static is initialised only once even when threads race.
    static const automation::MemberTable<LumivaneObject, Properties> table(typelib::lumivane::kInterface, {kRows});
    return table;
}

} // namespace

const std::vector<std::string>& LumivaneObject::memberProblems()
{
    // These are the problems the table recorded while it was built; an empty list means none was
    // recorded.
    return memberTable().problems();
}

HRESULT LumivaneObject::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    // Every _DLumivane call goes through the one shared table, which picks the row for member and
    // kind.
    return memberTable().invoke(*this, member, kind, args, result);
}

void exchangeProperties(Properties& props, PropertyBag& bag, ExchangeMode mode)
{
    // The version is passed on each call, so loads and saves are tagged with kExchangeVersion.
    memberTable().exchange(props, bag, mode, kExchangeVersion);
}

std::vector<QString> exchangeOrder()
{
    std::vector<QString> names;
    // Only rows that take part in exchange are listed, in table order, which is the bag's order.
    for (const auto* row : memberTable().rows())
        if (row->exchange) names.push_back(QString::fromLatin1(row->name().data(), qsizetype(row->name().size())));
    return names;
}

} // namespace lumivane

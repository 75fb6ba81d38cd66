// The _DLumivane contract: the type table against a member list transcribed once by hand, and
// every DISPID called through the automation layer.
#include "component/lumivane_object.h"
#include "lumivane_typelib.h"
#include "test_env.h"

#include "automation/client.h"
#include "automation/component.h"

#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

using namespace automation;
namespace lv = typelib::lumivane;

namespace {

// One line per member: DISPID, name | parameters (or "property") | type, in the words of the
// interface description this control implements.
const char* const kTranscribed = R"(
0x01 Align | property | ImageAlign
0x02 BackStyle | property | BackStyle
0x03 BorderWidth | property | double
0x04 BorderColor | property | OLE_COLOR
0x05 ShowBorder | property | VARIANT_BOOL
0x06 ZoomValue | property | double
0x07 JpgQuality | property | long
0x08 TextFont | property | BSTR
0x09 TextBold | property | VARIANT_BOOL
0x0a TextColor | property | OLE_COLOR
0x0b TextItalic | property | VARIANT_BOOL
0x0c TextSize | property | short
0x0e TiffCompression | property | TiffCompression
0x0f SelectionMode | property | VARIANT_BOOL
0x10 MovementMode | property | VARIANT_BOOL
0x11 VFPAlign | property | short
0x12 ScrollBarMode | property | VARIANT_BOOL
0x13 FileName | property | BSTR
0x14 SumbitUndo | property | VARIANT_BOOL
0x15 LoadImage | FilePath BSTR | void
0x16 GetWidth | - | long
0x17 GetHeight | - | long
0x18 MoveXTo | X long | void
0x19 MoveTo | X long, Y long | void
0x1a MoveYTo | Y long | void
0x1b Zoom | - | void
0x1c ZoomByOriginal | - | void
0x1d ZoomToFit | - | void
0x1e Resize | NewWidth long, NewHeight long | void
0x1f Rotate90 | - | void
0x20 Rotate180 | - | void
0x21 Rotate270 | - | void
0x22 Flip | Vertically VARIANT_BOOL | void
0x23 PrintImage | - | VARIANT_BOOL
0x24 PrintImageBySize | Width long, Height long | VARIANT_BOOL
0x25 SaveAsBmp | FilePath BSTR | VARIANT_BOOL
0x26 SaveAsGif | FilePath BSTR | VARIANT_BOOL
0x27 SaveAsJpg | FilePath BSTR | VARIANT_BOOL
0x28 SaveAsPng | FilePath BSTR | VARIANT_BOOL
0x29 SaveAsTif | FilePath BSTR | VARIANT_BOOL
0x2a ConvertImageToGrayScaled | - | void
0x2b ConvertImageToBlackWhite | - | void
0x2c ShiftX | X long | void
0x2d ShiftY | Y long | void
0x2e ConvertToBmp | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x2f ConvertToJpg | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x30 ConvertToGif | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x31 ConvertToPng | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x32 ConvertToTif | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x33 GetPixelColor | X long, Y long | long
0x34 GetPixelRed | X long, Y long | long
0x35 GetPixelGreen | X long, Y long | long
0x36 GetPixelBlue | X long, Y long | long
0x37 DrawText | X short, Y short, Text BSTR | void
0x38 GetFrameCount | FilePath BSTR | long
0x39 LoadFrame | FilePath BSTR, Page long | void
0x3a SetGamma | Gamma double | void
0x3b Recolor | OriginalColor long, NewColor long | void
0x3c ExportFrame | SourcePath BSTR, DestinationPath BSTR, Type BSTR, Page long | VARIANT_BOOL
0x3d ConvertToEmf | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x3e ConvertToWmf | SourcePath BSTR, DestinationPath BSTR | VARIANT_BOOL
0x3f Crop | Left long, Top long, Width long, Height long | void
0x40 DrawImage | FilePath BSTR, Left long, Top long, Width long, Height long | void
0x41 Invert | - | void
0x42 SaveAsEmf | FilePath BSTR | VARIANT_BOOL
0x43 SaveAsMultipageTif | FilePath BSTR | VARIANT_BOOL
0x44 SaveAsWmf | FilePath BSTR | VARIANT_BOOL
0x45 SetContrast | Contrast double | void
0x46 SetGreen | Green short | void
0x47 SetLightness | Lightness double | void
0x48 SetRed | Red short | void
0x49 SetSaturation | Saturation double | void
0x4a GetImageXpos | - | double
0x4b GetImageYpos | - | double
0x4c GetMouseXpos | - | double
0x4d SaveFrame | FilePath BSTR, LastFrame VARIANT_BOOL | VARIANT_BOOL
0x4e SetBlue | Blue short | void
0x4f GetTextFontCount | - | long
0x50 GetTextFont | Index short | BSTR
0x51 SetThreshold | Threshold double | void
0x52 GetMouseYpos | - | double
0x53 ConvertFrom1bpp | - | void
0x54 DrawWaterMarkImage | FilePath BSTR, Left long, Top long, Width long, Height long | void
0x55 DrawWaterMarkText | X long, Y long, Text BSTR | void
0x56 DrawOutlineText | X long, Y long, Text BSTR | void
0x57 DrawFillOutlineText | X long, Y long, Text BSTR, FillColor long | void
0x58 DrawShadowText | X long, Y long, Text BSTR, ShadowColor long | void
0x59 Undo | - | void
0x5a GetUndo | - | long
0x5b SavePdfPage | FilePath BSTR, LastPage VARIANT_BOOL | VARIANT_BOOL
0x5c SaveAsMultipagePdf | FilePath BSTR | VARIANT_BOOL
0x5d SaveAsPdf | FilePath BSTR | VARIANT_BOOL
0x5e GetTifColorDepth | FilePath BSTR | long
0x5f GetTifCompression | FilePath BSTR | BSTR
0x60 GetImageDescription | - | BSTR
0x61 GetImageCopyright | - | BSTR
0x62 GetImageEquipMake | - | BSTR
0x63 GetImageEquipModel | - | BSTR
0x64 GetImageDateTime | - | BSTR
0x65 GetImageArtist | - | BSTR
0x66 SetImageDescription | Description BSTR | void
0x67 SetImageCopyright | Copyright BSTR | void
0x68 SetImageEquipMake | EquipMake BSTR | void
0x69 SetImageEquipModel | EquipModel BSTR | void
0x6a SetImageDateTime | DateTime BSTR | void
0x6b SetImageArtist | Artist BSTR | void
0x6c SetPdfCreator | Creator BSTR | void
0x6d SetPdfDateTime | DateTime BSTR | void
0x6e SetPdfAuthor | Author BSTR | void
0x6f SetPdfProducer | Producer BSTR | void
0x70 SetPdfTitle | Title BSTR | void
0x71 SetPdfSubject | Subject BSTR | void
0x72 SetPdfKeyword | Keyword BSTR | void
0x73 GetSelectionLeft | - | long
0x74 GetSelectionTop | - | long
0x75 GetSelectionWidth | - | long
0x76 GetSelectionHeight | - | long
0x77 ZoomToFitByWidth | - | void
0x78 ZoomToFitByHeight | - | void
0x79 CopyToClipboard | - | void
0x7a CopySelectionToClipboard | - | void
0x7b GetVertScrollBarPos | - | long
0x7c GetHorzScrollBarPos | - | long
0x7d SaveScrollBarPos | - | void
0x7e RestoreScrollBarPos | - | void
0x7f SetScrollBarPos | X long, Y long | void
0x80 GetCurrentImageWidth | - | long
0x81 GetCurrentImageHeight | - | long
0x82 ClearImage | - | void
0x83 ConvertImageToGrayScaled2 | - | void
0x84 DrawLogo | FilePath BSTR, Left long, Top long, Width long, Height long, TransparencyColor long, TransparencyLevel long | void
0x85 VFPResize | NewWidth long, NewHeight long | void
0x86 PrintToDefaultPrinter | - | VARIANT_BOOL
0x87 FitToWindow | - | void
)";

// Maps the type words of the transcription to the names the type table reports: BSTR becomes
// "text", VARIANT_BOOL "bool", OLE_COLOR "color", void the empty string, and every other word
// (long, double, short, ImageAlign) passes through unchanged. For example, the row "SaveAsBmp |
// FilePath BSTR | VARIANT_BOOL" expects a result type of "bool" and a parameter type of "text".
std::string typeName(const QString& described)
{
    if (described == "BSTR") return "text";
    if (described == "VARIANT_BOOL") return "bool";
    if (described == "OLE_COLOR") return "color";
    // A void result maps to the empty string, the same value the stock AboutBox entry below
    // expects for its result type.
    if (described == "void" || described == "-") return "";
    return described.toStdString();
}

// Members built in this version; every other one must answer E_NOTIMPL.
const std::set<std::string> kBuilt = {"Align", "BackStyle", "BorderWidth", "BorderColor", "ShowBorder", "ZoomValue",
    "JpgQuality", "TextFont", "TextBold", "TextColor", "TextItalic", "TextSize", "TiffCompression", "SelectionMode",
    "MovementMode", "VFPAlign", "ScrollBarMode", "FileName", "SumbitUndo", "BackColor", "ForeColor", "Enabled",
    "Appearance", "AboutBox", "LoadImage", "GetWidth", "GetHeight", "MoveXTo", "MoveTo", "MoveYTo", "Zoom",
    "ZoomByOriginal", "ZoomToFit", "Rotate90", "Rotate180", "Rotate270", "Flip", "ShiftX", "ShiftY", "GetImageXpos",
    "GetImageYpos", "GetMouseXpos", "GetMouseYpos", "Undo", "GetUndo", "GetSelectionLeft", "GetSelectionTop",
    "GetSelectionWidth", "GetSelectionHeight", "ZoomToFitByWidth", "ZoomToFitByHeight", "GetVertScrollBarPos",
    "GetHorzScrollBarPos", "SaveScrollBarPos", "RestoreScrollBarPos", "SetScrollBarPos", "GetCurrentImageWidth",
    "GetCurrentImageHeight", "ClearImage", "FitToWindow",
    // edits, conversions and drawing
    "Resize", "VFPResize", "Crop", "ConvertImageToGrayScaled", "ConvertImageToGrayScaled2", "ConvertImageToBlackWhite",
    "ConvertFrom1bpp", "Invert", "SetGamma", "SetContrast", "SetLightness", "SetRed", "SetGreen", "SetBlue",
    "SetSaturation", "SetThreshold", "Recolor", "DrawText", "DrawWaterMarkText", "DrawOutlineText",
    "DrawFillOutlineText", "DrawShadowText", "DrawImage", "DrawWaterMarkImage", "DrawLogo", "GetTextFontCount",
    "GetTextFont", "GetPixelColor", "GetPixelRed", "GetPixelGreen", "GetPixelBlue",
    // saving, converting, multi-frame TIFF and the metadata setters
    "SaveAsBmp", "SaveAsGif", "SaveAsJpg", "SaveAsPng", "SaveAsTif", "SaveAsEmf", "SaveAsWmf", "ConvertToBmp",
    "ConvertToJpg", "ConvertToGif", "ConvertToPng", "ConvertToTif", "ConvertToEmf", "ConvertToWmf",
    "SaveAsMultipageTif", "SaveFrame", "GetFrameCount", "LoadFrame", "ExportFrame", "GetTifColorDepth",
    "GetTifCompression", "SetImageDescription", "SetImageCopyright", "SetImageEquipMake", "SetImageEquipModel",
    "SetImageDateTime", "SetImageArtist",
    // PDF, metadata getters, printing and the clipboard
    "PrintImage", "PrintImageBySize", "SavePdfPage", "SaveAsMultipagePdf", "SaveAsPdf", "GetImageDescription",
    "GetImageCopyright", "GetImageEquipMake", "GetImageEquipModel", "GetImageDateTime", "GetImageArtist",
    "SetPdfCreator", "SetPdfDateTime", "SetPdfAuthor", "SetPdfProducer", "SetPdfTitle", "SetPdfSubject",
    "SetPdfKeyword", "CopyToClipboard", "CopySelectionToClipboard", "PrintToDefaultPrinter"};

// Builds a zero, false or empty-text argument of the parameter's type, so that every method in the
// table can be invoked with arguments of the right count and kind. The values are never checked,
// so any value of the right type would do.
Variant sample(VarType t)
{
    switch (t) {
    case VarType::I2:
        return Variant(int16_t(0));
    case VarType::R4:
        return Variant(0.0f);
    case VarType::R8:
        return Variant(0.0);
    case VarType::Bool:
        return Variant(false);
    case VarType::Bstr:
        return Variant("");
    default:
        // Every type not listed above, long parameters and colours included, gets a 32-bit integer
        // zero.
        return Variant(int32_t(0));
    }
}

} // namespace

// problems() lists what TypeInfo found wrong while reading a table. The loop turns each entry into
// its own failure, so a broken table is named in the output rather than shown only as a false
// EXPECT.
TEST(Contract, TablesParseCleanly)
{
    EXPECT_TRUE(TypeInfo::of(lv::kInterface).problems().empty());
    for (const std::string& p : TypeInfo::of(lv::kInterface).problems())
        ADD_FAILURE() << p;
    // For the event table only emptiness is checked, so its individual problems are not printed.
    EXPECT_TRUE(TypeInfo::of(lv::kEventInterface).problems().empty());
}

// Each transcribed row is looked up by name, then its DISPID, kind, result type and every
// parameter's name, type and by-value passing are compared. Afterwards the total member count and
// the five stock members are checked, so the table may hold nothing beyond these.
TEST(Contract, MembersMatchTheTranscription)
{
    const TypeInfo& info = TypeInfo::of(lv::kInterface);
    // trimmed() drops the newline after the opening of the raw string and the one before its
    // close. Without it, split would yield an empty first and last entry, and those would fail the
    // three-cell assertion.
    const QStringList lines = QString::fromLatin1(kTranscribed).trimmed().split('\n');
    // This count is tied to the 134 + 5 total below, so a new row means changing both numbers.
    ASSERT_EQ(lines.size(), 134);
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // For example, "0x19 MoveTo | X long, Y long | void" splits into "0x19 MoveTo", "X long, Y
        // long" and "void".
        const QStringList cells = line.split(" | ");
        ASSERT_EQ(cells.size(), 3);
        const QStringList head = cells[0].split(' ');
        bool ok = false;
        // The first word is read as hexadecimal, so "0x1a" gives 26. On malformed text ok stays
        // false and the ASSERT ends this row.
        const DispId id = DispId(head[0].toInt(&ok, 16));
        ASSERT_TRUE(ok);
        // The lookup goes by name, so a member listed under the wrong DISPID shows up as an id
        // mismatch on the next lines rather than as a missing member.
        const MemberInfo* m = info.findName(head[1].toStdString());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->desc->name, head[1].toStdString());
        EXPECT_EQ(m->desc->id, id);
        // The result type is compared for properties as well as methods; for a property it is the
        // value type.
        EXPECT_EQ(m->resultTypeName, typeName(cells[2]));
        // Property rows carry no parameter list, so the member must be of property kind and take
        // no parameters.
        if (cells[1] == "property") {
            EXPECT_EQ(m->desc->kind, kProperty);
            EXPECT_TRUE(m->params.empty());
            continue;
        }
        EXPECT_EQ(m->desc->kind, kMethod);
        // "-" stands for no parameters and yields an empty list. Otherwise, "X long, Y long"
        // splits into two entries.
        const QStringList params = cells[1] == "-" ? QStringList() : cells[1].split(", ");
        // This is an ASSERT rather than an EXPECT, so the indexed loop below never reads past the
        // end of m->params.
        ASSERT_EQ(m->params.size(), size_t(params.size()));
        for (qsizetype i = 0; i < params.size(); ++i) {
            // For example, "X long" splits into the name "X" and the type "long", and typeName
            // leaves "long" unchanged.
            const QStringList nameType = params[i].split(' ');
            EXPECT_EQ(m->params[size_t(i)].name, nameType[0].toStdString());
            EXPECT_EQ(m->params[size_t(i)].typeName, typeName(nameType[1]));
            // No transcribed parameter is passed by reference.
            EXPECT_FALSE(m->params[size_t(i)].byRef);
        }
    }
    // Besides those: the four stock properties and AboutBox, and nothing else.
    EXPECT_EQ(info.members().size(), 134u + 5u);
    // Describes one expected member that the transcription does not list; the members are found by
    // their negative DISPIDs.
    struct Stock {
        const char* name;
        DispId id;
        uint8_t kind;
        const char* type;
    };
    // Appearance passes its enumeration name as its type. AboutBox is a method whose result type
    // is empty, just as a transcribed void result becomes.
    const Stock stock[] = {{"BackColor", -501, kProperty, "color"}, {"ForeColor", -513, kProperty, "color"},
        {"Enabled", -514, kProperty, "bool"}, {"Appearance", -520, kProperty, "Appearance"},
        {"AboutBox", -552, kMethod, ""}};
    for (const Stock& s : stock) {
        SCOPED_TRACE(s.name);
        // These members are found by id, the opposite lookup to the by-name search above, so both
        // lookups get exercised.
        const MemberInfo* m = info.find(s.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->desc->name, s.name);
        EXPECT_EQ(m->desc->kind, s.kind);
        EXPECT_EQ(m->resultTypeName, s.type);
        // Every stock member must carry the kStock flag.
        EXPECT_TRUE(m->desc->flags & kStock);
    }
}

// Spot-checks enumeration values, including gaps: BackStyle goes from Horizontal at 1 to
// Dot50Percent at 13 and SolidDiamond at 53, so a table that numbered its entries in sequence
// would fail here.
TEST(Contract, EnumerationsAndEvents)
{
    const TypeInfo& info = TypeInfo::of(lv::kInterface);
    EXPECT_EQ(info.enumValue("ImageAlign", "BottomRight"), 7);
    EXPECT_EQ(info.enumValue("ImageAlign", "None"), 0);
    EXPECT_EQ(info.enumValue("TiffCompression", "CompressionNone"), 4);
    EXPECT_EQ(info.enumValue("Appearance", "Style3D"), 1);
    EXPECT_EQ(info.enumValue("BackStyle", "Solid"), 0);
    EXPECT_EQ(info.enumValue("BackStyle", "Horizontal"), 1);
    EXPECT_EQ(info.enumValue("BackStyle", "Dot50Percent"), 13);
    EXPECT_EQ(info.enumValue("BackStyle", "SolidDiamond"), 53);
    const TypeInfo& events = TypeInfo::of(lv::kEventInterface);
    // at(i) must return the events in this order, each paired with the DISPID at the same index
    // below.
    const char* order[] = {"Click", "DblClick", "MouseDown", "MouseMove", "MouseUp"};
    const DispId ids[] = {-600, -601, -605, -606, -607};
    ASSERT_EQ(events.members().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events.at(i)->desc->name, order[i]);
        EXPECT_EQ(events.at(i)->desc->id, ids[i]);
    }
    // Index 2 is MouseDown, which must take four parameters.
    EXPECT_EQ(events.at(2)->params.size(), 4u);
    // The same ProgID must appear below as the error source of unbuilt members and as the name
    // used for creation through the registry.
    EXPECT_EQ(lv::kCoClass.progId, "LUMIVANE.LumivaneCtrl.1");
    EXPECT_EQ(lv::kCoClass.libraryName, "LUMIVANELib");
}

// Every member through IDispatch: built ones succeed, the others fail with E_NOTIMPL and say so.
TEST(Contract, EveryDispIdThroughDispatch)
{
    // Replaces the AboutBox handler with a no-op, so invoking AboutBox in the loop below runs this
    // instead of the default handler.
    lumivane::LumivaneObject::aboutBoxHandler() = [](QWidget*) {};
    auto object = makeObject<lumivane::LumivaneObject>();
    const TypeInfo& info = TypeInfo::of(lv::kInterface);
    int built = 0;
    // Goes through every member of the table, the five stock ones included. Readable properties
    // are counted on the get/put path, methods only when kBuilt names them.
    for (const MemberInfo& m : info.members()) {
        const std::string name(m.desc->name);
        SCOPED_TRACE(name);
        std::vector<Variant> args;
        // Arguments are built from the declared parameter types, so each call carries the right
        // arity.
        for (const ParamInfo& p : m.params)
            args.push_back(sample(p.type));
        Variant result;
        ErrorInfo error;
        // Properties are counted without consulting kBuilt, so the final total matches only if
        // kBuilt also names every readable property.
        if (m.desc->kind & kPropGet) {
            const HRESULT get = object->invoke(m.desc->id, kInvokePropertyGet, {}, &result, &error);
            ASSERT_EQ(get, S_OK) << error.description;
            // Writes back the value just read, then reads once more; equality shows that putting a
            // value that was read leaves the property unchanged.
            std::vector<Variant> put {result};
            EXPECT_EQ(object->invoke(m.desc->id, kInvokePropertyPut, put, nullptr, &error), S_OK) << error.description;
            Variant again;
            // The HRESULT of this second get is not checked; only the value it returns is
            // compared.
            object->invoke(m.desc->id, kInvokePropertyGet, {}, &again);
            EXPECT_EQ(again, result); // putting what was read keeps it
            ++built;
            continue;
        }
        const HRESULT h = object->invoke(m.desc->id, kInvokeMethod, args, &result, &error);
        if (kBuilt.count(name)) {
            EXPECT_EQ(h, S_OK) << error.description;
            ++built;
        } else {
            // An unbuilt member must fail with E_NOTIMPL and fill ErrorInfo with a description
            // that names the member and with the control's ProgID as its source.
            EXPECT_EQ(h, E_NOTIMPL);
            EXPECT_FALSE(error.description.empty());
            EXPECT_NE(error.description.find(name), std::string::npos);
            EXPECT_EQ(error.source, "LUMIVANE.LumivaneCtrl.1");
        }
    }
    // A name in kBuilt that matches no member, or a property missing from kBuilt, makes this count
    // differ from the set's size.
    EXPECT_EQ(built, int(kBuilt.size()));
}

TEST(Contract, PropertyValuesCrossTheBoundary)
{
    auto object = makeObject<lumivane::LumivaneObject>();
    // Goes through the Dispatch client wrapper over the same object, so values are converted the
    // way a caller would see them.
    Dispatch d {ComPtr<IDispatch>(object.get())};
    d.put(lv::id("ZoomValue"), Variant("2.5")); // coerced to double
    EXPECT_EQ(d.get(lv::id("ZoomValue")).toDouble(), 2.5);
    // 0x80000005 has its high bit set, so the int32 is negative. Reading it back as uint32
    // compares the full bit pattern.
    d.put(lv::id("BorderColor"), Variant(int32_t(0x80000005)));
    EXPECT_EQ(uint32_t(d.get(lv::id("BorderColor")).toInt32()), 0x80000005u);
    // Turning SelectionMode on switches MovementMode off, which the next line checks.
    d.put(lv::id("SelectionMode"), Variant(true));
    EXPECT_FALSE(d.get(lv::id("MovementMode")).toBool());
    // A true put reads back as -1, the VARIANT_BOOL form of true.
    EXPECT_EQ(d.get(lv::id("SelectionMode")).toInt32(), -1); // VARIANT_BOOL true
    ErrorInfo error;
    std::vector<Variant> tooBig {Variant(int32_t(40000))};
    // The put is refused with DISP_E_OVERFLOW, and Align keeps the value 2 read on the next line.
    EXPECT_EQ(object->invoke(lv::id("Align"), kInvokePropertyPut, tooBig, nullptr, &error), DISP_E_OVERFLOW);
    // A fresh object reads Align 2, TextFont "Arial", SumbitUndo true and GetUndo 0.
    EXPECT_EQ(d.get(lv::id("Align")).toInt32(), 2);
    EXPECT_EQ(d.get(lv::id("TextFont")).toString(), "Arial");
    EXPECT_EQ(d.get(lv::id("SumbitUndo")).toBool(), true);
    EXPECT_EQ(d.call(lv::id("GetUndo")).toInt32(), 0);
}

TEST(Contract, CreatedThroughTheRegistry)
{
    CreateError why;
    // Registering the same library a second time must also return S_OK.
    ASSERT_EQ(registerLibrary((testenv::binDir() + "/lumivane.so").toStdString(), &why), S_OK) << why.message;
    ASSERT_EQ(registerLibrary((testenv::binDir() + "/lumivane.so").toStdString(), &why), S_OK) << why.message;
    Guid clsid;
    ASSERT_EQ(clsidFromProgId("LUMIVANE.LumivaneCtrl.1", &clsid), S_OK);
    EXPECT_EQ(clsid, lv::kClsid);
    // Creation by ProgID goes through the registration above. The new instance reads JpgQuality
    // 100, and with nothing loaded GetWidth returns 0.
    Dispatch d = Dispatch::create("LUMIVANE.LumivaneCtrl.1");
    EXPECT_EQ(d.get(lv::id("JpgQuality")).toInt32(), 100);
    EXPECT_EQ(d.call(lv::id("GetWidth")).toInt32(), 0);
    // Nothing loaded: the call goes through and answers FALSE, writing nothing.
    const QString pdf = testenv::makeTempDir("registry_pdf") + "/empty";
    EXPECT_FALSE(d.call(lv::id("SaveAsPdf"), {Variant(pdf.toStdString())}).toBool());
    EXPECT_FALSE(QFileInfo::exists(pdf) || QFileInfo::exists(pdf + ".pdf"));
    // The created object must expose a non-null widget through IWidgetProvider, and an event
    // source whose event interface is _DLumivaneEvents.
    auto widgets = d.object().query<IWidgetProvider>(IID_IWidgetProvider);
    ASSERT_TRUE(widgets);
    EXPECT_NE(widgets->widget(), nullptr);
    auto source = d.object().query<IEventSource>(IID_IEventSource);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->eventInterface()->name, "_DLumivaneEvents");

    // The property page is registered beside the control.
    ComPtr<IDispatch> page;
    // The property page is created by its own ProgID. It must expose a widget titled "General",
    // and its ProgID must resolve to kPropPageClsid.
    ASSERT_EQ(createInstance("LUMIVANE.LumivanePropPage.1", &page, &why), S_OK) << why.message;
    auto pageWidget = page.query<IWidgetProvider>(IID_IWidgetProvider);
    ASSERT_TRUE(pageWidget);
    EXPECT_EQ(pageWidget->widget()->windowTitle(), QStringLiteral("General"));
    Guid pageClsid;
    ASSERT_EQ(clsidFromProgId("LUMIVANE.LumivanePropPage.1", &pageClsid), S_OK);
    EXPECT_EQ(pageClsid, lv::kPropPageClsid);
}

TEST(Contract, EveryMemberHasExactlyOneRow)
{
    // Comparing with an empty vector rather than checking empty() makes gtest print every reported
    // problem when the check fails.
    EXPECT_EQ(lumivane::LumivaneObject::memberProblems(), std::vector<std::string> {});
}

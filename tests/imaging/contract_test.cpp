// The interface table of the image processing control against the member list as written down for
// the control's users, and the engine rows against the table.
#include "engine/member_rows.h"
#include "mirovex_typelib.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace automation;
namespace tl = typelib::mirovex;

namespace {

// The member list, one line per DISPID: "DISPID | member | arguments | result". Arguments are long
// unless a type is named.
constexpr const char* kMemberList = R"(
-523 | Picture (property get and put) | picture (put) | picture (get)
0x1 | SecondaryPicture (property get and put) | picture (put) | picture (get)
0x2 | GetSelectionBoundingRectangle | delimiter: text | text
0x3 | SelectionCount |  | long
0x4 | SelectEllipse | eLeft, eTop, eRight, eBottom | long
0x5 | SelectPixel | x, y, selected: bool | bool
0x6 | SelectionPresent | x, y | bool
0x7 | SelectRectangle | rLeft, rTop, rRight, rBottom | long
0x8 | SelectionInvert |  | bool
0x9 | SelectNone |  | bool
0xa | SelectAll |  | bool
0xb | SelectUsingGlobalMagicWand | x, y, tolerance, mode: TxMagicWandMode | long
0xc | SelectUsingLocalMagicWand | x, y, tolerance, mode: TxMagicWandMode | long
0xd | AddNoise | amount, monochrome: bool, selection: bool | bool
0xe | Antialias | selection: bool | bool
0xf | AutoCrop | R, G, B, tolerance | bool
0x10 | BlackAndWhite | threshold, selection: bool | bool
0x11 | BlackAndWhiteDithered | bias, selection: bool | bool
0x12 | Blend | amount, selection: bool | bool
0x13 | Blur | amount, selection: bool | bool
0x14 | BlurRadial | cx, cy, amount, selection: bool | bool
0x15 | BlurTangential | cx, cy, amount, selection: bool | bool
0x16 | Brightness | amount, selection: bool | bool
0x17 | BrightnessGradient | cx, cy, amount, Reverse: bool | bool
0x18 | ClampBlue | mode: TxColorClampMode, selection: bool | bool
0x19 | ClampGreen | mode: TxColorClampMode, selection: bool | bool
0x1a | ClampRed | mode: TxColorClampMode, selection: bool | bool
0x1b | ClearPicture | R, G, B | bool
0x1c | ClearSecondaryPicture |  | bool
0x1d | ColorEmboss | direction: TxEmbossDirection, selection: bool | bool
0x1e | ColorFill | R, G, B, selection: bool | bool
0x1f | Colorize | R, G, B, selection: bool | bool
0x20 | Convolution3x3 | c11: single, c12: single, c13: single, c21: single, c22: single, c23: single, c31: single, c32: single, c33: single, divisor: single, bias, selection: bool | bool
0x21 | Contrast | amount, selection: bool | bool
0x22 | GetHistogram | selection: bool, delimiter: text | text
0x23 | CropPicture | cLeft, cTop, cRight, cBottom | bool
0x24 | Decrypt | password: text | bool
0x25 | DrawGrid | gridsize, continuous: bool, selection: bool | bool
0x26 | Emboss | direction: TxEmbossDirection, amount, bias, monochrome: bool, selection: bool | bool
0x27 | Encrypt | password: text | bool
0x28 | EnhanceEdge | selection: bool | bool
0x29 | ErodeBorder | size, R, G, B | bool
0x2a | Explode | cx, cy, amount | bool
0x2b | FalseColor | Rinitial, Rfinal, Ginitial, Gfinal, Binitial, Bfinal, selection: bool | bool
0x2c | fi_FileConvert | fiDLL: text, infile: text, outfile: text, outformat: TxImageFileFormat | bool
0x2d | fi_FileLoad | fiDLL: text, filename: text | bool
0x2e | fi_FileSave | fiDLL: text, filename: text, outformat: TxImageFileFormat | bool
0x2f | FishEye | R, G, B | bool
0x30 | Flip |  | bool
0x31 | Frame | size, outerR, outerG, outerB, innerR, innerG, innerB | bool
0x32 | Gamma | R: single, G: single, B: single, selection: bool | bool
0x33 | GetBlue | colorref | long
0x34 | GetColorCount |  | long
0x35 | GetGreen | colorref | long
0x36 | GetRed | colorref | long
0x37 | GetFileChecksum | filename: text | text
0x38 | GetHistogramEx | selection: bool, delimiter: text, filename: text | bool
0x39 | PasteIntoImage | x, y | bool
0x3a | GetPictureHeight |  | long
0x3b | GetPictureWidth |  | long
0x3c | GetPictureHandle |  | ulong
0x3d | GetSecondaryPictureHandle |  | ulong
0x3e | GetVersion |  | text
0x3f | ColorGradient | cx, cy, R, G, B | bool
0x40 | Concatenate | edge: TxConcatenationEdge, R, G, B | bool
0x41 | Grayscale | mode: TxGrayscaleMode, selection: bool | bool
0x42 | HighPass | version: TxHighPassVersion, selection: bool | bool
0x43 | Implode | cx, cy, amount, R, G, B | bool
0x44 | LogicalOperation | operation: TxLogicalOperation, clipped: bool, selection: bool | bool
0x45 | Loupe | cx, cy, radius, strength | bool
0x46 | LowPass | version: TxLowPassVersion, selection: bool | bool
0x47 | MaskNotSelected | maskR, maskG, maskB | bool
0x48 | MaskSelected | maskR, maskG, maskB | bool
0x49 | Maximum | blockshape: TxBlockShape, blocksize, selection: bool | bool
0x4a | Melt | selection: bool | bool
0x4b | Minimum | blockshape: TxBlockShape, blocksize, selection: bool | bool
0x4c | Mosaic | cellWidth, cellHeight, selection: bool | bool
0x4d | MosaicConcentric | cx, cy, size | bool
0x4e | Negative | R: bool, G: bool, B: bool, selection: bool | bool
0x4f | OilPainting | blocksize, selection: bool | bool
0x50 | PaintOnCanvas | canvasWidth, canvasHeight, imageLeft, imageTop, canvasRed, canvasGreen, canvasBlue, shadowXoffset, shadowYoffset, shadowBlur, shadowRed, shadowGreen, shadowBlue | bool
0x51 | PasteAsNew |  | bool
0x52 | CopyToClipboardAll |  | bool
0x53 | PerspectiveHorizontal | amount, R, G, B | bool
0x54 | PerspectiveVertical | amount, R, G, B | bool
0x55 | Pinch | cx, cy, amount, R, G, B | bool
0x56 | Posterize | Rbits, Gbits, Bbits, selection: bool | bool
0x57 | Punch | cx, cy, amount | bool
0x58 | Reflect | mode: TxReflectionMode | bool
0x59 | RGBAdd | R, G, B, clipped: bool, selection: bool | bool
0x5a | RGBMix | Rr: single, Rg: single, Rb: single, Gr: single, Gg: single, Gb: single, Br: single, Bg: single, Bb: single, clipped: bool, selection: bool | bool
0x5b | RGBMultiply | R: single, G: single, B: single, clipped: bool, selection: bool | bool
0x5c | ReplaceColor | oldR, oldG, oldB, newR, newG, newB, tolerance, mode: TxColorReplaceMode, selection: bool | bool
0x5d | Resample | filter: TxResamplingFilter | bool
0x5e | ResizePicture | newWidth, newHeight, filter: TxResamplingFilter | bool
0x5f | Reverse |  | bool
0x60 | RotatePicture | cx, cy, angle: single, R, G, B | bool
0x61 | RotatePictureEx | angle: single, R, G, B | bool
0x62 | Rotate90 |  | bool
0x63 | Rotate180 |  | bool
0x64 | Rotate270 |  | bool
0x65 | Saturation | amount, selection: bool | bool
0x66 | SaturationGradient | cx, cy, amount, Reverse: bool | bool
0x67 | Scramble | tileWidth, tileHeight | bool
0x68 | SelectionShowHide | solid: bool | bool
0x69 | SetPictureHandle | handle: ulong | bool
0x6a | SetSecondaryPictureHandle | handle: ulong | bool
0x6b | Sharpen | selection: bool | bool
0x6c | SineWave | amplitudeX, amplitudeY, frequencyX: single, frequencyY: single, R, G, B | bool
0x6d | SkewHorizontally | angle: single, R, G, B | bool
0x6e | SkewVertically | angle: single, R, G, B | bool
0x6f | SoftenLess | selection: bool | bool
0x70 | SoftenMore | selection: bool | bool
0x71 | Solarize | Rthreshold, Gthreshold, Bthreshold, Reverse: bool, selection: bool | bool
0x72 | SpecialFilter | filter: TxSpecialFilter, bias, selection: bool | bool
0x73 | Spray | amount, selection: bool | bool
0x74 | SwapChannels | mode: TxChannelSwapMode, selection: bool | bool
0x75 | Texture | amount, mode: TxTextureMode, selection: bool | bool
0x76 | Tile | sourceLeft, sourceTop, sourceRight, sourceBottom | bool
0x77 | TileEx | sourceWidth, sourceHeight | bool
0x78 | Tint | R, G, B, selection: bool | bool
0x79 | Twirl | cx, cy, angle | bool
0x7a | TwirlEx | cx, cy, angle, R, G, B | bool
0x7b | Twist | cx, cy, amount, R, G, B | bool
0x7c | UndoLoad | filename: text | bool
0x7d | UndoSave | filename: text | bool
0x7f | FadeBorder | size, R, G, B | bool
0x80 | IrregularBorder | size, R, G, B | bool
0x81 | Sepia | selection: bool | bool
0x82 | SepiaEx | amount, selection: bool | bool
0x83 | ContrastGradient | cx, cy, amount, Reverse: bool | bool
0x84 | Blobs | blobWidth, blobHeight, selection: bool | bool
0x85 | BlurGradient | cx, cy, amount, Reverse: bool | bool
0x86 | ExtractIntensityRange | lower, upper, maskR, maskG, maskB | bool
0x87 | HistogramStretch | selection: bool | bool
0x88 | RandomColumnShear | amount, R, G, B | bool
0x89 | RandomRowShear | amount, R, G, B | bool
0x8a | RefreshImageData |  | bool
0x8b | Scroll | amountX, amountY | bool
0x8c | SelectIntensityRange | lower, upper | long
0x8d | BlendEx | mode: TxLayerBlendMode, amount, selection: bool | bool
0x8e | ColorThreshold | loR, loG, loB, hiR, hiG, hiB, hitR, hitG, hitB, missR, missG, missB, selection: bool | bool
0x8f | GetPixelRGB | x, y, delimiter: text | text
0x90 | CopyToClipboardSelection |  | bool
0x91 | Wind | amount, direction: single, selection: bool | bool
0x92 | Compress | mapping: TxMappingFunction, selection: bool | bool
0x93 | InitiateAction (hidden) |  | none
0x94 | PixelsInColumns | startColumn, stopColumn, step, loR, loG, loB, hiR, hiG, hiB, separator: text | text
0x95 | PixelsInRows | startRow, stopRow, step, loR, loG, loB, hiR, hiG, hiB, separator: text | text
0x96 | ColorThresholdEx | colorRangesCSV: text, hitR, hitG, hitB, missR, missG, missB, selection: bool | bool
0x97 | SelectPolygon | polygonCSV: text | long
0x98 | CopyToClipboardSelectionMasked | maskR, maskG, maskB | bool
0x99 | PasteIntoImageMasked | x, y, maskR, maskG, maskB, tolerance | bool
0x9a | DeInterlaceColumns | odd: bool | bool
0x9b | DeInterlaceRows | odd: bool | bool
0x9c | FuzzyMask | R, G, B | bool
0x9d | FrameEx | Reverse: bool | bool
0x9e | FrameExEx |  | bool
0x9f | ColorCorrect | blackR, blackG, blackB, whiteR, whiteG, whiteB, selection: bool | bool
0xa0 | Curves | redCSV: text, greenCSV: text, blueCSV: text, selection: bool | bool
0xa1 | DisplaceColumns | distancesCSV: text, R, G, B | bool
0xa2 | DisplaceRows | distancesCSV: text, R, G, B | bool
)";

// One line per enumeration, "Name: constants". The Enumerations test requires these lines to
// appear in the same order as tl::kEnums. It also requires each constant's value to be its
// zero-based position in the line, so mwHue in TxMagicWandMode must equal 3.
const char* kEnumList = R"(
TxMagicWandMode: mwRGB, mwWeightedIntensity, mwIntensity, mwHue
TxColorClampMode: ccWeak, ccAverage, ccStrong
TxEmbossDirection: edNorth, edNorthEast, edEast, edSouthEast, edSouth, edSouthWest, edWest, edNorthWest
TxImageFileFormat: ffBMP_1BPP_DITHER, ffBMP_1BPP_THRESHOLD, ffBMP_8BPP, ffBMP_16BPP, ffBMP_24BPP, ffBMP_32BPP, ffGIF, ffICO, ffJPG_AVERAGE, ffJPG_BAD, ffJPG_GOOD, ffJPG_NORMAL, ffJPG_VERYGOOD, ffPBM, ffPGM, ffPNG, ffPPM, ffTGA, ffTIF_ADOBEDEFLATE, ffTIF_DEFLATE, ffTIF_PACKBITS, ffTIF_UNCOMPRESSED, ffWBMP_DITHER, ffWBMP_THRESHOLD, ffXPM
TxGrayscaleMode: gsProportional, gsWeighted
TxHighPassVersion: hp1, hp2, hp3
TxLogicalOperation: loABSDIFF, loAND, loDIFF, loMAX, loMIN, loNAND, loNOR, loNOT, loNXOR, loOR, loSHL, loSHR, loSUM, loXOR
TxLowPassVersion: lp1, lp2, lp3, lp4, lp5
TxBlockShape: bsCircle, bsSquare
TxReflectionMode: rmTop, rmRight, rmBottom, rmLeft
TxColorReplaceMode: crDirect, crRandomized, crAveraged, crHueAveraged
TxResamplingFilter: rfNone, rfBox, rfBilinearNarrow, rfBilinearWide, rfBSpline, rfBell, rfHermite, rfGaussian
TxSpecialFilter: sfGradientE, sfGradientN, sfGradientS, sfGradientW, sfLaplace1, sfLaplace2, sfLaplace3, sfLaplaceDiagonal, sfLaplaceHorizontal, sfLaplaceVertical, sfPrewittHorizontal, sfPrewittVertical, sfShiftAndDifferenceDiagonal, sfShiftAndDifferenceHorizontal, sfShiftAndDifferenceVertical, sfSobelHorizontal, sfSobelVertical
TxChannelSwapMode: csGreenBlue, csRedBlue, csRedGreen
TxTextureMode: tmStretched, tmTiled
TxConcatenationEdge: ceLeft, ceTop, ceRight, ceBottom
TxLayerBlendMode: lbAdditive, lbAverage, lbBurn, lbDarken, lbDifference, lbDodge, lbExclusion, lbHardLight, lbLighten, lbMultiply, lbOverlay, lbScreen, lbSoftLight, lbSubtractive
TxMappingFunction: mfSQRT, mfLOG
)";

// One parsed line of kMemberList, kept in the form the interface table reports so the two can be
// compared field by field.
struct ListedMember {
    DispId id;
    QString name;
    // True only for the "property get and put" entries, which skip argument parsing.
    bool property;
    bool hidden;
    // paramNames and paramTypes are parallel lists: entry k of each describes the same argument.
    QStringList paramNames;
    QStringList paramTypes;
    // Empty when the list says "none", otherwise the listed result word such as "long" or "text".
    QString result;
};

// Returns the members in list order, which is the order the first test checks against
// tl::kMembers. Splitting on newlines with SkipEmptyParts drops the blank lines at the start and
// end of the raw string. Each remaining line must split on '|' into exactly four cells. A line
// that does not split that way is reported as a failure and left out, so the size assertion in the
// first test then also fails.
std::vector<ListedMember> listedMembers()
{
    std::vector<ListedMember> out;
    for (const QString& line : QString::fromLatin1(kMemberList).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('|'));
        EXPECT_EQ(cells.size(), 4) << line.toStdString();
        if (cells.size() != 4) continue;
        ListedMember m;
        const QString id = cells[0].trimmed();
        bool ok = false;
        // A "0x" prefix is read as hex after the prefix, so "0x1a" gives 26. Anything else is read
        // as decimal, so the Picture line's "-523" gives -523. A cell that fails to parse leaves
        // ok false and is reported on the next line.
        m.id = id.startsWith(QLatin1String("0x")) ? DispId(id.mid(2).toInt(&ok, 16)) : DispId(id.toInt(&ok));
        EXPECT_TRUE(ok) << line.toStdString();
        const QString member = cells[1].trimmed();
        // The name is the text before the first space, so "Picture (property get and put)" gives
        // "Picture" and "InitiateAction (hidden)" gives "InitiateAction".
        m.name = member.section(QLatin1Char(' '), 0, 0);
        m.property = member.contains(QLatin1String("property get and put"));
        m.hidden = member.contains(QLatin1String("(hidden)"));
        // Properties keep empty parameter lists, and their result is fixed to "picture" below. The
        // first test therefore expects the table to report no parameters for a property and does
        // not check its put-side argument.
        if (!m.property) {
            // An argument cell that is only spaces, as in "SelectionCount |  | long", splits into
            // one blank part. The isEmpty check below skips it, so that member ends up with no
            // parameters.
            for (const QString& arg : cells[2].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString a = arg.trimmed();
                if (a.isEmpty()) continue;
                // Name is the text before the colon, type the text after it, and long when there
                // is no colon. "x, y, selected: bool" therefore gives the names x, y, selected and
                // the types long, long, bool.
                m.paramNames << a.section(QLatin1Char(':'), 0, 0).trimmed();
                m.paramTypes << (a.contains(QLatin1Char(':')) ? a.section(QLatin1Char(':'), 1).trimmed()
                                                              : QStringLiteral("long"));
            }
            // "none" becomes an empty string, so a member without a result (InitiateAction) must
            // report an empty result type name in the table.
            m.result = cells[3].trimmed() == QLatin1String("none") ? QString() : cells[3].trimmed();
        } else {
            m.result = QStringLiteral("picture");
        }
        out.push_back(m);
    }
    return out;
}

} // namespace

// Compares the parsed list with tl::kMembers index by index, so the table must hold the members in
// exactly the list's order. Name, DISPID, kind and hidden flag come from the member descriptor.
// Parameters and result come from the interface's TypeInfo, looked up by DISPID.
TEST(ImagingContract, InterfaceTableMatchesTheMemberList)
{
    const std::vector<ListedMember> listed = listedMembers();
    // Asserted before the loop so that indexing tl::kMembers with the list's index cannot run past
    // the table.
    ASSERT_EQ(listed.size(), std::size(tl::kMembers));
    for (size_t i = 0; i < listed.size(); ++i) {
        const ListedMember& l = listed[i];
        const MemberDesc& d = tl::kMembers[i];
        SCOPED_TRACE(l.name.toStdString());
        EXPECT_EQ(QString::fromLatin1(d.name.data(), int(d.name.size())), l.name);
        EXPECT_EQ(d.id, l.id);
        // The descriptor's kind is compared as uint8_t, so the expected constant is cast to the
        // same width.
        EXPECT_EQ(d.kind, l.property ? uint8_t(kProperty) : uint8_t(kMethod));
        EXPECT_EQ((d.flags & kHidden) != 0, l.hidden);

        const MemberInfo* info = TypeInfo::of(tl::kInterface).find(d.id);
        // An ASSERT here ends the whole test at the first member the TypeInfo cannot find, because
        // the lines after it dereference info.
        ASSERT_NE(info, nullptr);
        // Asserted so that the loop below never indexes info->params past its end.
        ASSERT_EQ(int(info->params.size()), l.paramNames.size());
        for (int k = 0; k < l.paramNames.size(); ++k) {
            EXPECT_EQ(QString::fromStdString(info->params[k].name), l.paramNames[k]);
            EXPECT_EQ(QString::fromStdString(info->params[k].typeName), l.paramTypes[k]);
            // Every listed argument must be passed by value and be required; the member list has
            // no notation for either case.
            EXPECT_FALSE(info->params[k].byRef);
            EXPECT_FALSE(info->params[k].optional);
        }
        EXPECT_EQ(QString::fromStdString(info->resultTypeName), l.result);
    }
    // DISPIDs: Picture, then 0x1 to 0xA2 with 0x7E unused.
    std::set<DispId> ids;
    // Collecting the ids in a set makes a duplicate DISPID visible: with 162 members in the table,
    // a set size of 162 means all of them differ.
    for (const MemberDesc& d : tl::kMembers)
        ids.insert(d.id);
    // 162 is Picture plus 0x1 through 0xA2 (162 values) minus the unused 0x7E: 1 + 162 - 1.
    EXPECT_EQ(ids.size(), 162u);
    // The Picture id is checked through its named constant, which must match the -523 parsed from
    // the first list line for the per-member comparison above to have passed.
    EXPECT_TRUE(ids.count(DISPID_PICTURE));
    EXPECT_FALSE(ids.count(0x7E));
    for (DispId id = 0x1; id <= 0xA2; ++id)
        if (id != 0x7E) {
            EXPECT_TRUE(ids.count(id)) << id;
        }
}

// Building TypeInfo for the interface and event tables must record no problems. Only the first
// problem is printed on failure. The coclass must point at the same two interface objects and
// carry the registration identity given here.
TEST(ImagingContract, TablesParseWithoutProblems)
{
    const TypeInfo& iface = TypeInfo::of(tl::kInterface);
    EXPECT_TRUE(iface.problems().empty()) << (iface.problems().empty() ? "" : iface.problems().front());
    const TypeInfo& events = TypeInfo::of(tl::kEventInterface);
    EXPECT_TRUE(events.problems().empty()) << (events.problems().empty() ? "" : events.problems().front());
    EXPECT_EQ(tl::kCoClass.progId, "MirovexLib.Mirovex");
    EXPECT_EQ(tl::kCoClass.defaultInterface, &tl::kInterface);
    EXPECT_EQ(tl::kCoClass.eventInterface, &tl::kEventInterface);
    EXPECT_EQ(tl::kCoClass.versionMajor, 6);
    EXPECT_EQ(tl::kCoClass.versionMinor, 3);
    EXPECT_EQ(tl::kCoClass.clsid, guid("{BA5D1C4B-58CA-4B2A-ABA6-814BE43E3242}"));
    EXPECT_EQ(tl::kCoClass.libid, guid("{F63F7706-A547-433D-8B29-FE4EE11B3F97}"));
    EXPECT_EQ(tl::kInterface.iid, guid("{25287F86-0EF1-4FFB-BCA3-F201E9D335BA}"));
    EXPECT_EQ(tl::kEventInterface.iid, guid("{6C537A80-D80C-4258-8034-5828E416E99C}"));
    // The member list spells the name "Blur", so looking up "blur" requires name lookup to ignore
    // case. The result is dereferenced without a null check, so a failed lookup crashes the test
    // rather than failing it.
    EXPECT_EQ(iface.findName("blur")->desc->id, 0x13);
}

// For each line of kEnumList, the enumeration name must match tl::kEnums at the same index. Each
// constant must resolve through the interface's enumValue to its position in the line.
TEST(ImagingContract, Enumerations)
{
    // SkipEmptyParts drops the blank first and last lines of the raw string, so the count equals
    // the number of enumerations.
    const QStringList lines = QString::fromLatin1(kEnumList).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(size_t(lines.size()), std::size(tl::kEnums));
    const TypeInfo& iface = TypeInfo::of(tl::kInterface);
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = lines[i].section(QLatin1Char(':'), 0, 0);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(QString::fromLatin1(tl::kEnums[i].name.data(), int(tl::kEnums[i].name.size())), name);
        // Text after the first colon, split on commas and trimmed per constant. For
        // "TxMappingFunction: mfSQRT, mfLOG" this gives mfSQRT = 0 and mfLOG = 1.
        const QStringList constants = lines[i].section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        for (int v = 0; v < constants.size(); ++v)
            EXPECT_EQ(iface.enumValue(name.toStdString(), constants[v].trimmed().toStdString()), v)
                << constants[v].toStdString();
    }
}

// The event rows are given inline rather than parsed. The params strings are compared verbatim, so
// "long*" marks an argument the handler can write back. The event DISPIDs skip values (0x4 to 0x8
// to 0x11), so position is checked separately: the lookup by DISPID must report the row's index in
// kEvents.
TEST(ImagingContract, Events)
{
    const struct {
        const char* name;
        DispId id;
        const char* params;
        bool hidden;
    } rows[] = {
        {"OnProgress", 0x1, "progress: long", false},
        {"OnCanResize", 0x2, "newWidth: long*, newHeight: long*, Resize: bool*", true},
        {"OnClick", 0x3, "", true},
        {"OnConstrainedResize", 0x4, "MinWidth: long*, MinHeight: long*, MaxWidth: long*, MaxHeight: long*", true},
        {"OnDblClick", 0x8, "", true},
        {"OnResize", 0x11, "", true},
    };
    // Asserted first so the loop can index tl::kEvents with the row index.
    ASSERT_EQ(std::size(tl::kEvents), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(tl::kEvents[i].name, rows[i].name);
        EXPECT_EQ(tl::kEvents[i].id, rows[i].id);
        EXPECT_EQ(tl::kEvents[i].params, rows[i].params);
        EXPECT_EQ((tl::kEvents[i].flags & kHidden) != 0, rows[i].hidden);
        // find is dereferenced without a null check, so each event id must resolve in the event
        // interface.
        EXPECT_EQ(TypeInfo::of(tl::kEventInterface).find(rows[i].id)->position, int(i));
    }
}

// Each engine row must have a distinct DISPID, belong to a member of the interface table and hold
// a call. Its signature string must equal the table's parameter type names joined with ", ".
// SelectPixel, for example, must read "long, long, bool". A member with no parameters must have an
// empty signature. Rows may cover only part of the interface; the list below names the ones that
// must exist.
TEST(ImagingContract, EngineRowsMatchTheTable)
{
    const TypeInfo& iface = TypeInfo::of(tl::kInterface);
    std::set<DispId> seen;
    for (const mirovex::MemberRow& row : mirovex::allMemberRows()) {
        SCOPED_TRACE(row.dispId());
        // insert().second is false when the DISPID was already seen, which is how a second row for
        // the same member is caught.
        EXPECT_TRUE(seen.insert(row.dispId()).second) << "two rows for one DISPID";
        const MemberInfo* info = iface.find(row.dispId());
        ASSERT_NE(info, nullptr);
        // Asserted so that a row without a callable fails the test at once rather than passing the
        // signature check.
        ASSERT_TRUE(row.call);
        // The row's C++ argument types as the table spells them, enumerations by name.
        QStringList expected;
        for (const ParamInfo& p : info->params)
            expected << QString::fromStdString(p.typeName);
        EXPECT_EQ(
            QString::fromLatin1(row.signature.data(), int(row.signature.size())), expected.join(QStringLiteral(", ")))
            << info->desc->name;
    }
    // Every member of the picture, selection and file groups has its row.
    const DispId built[]
        = {0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0x1b, 0x1c, 0x22, 0x2c, 0x2d, 0x2e, 0x33, 0x34, 0x35,
            0x36, 0x38, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x47, 0x48, 0x68, 0x69, 0x6a, 0x8a, 0x8c, 0x8f, 0x94, 0x95, 0x97};
    // Only presence is checked here; the loop above has already compared each present row's
    // signature. std::hex makes a missing id print in the same hex form as the list.
    for (DispId id : built)
        EXPECT_TRUE(seen.count(id)) << std::hex << id;
}

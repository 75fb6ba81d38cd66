// Member identifiers of the image processing control that the batch calls. Its type table lists
// members only by row, so the few the program calls are named here once; a contract test checks
// each against the table.
#pragma once

#include "automation/hresult.h"

namespace app::mirovex_id {

using automation::DispId;

inline constexpr DispId Picture = automation::DISPID_PICTURE;
inline constexpr DispId SecondaryPicture = 0x1;
inline constexpr DispId Antialias = 0xE;
inline constexpr DispId ColorEmboss = 0x1D;
inline constexpr DispId Convolution3x3 = 0x20;
inline constexpr DispId EnhanceEdge = 0x28;
inline constexpr DispId ErodeBorder = 0x29;
inline constexpr DispId fi_FileLoad = 0x2D;
inline constexpr DispId fi_FileSave = 0x2E;
inline constexpr DispId FishEye = 0x2F;
inline constexpr DispId Frame = 0x31;
inline constexpr DispId HighPass = 0x42;
inline constexpr DispId LowPass = 0x46;
inline constexpr DispId Melt = 0x4A;
inline constexpr DispId Negative = 0x4E;
inline constexpr DispId PaintOnCanvas = 0x50;
inline constexpr DispId PerspectiveHorizontal = 0x53;
inline constexpr DispId PerspectiveVertical = 0x54;
inline constexpr DispId ResizePicture = 0x5E;
inline constexpr DispId RotatePicture = 0x60;
inline constexpr DispId Sharpen = 0x6B;
inline constexpr DispId SkewHorizontally = 0x6D;
inline constexpr DispId SkewVertically = 0x6E;
inline constexpr DispId SoftenLess = 0x6F;
inline constexpr DispId SoftenMore = 0x70;
inline constexpr DispId Tint = 0x78;
inline constexpr DispId TwirlEx = 0x7A;
inline constexpr DispId Twist = 0x7B;
inline constexpr DispId FadeBorder = 0x7F;
inline constexpr DispId IrregularBorder = 0x80;
inline constexpr DispId RandomColumnShear = 0x88;
inline constexpr DispId RandomRowShear = 0x89;
inline constexpr DispId Compress = 0x92;
inline constexpr DispId FuzzyMask = 0x9C;
inline constexpr DispId FrameEx = 0x9D;
inline constexpr DispId ColorCorrect = 0x9F;

/// fi_FileSave's output format for a JPEG of very good quality (TxImageFileFormat).
inline constexpr int32_t ffJPG_VERYGOOD = 12;
/// ResizePicture's B-spline resampling filter (TxResamplingFilter).
inline constexpr int32_t rfBSpline = 4;

} // namespace app::mirovex_id

// Borders and composition: eroded, faded and irregular borders, colour-ramp and strip frames, frame
// pictures, a canvas with a drop shadow, the mask, plain and moded blends, logical operations and
// concatenation.
//
// Common rules (beyond those of engine/image_processor.h):
// - Colour triples are clamped to 0..255 each, unless an operation says otherwise.
// - A border size "2..min(width div 2, height div 2)" is clamped against the picture being worked
//   on (after it is loaded); on pictures narrower than 4 pixels the upper limit falls below 2 and the
//   clamp answers 2 or that limit, so every write is checked against the grid.
// - Operations that read SecondaryPicture answer False for an empty one before anything else and
//   read it as 24-bit, top-left aligned with the grid; a secondary of the wrong shape answers False
//   with Picture unchanged.
// - Sizes the operations create from their arguments (frames, canvases, concatenations) are at most
//   kMaxCreatedSide per side and kMaxGridPixels pixels; beyond that the answer is False.
// - Enumeration values outside their list: BlendEx mixes toward 0, LogicalOperation writes 0 where
//   the secondary reaches, Concatenate answers False.
#pragma once

#include "engine/enums.h"
#include "engine/member_rows.h"

#include <cstdint>

namespace mirovex {

class TImageProcessor;

// --- borders ---------------------------------------------------------------------------------
/// Each pixel draws up to four RandomInt(size) in turn (left, right, top, bottom test) and takes
/// the colour at the first test it fails: a ragged band about size pixels deep.
bool ErodeBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B);
/// Ring i (0..size-1) from the edge becomes source x i/size + colour x (1 - i/size).
bool FadeBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B);
/// Bands whose depth takes one RandomStep (0..size) per line: the top and bottom bands mirrored
/// left to right, then the left and right bands mirrored top to bottom.
bool IrregularBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B);

// --- frames ----------------------------------------------------------------------------------
/// The grid grows by size (1..100) on every side; ring i gets round(i x (inner - outer) / size) +
/// outer per channel, stored as its low 8 bits (the colours are not clamped).
bool Frame(TImageProcessor& p, int32_t size, int32_t outerR, int32_t outerG, int32_t outerB, int32_t innerR,
    int32_t innerG, int32_t innerB);
/// As Frame with the pixels of a one-pixel SecondaryPicture strip as the rings, outermost first
/// (innermost first with Reverse); the frame is as deep as the strip is long.
bool FrameEx(TImageProcessor& p, bool Reverse);
/// The picture becomes SecondaryPicture (at least the image's size) with the image centred on it.
bool FrameExEx(TImageProcessor& p);
/// The image on a larger canvas at (imageLeft, imageTop), over a shadow offset by shadowXoffset,
/// shadowYoffset (-100..100) and smoothed shadowBlur (0..20) times; no shadow when both offsets are 0.
bool PaintOnCanvas(TImageProcessor& p, int32_t canvasWidth, int32_t canvasHeight, int32_t imageLeft, int32_t imageTop,
    int32_t canvasRed, int32_t canvasGreen, int32_t canvasBlue, int32_t shadowXoffset, int32_t shadowYoffset,
    int32_t shadowBlur, int32_t shadowRed, int32_t shadowGreen, int32_t shadowBlue);

// --- composition with SecondaryPicture --------------------------------------------------------
/// SecondaryPicture (the image's size) is a mask: luminance 0 gives the colour, 255 keeps the
/// pixel, m between mixes t = m / 256 of the pixel with 1 - t of the colour.
bool FuzzyMask(TImageProcessor& p, int32_t R, int32_t G, int32_t B);
/// (1 - c) x base + c x layer, c = amount / 100 (0..100), where the secondary reaches.
bool Blend(TImageProcessor& p, int32_t amount, bool selection);
/// base x (1 - c) + f(base, layer) x c with f the integer formula of the mode.
bool BlendEx(TImageProcessor& p, TxLayerBlendMode mode, int32_t amount, bool selection);
/// The channel-wise operation; clipped clamps the value to 0..255, otherwise its low 8 bits are
/// kept. loNOT, loSHL and loSHR need no secondary.
bool LogicalOperation(TImageProcessor& p, TxLogicalOperation operation, bool clipped, bool selection);
/// The image and SecondaryPicture side by side (or one above the other) on a grid filled with the
/// colour; the secondary is centred along the shared edge, parts beyond the grid dropped.
bool Concatenate(TImageProcessor& p, TxConcatenationEdge edge, int32_t R, int32_t G, int32_t B);

/// The blend formula of a mode for one channel (a base, b layer, both 0..255); 0 for other modes.
int32_t LayerBlend(TxLayerBlendMode mode, int32_t a, int32_t b);

/// The family's member rows: one per operation, beside its declaration above.
inline constexpr MemberRow kBorderRows[] = {
    row<"Blend", &Blend>(),
    row<"ErodeBorder", &ErodeBorder>(),
    row<"Frame", &Frame>(),
    row<"Concatenate", &Concatenate>(),
    row<"LogicalOperation", &LogicalOperation>(),
    row<"PaintOnCanvas", &PaintOnCanvas>(),
    row<"FadeBorder", &FadeBorder>(),
    row<"IrregularBorder", &IrregularBorder>(),
    row<"BlendEx", &BlendEx>(),
    row<"FuzzyMask", &FuzzyMask>(),
    row<"FrameEx", &FrameEx>(),
    row<"FrameExEx", &FrameExEx>(),
};

} // namespace mirovex

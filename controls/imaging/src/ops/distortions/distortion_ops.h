// The distortions and tilings: polar distortions, the loupe, the sine wave, twirls, random shears,
// scrolling, scrambling, tiles and displacement by lists.
//
// Common rules (beyond those of engine/image_processor.h):
// - Every operation maps each output pixel to one source pixel of the grid as it was before the
//   pass (output to source). Where the mapped position is outside the grid the output pixel keeps
//   the background colour when the operation takes one (R, G, B clamped to bytes, the whole grid
//   filled first), else the value it had.
// - None honours the selection and none changes the size of the picture.
// - Centres (cx, cy) are not clamped; positions are computed in 64 bits, so any centre is safe.
// - Angles in degrees become radians with pi = 3.1415926535897932385, the product held as a single.
// - Random operations draw from engine/random.h in the order given, so a seed pins the result.
#pragma once

#include "engine/member_rows.h"

#include <cstdint>
#include <string>

namespace mirovex {

class TImageProcessor;

// --- polar distortions: (rho, theta) = polar(x - cx, cy - y); the source is (cx + u, cy - v) with
// (u, v) = cartesian(rho', theta'). -------------------------------------------------------------
/// Centre (width div 2, height div 2), rho' = rho^2 / e with e = min(width div 2, height div 2);
/// False (picture unchanged) on a picture 1 pixel wide or high, where e is 0.
bool FishEye(TImageProcessor& p, int32_t R, int32_t G, int32_t B);
/// theta' = theta + (amount x pi / 18000) x rho; amount -100..100.
bool Twist(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B);
/// rho' = (1 - r x amount / 100) x rho with r = RandomFloat() drawn for every pixel; amount 1..100.
bool Explode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount);
/// rho' = (r x amount / 100 + 1) x rho, r as for Explode.
bool Implode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B);
/// rho' = rho x (1 - exp(k rho^2)), k = -0.002 / amount (single); amount 1..100.
bool Punch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount);
/// rho' = rho x (exp(k rho^2) + 1), k as for Punch.
bool Pinch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B);

// --- other mappings ---------------------------------------------------------------------------
/// Within radius (1..250) of (cx, cy) the source is (x - cx) / f + cx (and the same in y), rounded
/// and limited to the grid, with f = strength (1..100) / distance; every pixel is written.
bool Loupe(TImageProcessor& p, int32_t cx, int32_t cy, int32_t radius, int32_t strength);
/// Source (x + round(sin(fx y) ampX), y + round(sin(fy x) ampY)); amplitudes 0..100, frequencies
/// in degrees per pixel limited to 0..100 and rounded; False for non-finite frequencies.
bool SineWave(TImageProcessor& p, int32_t amplitudeX, int32_t amplitudeY, float frequencyX, float frequencyY, int32_t R,
    int32_t G, int32_t B);
/// Within R = max(cx, width - cx, cy, height - cy) of the centre the angle grows by
/// |angle| (1 - distance / R) toward the sign of angle; farther pixels stay. Double precision.
bool Twirl(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle);
bool TwirlEx(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle, int32_t R, int32_t G, int32_t B);

// --- shifts -----------------------------------------------------------------------------------
/// Column by column a running offset f takes one RandomStep within -amount..amount (1..100);
/// output (x, y) takes source (x, y + f). Progress per column.
bool RandomColumnShear(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B);
/// The same row by row: output (x, y) takes source (x + f, y).
bool RandomRowShear(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B);
/// Source (x, y) goes to (x + amountX, y + amountY), wrapped once toward the amount's sign; a
/// destination still outside the grid is not written.
bool Scroll(TImageProcessor& p, int32_t amountX, int32_t amountY);
/// Column x (x below the list's length) takes source (x, y - d[x]); the rest is background.
/// False, nothing loaded, when an item of the comma-separated list is not an integer.
bool DisplaceColumns(TImageProcessor& p, const std::string& distancesCSV, int32_t R, int32_t G, int32_t B);
/// Row y takes source (x - d[y], y).
bool DisplaceRows(TImageProcessor& p, const std::string& distancesCSV, int32_t R, int32_t G, int32_t B);

// --- tiles ------------------------------------------------------------------------------------
/// Tiles of tileWidth (2..width div 2) x tileHeight (2..height div 2), row by row, each copied from
/// a random origin: sx = RandomInt(width - tw - 1), then sy = RandomInt(height - 1 - th) (a bound
/// below 0 draws RandomInt(0), so the tile stays where it is). False (picture unchanged) when a
/// clamped size is 0, which a 1-pixel side gives for any size asked above 1.
bool Scramble(TImageProcessor& p, int32_t tileWidth, int32_t tileHeight);
/// Copies of the block left..right-1 by top..bottom-1 (normalised, clipped to the grid) over the
/// picture; False, nothing changed, when the block is empty.
bool Tile(TImageProcessor& p, int32_t sourceLeft, int32_t sourceTop, int32_t sourceRight, int32_t sourceBottom);
/// Copies of the picture reduced by nearest pixel to sourceWidth (1..width div 2) x sourceHeight
/// (1..height div 2); False (picture unchanged) when a clamped size is 0 (a 1-pixel side).
bool TileEx(TImageProcessor& p, int32_t sourceWidth, int32_t sourceHeight);

/// The family's member rows: one per operation, beside its declaration above.
inline constexpr MemberRow kDistortionRows[] = {
    row<"Explode", &Explode>(),
    row<"FishEye", &FishEye>(),
    row<"Implode", &Implode>(),
    row<"Loupe", &Loupe>(),
    row<"Pinch", &Pinch>(),
    row<"Punch", &Punch>(),
    row<"Scramble", &Scramble>(),
    row<"SineWave", &SineWave>(),
    row<"Tile", &Tile>(),
    row<"TileEx", &TileEx>(),
    row<"Twirl", &Twirl>(),
    row<"TwirlEx", &TwirlEx>(),
    row<"Twist", &Twist>(),
    row<"RandomColumnShear", &RandomColumnShear>(),
    row<"RandomRowShear", &RandomRowShear>(),
    row<"Scroll", &Scroll>(),
    row<"DisplaceColumns", &DisplaceColumns>(),
    row<"DisplaceRows", &DisplaceRows>(),
};

} // namespace mirovex

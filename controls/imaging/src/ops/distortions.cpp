// Distortions and tiling: polar distortions, waves, shears, scrolling, scrambling and tiles. The
// kernels live in distortions/ (distortion_ops.h lists them); this file is the family's rows.
#include "ops/distortions/distortion_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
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
} // namespace

std::span<const MemberRow> distortionRows()
{
    return kRows;
}

} // namespace mirovex

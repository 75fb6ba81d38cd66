// Distortions and tiling: polar distortions, waves, shears, scrolling, scrambling and tiles. The
// kernels live in distortions/ (distortion_ops.h lists them); this file is the family's rows.
#include "ops/distortions/distortion_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    bind<&Explode>(0x2a),
    bind<&FishEye>(0x2f),
    bind<&Implode>(0x43),
    bind<&Loupe>(0x45),
    bind<&Pinch>(0x55),
    bind<&Punch>(0x57),
    bind<&Scramble>(0x67),
    bind<&SineWave>(0x6c),
    bind<&Tile>(0x76),
    bind<&TileEx>(0x77),
    bind<&Twirl>(0x79),
    bind<&TwirlEx>(0x7a),
    bind<&Twist>(0x7b),
    bind<&RandomColumnShear>(0x88),
    bind<&RandomRowShear>(0x89),
    bind<&Scroll>(0x8b),
    bind<&DisplaceColumns>(0xa1),
    bind<&DisplaceRows>(0xa2),
};
} // namespace

std::span<const MemberRow> distortionRows()
{
    return kRows;
}

} // namespace mirovex

// Clearing the upper halves of the vector registers before the maths-heavy loops.
#include "ops/distortions/map_driver.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace mirovex::distort {

namespace {
__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}
} // namespace

void clearUpperVectorState()
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zeroUpper();
}

} // namespace mirovex::distort

#else

namespace mirovex::distort {
void clearUpperVectorState() { }
} // namespace mirovex::distort

#endif

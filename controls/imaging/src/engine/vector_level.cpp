/*
 * Detects once which vector instructions the processor runs and lowers that to a cap held in a
 * relaxed atomic; the cap starts at Avx512, the highest level, so the detected level stands until
 * tests lower it.
 */
#include "engine/vector_level.h"

#include <algorithm>
#include <atomic>

#include <immintrin.h>

namespace mirovex {

namespace {

VectorLevel supported()
{
    if (__builtin_cpu_supports("avx512f")) return VectorLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return VectorLevel::Ssse3;
    return VectorLevel::Base;
}

std::atomic<VectorLevel> g_cap {VectorLevel::Avx512};

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

} // namespace

VectorLevel vectorLevel()
{
    static const VectorLevel level = supported();
    return std::min(level, g_cap.load(std::memory_order_relaxed));
}

void capVectorLevel(VectorLevel cap)
{
    g_cap.store(cap, std::memory_order_relaxed);
}

void clearUpperVectorState()
{
    static const bool avx = __builtin_cpu_supports("avx");
    // Checked once per process because vzeroupper is an AVX instruction and would fault on a
    // processor without AVX.
    if (avx) zeroUpper();
}

} // namespace mirovex

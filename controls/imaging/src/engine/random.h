// The one random generator of the engine: a process-wide 32-bit seed shared by every instance.
// The order in which an operation draws is part of its result, so every random operation draws
// from here and nowhere else.
#pragma once

#include <cstdint>

namespace mirovex {

/// The current seed.
uint32_t RandomSeed();
/// Sets the seed; tests use it to pin a sequence, scrambling to derive the stream from a key.
void SetRandomSeed(uint32_t seed);
/// Seeds from the time of day in UTC as milliseconds since midnight.
void Randomize();
/// Steps the seed (seed x 134775813 + 1) and answers the high half of n x seed: 0..n-1.
int32_t RandomInt(int32_t n);
/// Steps the seed and answers seed / 2^32, in [0, 1).
double RandomFloat();
/// r = RandomInt(a); -r when r <= a / 2, else r.
int32_t RandomOffset(int32_t a);
/// a + RandomOffset(c - b).
int32_t RandomInRange(int32_t a, int32_t b, int32_t c);
/// a plus or minus one (plus when RandomFloat() >= 0.5), clamped into [0, high].
int32_t RandomStep(int32_t a, int32_t high);
/// The same clamped into [low, high].
int32_t RandomStep(int32_t a, int32_t low, int32_t high);

} // namespace mirovex

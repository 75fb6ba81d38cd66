// The engine's random generator. Each engine instance has one of its own (the batch renders pages
// on several workers at once, and one shared seed made every draw a contended update); while one
// of its members runs, the free functions below draw from it. The order in which an operation
// draws is part of its result, so every random operation draws through here and nowhere else.
#pragma once

#include <cstdint>

namespace mirovex {

/// seed' = seed x 134775813 + 1 (mod 2^32).
struct RandomGenerator {
    static constexpr uint32_t kMultiplier = 134775813u;
    uint32_t seed = 0;

    uint32_t step() { return seed = seed * kMultiplier + 1u; }
    /// The high half of n x the stepped seed: 0..n-1.
    int32_t nextInt(int32_t n)
    {
        const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(n)) * step();
        return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
    }
    /// The stepped seed / 2^32, in [0, 1).
    double nextFloat() { return static_cast<double>(step()) * (1.0 / 4294967296.0); }
};

/// Many steps at once: seed -> seed x multiplier + increment is what `steps` calls of step()
/// do, found in O(log steps). Operations whose draws cannot change a run of pixels skip them
/// with it and stay on the sequence.
struct RandomJump {
    uint32_t multiplier = 1;
    uint32_t increment = 0;

    static RandomJump of(uint64_t steps);
    uint32_t apply(uint32_t seed) const { return seed * multiplier + increment; }
};

/// The generator the calling thread draws from: that of the engine whose member is running (see
/// RandomScope), else one of the thread's own.
RandomGenerator& ActiveRandom();

/// Makes an engine's generator the thread's active one for its lifetime.
class RandomScope {
public:
    explicit RandomScope(RandomGenerator& generator);
    ~RandomScope();
    RandomScope(const RandomScope&) = delete;
    RandomScope& operator=(const RandomScope&) = delete;

private:
    RandomGenerator* m_previous;
};

/// The time of day in UTC as milliseconds since midnight: the seed an engine starts from.
uint32_t ClockSeed();

/// The active generator's seed.
uint32_t RandomSeed();
/// Sets the active generator's seed; tests use it to pin a sequence, scrambling to derive the
/// stream from a key.
void SetRandomSeed(uint32_t seed);
/// Seeds the active generator from ClockSeed().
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

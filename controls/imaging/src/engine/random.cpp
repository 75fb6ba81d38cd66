// The engine's random generator.
#include "engine/random.h"

#include <chrono>

namespace mirovex {

namespace {
// The thread's own generator, drawn from when no engine member is running on the thread (the
// engine's tests call operations directly).
thread_local RandomGenerator t_own;
thread_local RandomGenerator* t_active = nullptr;
} // namespace

RandomJump RandomJump::of(uint64_t steps)
{
    // Square the one-step map while halving the count; fold in the maps of the set bits.
    RandomJump total;
    uint32_t a = RandomGenerator::kMultiplier, c = 1u;
    for (; steps; steps >>= 1) {
        if (steps & 1) {
            total.multiplier *= a;
            total.increment = total.increment * a + c;
        }
        c = c * (a + 1u);
        a *= a;
    }
    return total;
}

RandomGenerator& ActiveRandom()
{
    return t_active ? *t_active : t_own;
}

RandomScope::RandomScope(RandomGenerator& generator)
    : m_previous(t_active)
{
    t_active = &generator;
}

RandomScope::~RandomScope()
{
    t_active = m_previous;
}

uint32_t ClockSeed()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto msOfDay = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
    return static_cast<uint32_t>(msOfDay);
}

uint32_t RandomSeed()
{
    return ActiveRandom().seed;
}
void SetRandomSeed(uint32_t seed)
{
    ActiveRandom().seed = seed;
}

void Randomize()
{
    ActiveRandom().seed = ClockSeed();
}

int32_t RandomInt(int32_t n)
{
    return ActiveRandom().nextInt(n);
}

double RandomFloat()
{
    return ActiveRandom().nextFloat();
}

int32_t RandomOffset(int32_t a)
{
    const int32_t r = RandomInt(a);
    return static_cast<double>(r) <= static_cast<double>(a) / 2.0 ? -r : r;
}

int32_t RandomInRange(int32_t a, int32_t b, int32_t c)
{
    return a + RandomOffset(c - b);
}

int32_t RandomStep(int32_t a, int32_t high)
{
    return RandomStep(a, 0, high);
}

int32_t RandomStep(int32_t a, int32_t low, int32_t high)
{
    const int64_t next = RandomFloat() >= 0.5 ? int64_t(a) + 1 : int64_t(a) - 1;
    if (next < low) return low;
    if (next > high) return high;
    return static_cast<int32_t>(next);
}

} // namespace mirovex

// The engine's random generator.
#include "engine/random.h"

#include <atomic>
#include <chrono>

namespace mirovex {

namespace {
// Instances may work on several threads at once (the batch renders pages side by side): each step
// is one atomic update, so a thread alone still sees the sequence the seed gives.
std::atomic<uint32_t> g_seed {0};

uint32_t step()
{
    uint32_t seed = g_seed.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = seed * 134775813u + 1u;
    } while (!g_seed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next;
}
} // namespace

uint32_t RandomSeed()
{
    return g_seed.load(std::memory_order_relaxed);
}
void SetRandomSeed(uint32_t seed)
{
    g_seed.store(seed, std::memory_order_relaxed);
}

void Randomize()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto msOfDay = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
    g_seed.store(static_cast<uint32_t>(msOfDay), std::memory_order_relaxed);
}

int32_t RandomInt(int32_t n)
{
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(n)) * step();
    return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

double RandomFloat()
{
    return static_cast<double>(step()) * (1.0 / 4294967296.0);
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

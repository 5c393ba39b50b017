/*
 * Seeds the generator from the clock plus a shared counter that goes up by one per seeding, and
 * maps its 15-bit output onto an integer range.
 */
#include "include/general/link_anchor.h"
#include "include/general/random.h"

#include <ctime>

std::atomic<unsigned int>& CRandom::random_mod()
{
    static std::atomic<unsigned int> mod{static_cast<unsigned int>(std::time(nullptr))};
    return mod;
}

CRandom::CRandom()
{
    randomize();
}

void CRandom::randomize()
{
    seed = static_cast<unsigned int>(std::time(nullptr)) + random_mod().fetch_add(1, std::memory_order_relaxed);
}

void CRandom::advance(unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        step();
}

int CRandom::get(int lo, int hi)
{
    // Unsigned arithmetic: the span and the sum wrap instead of overflowing.
    const unsigned int span = static_cast<unsigned int>(hi) - static_cast<unsigned int>(lo) + 1u;
    // For -5 to 5 the span is 11: output 32767 gives 360437 >> 15 = 10, hence 5.
    return static_cast<int>(static_cast<unsigned int>(lo) + ((output() * span) >> 15));
}

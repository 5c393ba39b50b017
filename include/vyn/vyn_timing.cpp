/*
 * Turns timer ticks into the last frame's length and a running clock, both in seconds; each update
 * measures from the tick count the previous one stored.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_timing.h"

#include "include/general/timer.h"

constinit VynTiming vynTiming;

void VynTiming::initialize()
{
    ticksPerSecond = timer.getTicksPerSecond();
    delta = 0.01f;
    deltaTicks = 1;
}

void VynTiming::update()
{
    updateAt(static_cast<long long>(timer.getTimei()));
}

void VynTiming::updateAt(long long now)
{
    deltaTicks = now - lastTicks;
    lastTicks = now;
    // Without a frequency there is no time to measure.
    if (ticksPerSecond == 0)
        return;
    // 16 ticks at 1000 per second give 0.016.
    delta = static_cast<float>(static_cast<long double>(deltaTicks) / ticksPerSecond);
    clock = static_cast<float>(static_cast<long double>(now) / ticksPerSecond);
}

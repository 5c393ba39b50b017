/*
 * Checks how VynTiming turns timer ticks into a frame length and a running clock, with updateAt()
 * fed exact tick counts and update() reading the real timer.
 */
#include <gtest/gtest.h>

#include "include/general/timer.h"
#include "include/vyn/vyn_timing.h"

TEST(VynTiming, InitializeSetsTheFirstFrameLength)
{
    VynTiming timing;
    timing.initialize();
    EXPECT_FLOAT_EQ(timing.delta, 0.01f);
    EXPECT_EQ(timing.deltaTicks, 1);
    EXPECT_EQ(timing.ticksPerSecond, timer.getTicksPerSecond());
    EXPECT_EQ(timing.lastTicks, 0);
}

TEST(VynTiming, UpdatesMeasureFromTheLastUpdate)
{
    VynTiming timing;
    timing.initialize();
    long long const second = timing.ticksPerSecond;
    // The first frame spans from the timer's construction.
    timing.updateAt(3 * second);
    EXPECT_FLOAT_EQ(timing.delta, 3.0f);
    EXPECT_FLOAT_EQ(timing.clock, 3.0f);
    // The half second since the last update becomes delta, and the clock adds it up: 3 + 0.5.
    timing.updateAt(3 * second + second / 2);
    EXPECT_FLOAT_EQ(timing.delta, 0.5f);
    EXPECT_FLOAT_EQ(timing.clock, 3.5f);
    // Two updates at the same tick give a frame of length zero and leave the clock alone.
    timing.updateAt(3 * second + second / 2);
    EXPECT_FLOAT_EQ(timing.delta, 0.0f);
    EXPECT_FLOAT_EQ(timing.clock, 3.5f);
    EXPECT_EQ(timing.deltaTicks, 0);
}

TEST(VynTiming, UpdateReadsTheTimer)
{
    VynTiming timing;
    timing.initialize();
    timing.update();
    EXPECT_GT(timing.lastTicks, 0);
    EXPECT_GE(timing.delta, 0.0f);
}

// The clock and its conversions.
#include <gtest/gtest.h>

#include <cstdint>

#include "include/general/timer.h"
#include "tests/support/test_names.h"

namespace {

// Reference result for the tests. The product needs up to about 84 bits, so it is formed in 128
// bits, and the division rounds down. ticksPerSecond must not be 0. Narrowing keeps the low 64
// bits, which matters for UINT64_MAX at 1 Hz, where the conversion under test has to wrap in the
// same way.
unsigned long long exactMicroseconds(unsigned long long ticks, unsigned long long ticksPerSecond)
{
    return static_cast<unsigned long long>(static_cast<unsigned __int128>(ticks) * 1000000u / ticksPerSecond);
}

struct ConversionCase {
    char const* name;
    unsigned long long ticks;
    unsigned long long ticksPerSecond;
};

}  // namespace

class TickConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TickConversion, MicrosecondsAreExactWhereTicksTimesAMillionOverflow)
{
    auto [name, ticks, ticksPerSecond] = GetParam();
    EXPECT_EQ(ticksToMicroseconds(ticks, ticksPerSecond), exactMicroseconds(ticks, ticksPerSecond));
}

// 999 ticks at 1 GHz round down to 0. In the last row 10^14 - 1 ticks must give 999999; even the
// part below one second, times a million, passes 2^64 there, so splitting off whole seconds is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Values, TickConversion,
    ::testing::Values(ConversionCase{"Zero", 0, 1000000000ull},
                      ConversionCase{"OneAndAHalfSeconds", 1500000000ull, 1000000000ull},
                      ConversionCase{"UnderAMicrosecond", 999, 1000000000ull},
                      // ticks * 10^6 is past 2^64
                      ConversionCase{"TwoHoursAt3GHz", 3000000000ull * 7200 + 123456789, 3000000000ull},
                      ConversionCase{"LargestAt1GHz", UINT64_MAX, 1000000000ull},
                      ConversionCase{"LargestAt3579545Hz", UINT64_MAX, 3579545ull},
                      ConversionCase{"LargestAt1Hz", UINT64_MAX, 1},
                      ConversionCase{"JustUnderASecondAt100THz", 100000000000000ull - 1, 100000000000000ull}),
    TestSupport::caseName);

// Without a frequency the result is 0 instead of a division by zero.
TEST(Timer, NoFrequencyGivesZeroMicroseconds)
{
    EXPECT_EQ(ticksToMicroseconds(12345, 0), 0u);
}

TEST(Timer, ConversionsToSeconds)
{
    CTimer clock;
    ASSERT_GT(clock.getTicksPerSecond(), 0);
    EXPECT_DOUBLE_EQ(clock.toSecondsd(static_cast<unsigned long long>(clock.getTicksPerSecond())), 1.0);
    EXPECT_FLOAT_EQ(clock.toSecondsf(static_cast<unsigned long long>(clock.getTicksPerSecond()) / 4), 0.25f);
    // The net conversions take microseconds, not ticks, and need no clock object: 1500000 gives
    // 1.5 seconds.
    EXPECT_DOUBLE_EQ(CTimer::netToSecondsd(1500000), 1.5);
    EXPECT_FLOAT_EQ(CTimer::netToSecondsf(250000), 0.25f);
}

TEST(Timer, DeltasAddUpToTheTimeBetweenReadings)
{
    CTimer clock;
    unsigned long long const before = clock.getTimei();
    unsigned long long const first = clock.getDeltai();
    unsigned long long const second = clock.getDeltai();
    unsigned long long const after = clock.getTimei();
    // The first delta runs from the same start as getTimei, so both deltas together equal the
    // clock's reading at the second call, which lies between before and after.
    EXPECT_LE(before, first + second);
    EXPECT_LE(first + second, after);
    EXPECT_GE(clock.getDeltad(), 0.0);
    EXPECT_GE(clock.getTimed(), clock.toSecondsd(after));
}

TEST(Timer, GlobalTimerIsOneClockBuiltOnFirstUse)
{
    EXPECT_EQ(&globalTimer(), &globalTimer());
    EXPECT_EQ(timer.getTicksPerSecond(), globalTimer().getTicksPerSecond());
    unsigned long long const earlier = timer.netTime();
    EXPECT_LE(earlier, timer.netTime());
    // Readings taken through the two names can be compared only because they count from the same
    // start.
    unsigned long long const throughTimer = timer.getTimei();
    EXPECT_LE(throughTimer, globalTimer().getTimei());
}

// The clock and its conversions.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "include/general/timer.h"

namespace {

unsigned long long exactMicroseconds(unsigned long long ticks, unsigned long long ticksPerSecond)
{
    return static_cast<unsigned long long>(static_cast<unsigned __int128>(ticks) * 1000000u / ticksPerSecond);
}

struct ConversionCase {
    unsigned long long ticks;
    unsigned long long ticksPerSecond;
};

// Readable test names.
void PrintTo(ConversionCase const& c, std::ostream* out)
{
    *out << c.ticks << " at " << c.ticksPerSecond;
}

}  // namespace

class TickConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TickConversion, MicrosecondsAreExactWhereTicksTimesAMillionOverflow)
{
    auto [ticks, ticksPerSecond] = GetParam();
    EXPECT_EQ(ticksToMicroseconds(ticks, ticksPerSecond), exactMicroseconds(ticks, ticksPerSecond));
}

INSTANTIATE_TEST_SUITE_P(
    Values, TickConversion,
    ::testing::Values(ConversionCase{0, 1000000000ull}, ConversionCase{1500000000ull, 1000000000ull},
                      ConversionCase{999, 1000000000ull},
                      // 3 GHz after two hours: ticks * 10^6 is past 2^64
                      ConversionCase{3000000000ull * 7200 + 123456789, 3000000000ull},
                      ConversionCase{UINT64_MAX, 1000000000ull}, ConversionCase{UINT64_MAX, 3579545ull},
                      ConversionCase{UINT64_MAX, 1}, ConversionCase{100000000000000ull - 1, 100000000000000ull}));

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
    unsigned long long const throughTimer = timer.getTimei();
    EXPECT_LE(throughTimer, globalTimer().getTimei());
}

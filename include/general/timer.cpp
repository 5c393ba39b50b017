/*
 * Turns readings of a monotonic tick counter into elapsed ticks, seconds and microseconds. The
 * constructor fixes the tick length and the start mark, on which the later conversions rest. Total
 * times are measured from the start mark, which stays put, while every delta getter moves one
 * shared second mark.
 */
#include "include/general/link_anchor.h"
#include "include/general/timer.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/message_box.h"

unsigned long long ticksToMicroseconds(unsigned long long ticks, unsigned long long ticksPerSecond)
{
    constexpr unsigned long long MICROSECONDS_PER_SECOND = 1000000ull;
    if (ticksPerSecond == 0)
        return 0;
    // At 10,000,000 ticks per second, 25,000,000 ticks split into 2 seconds and 5,000,000 left
    // over, giving 2,000,000 + 500,000 microseconds.
    unsigned long long const seconds = ticks / ticksPerSecond;
    unsigned long long const remainder = ticks % ticksPerSecond;
    // remainder * 10^6 overflows only for frequencies above 1.8e13 per second.
    unsigned long long fraction;
    if (remainder <= UINT64_MAX / MICROSECONDS_PER_SECOND)
        fraction = remainder * MICROSECONDS_PER_SECOND / ticksPerSecond;
    else
        fraction = static_cast<unsigned long long>(static_cast<long double>(remainder) * MICROSECONDS_PER_SECOND /
                                                   static_cast<long double>(ticksPerSecond));
    return seconds * MICROSECONDS_PER_SECOND + fraction;
}

CTimer::CTimer()
{
    std::uint64_t frequency = 0;
    if (!Platform::monotonicFrequency(frequency) || frequency == 0) {
        Platform::showMessageBox("timer-error", "not available");
        // The scale factors and ticksPerSecond stay 0, which makes the conversions give 0.
        return;
    }
    ticksPerSecond = static_cast<long long>(frequency);
    // One reading sets both marks, so the first delta and the total time start at the same tick.
    startCount = lastCount = now();
    long double const secondsPerTick = 1.0L / static_cast<long double>(frequency);
    secondsPerTickf = static_cast<float>(secondsPerTick);
    secondsPerTickd = static_cast<double>(secondsPerTick);
}

unsigned long long CTimer::takeDelta()
{
    unsigned long long const count = now();
    unsigned long long const delta = count - lastCount;
    // Storing the reading just used, not a fresh one, lets successive deltas add up without losing
    // ticks between calls.
    lastCount = count;
    return delta;
}

float CTimer::getDeltaf()
{
    return toSecondsf(takeDelta());
}

double CTimer::getDeltad()
{
    return toSecondsd(takeDelta());
}

unsigned long long CTimer::getDeltai()
{
    return takeDelta();
}

float CTimer::getTimef() const
{
    return toSecondsf(getTimei());
}

double CTimer::getTimed() const
{
    return toSecondsd(getTimei());
}

unsigned long long CTimer::getTimei() const
{
    return now() - startCount;
}

unsigned long long CTimer::now()
{
    return Platform::monotonicCount();
}

unsigned long long CTimer::netTime() const
{
    return ticksToMicroseconds(now(), static_cast<unsigned long long>(ticksPerSecond));
}

float CTimer::netToSecondsf(unsigned long long const& microseconds)
{
    // The long double divisor keeps the fraction: 1,500,000 gives 1.5.
    return static_cast<float>(microseconds / 1000000.0L);
}

double CTimer::netToSecondsd(unsigned long long const& microseconds)
{
    return static_cast<double>(microseconds / 1000000.0L);
}

float CTimer::toSecondsf(unsigned long long const& ticks) const
{
    return static_cast<float>(ticks) * secondsPerTickf;
}

double CTimer::toSecondsd(unsigned long long const& ticks) const
{
    return static_cast<double>(ticks) * secondsPerTickd;
}

CTimer& globalTimer()
{
    // Built once, on the first call, so its total time counts from then and not from program
    // start.
    static CTimer instance;
    return instance;
}

/*
 * Reads CLOCK_MONOTONIC as nanosecond ticks and formats wall-clock time in a fixed "C" locale, so
 * monotonicFrequency and monotonicCount agree on the unit.
 */
#include "platform/clock.h"

#include <locale.h>
#include <time.h>

namespace Platform {
namespace {

constexpr std::uint64_t NANOSECONDS_PER_SECOND = 1000000000ull;

// Created by the first caller and kept for the process's life; a failed newlocale stays null,
// which formatLocalTime checks.
locale_t classicLocale()
{
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

}  // namespace

bool monotonicFrequency(std::uint64_t& ticksPerSecond)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        ticksPerSecond = 0;
        return false;
    }
    ticksPerSecond = NANOSECONDS_PER_SECOND;
    return true;
}

std::uint64_t monotonicCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND +
           static_cast<std::uint64_t>(now.tv_nsec);
}

std::size_t formatLocalTime(char const* format, char* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    // The failure return below then leaves an empty string.
    buffer[0] = 0;
    time_t const now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local) || classicLocale() == locale_t{})
        return 0;
    return strftime_l(buffer, size, format, &local, classicLocale());
}

}  // namespace Platform

// The monotonic clock and local calendar time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// Ticks of the monotonic clock per second; false when the clock is missing.
bool monotonicFrequency(std::uint64_t& ticksPerSecond);
// The monotonic clock in ticks; consistent across processors.
std::uint64_t monotonicCount();

// Formats the current local time with strftime `format` in the "C" locale
// (English month and day names whatever the process locale). Returns the
// number of characters written to `buffer` (0 when it does not fit).
std::size_t formatLocalTime(char const* format, char* buffer, std::size_t size);

}  // namespace Platform

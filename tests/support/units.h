// The units the tests write their times and sizes in: times in microseconds,
// as the network clock counts them, sizes in bytes.
#pragma once

#include <cstddef>

namespace TestUnits {

inline constexpr unsigned long long MS = 1000;
inline constexpr unsigned long long SECOND = 1000 * MS;
inline constexpr std::size_t KiB = 1024;
inline constexpr std::size_t MiB = 1024 * KiB;

}  // namespace TestUnits

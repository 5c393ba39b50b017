// The terrain's counters: sectors alive and ever made, bytes of sector
// arrays and patterns in vertex and index objects, and sectors drawn this
// frame. Workers create sectors and count
// drawn ones at once, so the counters are atomic.
#pragma once

#include <atomic>

struct MyStatistics {
    static inline std::atomic<long long> sectors{0};
    static inline std::atomic<long long> made{0};
    static inline std::atomic<long long> vram{0};
    static inline std::atomic<unsigned int> rendered{0};
};

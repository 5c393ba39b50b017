// The terrain's counters: sectors alive and ever made, bytes of sector
// arrays and patterns in vertex and index objects, sectors drawn this
// frame and the timer ticks of this frame's trace. Workers create sectors
// and count drawn ones at once, so the counters are atomic.
#pragma once

#include <atomic>

struct MyStatistics {
    static inline std::atomic<long long> sectors{0};
    static inline std::atomic<long long> made{0};
    static inline std::atomic<long long> vram{0};
    static inline std::atomic<unsigned int> rendered{0};
    // The main thread's time in the landscape pass's trace: the casts, the
    // generation they wait for, the deletion of dropped sectors.
    static inline std::atomic<unsigned long long> traceTicks{0};
};

// The smallest job of a pool: it counts itself in the std::atomic<int> it is given.
#pragma once

#include <atomic>

namespace ThreadTest {

inline int addOne(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace ThreadTest

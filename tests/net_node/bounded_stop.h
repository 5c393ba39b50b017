// A stop that a test waits for with patience: one that waits for a receive
// thread that nothing woke fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/wait_until.h"

namespace NodeTest {

// Runs `stop` on a thread of its own and waits for it to return. When the
// patience runs out first, the test fails and `release` (a datagram to the
// node, say) lets the stop end, so that the test still ends by itself.
template <class Stop, class Release>
void stopWithPatience(Stop stop, Release release)
{
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        EXPECT_NO_THROW(stop());
        stopped.store(true);
    });
    bool const ended = TestSupport::waitUntil([&] { return stopped.load(); });
    EXPECT_TRUE(ended) << "the stop waits for a receive thread that nothing woke";
    if (!ended)
        release();
    stopping.join();
}

}  // namespace NodeTest

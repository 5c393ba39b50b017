// One deadline for all the waits of a test, for tests whose waits are long:
// each wait takes the time left, so however the time falls among them the
// test fails with what it saw before ctest ends it without a word.
#pragma once

#include <algorithm>
#include <chrono>

#ifndef GD_TEST_TIMEOUT_SECONDS
#error "the build passes the time-out it gives ctest for every test"
#endif

namespace TestSupport {

// The time ctest gives a test before it ends it: the build passes the
// number it sets as each test's TIMEOUT, so the two cannot part.
inline constexpr std::chrono::seconds TEST_TIMEOUT{GD_TEST_TIMEOUT_SECONDS};

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Ends `patience` from now.
    explicit Deadline(Clock::duration patience) : began(Clock::now()), end(began + patience) {}

    // For the next wait: nothing once the deadline has passed, which leaves
    // a wait one look at its condition.
    Clock::duration left() const { return std::max(end - Clock::now(), Clock::duration::zero()); }
    bool passed() const { return Clock::now() >= end; }
    Clock::duration elapsed() const { return Clock::now() - began; }

private:
    Clock::time_point const began;
    Clock::time_point const end;
};

}  // namespace TestSupport

// Tests wait for conditions, never for fixed times: a loaded machine then only
// makes a passing test slower, and a failing one fails after the patience
// below with what it saw instead of hanging.
#pragma once

#include <chrono>
#include <thread>

namespace TestSupport {

// Generous: a loaded two-core machine may take long to schedule a thread or
// to deliver an X event.
inline constexpr std::chrono::steady_clock::duration PATIENCE = std::chrono::seconds(20);

// Polls `condition` until it holds; false when `patience` ran out first.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::steady_clock::duration patience = PATIENCE)
{
    auto const end = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace TestSupport

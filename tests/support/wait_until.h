// Tests wait for conditions, never for fixed times: a loaded machine then only
// makes a passing test slower, and a failing one fails after the patience
// below with what it saw instead of hanging.
#pragma once

#include <chrono>
#include <thread>

namespace TestSupport {

// Generous for what takes a moment on an idle machine: a loaded two-core
// machine may take long to schedule a thread or to deliver an X event or a
// datagram. Work that is long in itself brings a patience of its own.
inline constexpr std::chrono::steady_clock::duration PATIENCE = std::chrono::seconds(20);

// Polls `condition` every `interval` until it holds; false when `patience`
// ran out first. A costly condition polls less often, leaving the machine to
// the work it waits for.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::steady_clock::duration patience = PATIENCE,
               std::chrono::steady_clock::duration interval = std::chrono::milliseconds(1))
{
    auto const end = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace TestSupport

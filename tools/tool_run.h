// How the network's test peers run once their command line is read: until
// their seconds end or SIGINT or SIGTERM asks them to stop, either a clean
// end after which the tool prints its last line and ends with 0.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>

namespace ToolRun {

// Holds SIGINT and SIGTERM back from the process for the rest of its life,
// so that they wait to be taken by `waitFor` instead of ending it; a second
// one while the tool ends is held back too. Made before the tool starts a
// thread: threads inherit the mask, so no thread of the tool's is ever
// interrupted by either.
class CStopSignals {
public:
    CStopSignals();

    // Waits up to `patience` for SIGINT or SIGTERM; true when one came.
    bool waitFor(std::chrono::nanoseconds patience);

private:
    sigset_t stopping;
};

// Runs `step` every 100 ms until `seconds` have passed or a stop signal
// came, at once when it did; how long it ran.
std::chrono::steady_clock::duration runFor(CStopSignals& signals, unsigned long seconds,
                                           std::function<void()> const& step);

}  // namespace ToolRun

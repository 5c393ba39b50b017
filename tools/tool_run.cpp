/*
 * Blocks SIGINT and SIGTERM and lets a loop wait for them instead. `runFor` alternates a wait of
 * at most 100 ms with one `step` until its time is over or the wait reports a signal. The
 * constructor must have run first, since sigtimedwait can only be relied on for signals that are
 * blocked.
 */
#include "tools/tool_run.h"

#include <algorithm>

namespace ToolRun {

CStopSignals::CStopSignals()
{
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
}

bool CStopSignals::waitFor(std::chrono::nanoseconds patience)
{
    auto const whole = std::chrono::duration_cast<std::chrono::seconds>(patience);
    timespec const limit{static_cast<time_t>(whole.count()), static_cast<long>((patience - whole).count())};
    // A time-out, or another signal that cut the wait short (EINTR), is no stop.
    return sigtimedwait(&stopping, nullptr, &limit) > 0;
}

std::chrono::steady_clock::duration runFor(CStopSignals& signals, unsigned long seconds,
                                           std::function<void()> const& step)
{
    constexpr std::chrono::milliseconds STEP{100};
    auto const start = std::chrono::steady_clock::now();
    auto const end = start + std::chrono::seconds(seconds);
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        // The last wait is cut to the time left, which the loop's condition keeps above zero; a
        // stop skips `step`.
        if (signals.waitFor(std::min<std::chrono::steady_clock::duration>(STEP, end - now)))
            break;
        step();
    }
    return std::chrono::steady_clock::now() - start;
}

}  // namespace ToolRun

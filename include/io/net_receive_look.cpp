/*
 * Decides per receive whether to look: begin grants LOOK or zero, and the received that must
 * follow it scores the outcome for the next begin.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_receive_look.h"

namespace Net {

std::chrono::microseconds CReceiveLook::begin(Clock::time_point now)
{
    start = now;
    bool const looks = now >= pausedUntil && (prompt == PROMPT_RUN || unlooked == PROBE_RUN);
    look = looks ? LOOK : std::chrono::microseconds{0};
    return look;
}

void CReceiveLook::received(Clock::time_point now, Clock::duration lost)
{
    Clock::duration const waited = now - start;
    bool const looked = look > std::chrono::microseconds{0};
    if (lost > Clock::duration{0}) {
        prompt = 0;
        // Losing 2 ms bars looks for 32 ms; since prompt is zeroed too, a run or a probe must then
        // earn the next one.
        pausedUntil = now + PAUSE_FACTOR * lost;
    } else if (waited >= LOOK) {
        prompt = 0;
    } else if (looked) {
        // A look that caught its datagram, a probe's too, keeps the thread looking.
        prompt = PROMPT_RUN;
    } else if (prompt < PROMPT_RUN) {
        ++prompt;
    }
    if (looked)
        unlooked = 0;
    else if (unlooked < PROBE_RUN)
        ++unlooked;
}

}  // namespace Net

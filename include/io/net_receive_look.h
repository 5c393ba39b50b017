// How long a node's receive thread looks at its socket before it sleeps.
//
// A look pays when a datagram comes during it, a peer's prompt answer above
// all: the thread goes on without the wake-up that a sleeping one needs,
// which takes longer than a short look. A look that runs out has spent its
// time on the CPU for nothing, and under a steady paced load, whose datagrams
// come further apart than a look lasts, every look would. So the thread looks
// while its looks catch datagrams, and after one that did not, again only
// once PROMPT_RUN receives in a row had their datagram within a look's time
// of their start (which a look would have caught), or else one look after
// PROBE_RUN receives without one: a receive that sleeps counts its own
// wake-up too, and where wake-ups are slow, two of them in a round trip
// (the peer's and its own) would never count as prompt, though both sides
// looking would make the round trip prompt again.
//
// A look yields between its tries, so that another thread that wants the
// processor has it; beside work that does not yield (a render loop) the
// yield gives the processor away for a whole time slice of the scheduler,
// milliseconds, much longer than a look. After a look that lost its processor so, the
// thread does not look for PAUSE_FACTOR times as long as it lost: such
// losses take at most a small share of the time, and on such a processor
// the scheduler hands a sleeping thread its datagram sooner than a looking one.
#pragma once

#include <chrono>

namespace Net {

class CReceiveLook {
public:
    using Clock = std::chrono::steady_clock;

    // The longest look: a prompt answer on loopback comes well within it.
    static constexpr std::chrono::microseconds LOOK{100};
    // Prompt datagrams in a row that make the thread look again: a single one
    // among datagrams that come further apart does not.
    static constexpr unsigned int PROMPT_RUN = 4;
    // Receives without a look after which one look tries again: under a
    // paced load that costs a look every so many datagrams.
    static constexpr unsigned int PROBE_RUN = 256;
    // How many times as long as a look lost its processor the thread then
    // does without looks.
    static constexpr int PAUSE_FACTOR = 16;

    // A receive starts at `now`: the look it is given, LOOK or zero.
    std::chrono::microseconds begin(Clock::time_point now);
    // That receive had its datagram at `now`; its look lost the processor
    // for `lost` (and ended), or zero.
    void received(Clock::time_point now, Clock::duration lost);

private:
    // Prompt datagrams in a row, up to PROMPT_RUN; a new node looks.
    unsigned int prompt = PROMPT_RUN;
    // Receives in a row without a look, up to PROBE_RUN.
    unsigned int unlooked = 0;
    // No look before then.
    Clock::time_point pausedUntil;
    // The receive under way: its start and its look.
    Clock::time_point start;
    std::chrono::microseconds look{0};
};

}  // namespace Net

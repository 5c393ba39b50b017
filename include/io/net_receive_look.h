// How long a node's receive thread looks at its socket before it sleeps.
//
// A look pays when a datagram comes during it, a peer's prompt answer above
// all: the thread goes on without the wake-up that a sleeping one needs,
// which takes longer than a short look. A look that runs out has spent its
// time on the CPU for nothing, and under a steady paced load, whose datagrams
// come further apart than a look lasts, every look would. So the thread looks
// while its looks catch datagrams: a look that runs out makes the next
// receives skip theirs, twice as many after each further one that runs out
// (up to MAX_SKIPPED), and each look that catches halves that run again.
#pragma once

#include <chrono>

namespace Net {

class CReceiveLook {
public:
    // The longest look: a prompt answer on loopback comes well within it.
    static constexpr std::chrono::microseconds LOOK{100};
    // The most receives that skip their look after looks that ran out; then
    // a look tries again, so a peer that starts answering promptly is caught.
    static constexpr unsigned int MAX_SKIPPED = 64;

    // The look of the next receive: LOOK, or zero while looks are skipped.
    std::chrono::microseconds next();
    // A receive with a look of LOOK took `waited` until it had a datagram:
    // the look caught it when that was less than the look.
    void looked(std::chrono::steady_clock::duration waited);

private:
    // Receives skipped after the latest look that ran out, and those still to skip.
    unsigned int skipRun = 0;
    unsigned int skipsLeft = 0;
};

}  // namespace Net

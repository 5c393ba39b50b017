// How long a node's receive thread looks at its socket before it sleeps.
//
// A look pays when a datagram comes during it, a peer's prompt answer above
// all: the thread goes on without the wake-up that a sleeping one needs,
// which takes longer than a short look. A look that runs out has spent its
// time on the CPU for nothing, and under a steady paced load, whose datagrams
// come further apart than a look lasts, every look would. So the thread looks
// only while looks catch datagrams: after PROMPT_RUN receives in a row whose
// datagram came within a look's time of their start (which a look catches),
// and until one that came later.
#pragma once

#include <chrono>

namespace Net {

class CReceiveLook {
public:
    // The longest look: a prompt answer on loopback comes well within it.
    static constexpr std::chrono::microseconds LOOK{100};
    // Prompt datagrams in a row that make the thread look again: a single one
    // among datagrams that come further apart does not.
    static constexpr unsigned int PROMPT_RUN = 4;

    // The look of the next receive: LOOK, or zero.
    std::chrono::microseconds next() const;
    // A receive took `waited`, from its start, until it had a datagram.
    void received(std::chrono::steady_clock::duration waited);

private:
    // Prompt datagrams in a row, up to PROMPT_RUN; a new node looks.
    unsigned int prompt = PROMPT_RUN;
};

}  // namespace Net

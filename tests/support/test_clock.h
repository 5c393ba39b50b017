// A network clock that moves only when the test moves it, and an endpoint
// that reads it. On it no time limit of the node (the handshake's 2 s, the
// 20 s of silence, the 1 s after which a message is abandoned, the resends,
// the clock sync's pacing) passes while a loaded machine holds the test up;
// a test that means to see a limit pass moves the clock past it.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace TestSupport {

class CTestClock {
public:
    // Microseconds, as the network clock counts.
    unsigned long long now() const { return time.load(); }
    void advance(unsigned long long microseconds) { time.fetch_add(microseconds); }
    // Moves the clock on to `elapsed` after its start, which it has not
    // reached yet.
    void moveTo(unsigned long long elapsed) { time.store(START + elapsed); }
    // A reading of this clock, for a node's `netClock`; the clock outlives
    // the node's threads.
    std::function<unsigned long long()> reading() const
    {
        return [this] { return now(); };
    }

private:
    // Far from 0, so that no difference of readings wraps.
    static constexpr unsigned long long START = 1000000;

    std::atomic<unsigned long long> time{START};
};

// A node or endpoint whose network clock is its own test clock. A class
// derived from it stops the threads in its own destructor too, as every
// class of a node does.
template <class Endpoint>
class COnTestClock : public Endpoint {
public:
    template <class... Arguments>
    explicit COnTestClock(Arguments&&... arguments) : Endpoint(std::forward<Arguments>(arguments)...)
    {
        this->netClock = clock.reading();
    }
    // Before the clock goes: the receive thread reads it.
    ~COnTestClock() override { this->stopThreads(); }

    CTestClock clock;
};

}  // namespace TestSupport

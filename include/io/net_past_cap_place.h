// Who gets a node's one place past its cap, and how long its holder keeps it
// (see CNetMemoryCap). The heads refused the place wait for it in the order
// they first asked, each known by its connection's reserve, and a freed
// place goes to the first of them: a head that resends every tick takes no
// turn from one whose sender backed off between its resends. A waiter keeps
// its turn while its head asks for room at least every WAITER_SPAN, whether
// it finds it in its share or not (an honest sender resends a refused
// fragment at most MOST_RESEND_DELAY, 8 s, apart), and is passed over once
// it asked no more for longer, or once the place was free for WAITER_SPAN
// in its turn; asking again, it goes to the back. A head without a reserve
// waits without a turn: it takes the place only when no waiter has one.
//
// While a head waits, the holder keeps the place only while its message
// comes at PAST_CAP_PACE: it begins with PAST_CAP_STALL in hand, each byte
// that arrives adds 1 / PAST_CAP_PACE s to it, and it never holds more than
// PAST_CAP_STALL ahead, so no pace before the wait and no burst buys a gap
// longer than that. A holder behind its pace is to give the place up
// (CNetConnection ends its connection); one that nobody waits for keeps it,
// however slowly its message comes, so a lone client whose path drops out
// for a while loses nothing. So beside holders that never finish, a head
// gets the place within PAST_CAP_STALL + (waiters ahead of it) *
// (WAITER_SPAN + PAST_CAP_STALL) + WAITER_SPAN of asking, each waiter ahead
// taking the place as late as its turn lets it and holding it as long; a
// holder that keeps the pace holds it as long as its message takes at that
// pace (at most 512 s for one of the largest size). The pace, 256 kbit/s,
// keeps the place for an honest path of that or more that drops out for
// less than PAST_CAP_STALL at a time: a 0.5, 1 or 10 Mbit/s line, a home
// router's uplink among them.
//
// Taken and grown on the receive thread; the node's ticks (a server's
// admissions too) give it the time; a connection's reserve that goes
// forgets its turn on whichever thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>

namespace Net {

// How long a waiting head keeps its turn after it last asked.
inline constexpr unsigned long long WAITER_SPAN = 10000000;
// The most that a holder has in hand against its pace, in microseconds.
inline constexpr unsigned long long PAST_CAP_STALL = 10000000;
// The bytes a second that a holder's message comes at while a head waits.
inline constexpr unsigned long long PAST_CAP_PACE = 32768;

class CPastCapPlace {
public:
    // The node's clock (microseconds), at each of its ticks.
    void passTime(unsigned long long now);
    // Whether a head of `waiter` (its connection's reserve, or null) takes
    // the place, which is free: when no waiter with a turn is before it.
    bool takenBy(void const* waiter);
    // A head of `waiter` was refused the place: another message `held` it,
    // or it is another waiter's turn.
    void refused(void const* waiter, bool held);
    // A head of `waiter` found room without the place: a waiter keeps its turn.
    void roomFound(void const* waiter);
    // The message that held the place is given back whole.
    void freed();
    // The message that holds the place grew by `bytes`.
    void grew(std::size_t bytes);
    // The connection of `waiter` is gone, and its turn with it.
    void forget(void const* waiter);
    // Whether the holder is to give the place up: a head waits for it, and
    // the holder's message fell behind its pace.
    bool holderBehind() const;

private:
    struct TWaiter {
        void const* waiter;
        unsigned long long askedAt;
    };
    using TQueue = std::list<TWaiter>;

    bool stale(TWaiter const& waiter) const { return now - waiter.askedAt > WAITER_SPAN; }
    // Passes over the waiters at the front that no longer ask, or, while
    // the place is `free`, whose turn passed.
    void dropStale(bool free);
    void erase(TQueue::iterator at);

    mutable std::mutex mutex;
    unsigned long long now = 0;
    TQueue queue;
    std::unordered_map<void const*, TQueue::iterator> queued;
    // Whether any head waits, looked at without the lock first.
    std::atomic<bool> anyWaiting{false};
    // Until when the first waiter may take the place that came free.
    unsigned long long turnEnds = 0;
    // Whether a head waits since the holder took the place, when one last
    // asked, and until when the holder's message may come as it has.
    bool wanted = false;
    unsigned long long lastAsk = 0;
    unsigned long long deadline = 0;
};

}  // namespace Net

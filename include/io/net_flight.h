// What a connection has in flight of its reliable messages, and how much it
// may have: a congestion window that follows what the peer acknowledges.
//
// The window is what the path has been seen to deliver in a least round trip
// (its delivery rate, the best of the last RATE_ROUNDS round trips, times the
// least round trip seen), twice that while the rate still grows and a
// quarter more once it stopped, and INITIAL_WINDOW before there is a
// measure. Sends are clocked by the acknowledgements: each one that comes
// back frees its bytes of the window for the next fragment, so what goes out
// follows the rate at which the path delivers instead of leaving in bursts
// that a router's queue drops. A rate measured from what arrived is not
// lowered by random loss, so a lossy path keeps its share of the line.
//
// A fragment is taken as lost when a fragment sent REORDER_THRESHOLD sendings
// after it was acknowledged, or one sent after it was and a round trip and an
// eighth passed since it went, or when it went unacknowledged for the
// retransmission time-out (`timeout`): the round trip's mean and four times
// its deviation, at least RESEND_DELAY. Time-outs back the connection off as
// a whole: each doubles the time-out (up to MOST_RESEND_DELAY) until the
// peer acknowledges something new, and while it is backed off no more than
// PROBE_DATAGRAMS are in flight.
//
// Resends are paid for by what the peer takes (RESEND_CREDIT), but for the
// probes of a connection backed off. So a peer that takes nothing is sent a
// datagram or two a time-out, and one that takes a trickle is sent a few
// times what it takes, however it picks what it acknowledges.
//
// The records are kept in the order of their sendings: the oldest is the
// first to time out or to be passed by later acknowledgements, so looking
// for losses starts at the front and stops at the first that is not lost.
//
// Times are microseconds of the network clock, passed in by the caller.
// Not thread-safe: the connection holds its send lock around every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "include/io/net_package.h"

namespace Net {

// Resend a fragment unacknowledged for more than this, at the least.
inline constexpr unsigned long long RESEND_DELAY = 500000;
// The longest a backed-off time-out grows: a path back from an outage is
// tried again within this, so that one of 15 s leaves the peer time to be
// heard before a peer that takes nothing is given up (SILENCE_TIMEOUT).
inline constexpr unsigned long long MOST_RESEND_DELAY = 8 * RESEND_DELAY;
// What may be in flight while the connection is backed off: two datagrams,
// so that a path that loses half each way gets one through within the
// time-outs of a few seconds.
inline constexpr unsigned int PROBE_DATAGRAMS = 2;
// What may be in flight before the path has been measured: four fragments,
// which a router's queue of a few tens of KiB takes at once.
inline constexpr std::size_t INITIAL_WINDOW = 4 * MAX_DATAGRAM;
// The least span the window covers of the delivery rate. Below a few
// milliseconds a round trip is the peers' scheduling more than their path:
// a receive thread answers a batch at a time and a writer waits for its
// time slice, so the least round trip is a fraction of a typical one and a
// window of rate times it would starve a host or a local network. Every
// wide-area path's round trip is longer.
inline constexpr unsigned long long LEAST_WINDOW_SPAN = 2000;
// The window is this many times the bytes the path delivers in a least
// round trip while the rate still grows (each round trip may then deliver
// twice what the last did), and FULL_PIPE_GAIN times once it stopped
// growing: the line's share and a quarter more for what its queue may hold,
// so that a small queue in front of a long path drops little.
inline constexpr double STARTUP_GAIN = 2;
inline constexpr double FULL_PIPE_GAIN = 1.25;
// The rate has stopped growing when it grew by less than a quarter in this
// many round trips in a row.
inline constexpr unsigned int FULL_PIPE_ROUNDS = 3;
// The delivery rate is the best of this many round trips' samples.
inline constexpr unsigned int RATE_ROUNDS = 10;
// A fragment passed by the acknowledgement of one sent this many sendings
// later is lost; fewer may be a path's reordering.
inline constexpr std::uint64_t REORDER_THRESHOLD = 3;
// Resends are paid for by what the peer takes: each fragment it newly
// acknowledges lets this many datagrams be resent, and this many times its
// bytes; only the probes of a connection backed off go unpaid. Counted both
// ways, so that neither small acknowledgements pay for large resends nor
// large ones for a stream of small resends. Six, so that a path that loses half of what goes
// each way, where one sending in four comes back acknowledged, pays for its
// resends twice over, while a peer that acknowledges little is resent little.
inline constexpr unsigned int RESEND_CREDIT = 6;

// A fragment of a reliable message: which outgoing list, the message's
// sequence number in it (its place since the list began), the fragment.
struct TFragmentRef {
    bool ordered = false;
    std::uint64_t message = 0;
    unsigned short index = 0;
};

class CNetFlight {
public:
    // Whether a datagram of `bytes` may go now: it fits the window beside
    // what is in flight, or nothing is.
    bool hasRoom(std::size_t bytes) const
    {
        if (backoff)
            return inFlightDatagrams < PROBE_DATAGRAMS;
        return inFlight == 0 || inFlight + bytes <= window();
    }
    // Whether a lost fragment of `bytes` may be resent: what the peer took
    // has paid for it, or it is a probe, one of the datagrams that find
    // whether the path carries anything after a time-out (the next is twice
    // as far).
    bool mayResend(std::size_t bytes) const
    {
        bool const probe = inFlight == 0 || (backoff && inFlightDatagrams < PROBE_DATAGRAMS);
        return probe || (bytes <= resendCredit.bytes && resendCredit.datagrams);
    }
    // A fragment put on the wire at `now` (first sending, or a resend), of
    // `bytes` datagram bytes: the number of this sending, never 0.
    std::uint64_t sent(TFragmentRef const& fragment, std::size_t bytes, unsigned long long now, bool resend);
    // The connection holds a message to send after holding none: the peer
    // is judged by its progress from `now` on.
    void startWaiting(unsigned long long now) { progressAt = now; }
    // The peer newly acknowledged a fragment of `bytes` datagram bytes whose
    // last sending was `sending` (0 when it was never sent: a guess).
    void acknowledged(std::uint64_t sending, std::size_t bytes, unsigned long long now);
    // Takes as lost what later acknowledgements passed or what timed out by
    // `now`, oldest first; their bytes leave the flight, and a time-out backs
    // the connection off.
    void findLosses(unsigned long long now);
    // The fragments taken as lost and not resent since, oldest first. The
    // caller resends them before anything new, skipping those that were
    // acknowledged meanwhile.
    std::deque<TFragmentRef>& lost() { return lostFragments; }
    // Forgets everything in flight (the connection's lists were emptied).
    void clear() { *this = {}; }

    std::size_t window() const;
    std::size_t bytesInFlight() const { return inFlight; }
    unsigned long long timeout() const;
    // When the peer last acknowledged something new, or when the connection
    // began to wait for it (see startWaiting).
    unsigned long long lastProgress() const { return progressAt; }
    // The path's measures, for tests and benchmarks (0 before any).
    double deliveryRate() const;  // bytes a microsecond
    unsigned long long leastRoundTrip() const { return minRtt; }
    unsigned int backedOff() const { return backoff; }

private:
    struct TSending {
        TFragmentRef fragment;
        std::size_t bytes = 0;
        unsigned long long sentAt = 0;
        // What the peer had been seen to take when it went, and when.
        std::uint64_t deliveredBefore = 0;
        unsigned long long deliveredAtBefore = 0;
        bool resend = false;
        bool inFlight = false;  // neither acknowledged nor taken as lost
    };
    struct TRateSample {
        std::uint64_t round = 0;
        double rate = 0;
    };

    TSending* find(std::uint64_t sending);
    void leave(TSending& record);
    void dropSettledFront();
    void sampleRoundTrip(unsigned long long rtt);
    void sampleRate(TSending const& record, unsigned long long now);
    void noteRoundEnded();

    // Sendings from number `frontNumber` on, in order.
    std::deque<TSending> sendings;
    std::uint64_t frontNumber = 1;
    std::deque<TFragmentRef> lostFragments;
    std::size_t inFlight = 0;
    std::size_t inFlightDatagrams = 0;
    std::uint64_t highestAcknowledged = 0;

    // What the peer took in all, and when it last took something.
    std::uint64_t delivered = 0;
    unsigned long long deliveredAt = 0;
    unsigned long long progressAt = 0;
    // Round trips are counted by what was delivered: one ends when a fragment
    // sent after the last one ended is acknowledged.
    std::uint64_t round = 0;
    std::uint64_t roundEndsAtDelivered = 0;
    std::array<TRateSample, RATE_ROUNDS> rates{};
    // The rate when it last grew by a quarter, the round trips since, and
    // whether it stopped growing.
    double grownRate = 0;
    unsigned int roundsWithoutGrowth = 0;
    bool pipeFull = false;

    unsigned long long minRtt = 0;
    unsigned long long smoothedRtt = 0;
    unsigned long long rttDeviation = 0;

    // Time-outs since the peer last acknowledged something new.
    unsigned int backoff = 0;
    // What may be resent, earned by acknowledgements.
    struct TCredit {
        std::size_t bytes = 0;
        std::size_t datagrams = 0;
    } resendCredit;
};

}  // namespace Net

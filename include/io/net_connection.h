// One peer of a node: its address, when it was last heard, the outgoing
// reliable messages until they are acknowledged, the incoming messages until
// they are delivered or abandoned, the unreliable id counters and the clock
// sync.
//
// Everything a connection needs of its node goes through `CNetHost`: the
// clock, the datagram output, the channel table, event delivery and the end
// of the connection, so a connection runs in fake time without a socket.
//
// `handle` and `checkTimeouts` run on the node's receive thread only;
// `write`, `message` and `send` may be called from any thread. A connection is
// itself a queue item: a dropped server client is deleted after the events
// queued before it, which still name it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "include/io/net_flight.h"
#include "include/io/net_items.h"
#include "include/io/net_memory_cap.h"
#include "include/io/net_name.h"
#include "include/io/net_outbox.h"
#include "include/io/net_package.h"
#include "include/io/net_sync.h"
#include "include/io/net_task.h"
#include "platform/sync.h"

namespace Net {

class CNetHost;

// Silence after which the peer is taken as gone (NET_TIMEOUT).
inline constexpr unsigned long long SILENCE_TIMEOUT = 20000000;
// How long a peer that is heard but acknowledges nothing new of what it is
// sent is waited for before it is taken as gone (NET_TIMEOUT): the silence
// time-out and one longest wait for the probes of a connection backed off,
// so that a path back from an outage of 15 s is tried a few times first.
inline constexpr unsigned long long NO_PROGRESS_TIMEOUT = SILENCE_TIMEOUT + MOST_RESEND_DELAY;
// How long a client repeats its connection request before giving up.
inline constexpr unsigned long long HANDSHAKE_TIMEOUT = 2000000;
// What became of a message handed to `write`. FULL: the connection holds
// as much as it may to send (TNetLimits::outgoingBytes, or outgoingTasks
// messages of a list): a writer faster than its path tries again once the
// peer has taken some; the connection goes on. REFUSED: never to be sent (a
// bad mode, too large, no data). UNSENT: an unreliable message of which the
// socket refused a datagram.
struct TWritten {
    enum eResult { TAKEN, FULL, REFUSED, UNSENT };
    eResult result;
    explicit operator bool() const { return result == TAKEN; }
};

class CNetConnection : public CQueueItem {
public:
    // What arrives is charged to `memoryCap`, the node's, when given.
    CNetConnection(CNetName const& address, CNetHost* node, std::shared_ptr<CNetMemoryCap> memoryCap = nullptr,
                   TNetLimits const& limits = {});
    // Without a peer yet: `reset` supplies the address (the client endpoint).
    CNetConnection(CNetHost* node, std::shared_ptr<CNetMemoryCap> memoryCap, TNetLimits const& limits = {});
    ~CNetConnection() override = default;

    // Sends a message of `size` bytes on `channel` in `mode` (0 to 3). An
    // unreliable one goes at once, every fragment; a reliable one is kept
    // until acknowledged, and its fragments go as the window lets them (see
    // CNetFlight): at once while it fits, the rest as the peer takes what is
    // in flight.
    TWritten write(unsigned short channel, unsigned char mode, void const* data, unsigned int size);
    TWritten message(unsigned short channel, unsigned char mode) { return write(channel, mode, nullptr, 0); }
    template <class T>
    TWritten send(unsigned short channel, unsigned char mode, T const& value)
    {
        return write(channel, mode, &value, sizeof(T));
    }

    // One datagram from the peer, of `length` bytes as received. Anything
    // shorter than a header or longer than a datagram is ignored.
    void handle(CNetPackage const* package, unsigned int length);
    // The per-tick work: the end of a peer that is silent, whose head holds
    // the place past the node's cap behind its pace while another head waits
    // for it (see CPastCapPlace), or that takes nothing of what it is sent
    // (see givesUp); the losses that time out and the resends they make;
    // stale unreliable messages and the deliveries they free.
    void checkTimeouts(unsigned long long now);
    // Ready for a new peer: every list empty with base id 0, both counters 0,
    // no clock sync, `lastHeard` now. Only while nothing else uses it.
    void reset(CNetName const& address);
    // Empties every list, giving back what it held (a connection dropped
    // but not yet deleted). Only while the receive thread does not use it.
    void release();

    // Clock sync (the client endpoint drives it once per tick).
    void initSync(unsigned long long now) { sync.initSync(now, *node, address); }
    void sendSyncRequest(unsigned long long now) { sync.sendSyncRequest(now, *node, address); }
    void checkSync(unsigned long long now) { sync.checkSync(now, *node, address); }
    void closeSync(unsigned long long now) { sync.closeSync(now); }
    std::int32_t getDelta(unsigned long long time, bool lock) { return sync.getDelta(time, lock); }
    std::uint32_t getTimeStamp();
    CNetClockSync& clockSync() { return sync; }

    // Sends a control datagram with `code` to the peer.
    bool sendControl(unsigned short code);

    CNetName const& getAddress() const { return address; }
    unsigned long long getLastHeard() const { return lastHeard.load(std::memory_order_relaxed); }
    CNetHost* getNode() const { return node; }
    // Bytes held by incoming messages under reassembly or awaiting delivery.
    std::size_t reassemblyBytes() const { return budget.inUse(); }
    CNetTaskList& outgoing(bool ordered) { return ordered ? outOrdered : outUnordered; }
    // The bytes of the reliable messages held to send or to see acknowledged.
    std::size_t outgoingBytes();
    // What is in flight and the path's measures (a copy, under the send lock).
    CNetFlight flightNow();
    CNetTaskList& incomingList(unsigned char mode) { return incoming[mode & MODE_MASK]; }

    // The run of the client that the connection serves: a number that each
    // start of a client draws anew and its connection requests carry in
    // their size field, which peers that know no runs leave 0 and do not
    // read. A repeated request names the same run, a late one an older run.
    std::uint32_t run = 0;

private:
    void handleData(CNetPackage const& package, unsigned int length, unsigned long long now);
    void handleControl(CNetPackage const& package, unsigned long long now);
    void deliver(unsigned char mode);
    // Whether a head of this connection holds the place past the node's cap
    // behind its pace while another head waits for it. Ended, the connection
    // gives the place back; its message is not given up instead: what of it
    // was acknowledged its sender never sends again, so a connection that
    // went on without it would lose the message unseen; ended, both sides know.
    bool stallsThePlacePastTheCap();
    // Whether nothing was heard from the peer for more than SILENCE_TIMEOUT.
    bool silent(unsigned long long now) const;
    // Whether the peer took nothing new of what is held for it for more than
    // NO_PROGRESS_TIMEOUT, nor said in that time that it waits for room: a
    // peer that answers but never acknowledges is given up as a silent one
    // is, while one that lacks room is waited for.
    bool givesUp(unsigned long long now);
    void confirm(unsigned char kind, unsigned short id, unsigned short index, unsigned long long now);
    // Puts in the outbox what the window lets go, what was lost first, then
    // first sendings. Under sendLock, as the two that pick what goes next.
    void pump(unsigned long long now);
    // Sends what the outbox holds, unless another thread is sending it
    // already: that one sends what was added meanwhile too. Called with
    // sendLock held by `guard`, which it releases for the system calls. A
    // send that throws leaves the outbox to the next caller.
    void sendOutbox(std::unique_lock<Platform::SpinThenSleepMutex>& guard);
    struct TNextSending {
        CNetTask* task;
        TFragmentRef fragment;
        bool resend;
    };
    std::optional<TNextSending> nextResend();
    std::optional<TNextSending> nextFirstSending();
    void acknowledge(unsigned char kind, unsigned short index, unsigned short id);

    CNetHost* node;
    TNetLimits limits;
    CNetName address;
    std::atomic<unsigned long long> lastHeard{0};
    // Declared before the lists: their tasks give their bytes back to it.
    CNetBudget budget;
    CNetTaskList outOrdered;
    CNetTaskList outUnordered;
    CNetTaskList incoming[4];
    std::atomic<unsigned short> orderedCounter{0};
    std::atomic<unsigned short> unorderedCounter{0};
    // What is in flight, what is held to send, and when the peer last said
    // it waits for room: by the writers and the receive thread, under
    // sendLock, which is taken before a list's mutex. Its holds are short
    // and the two threads take it for every message and acknowledgement,
    // so a thread that finds it held spins a little before it sleeps.
    Platform::SpinThenSleepMutex sendLock;
    CNetFlight flight;
    std::size_t heldBytes = 0;
    std::size_t heldMessages = 0;
    std::optional<unsigned long long> waitHeardAt;
    bool orderedNext = true;
    // The datagrams made under sendLock wait in `outbox` for the one thread
    // that sends (`sending`), which takes them as `wire` and sends them
    // unlocked: so they leave in the order they were made, and no thread
    // waits for another's system call.
    CNetOutbox outbox;
    CNetOutbox wire;
    bool sending = false;
    CNetClockSync sync;
};

}  // namespace Net

// The UDP endpoint under the client and the server: one socket, a receive
// thread that reads datagrams and runs the endpoint's time-outs on every tick,
// a tick thread that sends the node a tick datagram every 200 ms, the channel
// table, and the event queue through which everything reaches the application.
//
// Acknowledgements: those of a batch of datagrams leave together once the
// batch is handled, unless a callback runs amid the batch (an autonomous
// node): what the batch acknowledged so far then leaves before it, so a
// handler that takes long makes no peer resend; the same before the receive
// thread waits for room in the queue or for a lock that another thread
// holds. They always leave before the node unbinds, whichever thread stops
// it.
//
// Events: what the application must learn (complete messages, connections
// made and lost) becomes a queue item; `resolve`, on the application's
// thread, deletes the items in order, and deleting an item calls its
// callback. An autonomous node deletes each item at once on the receive
// thread instead, once the queue is empty: events that wait there go first,
// and an autonomous receive thread delivers them itself; once that thread
// has ended, the delivery that finds them left does, and a stop delivers
// what waits before it returns: what waited when it began, so that the
// events of a run that a callback binds on the way are left to that run's
// receive thread. Callbacks run one at a time, on one thread
// at a time. What a callback throws goes on to the `resolve` (or
// `makeAutonomous`) that ran it, leaving the node able to deliver the rest;
// what one throws where no application code called it (on the receive
// thread, or in a delivery that stands in for it) is kept, the first one
// only, and the application's next `resolve` throws it. So is what any other
// code of the application throws on the receive thread (an endpoint's hook,
// the server's accept predicate): that thread goes on with the next datagram
// of its batch.
//
// A call of the socket system that throws has failed, as one that returns
// its error does, and the node answers it as that failure: a socket not
// made, a receive error, a send refused; a wake that throws is stood in for
// by a tick. No exception leaves a thread of the node or a destructor.
//
// Stopping is cooperative: the receive thread waits in the socket's receive,
// which a wake of the socket ends (it sends itself an empty datagram), so a
// stop request wakes it without closing the socket under it; the tick
// thread sleeps on a condition variable and does nothing but tick. Every
// stop returns once both threads have ended, except a stop from the receive
// thread itself, which ends its loop on return. No stop,
// switch or resolve holds a lock across a join or a wait that the receive
// thread's work may take, and that thread never waits for a delivery: its
// callbacks may be stopping the node.
//
// The receive thread calls the virtual hooks below, so every class that
// overrides them stops the threads in its own destructor (`stopThreads`),
// before its part of the object is gone.
//
// The socket never shares its port (no address-reuse option): a port in use
// makes `bindService` return false. This also makes ticks unforgeable by
// other local sockets, since none can send from the node's own port.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "include/general/system.h"
#include "include/io/net_host.h"
#include "include/io/net_items.h"
#include "include/io/net_list_lock.h"
#include "include/io/net_memory_cap.h"
#include "include/io/net_name.h"
#include "include/io/net_package.h"
#include "include/io/net_queue.h"
#include "include/io/net_receive_look.h"
#include "platform/socket.h"

namespace Net {

inline constexpr unsigned short DEFAULT_NODE_PORT = 19788;
inline constexpr unsigned long long TICK_INTERVAL = 200000;  // microseconds
// The kernel buffers a node asks for: a burst of a whole 1 MiB message and its
// acknowledgements waits there instead of being dropped for a resend.
inline constexpr std::size_t SOCKET_BUFFER_BYTES = std::size_t{4} << 20;
// Datagrams read, and acknowledgements gathered, per system call.
inline constexpr unsigned int RECEIVE_BATCH = 32;

using TConnectionCallback = std::function<void(CNetConnection*)>;
using TReasonCallback = std::function<void(CNetConnection*, unsigned int reason)>;
using TAddressCallback = std::function<void(CNetName const&, unsigned int reason)>;

// Queue items of the endpoints' events; each calls its callback when deleted
// unless it was dropped first (a node that stops with a full queue, or is
// destroyed, frees its events undelivered).
class CNodeEventItem : public CQueueItem {
public:
    virtual void drop() = 0;
};

class CEventItem : public CNodeEventItem {
public:
    CEventItem(TConnectionCallback callback, CNetConnection* connection);
    ~CEventItem() override;
    void drop() override { callback = nullptr; }

    TConnectionCallback callback;
    CNetConnection* connection;
};

class CClientDropItem : public CNodeEventItem {
public:
    CClientDropItem(TReasonCallback callback, CNetConnection* connection, unsigned int reason);
    ~CClientDropItem() override;
    void drop() override { callback = nullptr; }

    TReasonCallback callback;
    CNetConnection* connection;
    unsigned int reason;
};

class CClientEventItem : public CNodeEventItem {
public:
    CClientEventItem(TAddressCallback callback, CNetName const& address, unsigned int reason);
    ~CClientEventItem() override;
    void drop() override { callback = nullptr; }

    TAddressCallback callback;
    CNetName address;
    unsigned int reason;
};

class CNetNode : public CNetHost {
public:
    // Unbound, port 19788, every local address, the system's sockets, a
    // memory cap of its own. Tests hand in a fake socket system.
    explicit CNetNode(Platform::SocketSystem& sockets = Platform::systemSockets());
    // Stops both threads; events still queued are freed without delivery.
    ~CNetNode() override;
    CNetNode(CNetNode const&) = delete;
    CNetNode& operator=(CNetNode const&) = delete;

    // Should the datagram from `source` be read; the node itself reads none.
    virtual bool channel(CNetName const& source);
    // One datagram of at least 8 bytes that `channel` admitted.
    virtual void read(CNetPackage* package, unsigned int length);
    void fetchDisconnect(CNetConnection* connection, unsigned short reason, bool failed) override;
    virtual void fetchDisconnect(CNetName const& address, unsigned short reason, bool failed);
    // Every tick, on the receive thread.
    virtual void checkTimeouts();
    // Stops both threads when bound (from any thread, the receive thread
    // included), as `stop` does.
    virtual void disconnect();

    // Opens the socket at `port` and starts both threads; true at once when
    // bound already. Port 0 binds a free port and stores it in `port`.
    bool bindService();
    // Closes and reopens the socket on the same port, threads untouched: on
    // the receive thread (after a receive error) or while the node is stopped.
    bool resetConnection();
    // Bound while the receive thread runs, false while a stop is under way.
    // Throws "bad net-state" when the flag says bound but the receive thread
    // has ended.
    bool online();
    // Delivers the events queued when it began on the calling thread, in
    // order (those queued meanwhile wait for the next call, so a flood of
    // messages cannot hold the caller); then joins a tick thread that
    // outlived the receive thread of its run. While another thread delivers, it waits
    // for that delivery, unless the queue has emptied by then. Called by a
    // callback, or on the receive thread, it returns at once: the running
    // delivery goes on. What a callback throws goes on to the caller; the
    // events behind it wait for the next call. First it throws what a
    // callback threw where no application code called it (see above).
    void resolve();
    // Delivers what is queued, as resolve does, and from then on every event
    // at once on the receive thread; what that thread queued meanwhile, it
    // delivers itself before anything new, or, when it has ended, the
    // delivery that finds it does. So the switch takes one resolve however
    // fast a peer sends, and keeps the order. Called by a callback that a
    // resolve runs, it leaves what waits to that resolve, which hands it on
    // at its end; called on the receive thread, it switches at once and that
    // thread delivers what waits once its current step is done.
    void makeAutonomous();
    // From then on events wait for resolve. Once it returns, no callback
    // runs on the receive thread: it waits for a delivery that runs on
    // another thread, unless called by a callback or on the receive thread,
    // where it returns at once.
    void makeResolvable();
    // Events go to their callbacks at once: the node is autonomous, and
    // nothing queued before the switch still waits.
    bool isAutonomous() const;

    void event(TAddressCallback const& callback, CNetName const& address, unsigned int reason);
    void event(TReasonCallback const& callback, CNetConnection* connection, unsigned int reason);
    void event(TConnectionCallback const& callback, CNetConnection* connection);
    void event(CQueueItem* item) override;
    // A connection to delete after the events queued before it.
    void trash(CNetConnection* connection);
    // Events waiting for `resolve`.
    unsigned int pendingEvents() const { return events.elements(); }
    // Events freed undelivered because the queue stayed full while the node stopped.
    unsigned long long droppedEvents() const { return dropped.load(std::memory_order_relaxed); }
    // What the node holds of its peers' messages (under reassembly and
    // waiting in the queue), its limit, and the fragments refused at it.
    std::size_t memoryInUse() const { return memoryCap->inUse(); }
    void setMemoryLimit(std::size_t bytes) { memoryCap->setLimit(bytes); }
    unsigned long long refusedFragments() const { return memoryCap->refusals(); }
    // The kernel buffers granted to the socket at the last bind (of the
    // SOCKET_BUFFER_BYTES asked), 0 when the system refused and kept its
    // default. The node reports them to no one: the application may log them.
    std::size_t receiveBufferBytes() const { return grantedReceive.load(std::memory_order_relaxed); }
    std::size_t sendBufferBytes() const { return grantedSend.load(std::memory_order_relaxed); }

    bool sendPackage(CNetName const& to, CNetPackage const& package, unsigned int length);
    bool sendHead(CNetName const& to, TNetPackageHead const& head);
    bool sendMessage(CNetName const& to, unsigned short code);
    bool confirm(CNetName const& to, unsigned short id, unsigned short index, bool ordered);

    // Replaces the handler when the channel is open already.
    void openChannel(unsigned short id, TNetHandler handler);
    void closeChannel(unsigned short id);

    // CNetHost
    unsigned long long netTime() override;
    // Refused while unbound: a node that was stopped, from whichever thread,
    // sends nothing more on its open socket.
    bool sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override;
    // Gathered while the receive thread handles a batch, sent at once
    // otherwise; what was gathered leaves before each callback of the batch.
    bool sendAcknowledgement(CNetName const& to, unsigned char const* header) override;
    TNetHandler channelHandler(unsigned short id) override;

    // The local port to bind (and, once bound, the port bound).
    unsigned short port = DEFAULT_NODE_PORT;
    // The local address to bind: every one by default; test peers bind
    // loopback only. The ticks go to the address bound (loopback when it is
    // every one), where the socket receives them.
    std::uint32_t bindAddress = Platform::ANY_ADDRESS;
    // Real time between ticks; a test may shorten it.
    unsigned long long tickInterval = TICK_INTERVAL;
    // The network clock, in microseconds: the system's monotonic clock
    // unless a test, while the node is unbound, hands in one that only it
    // moves, so that no time limit passes while a loaded machine holds the
    // test up.
    std::function<unsigned long long()> netClock;

protected:
    // With the cap that an endpoint made first, for its connection part.
    CNetNode(Platform::SocketSystem& sockets, std::shared_ptr<CNetMemoryCap> memoryCap);

    bool isBound() const { return bound.load(std::memory_order_acquire); }
    // The stop used from the receive thread: unbind, let the endpoint say
    // goodbye (it sends nothing, being unbound), stop the tick thread; the
    // receive loop ends when the current step returns.
    void disconnectM();
    // Stops the tick thread and the receive thread, then clears `bound`:
    // what the receive thread acknowledged leaves before. Delivers nothing,
    // for the destructors.
    void stopThreads();
    // `stopThreads`, then, from the application's thread, delivers what an
    // autonomous node's receive thread left, so that no event of this run
    // waits for the next; what those callbacks throw waits for `resolve`.
    void stop();
    CNetName const& local() const { return localAddress; }
    // On the receive thread, once a stop was asked of it.
    bool receiveStopAsked() const { return coreThread.isSelf() && System::CThread::stopRequested(); }
    // Counts the binds: a step of the receive thread ends only the run it
    // began in, not the one that a callback on its way began by binding anew.
    unsigned long long currentRun() const { return runs.load(); }
    Platform::SocketSystem& socketSystem() { return sockets; }
    // Takes `lock`. When another thread holds it, which may be for long,
    // the receive thread first sends what its batch has acknowledged, and
    // gives its wait up once a stop is asked of it (false, without the
    // lock): the stopping thread may hold it.
    bool lockPromptly(CListLock& lock);
    // Called on the stopping thread once the receive thread was asked to
    // stop: an endpoint wakes that thread's waits of its own.
    virtual void stopAsked() {}
    // Events ever queued, and ever delivered from the queue (in queue order):
    // an event among the first n queued is delivered once n are.
    unsigned long long eventsQueued() const { return queuedCount.load(); }
    unsigned long long eventsDelivered() const { return deliveredCount.load(); }
    // Called on the delivering thread after each run of deliveries from the
    // queue that delivered something (a resolve's, the switch's, the receive
    // thread's, a stop's), once the turn is given back; also after a run that
    // a callback's exception ended, before that goes on.
    virtual void deliveriesEnded() {}

    // What all connections of this node hold of their peers' messages, given
    // to each connection made. Declared before the queue: it outlives every
    // message charged to it.
    std::shared_ptr<CNetMemoryCap> const memoryCap;

private:
    static int receiveLoop(void* node);
    static int tickLoop(void* node);
    static void wakeReceiver(void* node);
    static void wakeTicker(void* node);

    // One receive step, then what waits delivered when autonomous; false ends the loop.
    bool receiveStep();
    bool handleReceive();
    // Fills the slots, looking at the socket first as `look` advises, and
    // tells `look` how long the datagrams took to come.
    Platform::ReceiveStatus receiveBatch(std::size_t& received);
    // Hands one received datagram, held in `datagram` as `slot` tells, on:
    // the tick, or a peer's datagram.
    void dispatch(CNetPackage& datagram, Platform::IncomingDatagram const& slot);
    // Sends the header-only datagrams that the receive thread gathered, on
    // that thread.
    void sendGathered();
    // Before a callback runs or a wait: sends what the receive thread
    // gathered when it is that thread, amid a batch.
    void sendGatheredBeforeWaiting();
    // Sends while bound; false when unbound or any datagram failed.
    bool sendOnSocket(Platform::OutgoingDatagram const* datagrams, std::size_t count);
    // Sends, bound or not, under socketLock.
    bool sendLocked(Platform::OutgoingDatagram const* datagrams, std::size_t count);
    // Sends the node its tick, under socketLock: a reopening on the receive
    // thread changes the socket and its address under the exclusive lock.
    bool sendTickLocked();
    bool openSocket();
    // Clears `bound` while no datagram is on its way: once it returns, the
    // node sends nothing until it is bound again. The receive thread first
    // sends what it gathered.
    void unbind();
    // stopThreads from the application's thread, under `control`.
    void joinThreads();
    // Held by the binds and stops of the application's threads, across their
    // joins; empty on the receive thread, which such a stop may be joining.
    std::unique_lock<std::mutex> applicationControl();
    void startTicks();
    void stopTicks();
    // Stops the tick thread when `run` started it: a bind on another thread
    // meanwhile keeps the ticks of its own run.
    void stopTicksOf(unsigned long long run);
    // Waits for room while the node runs; frees the item undelivered once it stops.
    void enqueue(CQueueItem* item);

    // The right to run the node's callbacks, which one thread holds at a time.
    class CTurn;
    // Under deliveryLock: waits while another thread delivers, unless the
    // queue empties meanwhile. False when it did, or when the calling
    // thread runs a callback already.
    bool waitForTurn(std::unique_lock<std::mutex>& lock);
    bool runsCallback() const { return deliverer == std::this_thread::get_id(); }
    // With the turn, as resolve and the switch deliver: the events queued
    // when it began; what a callback throws goes on. True when it delivered any.
    bool deliverQueued();
    // deliverQueued, then deliveriesEnded when it delivered any, whatever a
    // callback threw.
    void deliverQueuedAndTell();
    // With the turn, where no application code called: from the queue while
    // the node stays autonomous, up to the event that made `limit` events
    // queued, unless the receive thread is asked to stop; what a callback
    // throws is kept.
    bool deliverAutonomously(unsigned long long limit);
    // Delivers the queue's head; what its callback threw goes on.
    void deliverNext();
    // Delivers an event at once; what its callback throws goes on to the
    // application's code that made it, or is kept on the receive thread.
    void deliverAtOnce(CQueueItem* item);
    // What waits for an autonomous node, as its receive thread delivers it:
    // on that thread (unless a stop was asked for, which delivers it then),
    // or here once that thread has ended, a round of what waits at a time;
    // a running receive thread is woken for it instead. Returns at once
    // while another thread delivers: that one calls this at its end.
    void deliverWaiting();
    // After a stop from the application's thread: what the receive thread left.
    void deliverAfterStop();
    // Takes the turn, which `lock` found free, releasing the lock, delivers
    // as deliverAutonomously does what waits now (a flood of a new run's
    // messages cannot hold the delivering thread), gives the turn back and
    // tells the endpoint.
    void deliverAutonomouslyWithTurn(std::unique_lock<std::mutex>& lock);
    // Keeps the first exception that no application code was there to take.
    void keepForResolve(std::exception_ptr exception);
    // Runs what may run application code (a callback, a channel handler, an
    // endpoint's hook and what it calls, such as the server's accept) where
    // no call of the application is there to take what it throws: that is
    // kept for resolve, and the caller goes on with its next step.
    template <class Call>
    void guarded(Call const& call)
    {
        try {
            call();
        } catch (...) {
            keepForResolve(std::current_exception());
        }
    }

    Platform::SocketSystem& sockets;
    // Shared by senders, exclusive while the socket is replaced.
    mutable std::shared_mutex socketLock;
    std::unique_ptr<Platform::DatagramSocket> socket;
    std::atomic<bool> bound{false};
    // Receive slots, and the acknowledgements that the receive thread makes
    // while it handles them: they leave together once the batch is handled,
    // before a callback that the batch runs, or before the node unbinds.
    struct TGathered {
        Platform::SocketAddress to;
        unsigned char header[HEADER_SIZE];
    };
    std::unique_ptr<CNetPackage[]> packages;
    // The receive thread's look at the socket before it sleeps.
    CReceiveLook look;
    Platform::IncomingDatagram slots[RECEIVE_BATCH];
    TGathered gathered[RECEIVE_BATCH];
    unsigned int gatheredCount = 0;
    std::atomic<std::size_t> grantedReceive{0};
    std::atomic<std::size_t> grantedSend{0};
    // Where the socket reaches itself, and so where ticks go and how they are
    // known: the bound address and port, loopback when bound to every address.
    CNetName localAddress;
    // See applicationControl.
    std::mutex control;
    // Makes `bound` and the receive thread's start one step for `online`,
    // and tells it of a stop under way; never held across a wait.
    std::mutex stateLock;
    bool stopping = false;
    std::atomic<unsigned long long> runs{0};
    // Orders starting and stopping the tick thread, from any thread.
    std::mutex tickControl;
    unsigned long long tickRun = 0;
    System::CThread coreThread;
    System::CThread tickThread;
    std::mutex tickLock;
    std::condition_variable tickWake;
    bool tickStop = false;
    CNetQueue<CQueueItem> events;
    std::atomic<unsigned long long> queuedCount{0};
    std::atomic<unsigned long long> deliveredCount{0};
    std::atomic<unsigned long long> dropped{0};
    // How callbacks run: the mode, the turn and who holds it (a callback's
    // own resolve must not wait for itself), the threads waiting for it,
    // whether the receive loop runs (it looks at the queue once more after
    // this is cleared), and the exception kept for resolve. Never held
    // while a callback runs.
    mutable std::mutex deliveryLock;
    std::condition_variable turnFree;
    bool autonomous = false;
    bool delivering = false;
    std::thread::id deliverer;
    unsigned int turnWaiters = 0;
    bool receiving = false;
    std::exception_ptr keptException;
    std::mutex channelLock;
    std::map<unsigned short, TNetHandler> channels;
};

}  // namespace Net

#include "include/general/link_anchor.h"
#include "include/io/net_node.h"

#include <chrono>
#include <thread>

#include "include/general/exception.h"
#include "include/general/timer.h"
#include "include/io/net_connection.h"
#include "include/io/net_node_locations.h"

namespace Net {

namespace {

// How long the receive thread sleeps between looks for room in a full queue.
constexpr auto ROOM_POLL = std::chrono::milliseconds(1);

// The node whose receive thread this is, while it handles a batch.
thread_local CNetNode const* gatheringNode = nullptr;

CNetName toName(Platform::SocketAddress const& address)
{
    return CNetName(address.address, address.port);
}

Platform::SocketAddress toAddress(CNetName const& name)
{
    return Platform::SocketAddress{name.hostAddress(), name.port()};
}

// What the tick thread sends the node: kind 0, size 0, index NET_TICK, id 0.
TNetPackageHead tickHead()
{
    TNetPackageHead tick;
    tick.index = NET_TICK;
    return tick;
}

// Frees an item without calling its callback or channel handler.
void freeUndelivered(CQueueItem* item)
{
    if (auto* transfer = dynamic_cast<CTransferItem*>(item))
        transfer->drop();
    else if (auto* nodeEvent = dynamic_cast<CNodeEventItem*>(item))
        nodeEvent->drop();
    delete item;
}

}  // namespace

CEventItem::CEventItem(TConnectionCallback callback, CNetConnection* connection)
    : callback(std::move(callback)), connection(connection)
{
}

CEventItem::~CEventItem()
{
    if (callback)
        callFromItem(callback, connection);
}

CClientDropItem::CClientDropItem(TReasonCallback callback, CNetConnection* connection, unsigned int reason)
    : callback(std::move(callback)), connection(connection), reason(reason)
{
}

CClientDropItem::~CClientDropItem()
{
    if (callback)
        callFromItem(callback, connection, reason);
}

CClientEventItem::CClientEventItem(TAddressCallback callback, CNetName const& address, unsigned int reason)
    : callback(std::move(callback)), address(address), reason(reason)
{
}

CClientEventItem::~CClientEventItem()
{
    if (callback)
        callFromItem(callback, address, reason);
}

// Taken under deliveryLock once it is free; given back on every exit, a
// callback's exception included, waking the threads that wait for it.
class CNetNode::CTurn {
public:
    // Takes the turn, which `lock` found free, and releases the lock.
    CTurn(CNetNode& node, std::unique_lock<std::mutex>& lock) : node(node)
    {
        node.delivering = true;
        node.deliverer = std::this_thread::get_id();
        lock.unlock();
    }
    ~CTurn()
    {
        std::lock_guard lock(node.deliveryLock);
        node.delivering = false;
        node.deliverer = {};
        if (node.turnWaiters > 0)
            node.turnFree.notify_all();
    }
    CTurn(CTurn const&) = delete;
    CTurn& operator=(CTurn const&) = delete;

private:
    CNetNode& node;
};

CNetNode::CNetNode(Platform::SocketSystem& sockets) : CNetNode(sockets, std::make_shared<CNetMemoryCap>()) {}

CNetNode::CNetNode(Platform::SocketSystem& sockets, std::shared_ptr<CNetMemoryCap> memoryCap)
    : memoryCap(std::move(memoryCap)), sockets(sockets), packages(std::make_unique<CNetPackage[]>(RECEIVE_BATCH)),
      coreThread(receiveLoop, this, false), tickThread(tickLoop, this, false)
{
    for (unsigned int i = 0; i < RECEIVE_BATCH; ++i)
        slots[i] = {packages[i].bytes(), MAX_DATAGRAM, 0, {}};
    coreThread.setWakeUp(wakeReceiver, this);
    tickThread.setWakeUp(wakeTicker, this);
}

CNetNode::~CNetNode()
{
    stopThreads();
    while (CQueueItem* item = events.get())
        freeUndelivered(item);
}

bool CNetNode::channel(CNetName const&)
{
    return false;
}

void CNetNode::read(CNetPackage*, unsigned int) {}

void CNetNode::fetchDisconnect(CNetConnection*, unsigned short, bool) {}

void CNetNode::fetchDisconnect(CNetName const&, unsigned short, bool) {}

void CNetNode::checkTimeouts() {}

void CNetNode::disconnect()
{
    stop();
}

bool CNetNode::bindService()
{
    std::unique_lock const control = applicationControl();
    if (isBound())
        return true;
    // A receive loop that ended by itself is joined before a new one starts.
    if (!coreThread.isSelf())
        joinThreads();
    if (!openSocket())
        return false;
    {
        std::lock_guard state(stateLock);
        bound.store(true, std::memory_order_release);
        runs.fetch_add(1);
        {
            std::lock_guard delivery(deliveryLock);
            receiving = true;
        }
        coreThread.start();
    }
    startTicks();
    return true;
}

bool CNetNode::openSocket()
{
    std::unique_lock exclusive(socketLock);
    socket.reset();
    // A socket call that throws (memory ran out making the socket, say)
    // fails the opening as a refusal does: no socket, and the caller's
    // failure path.
    try {
        int error = 0;
        std::unique_ptr<Platform::DatagramSocket> fresh = sockets.openDatagramSocket(error);
        if (!fresh || !fresh->bind(port, bindAddress))
            return false;
        socket = std::move(fresh);
        // Only a bind of port 0 learns its port: a reopening binds the same
        // one, and the application's threads may be reading it.
        if (port == 0)
            port = socket->localPort();
        // A socket bound to one address receives only what is sent to it.
        localAddress = CNetName(bindAddress == Platform::ANY_ADDRESS ? Platform::LOOPBACK_ADDRESS : bindAddress,
                                socket->localPort());
        std::size_t receive = 0;
        std::size_t send = 0;
        // Refused, the buffers stay at the system's default; the node works on.
        if (!socket->setBufferSizes(SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES, receive, send))
            receive = send = 0;
        grantedReceive.store(receive, std::memory_order_relaxed);
        grantedSend.store(send, std::memory_order_relaxed);
        return true;
    } catch (...) {
        socket.reset();
        return false;
    }
}

bool CNetNode::resetConnection()
{
    unbind();
    if (!openSocket())
        return false;
    bound.store(true, std::memory_order_release);
    return true;
}

bool CNetNode::online()
{
    std::lock_guard state(stateLock);
    if (stopping)
        return false;
    bool const flag = isBound();
    // A receive thread that cleared the flag and is about to end is a
    // passage, not a fault; a flag without a receive thread is.
    if (flag && !coreThread.isActive())
        throw new CException(NodeLocation::FILE_NAME, NodeLocation::ONLINE_FUNCTION, NodeLocation::ONLINE_LINE,
                             "bad net-state");
    return flag;
}

void CNetNode::resolve()
{
    {
        std::lock_guard lock(deliveryLock);
        // The receive thread waits for no delivery: the one running may be
        // joining it.
        if (coreThread.isSelf() || runsCallback())
            return;
        if (keptException)
            std::rethrow_exception(std::exchange(keptException, nullptr));
    }
    deliverQueuedAndTell();
    // The run and its receive thread's state as one: a bind takes the same lock.
    unsigned long long run = 0;
    bool ended = false;
    {
        std::lock_guard state(stateLock);
        run = currentRun();
        ended = !coreThread.isActive();
    }
    if (ended && tickThread.isActive())
        stopTicksOf(run);
    deliverWaiting();
}

bool CNetNode::waitForTurn(std::unique_lock<std::mutex>& lock)
{
    if (runsCallback())
        return false;
    ++turnWaiters;
    turnFree.wait(lock, [this] { return !delivering || events.elements() == 0; });
    --turnWaiters;
    return !delivering;
}

bool CNetNode::deliverQueued()
{
    std::unique_lock lock(deliveryLock);
    if (!waitForTurn(lock))
        return false;
    CTurn const turn(*this, lock);
    unsigned int waiting = events.elements();
    bool const any = waiting > 0;
    for (; waiting > 0; --waiting)
        deliverNext();
    return any;
}

void CNetNode::deliverQueuedAndTell()
{
    bool delivered = false;
    try {
        delivered = deliverQueued();
    } catch (...) {
        // The callback's event was delivered: what it named may go, and a
        // stopped node sees no later delivery that would free it.
        deliveriesEnded();
        throw;
    }
    if (delivered)
        deliveriesEnded();
}

bool CNetNode::deliverAutonomously(unsigned long long limit)
{
    sendGatheredBeforeWaiting();
    bool any = false;
    while (true) {
        {
            std::lock_guard lock(deliveryLock);
            // Asked to stop, the receive thread leaves the rest to the stop,
            // or to the destructor, which frees them undelivered.
            if (!autonomous || events.elements() == 0 || deliveredCount.load() >= limit || receiveStopAsked())
                return any;
        }
        guarded([this] { deliverNext(); });
        any = true;
    }
}

void CNetNode::deliverNext()
{
    events.clear(1);
    deliveredCount.fetch_add(1);
    throwOnFromCallback();
}

void CNetNode::deliverAtOnce(CQueueItem* item)
{
    if (!coreThread.isSelf()) {
        deliverItem(item);
        return;
    }
    sendGatheredBeforeWaiting();
    guarded([item] { deliverItem(item); });
}

void CNetNode::deliverWaiting()
{
    bool const onReceiveThread = coreThread.isSelf();
    std::unique_lock lock(deliveryLock);
    // The stop that asked delivers what waits once this thread has ended:
    // it may hold what a callback wants.
    while (autonomous && !delivering && events.elements() > 0 && !receiveStopAsked()) {
        if (receiving && !onReceiveThread) {
            lock.unlock();
            wakeReceiver(this);
            return;
        }
        deliverAutonomouslyWithTurn(lock);
        lock.lock();
    }
}

void CNetNode::deliverAfterStop()
{
    {
        std::unique_lock lock(deliveryLock);
        if (!autonomous || !waitForTurn(lock))
            return;
        deliverAutonomouslyWithTurn(lock);
    }
    // A run that a callback began on the way has its events delivered by
    // its own receive thread.
    deliverWaiting();
}

void CNetNode::deliverAutonomouslyWithTurn(std::unique_lock<std::mutex>& lock)
{
    // What waits now, and no more: what a run that a callback binds on the
    // way queues meanwhile is for that run's receive thread.
    unsigned long long const limit = queuedCount.load();
    bool delivered = false;
    {
        CTurn const turn(*this, lock);
        delivered = deliverAutonomously(limit);
    }
    if (delivered)
        deliveriesEnded();
}

void CNetNode::keepForResolve(std::exception_ptr exception)
{
    std::lock_guard lock(deliveryLock);
    if (!keptException)
        keptException = std::move(exception);
}

void CNetNode::makeAutonomous()
{
    {
        std::lock_guard lock(deliveryLock);
        if (autonomous)
            return;
        // That thread looks at the queue once its current step is done.
        if (coreThread.isSelf()) {
            autonomous = true;
            return;
        }
    }
    // Only what is queued now is delivered here, so the switch ends however
    // fast a peer sends; what the receive thread queues meanwhile, it
    // delivers itself before anything new.
    deliverQueuedAndTell();
    {
        std::lock_guard lock(deliveryLock);
        autonomous = true;
    }
    deliverWaiting();
}

void CNetNode::makeResolvable()
{
    std::unique_lock lock(deliveryLock);
    autonomous = false;
    // A delivery that runs here, or the receive thread's own, would wait
    // for itself.
    if (coreThread.isSelf() || runsCallback())
        return;
    ++turnWaiters;
    turnFree.wait(lock, [this] { return !delivering; });
    --turnWaiters;
}

bool CNetNode::isAutonomous() const
{
    std::lock_guard lock(deliveryLock);
    return autonomous && events.elements() == 0;
}

void CNetNode::event(TAddressCallback const& callback, CNetName const& address, unsigned int reason)
{
    if (callback)
        event(new CClientEventItem(callback, address, reason));
}

void CNetNode::event(TReasonCallback const& callback, CNetConnection* connection, unsigned int reason)
{
    if (callback)
        event(new CClientDropItem(callback, connection, reason));
}

void CNetNode::event(TConnectionCallback const& callback, CNetConnection* connection)
{
    if (callback)
        event(new CEventItem(callback, connection));
}

void CNetNode::event(CQueueItem* item)
{
    // At once only behind nothing: what waits goes first. When another
    // thread is delivering, this one does not wait (that thread's callback
    // may want a lock this one holds): the item waits behind, and the
    // delivering thread hands the queue on once it is done.
    {
        std::unique_lock lock(deliveryLock);
        bool const stopAsked = coreThread.isSelf() && System::CThread::stopRequested();
        if (autonomous && !delivering && events.elements() == 0 && !stopAsked) {
            {
                CTurn const turn(*this, lock);
                deliverAtOnce(item);
            }
            // A callback's own events waited behind it.
            deliverWaiting();
            return;
        }
    }
    enqueue(item);
    deliverWaiting();
}

void CNetNode::trash(CNetConnection* connection)
{
    event(static_cast<CQueueItem*>(connection));
}

void CNetNode::enqueue(CQueueItem* item)
{
    // Delivering on the producing thread would run a callback beside the
    // application's own: the receive thread waits for room instead, as long
    // as the node runs, unless it may deliver what waits itself.
    while (events.full()) {
        if (!isBound() || System::CThread::stopRequested()) {
            freeUndelivered(item);
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        sendGatheredBeforeWaiting();
        deliverWaiting();
        if (events.full())
            std::this_thread::sleep_for(ROOM_POLL);
    }
    events.insert(item);
    queuedCount.fetch_add(1);
}

bool CNetNode::sendPackage(CNetName const& to, CNetPackage const& package, unsigned int length)
{
    if (length < HEADER_SIZE || length > MAX_DATAGRAM)
        return false;
    return sendDatagram(to, package.bytes(), package.data(), length - HEADER_SIZE);
}

bool CNetNode::sendHead(CNetName const& to, TNetPackageHead const& head)
{
    unsigned char bytes[HEADER_SIZE];
    head.write(bytes);
    return sendDatagram(to, bytes, nullptr, 0);
}

bool CNetNode::sendMessage(CNetName const& to, unsigned short code)
{
    TNetPackageHead head;
    head.id = code;
    return sendHead(to, head);
}

bool CNetNode::confirm(CNetName const& to, unsigned short id, unsigned short index, bool ordered)
{
    TNetPackageHead head;
    head.kind = ordered ? KIND_RELIABLE | KIND_ORDERED : KIND_RELIABLE;
    head.index = index;
    head.id = id;
    unsigned char bytes[HEADER_SIZE];
    head.write(bytes);
    return sendAcknowledgement(to, bytes);
}

void CNetNode::openChannel(unsigned short id, TNetHandler handler)
{
    std::lock_guard lock(channelLock);
    channels[id] = handler;
}

void CNetNode::closeChannel(unsigned short id)
{
    std::lock_guard lock(channelLock);
    channels.erase(id);
}

unsigned long long CNetNode::netTime()
{
    return netClock ? netClock() : timer.netTime();
}

bool CNetNode::sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                            unsigned int payloadLength)
{
    Platform::OutgoingDatagram const datagram{toAddress(to), header, HEADER_SIZE, payload, payloadLength};
    return sendOnSocket(&datagram, 1);
}

bool CNetNode::sendAcknowledgement(CNetName const& to, unsigned char const* header)
{
    if (gatheringNode != this)
        return sendDatagram(to, header, nullptr, 0);
    TGathered& next = gathered[gatheredCount++];
    next.to = toAddress(to);
    std::copy_n(header, HEADER_SIZE, next.header);
    if (gatheredCount == RECEIVE_BATCH)
        sendGathered();
    return true;
}

void CNetNode::sendGatheredBeforeWaiting()
{
    // A peer resends what it does not see acknowledged within 0.5 s, and a
    // callback or a wait may take longer.
    if (gatheringNode == this)
        sendGathered();
}

bool CNetNode::lockPromptly(CListLock& lock)
{
    return lock.lock([this] { sendGatheredBeforeWaiting(); }, [this] { return receiveStopAsked(); });
}

void CNetNode::sendGathered()
{
    if (gatheredCount == 0)
        return;
    Platform::OutgoingDatagram batch[RECEIVE_BATCH];
    for (unsigned int i = 0; i < gatheredCount; ++i)
        batch[i] = {gathered[i].to, gathered[i].header, HEADER_SIZE, nullptr, 0};
    // Gathered before a stop, they go nowhere after it, like a single send.
    sendOnSocket(batch, std::exchange(gatheredCount, 0));
}

bool CNetNode::sendOnSocket(Platform::OutgoingDatagram const* datagrams, std::size_t count)
{
    std::shared_lock shared(socketLock);
    return isBound() && sendLocked(datagrams, count);
}

bool CNetNode::sendLocked(Platform::OutgoingDatagram const* datagrams, std::size_t count)
{
    if (!socket)
        return false;
    // A send that throws has failed, as one that the system refuses: the
    // peer resends what it misses, and no exception leaves the tick thread
    // or the end of a batch.
    try {
        return socket->sendBatch(datagrams, count);
    } catch (...) {
        return false;
    }
}

bool CNetNode::sendTickLocked()
{
    unsigned char tick[HEADER_SIZE];
    tickHead().write(tick);
    Platform::OutgoingDatagram const datagram{toAddress(localAddress), tick, HEADER_SIZE, nullptr, 0};
    return sendLocked(&datagram, 1);
}

TNetHandler CNetNode::channelHandler(unsigned short id)
{
    std::lock_guard lock(channelLock);
    auto const found = channels.find(id);
    return found == channels.end() ? nullptr : found->second;
}

void CNetNode::disconnectM()
{
    unbind();
    disconnect();
    stopTicks();
}

void CNetNode::stopThreads()
{
    if (coreThread.isSelf()) {
        // The receive loop ends when the current step returns.
        unbind();
        stopTicks();
        return;
    }
    std::unique_lock const control = applicationControl();
    joinThreads();
}

void CNetNode::stop()
{
    stopThreads();
    if (!coreThread.isSelf())
        deliverAfterStop();
}

void CNetNode::joinThreads()
{
    {
        std::lock_guard state(stateLock);
        stopping = true;
    }
    // Still bound while the receive thread ends, so that what it
    // acknowledged leaves; asked first, it handles no further datagram.
    coreThread.requestStop();
    stopAsked();
    stopTicks();
    coreThread.terminate();
    // The receive thread may have restarted the ticks around a reopening
    // just before it was asked to stop.
    stopTicks();
    unbind();
    std::lock_guard state(stateLock);
    stopping = false;
}

std::unique_lock<std::mutex> CNetNode::applicationControl()
{
    return coreThread.isSelf() ? std::unique_lock<std::mutex>() : std::unique_lock(control);
}

void CNetNode::unbind()
{
    // The receive thread may stop the node while it handles a batch: what it
    // acknowledged until then still leaves.
    if (gatheringNode == this)
        sendGathered();
    std::unique_lock exclusive(socketLock);
    bound.store(false, std::memory_order_release);
}

void CNetNode::startTicks()
{
    std::lock_guard control(tickControl);
    {
        std::lock_guard lock(tickLock);
        tickStop = false;
    }
    tickRun = currentRun();
    tickThread.start();
}

void CNetNode::stopTicks()
{
    std::lock_guard control(tickControl);
    tickThread.terminate();
}

void CNetNode::stopTicksOf(unsigned long long run)
{
    std::lock_guard control(tickControl);
    if (tickRun == run)
        tickThread.terminate();
}

int CNetNode::receiveLoop(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    bool goOn = true;
    while (goOn) {
        // No exception leaves this thread: what escapes a step (memory ran
        // out, say) waits for resolve as a callback's would, and the loop
        // goes on.
        self->guarded([&] { goOn = self->receiveStep(); });
    }
    return 0;
}

int CNetNode::tickLoop(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    std::unique_lock lock(self->tickLock);
    while (true) {
        self->tickWake.wait_for(lock, std::chrono::microseconds(self->tickInterval), [self] { return self->tickStop; });
        if (self->tickStop)
            return 0;
        lock.unlock();
        {
            std::shared_lock shared(self->socketLock);
            if (self->isBound())
                self->sendTickLocked();
        }
        lock.lock();
    }
}

void CNetNode::wakeReceiver(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    std::shared_lock shared(self->socketLock);
    if (!self->socket)
        return;
    try {
        self->socket->wake();
    } catch (...) {
        // Stood in for by a tick: any datagram ends the receive, and the
        // receive thread then sees the stop or what waits.
        self->sendTickLocked();
    }
}

void CNetNode::wakeTicker(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    {
        std::lock_guard lock(self->tickLock);
        self->tickStop = true;
    }
    self->tickWake.notify_all();
}

bool CNetNode::receiveStep()
{
    unsigned long long const run = currentRun();
    bool const goOn = handleReceive();
    if (!goOn) {
        // Before the last look at the queue: a delivery that ends after it
        // delivers what waits itself.
        std::lock_guard lock(deliveryLock);
        receiving = false;
    }
    deliverWaiting();
    // A callback delivered there that bound anew goes on with its run here.
    return goOn || (currentRun() != run && isBound());
}

bool CNetNode::handleReceive()
{
    std::size_t received = 0;
    // What a failed receive reports as its source: no peer, unless the system names one.
    slots[0].source = {};
    Platform::ReceiveStatus const status = receiveBatch(received);
    if (System::CThread::stopRequested())
        return false;
    switch (status) {
    case Platform::ReceiveStatus::Woken:
        return isBound();
    case Platform::ReceiveStatus::Failed: {
        if (!isBound())
            return false;
        stopTicks();
        // Whatever the endpoint's report throws, the node ends up stopped
        // (the socket is gone) or working with its ticks again.
        if (!resetConnection()) {
            unsigned long long const failedRun = currentRun();
            guarded([this] { fetchDisconnect(toName(slots[0].source), NET_RECOVERY_FAILED, true); });
            // A callback that bound anew goes on with its own run.
            if (currentRun() != failedRun)
                return isBound();
            bound.store(false, std::memory_order_release);
            return false;
        }
        // A stop requested while the socket was replaced woke the old one.
        if (System::CThread::stopRequested())
            return false;
        guarded([this] { fetchDisconnect(toName(slots[0].source), NET_CONNECTION_DIED, false); });
        if (isBound())
            startTicks();
        return isBound();
    }
    case Platform::ReceiveStatus::Datagram:
        break;
    }
    // What the batch acknowledged leaves with its end, however it ends.
    struct CBatch {
        explicit CBatch(CNetNode& node) : node(node) { gatheringNode = &node; }
        ~CBatch()
        {
            gatheringNode = nullptr;
            node.sendGathered();
        }
        CNetNode& node;
    };
    {
        CBatch const batch(*this);
        // The rest of the batch came to a socket that a callback's new bind
        // replaced. What one datagram's handling throws leaves the rest of
        // the batch to be handled.
        unsigned long long const batchRun = currentRun();
        for (std::size_t i = 0;
             i < received && isBound() && !System::CThread::stopRequested() && currentRun() == batchRun; ++i)
            guarded([&] { dispatch(packages[i], slots[i]); });
    }
    return isBound();
}

Platform::ReceiveStatus CNetNode::receiveBatch(std::size_t& received)
{
    using Clock = CReceiveLook::Clock;
    std::chrono::microseconds const looks = look.begin(Clock::now());
    Clock::duration lookLost{};
    Platform::ReceiveStatus status = Platform::ReceiveStatus::Failed;
    // A receive that throws has failed: the socket is reopened.
    try {
        status = socket->receiveBatch(slots, RECEIVE_BATCH, received, looks, lookLost);
    } catch (...) {
    }
    if (status == Platform::ReceiveStatus::Datagram)
        look.received(Clock::now(), lookLost);
    return status;
}

void CNetNode::dispatch(CNetPackage& datagram, Platform::IncomingDatagram const& slot)
{
    CNetName const from = toName(slot.source);
    if (from == localAddress)
        checkTimeouts();
    // Longer than its slot of MAX_DATAGRAM bytes: it was cut to fit, so it is no datagram of ours.
    else if (!slot.truncated && slot.length >= HEADER_SIZE && channel(from))
        read(&datagram, static_cast<unsigned int>(slot.length));
}

}  // namespace Net

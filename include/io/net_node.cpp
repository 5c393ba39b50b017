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

// Taken without waiting, the turn is refused while another thread delivers;
// taken by a resolve, it waits for that delivery unless the queue empties
// meanwhile. It is refused on the thread that holds it already (a
// callback's own resolve), and given back on every exit, a callback's
// exception included.
class CNetNode::CTurn {
public:
    enum eWait { TRY, WAIT };

    CTurn(CNetNode& node, eWait wait) : node(node), held(take(wait)) {}
    ~CTurn() { release(); }
    CTurn(CTurn const&) = delete;
    CTurn& operator=(CTurn const&) = delete;

    explicit operator bool() const { return held; }
    void release()
    {
        if (!std::exchange(held, false))
            return;
        node.deliverer.store(std::thread::id{}, std::memory_order_relaxed);
        // Against a waiter's count and then its look at the turn: one of the
        // two sees the other, so no waiter sleeps on past this.
        node.delivering.store(false, std::memory_order_seq_cst);
        if (node.turnWaiters.load(std::memory_order_seq_cst) > 0)
            node.delivering.notify_all();
    }

private:
    bool take(eWait wait)
    {
        // Only this thread stores its own id there.
        if (node.deliverer.load(std::memory_order_relaxed) == std::this_thread::get_id())
            return false;
        while (node.delivering.exchange(true, std::memory_order_acquire)) {
            if (wait == TRY || node.events.elements() == 0)
                return false;
            node.turnWaiters.fetch_add(1, std::memory_order_seq_cst);
            node.delivering.wait(true, std::memory_order_seq_cst);
            node.turnWaiters.fetch_sub(1, std::memory_order_relaxed);
        }
        node.deliverer.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

    CNetNode& node;
    bool held;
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
    stopThreads();
}

bool CNetNode::bindService()
{
    std::lock_guard state(stateLock);
    if (isBound())
        return true;
    // A receive loop that ended by itself is joined before a new one starts.
    stopThreads();
    if (!openSocket())
        return false;
    bound.store(true, std::memory_order_release);
    receiving.store(true, std::memory_order_release);
    coreThread.start();
    startTicks();
    return true;
}

bool CNetNode::openSocket()
{
    std::unique_lock exclusive(socketLock);
    socket.reset();
    int error = 0;
    std::unique_ptr<Platform::DatagramSocket> fresh = sockets.openDatagramSocket(error);
    if (!fresh || !fresh->bind(port, bindAddress))
        return false;
    socket = std::move(fresh);
    port = socket->localPort();
    localAddress = CNetName(Platform::LOOPBACK_ADDRESS, port);
    std::size_t receive = 0;
    std::size_t send = 0;
    // Refused, the buffers stay at the system's default; the node works on.
    if (!socket->setBufferSizes(SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES, receive, send))
        receive = send = 0;
    grantedReceive.store(receive, std::memory_order_relaxed);
    grantedSend.store(send, std::memory_order_relaxed);
    return true;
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
    CTurn turn(*this, CTurn::WAIT);
    if (!turn)
        return;
    // The count goes up before the queue's length is read: an endpoint
    // removed meanwhile (see resolveCount) has its last event within that
    // length, or was removed at the new count and outlives this resolve.
    resolves.fetch_add(1, std::memory_order_acq_rel);
    for (unsigned int waiting = events.elements(); waiting > 0; --waiting)
        deliverNext();
    if (!coreThread.isActive() && tickThread.isActive())
        stopTicks();
    resolved();
    turn.release();
    handOverQueue();
}

void CNetNode::deliverNext()
{
    events.clear(1);
    throwOnFromCallback();
}

void CNetNode::deliverWhileAutonomous()
{
    while (autonomous.load(std::memory_order_acquire) && events.elements() > 0)
        deliverNext();
}

bool CNetNode::meetAtQueue()
{
    queueMeetings.fetch_add(1, std::memory_order_acq_rel);
    return autonomous.load(std::memory_order_relaxed) && events.elements() > 0;
}

void CNetNode::handOverQueue()
{
    while (meetAtQueue()) {
        if (receiving.load(std::memory_order_acquire)) {
            if (!coreThread.isSelf())
                wakeReceiver(this);
            return;
        }
        // The receive thread has ended: no one else would deliver what
        // waits. A delivery running elsewhere hands it on at its end.
        CTurn turn(*this, CTurn::TRY);
        if (!turn)
            return;
        deliverWhileAutonomous();
    }
}

void CNetNode::takeOverQueue()
{
    if (!meetAtQueue())
        return;
    CTurn turn(*this, CTurn::TRY);
    if (!turn)
        return;
    sendGatheredBeforeCallbacks();
    deliverWhileAutonomous();
}

void CNetNode::makeAutonomous()
{
    if (autonomous.load(std::memory_order_acquire))
        return;
    // Only what is queued now is delivered here, so the switch ends however
    // fast a peer sends; what the receive thread queues meanwhile, it
    // delivers itself before anything new.
    resolve();
    autonomous.store(true, std::memory_order_release);
    handOverQueue();
}

void CNetNode::makeResolvable()
{
    autonomous.store(false, std::memory_order_release);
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
    // thread is delivering it, this one does not wait (that thread's
    // callback may want a lock this one holds): the item waits behind, and
    // the delivering thread hands the queue on once it is done.
    if (autonomous.load(std::memory_order_acquire) && events.elements() == 0) {
        CTurn turn(*this, CTurn::TRY);
        if (turn) {
            sendGatheredBeforeCallbacks();
            deliverItem(item);
            return;
        }
    }
    enqueue(item);
    if (autonomous.load(std::memory_order_acquire))
        takeOverQueue();
}

void CNetNode::trash(CNetConnection* connection)
{
    event(static_cast<CQueueItem*>(connection));
}

void CNetNode::enqueue(CQueueItem* item)
{
    // Delivering on the producing thread would run a callback beside the
    // application's own: the receive thread waits for room instead, as long
    // as the node runs.
    while (events.full()) {
        if (!isBound() || System::CThread::stopRequested()) {
            freeUndelivered(item);
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::this_thread::sleep_for(ROOM_POLL);
    }
    events.insert(item);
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
    return timer.netTime();
}

bool CNetNode::sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                            unsigned int payloadLength)
{
    std::shared_lock shared(socketLock);
    return isBound() && socket && socket->sendTo(toAddress(to), header, HEADER_SIZE, payload, payloadLength);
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

void CNetNode::sendGatheredBeforeCallbacks()
{
    // A peer resends what it does not see acknowledged within 0.5 s, and a
    // callback may take longer.
    if (gatheringNode == this)
        sendGathered();
}

void CNetNode::sendGathered()
{
    if (gatheredCount == 0)
        return;
    Platform::OutgoingDatagram batch[RECEIVE_BATCH];
    for (unsigned int i = 0; i < gatheredCount; ++i)
        batch[i] = {gathered[i].to, gathered[i].header, HEADER_SIZE, nullptr, 0};
    unsigned int const count = std::exchange(gatheredCount, 0);
    std::shared_lock shared(socketLock);
    // Gathered before a stop, they go nowhere after it, like a single send.
    if (isBound() && socket)
        socket->sendBatch(batch, count);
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
    std::lock_guard state(stateLock);
    // Still bound while the receive thread ends, so that what it
    // acknowledged leaves; asked first, it handles no further datagram.
    coreThread.requestStop();
    stopTicks();
    coreThread.terminate();
    // The receive thread may have restarted the ticks around a reopening
    // just before it was asked to stop.
    stopTicks();
    unbind();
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
    tickThread.start();
}

void CNetNode::stopTicks()
{
    std::lock_guard control(tickControl);
    tickThread.terminate();
}

int CNetNode::receiveLoop(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    while (self->receiveStep()) {
    }
    return 0;
}

int CNetNode::tickLoop(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    TNetPackageHead tick;
    tick.index = NET_TICK;
    std::unique_lock lock(self->tickLock);
    while (true) {
        self->tickWake.wait_for(lock, std::chrono::microseconds(self->tickInterval), [self] { return self->tickStop; });
        if (self->tickStop)
            return 0;
        lock.unlock();
        self->sendHead(self->localAddress, tick);
        lock.lock();
    }
}

void CNetNode::wakeReceiver(void* node)
{
    auto* self = static_cast<CNetNode*>(node);
    std::shared_lock shared(self->socketLock);
    if (self->socket)
        self->socket->wake();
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
    bool const goOn = handleReceive();
    // Before the last look at the queue: a delivery that ends after it
    // delivers what waits itself.
    if (!goOn)
        receiving.store(false, std::memory_order_release);
    // A stop waits for this thread to end, so it runs no callback then; it
    // still meets a delivery's end, which then delivers what waits.
    if (System::CThread::stopRequested())
        meetAtQueue();
    else
        takeOverQueue();
    return goOn;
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
        if (!resetConnection()) {
            fetchDisconnect(toName(slots[0].source), NET_RECOVERY_FAILED, true);
            bound.store(false, std::memory_order_release);
            return false;
        }
        // A stop requested while the socket was replaced woke the old one.
        if (System::CThread::stopRequested())
            return false;
        fetchDisconnect(toName(slots[0].source), NET_CONNECTION_DIED, false);
        if (isBound())
            startTicks();
        return isBound();
    }
    case Platform::ReceiveStatus::Datagram:
        break;
    }
    gatheringNode = this;
    for (std::size_t i = 0; i < received && isBound() && !System::CThread::stopRequested(); ++i)
        dispatch(packages[i], slots[i]);
    gatheringNode = nullptr;
    sendGathered();
    return isBound();
}

Platform::ReceiveStatus CNetNode::receiveBatch(std::size_t& received)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point const start = Clock::now();
    Platform::ReceiveStatus const status = socket->receiveBatch(slots, RECEIVE_BATCH, received, look.next());
    if (status == Platform::ReceiveStatus::Datagram)
        look.received(Clock::now() - start);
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

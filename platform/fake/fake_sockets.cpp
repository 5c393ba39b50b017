/*
 * Carries datagrams between sockets of one process. bind attaches a Queue to a port; sendBatch and
 * inject both go through deliver, which logs the datagram and then appends it to the queue bound
 * to the destination port, where receiveBatch waits. The system's mutex covers binding, opening
 * and host names, while each queue has its own mutex for its datagrams and test flags. Queue
 * pointers are read without the system's mutex, and queues stay owned by the system after their
 * socket is gone. Sockets refer to the system, which must outlive them.
 */
#include "platform/fake/fake_sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace Platform {

// Its own state is the node's to order, as a kernel socket's is: what bind
// sets is read by the other calls unlocked.
class FakeSocketSystem::Socket final : public DatagramSocket {
public:
    explicit Socket(FakeSocketSystem& system) : system(system) {}
    ~Socket() override
    {
        if (queue)
            system.unbindQueue(port);
    }

    // Sockets are told apart by port alone; one bound to a single address
    // receives only what is sent to that address, as the kernel's does.
    bool bind(std::uint16_t wanted, std::uint32_t address) override
    {
        if (queue)
            return fail(EINVAL);
        // Passed by reference: a wanted port of 0 comes back as the port chosen, which is what
        // localPort then reports.
        queue = system.bindQueue(wanted, address);
        if (!queue)
            return fail(EADDRINUSE);
        port = wanted;
        return true;
    }

    std::uint16_t localPort() const override { return port; }

    // Where its datagrams come from: the address bound, or loopback for a
    // socket bound to every address.
    std::uint32_t sourceAddress() const
    {
        return queue->address != ANY_ADDRESS ? queue->address : LOOPBACK_ADDRESS;
    }

    // The fake keeps every datagram, so it grants whatever is asked.
    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        grantedReceive = receive;
        grantedSend = send;
        return true;
    }

    bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) override
    {
        if (!queue)
            return fail(EINVAL);
        // Checked for the whole batch before the first delivery, so a send that throws here
        // delivers nothing.
        system.throwIfSendArmed(datagrams, count);
        for (std::size_t i = 0; i < count; ++i) {
            OutgoingDatagram const& datagram = datagrams[i];
            auto const* first = static_cast<unsigned char const*>(datagram.head);
            auto const* second = static_cast<unsigned char const*>(datagram.tail);
            // Head and tail become one datagram: 4 and 100 bytes arrive as 104.
            std::vector<unsigned char> bytes(first, first + datagram.headLength);
            if (datagram.tailLength > 0)
                bytes.insert(bytes.end(), second, second + datagram.tailLength);
            system.deliver(Datagram{{sourceAddress(), port}, datagram.to, std::move(bytes)});
        }
        return true;
    }

    // In one process a datagram wakes the waiting thread at once: nothing to look for.
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds, std::chrono::steady_clock::duration& lookLost) override
    {
        received = 0;
        lookLost = {};
        if (!queue) {
            // An unbound socket has no queue to wait on, so it reports a pending wake or fails at
            // once.
            if (woken.exchange(false))
                return ReceiveStatus::Woken;
            fail(EINVAL);
            return ReceiveStatus::Failed;
        }
        std::unique_lock lock(queue->mutex);
        while (true) {
            // The order of checks matters: a wake is reported ahead of armed failures and waiting
            // datagrams, which stay for the next receive. Taking the mark clears it, so several
            // wakes before one receive count as one.
            if (woken.exchange(false))
                return ReceiveStatus::Woken;
            if (std::exchange(queue->failNext, false)) {
                fail(ECONNREFUSED);
                return ReceiveStatus::Failed;
            }
            // Nothing has been taken from the queue yet, so the datagrams survive the exception,
            // and unwinding releases the lock.
            if (std::exchange(queue->throwNext, false))
                system.throwArmed();
            if (!queue->held && !queue->waiting.empty()) {
                while (received < count && !queue->waiting.empty()) {
                    Datagram const datagram = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                    IncomingDatagram& slot = slots[received++];
                    // A 150-byte datagram in a 100-byte slot gives length 100 and truncated true;
                    // the other 50 bytes are lost.
                    slot.length = std::min(slot.capacity, datagram.bytes.size());
                    slot.truncated = datagram.bytes.size() > slot.capacity;
                    std::memcpy(slot.buffer, datagram.bytes.data(), slot.length);
                    slot.source = datagram.from;
                }
                return ReceiveStatus::Datagram;
            }
            // Deliveries, flag changes and wakes all notify, and the loop then checks everything
            // again, so a spurious wakeup does no harm.
            queue->arrived.wait(lock);
        }
    }

    // Marked before the lock: a receive looks at the mark under it before
    // it waits, so either it sees the mark or it waits already.
    void wake() override
    {
        // An armed wake throws before the mark is set, so the receiver sleeps on.
        system.throwIfWakeArmed();
        woken.store(true);
        // The mark stays set for a receive made later.
        if (!queue)
            return;
        std::lock_guard lock(queue->mutex);
        queue->arrived.notify_all();
    }

    int lastError() const override { return error.load(std::memory_order_relaxed); }

private:
    bool fail(int code)
    {
        error.store(code, std::memory_order_relaxed);
        return false;
    }

    FakeSocketSystem& system;
    std::uint16_t port = 0;
    Queue* queue = nullptr;
    std::atomic<bool> woken{false};
    std::atomic<int> error{0};
};

FakeSocketSystem::~FakeSocketSystem()
{
    for (Sent const* sent = lastSent.load(); sent;)
        delete std::exchange(sent, sent->before);
}

std::unique_ptr<DatagramSocket> FakeSocketSystem::openDatagramSocket(int& error)
{
    std::lock_guard lock(mutex);
    throwIfArmed(throwOpen);
    // After refuseSockets(2) the next two opens fail with EMFILE and the third succeeds.
    if (refusals > 0) {
        --refusals;
        error = EMFILE;
        return nullptr;
    }
    error = 0;
    return std::make_unique<Socket>(*this);
}

bool FakeSocketSystem::lookupHost(char const* name, std::uint32_t& address)
{
    std::lock_guard lock(mutex);
    throwIfArmed(throwLookup);
    auto const found = hosts.find(name ? name : "");
    if (found == hosts.end())
        return false;
    address = found->second;
    return true;
}

void FakeSocketSystem::addHost(std::string const& name, std::uint32_t address)
{
    std::lock_guard lock(mutex);
    hosts[name] = address;
}

void FakeSocketSystem::refuseSockets(unsigned int count)
{
    std::lock_guard lock(mutex);
    refusals = count;
}

void FakeSocketSystem::failNextReceive(std::uint16_t port)
{
    // Does nothing when no socket is bound to the port, so bind comes first.
    mark(port, &Queue::failNext, true);
}

void FakeSocketSystem::holdReceives(std::uint16_t port)
{
    mark(port, &Queue::held, true);
}

void FakeSocketSystem::releaseReceives(std::uint16_t port)
{
    mark(port, &Queue::held, false);
}

std::size_t FakeSocketSystem::waitingFrom(std::uint16_t port, std::uint16_t fromPort) const
{
    Queue* const queue = bound[port].load(std::memory_order_acquire);
    if (!queue)
        return 0;
    std::lock_guard lock(queue->mutex);
    return static_cast<std::size_t>(std::count_if(queue->waiting.begin(), queue->waiting.end(),
                                                  [&](Datagram const& each) { return each.from.port == fromPort; }));
}

void FakeSocketSystem::throwOnNextOpen()
{
    arm(throwOpen);
}

void FakeSocketSystem::throwOnNextSend(std::uint16_t port)
{
    // Port 0 means nothing is armed; a second call replaces the port of the first.
    throwSendTo.store(port);
}

void FakeSocketSystem::throwOnNextReceive(std::uint16_t port)
{
    mark(port, &Queue::throwNext, true);
}

void FakeSocketSystem::throwOnWakes(unsigned int count)
{
    throwingWakes.store(count);
}

void FakeSocketSystem::throwOnNextLookup()
{
    arm(throwLookup);
}

unsigned int FakeSocketSystem::thrownCalls() const
{
    return thrown.load();
}

void FakeSocketSystem::inject(SocketAddress const& from, std::uint16_t toPort, void const* data, std::size_t length)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    deliver(Datagram{from, {LOOPBACK_ADDRESS, toPort}, {bytes, bytes + length}});
}

std::vector<FakeSocketSystem::Datagram> FakeSocketSystem::sent() const
{
    std::vector<Datagram> log;
    // The list runs from newest to oldest, hence the reverse below. Entries are removed only by
    // the destructor, so it can be walked without a lock while others send.
    for (Sent const* sent = lastSent.load(std::memory_order_acquire); sent; sent = sent->before)
        log.push_back(sent->datagram);
    std::reverse(log.begin(), log.end());
    return log;
}

std::size_t FakeSocketSystem::sentCount() const
{
    return sentTotal.load(std::memory_order_relaxed);
}

std::size_t FakeSocketSystem::boundSockets() const
{
    return boundCount.load();
}

FakeSocketSystem::Queue* FakeSocketSystem::bindQueue(std::uint16_t& port, std::uint32_t address)
{
    std::lock_guard lock(mutex);
    if (port == 0) {
        // If 40000 is next but taken and 40001 is free, 40001 is chosen and the following search
        // starts at 40002.
        while (bound[nextChosenPort].load(std::memory_order_relaxed) != nullptr)
            ++nextChosenPort;
        port = nextChosenPort++;
    }
    if (bound[port].load(std::memory_order_relaxed) != nullptr)
        return nullptr;
    // Each bind gets a fresh queue, so datagrams and flags of an earlier socket on the port do not
    // carry over. The old one is kept, since a sender may still hold its pointer.
    Queue* const queue = queues.emplace_back(std::make_unique<Queue>(address)).get();
    // Pairs with the acquire loads in deliver, mark and waitingFrom: a thread that sees the
    // pointer sees the finished queue.
    bound[port].store(queue, std::memory_order_release);
    boundCount.fetch_add(1);
    return queue;
}

void FakeSocketSystem::unbindQueue(std::uint16_t port)
{
    // What waits is dropped with the socket, unread, as the kernel drops it.
    bound[port].store(nullptr, std::memory_order_relaxed);
    boundCount.fetch_sub(1);
}

void FakeSocketSystem::arm(bool& call)
{
    std::lock_guard lock(mutex);
    call = true;
}

void FakeSocketSystem::throwArmed()
{
    thrown.fetch_add(1);
    throw std::bad_alloc();
}

void FakeSocketSystem::throwIfArmed(bool& call)
{
    // The caller holds the system's mutex, which arm takes to set the same plain flag.
    if (std::exchange(call, false))
        throwArmed();
}

void FakeSocketSystem::throwIfSendArmed(OutgoingDatagram const* datagrams, std::size_t count)
{
    std::uint16_t armed = throwSendTo.load(std::memory_order_relaxed);
    auto const throwing = [&](OutgoingDatagram const& datagram) { return datagram.to.port == armed; };
    // Of several threads sending to the armed port at once, only the one whose exchange resets it
    // to 0 throws.
    if (armed != 0 && std::any_of(datagrams, datagrams + count, throwing) &&
        throwSendTo.compare_exchange_strong(armed, 0, std::memory_order_relaxed))
        throwArmed();
}

void FakeSocketSystem::throwIfWakeArmed()
{
    unsigned int left = throwingWakes.load(std::memory_order_relaxed);
    // Each throw uses up one count: from 2, two wakes throw and the third passes. A failed
    // exchange reloads left, so the loop tries again or ends at 0.
    while (left > 0)
        if (throwingWakes.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            throwArmed();
}

void FakeSocketSystem::mark(std::uint16_t port, bool Queue::*flag, bool value)
{
    Queue* const queue = bound[port].load(std::memory_order_acquire);
    if (!queue)
        return;
    std::lock_guard lock(queue->mutex);
    queue->*flag = value;
    queue->arrived.notify_all();
}

void FakeSocketSystem::deliver(Datagram datagram)
{
    // Logged first, so sent also lists datagrams that no socket receives.
    record(datagram);
    Queue* const queue = bound[datagram.to.port].load(std::memory_order_acquire);
    if (!queue || (queue->address != ANY_ADDRESS && queue->address != datagram.to.address))
        return;
    std::lock_guard lock(queue->mutex);
    queue->waiting.push_back(std::move(datagram));
    queue->arrived.notify_all();
}

void FakeSocketSystem::record(Datagram const& datagram)
{
    auto* const sent = new Sent{datagram, lastSent.load(std::memory_order_relaxed)};
    // A failed exchange writes the present head into sent->before, so the retry needs no body.
    // Release publishes the entry to the acquire load in sent.
    while (!lastSent.compare_exchange_weak(sent->before, sent, std::memory_order_release, std::memory_order_relaxed)) {
    }
    sentTotal.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Platform

#include "platform/fake/fake_sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace Platform {

class FakeSocketSystem::Socket final : public DatagramSocket {
public:
    explicit Socket(FakeSocketSystem& system) : system(system) {}
    ~Socket() override
    {
        std::lock_guard lock(system.mutex);
        if (port != 0)
            system.ports.erase(port);
    }

    // Sockets are told apart by port alone; one bound to a single address
    // receives only what is sent to that address, as the kernel's does.
    bool bind(std::uint16_t wanted, std::uint32_t address) override
    {
        std::lock_guard lock(system.mutex);
        if (port != 0)
            return fail(EINVAL);
        if (wanted == 0) {
            while (system.ports.count(system.nextChosenPort) != 0)
                ++system.nextChosenPort;
            wanted = system.nextChosenPort++;
        }
        if (!system.ports.try_emplace(wanted).second)
            return fail(EADDRINUSE);
        system.ports[wanted].address = address;
        port = wanted;
        return true;
    }

    std::uint16_t localPort() const override
    {
        std::lock_guard lock(system.mutex);
        return port;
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
        std::lock_guard lock(system.mutex);
        if (port == 0)
            return fail(EINVAL);
        auto const throwing = [&](OutgoingDatagram const& datagram) { return datagram.to.port == system.throwSendTo; };
        bool armed = system.throwSendTo != 0 && std::any_of(datagrams, datagrams + count, throwing);
        if (armed)
            system.throwSendTo = 0;
        system.throwIfArmed(armed);
        for (std::size_t i = 0; i < count; ++i) {
            OutgoingDatagram const& datagram = datagrams[i];
            auto const* first = static_cast<unsigned char const*>(datagram.head);
            auto const* second = static_cast<unsigned char const*>(datagram.tail);
            std::vector<unsigned char> bytes(first, first + datagram.headLength);
            if (datagram.tailLength > 0)
                bytes.insert(bytes.end(), second, second + datagram.tailLength);
            system.deliver(Datagram{{system.sourceAddress(port), port}, datagram.to, std::move(bytes)});
        }
        return true;
    }

    // In one process a datagram wakes the waiting thread at once: nothing to look for.
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds) override
    {
        received = 0;
        std::unique_lock lock(system.mutex);
        while (true) {
            if (woken) {
                woken = false;
                return ReceiveStatus::Woken;
            }
            auto const found = system.ports.find(port);
            if (found == system.ports.end()) {
                fail(EINVAL);
                return ReceiveStatus::Failed;
            }
            Port& own = found->second;
            if (own.failNext) {
                own.failNext = false;
                fail(ECONNREFUSED);
                return ReceiveStatus::Failed;
            }
            system.throwIfArmed(own.throwNext);
            if (!own.waiting.empty()) {
                while (received < count && !own.waiting.empty()) {
                    Datagram const datagram = std::move(own.waiting.front());
                    own.waiting.pop_front();
                    IncomingDatagram& slot = slots[received++];
                    slot.length = std::min(slot.capacity, datagram.bytes.size());
                    slot.truncated = datagram.bytes.size() > slot.capacity;
                    std::memcpy(slot.buffer, datagram.bytes.data(), slot.length);
                    slot.source = datagram.from;
                }
                return ReceiveStatus::Datagram;
            }
            system.arrived.wait(lock);
        }
    }

    void wake() override
    {
        std::lock_guard lock(system.mutex);
        system.throwIfArmed(system.throwWake);
        woken = true;
        system.arrived.notify_all();
    }

    int lastError() const override
    {
        std::lock_guard lock(system.mutex);
        return error;
    }

private:
    // Called with the system's mutex held.
    bool fail(int code)
    {
        error = code;
        return false;
    }

    FakeSocketSystem& system;
    std::uint16_t port = 0;
    bool woken = false;
    int error = 0;
};

FakeSocketSystem::~FakeSocketSystem() = default;

std::unique_ptr<DatagramSocket> FakeSocketSystem::openDatagramSocket(int& error)
{
    std::lock_guard lock(mutex);
    throwIfArmed(throwOpen);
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
    markNextReceive(port, &Port::failNext);
}

void FakeSocketSystem::throwOnNextOpen()
{
    arm(throwOpen);
}

void FakeSocketSystem::throwOnNextSend(std::uint16_t port)
{
    std::lock_guard lock(mutex);
    throwSendTo = port;
}

void FakeSocketSystem::throwOnNextReceive(std::uint16_t port)
{
    markNextReceive(port, &Port::throwNext);
}

void FakeSocketSystem::throwOnNextWake()
{
    arm(throwWake);
}

void FakeSocketSystem::throwOnNextLookup()
{
    arm(throwLookup);
}

unsigned int FakeSocketSystem::thrownCalls() const
{
    std::lock_guard lock(mutex);
    return thrown;
}

void FakeSocketSystem::inject(SocketAddress const& from, std::uint16_t toPort, void const* data, std::size_t length)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    std::lock_guard lock(mutex);
    deliver(Datagram{from, {LOOPBACK_ADDRESS, toPort}, {bytes, bytes + length}});
}

std::vector<FakeSocketSystem::Datagram> FakeSocketSystem::sent() const
{
    std::lock_guard lock(mutex);
    return log;
}

std::size_t FakeSocketSystem::boundSockets() const
{
    std::lock_guard lock(mutex);
    return ports.size();
}

void FakeSocketSystem::arm(bool& call)
{
    std::lock_guard lock(mutex);
    call = true;
}

void FakeSocketSystem::throwIfArmed(bool& call)
{
    if (!std::exchange(call, false))
        return;
    ++thrown;
    throw std::bad_alloc();
}

void FakeSocketSystem::markNextReceive(std::uint16_t port, bool Port::*mark)
{
    std::lock_guard lock(mutex);
    auto const found = ports.find(port);
    if (found == ports.end())
        return;
    found->second.*mark = true;
    arrived.notify_all();
}

std::uint32_t FakeSocketSystem::sourceAddress(std::uint16_t port) const
{
    auto const found = ports.find(port);
    bool const single = found != ports.end() && found->second.address != ANY_ADDRESS;
    return single ? found->second.address : LOOPBACK_ADDRESS;
}

void FakeSocketSystem::deliver(Datagram datagram)
{
    log.push_back(datagram);
    auto const found = ports.find(datagram.to.port);
    if (found == ports.end())
        return;
    if (found->second.address != ANY_ADDRESS && found->second.address != datagram.to.address)
        return;
    found->second.waiting.push_back(std::move(datagram));
    arrived.notify_all();
}

}  // namespace Platform

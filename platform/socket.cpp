#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace Platform {

namespace {

sockaddr_in toNative(SocketAddress const& address)
{
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = htonl(address.address);
    native.sin_port = htons(address.port);
    return native;
}

SocketAddress fromNative(sockaddr_in const& native)
{
    return SocketAddress{ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)};
}

// A UDP socket whose receive blocks in the receive call itself, one system
// call a wait: a wake is an empty datagram that the socket sends itself, so a
// stop request reaches a blocked receiver without touching the socket, and a
// receive passes such marks over.
class BsdDatagramSocket final : public DatagramSocket {
public:
    explicit BsdDatagramSocket(int socket) : socket(socket)
    {
        for (std::size_t i = 0; i < BATCH; ++i) {
            msghdr& header = messages[i].msg_hdr;
            header.msg_name = &sources[i];
            header.msg_iov = &parts[i];
            header.msg_iovlen = 1;
        }
    }
    ~BsdDatagramSocket() override { close(socket); }

    bool bind(std::uint16_t port, std::uint32_t address) override
    {
        sockaddr_in const local = toNative(SocketAddress{address, port});
        if (::bind(socket, reinterpret_cast<sockaddr const*>(&local), sizeof local) != 0)
            return fail();
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
            return fail();
        boundPort = ntohs(bound.sin_port);
        // Bound to every address, the socket reaches itself on loopback.
        self = {address == ANY_ADDRESS ? LOOPBACK_ADDRESS : address, boundPort};
        return true;
    }

    std::uint16_t localPort() const override { return boundPort; }

    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        return setBuffer(SO_RCVBUF, receive, grantedReceive) && setBuffer(SO_SNDBUF, send, grantedSend);
    }

    bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) override
    {
        bool allSent = true;
        while (count > 0) {
            std::size_t const chunk = std::min(count, BATCH);
            sockaddr_in targets[BATCH];
            iovec parts[BATCH][2];
            mmsghdr messages[BATCH];
            for (std::size_t i = 0; i < chunk; ++i) {
                OutgoingDatagram const& datagram = datagrams[i];
                messages[i] = {};
                targets[i] = toNative(datagram.to);
                parts[i][0] = {const_cast<void*>(datagram.head), datagram.headLength};
                parts[i][1] = {const_cast<void*>(datagram.tail), datagram.tailLength};
                msghdr& header = messages[i].msg_hdr;
                header.msg_name = &targets[i];
                header.msg_namelen = sizeof targets[i];
                header.msg_iov = parts[i];
                header.msg_iovlen = datagram.tailLength > 0 ? 2 : 1;
            }
            int sent = sendmmsg(socket, messages, static_cast<unsigned int>(chunk), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                // The first of the chunk was refused, for its destination as a
                // rule (EINVAL, EPERM, EHOSTUNREACH): it is passed over, so one
                // peer the system will not reach costs the others nothing.
                fail();
                allSent = false;
                sent = 1;
            }
            datagrams += sent;
            count -= static_cast<std::size_t>(sent);
        }
        return allSent;
    }

    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds look, std::chrono::steady_clock::duration& lookLost) override
    {
        received = 0;
        lookLost = {};
        bool looking = look.count() > 0;
        auto const lookEnd =
            looking ? std::chrono::steady_clock::now() + look : std::chrono::steady_clock::time_point{};
        while (true) {
            // A pending wake ends a look or a wait at once; its mark, still
            // on its way or waiting, is passed over by a later receive.
            if (wakePending.exchange(false, std::memory_order_acq_rel))
                return ReceiveStatus::Woken;
            int const got = take(slots, count, looking ? MSG_DONTWAIT : MSG_WAITFORONE);
            if (got > 0) {
                received = dropWakeMarks(slots, static_cast<std::size_t>(got));
                if (received > 0)
                    return ReceiveStatus::Datagram;
                continue;
            }
            // Nothing yet, or a checksum failure took the datagram: look on,
            // or wait.
            if (got < 0 && !isTransient(errno)) {
                fail();
                return ReceiveStatus::Failed;
            }
            if (looking)
                looking = std::chrono::steady_clock::now() < lookEnd;
            if (looking) {
                auto const yielded = std::chrono::steady_clock::now();
                std::this_thread::yield();
                auto const away = std::chrono::steady_clock::now() - yielded;
                if (away >= LOOK_LOST) {
                    lookLost = away;
                    looking = false;
                }
            }
        }
    }

    void wake() override
    {
        wakePending.store(true, std::memory_order_release);
        // Unbound, no receive waits on the socket. A blocking send: a full
        // send buffer drains on its own, and the mark must not be lost while
        // a receive waits on an empty queue.
        if (boundPort == 0)
            return;
        sockaddr_in const to = toNative(self);
        while (sendto(socket, nullptr, 0, MSG_NOSIGNAL, reinterpret_cast<sockaddr const*>(&to), sizeof to) < 0 &&
               errno == EINTR) {
        }
    }

    int lastError() const override { return error.load(std::memory_order_relaxed); }

private:
    // Datagrams per system call.
    static constexpr std::size_t BATCH = 64;
    // Headers a receive prepares at least. A receive prepares twice as many
    // as the last one brought: a thread woken for a single datagram then
    // touches a few headers, not all of them with its cache cold, and a
    // burst has all of them again within a few receives.
    static constexpr std::size_t MIN_WIDTH = 4;

    bool setBuffer(int option, std::size_t wanted, std::size_t& granted)
    {
        int const asked = static_cast<int>(std::min<std::size_t>(wanted, INT_MAX));
        int value = 0;
        socklen_t size = sizeof value;
        if (setsockopt(socket, SOL_SOCKET, option, &asked, sizeof asked) != 0 ||
            getsockopt(socket, SOL_SOCKET, option, &value, &size) != 0)
            return fail();
        granted = static_cast<std::size_t>(value);
        return true;
    }

    // The datagrams waiting, up to `count` (and the width), without blocking
    // or, with MSG_WAITFORONE, once the first has come: how many, or -1 with
    // errno set.
    int take(IncomingDatagram* slots, std::size_t count, int flags)
    {
        std::size_t const chunk = std::min(count, width);
        for (std::size_t i = 0; i < chunk; ++i) {
            parts[i] = {slots[i].buffer, slots[i].capacity};
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        }
        // The lengths are those written; the system flags a datagram that
        // was longer than its slot.
        int const got = recvmmsg(socket, messages, static_cast<unsigned int>(chunk), flags, nullptr);
        for (int i = 0; i < got; ++i) {
            slots[i].length = messages[i].msg_len;
            slots[i].truncated = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
            slots[i].source = fromNative(sources[i]);
        }
        if (got > 0)
            width = std::clamp(2 * static_cast<std::size_t>(got), MIN_WIDTH, BATCH);
        return got;
    }

    static bool isTransient(int code) { return code == EINTR || code == EAGAIN || code == EWOULDBLOCK; }

    bool fail()
    {
        error.store(errno, std::memory_order_relaxed);
        return false;
    }

    // The `got` datagrams without the wake marks among them, those after a
    // mark moved up into its slot; how many are left.
    std::size_t dropWakeMarks(IncomingDatagram* slots, std::size_t got) const
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < got; ++i) {
            IncomingDatagram const& datagram = slots[i];
            if (datagram.length == 0 && !datagram.truncated && datagram.source == self)
                continue;
            if (kept != i) {
                IncomingDatagram& slot = slots[kept];
                std::size_t const length = std::min(datagram.length, slot.capacity);
                std::memmove(slot.buffer, datagram.buffer, length);
                slot.length = length;
                slot.truncated = datagram.truncated || length < datagram.length;
                slot.source = datagram.source;
            }
            ++kept;
        }
        return kept;
    }

    int const socket;
    std::uint16_t boundPort = 0;
    // Where the socket's wake marks go, and so whence they come.
    SocketAddress self;
    std::atomic<int> error{0};
    // The receive's headers, linked to their sources and parts once: a
    // receive sets only where each of its `width` datagrams goes.
    sockaddr_in sources[BATCH];
    iovec parts[BATCH];
    mmsghdr messages[BATCH] = {};
    std::size_t width = BATCH;
    // A wake not yet reported: the next receive reports it at once.
    std::atomic<bool> wakePending{false};
};

class BsdSocketSystem final : public SocketSystem {
public:
    std::unique_ptr<DatagramSocket> openDatagramSocket(int& error) override
    {
        int const socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (socket < 0) {
            error = errno;
            return nullptr;
        }
        error = 0;
        return std::make_unique<BsdDatagramSocket>(socket);
    }

    bool lookupHost(char const* name, std::uint32_t& address) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (!name || getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
            return false;
        address = fromNative(*reinterpret_cast<sockaddr_in const*>(found->ai_addr)).address;
        freeaddrinfo(found);
        return true;
    }
};

}  // namespace

SocketSystem& systemSockets()
{
    static BsdSocketSystem system;
    return system;
}

bool parseIPv4(char const* text, std::uint32_t& address)
{
    in_addr native{};
    if (!text || inet_pton(AF_INET, text, &native) != 1)
        return false;
    address = ntohl(native.s_addr);
    return true;
}

std::string formatIPv4(std::uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::string socketErrorText(int error)
{
    char text[256];
    // The GNU form: returns the text, which may or may not be `text` itself.
    return strerror_r(error, text, sizeof text);
}

}  // namespace Platform

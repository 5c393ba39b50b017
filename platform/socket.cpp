#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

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

// A UDP socket with a wake pipe: receive() polls both, so a stop request
// reaches a blocked receiver without touching the socket.
class BsdDatagramSocket final : public DatagramSocket {
public:
    BsdDatagramSocket(int socket, int wakeRead, int wakeWrite)
        : socket(socket), wakeRead(wakeRead), wakeWrite(wakeWrite)
    {
    }
    ~BsdDatagramSocket() override
    {
        close(socket);
        close(wakeRead);
        close(wakeWrite);
    }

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
        return true;
    }

    std::uint16_t localPort() const override { return boundPort; }

    bool sendTo(SocketAddress const& to, void const* head, std::size_t headLength, void const* tail,
                std::size_t tailLength) override
    {
        sockaddr_in native = toNative(to);
        iovec parts[2] = {{const_cast<void*>(head), headLength}, {const_cast<void*>(tail), tailLength}};
        msghdr message{};
        message.msg_name = &native;
        message.msg_namelen = sizeof native;
        message.msg_iov = parts;
        message.msg_iovlen = tailLength > 0 ? 2 : 1;
        while (sendmsg(socket, &message, MSG_NOSIGNAL) < 0) {
            if (errno != EINTR)
                return fail();
        }
        return true;
    }

    ReceiveStatus receive(void* buffer, std::size_t capacity, std::size_t& length, SocketAddress& source) override
    {
        pollfd waits[2] = {{wakeRead, POLLIN, 0}, {socket, POLLIN, 0}};
        while (true) {
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                fail();
                return ReceiveStatus::Failed;
            }
            if (waits[0].revents != 0) {
                drainWakes();
                return ReceiveStatus::Woken;
            }
            if (waits[1].revents == 0)
                continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            ssize_t const got =
                recvfrom(socket, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
            if (got >= 0) {
                length = static_cast<std::size_t>(got);
                source = fromNative(from);
                return ReceiveStatus::Datagram;
            }
            // Another reader or a checksum failure took the datagram that poll saw.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fail();
            return ReceiveStatus::Failed;
        }
    }

    void wake() override
    {
        char const byte = 1;
        // A full pipe already holds a wake; nothing is lost by a refused write.
        while (write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    int lastError() const override { return error.load(std::memory_order_relaxed); }

private:
    bool fail()
    {
        error.store(errno, std::memory_order_relaxed);
        return false;
    }

    void drainWakes()
    {
        char bytes[64];
        while (read(wakeRead, bytes, sizeof bytes) > 0) {
        }
    }

    int const socket;
    int const wakeRead;
    int const wakeWrite;
    std::uint16_t boundPort = 0;
    std::atomic<int> error{0};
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
        int wakeEnds[2];
        if (pipe2(wakeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = errno;
            close(socket);
            return nullptr;
        }
        error = 0;
        return std::make_unique<BsdDatagramSocket>(socket, wakeEnds[0], wakeEnds[1]);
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

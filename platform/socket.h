// UDP sockets over IPv4 and host lookup, behind one small interface: the
// BSD-socket version is systemSockets(), an in-process fake is in
// platform/fake/fake_sockets.h.
//
// A socket never shares its port: no address-reuse option is set, so binding a
// port that another socket holds fails with EADDRINUSE instead of splitting the
// port's datagrams between two owners unnoticed.
//
// A thread waiting in receive() is woken by wake(), never by closing the socket
// under it: closing a descriptor that another thread blocks on is undefined on
// Linux (the number may be reused meanwhile), so a socket is closed only by its
// destructor, after its receiving thread has returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Platform {

// An IPv4 socket address in host byte order: 127.0.0.1 is 0x7F000001.
struct SocketAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    friend bool operator==(SocketAddress const&, SocketAddress const&) = default;
};

inline constexpr std::uint32_t LOOPBACK_ADDRESS = 0x7F000001u;
inline constexpr std::uint32_t ANY_ADDRESS = 0;

// A look's yield after which the processor came back this late went to a
// thread that kept it for a time slice of the scheduler (0.75 ms and more):
// a brief interruption is shorter.
inline constexpr std::chrono::microseconds LOOK_LOST{500};

enum class ReceiveStatus {
    Datagram,  // a datagram was read
    Woken,     // wake() was called
    Failed     // the receive failed; lastError() tells why
};

// One datagram of a batch to send: `head` and then `tail` (which may be null
// with length 0), gathered without a copy.
struct OutgoingDatagram {
    SocketAddress to;
    void const* head = nullptr;
    std::size_t headLength = 0;
    void const* tail = nullptr;
    std::size_t tailLength = 0;
};

// One slot to receive into. `length` is how many bytes of the datagram the
// slot holds, never more than `capacity`; `truncated` tells that the datagram
// was longer and its end is lost.
struct IncomingDatagram {
    void* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
    SocketAddress source;
    bool truncated = false;
};

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;

    // Binds to `port` at a local address (every one by default); port 0
    // lets the system choose. False when the port is taken or the system
    // refuses (lastError()).
    virtual bool bind(std::uint16_t port, std::uint32_t address = ANY_ADDRESS) = 0;
    // The bound port, 0 before a successful bind.
    virtual std::uint16_t localPort() const = 0;
    // Asks for kernel buffers of these sizes and reads back what was
    // granted, which the system may cap or round; false when it refuses.
    virtual bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                                std::size_t& grantedSend) = 0;
    // Sends each datagram whole, in order, with as few system calls as the
    // system allows. A datagram the system refuses is passed over and the
    // rest still go; false when any was refused (lastError() tells why).
    // Any thread may send while another one receives.
    virtual bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) = 0;
    // Waits until at least one datagram arrives or wake() is called, then
    // fills up to `count` slots with what has arrived; `received` tells how
    // many. Before it blocks, it looks at the socket for up to `look`: a
    // datagram that comes meanwhile spares the sleeping thread's wake-up, a
    // look that none ends spends its time on the CPU. Zero blocks at once.
    // Between its tries the look gives way to any other thread that wants
    // the processor; when such a thread kept it for LOOK_LOST or longer
    // (work that does not yield, beside which the look only loses time),
    // the look ends there and `lookLost` tells for how long; it is zero
    // otherwise. One thread receives at a time.
    virtual ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                                       std::chrono::microseconds look,
                                       std::chrono::steady_clock::duration& lookLost) = 0;
    // The same, for a caller that does not ask how the look went.
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds look)
    {
        std::chrono::steady_clock::duration lookLost{};
        return receiveBatch(slots, count, received, look, lookLost);
    }
    // Ends the receive waiting now, or else the next one, with Woken. Safe
    // from any thread, also from a signal-free stop path.
    virtual void wake() = 0;
    // The errno value of the last failed call on this socket, 0 when none failed.
    virtual int lastError() const = 0;

    // One datagram of `head` and then `tail`; false on error.
    bool sendTo(SocketAddress const& to, void const* head, std::size_t headLength, void const* tail = nullptr,
                std::size_t tailLength = 0)
    {
        OutgoingDatagram const datagram{to, head, headLength, tail, tailLength};
        return sendBatch(&datagram, 1);
    }
    // One datagram into the slot, blocking at once.
    ReceiveStatus receive(IncomingDatagram& slot)
    {
        std::size_t received = 0;
        return receiveBatch(&slot, 1, received, std::chrono::microseconds{0});
    }
};

// A socket that hands every call on to the one it wraps: the base of a
// wrapper that changes or watches only some of them.
class ForwardingSocket : public DatagramSocket {
public:
    explicit ForwardingSocket(std::unique_ptr<DatagramSocket> wrapped) : wrapped(std::move(wrapped)) {}

    bool bind(std::uint16_t port, std::uint32_t address) override { return wrapped->bind(port, address); }
    std::uint16_t localPort() const override { return wrapped->localPort(); }
    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        return wrapped->setBufferSizes(receive, send, grantedReceive, grantedSend);
    }
    bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) override
    {
        return wrapped->sendBatch(datagrams, count);
    }
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds look, std::chrono::steady_clock::duration& lookLost) override
    {
        return wrapped->receiveBatch(slots, count, received, look, lookLost);
    }
    void wake() override { wrapped->wake(); }
    int lastError() const override { return wrapped->lastError(); }

protected:
    std::unique_ptr<DatagramSocket> const wrapped;
};

class SocketSystem {
public:
    virtual ~SocketSystem() = default;

    // A new UDP socket, unbound; null with `error` set when the system refuses.
    virtual std::unique_ptr<DatagramSocket> openDatagramSocket(int& error) = 0;
    // The first IPv4 address of a host name; false when the name has none.
    virtual bool lookupHost(char const* name, std::uint32_t& address) = 0;
};

// The BSD-socket system of this process.
SocketSystem& systemSockets();

// Converts dotted decimal text ("a.b.c.d", nothing else) to an address.
bool parseIPv4(char const* text, std::uint32_t& address);
// "a.b.c.d" of an address.
std::string formatIPv4(std::uint32_t address);
// The system's text for an errno value.
std::string socketErrorText(int error);

}  // namespace Platform

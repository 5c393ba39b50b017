// UDP sockets inside the process, for tests: sockets of one FakeSocketSystem
// reach each other by port at any address, except that a socket bound to one
// address receives only what is sent to that address and sends from it (one
// bound to every address sends from loopback), every datagram is kept in the
// order sent, and a test can fail a socket's next receive, refuse new
// sockets or make a call throw to walk the error paths that the system
// rarely takes.
//
// The fake orders threads only where the kernel does: a send before the
// receive of its datagram, a wake before the receive that it ends. No lock
// is shared by all calls, so ThreadSanitizer sees a node's own locking as it
// is: two threads that send on one socket, or one that sends while another
// closes and binds anew, are ordered by nothing of the fake.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace Platform {

class FakeSocketSystem : public SocketSystem {
public:
    struct Datagram {
        SocketAddress from;
        SocketAddress to;
        std::vector<unsigned char> bytes;
    };

    FakeSocketSystem() = default;
    ~FakeSocketSystem() override;
    FakeSocketSystem(FakeSocketSystem const&) = delete;
    FakeSocketSystem& operator=(FakeSocketSystem const&) = delete;

    std::unique_ptr<DatagramSocket> openDatagramSocket(int& error) override;
    bool lookupHost(char const* name, std::uint32_t& address) override;

    // Set by the test.
    void addHost(std::string const& name, std::uint32_t address);
    // The next `count` sockets are refused with EMFILE.
    void refuseSockets(unsigned int count);
    // The next receive of the socket bound to `port` (if any) fails with ECONNREFUSED.
    void failNextReceive(std::uint16_t port);
    // The next socket asked for throws std::bad_alloc, as making one may
    // when memory runs out.
    void throwOnNextOpen();
    // The next send of a batch that holds a datagram to `port` throws
    // std::bad_alloc before any of the batch goes.
    void throwOnNextSend(std::uint16_t port);
    // The next receive of the socket bound to `port` (if any) throws std::bad_alloc.
    void throwOnNextReceive(std::uint16_t port);
    // The next `count` wakes of any socket throw std::bad_alloc.
    void throwOnWakes(unsigned int count);
    // The next host lookup throws std::bad_alloc.
    void throwOnNextLookup();
    // Calls that threw so far.
    unsigned int thrownCalls() const;
    // Until released, the socket bound to `port` (if any) takes none of the
    // datagrams that wait for it: what is sent meanwhile waits, and its next
    // receive takes it all in one batch, in the order sent.
    void holdReceives(std::uint16_t port);
    void releaseReceives(std::uint16_t port);
    // How many datagrams from `fromPort` wait for the socket bound to `port`.
    std::size_t waitingFrom(std::uint16_t port, std::uint16_t fromPort) const;
    // Delivers a datagram as if `from` had sent it.
    void inject(SocketAddress const& from, std::uint16_t toPort, void const* data, std::size_t length);

    // Recorded: every datagram sent, delivered or not.
    std::vector<Datagram> sent() const;
    // How many there are so far, read without ordering the reader after
    // their senders: a thread may wait for another one's send and still let
    // ThreadSanitizer see what that thread did unordered before it.
    std::size_t sentCount() const;
    std::size_t boundSockets() const;

private:
    class Socket;
    friend class Socket;

    // What the kernel keeps of a bound socket: the datagrams that wait for it
    // and the marks for its next receive, under a lock of their own. Each
    // bind makes one, kept until the system goes: a send that found it just
    // before its socket closed may still add to it, and nothing reads it then.
    struct Queue {
        explicit Queue(std::uint32_t address) : address(address) {}
        // The address bound: ANY_ADDRESS, or the only one it receives at.
        std::uint32_t const address;
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Datagram> waiting;
        bool failNext = false;
        bool throwNext = false;
        bool held = false;
    };
    // One datagram of the log, and the one sent before it.
    struct Sent {
        Datagram datagram;
        Sent const* before;
    };
    static constexpr std::size_t PORTS = 65536;

    // The queue bound to `port` from now on, or null when the port is taken;
    // port 0 chooses a free one and stores it in `port`.
    Queue* bindQueue(std::uint16_t& port, std::uint32_t address);
    void unbindQueue(std::uint16_t port);
    // Makes the next such call throw.
    void arm(bool& call);
    // Throws std::bad_alloc, as a call whose memory ran out would, counting it.
    [[noreturn]] void throwArmed();
    // With the mutex held: throws when the call was armed, disarming it.
    void throwIfArmed(bool& call);
    void throwIfSendArmed(OutgoingDatagram const* datagrams, std::size_t count);
    void throwIfWakeArmed();
    // Sets a mark of the socket bound to `port`, if any, that its receive
    // looks at.
    void mark(std::uint16_t port, bool Queue::*flag, bool value);
    void deliver(Datagram datagram);
    // Logs without a lock: a lock here would order every send after the one
    // before it, whichever thread sent it, which the kernel does not.
    void record(Datagram const& datagram);

    // The ports' queues, found by a send without a lock: one that a bind
    // also took would order every send before the next bind.
    std::unique_ptr<std::atomic<Queue*>[]> const bound{new std::atomic<Queue*>[PORTS]()};
    std::atomic<std::size_t> boundCount{0};
    std::atomic<Sent const*> lastSent{nullptr};
    std::atomic<std::size_t> sentTotal{0};
    std::atomic<std::uint16_t> throwSendTo{0};
    std::atomic<unsigned int> throwingWakes{0};
    std::atomic<unsigned int> thrown{0};
    // Held by what makes and binds sockets, and by the test's settings.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Queue>> queues;
    std::map<std::string, std::uint32_t> hosts;
    unsigned int refusals = 0;
    bool throwOpen = false;
    bool throwLookup = false;
    std::uint16_t nextChosenPort = 40000;
};

}  // namespace Platform

// UDP sockets inside the process, for tests: sockets of one FakeSocketSystem
// reach each other by port at any address, except that a socket bound to one
// address receives only what is sent to that address and sends from it (one
// bound to every address sends from loopback), every datagram is kept in the
// order sent, and a test can fail a socket's next receive, refuse new
// sockets or make a call throw to walk the error paths that the system
// rarely takes.
#pragma once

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
    // The next wake of any socket throws std::bad_alloc.
    void throwOnNextWake();
    // The next host lookup throws std::bad_alloc.
    void throwOnNextLookup();
    // Calls that threw so far.
    unsigned int thrownCalls() const;
    // Delivers a datagram as if `from` had sent it.
    void inject(SocketAddress const& from, std::uint16_t toPort, void const* data, std::size_t length);

    // Recorded: every datagram sent, delivered or not.
    std::vector<Datagram> sent() const;
    std::size_t boundSockets() const;

private:
    class Socket;
    friend class Socket;

    struct Port {
        // The address bound: ANY_ADDRESS, or the only one it receives at.
        std::uint32_t address = ANY_ADDRESS;
        std::deque<Datagram> waiting;
        bool failNext = false;
        bool throwNext = false;
    };

    // Makes the next such call throw.
    void arm(bool& call);
    // With the mutex held: throws std::bad_alloc, as a call whose memory ran
    // out would, when the call was armed, disarming it.
    void throwIfArmed(bool& call);
    // Sets `mark` for the next receive of the socket bound to `port`, if any.
    void markNextReceive(std::uint16_t port, bool Port::*mark);
    // With the mutex held: the address that the socket bound to `port` sends from.
    std::uint32_t sourceAddress(std::uint16_t port) const;
    void deliver(Datagram datagram);

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::uint16_t, Port> ports;
    std::map<std::string, std::uint32_t> hosts;
    std::vector<Datagram> log;
    unsigned int refusals = 0;
    bool throwOpen = false;
    bool throwWake = false;
    bool throwLookup = false;
    std::uint16_t throwSendTo = 0;
    unsigned int thrown = 0;
    std::uint16_t nextChosenPort = 40000;
};

}  // namespace Platform

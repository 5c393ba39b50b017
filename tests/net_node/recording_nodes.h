// Nodes over the fake sockets that record what their endpoint hooks see, and
// a peer that keeps one of them busy, for the node's suites.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait_until.h"

namespace NodeTest {

inline constexpr std::uint16_t NODE_PORT = 7000;
inline Platform::SocketAddress const PEER{Platform::LOOPBACK_ADDRESS, 7100};

// What a run's callbacks saw, in order, from whichever thread ran them.
class CEventLog {
public:
    void add(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> all() const
    {
        std::lock_guard lock(mutex);
        return events;
    }
    bool has(std::string const& event) const { return count(event) > 0; }
    std::size_t count(std::string const& event) const
    {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex);
        return events.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> events;
};

inline Net::CNetName nameOf(Platform::SocketAddress const& address)
{
    return Net::CNetName(address.address, address.port);
}

using CTestClockServer = TestSupport::COnTestClock<Net::CNetServer>;
using CTestClockClient = TestSupport::COnTestClock<Net::CNetClient>;

// A server at NODE_PORT on a clock that only the test moves, on the heap:
// ThreadSanitizer takes the mutexes of a node that a later test makes at the
// same stack address for this one's.
inline std::unique_ptr<CTestClockServer> makeServer(Platform::SocketSystem& sockets)
{
    auto server = std::make_unique<CTestClockServer>(sockets);
    server->port = NODE_PORT;
    return server;
}

// Keeps the calling thread busy for `time`, as a handler that works on a message.
inline void workFor(std::chrono::microseconds time)
{
    auto const until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A node that reads every datagram and counts what its endpoint hooks see.
class CRecordingNode : public Net::CNetNode {
public:
    explicit CRecordingNode(Platform::SocketSystem& sockets) : CNetNode(sockets)
    {
        port = NODE_PORT;
        tickInterval = 1000;
    }
    ~CRecordingNode() override { stopThreads(); }

    bool channel(Net::CNetName const&) override { return true; }
    void read(Net::CNetPackage*, unsigned int length) override
    {
        std::lock_guard lock(mutex);
        lengths.push_back(length);
    }
    void checkTimeouts() override { ticks.fetch_add(1); }
    void fetchDisconnect(Net::CNetName const&, unsigned short reason, bool failed) override
    {
        std::lock_guard lock(mutex);
        reasons.push_back(reason);
        failures.push_back(failed);
    }

    std::vector<unsigned int> readLengths()
    {
        std::lock_guard lock(mutex);
        return lengths;
    }
    std::vector<unsigned short> disconnectReasons()
    {
        std::lock_guard lock(mutex);
        return reasons;
    }

    std::atomic<unsigned int> ticks{0};
    std::vector<bool> failures;

private:
    std::mutex mutex;
    std::vector<unsigned int> lengths;
    std::vector<unsigned short> reasons;
};

// A node whose every datagram becomes an event.
class CEventfulNode : public CRecordingNode {
public:
    using CRecordingNode::CRecordingNode;
    ~CEventfulNode() override { stopThreads(); }
    void read(Net::CNetPackage*, unsigned int) override
    {
        reads.fetch_add(1);
        event([this](Net::CNetConnection*) {
            if (std::this_thread::get_id() != resolver)
                foreignDeliveries.fetch_add(1);
            delivered.fetch_add(1);
            if (auto hook = std::exchange(duringDelivery, nullptr))
                hook();
        }, nullptr);
    }
    std::thread::id resolver = std::this_thread::get_id();
    // Datagrams read, counted before each makes its event.
    std::atomic<unsigned int> reads{0};
    std::atomic<unsigned int> delivered{0};
    std::atomic<unsigned int> foreignDeliveries{0};
    // Runs once, inside the next delivery.
    std::function<void()> duringDelivery;
};

// A node whose every datagram becomes an event that records the number the
// datagram carries after its header. A hook can run once at the end of the
// next delivery round, where the application's thread may be held up while
// the receive thread goes on.
class CNumberingNode : public CRecordingNode {
public:
    using CRecordingNode::CRecordingNode;
    ~CNumberingNode() override { stopThreads(); }
    void read(Net::CNetPackage* package, unsigned int length) override
    {
        if (length < Net::HEADER_SIZE + sizeof(unsigned int))
            return;
        unsigned int number = 0;
        std::memcpy(&number, package->data(), sizeof number);
        reads.fetch_add(1);
        event([this, number](Net::CNetConnection*) { deliver(number); }, nullptr);
    }
    std::vector<unsigned int> delivered()
    {
        std::lock_guard lock(mutex);
        return numbers;
    }

    std::atomic<unsigned int> reads{0};
    std::function<void()> afterDelivery;
    // Set before the node binds: how long each delivery keeps its thread
    // busy, and what it does besides recording its number.
    std::chrono::microseconds deliveryCost{0};
    std::function<void(unsigned int number)> onDelivery;

protected:
    void deliveriesEnded() override
    {
        if (auto hook = std::exchange(afterDelivery, nullptr))
            hook();
    }

private:
    void deliver(unsigned int number)
    {
        {
            std::lock_guard lock(mutex);
            numbers.push_back(number);
        }
        workFor(deliveryCost);
        if (onDelivery)
            onDelivery(number);
    }

    std::mutex mutex;
    std::vector<unsigned int> numbers;
};

// How many datagrams of `head` alone (a control code, an acknowledgement)
// were sent to `to`.
inline unsigned int headsSentTo(Platform::FakeSocketSystem const& network, Platform::SocketAddress const& to,
                                Net::TNetPackageHead const& head)
{
    unsigned char expected[Net::HEADER_SIZE];
    head.write(expected);
    unsigned int count = 0;
    for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
        if (datagram.to == to && datagram.bytes == std::vector<unsigned char>(expected, expected + Net::HEADER_SIZE))
            ++count;
    return count;
}

// Whether the node has sent `to` the acknowledgement of fragment 0 of the
// reliable unordered message `id`.
inline bool acknowledgedTo(Platform::FakeSocketSystem const& network, Platform::SocketAddress const& to,
                           unsigned short id)
{
    return headsSentTo(network, to, Net::TNetPackageHead{Net::KIND_RELIABLE, 0, 0, id}) > 0;
}

// Delivers a datagram of `head` and `payload` bytes of 0x44 to `toPort` as
// if `from` had sent it.
inline void injectFromPeer(Platform::FakeSocketSystem& network, Net::TNetPackageHead const& head,
                           std::size_t payload = 0, Platform::SocketAddress const& from = PEER,
                           std::uint16_t toPort = NODE_PORT)
{
    std::vector<unsigned char> bytes(Net::HEADER_SIZE + payload, 0x44);
    head.write(bytes.data());
    network.inject(from, toPort, bytes.data(), bytes.size());
}

// Sends `number` to the node as the 4 bytes after a header.
inline void sendNumber(Platform::FakeSocketSystem& network, unsigned int number)
{
    unsigned char bytes[Net::HEADER_SIZE + sizeof(unsigned int)] = {};
    std::memcpy(bytes + Net::HEADER_SIZE, &number, sizeof number);
    network.inject(PEER, NODE_PORT, bytes, sizeof bytes);
}

// A peer that sends the numbers 0, 1, 2, ... to a numbering node without a
// pause, from a thread of its own, until it is stopped: a few ahead of the
// node's reads at most, so the receive thread always has one to read.
class CSteadyPeer {
public:
    CSteadyPeer(Platform::FakeSocketSystem& network, CNumberingNode& node)
        : thread([this, &network, &node] {
              for (unsigned int number = 0; sending; ++number) {
                  sendNumber(network, number);
                  count.store(number + 1);
                  while (sending && node.reads.load() + AHEAD <= number)
                      std::this_thread::yield();
              }
          })
    {
    }
    ~CSteadyPeer() { stop(); }
    CSteadyPeer(CSteadyPeer const&) = delete;
    CSteadyPeer& operator=(CSteadyPeer const&) = delete;

    void stop()
    {
        sending = false;
        if (thread.joinable())
            thread.join();
    }
    unsigned int sent() const { return count.load(); }

private:
    static constexpr unsigned int AHEAD = 16;

    std::atomic<bool> sending{true};
    std::atomic<unsigned int> count{0};
    std::thread thread;
};

}  // namespace NodeTest

// One hostile peer against a server, and an honest client beside it: the
// peer sends what a script says, from up to eight ports of one host, then
// the client connects and sends one message of each mode. The client's
// messages must all arrive within the resend time, and what the server
// holds must stay within its bound the whole time: what it holds of its
// peers' messages (memoryInUse) within the cap, one message past it and a
// reserve per connection, and what it allocates besides within what each
// connection may cost: a few KiB of its own, a few hundred bytes for each
// datagram its peer sent, and the slots of the ids its lists span. The
// fuzzer fuzz_net_hostile_peer runs scripts of its input, the node suite a
// table of the shapes that once broke these rules.
//
// The server runs on the calling thread, on a clock that the script moves:
// its routing (`channel`, `read`) and its ticks (`checkTimeouts`) are called
// as its receive thread calls them, its events are resolved after each tick
// (as an application resolves once a frame), so what waits for them piles up
// in between, and it sends nothing but what goes to the honest client. It is
// never bound, so no thread runs and each script runs the same way every
// time.
//
// A script is a list of records, each [op][port][n, 2 bytes little-endian]:
// op % 3 is 0: a datagram of the next n bytes from the port (port % 8);
// 1: the clock moves n ms on and the server ticks; 2: n datagrams (at
// least 1) from the port of the next 8 bytes as a header, each with the
// payload that its fragment's share of the message calls for (none when the
// header names no fragment of its message), the id advanced by the 2 bytes
// after the header each time. A script sends at most MOST_DATAGRAMS: what a
// server may be made to hold takes a few, and a fuzzer's run stays short.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/fake_net_host.h"

namespace HostileSweep {

inline constexpr unsigned int HOSTILE_PORTS = 8;
inline constexpr std::uint16_t FIRST_HOSTILE_PORT = 7100;
inline constexpr std::uint16_t HONEST_PORT = 7200;
inline constexpr unsigned short SWEEP_CHANNEL = 72;
inline constexpr unsigned int HONEST_SIZE = 1000;
inline constexpr unsigned int MOST_DATAGRAMS = 1024;
inline constexpr std::size_t SERVER_LIMIT = Net::DEFAULT_NODE_MEMORY;

// What a connection costs beside the messages charged to the cap: itself
// and a few KiB of records, and for each datagram from its peer a task and
// what its list files it under, or the event that delivers it. The ids
// between the messages that arrived cost only the slots they span.
inline constexpr std::size_t CONNECTION_COST = sizeof(Net::CNetConnection) + (std::size_t{4} << 10);
inline constexpr std::size_t DATAGRAM_COST = 512;
// The server's own beside its connections: the event ring, the items of one
// step's deliveries, the honest client's side, and a fragment flag per
// fragment of what the cap holds; and one message that a step makes and
// frees again (one for a channel without a handler) before the cap is read.
inline constexpr std::size_t SERVER_COST =
    (std::size_t{4} << 20) + (SERVER_LIMIT + Net::MAX_MESSAGE) / 4096 + Net::MAX_MESSAGE;

inline Net::CNetName hostile(unsigned char port)
{
    return Net::CNetName(Platform::LOOPBACK_ADDRESS, static_cast<unsigned short>(FIRST_HOSTILE_PORT + port % HOSTILE_PORTS));
}

inline Net::CNetName const HONEST(Platform::LOOPBACK_ADDRESS, HONEST_PORT);

// Script records.
inline void addRecord(std::vector<unsigned char>& script, unsigned char op, unsigned char port, unsigned int n)
{
    script.insert(script.end(), {op, port, static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8)});
}
inline void addDatagram(std::vector<unsigned char>& script, unsigned char port, std::vector<unsigned char> const& bytes)
{
    addRecord(script, 0, port, static_cast<unsigned int>(bytes.size()));
    script.insert(script.end(), bytes.begin(), bytes.end());
}
inline void addTick(std::vector<unsigned char>& script, unsigned int milliseconds)
{
    addRecord(script, 1, 0, milliseconds);
}
inline void addFragments(std::vector<unsigned char>& script, unsigned char port, Net::TNetPackageHead const& head,
                         unsigned int count = 1, unsigned short idStep = 0)
{
    addRecord(script, 2, port, count);
    unsigned char header[Net::HEADER_SIZE];
    head.write(header);
    script.insert(script.end(), header, header + Net::HEADER_SIZE);
    script.insert(script.end(), {static_cast<unsigned char>(idStep & 0xFF), static_cast<unsigned char>(idStep >> 8)});
}

// The server of a sweep: its clock is the script's, and of what it sends it
// keeps what goes to the honest client.
class CSweptServer : public Net::CNetServer {
public:
    explicit CSweptServer(Platform::SocketSystem& sockets) : CNetServer(sockets) {}
    ~CSweptServer() override { stopThreads(); }

    unsigned long long netTime() override { return clock.load(); }
    bool sendDatagram(Net::CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        if (to == HONEST)
            toHonest.push_back(NetTest::TDatagram{
                to, std::vector<unsigned char>(header, header + Net::HEADER_SIZE)});
        if (to == HONEST && payloadLength)
            toHonest.back().bytes.insert(toHonest.back().bytes.end(), static_cast<unsigned char const*>(payload),
                                         static_cast<unsigned char const*>(payload) + payloadLength);
        return true;
    }
    // One datagram from `from`, as the receive thread hands it on.
    void receive(Net::CNetName const& from, unsigned char const* bytes, std::size_t length)
    {
        if (length < Net::HEADER_SIZE || length > Net::MAX_DATAGRAM)
            return;
        std::copy_n(bytes, length, package.bytes());
        if (channel(from))
            read(&package, static_cast<unsigned int>(length));
    }

    std::atomic<unsigned long long> clock{50000000};
    std::vector<NetTest::TDatagram> toHonest;

private:
    Net::CNetPackage package;
};

// Where a sweep broke a rule; empty when it kept them all.
struct TSweepResult {
    std::vector<std::string> faults;
};

class CSweep {
public:
    CSweep()
    {
        server.setMemoryLimit(SERVER_LIMIT);
        server.openChannel(SWEEP_CHANNEL, countHonest);
        current() = this;
    }
    ~CSweep() { current() = nullptr; }
    CSweep(CSweep const&) = delete;
    CSweep& operator=(CSweep const&) = delete;

    TSweepResult run(unsigned char const* script, std::size_t size)
    {
        std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
            runScript(script, size);
            runHonestClient();
        });
        if (usage && usage->peak > heapBound())
            fault("allocated " + std::to_string(usage->peak) + " bytes at once, beyond " +
                  std::to_string(heapBound()));
        return result;
    }

private:
    static CSweep*& current()
    {
        static CSweep* sweep = nullptr;
        return sweep;
    }

    static void countHonest(Net::CNetConnection* connection, unsigned char mode, void const*, unsigned int size)
    {
        if (current() && connection->getAddress() == HONEST && size == HONEST_SIZE)
            ++current()->honestDelivered[mode & Net::MODE_MASK];
    }

    std::size_t memoryBound() const { return SERVER_LIMIT + Net::MAX_MESSAGE + admitted * Net::CONNECTION_RESERVE; }
    // What the server may allocate: the most it held of messages, and its
    // costs beside them.
    std::size_t heapBound() const
    {
        std::size_t slots = 0;
        for (auto const& [connection, most] : slotsSpanned)
            slots += most;
        return mostInUse + admitted * CONNECTION_COST + datagrams * DATAGRAM_COST + slots + SERVER_COST;
    }

    // One datagram from `from`; a request that the server admits counts its
    // connection.
    void receive(Net::CNetName const& from, unsigned char const* bytes, std::size_t length)
    {
        bool const known = server.findClient(from) != nullptr;
        server.receive(from, bytes, length);
        ++datagrams;
        if (!known && server.findClient(from))
            ++admitted;
    }

    // The slots that each connection's lists span at their most: a ring of
    // a power of two at least as large as the ids, so at most twice them.
    void noteSpans()
    {
        server.lockClients();
        for (unsigned int i = 0; Net::CNetConnection* client = server.getDirect(i); ++i) {
            std::size_t ids = client->outgoing(true).elements() + client->outgoing(false).elements();
            for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode)
                ids += client->incomingList(mode).elements();
            std::size_t& most = slotsSpanned[client];
            most = std::max(most, 2 * ids * sizeof(void*));
        }
        server.releaseClients();
    }

    void fault(std::string text) { result.faults.push_back(std::move(text)); }

    // After each step: what it holds, at its most (before the application
    // resolves what waits), within the bound.
    void settle(bool ticked)
    {
        mostInUse = std::max(mostInUse, server.memoryInUse());
        if (server.memoryInUse() > memoryBound())
            fault("holds " + std::to_string(server.memoryInUse()) + " bytes of messages, beyond " +
                  std::to_string(memoryBound()));
        noteSpans();
        if (ticked)
            server.resolve();
        server.toHonest.clear();
    }

    void runScript(unsigned char const* data, std::size_t size)
    {
        std::vector<unsigned char> bytes(Net::MAX_DATAGRAM);
        while (size >= 4) {
            unsigned char const op = data[0] % 3;
            Net::CNetName const from = hostile(data[1]);
            unsigned int const n = data[2] | data[3] << 8;
            data += 4;
            size -= 4;
            if (op == 0) {
                std::size_t const length = std::min<std::size_t>(n, size);
                if (sent++ < MOST_DATAGRAMS)
                    receive(from, data, length);
                data += length;
                size -= length;
            } else if (op == 1) {
                server.clock += n * 1000ull;
                server.checkTimeouts();
            } else {
                if (size < Net::HEADER_SIZE + 2)
                    return;
                Net::TNetPackageHead head = Net::TNetPackageHead::read(data);
                unsigned short const step = static_cast<unsigned short>(data[8] | data[9] << 8);
                data += Net::HEADER_SIZE + 2;
                size -= Net::HEADER_SIZE + 2;
                for (unsigned int i = 0; i < std::max(n, 1u) && sent++ < MOST_DATAGRAMS; ++i) {
                    head.write(bytes.data());
                    bool const first = head.kind & Net::KIND_FIRST;
                    unsigned short const index = first ? 0 : head.index;
                    unsigned int const payload =
                        index < Net::fragmentCount(head.size) ? Net::fragmentLength(head.size, index) : 0;
                    receive(from, bytes.data(), Net::HEADER_SIZE + payload);
                    head.id = static_cast<unsigned short>(head.id + step);
                }
            }
            settle(op == 1);
        }
    }

    // Connects, sends one message of each mode, and has them all delivered
    // at their first sending, or for a reliable one at its resend.
    void runHonestClient()
    {
        NetTest::CFakeNetHost host(server.clock);
        Net::CNetConnection client(Net::CNetName(Platform::LOOPBACK_ADDRESS, Net::DEFAULT_NODE_PORT), &host);
        server.resolve();
        unsigned char request[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, Net::NET_CL_REQUEST_CONNECT}.write(request);
        receive(HONEST, request, sizeof request);
        server.resolve();
        if (!server.findClient(HONEST)) {
            fault("the honest client was not admitted");
            return;
        }
        std::vector<unsigned char> const message(HONEST_SIZE, 0x48);
        for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode)
            client.write(SWEEP_CHANNEL, mode, message.data(), HONEST_SIZE);
        auto const carry = [&] {
            for (NetTest::TDatagram const& datagram : std::exchange(server.toHonest, {}))
                NetTest::deliverTo(client, datagram);
            for (NetTest::TDatagram const& datagram : host.take())
                receive(HONEST, datagram.bytes.data(), datagram.bytes.size());
            noteSpans();
            mostInUse = std::max(mostInUse, server.memoryInUse());
            if (server.memoryInUse() > memoryBound())
                fault("holds " + std::to_string(server.memoryInUse()) + " bytes beside the honest client");
            server.resolve();
        };
        carry();
        server.clock += Net::RESEND_DELAY + 1;
        carry();
        client.checkTimeouts(server.clock);
        carry();
        for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode)
            if (honestDelivered[mode] != 1)
                fault("the honest message of mode " + std::to_string(mode) + " arrived " +
                      std::to_string(honestDelivered[mode]) + " times");
    }

    Platform::FakeSocketSystem unused;
    CSweptServer server{unused};
    unsigned int admitted = 0;
    // The most the server held of messages at the end of a step.
    std::size_t mostInUse = 0;
    // The peer's datagrams so far (at most MOST_DATAGRAMS go), and all that
    // the server received.
    unsigned int sent = 0;
    std::size_t datagrams = 0;
    // By connection: the most slots its lists' ids spanned at the end of a
    // step. A connection made where a deleted one was shares its entry.
    std::map<Net::CNetConnection const*, std::size_t> slotsSpanned;
    unsigned int honestDelivered[4] = {};
    TSweepResult result;
};

}  // namespace HostileSweep

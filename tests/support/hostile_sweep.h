// One hostile peer against a server, and an honest client beside it: the
// peer sends what a script says, from up to eight ports of each of up to
// three hosts (as many ports as the server has places), then the client
// connects from a host of its own (started anew, when the script's ticks
// kept a run of it before, and then served by a connection of its own),
// hears a late request of its run before,
// and sends one message of each mode, a frame of small unreliable ones and
// reliable ones of 8 KiB to 1 MiB. The client's messages must all arrive
// within the resend time, all it sent acknowledged so that it keeps its
// connection; then one of the largest size must arrive beside what the
// peer's hosts hold, while they go on speaking (and, as the sweep is told,
// the peer's holder of the place past the cap sends a new fragment every
// 9.8 s, or every other connection of the peer asks for that place with a
// fragment of its reliable ordered head on every tick and one that is ended
// asks again from a new port), the client keeping its connection; then its
// uplink narrows to 0.5 Mbit/s behind a queue of one datagram, and a
// message that takes longer than the silence time-out to cross it must
// still arrive, the client keeping its connection.
// What the
// server holds must stay within its bound the whole time: what it holds of
// its peers' messages (memoryInUse) within the cap, one message past it and
// a reserve per connection; what each host holds within its share (half the
// cap), that message and its connections' reserves; and what it allocates
// besides within what each connection may cost: a few KiB of its own, a few
// hundred bytes for each datagram its peer sent, the slots of the ids its
// lists span and the copies of what was written to it; once the script has
// run, what it still holds within twice what it charges its peers, the
// events that wait and its connections, with nothing for a datagram as such
// (every message a list holds is charged for what it holds); and the upkeep
// of its incoming lists a few steps for each datagram it received. The server's
// application writes a reliable message to each of the peer's connections on
// every tick of 100 ms or more, which the peer acknowledges only as its
// script says: what the server sends each port follows what the port takes,
// the first sending of what it wrote there, four resends for each fragment
// the port newly acknowledged and a few for each round of resends, whatever
// the port acknowledged. The fuzzer fuzz_net_hostile_peer runs scripts of
// its input, the node suite a table of the shapes that once broke these
// rules.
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
// op % 3 is 0: a datagram of the next n bytes from the port (port % 8 of
// host port / 8 % 3);
// 1: the clock moves n ms on and the server ticks (with port
// EARLIER_RUN_TICK the honest client's run before the one it starts after
// the script, begun at the first such tick, then takes what the server sent
// it and answers); 2: n datagrams (at
// least 1) from the port of the next 8 bytes as a header, each with the
// payload that its fragment's share of the message calls for (none when the
// header names no fragment of its message), the id advanced by the 2 bytes
// after the header each time. A connection request's size field names the
// run of the client that sends it. A script sends at most MOST_DATAGRAMS:
// a message is charged for the fragments that arrived, so what a server may
// be made to hold (its cap and one message past it) takes a datagram for
// each 8 KiB of it, and a fuzzer's run stays short.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_connection.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/fake_net_host.h"

namespace HostileSweep {

inline constexpr unsigned int HOSTILE_PORTS = 8;
inline constexpr unsigned int HOSTILE_HOSTS = 3;
inline constexpr std::uint16_t FIRST_HOSTILE_PORT = 7100;
inline constexpr std::uint16_t HONEST_PORT = 7200;
inline constexpr unsigned short SWEEP_CHANNEL = 72;
inline constexpr unsigned int HONEST_SIZE = 1000;
inline constexpr std::uint32_t HONEST_RUN = 0x5678;
inline constexpr unsigned int MOST_DATAGRAMS = 12288;
inline constexpr std::size_t SERVER_LIMIT = Net::DEFAULT_NODE_MEMORY;
// The port of a tick that the honest client's run before hears (see above),
// and how long after that run's end the client starts anew.
inline constexpr unsigned char EARLIER_RUN_TICK = 1;
inline constexpr unsigned long long RELAUNCH_DELAY = 2000000;
// What the server's application writes to each hostile connection.
inline constexpr unsigned int WRITTEN_SIZE = 1000;
inline constexpr unsigned int WRITE_TICK_MS = 100;
// Each fragment written goes out once; resends are paid for by what the peer
// acknowledges, RESEND_CREDIT of these fragments for each, and one a time-out.
inline constexpr unsigned long long MOST_SENDS_PER_FRAGMENT = 1 + Net::RESEND_CREDIT;
// What the upkeep of the server's incoming lists may cost (their visits)
// for each datagram it received, whatever the ids: what a tick gives up is
// paid for by the datagrams that left it.
inline constexpr unsigned long long VISITS_PER_DATAGRAM = 4;

// What a connection costs beside the messages charged to the cap: itself
// and a few KiB of records, and for each datagram from its peer a task and
// what its list files it under, or the event that delivers it. The ids
// between the messages that arrived cost only the slots they span.
inline constexpr std::size_t CONNECTION_COST = sizeof(Net::CNetConnection) + (std::size_t{4} << 10);
inline constexpr std::size_t DATAGRAM_COST = 512;
// An event that waits for the application: the item, and its slot in the
// queue.
inline constexpr std::size_t EVENT_COST = sizeof(Net::CTransferItem) + sizeof(void*);
// What the server and the sweep keep of their own once a script has run:
// the event ring and a few records.
inline constexpr std::size_t SERVER_RECORDS = std::size_t{1} << 20;
// The server's own beside its connections: the event ring, the items of one
// step's deliveries, the honest client's side, and a fragment flag per
// fragment of what the cap holds; and one message that a step makes and
// frees again (one for a channel without a handler) before the cap is read.
inline constexpr std::size_t SERVER_COST =
    (std::size_t{4} << 20) + (SERVER_LIMIT + Net::MAX_MESSAGE) / 4096 + Net::MAX_MESSAGE;

// The address of the peer's host `host`: the loopback address, then those
// after the honest client's.
inline std::uint32_t hostileHost(unsigned int host)
{
    return Platform::LOOPBACK_ADDRESS + (host % HOSTILE_HOSTS ? 1 + host % HOSTILE_HOSTS : 0);
}

inline Net::CNetName hostile(unsigned char port)
{
    return Net::CNetName(hostileHost(port / HOSTILE_PORTS),
                         static_cast<unsigned short>(FIRST_HOSTILE_PORT + port % HOSTILE_PORTS));
}

// On another host of the machine than the peer's.
inline Net::CNetName const HONEST(Platform::LOOPBACK_ADDRESS + 1, HONEST_PORT);

// What the honest client sends: `count` messages of `size` bytes in `mode`,
// in this order (the small reliable ordered one behind the larger).
struct THonestMessage {
    unsigned char mode;
    unsigned int size;
    unsigned int count;
};
inline constexpr THonestMessage HONEST_MESSAGES[] = {
    {Net::MODE_UNRELIABLE, HONEST_SIZE, 8},   {Net::MODE_RELIABLE, HONEST_SIZE, 1},
    {Net::MODE_ORDERED, HONEST_SIZE, 1},      {Net::MODE_RELIABLE_ORDERED, HONEST_SIZE, 1},
    {Net::MODE_RELIABLE, 8192, 1},            {Net::MODE_RELIABLE_ORDERED, 8192, 1},
    {Net::MODE_RELIABLE_ORDERED, 100, 1},     {Net::MODE_RELIABLE_ORDERED, 65536, 1},
    {Net::MODE_RELIABLE, 1u << 20, 1},
};

// The honest client's slow path: a queue of one datagram in front of
// 0.5 Mbit/s, which carries a fragment in 131 ms, and a message that takes
// longer than the silence time-out to cross it.
inline constexpr double SLOW_RATE = 62500;
inline constexpr std::size_t SLOW_QUEUE = Net::MAX_DATAGRAM;
inline constexpr unsigned int SLOW_SIZE = 200 * Net::FRAGMENT_SIZE;
inline constexpr unsigned long long SLOW_TICK = 200000;
// Far beyond the 26 s that it takes.
inline constexpr unsigned long long SLOW_PATIENCE = 120000000;
// The honest client's message of the largest size, sent beside whatever
// the peer's hosts hold while each of the peer's connections speaks every
// LARGEST_KEEP_ALIVE: it arrives once a head that holds the place past the
// cap behind its pace gives it up, within its sender's patience. What it
// costs the heap: its bytes, the client's copy to resend, its datagrams in
// flight, and the server's whole buffer beside the pieces as it is made
// whole.
inline constexpr unsigned long long LARGEST_KEEP_ALIVE = 5000000;
inline constexpr unsigned long long LARGEST_DRIP = 9800000;
inline constexpr unsigned long long LARGEST_PATIENCE = 60000000;
inline constexpr std::size_t LARGEST_COST = 4 * std::size_t{Net::MAX_MESSAGE};

// How the peer's connections go on while the honest message of the largest
// size waits: they only speak; the holder of the place past the cap sends a
// new fragment of its head every LARGEST_DRIP; or every other connection
// asks for the place on every tick, and one that is ended asks again from a
// new port of its host.
enum class eHolders { SPEAKING, DRIPPING, IN_TURN };
inline constexpr unsigned int HOLDER_BEHAVIOURS = 3;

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
// A tick that the honest client's run before hears.
inline void addEarlierRunTick(std::vector<unsigned char>& script, unsigned int milliseconds)
{
    addRecord(script, 1, EARLIER_RUN_TICK, milliseconds);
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
        if (to != HONEST && (header[0] & Net::KIND_DATA))
            ++dataSent[to.port()];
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
    // Carries what is in flight between the honest client (`client`, sending
    // through `host`) and this server both ways until nothing is, resolving
    // what each batch of the client's brings; `seen` looks at each datagram
    // on its way to the client.
    void exchangeWithHonest(NetTest::CFakeNetHost& host, Net::CNetConnection& client,
                            std::function<void(NetTest::TDatagram const&)> const& seen = {})
    {
        while (true) {
            std::vector<NetTest::TDatagram> const toServer = host.take();
            std::vector<NetTest::TDatagram> const toClient = std::exchange(toHonest, {});
            if (toServer.empty() && toClient.empty())
                return;
            for (NetTest::TDatagram const& datagram : toServer)
                receive(HONEST, datagram.bytes.data(), datagram.bytes.size());
            resolve();
            for (NetTest::TDatagram const& datagram : toClient) {
                if (seen)
                    seen(datagram);
                NetTest::deliverTo(client, datagram);
            }
        }
    }

    std::atomic<unsigned long long> clock{50000000};
    std::vector<NetTest::TDatagram> toHonest;
    // Data datagrams sent to each of the peer's ports.
    std::map<unsigned short, unsigned long long> dataSent;

private:
    Net::CNetPackage package;
};

// Where a sweep broke a rule; empty when it kept them all.
struct TSweepResult {
    std::vector<std::string> faults;
};

class CSweep {
public:
    explicit CSweep(eHolders holders = eHolders::SPEAKING) : holders(holders)
    {
        server.setMemoryLimit(SERVER_LIMIT);
        // The peer's ports can take every place.
        server.maxClients = HOSTILE_PORTS;
        server.openChannel(SWEEP_CHANNEL, countHonest);
        current() = this;
    }
    ~CSweep() { current() = nullptr; }
    CSweep(CSweep const&) = delete;
    CSweep& operator=(CSweep const&) = delete;

    TSweepResult run(unsigned char const* script, std::size_t size)
    {
        std::optional<AllocationMeter::Usage> const scripted =
            AllocationMeter::measure([&] { runScript(script, size); });
        // What the script left held, never below nothing.
        std::size_t const held = scripted ? static_cast<std::size_t>(std::max<std::ptrdiff_t>(scripted->held, 0)) : 0;
        if (scripted)
            checkHeldAfterTheScript(held);
        std::optional<AllocationMeter::Usage> const honest = AllocationMeter::measure([&] { runHonestClient(); });
        // The two one after the other: the second from what the first held.
        if (scripted && honest) {
            std::size_t const peak = std::max(scripted->peak, held + honest->peak);
            if (peak > heapBound())
                fault("allocated " + std::to_string(peak) + " bytes at once, beyond " + std::to_string(heapBound()));
        }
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
        if (current() && connection->getAddress() == HONEST)
            ++current()->honestDelivered[{static_cast<unsigned char>(mode & Net::MODE_MASK), size}];
    }

    std::size_t memoryBound() const { return SERVER_LIMIT + Net::MAX_MESSAGE + admitted * Net::CONNECTION_RESERVE; }
    // What one host may hold: half the cap, the one message past the cap and
    // the reserves of its connections.
    std::size_t hostBound(unsigned int connections) const
    {
        return SERVER_LIMIT / 2 + Net::MAX_MESSAGE + connections * Net::CONNECTION_RESERVE;
    }
    // What the server may allocate: the most it held of messages, its costs
    // beside them, and the copies of what its application wrote.
    std::size_t heapBound() const
    {
        std::size_t slots = 0;
        for (auto const& [connection, most] : slotsSpanned)
            slots += most;
        return mostInUse + admitted * CONNECTION_COST + datagrams * DATAGRAM_COST + slots + SERVER_COST +
               written * (WRITTEN_SIZE + DATAGRAM_COST) + LARGEST_COST;
    }

    // What the server holds once the script has run, each message its lists
    // keep charged for what it holds: within twice what it is charged, the
    // events that wait for the application, the connections and what was
    // written to them, and its own records, with no allowance for a
    // datagram as such.
    void checkHeldAfterTheScript(std::size_t held)
    {
        std::size_t const bound = 2 * server.memoryInUse() + server.pendingEvents() * EVENT_COST +
                                  admitted * CONNECTION_COST + written * (WRITTEN_SIZE + DATAGRAM_COST) +
                                  SERVER_RECORDS;
        if (held > bound)
            fault("holds " + std::to_string(held) + " bytes after the script, beyond twice the " +
                  std::to_string(server.memoryInUse()) + " bytes charged and its costs: " + std::to_string(bound));
    }

    // One datagram from `from`; a request that the server admits counts its
    // connection, and so does one that replaces a connection of another run.
    void receive(Net::CNetName const& from, unsigned char const* bytes, std::size_t length)
    {
        Net::CNetConnection const* const before = server.findClient(from);
        server.receive(from, bytes, length);
        ++datagrams;
        if (Net::CNetConnection const* const after = server.findClient(from); after && after != before) {
            ++admitted;
            if (from != HONEST)
                ++admittedHostile[from.storedAddress()];
        }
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

    // What the incoming lists' upkeep cost since the last step, at every
    // connection; one made where a deleted one was starts anew.
    void noteVisits()
    {
        server.lockClients();
        for (unsigned int i = 0; Net::CNetConnection* client = server.getDirect(i); ++i) {
            unsigned long long now = 0;
            for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode)
                now += client->incomingList(mode).visits();
            unsigned long long& seen = visitsSeen[client];
            visits += now >= seen ? now - seen : now;
            seen = now;
        }
        server.releaseClients();
        if (visits > VISITS_PER_DATAGRAM * datagrams)
            fault("the lists' upkeep took " + std::to_string(visits) + " steps for " + std::to_string(datagrams) +
                  " datagrams");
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
        noteVisits();
        checkHosts();
        if (ticked)
            server.resolve();
        server.toHonest.clear();
        // Time-outs come more than RESEND_DELAY apart.
        unsigned long long const timeOuts = (server.clock - scriptStart) / Net::RESEND_DELAY + 1;
        for (auto const& [port, sends] : server.dataSent)
            if (sends > MOST_SENDS_PER_FRAGMENT * writtenTo[port] + timeOuts)
                fault("sent port " + std::to_string(port) + " " + std::to_string(sends) + " datagrams of " +
                      std::to_string(writtenTo[port]) + " written in " + std::to_string(timeOuts) + " time-outs");
    }

    void checkHosts()
    {
        for (unsigned int host = 0; host < HOSTILE_HOSTS; ++host) {
            Net::CNetName const name(hostileHost(host), FIRST_HOSTILE_PORT);
            checkHost(name, admittedHostile[name.storedAddress()]);
        }
    }

    void checkHost(Net::CNetName const& host, unsigned int connections)
    {
        if (server.hostMemoryInUse(host) > hostBound(connections))
            fault(std::string("the host of ") + host.toString().c_str() + " holds " +
                  std::to_string(server.hostMemoryInUse(host)) + " bytes, beyond " +
                  std::to_string(hostBound(connections)));
    }

    // After a tick of 100 ms or more, the application writes to each of the
    // peer's connections.
    void tickWork(unsigned int milliseconds)
    {
        if (milliseconds < WRITE_TICK_MS)
            return;
        server.lockClients();
        for (unsigned int i = 0; Net::CNetConnection* client = server.getDirect(i); ++i) {
            if (written < MOST_DATAGRAMS) {
                std::vector<unsigned char> const message(WRITTEN_SIZE, 0x57);
                client->write(SWEEP_CHANNEL, written % 2 ? Net::MODE_RELIABLE : Net::MODE_RELIABLE_ORDERED,
                              message.data(), WRITTEN_SIZE);
                ++written;
                ++writtenTo[client->getAddress().port()];
            }
        }
        server.releaseClients();
    }

    void runScript(unsigned char const* data, std::size_t size)
    {
        std::vector<unsigned char> bytes(Net::MAX_DATAGRAM);
        while (size >= 4) {
            unsigned char const op = data[0] % 3;
            unsigned char const port = data[1];
            Net::CNetName const from = hostile(port);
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
                tickWork(n);
                if (port == EARLIER_RUN_TICK)
                    hearEarlierRun();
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
        auto const request = [&](std::uint32_t run) {
            unsigned char bytes[Net::HEADER_SIZE];
            Net::TNetPackageHead{0, run, 0, Net::NET_CL_REQUEST_CONNECT}.write(bytes);
            receive(HONEST, bytes, sizeof bytes);
        };
        std::uint32_t const run = earlierRun ? relaunch() : HONEST_RUN;
        Net::CNetConnection const* const listedBefore = server.findClient(HONEST);
        request(run);
        if (listedBefore && server.findClient(HONEST) == listedBefore)
            fault("the honest client started anew was answered by the connection of its run before");
        server.resolve();
        Net::CNetConnection const* const admittedHonest = server.findClient(HONEST);
        if (!admittedHonest) {
            fault("the honest client was not admitted");
            return;
        }
        for (THonestMessage const& message : HONEST_MESSAGES) {
            std::vector<unsigned char> const bytes(message.size, 0x48);
            for (unsigned int i = 0; i < message.count; ++i)
                client.write(SWEEP_CHANNEL, message.mode, bytes.data(), message.size);
        }
        // What the client's window lets go, as the acknowledgements come back.
        while (carryHonest(client, host)) {
        }
        // Reordered across a relaunch: the run before's request comes late.
        request(run - 1);
        if (server.findClient(HONEST) != admittedHonest)
            fault("a late request of the honest client's run before replaced its connection");
        server.clock += Net::RESEND_DELAY + 1;
        carryHonest(client, host);
        client.checkTimeouts(server.clock);
        carryHonest(client, host);
        for (NetTest::TDatagram const& datagram : std::exchange(server.toHonest, {}))
            NetTest::deliverTo(client, datagram);
        // What waits unacknowledged is resent until the client gives its
        // connection up.
        if (!server.findClient(HONEST) || client.outgoing(true).elements() || client.outgoing(false).elements())
            fault("the honest client's connection did not keep up: " +
                  std::to_string(client.outgoing(true).elements() + client.outgoing(false).elements()) +
                  " messages unacknowledged");
        for (THonestMessage const& message : HONEST_MESSAGES)
            if (unsigned int const arrived = honestDelivered[{message.mode, message.size}]; arrived != message.count)
                fault("the honest message of mode " + std::to_string(message.mode) + " and " +
                      std::to_string(message.size) + " bytes arrived " + std::to_string(arrived) + " times of " +
                      std::to_string(message.count));
        runLargestMessage(client, host);
        runSlowPath(client, host);
    }

    // The honest client writes a message of the largest size, which goes past
    // the cap as the head of its list; the peer's connections keep speaking
    // (a sync request each every LARGEST_KEEP_ALIVE), so that only the rule
    // for a holder of that place behind its pace frees what they hold there,
    // and go on as `holders` says once the honest head has asked. It
    // arrives, and the client keeps its connection.
    void runLargestMessage(Net::CNetConnection& client, NetTest::CFakeNetHost& host)
    {
        std::vector<unsigned char> const bytes(Net::MAX_MESSAGE, 0x4C);
        // A tick first, as the receive thread's would have come meanwhile:
        // the place past the cap keeps its turns by the time it gives.
        server.checkTimeouts();
        client.write(SWEEP_CHANNEL, Net::MODE_RELIABLE, bytes.data(), Net::MAX_MESSAGE);
        unsigned int const& arrived = honestDelivered[{Net::MODE_RELIABLE, Net::MAX_MESSAGE}];
        unsigned char request[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, Net::NET_SYNC_REQUEST}.write(request);
        for (unsigned long long const start = server.clock;
             !arrived && host.disconnects.empty() && server.clock - start < LARGEST_PATIENCE;) {
            server.clock += SLOW_TICK;
            if ((server.clock - start) % LARGEST_KEEP_ALIVE < SLOW_TICK)
                for (Net::CNetName const& from : peerConnections())
                    receive(from, request, sizeof request);
            // A round trip within the tick, as on a near path.
            while (carryHonest(client, host)) {
            }
            std::vector<Net::CNetName> const before = peerGoesOn(server.clock - start);
            client.checkTimeouts(server.clock);
            server.checkTimeouts();
            if (holders == eHolders::IN_TURN)
                askAgainFromNewPorts(before);
        }
        carryHonest(client, host);
        if (!host.disconnects.empty() || !server.findClient(HONEST))
            fault("the honest client lost its connection beside what the peer's hosts hold");
        if (arrived != 1)
            fault("the honest message of the largest size arrived " + std::to_string(arrived) + " times of 1");
    }

    // What the peer's connections send on a tick `since` the honest message
    // was written, as `holders` says; the peer's connections before it.
    std::vector<Net::CNetName> peerGoesOn(unsigned long long since)
    {
        std::vector<Net::CNetName> const peers = peerConnections();
        bool const drip = since % LARGEST_DRIP < SLOW_TICK;
        for (Net::CNetName const& peer : peers) {
            Net::CNetConnection* const connection = server.findClient(peer);
            std::optional<unsigned char> const holding = headPastTheCap(*connection);
            if (holders == eHolders::DRIPPING && holding && drip)
                sendNextFragment(peer, connection->incomingList(*holding), *holding);
            if (holders == eHolders::IN_TURN && !holding)
                sendNextFragment(peer, connection->incomingList(Net::MODE_RELIABLE_ORDERED),
                                 Net::MODE_RELIABLE_ORDERED);
        }
        return peers;
    }
    // The addresses of the peer's listed connections.
    std::vector<Net::CNetName> peerConnections()
    {
        std::vector<Net::CNetName> peers;
        server.lockClients();
        for (unsigned int i = 0; Net::CNetConnection* peer = server.getDirect(i); ++i)
            if (peer->getAddress() != HONEST)
                peers.push_back(peer->getAddress());
        server.releaseClients();
        return peers;
    }
    // The mode of the list whose head holds the place past the cap, if any.
    static std::optional<unsigned char> headPastTheCap(Net::CNetConnection& connection)
    {
        for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode) {
            Net::CNetTaskList& list = connection.incomingList(mode);
            if (Net::CNetTask const* head = list.elements() ? list.at(0) : nullptr; head && head->holdsPastCap())
                return mode;
        }
        return std::nullopt;
    }
    // The fragment after those that the head of `list` holds, or the first
    // of a message of the largest size as the head of a list without one.
    void sendNextFragment(Net::CNetName const& from, Net::CNetTaskList& list, unsigned char mode)
    {
        Net::CNetTask const* const head = list.elements() ? list.at(0) : nullptr;
        unsigned int const size = head ? head->getSize() : Net::MAX_MESSAGE;
        unsigned short const index = head ? head->getDoneCount() : 0;
        if (index >= Net::fragmentCount(size))
            return;
        NetTest::TDatagram const datagram =
            NetTest::messageFragment(mode, size, index, SWEEP_CHANNEL, head ? head->getId() : list.getBaseId(), 0x44);
        receive(from, datagram.bytes.data(), datagram.bytes.size());
    }
    // Each of the peer's connections `before` the tick that it ended asks
    // again from the next port of its host.
    void askAgainFromNewPorts(std::vector<Net::CNetName> const& before)
    {
        unsigned char request[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, Net::NET_CL_REQUEST_CONNECT}.write(request);
        for (Net::CNetName peer : before)
            if (!server.findClient(peer)) {
                peer.setPort(static_cast<unsigned short>(peer.port() + HOSTILE_PORTS));
                receive(peer, request, sizeof request);
            }
    }

    // The honest client's run before: asks at its first tick, then at each
    // sends an empty reliable ordered message (of a size that no honest
    // message of the sweep has), so that the ids of its run move on, and
    // takes what the server sent it (and acknowledges it).
    void hearEarlierRun()
    {
        if (!earlierRun) {
            earlierRun = std::make_unique<TEarlierRun>(server.clock);
            earlierRun->client.run = Net::runDrawnAt(server.clock / 1000);
            earlierRun->client.sendControl(Net::NET_CL_REQUEST_CONNECT);
        } else {
            earlierRun->client.message(SWEEP_CHANNEL, Net::MODE_RELIABLE_ORDERED);
        }
        earlierRun->client.checkTimeouts(server.clock);
        for (int pass = 0; pass < 2; ++pass)
            carryHonest(earlierRun->client, earlierRun->host);
    }

    // The run before ends without a word, and the client starts anew a
    // moment later: the run it names, drawn from its clock (the server's,
    // in milliseconds) as the one before was.
    std::uint32_t relaunch()
    {
        earlierRun.reset();
        server.clock += RELAUNCH_DELAY;
        return Net::runDrawnAt(server.clock / 1000);
    }

    // What the server and the honest client sent each other, and the
    // server's bounds after it: how many datagrams it carried.
    std::size_t carryHonest(Net::CNetConnection& client, NetTest::CFakeNetHost& host)
    {
        std::vector<NetTest::TDatagram> const toClient = std::exchange(server.toHonest, {});
        for (NetTest::TDatagram const& datagram : toClient)
            NetTest::deliverTo(client, datagram);
        std::vector<NetTest::TDatagram> const fromClient = host.take();
        for (NetTest::TDatagram const& datagram : fromClient)
            receive(HONEST, datagram.bytes.data(), datagram.bytes.size());
        noteSpans();
        noteVisits();
        mostInUse = std::max(mostInUse, server.memoryInUse());
        if (server.memoryInUse() > memoryBound())
            fault("holds " + std::to_string(server.memoryInUse()) + " bytes beside the honest client");
        checkHosts();
        checkHost(HONEST, 1);
        server.resolve();
        return toClient.size() + fromClient.size();
    }

    // The honest client's uplink narrows: its message of SLOW_SIZE bytes
    // crosses at what the line carries and arrives, and the client keeps
    // its connection.
    void runSlowPath(Net::CNetConnection& client, NetTest::CFakeNetHost& host)
    {
        host.uplink.emplace(SLOW_RATE, SLOW_QUEUE);
        std::vector<unsigned char> const bytes(SLOW_SIZE, 0x53);
        client.write(SWEEP_CHANNEL, Net::MODE_RELIABLE, bytes.data(), SLOW_SIZE);
        unsigned int const& arrived = honestDelivered[{Net::MODE_RELIABLE, SLOW_SIZE}];
        for (unsigned long long const start = server.clock;
             !arrived && host.disconnects.empty() && server.clock - start < SLOW_PATIENCE;) {
            server.clock += SLOW_TICK;
            while (carryHonest(client, host)) {
            }
            client.checkTimeouts(server.clock);
            server.checkTimeouts();
        }
        if (!host.disconnects.empty())
            fault("the honest client lost its connection on a slow path");
        if (arrived != 1)
            fault("the honest message over a slow path arrived " + std::to_string(arrived) + " times of 1");
    }

    struct TEarlierRun {
        explicit TEarlierRun(std::atomic<unsigned long long>& clock) : host(clock) {}
        NetTest::CFakeNetHost host;
        Net::CNetConnection client{Net::CNetName(Platform::LOOPBACK_ADDRESS, Net::DEFAULT_NODE_PORT), &host};
    };

    eHolders const holders;
    Platform::FakeSocketSystem unused;
    CSweptServer server{unused};
    std::unique_ptr<TEarlierRun> earlierRun;
    unsigned int admitted = 0;
    // By host (its stored address).
    std::map<unsigned int, unsigned int> admittedHostile;
    // The most the server held of messages at the end of a step.
    std::size_t mostInUse = 0;
    // The peer's datagrams so far (at most MOST_DATAGRAMS go), and all that
    // the server received.
    unsigned int sent = 0;
    std::size_t datagrams = 0;
    // By connection: the most slots its lists' ids spanned at the end of a
    // step. A connection made where a deleted one was shares its entry.
    std::map<Net::CNetConnection const*, std::size_t> slotsSpanned;
    // The visits of each connection's incoming lists at the last step, and
    // of all of them since the sweep began.
    std::map<Net::CNetConnection const*, unsigned long long> visitsSeen;
    unsigned long long visits = 0;
    // The honest messages delivered, by mode and size.
    std::map<std::pair<unsigned char, unsigned int>, unsigned int> honestDelivered;
    // What the application wrote, in all and to each of the peer's ports.
    unsigned int written = 0;
    std::map<unsigned short, unsigned long long> writtenTo;
    unsigned long long const scriptStart = server.clock;
    TSweepResult result;
};

}  // namespace HostileSweep

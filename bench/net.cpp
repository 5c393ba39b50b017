// The network library against ENet on loopback, each figure beside ENet's in
// the same run: the round trip of a small reliable ordered message, 1-byte
// reliable ordered messages per second, bytes per second of 8 KiB, 64 KiB
// and 1 MiB reliable ordered messages, clean and at 5% loss each way through
// the fault proxy, and the CPU time that a steady paced load of many clients
// costs the whole process. Both sides of a link run in this process. Our own
// round trip also runs beside a host that stretches its lists at the server,
// against the same round trip without it, and both round trips beside busy
// loops on a quarter of the processors. Then the bytes and datagrams that a
// sender puts on the wire for what it writes to a receiver that takes little.
// Last, downloads through a relay that shapes the path as a home router's
// uplink does (see shaped_path.h).
#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "bench/shaped_path.h"
#include "include/io/net_task.h"
#include "tests/support/free_port.h"
#include "tools/gd_fault_proxy.h"

namespace {

constexpr unsigned short CHANNEL = 1;

// What the server side counts, and what comes back to the client.
struct SCounters {
    std::atomic<unsigned long long> atServer{0};
    std::atomic<unsigned long long> echoes{0};
    std::atomic<bool> echo{false};
    // The (first) client's connection ended: it gave its peer up.
    std::atomic<bool> ended{false};
};

// Through the proxy with `lossPercent` each way; straight when 0, unless
// `relayed` asks for the proxy anyway (to count or sift what passes).
class CLossyPath {
public:
    // The port the client should talk to for a server at `serverPort`.
    unsigned short open(unsigned short serverPort, int lossPercent, bool relayed)
    {
        if (lossPercent == 0 && !relayed)
            return serverPort;
        FaultProxy::SFaults faults;
        faults.drop = lossPercent / 100.0;
        proxy.setLogging(false);
        // 5% each way and no more: the relay's own buffers hold a burst.
        proxy.setSocketBuffers(Net::SOCKET_BUFFER_BYTES);
        proxy.setFaults(FaultProxy::Direction::ToServer, faults);
        proxy.setFaults(FaultProxy::Direction::ToClient, faults);
        if (!proxy.start(0, serverPort))
            throw std::runtime_error("the fault proxy cannot start");
        return proxy.port();
    }
    FaultProxy::CFaultProxy& relay() { return proxy; }

private:
    FaultProxy::CFaultProxy proxy;
};

// Waits (spinning politely) until `condition` holds.
template <class Condition>
void spinUntil(Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

// ------------------------------------------------------------------ ours

SCounters* ourCounters = nullptr;

void ourServerHandler(Net::CNetConnection* connection, unsigned char mode, void const* data, unsigned int size)
{
    ourCounters->atServer.fetch_add(1, std::memory_order_release);
    if (ourCounters->echo.load(std::memory_order_relaxed))
        connection->write(CHANNEL, mode, data, size);
}

void ourClientHandler(Net::CNetConnection*, unsigned char, void const*, unsigned int)
{
    ourCounters->echoes.fetch_add(1, std::memory_order_release);
}

// A server and `clientCount` clients; `send` and `service` without a client
// use the first.
class COurLink {
public:
    explicit COurLink(int lossPercent, unsigned int clientCount = 1, bool relayed = false)
    {
        ourCounters = &counters;
        server.bindAddress = Platform::LOOPBACK_ADDRESS;
        server.port = 0;
        server.openChannel(CHANNEL, ourServerHandler);
        server.makeAutonomous();
        if (!server.startService())
            throw std::runtime_error("our server cannot start");
        unsigned short const serverPort = path.open(server.port, lossPercent, relayed);
        std::atomic<unsigned int> established{0};
        for (unsigned int i = 0; i < clientCount; ++i) {
            auto client = std::make_unique<Net::CNetClient>();
            client->openChannel(CHANNEL, ourClientHandler);
            client->makeAutonomous();
            client->onEstablished = [&](Net::CNetConnection*) { established.fetch_add(1); };
            client->onDisconnected = [this](Net::CNetConnection*, unsigned int) { counters.ended.store(true); };
            client->port = TestSupport::freeUdpPort(1);
            client->bindAddress = Platform::LOOPBACK_ADDRESS;
            if (!client->connectTo("127.0.0.1", serverPort))
                throw std::runtime_error("our link cannot start");
            clients.push_back(std::move(client));
        }
        spinUntil([&] { return established.load() == clientCount; });
        for (auto& client : clients)
            client->onEstablished = nullptr;
    }
    ~COurLink()
    {
        for (auto& client : clients)
            client->disconnect();
    }

    // False when refused (a full outgoing list, or a datagram the socket did not take).
    bool write(std::vector<unsigned char> const& bytes, unsigned int from = 0)
    {
        return static_cast<bool>(clients[from]->write(CHANNEL, Net::MODE_RELIABLE_ORDERED, bytes.data(),
                                                      static_cast<unsigned int>(bytes.size())));
    }
    void send(std::vector<unsigned char> const& bytes, unsigned int from = 0)
    {
        // A full outgoing list refuses; the sender then waits for acknowledgements.
        while (!write(bytes, from))
            std::this_thread::yield();
    }
    void service() { std::this_thread::yield(); }
    // Whether the first client holds nothing it sent unacknowledged.
    bool allAcknowledged() const
    {
        return clients[0]->outgoing(true).unacknowledged() == 0 && clients[0]->outgoing(false).unacknowledged() == 0;
    }
    // The client's own threads do its part meanwhile.
    void idleUntil(std::chrono::steady_clock::time_point until, unsigned int) { std::this_thread::sleep_until(until); }

    unsigned short serverPort() const { return server.port; }
    unsigned int clientsAtServer() { return server.clients(); }
    FaultProxy::CFaultProxy& relay() { return path.relay(); }

    SCounters counters;

private:
    Net::CNetServer server;
    std::vector<std::unique_ptr<Net::CNetClient>> clients;
    CLossyPath path;
};

// ------------------------------------------------------------------ ENet

class CENetLink {
public:
    explicit CENetLink(int lossPercent, unsigned int clientCount = 1, bool relayed = false)
    {
        if (enet_initialize() != 0)
            throw std::runtime_error("ENet cannot start");
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = TestSupport::freeUdpPort();
        server = enet_host_create(&address, clientCount + 3, 1, 0, 0);
        if (!server)
            throw std::runtime_error("the ENet server cannot be made");
        serverThread = std::thread([this] { serve(); });
        address.port = path.open(address.port, lossPercent, relayed);
        for (unsigned int i = 0; i < clientCount; ++i) {
            ENetHost* const host = enet_host_create(nullptr, 1, 1, 0, 0);
            if (!host)
                throw std::runtime_error("an ENet client cannot be made");
            clientHosts.push_back(host);
            peers.push_back(enet_host_connect(host, &address, 1, 0));
            if (!connected(host))
                throw std::runtime_error("ENet does not connect");
        }
    }
    ~CENetLink()
    {
        stopping.store(true);
        serverThread.join();
        for (ENetHost* host : clientHosts)
            enet_host_destroy(host);
        enet_host_destroy(server);
        enet_deinitialize();
    }

    // False when refused (a peer that is no longer connected).
    bool write(std::vector<unsigned char> const& bytes, unsigned int from = 0)
    {
        ENetPacket* const packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        // A refused packet stays the caller's.
        if (enet_peer_send(peers[from], 0, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        enet_host_flush(clientHosts[from]);
        return true;
    }
    void send(std::vector<unsigned char> const& bytes, unsigned int from = 0) { write(bytes, from); }
    // ENet runs its protocol only inside this call: polled as our client's
    // receive thread is woken, without a wait of its own.
    void service()
    {
        ENetEvent event;
        bool any = false;
        while (enet_host_service(clientHosts[0], &event, 0) > 0) {
            any = true;
            take(event);
        }
        if (!any)
            std::this_thread::yield();
    }
    // Whether the first client holds nothing it sent unacknowledged.
    bool allAcknowledged() const
    {
        return enet_list_empty(&peers[0]->sentReliableCommands) && enet_list_empty(&peers[0]->outgoingCommands);
    }
    // The client's protocol runs while it waits, as an ENet program waits:
    // in the service call, which sleeps in the system until a datagram comes.
    void idleUntil(std::chrono::steady_clock::time_point until, unsigned int client)
    {
        using namespace std::chrono;
        ENetEvent event;
        for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
            auto const wait = duration_cast<milliseconds>(until - now).count();
            if (enet_host_service(clientHosts[client], &event, static_cast<enet_uint32>(wait)) > 0)
                take(event);
            else if (wait == 0)
                std::this_thread::sleep_until(until);
        }
    }

    FaultProxy::CFaultProxy& relay() { return path.relay(); }

    SCounters counters;

private:
    bool connected(ENetHost* host)
    {
        ENetEvent event;
        for (int waited = 0; waited < 5000; ++waited)
            if (enet_host_service(host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                return true;
        return false;
    }

    void take(ENetEvent const& event)
    {
        // The peer timed out: ENet gave it up.
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            counters.ended.store(true);
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            return;
        counters.echoes.fetch_add(1, std::memory_order_release);
        enet_packet_destroy(event.packet);
    }

    void serve()
    {
        ENetEvent event;
        while (!stopping.load()) {
            if (enet_host_service(server, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            counters.atServer.fetch_add(1, std::memory_order_release);
            if (counters.echo.load(std::memory_order_relaxed)) {
                enet_peer_send(event.peer, 0,
                               enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(server);
            }
            enet_packet_destroy(event.packet);
        }
    }

    ENetHost* server = nullptr;
    std::vector<ENetHost*> clientHosts;
    std::vector<ENetPeer*> peers;
    std::thread serverThread;
    std::atomic<bool> stopping{false};
    CLossyPath path;
};

// ------------------------------------------------------------------ a host that stretches its lists

// A host of our server's, on a socket of its own, that connects and then
// sends 1-byte unreliable messages, unordered and ordered in turn, each one
// GAP_WINDOW ids beyond the one before in its mode: every one lands as far
// beyond its list's end as the server takes, and the lists span the most ids
// they may. Its channel is closed, so none is echoed. It sends `perSecond`
// datagrams, in batches, from a thread of its own until it goes.
class CListStretcher {
public:
    CListStretcher(COurLink& link, unsigned int perSecond)
    {
        int error = 0;
        socket = Platform::systemSockets().openDatagramSocket(error);
        if (!socket || !socket->bind(0, Platform::LOOPBACK_ADDRESS))
            throw std::runtime_error("the stretching host cannot bind");
        server = {Platform::LOOPBACK_ADDRESS, link.serverPort()};
        unsigned int const before = link.clientsAtServer();
        unsigned char request[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, Net::NET_CL_REQUEST_CONNECT}.write(request);
        if (!socket->sendTo(server, request, sizeof request))
            throw std::runtime_error("the stretching host cannot ask to connect");
        spinUntil([&] { return link.clientsAtServer() > before; });
        thread = std::thread([this, perSecond] { stretch(perSecond); });
    }
    ~CListStretcher()
    {
        stopping.store(true);
        thread.join();
    }
    CListStretcher(CListStretcher const&) = delete;
    CListStretcher& operator=(CListStretcher const&) = delete;

    unsigned long long sent() const { return datagrams.load(); }

private:
    static constexpr std::size_t BATCH = 32;
    static constexpr unsigned short STRETCH_CHANNEL = CHANNEL + 1;
    static constexpr unsigned char PAYLOAD = 0x57;

    void stretch(unsigned int perSecond)
    {
        using namespace std::chrono;
        nanoseconds const interval{1'000'000'000ll * BATCH / perSecond};
        unsigned char heads[BATCH][Net::HEADER_SIZE];
        Platform::OutgoingDatagram batch[BATCH];
        unsigned short ids[2] = {0, 0};
        auto next = steady_clock::now();
        while (!stopping.load()) {
            for (std::size_t i = 0; i < BATCH; ++i) {
                bool const ordered = i % 2 == 1;
                unsigned short& id = ids[ordered];
                id = static_cast<unsigned short>(id + Net::GAP_WINDOW);
                auto const mode = ordered ? Net::MODE_ORDERED : Net::MODE_UNRELIABLE;
                Net::TNetPackageHead{static_cast<unsigned char>(Net::KIND_DATA | Net::KIND_FIRST | mode), 1,
                                     STRETCH_CHANNEL, id}
                    .write(heads[i]);
                batch[i] = {server, heads[i], Net::HEADER_SIZE, &PAYLOAD, 1};
            }
            socket->sendBatch(batch, BATCH);
            datagrams.fetch_add(BATCH);
            next += interval;
            std::this_thread::sleep_until(next);
        }
    }

    std::unique_ptr<Platform::DatagramSocket> socket;
    Platform::SocketAddress server;
    std::atomic<bool> stopping{false};
    std::atomic<unsigned long long> datagrams{0};
    std::thread thread;
};

// ------------------------------------------------------------------ the figures

// Sends `bytes` and waits for the server's echo (which `echo` turns on).
template <class Link>
void echoOnce(Link& link, std::vector<unsigned char> const& bytes)
{
    unsigned long long const before = link.counters.echoes.load();
    link.send(bytes);
    while (link.counters.echoes.load(std::memory_order_acquire) == before)
        link.service();
}

// Echoes a 16-byte reliable ordered message once per iteration.
template <class Link>
void echoRoundTrips(benchmark::State& state, Link& link)
{
    link.counters.echo.store(true);
    std::vector<unsigned char> const bytes(16, 0x5A);
    for (auto _ : state)
        echoOnce(link, bytes);
}

template <class Link>
void BM_RoundTrip(benchmark::State& state)
{
    Link link(0);
    echoRoundTrips(state, link);
}

// Our round trip while another host stretches the server's lists with
// `range(0)` datagrams per second; 0 is the same round trip without it.
void BM_RoundTripBesideAStretcher(benchmark::State& state)
{
    COurLink link(0);
    std::optional<CListStretcher> stretcher;
    if (state.range(0) > 0)
        stretcher.emplace(link, static_cast<unsigned int>(state.range(0)));
    auto const start = std::chrono::steady_clock::now();
    unsigned long long const sentBefore = stretcher ? stretcher->sent() : 0;
    echoRoundTrips(state, link);
    // What the stretching host managed, for the log.
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    state.counters["stretching_per_s"] =
        stretcher ? static_cast<double>(stretcher->sent() - sentBefore) / took.count() : 0.0;
}

// `range(0)` messages of `range(1)` bytes per iteration, `range(2)` percent loss.
template <class Link>
void BM_Stream(benchmark::State& state)
{
    auto const count = static_cast<unsigned long long>(state.range(0));
    std::vector<unsigned char> const bytes(static_cast<std::size_t>(state.range(1)), 0xA5);
    Link link(static_cast<int>(state.range(2)));
    for (auto _ : state) {
        unsigned long long const target = link.counters.atServer.load() + count;
        for (unsigned long long i = 0; i < count; ++i) {
            link.send(bytes);
            link.service();
        }
        while (link.counters.atServer.load(std::memory_order_acquire) < target)
            link.service();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * bytes.size()));
}

// The CPU time, user and system, of every thread of this process so far.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `range(0)` clients, each sending 64-byte reliable ordered messages at
// `range(1)` per second from a thread of its own, their sends spread evenly
// over the interval; 10,000 messages per iteration. The figure is the CPU
// time of the whole process (both libraries' threads and the senders) per
// 10,000 messages delivered: what a steady load costs, where the other rows
// measure speed.
template <class Link>
void BM_Paced(benchmark::State& state)
{
    using namespace std::chrono;
    constexpr unsigned long long MESSAGES = 10000;
    auto const clients = static_cast<unsigned int>(state.range(0));
    nanoseconds const interval{1'000'000'000 / state.range(1)};
    unsigned long long const each = MESSAGES / clients;
    std::vector<unsigned char> const bytes(64, 0x3C);
    Link link(0, clients);
    double cpu = 0;
    unsigned long long delivered = 0;
    for (auto _ : state) {
        unsigned long long const target = link.counters.atServer.load() + each * clients;
        double const before = processSeconds();
        auto const start = steady_clock::now();
        std::vector<std::thread> senders;
        for (unsigned int client = 0; client < clients; ++client)
            senders.emplace_back([&, client] {
                auto next = start + interval * client / clients;
                for (unsigned long long i = 0; i < each; ++i) {
                    link.idleUntil(next, client);
                    link.send(bytes, client);
                    next += interval;
                }
                // Each client goes on as before until the server has them
                // all: an ENet client sends what waits only while serviced.
                while (link.counters.atServer.load(std::memory_order_acquire) < target) {
                    next += interval;
                    link.idleUntil(next, client);
                }
            });
        for (std::thread& sender : senders)
            sender.join();
        cpu += processSeconds() - before;
        delivered += each * clients;
    }
    state.counters["cpu_s_per_10k"] = cpu / static_cast<double>(delivered) * 10000.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
}

void paced(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"clients", "per_s"})->Args({16, 250});
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

void streams(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"messages", "bytes", "loss%"});
    benchmark->Args({1000, 1, 0});
    for (int loss : {0, 5}) {
        benchmark->Args({64, 8 << 10, loss});
        benchmark->Args({16, 64 << 10, loss});
        benchmark->Args({2, 1 << 20, loss});
    }
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK_TEMPLATE(BM_RoundTrip, COurLink)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RoundTrip, CENetLink)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripBesideAStretcher)
    ->ArgName("stretching_per_s")
    ->Arg(0)
    ->Arg(5000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Stream, COurLink)->Apply(streams);
BENCHMARK_TEMPLATE(BM_Stream, CENetLink)->Apply(streams);
BENCHMARK_TEMPLATE(BM_Paced, COurLink)->Apply(paced);
BENCHMARK_TEMPLATE(BM_Paced, CENetLink)->Apply(paced);

// ------------------------------------------------------------------ beside busy loops

// Threads that keep a quarter of the processors this process may use busy,
// at least one, as a client's main thread that renders without pause keeps
// its own: each spins until the loops go, then is joined.
class CBusyLoops {
public:
    CBusyLoops()
    {
        cpu_set_t usable;
        CPU_ZERO(&usable);
        int const processors = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 4;
        for (int i = 0; i < std::max(1, processors / 4); ++i)
            loops.emplace_back([this] { spin(); });
    }
    ~CBusyLoops()
    {
        stopping.store(true);
        for (std::thread& loop : loops)
            loop.join();
    }
    CBusyLoops(CBusyLoops const&) = delete;
    CBusyLoops& operator=(CBusyLoops const&) = delete;

    std::size_t count() const { return loops.size(); }

private:
    void spin()
    {
        // Work the compiler cannot drop, never a pause or a yield.
        unsigned long long sum = 0;
        while (!stopping.load(std::memory_order_relaxed))
            for (int i = 0; i < 1000; ++i)
                sum = sum * 6364136223846793005ull + 1442695040888963407ull;
        benchmark::DoNotOptimize(sum);
    }

    std::atomic<bool> stopping{false};
    std::vector<std::thread> loops;
};

// The round trip while busy loops hold a quarter of the processors.
template <class Link>
void BM_RoundTripBesideBusyLoops(benchmark::State& state)
{
    Link link(0);
    CBusyLoops const loops;
    echoRoundTrips(state, link);
    state.counters["busy_loops"] = static_cast<double>(loops.count());
}

BENCHMARK_TEMPLATE(BM_RoundTripBesideBusyLoops, COurLink)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RoundTripBesideBusyLoops, CENetLink)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------ a receiver that takes little

// What a sender puts on the wire for what it writes to a receiver that takes
// little, ours and ENet's side by side in each row. A link's client writes
// reliable messages, 1 MiB once or 1 KiB every 100 ms, to its server through
// the relay, which counts every datagram the client sends from the row's
// start on (payloads, without IP and UDP headers: data, resends, clock sync
// requests, pings) and passes the server's datagrams back only as a pattern
// lets them: none; one every 20 s; one every 10 s; one every resend round
// (0.5 s). The pattern applies to every datagram from the receiver to the
// sender, whatever it carries, for both libraries: ours acknowledges one
// fragment a datagram, beside its clock sync replies; ENet's
// acknowledgements ride in packets from the receiver, several to a packet,
// beside its pings, so one that passes may acknowledge several commands.
// Each link first echoes PACE_WARM_UP_ROUND_TRIPS small messages, as a link
// in use has, and waits until its client holds nothing unacknowledged. Both
// links then run at once, in real time, for PACE_ROW_SPAN or until both
// senders have given their peer up (ours ends the connection with
// NET_TIMEOUT, ENet reports a disconnect event when the peer times out); a
// sender writes nothing after that. Per library: bytes sent per byte
// written (`B_per_B`), datagrams sent per message written (`dgrams_per_msg`)
// and datagrams the pattern passed back (`back`); the label says when each
// gave up.

// A row at most, in real time; and how often it looks at both links.
constexpr std::chrono::seconds PACE_ROW_SPAN{30};
constexpr std::chrono::milliseconds PACE_LOOK{5};
// Round trips before a row, enough for ENet's estimate to settle from its
// first guess (500 ms) to what loopback takes.
constexpr unsigned int PACE_WARM_UP_ROUND_TRIPS = 200;

struct SPace {
    std::size_t bytes;                     // of a message
    std::chrono::milliseconds writeEvery;  // 0: one message only
    std::chrono::milliseconds passEvery;   // 0: nothing passes back
};

// Drops every datagram from the receiver but the first that comes `every`
// after the last one it passed, or after it was made. The proxy asks it
// under its lock, one datagram at a time.
FaultProxy::SRule passingOneEvery(std::chrono::milliseconds every)
{
    FaultProxy::SRule rule;
    rule.direction = FaultProxy::Direction::ToClient;
    rule.action = FaultProxy::SRule::Action::Drop;
    rule.matches = [every, passed = std::chrono::steady_clock::now()](Net::TNetPackageHead const&,
                                                                       unsigned int) mutable {
        auto const now = std::chrono::steady_clock::now();
        if (every.count() == 0 || now - passed < every)
            return true;
        passed = now;
        return false;
    };
    return rule;
}

// One library's side of a row: its link through the relay, what its client
// wrote, and when it gave its peer up.
template <class Link>
class CPacedSender {
public:
    using TClock = std::chrono::steady_clock;

    explicit CPacedSender(SPace const& pace) : pace(pace), link(0, 1, true), message(pace.bytes, 0x6B)
    {
        // A link in use, whose round trip both libraries have measured: ENet
        // times its resends and its peer's time-out by it.
        link.counters.echo.store(true);
        std::vector<unsigned char> const probe(16, 0x5A);
        for (unsigned int i = 0; i < PACE_WARM_UP_ROUND_TRIPS; ++i)
            echoOnce(link, probe);
        link.counters.echo.store(false);
        // An echo may overtake the acknowledgement of its probe, which the
        // pattern would drop: a row starts with every probe acknowledged.
        while (!link.allAcknowledged())
            link.service();
    }

    // The pattern and the count start; the first message goes.
    void start(TClock::time_point at)
    {
        FaultProxy::CFaultProxy& relay = link.relay();
        relay.addRule(passingOneEvery(pace.passEvery));
        relay.clearLog();
        relay.setLogging(true);
        started = at;
        nextWrite = at;
        look(at);
    }
    // Notes a give-up, writes what is due until then, and services the link.
    void look(TClock::time_point now)
    {
        if (!gaveUpAt && link.counters.ended.load())
            gaveUpAt = now;
        while (!gaveUpAt && nextWrite && now >= *nextWrite) {
            if (link.write(message))
                ++written;
            nextWrite = pace.writeEvery.count() > 0 ? std::optional(*nextWrite + pace.writeEvery) : std::nullopt;
        }
        link.service();
    }
    bool gaveUp() const { return gaveUpAt.has_value(); }

    // The relay counts no more: the figures under `name`, and when it gave up.
    std::string finish(benchmark::State& state, char const* name)
    {
        FaultProxy::CFaultProxy& relay = link.relay();
        relay.setLogging(false);
        double bytes = 0;
        double datagrams = 0;
        double back = 0;
        for (FaultProxy::SLogEntry const& entry : relay.log()) {
            if (entry.direction == FaultProxy::Direction::ToServer) {
                bytes += entry.length;
                ++datagrams;
            } else if (entry.fate == FaultProxy::Fate::Forwarded) {
                ++back;
            }
        }
        std::string const prefix = name;
        state.counters[prefix + "_B_per_B"] = bytes / static_cast<double>(written * message.size());
        state.counters[prefix + "_dgrams_per_msg"] = datagrams / static_cast<double>(written);
        state.counters[prefix + "_back"] = back;
        if (!gaveUpAt)
            return prefix + " kept its peer";
        std::chrono::duration<double> const after = *gaveUpAt - started;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", after.count());
        return prefix + " gave up at " + seconds + " s";
    }

private:
    SPace const pace;
    Link link;
    std::vector<unsigned char> const message;
    TClock::time_point started;
    std::optional<TClock::time_point> nextWrite;
    std::optional<TClock::time_point> gaveUpAt;
    unsigned long long written = 0;
};

// `range(0)` bytes a message, one every `range(1)` ms (0: one only), to a
// receiver whose datagrams pass back one every `range(2)` ms (0: none).
void BM_PeerPace(benchmark::State& state)
{
    using namespace std::chrono;
    SPace const pace{static_cast<std::size_t>(state.range(0)), milliseconds(state.range(1)),
                     milliseconds(state.range(2))};
    for (auto _ : state) {
        CPacedSender<COurLink> ours(pace);
        CPacedSender<CENetLink> theirs(pace);
        auto const start = steady_clock::now();
        ours.start(start);
        theirs.start(start);
        for (auto now = start; now - start < PACE_ROW_SPAN && !(ours.gaveUp() && theirs.gaveUp());
             now = steady_clock::now()) {
            std::this_thread::sleep_until(now + PACE_LOOK);
            ours.look(steady_clock::now());
            theirs.look(steady_clock::now());
        }
        state.SetLabel(ours.finish(state, "ours") + ", " + theirs.finish(state, "enet"));
    }
}

void paces(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"bytes", "write_every_ms", "pass_every_ms"});
    for (auto const& [bytes, every] : {std::pair{1 << 20, 0}, std::pair{1 << 10, 100}})
        for (int const pass : {0, 20000, 10000, 500})
            benchmark->Args({bytes, every, pass});
    benchmark->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK(BM_PeerPace)->Apply(paces);

// ------------------------------------------------------------------ through a shaping relay

// `range(0)` bytes a message to a client behind a line of `range(1)` kbit/s
// and a queue of `range(4)` KiB, with `range(2)` percent loss and `range(3)`
// ms of delay each way: one message, or (`range(5)` seconds other than 0) a
// message whenever the server takes one for that span. The fast writer's
// span is three times the 20 s after which a connection gives its peer up,
// so a connection ended while its peer takes what reaches it shows.
void BM_ShapedPath(benchmark::State& state)
{
    ShapedPath::SPath const path{static_cast<double>(state.range(1)) * 1000 / 8,
                                 static_cast<std::size_t>(state.range(4)) << 10,
                                 static_cast<double>(state.range(2)) / 100, std::chrono::milliseconds(state.range(3))};
    ShapedPath::SWrites const writes{static_cast<std::size_t>(state.range(0)), std::chrono::seconds(state.range(5))};
    for (auto _ : state) {
        std::string const ours = ShapedPath::runDownload<ShapedPath::COurDownload>(state, "ours", path, writes);
        std::string const theirs = ShapedPath::runDownload<ShapedPath::CENetDownload>(state, "enet", path, writes);
        state.SetLabel(ours + "; " + theirs);
    }
}

void shapedPaths(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"bytes", "kbit_per_s", "loss%", "delay_ms", "queue_KiB", "writer_s"});
    benchmark->Args({Net::MAX_MESSAGE, 10000, 0, 50, 64, 0});
    benchmark->Args({1 << 20, 10000, 0, 50, 64, 0});
    benchmark->Args({1 << 20, 2000, 10, 50, 64, 0});
    benchmark->Args({64 << 10, 10000, 0, 50, 64, 60});
    benchmark->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK(BM_ShapedPath)->Apply(shapedPaths);

}  // namespace

// The network library against ENet on loopback, each figure beside ENet's in
// the same run: the round trip of a small reliable ordered message, 1-byte
// reliable ordered messages per second, bytes per second of 8 KiB, 64 KiB
// and 1 MiB reliable ordered messages, clean and at 5% loss each way through
// the fault proxy, and the CPU time that a steady paced load of many clients
// costs the whole process. Both sides of a link run in this process. Our own
// round trip also runs beside a host that stretches its lists at the server,
// against the same round trip without it, and both round trips beside busy
// loops on a quarter of the processors.
#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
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
};

// Through the proxy with `lossPercent` each way, or straight when 0.
class CLossyPath {
public:
    // The port the client should talk to for a server at `serverPort`.
    unsigned short open(unsigned short serverPort, int lossPercent)
    {
        if (lossPercent == 0)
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
    explicit COurLink(int lossPercent, unsigned int clientCount = 1)
    {
        ourCounters = &counters;
        server.bindAddress = Platform::LOOPBACK_ADDRESS;
        server.port = 0;
        server.openChannel(CHANNEL, ourServerHandler);
        server.makeAutonomous();
        if (!server.startService())
            throw std::runtime_error("our server cannot start");
        unsigned short const serverPort = path.open(server.port, lossPercent);
        std::atomic<unsigned int> established{0};
        for (unsigned int i = 0; i < clientCount; ++i) {
            auto client = std::make_unique<Net::CNetClient>();
            client->openChannel(CHANNEL, ourClientHandler);
            client->makeAutonomous();
            client->onEstablished = [&](Net::CNetConnection*) { established.fetch_add(1); };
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

    void send(std::vector<unsigned char> const& bytes, unsigned int from = 0)
    {
        // A full outgoing list refuses; the sender then waits for acknowledgements.
        while (!clients[from]->write(CHANNEL, Net::MODE_RELIABLE_ORDERED, bytes.data(),
                                     static_cast<unsigned int>(bytes.size())))
            std::this_thread::yield();
    }
    void service() { std::this_thread::yield(); }
    // The client's own threads do its part meanwhile.
    void idleUntil(std::chrono::steady_clock::time_point until, unsigned int) { std::this_thread::sleep_until(until); }

    unsigned short serverPort() const { return server.port; }
    unsigned int clientsAtServer() { return server.clients(); }

    SCounters counters;

private:
    Net::CNetServer server;
    std::vector<std::unique_ptr<Net::CNetClient>> clients;
    CLossyPath path;
};

// ------------------------------------------------------------------ ENet

class CENetLink {
public:
    explicit CENetLink(int lossPercent, unsigned int clientCount = 1)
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
        address.port = path.open(address.port, lossPercent);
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

    void send(std::vector<unsigned char> const& bytes, unsigned int from = 0)
    {
        enet_peer_send(peers[from], 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHosts[from]);
    }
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

// Echoes a 16-byte reliable ordered message once per iteration.
template <class Link>
void echoRoundTrips(benchmark::State& state, Link& link)
{
    link.counters.echo.store(true);
    std::vector<unsigned char> const bytes(16, 0x5A);
    for (auto _ : state) {
        unsigned long long const before = link.counters.echoes.load();
        link.send(bytes);
        while (link.counters.echoes.load(std::memory_order_acquire) == before)
            link.service();
    }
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

}  // namespace

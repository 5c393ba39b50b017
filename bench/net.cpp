// The network library against ENet on loopback, each figure beside ENet's in
// the same run: the round trip of a small reliable ordered message, 1-byte
// reliable ordered messages per second, and bytes per second of 8 KiB,
// 64 KiB and 1 MiB reliable ordered messages, clean and at 5% loss each way
// through the fault proxy. Both sides of a link run in this process.
#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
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

class COurLink {
public:
    explicit COurLink(int lossPercent)
    {
        ourCounters = &counters;
        server.bindAddress = Platform::LOOPBACK_ADDRESS;
        server.port = 0;
        server.openChannel(CHANNEL, ourServerHandler);
        server.makeAutonomous();
        client.openChannel(CHANNEL, ourClientHandler);
        client.makeAutonomous();
        std::atomic<bool> established{false};
        client.onEstablished = [&](Net::CNetConnection*) { established.store(true); };
        client.port = TestSupport::freeUdpPort(1);
        if (!server.startService() || !client.connectTo("127.0.0.1", path.open(server.port, lossPercent)))
            throw std::runtime_error("our link cannot start");
        spinUntil([&] { return established.load(); });
        client.onEstablished = nullptr;
    }
    ~COurLink() { client.disconnect(); }

    void send(std::vector<unsigned char> const& bytes)
    {
        // A full outgoing list refuses; the sender then waits for acknowledgements.
        while (!client.write(CHANNEL, Net::MODE_RELIABLE_ORDERED, bytes.data(), static_cast<unsigned int>(bytes.size())))
            std::this_thread::yield();
    }
    void service() { std::this_thread::yield(); }

    SCounters counters;

private:
    Net::CNetServer server;
    Net::CNetClient client;
    CLossyPath path;
};

// ------------------------------------------------------------------ ENet

class CENetLink {
public:
    explicit CENetLink(int lossPercent)
    {
        if (enet_initialize() != 0)
            throw std::runtime_error("ENet cannot start");
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = TestSupport::freeUdpPort();
        server = enet_host_create(&address, 4, 1, 0, 0);
        clientHost = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!server || !clientHost)
            throw std::runtime_error("ENet hosts cannot be made");
        serverThread = std::thread([this] { serve(); });
        address.port = path.open(address.port, lossPercent);
        peer = enet_host_connect(clientHost, &address, 1, 0);
        ENetEvent event;
        for (int waited = 0; waited < 5000; ++waited)
            if (enet_host_service(clientHost, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                return;
        throw std::runtime_error("ENet does not connect");
    }
    ~CENetLink()
    {
        stopping.store(true);
        serverThread.join();
        enet_host_destroy(clientHost);
        enet_host_destroy(server);
        enet_deinitialize();
    }

    void send(std::vector<unsigned char> const& bytes)
    {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHost);
    }
    // ENet runs its protocol only inside this call: polled as our client's
    // receive thread is woken, without a wait of its own.
    void service()
    {
        ENetEvent event;
        bool any = false;
        while (enet_host_service(clientHost, &event, 0) > 0) {
            any = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                counters.echoes.fetch_add(1, std::memory_order_release);
                enet_packet_destroy(event.packet);
            }
        }
        if (!any)
            std::this_thread::yield();
    }

    SCounters counters;

private:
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
    ENetHost* clientHost = nullptr;
    ENetPeer* peer = nullptr;
    std::thread serverThread;
    std::atomic<bool> stopping{false};
    CLossyPath path;
};

// ------------------------------------------------------------------ the figures

template <class Link>
void BM_RoundTrip(benchmark::State& state)
{
    Link link(0);
    link.counters.echo.store(true);
    std::vector<unsigned char> const bytes(16, 0x5A);
    for (auto _ : state) {
        unsigned long long const before = link.counters.echoes.load();
        link.send(bytes);
        while (link.counters.echoes.load(std::memory_order_acquire) == before)
            link.service();
    }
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
BENCHMARK_TEMPLATE(BM_Stream, COurLink)->Apply(streams);
BENCHMARK_TEMPLATE(BM_Stream, CENetLink)->Apply(streams);

}  // namespace

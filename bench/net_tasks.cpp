// What a peer's datagrams cost one connection, in fake time and without a
// socket: the time of 100,000 malformed datagrams after two that stretch an
// unreliable list as far as it goes, beside the same datagrams into an empty
// list; the time of an empty unreliable message whose id lies as far beyond
// its list's end as the list takes, in both unreliable modes, into a list
// that holds nothing or an incomplete message, 30,000 a second with a tick
// every 100 ms, beside honest messages one id after the other; and the heap that 32 peers hold when each sends, besides its
// connection request, one empty reliable message, one empty message in each
// mode while the node writes it one reliable message in each reliable mode,
// four empty reliable messages whose ids stretch both reliable lists, or
// 16,383 empty reliable ordered messages that wait for a missing first one,
// beside 32 peers that send the request alone; and a connection request to a
// full server of 256 and of 4,096 places, which two hosts hold half each,
// from another port of one of them (denied), beside an empty unreliable
// message of a listed client, and the ratio of the two; and beside 4,095
// clients of 2 and of 4,095 hosts and a free place, a host of its own that
// alternately asks with a new run (admitted) and says NET_DISCONNECT
// (dropped), beside a listed client's unreliable message of 100 bytes, and
// the ratio of the two.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host.h"
#include "include/io/net_server.h"

namespace {

void ignoreMessage(Net::CNetConnection*, unsigned char, void const*, unsigned int) {}

// A node that sends nowhere, delivers at once and never moves its clock.
class CQuietHost : public Net::CNetHost {
public:
    unsigned long long netTime() override { return 10000000; }
    bool sendDatagram(Net::CNetName const&, unsigned char const*, void const*, unsigned int) override { return true; }
    Net::TNetHandler channelHandler(unsigned short) override { return ignoreMessage; }
    void event(Net::CQueueItem* item) override { delete item; }
    void fetchDisconnect(Net::CNetConnection*, unsigned short, bool) override {}
};

void receive(Net::CNetConnection& connection, Net::TNetPackageHead const& head, unsigned int payload = 0)
{
    Net::CNetPackage package;
    head.write(package.bytes());
    connection.handle(&package, Net::HEADER_SIZE + payload);
}

// An empty message in `mode` with `id`, on channel 1.
Net::TNetPackageHead emptyMessage(unsigned char mode, unsigned short id)
{
    return {static_cast<unsigned char>(mode | Net::KIND_DATA | Net::KIND_FIRST), 0, 1, id};
}

// The farthest ids a list of 16,384 tasks takes from two datagrams.
constexpr unsigned short STRETCHING_IDS[] = {8192, 16383};

void BM_MalformedDatagrams(benchmark::State& state)
{
    bool const stretched = state.range(0) != 0;
    CQuietHost host;
    Net::CNetConnection connection(Net::CNetName(0x7F000001, 6718), &host);
    if (stretched)
        for (unsigned short id : STRETCHING_IDS)
            receive(connection, emptyMessage(Net::MODE_UNRELIABLE, id));
    // Fragment 0 without its mark: refused before any task is made.
    Net::TNetPackageHead const malformed{Net::KIND_DATA, 0, 0, 1};
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i)
            receive(connection, malformed);
    state.SetLabel(stretched ? "after two stretching datagrams" : "into an empty list");
}
BENCHMARK(BM_MalformedDatagrams)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A node whose clock the benchmark moves.
class CMovingHost : public CQuietHost {
public:
    unsigned long long netTime() override { return clock; }

    unsigned long long clock = 10000000;
};

struct TFarShape {
    unsigned char mode;
    bool holding;  // an incomplete message at the head
    bool far;      // else honest: the next id
    char const* label;
};
constexpr TFarShape FAR_SHAPES[] = {
    {Net::MODE_ORDERED, false, false, "honest ordered"},
    {Net::MODE_ORDERED, false, true, "ordered far beyond an empty list"},
    {Net::MODE_ORDERED, true, true, "ordered far beyond an incomplete message"},
    {Net::MODE_UNRELIABLE, false, false, "honest unordered"},
    {Net::MODE_UNRELIABLE, false, true, "unordered far beyond an empty list"},
    {Net::MODE_UNRELIABLE, true, true, "unordered far beyond an incomplete message"},
};

void BM_FarBeyondTheEnd(benchmark::State& state)
{
    TFarShape const& shape = FAR_SHAPES[state.range(0)];
    constexpr unsigned long long SPACING = 33;  // 30,000 datagrams a second
    constexpr unsigned long long TICK = 100000;
    CMovingHost host;
    Net::CNetConnection connection(Net::CNetName(0x7F000001, 6718), &host);
    Net::CNetTaskList const& list = connection.incomingList(shape.mode);
    unsigned long long nextTick = host.clock + TICK;
    unsigned short next = 0;
    std::int64_t datagrams = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            auto const end = static_cast<unsigned short>(list.getBaseId() + list.elements());
            if (shape.holding && list.elements() == 0) {
                receive(connection, {static_cast<unsigned char>(shape.mode | Net::KIND_DATA | Net::KIND_FIRST),
                                     2 * Net::FRAGMENT_SIZE, 1, end},
                        Net::FRAGMENT_SIZE);
                ++datagrams;
            }
            unsigned short const id = shape.far ? static_cast<unsigned short>(end + Net::GAP_WINDOW) : next++;
            receive(connection, emptyMessage(shape.mode, id));
            ++datagrams;
            host.clock += SPACING;
            if (host.clock >= nextTick) {
                connection.checkTimeouts(host.clock);
                nextTick += TICK;
            }
        }
    }
    state.counters["per_datagram"] = benchmark::Counter(static_cast<double>(datagrams),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["visits_per_datagram"] =
        static_cast<double>(list.visits()) / static_cast<double>(std::max<std::int64_t>(datagrams, 1));
    state.SetLabel(shape.label);
}
BENCHMARK(BM_FarBeyondTheEnd)->DenseRange(0, std::size(FAR_SHAPES) - 1)->Unit(benchmark::kMicrosecond);

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_HeldForPeers(benchmark::State& state)
{
    constexpr int PEERS = 32;
    long const shape = state.range(0);
    CQuietHost host;
    auto const cap = std::make_shared<Net::CNetMemoryCap>(std::size_t{8} << 20);
    std::size_t grown = 0;
    std::size_t counted = 0;
    for (auto _ : state) {
        std::size_t const before = heapInUse();
        std::vector<std::unique_ptr<Net::CNetConnection>> peers;
        for (int p = 0; p < PEERS; ++p) {
            auto connection = std::make_unique<Net::CNetConnection>(
                Net::CNetName(0x7F000001, static_cast<unsigned short>(7000 + p)), &host, cap);
            receive(*connection, {0, 0, 0, Net::NET_CL_REQUEST_CONNECT});
            if (shape == 1)
                receive(*connection, emptyMessage(Net::MODE_RELIABLE, 0));
            if (shape == 2) {
                for (unsigned char mode = 0; mode <= Net::MODE_MASK; ++mode)
                    receive(*connection, emptyMessage(mode, 0));
                connection->message(1, Net::MODE_RELIABLE);
                connection->message(1, Net::MODE_RELIABLE_ORDERED);
            }
            if (shape == 3)
                for (unsigned char mode : {Net::MODE_RELIABLE, Net::MODE_RELIABLE_ORDERED})
                    for (unsigned short id : STRETCHING_IDS)
                        receive(*connection, emptyMessage(mode, id));
            if (shape == 4)
                for (unsigned short id = 1; id <= STRETCHING_IDS[1]; ++id)
                    receive(*connection, emptyMessage(Net::MODE_RELIABLE_ORDERED, id));
            peers.push_back(std::move(connection));
        }
        grown = heapInUse() - before;
        counted = cap->inUse();
    }
    state.counters["heap_MiB"] = static_cast<double>(grown) / (1 << 20);
    state.counters["heap_KiB_per_peer"] = static_cast<double>(grown) / 1024 / PEERS;
    state.counters["cap_MiB_counted"] = static_cast<double>(counted) / (1 << 20);
    char const* const labels[] = {"a connection request each", "one message each", "every mode each",
                                  "four stretching messages each", "16,383 messages waiting each"};
    state.SetLabel(labels[shape]);
}
BENCHMARK(BM_HeldForPeers)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// A server on the calling thread, unbound (it sends nothing) and on a clock
// that stands, of `places` places, whose `clients` the ports of `hosts`
// hosts hold, one port of each in turn.
class CFullServer {
public:
    CFullServer(unsigned int clients, unsigned int hosts, unsigned int places)
    {
        server.netClock = [] { return 10000000ull; };
        server.maxClients = places;
        server.openChannel(1, ignoreMessage);
        for (unsigned int client = 0; client < clients; ++client)
            receive(portOf(client % hosts, client / hosts), {0, 0, 0, Net::NET_CL_REQUEST_CONNECT});
    }

    static Net::CNetName portOf(unsigned int host, unsigned int port)
    {
        return Net::CNetName(0x7F000001 + host, static_cast<unsigned short>(10000 + port));
    }

    void receive(Net::CNetName const& from, Net::TNetPackageHead const& head, unsigned int payload = 0)
    {
        head.write(package.bytes());
        if (server.channel(from))
            server.read(&package, Net::HEADER_SIZE + payload);
    }

    Net::CNetServer server;

private:
    Net::CNetPackage package;
};

// The nanoseconds a datagram of `datagrams` of each kind took, as `counter`
// and honest_ns, and the ratio of the two.
void countBeside(benchmark::State& state, char const* counter, std::chrono::steady_clock::duration time,
                 std::chrono::steady_clock::duration honestTime, std::int64_t datagrams)
{
    auto const nanoseconds = [&](std::chrono::steady_clock::duration spent) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) /
               static_cast<double>(std::max<std::int64_t>(datagrams, 1));
    };
    state.counters["honest_ns"] = nanoseconds(honestTime);
    state.counters[counter] = nanoseconds(time);
    state.counters["ratio"] = nanoseconds(time) / nanoseconds(honestTime);
}

void BM_RequestToAFullServer(benchmark::State& state)
{
    auto const places = static_cast<unsigned int>(state.range(0));
    constexpr int BATCH = 1000;
    CFullServer full(places, 2, places);
    if (full.server.clients() != places) {
        state.SkipWithError("the server is not full");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration honestTime{};
    Clock::duration requestTime{};
    unsigned short id = 0;
    unsigned int asking = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        auto const start = Clock::now();
        for (int i = 0; i < BATCH; ++i)
            full.receive(CFullServer::portOf(0, 0), emptyMessage(Net::MODE_UNRELIABLE, id++));
        full.server.resolve();
        auto const between = Clock::now();
        for (int i = 0; i < BATCH; ++i)
            full.receive(CFullServer::portOf(0, places / 2 + asking++ % 1024), {0, 0, 0, Net::NET_CL_REQUEST_CONNECT});
        requestTime += Clock::now() - between;
        honestTime += between - start;
        ++batches;
    }
    if (full.server.clients() != places)
        state.SkipWithError("a request was admitted");
    countBeside(state, "request_ns", requestTime, honestTime, batches * BATCH);
}
BENCHMARK(BM_RequestToAFullServer)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_AdmissionsBesideHosts(benchmark::State& state)
{
    auto const hosts = static_cast<unsigned int>(state.range(0));
    constexpr unsigned int CLIENTS = 4095;
    constexpr int BATCH = 1000;
    constexpr unsigned int HONEST_SIZE = 100;
    CFullServer crowded(CLIENTS, hosts, CLIENTS + 1);
    if (crowded.server.clients() != CLIENTS) {
        state.SkipWithError("the clients were not all admitted");
        return;
    }
    // On an address after every host's.
    Net::CNetName const churning = CFullServer::portOf(CLIENTS, 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration honestTime{};
    Clock::duration churnTime{};
    unsigned short id = 0;
    std::uint32_t run = 1;
    std::int64_t batches = 0;
    for (auto _ : state) {
        auto const start = Clock::now();
        for (int i = 0; i < BATCH; ++i)
            crowded.receive(CFullServer::portOf(0, 0),
                            {Net::MODE_UNRELIABLE | Net::KIND_DATA | Net::KIND_FIRST, HONEST_SIZE, 1, id++},
                            HONEST_SIZE);
        auto const between = Clock::now();
        for (int i = 0; i < BATCH; ++i) {
            bool const asks = i % 2 == 0;
            crowded.receive(churning, {0, asks ? run : 0, 0, asks ? Net::NET_CL_REQUEST_CONNECT : Net::NET_DISCONNECT});
            run += asks;
        }
        churnTime += Clock::now() - between;
        honestTime += between - start;
        crowded.server.resolve();
        ++batches;
    }
    if (crowded.server.clients() != CLIENTS)
        state.SkipWithError("the churning host kept a place");
    countBeside(state, "churn_ns", churnTime, honestTime, batches * BATCH);
    state.SetLabel(hosts == 2 ? "4,095 clients of 2 hosts" : "4,095 clients of 4,095 hosts");
}
BENCHMARK(BM_AdmissionsBesideHosts)->Arg(2)->Arg(4095)->Unit(benchmark::kMillisecond);

}  // namespace

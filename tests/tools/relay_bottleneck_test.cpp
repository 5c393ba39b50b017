// The fault proxy's bottleneck, each way, in real time on loopback: its
// queue takes what fits beside what waits and drops the rest, its line
// carries what it took in order, no faster than its rate and after the
// delay, its loss takes its share, an outage loses what crosses it, and the
// proxy counts each datagram's fate. Times are only ever bounds that the
// model guarantees (a datagram never arrives sooner than its line and delay
// allow), so a slow machine makes the tests slower, never wrong.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "tests/support/wait_until.h"
#include "tools/gd_fault_proxy.h"

using FaultProxy::Direction;
using TestSupport::waitUntil;

namespace FaultProxy {

// A failing case names its direction.
void PrintTo(Direction direction, std::ostream* out)
{
    *out << (direction == Direction::ToServer ? "to the server" : "to the client");
}

}  // namespace FaultProxy

namespace {

using TClock = std::chrono::steady_clock;

// A datagram of `bytes` whose first four carry `sequence`.
std::vector<unsigned char> numbered(std::uint32_t sequence, std::size_t bytes)
{
    std::vector<unsigned char> datagram(bytes, 0x33);
    std::memcpy(datagram.data(), &sequence, sizeof sequence);
    return datagram;
}

// One end of the relay: a loopback socket whose thread records what
// arrives, in order, with when it arrived and where from.
class CEnd {
public:
    struct TArrival {
        std::uint32_t sequence;
        TClock::time_point at;
        Platform::SocketAddress from;
    };

    CEnd()
    {
        int error = 0;
        socket = Platform::systemSockets().openDatagramSocket(error);
        if (!socket || !socket->bind(0, Platform::LOOPBACK_ADDRESS))
            throw std::runtime_error("an end of the relay cannot bind");
        receiver = std::thread([this] { receive(); });
    }
    ~CEnd()
    {
        stopping.store(true);
        socket->wake();
        receiver.join();
    }
    CEnd(CEnd const&) = delete;
    CEnd& operator=(CEnd const&) = delete;

    std::uint16_t port() const { return socket->localPort(); }
    void send(Platform::SocketAddress const& to, std::vector<std::vector<unsigned char>> const& datagrams)
    {
        std::vector<Platform::OutgoingDatagram> batch;
        for (auto const& datagram : datagrams)
            batch.push_back({to, datagram.data(), datagram.size(), nullptr, 0});
        ASSERT_TRUE(socket->sendBatch(batch.data(), batch.size()));
    }
    std::vector<TArrival> arrived() const
    {
        std::lock_guard lock(mutex);
        return arrivals;
    }

private:
    void receive()
    {
        std::vector<unsigned char> buffer(65536);
        while (!stopping.load()) {
            Platform::IncomingDatagram slot{buffer.data(), buffer.size(), 0, {}};
            if (socket->receive(slot) != Platform::ReceiveStatus::Datagram || slot.length < sizeof(std::uint32_t))
                continue;
            TArrival arrival{0, TClock::now(), slot.source};
            std::memcpy(&arrival.sequence, buffer.data(), sizeof arrival.sequence);
            std::lock_guard lock(mutex);
            arrivals.push_back(arrival);
        }
    }

    std::unique_ptr<Platform::DatagramSocket> socket;
    std::thread receiver;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<TArrival> arrivals;
};

// A client end and a server end on either side of a proxy; the direction
// under test is the one the case names. Before datagrams go to the client,
// the client has said hello, so the proxy knows it and the server knows the
// proxy's address.
class RelayBottleneck : public ::testing::TestWithParam<Direction> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(proxy.start(0, server.port()));
        if (GetParam() == Direction::ToServer)
            return;
        client.send(proxyFront(), {numbered(0, 8)});
        ASSERT_TRUE(waitUntil([&] { return !server.arrived().empty(); }));
        proxyBack = server.arrived().front().from;
    }

    Platform::SocketAddress proxyFront() const { return {Platform::LOOPBACK_ADDRESS, proxy.port()}; }
    // The end that sends in the direction under test, the one that receives, and where to send.
    CEnd& sender() { return GetParam() == Direction::ToServer ? client : server; }
    CEnd& receiver() { return GetParam() == Direction::ToServer ? server : client; }
    Platform::SocketAddress target() const { return GetParam() == Direction::ToServer ? proxyFront() : proxyBack; }
    // What the receiver got in the direction under test (the hello went the other way).
    std::vector<CEnd::TArrival> received() { return receiver().arrived(); }
    FaultProxy::SPathCounts counts() const { return proxy.pathCounts(GetParam()); }
    // When the proxy took each datagram of the direction, in microseconds since its start.
    std::vector<std::uint64_t> offeredTimes() const
    {
        std::vector<std::uint64_t> times;
        for (FaultProxy::SLogEntry const& entry : proxy.log())
            if (entry.direction == GetParam())
                times.push_back(entry.microseconds);
        return times;
    }
    // Waits until every datagram sent has met its fate and each one carried has arrived.
    void settle(std::uint64_t sent)
    {
        ASSERT_TRUE(waitUntil([&] {
            FaultProxy::SPathCounts const now = counts();
            return now.offered.datagrams == sent &&
                   now.dropped.datagrams + now.lost.datagrams + now.carried.datagrams == sent &&
                   received().size() == now.carried.datagrams;
        })) << "offered " << counts().offered.datagrams << ", carried " << counts().carried.datagrams << " of "
            << sent;
    }

    CEnd client;
    CEnd server;
    FaultProxy::CFaultProxy proxy;
    Platform::SocketAddress proxyBack;
};

std::string directionName(::testing::TestParamInfo<Direction> const& info)
{
    return info.param == Direction::ToServer ? "ToServer" : "ToClient";
}

// A burst at once into a queue of five datagrams' room before a line of 20
// datagrams a second, 30 ms before the receiver.
TEST_P(RelayBottleneck, TheQueueDropsWhatDoesNotFitAndTheLineCarriesTheRestInOrder)
{
    constexpr std::size_t BYTES = 1000;
    constexpr std::size_t QUEUE = 5 * BYTES;
    constexpr double RATE = 20 * BYTES;
    constexpr std::uint32_t BURST = 40;
    constexpr std::chrono::microseconds DELAY{30000};
    FaultProxy::SFaults delay;
    delay.delayMicroseconds = static_cast<unsigned int>(DELAY.count());
    proxy.setFaults(GetParam(), delay);
    proxy.setBottleneck(GetParam(), {RATE, QUEUE, 0, 0, 0});
    std::vector<std::vector<unsigned char>> burst;
    for (std::uint32_t i = 0; i < BURST; ++i)
        burst.push_back(numbered(i, BYTES));
    TClock::time_point const sent = TClock::now();
    sender().send(target(), burst);
    settle(BURST);

    FaultProxy::SPathCounts const count = counts();
    EXPECT_EQ(count.offered.bytes, BURST * BYTES);
    EXPECT_EQ(count.lost.datagrams, 0u);
    EXPECT_EQ(count.dropped.bytes + count.carried.bytes, BURST * BYTES);
    // The line may carry only what it crossed while the burst came in, beyond the queue's room.
    std::vector<std::uint64_t> const offered = offeredTimes();
    ASSERT_EQ(offered.size(), BURST);
    double const comingIn = static_cast<double>(offered.back() - offered.front()) / 1e6;
    auto const most = static_cast<std::uint64_t>((QUEUE + RATE * comingIn + BYTES / 2) / BYTES);
    EXPECT_LE(count.carried.datagrams, most) << "the burst came in over " << comingIn << " s";
    EXPECT_GT(count.dropped.datagrams, 0u);

    std::vector<CEnd::TArrival> const got = received();
    // The first five fit an empty queue however slowly the proxy read them; all come in order.
    ASSERT_GE(got.size(), QUEUE / BYTES);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (i < QUEUE / BYTES)
            EXPECT_EQ(got[i].sequence, i);
        else
            EXPECT_GT(got[i].sequence, got[i - 1].sequence) << "arrival " << i;
        // The line carries one datagram in 50 ms: the (i + 1)th has crossed it no sooner.
        auto const earliest = std::chrono::duration<double>((i + 1) * BYTES / RATE) + DELAY;
        EXPECT_GE(got[i].at - sent, earliest) << "arrival " << i;
    }
}

// Half of what the line carries is lost: of 400 datagrams, 200 less than five
// deviations of a fair coin's count (10 each) either way.
TEST_P(RelayBottleneck, ItsLossTakesItsShareOfWhatTheLineCarried)
{
    constexpr std::uint32_t SENT = 400;
    proxy.setBottleneck(GetParam(), {0, 0, 0.5, 0, 0});
    std::vector<std::vector<unsigned char>> datagrams;
    for (std::uint32_t i = 0; i < SENT; ++i)
        datagrams.push_back(numbered(i, 100));
    // In bursts a socket's default buffer holds.
    for (std::uint32_t from = 0; from < SENT; from += 50) {
        sender().send(target(), {datagrams.begin() + from, datagrams.begin() + from + 50});
        ASSERT_TRUE(waitUntil([&] { return counts().offered.datagrams == from + 50; }));
    }
    settle(SENT);

    FaultProxy::SPathCounts const count = counts();
    EXPECT_EQ(count.dropped.datagrams, 0u);
    EXPECT_GT(count.lost.datagrams, SENT / 2 - 50);
    EXPECT_LT(count.lost.datagrams, SENT / 2 + 50);
    EXPECT_EQ(count.lost.bytes + count.carried.bytes, SENT * 100);
}

// Datagrams go one every 5 ms: they pass, then an outage set 100 ms ahead
// of the last one's time and lasting 200 ms loses them, then they pass again.
TEST_P(RelayBottleneck, AnOutageLosesWhatCrossesItAndNothingElse)
{
    constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t AHEAD = 100000;
    constexpr std::uint64_t LENGTH = 200000;
    // The proxy's clock and this thread's part by a little: datagrams taken
    // this close to either edge are not judged.
    constexpr std::uint64_t MARGIN = 2000;
    proxy.setBottleneck(GetParam(), {0, 0, 0, NEVER - 1, NEVER});
    std::uint32_t sent = 0;
    auto const sendNext = [&] {
        sender().send(target(), {numbered(sent++, 100)});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    while (received().empty() && sent < 10000)
        sendNext();
    std::uint64_t const from = offeredTimes().back() + AHEAD;
    proxy.setBottleneck(GetParam(), {0, 0, 0, from, from + LENGTH});
    // Until one that went after the outage arrives.
    auto const passedAfter = [&] {
        std::vector<CEnd::TArrival> const got = received();
        std::vector<std::uint64_t> const times = offeredTimes();
        return !got.empty() && got.back().sequence < times.size() && times[got.back().sequence] > from + LENGTH;
    };
    while (!passedAfter() && sent < 10000)
        sendNext();
    settle(sent);

    std::vector<std::uint64_t> const times = offeredTimes();
    ASSERT_EQ(times.size(), sent);
    std::vector<bool> arrived(sent, false);
    for (CEnd::TArrival const& arrival : received())
        arrived[arrival.sequence] = true;
    std::uint64_t lostInside = 0;
    for (std::uint32_t i = 0; i < sent; ++i) {
        bool const inside = times[i] > from + MARGIN && times[i] + MARGIN < from + LENGTH;
        bool const outside = times[i] + MARGIN < from || times[i] > from + LENGTH + MARGIN;
        if (inside || outside) {
            EXPECT_EQ(arrived[i], outside) << "datagram " << i << " at " << times[i] << " us";
        }
        lostInside += inside ? 1 : 0;
    }
    EXPECT_GT(lostInside, 0u);
    EXPECT_EQ(counts().lost.datagrams + counts().carried.datagrams, sent);
}

INSTANTIATE_TEST_SUITE_P(EachWay, RelayBottleneck, ::testing::Values(Direction::ToServer, Direction::ToClient),
                         directionName);

}  // namespace

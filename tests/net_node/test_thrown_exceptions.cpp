// What becomes of an exception that the receive thread meets: thrown by
// application code that it runs (an endpoint's hook, the server's accept
// predicate), or by a call of the socket system. Either way the node goes on
// working, or stops as it stops for that call's failure, and no exception
// leaves a thread of the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/bounded_stop.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

// Three peers of a server besides PEER.
Platform::SocketAddress const HOLDER{Platform::LOOPBACK_ADDRESS, 7101};
Platform::SocketAddress const THROWER{Platform::LOOPBACK_ADDRESS, 7102};

void sendControl(Platform::FakeSocketSystem& network, Platform::SocketAddress const& from, unsigned short code)
{
    unsigned char bytes[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, code}.write(bytes);
    network.inject(from, NODE_PORT, bytes, sizeof bytes);
}

struct SMode {
    char const* name;
    bool autonomous;
};

SMode const MODES[] = {
    {"Resolvable", false},
    {"Autonomous", true},
};

class AnAcceptThatThrows : public ::testing::TestWithParam<SMode> {};

}  // namespace

// One batch holds THROWER's request, whose accept throws, and then PEER's
// NET_DISCONNECT (HOLDER's accept holds the receive thread until both have
// arrived): the disconnect is handled, and the exception waits for resolve.
TEST_P(AnAcceptThatThrows, LeavesTheRestOfTheBatchHandled)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    server.accept = [&](CNetName const& address) {
        if (address == nameOf(THROWER))
            throw std::runtime_error("accept");
        if (address == nameOf(HOLDER)) {
            held.store(true);
            EXPECT_TRUE(waitUntil([&] { return released.load(); }));
        }
        return true;
    };
    std::mutex mutex;
    std::vector<std::pair<CNetName, unsigned int>> drops;
    server.onDropped = [&](CNetConnection* client, unsigned int reason) {
        std::lock_guard lock(mutex);
        drops.emplace_back(client->getAddress(), reason);
    };
    if (GetParam().autonomous)
        server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    sendControl(network, PEER, NET_CL_REQUEST_CONNECT);
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));
    sendControl(network, HOLDER, NET_CL_REQUEST_CONNECT);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    sendControl(network, THROWER, NET_CL_REQUEST_CONNECT);
    sendControl(network, PEER, NET_DISCONNECT);
    released.store(true);
    EXPECT_TRUE(waitUntil([&] { return server.findClient(nameOf(PEER)) == nullptr; }));
    // HOLDER stays.
    EXPECT_EQ(server.clients(), 1u);
    EXPECT_THROW(server.resolve(), std::runtime_error);
    // The drop's event may be on its way still.
    EXPECT_TRUE(waitUntil([&] {
        server.resolve();
        std::lock_guard lock(mutex);
        return !drops.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(drops, (std::vector<std::pair<CNetName, unsigned int>>{{nameOf(PEER), NET_DISCONNECT}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, AnAcceptThatThrows, ::testing::ValuesIn(MODES), TestSupport::caseName);

namespace {

// A node whose endpoint hook throws as it reports a receive error, as making
// the report's event may when memory runs out.
class CThrowingReportNode : public CRecordingNode {
public:
    using CRecordingNode::CRecordingNode;
    ~CThrowingReportNode() override { stopThreads(); }
    void fetchDisconnect(CNetName const& address, unsigned short reason, bool failed) override
    {
        CRecordingNode::fetchDisconnect(address, reason, failed);
        if (throwing)
            throw std::bad_alloc();
    }
    bool throwing = false;
};

// A receive error, and what throws while the node answers it.
struct SReopening {
    char const* name;
    // The receive itself throws rather than failing.
    bool receiveThrows;
    // The socket system's open throws as the socket is made anew.
    bool openThrows;
    bool reportThrows;
    // What the endpoint learns: a reopening that throws has failed.
    unsigned short reason;
    bool working;
};

SReopening const REOPENINGS[] = {
    {"ReceiveThrows", true, false, false, NET_CONNECTION_DIED, true},
    {"OpenThrows", false, true, false, NET_RECOVERY_FAILED, false},
    {"ReportOfTheFailureThrows", false, true, true, NET_RECOVERY_FAILED, false},
    {"ReportOfTheRepairThrows", false, false, true, NET_CONNECTION_DIED, true},
};

class AReopeningThatThrows : public ::testing::TestWithParam<SReopening> {};

}  // namespace

// The node is working with its ticks again, or stopped and ready to bind
// anew; only the endpoint's exception reaches resolve, a socket call's
// counting as that call's failure.
TEST_P(AReopeningThatThrows, LeavesTheNodeWorkingOrStopped)
{
    SReopening const& row = GetParam();
    Platform::FakeSocketSystem network;
    auto const node = std::make_unique<CThrowingReportNode>(network);
    node->throwing = row.reportThrows;
    ASSERT_TRUE(node->bindService());
    ASSERT_TRUE(waitUntil([&] { return node->ticks.load() > 0; }));
    if (row.openThrows)
        network.throwOnNextOpen();
    if (row.receiveThrows)
        network.throwOnNextReceive(NODE_PORT);
    else
        network.failNextReceive(NODE_PORT);
    ASSERT_TRUE(waitUntil([&] { return !node->disconnectReasons().empty(); }));
    EXPECT_EQ(node->disconnectReasons(), std::vector<unsigned short>{row.reason});
    if (row.working) {
        unsigned int const before = node->ticks.load();
        EXPECT_TRUE(waitUntil([&] { return node->ticks.load() >= before + 2; }));
        EXPECT_TRUE(node->online());
    } else {
        EXPECT_TRUE(waitUntil([&] { return !node->online(); }));
        EXPECT_TRUE(node->bindService());
        EXPECT_TRUE(node->online());
    }
    if (row.reportThrows) {
        EXPECT_THROW(node->resolve(), std::bad_alloc);
    }
    EXPECT_NO_THROW(node->resolve());
}

INSTANTIATE_TEST_SUITE_P(Throws, AReopeningThatThrows, ::testing::ValuesIn(REOPENINGS), TestSupport::caseName);

namespace {

constexpr unsigned short THROWN_CHANNEL = 73;

void sendReliable(Platform::FakeSocketSystem& network, unsigned short id)
{
    unsigned char bytes[HEADER_SIZE + 1] = {};
    TNetPackageHead{KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, THROWN_CHANNEL, id}.write(bytes);
    network.inject(PEER, NODE_PORT, bytes, sizeof bytes);
}

// The ticks the node has sent itself.
std::size_t ticksSent(Platform::FakeSocketSystem const& network)
{
    std::size_t ticks = 0;
    for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
        if (datagram.from.port == NODE_PORT && datagram.to.port == NODE_PORT)
            ++ticks;
    return ticks;
}

// A send that throws: a tick, sent on the tick thread, or the acknowledgement
// that a batch gathered, sent as the batch ends.
struct SThrowingSend {
    char const* name;
    std::uint16_t to;
};

SThrowingSend const THROWING_SENDS[] = {
    {"TheTick", NODE_PORT},
    {"TheBatchsAcknowledgement", PEER.port},
};

class ASendThatThrows : public ::testing::TestWithParam<SThrowingSend> {};

}  // namespace

// Counts as a failed send: the node goes on ticking and acknowledging.
TEST_P(ASendThatThrows, FailsAsARefusedSendDoes)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    server.openChannel(THROWN_CHANNEL, [](CNetConnection*, unsigned char, void const*, unsigned int) {});
    ASSERT_TRUE(server.startService());
    sendControl(network, PEER, NET_CL_REQUEST_CONNECT);
    // The confirmation leaves after the client is listed: armed before it
    // went, the throw would hit the confirmation instead.
    ASSERT_TRUE(waitUntil([&] { return headsSentTo(network, PEER, {0, 0, 0, NET_SV_CONFIRM_CONNECT}) == 1; }));
    network.throwOnNextSend(GetParam().to);
    sendReliable(network, 0);
    ASSERT_TRUE(waitUntil([&] { return network.thrownCalls() == 1; }));
    std::size_t const ticks = ticksSent(network);
    sendReliable(network, 1);
    EXPECT_TRUE(waitUntil([&] { return acknowledgedTo(network, PEER, 1); }));
    EXPECT_TRUE(waitUntil([&] { return ticksSent(network) >= ticks + 2; }));
    EXPECT_TRUE(server.online());
    EXPECT_NO_THROW(server.resolve());
}

INSTANTIATE_TEST_SUITE_P(Sends, ASendThatThrows, ::testing::ValuesIn(THROWING_SENDS), TestSupport::caseName);

namespace {

struct SDelivery {
    char const* name;
    void (*deliver)(CNetNode& node);
};

SDelivery const DELIVERIES[] = {
    {"Resolve", [](CNetNode& node) { node.resolve(); }},
    {"MakeAutonomous", [](CNetNode& node) { node.makeAutonomous(); }},
};

class AStoppedServersThrowingDelivery : public ::testing::TestWithParam<SDelivery> {};

}  // namespace

// The client holds half of a 16,000-byte message when the server stops, and
// its onConnected, which names it, waits and throws as it is delivered: the
// delivery frees the connection all the same, as no later one comes.
TEST_P(AStoppedServersThrowingDelivery, FreesTheConnectionItsEventNamed)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    server.openChannel(THROWN_CHANNEL, [](CNetConnection*, unsigned char, void const*, unsigned int) {});
    server.onConnected = [](CNetConnection*) { throw std::runtime_error("onConnected"); };
    ASSERT_TRUE(server.startService());
    sendControl(network, PEER, NET_CL_REQUEST_CONNECT);
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));
    std::vector<unsigned char> half(HEADER_SIZE + FRAGMENT_SIZE, 0x44);
    TNetPackageHead{KIND_FIRST | KIND_DATA | KIND_RELIABLE, 16000, THROWN_CHANNEL, 0}.write(half.data());
    network.inject(PEER, NODE_PORT, half.data(), half.size());
    ASSERT_TRUE(waitUntil([&] { return acknowledgedTo(network, PEER, 0); }));
    server.disconnect();
    EXPECT_EQ(server.memoryInUse(), 0u);
    ASSERT_EQ(server.waitingToBeDeleted(), 1u);
    EXPECT_THROW(GetParam().deliver(server), std::runtime_error);
    EXPECT_EQ(server.waitingToBeDeleted(), 0u);
    EXPECT_NO_THROW(server.resolve());
    EXPECT_EQ(server.waitingToBeDeleted(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, AStoppedServersThrowingDelivery, ::testing::ValuesIn(DELIVERIES),
                         TestSupport::caseName);

namespace {

struct SWakingStop {
    char const* name;
    void (*stop)(std::unique_ptr<CRecordingNode>& node);
};

SWakingStop const WAKING_STOPS[] = {
    {"Disconnect", [](std::unique_ptr<CRecordingNode>& node) { node->disconnect(); }},
    {"Destructor", [](std::unique_ptr<CRecordingNode>& node) { node.reset(); }},
};

class AStopWhoseWakeThrows : public ::testing::TestWithParam<SWakingStop> {};

}  // namespace

// The receive thread waits for a datagram when every wake that a stop sends
// it throws, and no tick comes in the test's time: the stop still ends that
// thread, with the tick that stands in for a wake, and lets no exception out.
TEST_P(AStopWhoseWakeThrows, EndsTheReceiveThreadAllTheSame)
{
    Platform::FakeSocketSystem network;
    auto node = std::make_unique<CRecordingNode>(network);
    node->tickInterval = std::chrono::microseconds(std::chrono::hours(1)).count();
    ASSERT_TRUE(node->bindService());
    // At work, and then waiting again.
    injectFromPeer(network, TNetPackageHead{});
    ASSERT_TRUE(waitUntil([&] { return node->readLengths().size() == 1; }));
    network.throwOnWakes(std::numeric_limits<unsigned int>::max());
    stopWithPatience([&] { GetParam().stop(node); }, [&] { injectFromPeer(network, TNetPackageHead{}); });
    EXPECT_GE(network.thrownCalls(), 1u);
    EXPECT_TRUE(!node || !node->online());
}

INSTANTIATE_TEST_SUITE_P(Stops, AStopWhoseWakeThrows, ::testing::ValuesIn(WAKING_STOPS), TestSupport::caseName);

namespace {

// A call of the socket system that throws under the application's connectTo.
struct SConnectCall {
    char const* name;
    void (*arm)(Platform::FakeSocketSystem& network);
};

SConnectCall const CONNECT_CALLS[] = {
    {"Lookup", [](Platform::FakeSocketSystem& network) { network.throwOnNextLookup(); }},
    {"Open", [](Platform::FakeSocketSystem& network) { network.throwOnNextOpen(); }},
};

class AConnectWhoseSocketCallThrows : public ::testing::TestWithParam<SConnectCall> {};

}  // namespace

// Fails as the call's failure makes it fail, and the next attempt connects.
TEST_P(AConnectWhoseSocketCallThrows, FailsAsARefusalDoes)
{
    Platform::FakeSocketSystem network;
    network.addHost("server", Platform::LOOPBACK_ADDRESS);
    auto const client = std::make_unique<CTestClockClient>(network);
    client->port = NODE_PORT;
    GetParam().arm(network);
    bool connected = true;
    EXPECT_NO_THROW(connected = client->connectTo("server", PEER.port));
    EXPECT_FALSE(connected);
    EXPECT_EQ(network.thrownCalls(), 1u);
    EXPECT_FALSE(client->online());
    EXPECT_TRUE(client->connectTo("server", PEER.port));
    EXPECT_TRUE(client->online());
}

INSTANTIATE_TEST_SUITE_P(Calls, AConnectWhoseSocketCallThrows, ::testing::ValuesIn(CONNECT_CALLS),
                         TestSupport::caseName);

// Where the receive thread runs application code, waits and ends: what a
// callback throws there, calls that a callback or an endpoint's hook makes
// while the application stops the node, the events a stop leaves, and the
// connections a server's stop leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

constexpr unsigned short EXITS_CHANNEL = 72;

// What an autonomous node's callbacks throw on its receive thread, and what
// its application's next resolve throws; events reach the receive thread at
// once, or after waiting behind the switch to autonomous.
struct SThrowOnTheReceiveThread {
    char const* name;
    // The numbers whose callbacks throw, each its number as the message.
    std::vector<unsigned int> throwing;
    bool waitBehindTheSwitch;
};

SThrowOnTheReceiveThread const THROWS_ON_THE_RECEIVE_THREAD[] = {
    {"OneAtOnce", {1}, false},
    {"TwoAtOnce", {1, 2}, false},
    {"OneThatWaitedBehindTheSwitch", {1}, true},
};

class AThrowOnTheReceiveThread : public ::testing::TestWithParam<SThrowOnTheReceiveThread> {};

}  // namespace

// The receive thread goes on receiving and delivering, and the first
// exception goes on to the next resolve, once; a later one is lost.
TEST_P(AThrowOnTheReceiveThread, WaitsForTheNextResolve)
{
    SThrowOnTheReceiveThread const& row = GetParam();
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    node.onDelivery = [&](unsigned int number) {
        if (number == 0 && row.waitBehindTheSwitch) {
            // Inside the switch's own delivery: these wait for the receive thread.
            for (unsigned int next = 1; next < 4; ++next)
                sendNumber(network, next);
            EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() == 4; }));
        }
        for (unsigned int thrower : row.throwing)
            if (number == thrower)
                throw std::runtime_error(std::to_string(number));
    };
    if (!row.waitBehindTheSwitch)
        node.makeAutonomous();
    ASSERT_TRUE(node.bindService());
    sendNumber(network, 0);
    if (row.waitBehindTheSwitch) {
        ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() == 1; }));
        node.makeAutonomous();
    } else {
        for (unsigned int next = 1; next < 4; ++next)
            sendNumber(network, next);
    }
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() == 4; }));
    // Still receiving and delivering after the throws.
    sendNumber(network, 4);
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() == 5; }));
    try {
        node.resolve();
        ADD_FAILURE() << "resolve threw nothing";
    } catch (std::runtime_error const& thrown) {
        EXPECT_EQ(std::string(thrown.what()), std::to_string(row.throwing.front()));
    }
    EXPECT_NO_THROW(node.resolve());
}

INSTANTIATE_TEST_SUITE_P(Rows, AThrowOnTheReceiveThread, ::testing::ValuesIn(THROWS_ON_THE_RECEIVE_THREAD),
                         TestSupport::caseName);

// A callback on the receive thread asks whether the node is online while the
// application's thread stops it: neither waits for the other.
TEST(ReceiveThreadExits, ACallbackAsksWhetherTheNodeIsOnlineWhileTheApplicationStopsIt)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    std::atomic<bool> entered{false};
    std::atomic<int> onlineDuringTheStop{-1};
    node.onDelivery = [&](unsigned int) {
        entered.store(true);
        EXPECT_TRUE(waitUntil([] { return System::CThread::stopRequested(); }));
        onlineDuringTheStop.store(node.online());
    };
    node.makeAutonomous();
    ASSERT_TRUE(node.bindService());
    sendNumber(network, 0);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    node.disconnect();
    EXPECT_EQ(onlineDuringTheStop.load(), 0);
    EXPECT_FALSE(node.online());
}

namespace {

struct SCallOnTheReceiveThread {
    char const* name;
    void (*call)(CNetNode& node);
};

SCallOnTheReceiveThread const CALLS_ON_THE_RECEIVE_THREAD[] = {
    {"Resolve", [](CNetNode& node) { node.resolve(); }},
    {"MakeResolvable", [](CNetNode& node) { node.makeResolvable(); }},
};

class AnEndpointsHookOnTheReceiveThread : public ::testing::TestWithParam<SCallOnTheReceiveThread> {};

}  // namespace

// A server's accept predicate runs on the receive thread outside any
// callback, while the application's resolve runs a handler that stops the
// server, joining that thread: the predicate's call returns at once.
TEST_P(AnEndpointsHookOnTheReceiveThread, WaitsForNoDeliveryThatIsJoiningIt)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    std::atomic<bool> asked{false};
    std::atomic<bool> called{false};
    server.accept = [&](CNetName const& address) {
        if (address.port() == PEER.port)
            return true;
        asked.store(true);
        GetParam().call(server);
        called.store(true);
        return true;
    };
    std::atomic<bool> stopped{false};
    server.onConnected = [&](CNetConnection*) {
        if (asked.load())
            return;
        // A second client asks while this handler runs; the queue holds this event.
        injectFromPeer(network, {0, 0, 0, NET_CL_REQUEST_CONNECT}, 0,
               {Platform::LOOPBACK_ADDRESS, static_cast<std::uint16_t>(PEER.port + 1)});
        EXPECT_TRUE(waitUntil([&] { return asked.load(); }));
        server.disconnect();
        stopped.store(true);
    };
    ASSERT_TRUE(server.startService());
    injectFromPeer(network, {0, 0, 0, NET_CL_REQUEST_CONNECT});
    ASSERT_TRUE(waitUntil([&] { return server.pendingEvents() == 1; }));
    server.resolve();
    EXPECT_TRUE(stopped.load());
    EXPECT_TRUE(called.load());
    EXPECT_FALSE(server.online());
}

INSTANTIATE_TEST_SUITE_P(Calls, AnEndpointsHookOnTheReceiveThread, ::testing::ValuesIn(CALLS_ON_THE_RECEIVE_THREAD),
                         TestSupport::caseName);

namespace {

// A datagram that holds the receive thread in `read` until a stop is asked for.
constexpr unsigned short HOLDING_CODE = 200;

// A client that records the messages its channel delivers, and whose receive
// thread a datagram can hold.
class CHoldingClient : public CTestClockClient {
public:
    explicit CHoldingClient(Platform::SocketSystem& sockets) : CTestClockClient(sockets)
    {
        port = NODE_PORT - 1;
        // No tick, and so no receive step, but for what the test sends.
        tickInterval = 3600ull * 1000 * 1000;
        openChannel(EXITS_CHANNEL, [](CNetConnection* connection, unsigned char, void const*, unsigned int) {
            static_cast<CHoldingClient*>(connection)->messages.fetch_add(1);
        });
    }
    ~CHoldingClient() override { stopThreads(); }

    void read(CNetPackage* package, unsigned int length) override
    {
        if (package->kind() == 0 && package->id() == HOLDING_CODE) {
            held.store(true);
            EXPECT_TRUE(waitUntil([] { return System::CThread::stopRequested(); }));
            return;
        }
        CNetClient::read(package, length);
    }

    std::atomic<bool> held{false};
    std::atomic<unsigned int> messages{0};
};

struct SStop {
    char const* name;
    void (*stop)(CNetClient& client);
};

SStop const STOPS[] = {
    {"Disconnect", [](CNetClient& client) { client.disconnect(); }},
    {"ConnectTo", [](CNetClient& client) { EXPECT_TRUE(client.connectTo(CNetName(PEER.address, PEER.port))); }},
};

class AStopRightAfterTheSwitchToAutonomous : public ::testing::TestWithParam<SStop> {};

}  // namespace

// The switch to autonomous hands a message that arrived during its own
// delivery to the receive thread, and the application stops the node
// before that thread took it: the stop delivers it before it returns.
TEST_P(AStopRightAfterTheSwitchToAutonomous, DeliversWhatTheReceiveThreadWasHanded)
{
    Platform::FakeSocketSystem network;
    CHoldingClient client(network);
    client.onEstablished = [&](CNetConnection*) {
        injectFromPeer(network, {KIND_FIRST | KIND_DATA, 0, EXITS_CHANNEL, 0});
        EXPECT_TRUE(waitUntil([&] { return client.pendingEvents() == 2; }));
        injectFromPeer(network, {0, 0, 0, HOLDING_CODE});
        EXPECT_TRUE(waitUntil([&] { return client.held.load(); }));
    };
    ASSERT_TRUE(client.connectTo(CNetName(PEER.address, PEER.port)));
    injectFromPeer(network, {0, 0, 0, NET_SV_CONFIRM_CONNECT});
    ASSERT_TRUE(waitUntil([&] { return client.pendingEvents() == 1; }));
    client.makeAutonomous();
    GetParam().stop(client);
    EXPECT_EQ(client.messages.load(), 1u);
    EXPECT_EQ(client.pendingEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stops, AStopRightAfterTheSwitchToAutonomous, ::testing::ValuesIn(STOPS),
                         TestSupport::caseName);

namespace {

struct SServerStop {
    char const* name;
    bool autonomous;
    // An event that names the client waits when the server stops.
    bool eventWaits;
};

SServerStop const SERVER_STOPS[] = {
    {"Autonomous", true, false},
    {"ResolvableWithNothingQueued", false, false},
    {"ResolvableWithAnEventNamingTheClient", false, true},
};

class AServersStop : public ::testing::TestWithParam<SServerStop> {};

}  // namespace

// A client holds half of a 16,000-byte message, charged to the server's cap
// (its bytes and the message's two flags) until the stop drops it. Its connection goes at the stop too, unless an
// event still names it, and then at the resolve that delivers that event.
TEST_P(AServersStop, DeletesEveryConnectionNoWaitingEventNames)
{
    SServerStop const& row = GetParam();
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    server.openChannel(EXITS_CHANNEL, [](CNetConnection*, unsigned char, void const*, unsigned int) {});
    bool told = false;
    if (row.eventWaits)
        server.onConnected = [&](CNetConnection*) { told = true; };
    if (row.autonomous)
        server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    injectFromPeer(network, {0, 0, 0, NET_CL_REQUEST_CONNECT});
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));
    injectFromPeer(network, {KIND_FIRST | KIND_DATA | KIND_RELIABLE, 16000, EXITS_CHANNEL, 0}, FRAGMENT_SIZE);
    // Acknowledged once the receive thread is done with the datagram.
    ASSERT_TRUE(waitUntil([&] { return acknowledgedTo(network, PEER, 0); }));
    EXPECT_EQ(server.memoryInUse(), FRAGMENT_SIZE + 2);
    server.disconnect();
    EXPECT_EQ(server.clients(), 0u);
    EXPECT_EQ(server.memoryInUse(), 0u);
    EXPECT_EQ(server.waitingToBeDeleted(), row.eventWaits ? 1u : 0u);
    server.resolve();
    EXPECT_EQ(told, row.eventWaits);
    EXPECT_EQ(server.waitingToBeDeleted(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stops, AServersStop, ::testing::ValuesIn(SERVER_STOPS), TestSupport::caseName);

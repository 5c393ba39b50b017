// Where a run of the node ends: the ending step of an autonomous client
// whose callback connects anew, and the deliveries of a stop, a resolve and
// a destructor while another run, or a backlog, goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

CNetName const RUN_PEER(PEER.address, PEER.port);

// A header alone from the peer to the node's `port`.
void sendHeadTo(Platform::FakeSocketSystem& network, std::uint16_t port, TNetPackageHead const& head)
{
    unsigned char bytes[HEADER_SIZE];
    head.write(bytes);
    network.inject(PEER, port, bytes, sizeof bytes);
}

// A client ticking often, on a clock that only the test moves: its
// handshake lasts until the test confirms it or moves the clock past it.
class CAheadClient : public TestSupport::COnTestClock<CNetClient> {
public:
    explicit CAheadClient(Platform::SocketSystem& sockets) : COnTestClock(sockets)
    {
        port = NODE_PORT - 1;
        tickInterval = 1000;
    }
    ~CAheadClient() override { stopThreads(); }
};

// How the client's first connection ends, once connectTo has sent its request.
struct SClientEnd {
    char const* name;
    unsigned int reason;
    void (*end)(Platform::FakeSocketSystem& network, CAheadClient& client, std::atomic<unsigned int>& established);
};

SClientEnd const CLIENT_ENDS[] = {
    {"TheServerShutsDown", NET_SV_SERVER_SHUTDOWN,
     [](Platform::FakeSocketSystem& network, CAheadClient&, std::atomic<unsigned int>& established) {
         sendHeadTo(network, NODE_PORT, {0, 0, 0, NET_SV_CONFIRM_CONNECT});
         ASSERT_TRUE(waitUntil([&] { return established.load() == 1; }));
         sendHeadTo(network, NODE_PORT, {0, 0, 0, NET_SV_SERVER_SHUTDOWN});
     }},
    {"TheHandshakeTimesOut", NET_TIMEOUT,
     [](Platform::FakeSocketSystem&, CAheadClient& client, std::atomic<unsigned int>&) {
         client.clock.advance(HANDSHAKE_TIMEOUT + 1);
     }},
    {"TheSocketCannotBeReopened", NET_RECOVERY_FAILED,
     [](Platform::FakeSocketSystem& network, CAheadClient&, std::atomic<unsigned int>&) {
         network.refuseSockets(1);
         network.failNextReceive(NODE_PORT);
     }},
};

class AnAutonomousClientsEndCallback : public ::testing::TestWithParam<SClientEnd> {};

}  // namespace

// onDisconnected and onFailed run on the receive thread, inside the step that
// ends the connection; the one that connects anew gets its handshake.
TEST_P(AnAutonomousClientsEndCallback, ThatConnectsAnewGetsItsHandshake)
{
    SClientEnd const& row = GetParam();
    Platform::FakeSocketSystem network;
    CAheadClient client(network);
    std::atomic<unsigned int> endReason{0};
    std::atomic<int> connected{-1};
    std::atomic<std::uint16_t> newPort{0};
    std::atomic<unsigned int> established{0};
    auto const connectAnew = [&](CNetConnection*, unsigned int reason) {
        if (endReason.exchange(reason) != 0)
            return;
        bool const bound = client.connectTo(RUN_PEER);
        // The port first: the test reads it once it sees `connected`.
        newPort.store(client.port);
        connected.store(bound);
    };
    client.onDisconnected = connectAnew;
    client.onFailed = connectAnew;
    client.onEstablished = [&](CNetConnection*) { established.fetch_add(1); };
    client.makeAutonomous();
    ASSERT_TRUE(client.connectTo(RUN_PEER));
    row.end(network, client, established);
    ASSERT_TRUE(waitUntil([&] { return connected.load() != -1; }));
    EXPECT_EQ(endReason.load(), row.reason);
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(newPort.load(), NODE_PORT + 1);
    unsigned int const before = established.load();
    sendHeadTo(network, newPort.load(), {0, 0, 0, NET_SV_CONFIRM_CONNECT});
    EXPECT_TRUE(waitUntil([&] { return established.load() == before + 1; }));
    EXPECT_TRUE(client.online());
    EXPECT_EQ(endReason.load(), row.reason);
}

INSTANTIATE_TEST_SUITE_P(Ends, AnAutonomousClientsEndCallback, ::testing::ValuesIn(CLIENT_ENDS),
                         TestSupport::caseName);

namespace {

// A numbering node on whose receive thread a bare header from the peer runs
// `onBareHeader`.
class CHeaderHookNode : public CNumberingNode {
public:
    using CNumberingNode::CNumberingNode;
    ~CHeaderHookNode() override { stopThreads(); }

    void read(CNetPackage* package, unsigned int length) override
    {
        if (length == HEADER_SIZE && onBareHeader)
            onBareHeader();
        else
            CNumberingNode::read(package, length);
    }

    // Set before the node binds.
    std::function<void()> onBareHeader;
};

// New-run events that a delivery going on with them may deliver before the
// test ends the peer's flood, so that the delivery returns and the test fails.
constexpr unsigned int FLOOD_SEEN = 100;

// A node whose receive thread leaves an event behind for a delivery that
// stands in for it, on this thread; that event's callback binds the node
// anew, and a peer sends to the new run without a pause.
struct SLeftBehind {
    Platform::FakeSocketSystem network;
    CHeaderHookNode node{network};
    std::thread::id const delivering = std::this_thread::get_id();
    std::atomic<bool> rebound{false};
    std::unique_ptr<CSteadyPeer> peer;
    // The new run's numbers as they were delivered, and how many of them on this thread.
    std::mutex mutex;
    std::vector<unsigned int> newNumbers;
    std::atomic<unsigned int> newOnThisThread{0};
    // Runs inside the delivery of the old run's first number.
    std::function<void()> onOldDelivery;

    SLeftBehind()
    {
        node.onDelivery = [this](unsigned int number) {
            if (!rebound.load()) {
                if (auto hook = std::exchange(onOldDelivery, nullptr))
                    hook();
                return;
            }
            {
                std::lock_guard lock(mutex);
                newNumbers.push_back(number);
            }
            if (std::this_thread::get_id() == delivering && newOnThisThread.fetch_add(1) + 1 == FLOOD_SEEN)
                peer->stop();
        };
    }

    // On the receive thread: the event that it leaves behind.
    void leave()
    {
        node.event([this](CNetConnection*) {
            rebound.store(true);
            ASSERT_TRUE(node.bindService());
            peer = std::make_unique<CSteadyPeer>(network, node);
            // The new run's events wait behind this one, which the queue
            // holds until it is delivered.
            EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() > 1; }));
        }, nullptr);
    }
    std::vector<unsigned int> delivered()
    {
        std::lock_guard lock(mutex);
        return newNumbers;
    }
};

struct SStandIn {
    char const* name;
    // Has the receive thread leave the event behind, and delivers it.
    void (*deliver)(SLeftBehind& test);
};

SStandIn const STAND_INS[] = {
    {"AStop",
     [](SLeftBehind& test) {
         std::atomic<bool> held{false};
         test.node.onBareHeader = [&] {
             held.store(true);
             EXPECT_TRUE(waitUntil([] { return System::CThread::stopRequested(); }));
             test.leave();
         };
         test.node.makeAutonomous();
         ASSERT_TRUE(test.node.bindService());
         sendHeadTo(test.network, NODE_PORT, {});
         ASSERT_TRUE(waitUntil([&] { return held.load(); }));
         test.node.disconnect();
     }},
    {"AResolveAfterTheReceiveThreadEnded",
     [](SLeftBehind& test) {
         test.node.onBareHeader = [&] { test.leave(); };
         // Inside the resolve: the left event waits behind this one, and the
         // receive thread has ended once the stop returns.
         test.onOldDelivery = [&] {
             test.node.makeAutonomous();
             sendHeadTo(test.network, NODE_PORT, {});
             EXPECT_TRUE(waitUntil([&] { return test.node.pendingEvents() == 2; }));
             test.node.disconnect();
         };
         ASSERT_TRUE(test.node.bindService());
         sendNumber(test.network, 0);
         ASSERT_TRUE(waitUntil([&] { return test.node.pendingEvents() == 1; }));
         test.node.resolve();
     }},
};

class ADeliveryThatStandsInForTheReceiveThread : public ::testing::TestWithParam<SStandIn> {};

}  // namespace

// It delivers the event left behind and returns while the peer still sends;
// the new run's receive thread delivers the new run's events, each once and
// in order.
TEST_P(ADeliveryThatStandsInForTheReceiveThread, DeliversWhatTheRunLeftAndNoEventOfTheRunACallbackBegan)
{
    auto const owned = std::make_unique<SLeftBehind>();
    SLeftBehind& test = *owned;
    GetParam().deliver(test);
    EXPECT_TRUE(test.rebound.load());
    EXPECT_EQ(test.newOnThisThread.load(), 0u);
    ASSERT_TRUE(test.peer);
    test.peer->stop();
    EXPECT_TRUE(waitUntil([&] { return test.delivered().size() >= test.peer->sent(); }));
    std::vector<unsigned int> expected(test.peer->sent());
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(test.delivered(), expected);
    test.node.disconnect();
}

INSTANTIATE_TEST_SUITE_P(StandIns, ADeliveryThatStandsInForTheReceiveThread, ::testing::ValuesIn(STAND_INS),
                         TestSupport::caseName);

// A callback on the receive thread switches the node to autonomous with ten
// events queued; the thread delivers that backlog, and the node is destroyed
// during its first event: the other nine are freed undelivered.
TEST(RunEnds, ADestructorLeavesTheReceiveThreadsBacklogUndelivered)
{
    Platform::FakeSocketSystem network;
    auto node = std::make_unique<CHeaderHookNode>(network);
    std::atomic<unsigned int> delivered{0};
    std::atomic<bool> entered{false};
    node->onBareHeader = [&] { node->makeAutonomous(); };
    node->onDelivery = [&](unsigned int) {
        delivered.fetch_add(1);
        if (!entered.exchange(true)) {
            EXPECT_TRUE(waitUntil([] { return System::CThread::stopRequested(); }));
        }
    };
    ASSERT_TRUE(node->bindService());
    for (unsigned int number = 0; number < 10; ++number)
        sendNumber(network, number);
    ASSERT_TRUE(waitUntil([&] { return node->pendingEvents() == 10; }));
    sendHeadTo(network, NODE_PORT, {});
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    node.reset();
    EXPECT_EQ(delivered.load(), 1u);
}

// The receive thread's last step, the node stopped by an endpoint's hook,
// delivers an event that waited behind a resolve's callback; that event's
// callback binds the node anew on this thread: the new run has its receive
// thread.
TEST(RunEnds, ACallbackThatTheReceiveThreadsLastStepDeliversBindsARunThatReceives)
{
    Platform::FakeSocketSystem network;
    CHeaderHookNode node(network);
    std::atomic<bool> queued{false};
    std::atomic<bool> resolved{false};
    std::atomic<bool> rebound{false};
    node.onBareHeader = [&] {
        node.event([&](CNetConnection*) { rebound.store(node.bindService()); }, nullptr);
        queued.store(true);
        EXPECT_TRUE(waitUntil([&] { return resolved.load(); }));
        node.disconnect();
    };
    std::atomic<bool> switched{false};
    node.onDelivery = [&](unsigned int) {
        if (switched.exchange(true))
            return;
        // The event waits behind this one, for the receive thread.
        node.makeAutonomous();
        sendHeadTo(network, NODE_PORT, {});
        EXPECT_TRUE(waitUntil([&] { return queued.load(); }));
    };
    ASSERT_TRUE(node.bindService());
    sendNumber(network, 0);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() == 1; }));
    node.resolve();
    resolved.store(true);
    ASSERT_TRUE(waitUntil([&] { return rebound.load(); }));
    bool online = false;
    EXPECT_NO_THROW(online = node.online());
    EXPECT_TRUE(online);
    sendNumber(network, 1);
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() == 2; }));
    EXPECT_EQ(node.delivered(), (std::vector<unsigned int>{0, 1}));
}

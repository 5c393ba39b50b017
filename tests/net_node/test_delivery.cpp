// How a node delivers its events: queued for resolve, at once on the receive
// thread when autonomous, and the switch between the two, from the
// application's thread, from a callback on the receive thread and from a
// callback that a resolve runs; and what a callback on the receive thread
// must not hold back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"
#include "tests/support/waiter.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

// The channel of the messages that the tests send their nodes.
constexpr unsigned short MESSAGE_CHANNEL = 72;

void expectNumbersOnceInOrder(std::vector<unsigned int> const& delivered, unsigned int count)
{
    std::vector<unsigned int> expected(count);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(delivered, expected);
}

// makeAutonomous on an application thread of its own, joined once the test
// has stopped the peer that keeps the node busy.
class CSwitchToAutonomous {
public:
    explicit CSwitchToAutonomous(CNetNode& node)
        : thread([this, &node] {
              node.makeAutonomous();
              returned.store(true);
          })
    {
    }
    ~CSwitchToAutonomous() { join(); }
    CSwitchToAutonomous(CSwitchToAutonomous const&) = delete;
    CSwitchToAutonomous& operator=(CSwitchToAutonomous const&) = delete;

    bool ends() const
    {
        return waitUntil([&] { return returned.load(); });
    }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> returned{false};
    std::thread thread;
};

}  // namespace

TEST(NetNode, TheSwitchToAutonomousLeavesNoEventBehindWhileAPeerSends)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    ASSERT_TRUE(node.bindService());
    CSteadyPeer peer(network, node);
    for (int round = 0; round < 20; ++round) {
        node.makeResolvable();
        EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() > 0; }));
        // Another event arrives after the switch delivered the queue.
        node.afterDelivery = [&] { EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() > 0; })); };
        node.makeAutonomous();
        // The receive thread delivers it, without a resolve.
        EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() == 0; })) << "round " << round;
    }
    peer.stop();
    // Every number, once and in order, with no resolve after the last switch.
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() >= peer.sent(); }));
    expectNumbersOnceInOrder(node.delivered(), peer.sent());
}

// The peer never pauses and each delivery takes longer than a read, so the
// queue never empties by itself: the switch still ends.
TEST(NetNode, TheSwitchToAutonomousEndsWhileAPeerOutpacesTheHandler)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    node.deliveryCost = std::chrono::microseconds(50);
    ASSERT_TRUE(node.bindService());
    CSteadyPeer peer(network, node);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() > 100; }));
    CSwitchToAutonomous switching(node);
    EXPECT_TRUE(switching.ends());
    // What waits, and what comes from now on, goes without a resolve.
    std::size_t const sentAtTheSwitch = peer.sent();
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() >= sentAtTheSwitch + 100; }));
    peer.stop();
    switching.join();
    // An event leaves the queue once its callback has returned.
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() >= peer.sent() && node.pendingEvents() == 0; }));
    expectNumbersOnceInOrder(node.delivered(), peer.sent());
}

namespace {

CNetServer* listingServer = nullptr;
std::atomic<unsigned int> listed{0};

// Works on each message longer than the receive thread takes to read one,
// and looks at the client list, as a server's handlers may: the receive
// thread holds its lock while it handles a client's datagram.
void listingHandler(CNetConnection*, unsigned char, void const*, unsigned int)
{
    workFor(std::chrono::microseconds(50));
    if (listingServer->clients() == 1)
        listed.fetch_add(1);
}

}  // namespace

// A server whose client sends without a pause, faster than the handlers
// take: the switch ends, and the receive thread never waits for the
// handlers, which would wait for it.
TEST(NetNode, AServersSwitchToAutonomousEndsWhileItsHandlersUseTheClientList)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    listingServer = &server;
    listed.store(0);
    server.openChannel(MESSAGE_CHANNEL, listingHandler);
    ASSERT_TRUE(server.startService());
    auto const send = [&](TNetPackageHead const& head) {
        unsigned char bytes[HEADER_SIZE];
        head.write(bytes);
        network.inject(PEER, NODE_PORT, bytes, sizeof bytes);
    };
    send({0, 0, 0, NET_CL_REQUEST_CONNECT});
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));
    std::atomic<bool> sending{true};
    std::atomic<unsigned int> sent{0};
    // Empty unreliable messages, at most a thousand ahead of the handlers.
    std::thread client([&] {
        for (unsigned short id = 0; sending; ++id) {
            send({KIND_FIRST | KIND_DATA, 0, MESSAGE_CHANNEL, id});
            sent.fetch_add(1);
            while (sending && sent.load() > listed.load() + 1000)
                std::this_thread::yield();
        }
    });
    EXPECT_TRUE(waitUntil([&] { return server.pendingEvents() > 100; }));
    CSwitchToAutonomous switching(server);
    EXPECT_TRUE(switching.ends());
    unsigned int const sentAtTheSwitch = sent.load();
    EXPECT_TRUE(waitUntil([&] { return listed.load() >= sentAtTheSwitch + 100; }));
    sending.store(false);
    client.join();
    switching.join();
    // An event leaves the queue once its handler has returned.
    EXPECT_TRUE(waitUntil([&] { return listed.load() == sent.load() && server.pendingEvents() == 0; }));
}

// A callback on the receive thread, the one thread that makes events, has
// nothing queued behind it: there the switch is at once.
TEST(NetNode, ACallbackOnTheReceiveThreadSwitchesToAutonomousAtOnce)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    node.makeAutonomous();
    std::atomic<bool> autonomousAgain{false};
    node.onDelivery = [&](unsigned int number) {
        if (number != 3)
            return;
        node.makeResolvable();
        node.makeAutonomous();
        autonomousAgain.store(node.isAutonomous());
    };
    ASSERT_TRUE(node.bindService());
    for (unsigned int number = 0; number < 10; ++number)
        sendNumber(network, number);
    // An event leaves the queue once its callback has returned.
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() == 10 && node.pendingEvents() == 0; }));
    EXPECT_TRUE(autonomousAgain.load());
    expectNumbersOnceInOrder(node.delivered(), 10);
}

namespace {

struct SNestedCall {
    char const* name;
    void (*call)(CNetNode& node);
    bool autonomousAfter;
};

SNestedCall const NESTED_CALLS[] = {
    {"Resolve", [](CNetNode& node) { node.resolve(); }, false},
    {"MakeAutonomous", [](CNetNode& node) { node.makeAutonomous(); }, true},
};

class NestedInACallback : public ::testing::TestWithParam<SNestedCall> {};

}  // namespace

// The running resolve delivers each event once, in order, and frees each
// once (the sanitizers watch); a switch asked for on the way is complete
// when it returns.
TEST_P(NestedInACallback, OfResolveDeliversEachEventOnceInOrder)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    std::vector<int> order;
    bool called = false;
    for (int i = 0; i < 4; ++i)
        node.event([&, i](CNetConnection*) {
            order.push_back(i);
            if (i == 1 && !std::exchange(called, true))
                GetParam().call(node);
        }, nullptr);
    node.resolve();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(node.pendingEvents(), 0u);
    EXPECT_EQ(node.isAutonomous(), GetParam().autonomousAfter);
}

INSTANTIATE_TEST_SUITE_P(Calls, NestedInACallback, ::testing::ValuesIn(NESTED_CALLS), TestSupport::caseName);

// The same while a peer sends: what the receive thread makes meanwhile
// comes after what the running resolve delivers.
TEST(NetNode, ASwitchToAutonomousInsideAResolveKeepsTheOrderWhileAPeerSends)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    std::atomic<bool> asked{false};
    node.onDelivery = [&](unsigned int) {
        if (!asked.exchange(true))
            node.makeAutonomous();
    };
    ASSERT_TRUE(node.bindService());
    CSteadyPeer peer(network, node);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() > 10; }));
    node.resolve();
    // What came meanwhile the receive thread delivers, without a resolve.
    EXPECT_TRUE(waitUntil([&] { return node.isAutonomous(); }));
    peer.stop();
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() >= peer.sent(); }));
    expectNumbersOnceInOrder(node.delivered(), peer.sent());
}

namespace {

constexpr unsigned char LINGER = 'L';

std::atomic<bool> lingeringMayEnd{false};
std::atomic<unsigned int> lingering{0};

// Keeps its thread, as long work on a message does, until the test lets it
// go; messages of other bytes pass at once.
void lingeringHandler(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (size != 1 || *static_cast<unsigned char const*>(data) != LINGER)
        return;
    lingering.fetch_add(1);
    // Longer than the test waits for what it checks meanwhile.
    waitUntil([] { return lingeringMayEnd.load(); }, 3 * TestSupport::PATIENCE);
}

}  // namespace

// The peer resends what it does not see acknowledged within 0.5 s: a
// handler that runs longer than that must not hold back the acknowledgements
// of its batch, its own message's among them.
TEST(NetNode, AnAutonomousHandlerThatLingersHoldsBackNoAcknowledgement)
{
    lingeringMayEnd.store(false);
    lingering.store(0);
    Platform::FakeSocketSystem network;
    CTestClockClient client(network);
    client.port = NODE_PORT - 1;
    client.openChannel(MESSAGE_CHANNEL, lingeringHandler);
    client.makeAutonomous();
    ASSERT_TRUE(client.connectTo(CNetName(PEER.address, PEER.port)));
    auto const send = [&](TNetPackageHead const& head, unsigned char byte) {
        unsigned char bytes[HEADER_SIZE + 1] = {};
        head.write(bytes);
        bytes[HEADER_SIZE] = byte;
        network.inject(PEER, NODE_PORT, bytes, head.kind ? sizeof bytes : HEADER_SIZE);
    };
    send({0, 0, 0, NET_SV_CONFIRM_CONNECT}, 0);
    // Two reliable messages of one byte, the second right behind the first.
    send({KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, MESSAGE_CHANNEL, 0}, 'Q');
    send({KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, MESSAGE_CHANNEL, 1}, LINGER);
    EXPECT_TRUE(waitUntil([&] { return lingering.load() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return acknowledgedTo(network, PEER, 0) && acknowledgedTo(network, PEER, 1); }));
    lingeringMayEnd.store(true);
}

namespace {

std::atomic<Platform::FakeSocketSystem*> acknowledgingNetwork{nullptr};
std::atomic<unsigned int> checkedHandlers{0};
std::atomic<unsigned int> acknowledgedBeforeItsHandler{0};

// Each message carries its own id as its byte.
void checkingHandler(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (size == 1 && acknowledgedTo(*acknowledgingNetwork.load(), PEER, *static_cast<unsigned char const*>(data)))
        acknowledgedBeforeItsHandler.fetch_add(1);
    checkedHandlers.fetch_add(1);
}

}  // namespace

// The acknowledgement goes back before the message is looked at any
// further, its handler included, which may take long: what a batch has
// acknowledged leaves before each callback that the receive thread runs.
TEST(NetNode, AnAutonomousNodeSendsWhatItAcknowledgedBeforeEachHandler)
{
    Platform::FakeSocketSystem network;
    acknowledgingNetwork.store(&network);
    checkedHandlers.store(0);
    acknowledgedBeforeItsHandler.store(0);
    CTestClockClient client(network);
    client.port = NODE_PORT - 1;
    // No tick during the test: nothing but the batch itself sends what it acknowledged.
    client.tickInterval = 3600ull * 1000 * 1000;
    client.openChannel(MESSAGE_CHANNEL, checkingHandler);
    client.makeAutonomous();
    ASSERT_TRUE(client.connectTo(CNetName(PEER.address, PEER.port)));
    unsigned char confirmation[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, NET_SV_CONFIRM_CONNECT}.write(confirmation);
    network.inject(PEER, NODE_PORT, confirmation, sizeof confirmation);
    constexpr unsigned char MESSAGES = 8;
    for (unsigned char id = 0; id < MESSAGES; ++id) {
        unsigned char bytes[HEADER_SIZE + 1] = {};
        TNetPackageHead{KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, MESSAGE_CHANNEL, id}.write(bytes);
        bytes[HEADER_SIZE] = id;
        network.inject(PEER, NODE_PORT, bytes, sizeof bytes);
    }
    EXPECT_TRUE(waitUntil([&] { return checkedHandlers.load() == MESSAGES; }));
    EXPECT_EQ(acknowledgedBeforeItsHandler.load(), MESSAGES);
    client.disconnect();
    acknowledgingNetwork.store(nullptr);
}

namespace {

class TheReceiveThreadEndsDuringTheSwitch : public ::testing::TestWithParam<SNestedCall> {};

}  // namespace

// A callback that a resolve or the switch runs switches, and the server
// shuts down meanwhile: the receive thread queues the client's end behind the
// callback and ends. The node is autonomous then, so no resolve is coming:
// the delivery that finds the end left delivers it.
TEST_P(TheReceiveThreadEndsDuringTheSwitch, AndItsLastEventIsStillDelivered)
{
    Platform::FakeSocketSystem network;
    CTestClockClient client(network);
    client.port = NODE_PORT - 1;
    std::atomic<unsigned int> endReason{0};
    client.onDisconnected = [&](CNetConnection*, unsigned int reason) { endReason.store(reason); };
    client.onEstablished = [&](CNetConnection*) {
        client.makeAutonomous();
        unsigned char notice[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, NET_SV_SERVER_SHUTDOWN}.write(notice);
        network.inject(PEER, NODE_PORT, notice, sizeof notice);
        // The end waits behind this event.
        EXPECT_TRUE(waitUntil([&] { return client.pendingEvents() == 2; }));
        // Joins the receive thread, which has ended or is about to.
        client.disconnect();
    };
    ASSERT_TRUE(client.connectTo(CNetName(PEER.address, PEER.port)));
    unsigned char confirmation[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, NET_SV_CONFIRM_CONNECT}.write(confirmation);
    network.inject(PEER, NODE_PORT, confirmation, sizeof confirmation);
    ASSERT_TRUE(waitUntil([&] { return client.pendingEvents() == 1; }));
    GetParam().call(client);
    // The end leaves the queue once its callback has returned.
    EXPECT_TRUE(waitUntil([&] { return endReason.load() == NET_SV_SERVER_SHUTDOWN && client.pendingEvents() == 0; }));
    EXPECT_TRUE(client.isAutonomous());
}

INSTANTIATE_TEST_SUITE_P(Calls, TheReceiveThreadEndsDuringTheSwitch, ::testing::ValuesIn(NESTED_CALLS),
                         TestSupport::caseName);

// The receive thread delivers what waited when the application turns the
// node resolvable: the switch returns only once the callback that thread
// runs has, after which it runs none, and the application's next resolve
// delivers the rest itself.
TEST(NetNode, TheSwitchToResolvableWaitsForTheCallbackOnTheReceiveThread)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    std::thread::id const application = std::this_thread::get_id();
    std::atomic<bool> holding{false};
    std::atomic<bool> mayGoOn{false};
    std::atomic<unsigned int> elsewhere{0};
    node.onDelivery = [&](unsigned int number) {
        if (number == 0) {
            // Switched inside this resolve: what comes now waits behind it
            // for the receive thread.
            node.makeAutonomous();
            for (unsigned int next = 10; next < 20; ++next)
                sendNumber(network, next);
            EXPECT_TRUE(waitUntil([&] { return node.reads.load() == 20; }));
        } else if (number == 10) {
            holding.store(true);
            EXPECT_TRUE(waitUntil([&] { return mayGoOn.load(); }));
        } else if (number > 10 && std::this_thread::get_id() != application) {
            elsewhere.fetch_add(1);
        }
    };
    ASSERT_TRUE(node.bindService());
    for (unsigned int number = 0; number < 10; ++number)
        sendNumber(network, number);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() == 10; }));
    node.resolve();
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    TestSupport::ReleaseCount releases{0};
    TestSupport::Waiter switching(releases, [&] { node.makeResolvable(); });
    EXPECT_TRUE(switching.blocks());
    releases.fetch_add(1);
    mayGoOn.store(true);
    switching.join();
    EXPECT_EQ(switching.releasesSeen(), 1);
    node.resolve();
    expectNumbersOnceInOrder(node.delivered(), 20);
    EXPECT_EQ(elsewhere.load(), 0u);
    EXPECT_EQ(node.pendingEvents(), 0u);
}

// An autonomous receive thread runs a callback that lingers, and the
// application resolves an event queued meanwhile: the resolve waits for its
// turn, so the two callbacks never run at once.
TEST(NetNode, AResolveWaitsForTheCallbackThatTheReceiveThreadRuns)
{
    Platform::FakeSocketSystem network;
    CNumberingNode node(network);
    std::atomic<unsigned int> running{0};
    std::atomic<unsigned int> overlaps{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> mayGoOn{false};
    std::atomic<unsigned int> queuedDelivered{0};
    auto const enter = [&] {
        if (running.fetch_add(1) > 0)
            overlaps.fetch_add(1);
    };
    node.onDelivery = [&](unsigned int) {
        enter();
        holding.store(true);
        EXPECT_TRUE(waitUntil([&] { return mayGoOn.load(); }));
        running.fetch_sub(1);
    };
    node.makeAutonomous();
    ASSERT_TRUE(node.bindService());
    sendNumber(network, 0);
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    // Behind the callback that runs: it waits in the queue.
    node.event(
        [&](CNetConnection*) {
            enter();
            queuedDelivered.fetch_add(1);
            running.fetch_sub(1);
        },
        nullptr);
    EXPECT_EQ(node.pendingEvents(), 1u);
    TestSupport::ReleaseCount releases{0};
    TestSupport::Waiter resolving(releases, [&] { node.resolve(); });
    EXPECT_TRUE(resolving.blocks());
    releases.fetch_add(1);
    mayGoOn.store(true);
    resolving.join();
    EXPECT_EQ(resolving.releasesSeen(), 1);
    EXPECT_TRUE(waitUntil([&] { return queuedDelivered.load() == 1; }));
    EXPECT_EQ(overlaps.load(), 0u);
    EXPECT_EQ(node.delivered(), std::vector<unsigned int>{0});
}

namespace {

std::vector<unsigned int> handled;

// Throws at the message whose mode byte is 1; the mode tells the messages apart.
void throwingHandler(CNetConnection*, unsigned char mode, void const*, unsigned int)
{
    handled.push_back(mode);
    if (mode == 1)
        throw std::runtime_error("thrown by a handler");
}

struct SThrowingCallback {
    char const* name;
    // Queues three events on the node; the second one's callback throws.
    void (*queue)(CNetNode& node);
    void (*deliver)(CNetNode& node);
    bool autonomousAfter;
};

void queueEvents(CNetNode& node)
{
    for (unsigned int i = 0; i < 3; ++i)
        node.event([i](CNetConnection*) {
            handled.push_back(i);
            if (i == 1)
                throw std::runtime_error("thrown by a callback");
        }, nullptr);
}

void queueMessages(CNetNode& node)
{
    for (unsigned char i = 0; i < 3; ++i) {
        auto* message = new CTransferItem(nullptr, 0, throwingHandler);
        message->mode = i;
        node.event(message);
    }
}

SThrowingCallback const THROWING_CALLBACKS[] = {
    {"AnEventInAResolve", queueEvents, [](CNetNode& node) { node.resolve(); }, false},
    {"AMessageInAResolve", queueMessages, [](CNetNode& node) { node.resolve(); }, false},
    {"AnEventInTheSwitch", queueEvents, [](CNetNode& node) { node.makeAutonomous(); }, true},
};

class AThrowingCallback : public ::testing::TestWithParam<SThrowingCallback> {};

}  // namespace

// What a callback throws reaches the code that delivers it, and the node
// delivers the events behind it at the next call.
TEST_P(AThrowingCallback, ReachesTheCallerAndLeavesTheRestForTheNextCall)
{
    handled.clear();
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    GetParam().queue(node);
    EXPECT_THROW(GetParam().deliver(node), std::runtime_error);
    EXPECT_EQ(handled, (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(node.pendingEvents(), 1u);
    EXPECT_FALSE(node.isAutonomous());
    GetParam().deliver(node);
    EXPECT_EQ(handled, (std::vector<unsigned int>{0, 1, 2}));
    EXPECT_EQ(node.pendingEvents(), 0u);
    EXPECT_EQ(node.isAutonomous(), GetParam().autonomousAfter);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, AThrowingCallback, ::testing::ValuesIn(THROWING_CALLBACKS),
                         TestSupport::caseName);

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/expect_exception.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

void handlerOne(CNetConnection*, unsigned char, void const*, unsigned int) {}
void handlerTwo(CNetConnection*, unsigned char, void const*, unsigned int) {}

}  // namespace

TEST(NetNode, NeverBoundIsOfflineAndOpensNoSocket)
{
    Platform::FakeSocketSystem network;
    {
        CRecordingNode node(network);
        EXPECT_FALSE(node.online());
        EXPECT_EQ(node.port, NODE_PORT);
    }
    EXPECT_EQ(network.boundSockets(), 0u);
    EXPECT_TRUE(network.sent().empty());
}

TEST(NetNode, BindsOncePerPortAndRefusesAPortInUse)
{
    Platform::FakeSocketSystem network;
    CRecordingNode rival(network);
    {
        CRecordingNode node(network);
        ASSERT_TRUE(node.bindService());
        EXPECT_TRUE(node.bindService());
        EXPECT_TRUE(node.online());
        EXPECT_EQ(network.boundSockets(), 1u);

        EXPECT_FALSE(rival.bindService());
        EXPECT_FALSE(rival.online());
        // A stopped node keeps its socket, and so its port, until it binds anew or goes.
        node.disconnect();
        EXPECT_FALSE(node.online());
        EXPECT_FALSE(rival.bindService());
    }
    EXPECT_TRUE(rival.bindService());
}

TEST(NetNode, ShortDatagramsAreIgnoredAndOwnTicksRunTheTimeouts)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    ASSERT_TRUE(node.bindService());
    unsigned char const bytes[9] = {0x0F, 0, 0, 0, 5, 0, 1, 0, 42};
    network.inject(PEER, NODE_PORT, bytes, 7);
    network.inject(PEER, NODE_PORT, bytes, 8);
    network.inject(PEER, NODE_PORT, bytes, 9);
    ASSERT_TRUE(waitUntil([&] { return node.readLengths().size() == 2; }));
    // A tick run after the datagrams were read was sent after them: the
    // socket keeps the order of arrival.
    unsigned int const ticksBefore = node.ticks.load();
    ASSERT_TRUE(waitUntil([&] { return node.ticks.load() >= std::max(ticksBefore + 1, 3u); }));
    EXPECT_EQ(node.readLengths(), (std::vector<unsigned int>{8, 9}));
    // Ticks are datagrams from the node's own port to itself, and go no further.
    auto const sent = network.sent();
    ASSERT_FALSE(sent.empty());
    unsigned char const tick[8] = {0, 0, 0, 0, NET_TICK, 0, 0, 0};
    EXPECT_EQ(sent.back().to, (Platform::SocketAddress{Platform::LOOPBACK_ADDRESS, NODE_PORT}));
    EXPECT_EQ(sent.back().bytes, std::vector<unsigned char>(tick, tick + 8));
}

// The tick is known by its whole source, address and port: a peer on another
// address with the node's port, or on the node's address with another port,
// that sends the tick's very bytes is read as any peer is.
TEST(NetNode, ATickShapedDatagramFromAnotherSourceIsRead)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    ASSERT_TRUE(node.bindService());
    unsigned char const tick[8] = {0, 0, 0, 0, NET_TICK, 0, 0, 0};
    Platform::SocketAddress const sources[] = {{Platform::LOOPBACK_ADDRESS + 1, NODE_PORT},
                                               {Platform::LOOPBACK_ADDRESS, NODE_PORT + 1}};
    for (Platform::SocketAddress const& source : sources)
        network.inject(source, NODE_PORT, tick, sizeof tick);
    EXPECT_TRUE(waitUntil([&] { return node.readLengths().size() == 2; }));
    EXPECT_EQ(node.readLengths(), (std::vector<unsigned int>{8, 8}));
}

TEST(NetNode, DatagramsLongerThanTheLimitAreIgnored)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    ASSERT_TRUE(node.bindService());
    std::vector<unsigned char> bytes(9032, 0x0F);
    for (std::size_t length : {std::size_t{9032}, std::size_t{8193}, std::size_t{8192}, std::size_t{8}})
        network.inject(PEER, NODE_PORT, bytes.data(), length);
    ASSERT_TRUE(waitUntil([&] { return node.readLengths().size() == 2; }));
    EXPECT_EQ(node.readLengths(), (std::vector<unsigned int>{8192, 8}));
}

TEST(NetNode, ResolveDeliversInQueueOrderOnItsOwnThread)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    std::vector<int> order;
    node.resolve();
    for (int i = 0; i < 3; ++i)
        node.event([&order, i](CNetConnection*) { order.push_back(i); }, nullptr);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(node.pendingEvents(), 3u);
    node.resolve();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(node.pendingEvents(), 0u);
}

TEST(NetNode, AQueuedEventIsFreedUndeliveredWhenTheNodeGoes)
{
    Platform::FakeSocketSystem network;
    int calls = 0;
    {
        CRecordingNode node(network);
        node.event([&](CNetConnection*, unsigned int) { ++calls; }, nullptr, 3);
    }
    EXPECT_EQ(calls, 0);
}

TEST(NetNode, ReopeningAChannelReplacesItsHandler)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    node.openChannel(5, handlerOne);
    node.openChannel(5, handlerTwo);
    EXPECT_EQ(node.channelHandler(5), &handlerTwo);
    node.closeChannel(5);
    EXPECT_EQ(node.channelHandler(5), nullptr);
}

TEST(NetNode, ARepairedReceiveErrorReportsConnectionDiedOnTheSamePort)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    ASSERT_TRUE(node.bindService());
    network.failNextReceive(NODE_PORT);
    ASSERT_TRUE(waitUntil([&] { return !node.disconnectReasons().empty(); }));
    EXPECT_EQ(node.disconnectReasons(), (std::vector<unsigned short>{NET_CONNECTION_DIED}));
    EXPECT_TRUE(node.online());
    EXPECT_EQ(node.port, NODE_PORT);
    // Still reading, and still ticking.
    unsigned int const ticks = node.ticks.load();
    network.inject(PEER, NODE_PORT, "12345678", 8);
    EXPECT_TRUE(waitUntil([&] { return node.readLengths().size() == 1 && node.ticks.load() > ticks; }));
}

// The application may read the port that a bind of port 0 chose while the
// receive thread reopens the socket on it: the reopening leaves it alone.
TEST(NetNode, AReopeningOfAChosenPortLeavesThePortToTheApplication)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    node.port = 0;
    ASSERT_TRUE(node.bindService());
    unsigned short const chosen = node.port;
    ASSERT_NE(chosen, 0u);
    network.failNextReceive(chosen);
    unsigned int changes = 0;
    ASSERT_TRUE(waitUntil([&] {
        changes += node.port != chosen ? 1 : 0;
        return !node.disconnectReasons().empty();
    }));
    EXPECT_EQ(changes, 0u);
    EXPECT_EQ(node.disconnectReasons(), (std::vector<unsigned short>{NET_CONNECTION_DIED}));
    network.inject(PEER, chosen, "12345678", 8);
    EXPECT_TRUE(waitUntil([&] { return node.readLengths().size() == 1; }));
}

TEST(NetNode, AFailedReopeningReportsRecoveryFailedAndUnbinds)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    ASSERT_TRUE(node.bindService());
    network.refuseSockets(1);
    network.failNextReceive(NODE_PORT);
    ASSERT_TRUE(waitUntil([&] { return !node.disconnectReasons().empty(); }));
    EXPECT_EQ(node.disconnectReasons(), (std::vector<unsigned short>{NET_RECOVERY_FAILED}));
    EXPECT_EQ(node.failures, (std::vector<bool>{true}));
    EXPECT_TRUE(waitUntil([&] { return !node.online(); }));
    node.resolve();  // joins the tick thread that outlived the receive thread
    EXPECT_EQ(network.boundSockets(), 0u);
}

TEST(NetNode, AFullQueueMakesTheReceiverWaitNeverDeliver)
{
    Platform::FakeSocketSystem network;
    CEventfulNode node(network);
    ASSERT_TRUE(node.bindService());
    unsigned int const total = CNetQueue<CQueueItem>::CAPACITY + 100;
    for (unsigned int i = 0; i < total; ++i)
        network.inject(PEER, NODE_PORT, "12345678", 8);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() == CNetQueue<CQueueItem>::CAPACITY; }));
    EXPECT_EQ(node.delivered.load(), 0u);
    ASSERT_TRUE(waitUntil([&] {
        node.resolve();
        return node.delivered.load() == total;
    }));
    EXPECT_EQ(node.foreignDeliveries.load(), 0u);
    EXPECT_EQ(node.droppedEvents(), 0u);
}

TEST(NetNode, EventsQueuedDuringAResolveWaitForTheNext)
{
    Platform::FakeSocketSystem network;
    CEventfulNode node(network);
    ASSERT_TRUE(node.bindService());
    network.inject(PEER, NODE_PORT, "12345678", 8);
    ASSERT_TRUE(waitUntil([&] { return node.pendingEvents() == 1; }));
    // While the first event is delivered, the receive thread queues two more.
    node.duringDelivery = [&] {
        network.inject(PEER, NODE_PORT, "12345678", 8);
        network.inject(PEER, NODE_PORT, "12345678", 8);
        EXPECT_TRUE(waitUntil([&] { return node.pendingEvents() == 3; }));
    };
    node.resolve();
    EXPECT_EQ(node.delivered.load(), 1u);
    EXPECT_EQ(node.pendingEvents(), 2u);
    node.resolve();
    EXPECT_EQ(node.delivered.load(), 3u);
    EXPECT_EQ(node.pendingEvents(), 0u);
}

TEST(NetNode, AServersConnectionsAndWaitingMessagesAreChargedToTheNodesCap)
{
    Platform::FakeSocketSystem network;
    CTestClockServer server(network);
    server.port = NODE_PORT;
    server.openChannel(72, handlerOne);
    // Room for one message of two fragments: their bytes and two flags.
    server.setMemoryLimit(2 * FRAGMENT_SIZE + 2);
    ASSERT_TRUE(server.startService());
    auto const send = [&](TNetPackageHead const& head, std::size_t payload) {
        std::vector<unsigned char> bytes(HEADER_SIZE + payload, 0x44);
        head.write(bytes.data());
        network.inject(PEER, NODE_PORT, bytes.data(), bytes.size());
    };
    send({0, 0, 0, NET_CL_REQUEST_CONNECT}, 0);
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));

    // Fragment 0 of a reliable ordered message of two fragments: charged for
    // what it sent and its two flags.
    send({0x0F, 2 * FRAGMENT_SIZE, 72, 0}, FRAGMENT_SIZE);
    ASSERT_TRUE(waitUntil([&] { return server.memoryInUse() == FRAGMENT_SIZE + 2; }));
    // A second message's first fragment does not fit beside it.
    send({0x0D, 2 * FRAGMENT_SIZE, 72, 0}, FRAGMENT_SIZE);
    ASSERT_TRUE(waitUntil([&] { return server.refusedFragments() == 1; }));
    // Complete, the first one waits in the queue, still charged.
    send({0x07, 2 * FRAGMENT_SIZE, 1, 0}, FRAGMENT_SIZE);
    ASSERT_TRUE(waitUntil([&] { return server.pendingEvents() == 1; }));
    EXPECT_EQ(server.memoryInUse(), 2 * FRAGMENT_SIZE);
    server.resolve();
    EXPECT_EQ(server.memoryInUse(), 0u);

    auto const acknowledgements = [&](unsigned char kind) {
        unsigned int count = 0;
        for (auto const& datagram : network.sent())
            count += datagram.to == PEER && datagram.bytes.size() == HEADER_SIZE && datagram.bytes[0] == kind;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return acknowledgements(0x03) == 2; }));
    EXPECT_EQ(acknowledgements(0x01), 0u);
}

// A client is its own connection: what it reassembles and what waits in its
// queue count against its node's cap from the start, and a client destroyed
// while it holds both gives every byte back to a cap that is still there
// (the sanitizers watch).
TEST(NetNode, AClientsMessagesAreChargedToItsNodesCapUntilItGoes)
{
    Platform::FakeSocketSystem network;
    auto client = std::make_unique<CTestClockClient>(network);
    client->port = NODE_PORT - 1;
    client->openChannel(72, handlerOne);
    ASSERT_TRUE(client->connectTo(CNetName(PEER.address, PEER.port)));
    auto const send = [&](TNetPackageHead const& head, std::size_t payload) {
        std::vector<unsigned char> bytes(HEADER_SIZE + payload, 0x44);
        head.write(bytes.data());
        network.inject(PEER, NODE_PORT, bytes.data(), bytes.size());
    };
    // Fragment 0 of two (charged with the message's two flags), then a
    // whole message of 100 bytes.
    send({0x0F, 2 * FRAGMENT_SIZE, 72, 0}, FRAGMENT_SIZE);
    send({0x0D, 100, 72, 0}, 100);
    ASSERT_TRUE(waitUntil([&] { return client->pendingEvents() == 1; }));
    EXPECT_EQ(client->memoryInUse(), FRAGMENT_SIZE + 2 + 100);
    EXPECT_EQ(client->reassemblyBytes(), FRAGMENT_SIZE + 2);
    client.reset();
}

namespace {

// Sends the node one datagram more than its queue has room for, and returns
// how many once the receive thread has read the last one, whose event then
// waits for room (a stop before it reached that one would leave it unread,
// and nothing to drop).
unsigned int fillPastTheQueue(Platform::FakeSocketSystem& network, CEventfulNode& node)
{
    unsigned int const total = CNetQueue<CQueueItem>::CAPACITY + 1;
    for (unsigned int i = 0; i < total; ++i)
        network.inject(PEER, NODE_PORT, "12345678", 8);
    EXPECT_TRUE(waitUntil([&] { return node.reads.load() == total; }));
    EXPECT_EQ(node.pendingEvents(), CNetQueue<CQueueItem>::CAPACITY);
    return total;
}

}  // namespace

TEST(NetNode, StoppingWithAFullQueueDropsAndCounts)
{
    Platform::FakeSocketSystem network;
    CEventfulNode node(network);
    ASSERT_TRUE(node.bindService());
    fillPastTheQueue(network, node);
    node.disconnect();
    EXPECT_EQ(node.droppedEvents(), 1u);
    EXPECT_EQ(node.delivered.load(), 0u);
}

namespace {

// Acknowledges every datagram as a connection acknowledges a reliable
// fragment, before its event.
class CAcknowledgingNode : public CEventfulNode {
public:
    using CEventfulNode::CEventfulNode;
    ~CAcknowledgingNode() override { stopThreads(); }
    void read(CNetPackage* package, unsigned int length) override
    {
        confirm(CNetName(PEER.address, PEER.port), static_cast<unsigned short>(reads.load()), 0, true);
        CEventfulNode::read(package, length);
    }
};

std::size_t acknowledgementsToThePeer(Platform::FakeSocketSystem const& network)
{
    std::size_t acknowledgements = 0;
    for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
        acknowledgements += datagram.to == PEER && datagram.bytes.size() == HEADER_SIZE &&
                            datagram.bytes[0] == (KIND_RELIABLE | KIND_ORDERED);
    return acknowledgements;
}

}  // namespace

// The receive thread waits for room amid a batch, its last event waiting
// for the application's resolve: what the batch acknowledged has left by
// then, as the peer expects an acknowledgement at once.
TEST(NetNode, AReceiveThreadThatWaitsForRoomHasSentWhatItAcknowledged)
{
    Platform::FakeSocketSystem network;
    CAcknowledgingNode node(network);
    ASSERT_TRUE(node.bindService());
    unsigned int const total = fillPastTheQueue(network, node);
    EXPECT_TRUE(waitUntil([&] { return acknowledgementsToThePeer(network) == total; }));
    EXPECT_EQ(node.delivered.load(), 0u);
}

// The application stops the node while the receive thread is amid a batch
// (its last event waits for room in the full queue): what the batch
// acknowledged still leaves before the node unbinds.
TEST(NetNode, AStopFromTheApplicationsThreadLetsTheBatchsAcknowledgementsLeave)
{
    Platform::FakeSocketSystem network;
    CAcknowledgingNode node(network);
    ASSERT_TRUE(node.bindService());
    unsigned int const total = fillPastTheQueue(network, node);
    node.disconnect();
    EXPECT_EQ(acknowledgementsToThePeer(network), total);
    EXPECT_EQ(node.droppedEvents(), 1u);
}

TEST(NetNode, OnlineIsNeverABadStateAcrossBindsAndStops)
{
    Platform::FakeSocketSystem network;
    CRecordingNode node(network);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(node.bindService());
        EXPECT_TRUE(node.online());
        node.disconnect();
        EXPECT_FALSE(node.online());
    }
}

namespace {

// A node that replaces its socket on the receive thread as it reads a
// datagram, while its ticks go on: first it lets the tick thread send once
// more, waiting on a count that orders nothing, so that a tick has read the
// socket and the node's address just before they change.
class CReopeningNode : public CRecordingNode {
public:
    explicit CReopeningNode(Platform::FakeSocketSystem& network) : CRecordingNode(network), network(network) {}
    ~CReopeningNode() override { stopThreads(); }
    void read(CNetPackage* package, unsigned int length) override
    {
        CRecordingNode::read(package, length);
        std::size_t const sent = network.sentCount();
        ticked.store(waitUntil([&] { return network.sentCount() > sent; }));
        if (resetConnection())
            reopened.fetch_add(1);
    }

    std::atomic<bool> ticked{false};
    std::atomic<unsigned int> reopened{0};

private:
    Platform::FakeSocketSystem& network;
};

constexpr unsigned int REPLACEMENTS = 20;

}  // namespace

TEST(NetNode, ASocketReplacedOnTheReceiveThreadKeepsItsTicksGoing)
{
    Platform::FakeSocketSystem network;
    auto const node = std::make_unique<CReopeningNode>(network);
    ASSERT_TRUE(node->bindService());
    for (unsigned int reopening = 1; reopening <= REPLACEMENTS; ++reopening) {
        injectFromPeer(network, TNetPackageHead{});
        ASSERT_TRUE(waitUntil([&] { return node->reopened.load() == reopening; }));
        ASSERT_TRUE(node->ticked.load()) << "no tick came during reopening " << reopening;
    }
    unsigned int const ticks = node->ticks.load();
    EXPECT_TRUE(waitUntil([&] { return node->ticks.load() >= ticks + 2; }));
    EXPECT_EQ(node->readLengths(), std::vector<unsigned int>(REPLACEMENTS, HEADER_SIZE));
    EXPECT_TRUE(node->online());
    EXPECT_EQ(network.boundSockets(), 1u);
}

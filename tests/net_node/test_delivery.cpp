// How a node delivers its events: queued for resolve, at once on the receive
// thread when autonomous, and the switch between the two.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "include/io/net_node.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

void expectNumbersOnceInOrder(std::vector<unsigned int> const& delivered, unsigned int count)
{
    std::vector<unsigned int> expected(count);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(delivered, expected);
}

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
        EXPECT_EQ(node.pendingEvents(), 0u) << "round " << round;
    }
    peer.stop();
    // Every number, once and in order, with no resolve after the last switch.
    EXPECT_TRUE(waitUntil([&] { return node.delivered().size() >= peer.sent(); }));
    expectNumbersOnceInOrder(node.delivered(), peer.sent());
}

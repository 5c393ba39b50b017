// How a node delivers its events: queued for resolve, at once on the receive
// thread when autonomous, and the switch between the two.
#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "include/io/net_node.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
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

namespace {

struct SNestedCall {
    char const* name;
    void (*call)(CNetNode& node);
    bool autonomousAfter;
};

SNestedCall const NESTED_CALLS[] = {
    {"Resolve", [](CNetNode& node) { node.resolve(); }, false},
};

class NestedInACallback : public ::testing::TestWithParam<SNestedCall> {};

}  // namespace

// The running resolve delivers each event once, in order, and frees each
// once (the sanitizers watch).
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

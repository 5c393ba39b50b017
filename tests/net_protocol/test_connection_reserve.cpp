// Each connection keeps a reserve within its node's cap: what the full cap
// refuses it, the reserve takes when it fits there, so a peer's small
// messages get in whatever the other peers hold. What the reserve holds
// counts in the node's cap, and stays with a complete message until it is
// delivered, also after its connection is gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"

namespace ConnectionReserveTest {

using namespace Net;
using NetTest::TDatagram;

TEST(ConnectionReserve, TakesWhatTheFullCapRefusesUpToItsSize)
{
    auto const node = std::make_shared<CNetMemoryCap>(30000);
    CNetMemoryCap reserve(4096, node);
    ASSERT_EQ(CNetMemoryCap::TAKEN, node->take(30000, false, &reserve));
    EXPECT_EQ(0u, reserve.inUse());

    EXPECT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, node->take(3000, false, &reserve));
    EXPECT_EQ(3000u, reserve.inUse());
    EXPECT_EQ(33000u, node->inUse());
    EXPECT_EQ(0u, node->refusals());
    EXPECT_EQ(CNetMemoryCap::REFUSED, node->take(1097, false, &reserve));
    EXPECT_EQ(1u, node->refusals());
    EXPECT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, node->take(1096, false, &reserve));
    EXPECT_EQ(34096u, node->inUse());
    EXPECT_EQ(CNetMemoryCap::REFUSED, node->take(1, false, &reserve));

    // Given back through the reserve, the bytes leave the node's cap too.
    reserve.give(3000, false);
    EXPECT_EQ(1096u, reserve.inUse());
    EXPECT_EQ(31096u, node->inUse());
    // A head that the reserve holds leaves the one place past the limit to
    // a head too large for any reserve.
    EXPECT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, node->take(2000, true, &reserve));
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, node->take(20000, true, &reserve));
    EXPECT_EQ(53096u, node->inUse());
}

// A peer that holds the node's whole cap with one message it never
// completes; the other connection's small messages of every mode get in
// through its reserve, until the reserve is full.
TEST(ConnectionReserve, LetsSmallMessagesOfEveryModeInBesideAFullCapAndHoldsThemUntilDelivered)
{
    // What the greedy message holds of four of its five fragments: their
    // bytes and its five flags.
    constexpr std::size_t CAP = 4 * FRAGMENT_SIZE + 5;
    constexpr unsigned int SMALL = 1000;
    auto const datagram = [](TNetPackageHead head, unsigned int payload) {
        TDatagram d{CNetName(), std::vector<unsigned char>(HEADER_SIZE + payload, 0x33)};
        head.write(d.bytes.data());
        return d;
    };
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.limitMemory(CAP);
    CNetMemoryCap const& cap = *node.memoryCap;
    CNetConnection greedy(CNetName(0x0A000001, 5000), &node, node.memoryCap);
    node.openChannel(72, NetTest::recordMessage<72>);
    node.holdEvents = true;
    NetTest::takeReceived();
    NetTest::deliverTo(greedy, datagram({0x0D, 5 * FRAGMENT_SIZE, 72, 0}, FRAGMENT_SIZE));
    for (unsigned short index = 1; index < 4; ++index)
        NetTest::deliverTo(greedy, datagram({0x05, 5 * FRAGMENT_SIZE, index, 0}, FRAGMENT_SIZE));
    ASSERT_EQ(CAP, cap.inUse());
    node.take();

    auto honest = std::make_unique<CNetConnection>(CNetName(0x0A000002, 5000), &node, node.memoryCap);
    for (unsigned char mode = 0; mode < 4; ++mode)
        NetTest::deliverTo(*honest, datagram({static_cast<unsigned char>(KIND_DATA | KIND_FIRST | mode), SMALL, 72, 0},
                                             SMALL));
    EXPECT_EQ(4u * SMALL, node.heldMessageBytes());
    EXPECT_EQ(CAP + 4 * SMALL, cap.inUse());
    // Only the reliable ones are acknowledged, as ever.
    EXPECT_EQ(2u, node.take().size());
    // Full, the reserve refuses the next one, unacknowledged: it is resent.
    NetTest::deliverTo(*honest, datagram({0x0D, SMALL, 72, 1}, SMALL));
    EXPECT_TRUE(node.take().empty());
    EXPECT_EQ(0u, honest->reassemblyBytes());

    // Delivered, the messages give the reserve back: the resend gets in.
    node.resolve();
    EXPECT_EQ(4u, NetTest::takeReceived().size());
    EXPECT_EQ(CAP, cap.inUse());
    NetTest::deliverTo(*honest, datagram({0x0D, SMALL, 72, 1}, SMALL));
    EXPECT_EQ(1u, node.take().size());
    EXPECT_EQ(CAP + SMALL, cap.inUse());

    // A waiting message keeps its reserve, and gives it back once delivered,
    // its connection gone meanwhile (the sanitizers watch).
    honest.reset();
    EXPECT_EQ(CAP + SMALL, cap.inUse());
    node.resolve();
    EXPECT_EQ(1u, NetTest::takeReceived().size());
    EXPECT_EQ(CAP, cap.inUse());
}

}  // namespace ConnectionReserveTest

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
#include "tests/support/test_names.h"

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

// Where a message's bytes go: the cap while it has room, then the
// connection's reserve, and only then past the cap, for a head that may go
// there while no other message is; a message that grows stays where it is
// while that has room, else moves there whole.
struct TOrderCase {
    char const* name;
    std::size_t capRoom;      // what the cap leaves
    std::size_t reserveRoom;  // what the reserve leaves
    bool pastFree;            // nothing else is past the cap
    bool pastLimit;           // the message may go past the cap
    CNetMemoryCap::eTaken taken;
    // A message of 500 bytes within the cap that grows by as much: none of
    // these reserves has room for all of it.
    CNetMemoryCap::eTaken grown;
};

TOrderCase const ORDER_CASES[] = {
    {"the_cap_before_the_reserve", 1000, 1000, true, true, CNetMemoryCap::TAKEN, CNetMemoryCap::TAKEN},
    {"the_reserve_before_past_the_cap", 999, 1000, true, true, CNetMemoryCap::TAKEN_IN_RESERVE,
     CNetMemoryCap::TAKEN_PAST_LIMIT},
    {"past_the_cap_once_both_are_full", 999, 999, true, true, CNetMemoryCap::TAKEN_PAST_LIMIT,
     CNetMemoryCap::TAKEN_PAST_LIMIT},
    {"past_the_cap_only_for_a_head", 999, 999, true, false, CNetMemoryCap::REFUSED, CNetMemoryCap::REFUSED},
    {"past_the_cap_only_one", 999, 999, false, true, CNetMemoryCap::REFUSED, CNetMemoryCap::REFUSED},
};

class WhereBytesGo : public testing::TestWithParam<TOrderCase> {
protected:
    static constexpr std::size_t CAP = 10000;
    static constexpr std::size_t N = 1000;

    void SetUp() override
    {
        // The reserve takes only what a full cap refuses, and what it holds
        // counts in the cap too.
        std::size_t const inReserve = CONNECTION_RESERVE - GetParam().reserveRoom;
        ASSERT_EQ(CNetMemoryCap::TAKEN, node->take(CAP, false));
        ASSERT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, node->take(inReserve, false, &reserve));
        node->give(GetParam().capRoom + inReserve, false);
        if (!GetParam().pastFree) {
            ASSERT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, node->take(CAP, true));
        }
    }

    std::shared_ptr<CNetMemoryCap> const node = std::make_shared<CNetMemoryCap>(CAP);
    CNetMemoryCap reserve{CONNECTION_RESERVE, node};
};

TEST_P(WhereBytesGo, TheCapThenTheReserveThenPastTheCap)
{
    EXPECT_EQ(GetParam().taken, node->take(N, GetParam().pastLimit, &reserve));
}

TEST_P(WhereBytesGo, AMessageThatGrowsStaysWithinWhileThereIsRoomElseMovesWhole)
{
    constexpr std::size_t HELD = N / 2;
    // Of what the cap holds, HELD is the message's.
    node->give(HELD, false);
    ASSERT_EQ(CNetMemoryCap::TAKEN, node->take(HELD, false));
    std::size_t const before = node->inUse();
    std::size_t const inReserve = reserve.inUse();
    CNetMemoryCap::eTaken const taken = node->grow(HELD, N, CNetMemoryCap::TAKEN, GetParam().pastLimit, &reserve);
    EXPECT_EQ(GetParam().grown, taken);
    EXPECT_EQ(inReserve, reserve.inUse());
    EXPECT_EQ(before + (taken == CNetMemoryCap::REFUSED ? 0 : N), node->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, WhereBytesGo, testing::ValuesIn(ORDER_CASES), TestSupport::caseName);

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
    node.recordHeldMessages<72>(CAP);
    CNetMemoryCap const& cap = *node.memoryCap;
    CNetConnection greedy(CNetName(0x0A000001, 5000), &node, node.memoryCap);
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
    // Full, the reserve refuses the next one, unacknowledged: it is resent,
    // and its sender is told that room is lacking, so that it waits. (Behind
    // one that has not arrived: the head of its list would get past the cap.)
    NetTest::deliverTo(*honest, datagram({0x0D, SMALL, 72, 2}, SMALL));
    std::vector<TDatagram> const answers = node.take();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(0, answers[0].head().kind);
    EXPECT_EQ(NET_WAIT_FOR_ROOM, answers[0].head().id);
    EXPECT_EQ(0u, honest->reassemblyBytes());

    // Delivered, the messages give the reserve back: the resend gets in.
    node.resolve();
    EXPECT_EQ(4u, NetTest::takeReceived().size());
    EXPECT_EQ(CAP, cap.inUse());
    NetTest::deliverTo(*honest, datagram({0x0D, SMALL, 72, 2}, SMALL));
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

// A message is charged for what its peer sent: the bytes of the fragments
// that arrived and its fragment flags, never more than its size (and at
// least LEAST_CHARGE in every list), not for the size it declares. A
// fragment that does not fit is not stored: a reliable one is resent, an
// unreliable one gives its message up. The one message past the node's cap
// grows fragment by fragment up to its size, and no other gets past until
// all of it is given back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "include/io/net_connection.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace FragmentChargesTest {

using namespace Net;
using NetTest::TDatagram;

constexpr unsigned short CHANNEL = 72;

// Fragment `index` of a message of `size` bytes in `mode`, with its share of bytes.
TDatagram fragment(unsigned char mode, unsigned int size, unsigned short index, unsigned short id = 0)
{
    return NetTest::messageFragment(mode, size, index, CHANNEL, id, 0x3C);
}

// A node with a cap, holding what it delivers for the application, and a
// peer's connection at it.
struct ChargedNode : testing::Test {
    ChargedNode()
    {
        node.recordHeldMessages<CHANNEL>(DEFAULT_NODE_MEMORY);
    }
    std::unique_ptr<CNetConnection> connect(std::uint32_t address)
    {
        return std::make_unique<CNetConnection>(CNetName(address, 5000), &node, node.memoryCap);
    }
    // Acknowledgements the node sent since the last look.
    unsigned int acknowledged()
    {
        unsigned int count = 0;
        for (TDatagram const& d : node.take())
            count += (d.head().kind & KIND_RELIABLE) && !(d.head().kind & KIND_DATA);
        return count;
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
};

struct TChargeCase {
    char const* name;
    unsigned char mode;
    unsigned int size;
    unsigned short fragments;  // sent, from fragment 0 on
    std::size_t charged;
};

constexpr unsigned int LARGEST_FRAGMENTS = fragmentCount(MAX_MESSAGE);

TChargeCase const CHARGE_CASES[] = {
    // Its first fragment and its flags, not the 16 MiB it declares.
    {"first_fragment_of_the_largest", MODE_RELIABLE, MAX_MESSAGE, 1, FRAGMENT_SIZE + LARGEST_FRAGMENTS},
    {"two_fragments_of_the_largest", MODE_UNRELIABLE, MAX_MESSAGE, 2, 2 * FRAGMENT_SIZE + LARGEST_FRAGMENTS},
    {"first_of_three_ordered", MODE_RELIABLE_ORDERED, 20000, 1, FRAGMENT_SIZE + 3},
    {"two_of_three_ordered", MODE_ORDERED, 20000, 2, 2 * FRAGMENT_SIZE + 3},
    // Flags and bytes together never beyond the size.
    {"all_but_the_last_of_a_short_last", MODE_RELIABLE, 2 * FRAGMENT_SIZE + 1, 2, 2 * FRAGMENT_SIZE + 1},
    {"a_small_unordered_one_its_bytes", MODE_RELIABLE, 10, 1, 10},
};

class MessageCharge : public ChargedNode, public testing::WithParamInterface<TChargeCase> {};

// The message waits for its missing fragments, or (complete) for the
// application: charged the same in the connection's budget and the node's cap.
TEST_P(MessageCharge, IsWhatArrivedAndItsFlags)
{
    TChargeCase const& c = GetParam();
    auto peer = connect(0x0A000001);
    for (unsigned short index = 0; index < c.fragments; ++index)
        NetTest::deliverTo(*peer, fragment(c.mode, c.size, index));
    EXPECT_EQ(c.charged, node.memoryCap->inUse());
    EXPECT_EQ(c.charged, peer->reassemblyBytes() + node.heldMessageBytes());
    peer.reset();
    node.resolve();
    EXPECT_EQ(0u, node.memoryCap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, MessageCharge, testing::ValuesIn(CHARGE_CASES), TestSupport::caseName);

struct TFillCase {
    char const* name;
    bool fillsAGap;
};

class OrderedLeastCharge : public ChargedNode, public testing::WithParamInterface<TFillCase> {};

// A small message of an ordered list pays the least charge whether it comes
// in order or fills a gap that a later message left.
TEST_P(OrderedLeastCharge, IsPaidByAMessageThatFillsAGapAsByOneInOrder)
{
    auto const peer = connect(0x0A000001);
    // Message 0 incomplete, so that what follows it waits.
    NetTest::deliverTo(*peer, fragment(MODE_RELIABLE_ORDERED, 20000, 0, 0));
    std::size_t const before = peer->reassemblyBytes();
    std::vector<unsigned short> const ids = GetParam().fillsAGap ? std::vector<unsigned short>{2, 1}
                                                                 : std::vector<unsigned short>{1, 2};
    for (unsigned short id : ids)
        NetTest::deliverTo(*peer, fragment(MODE_RELIABLE_ORDERED, 10, 0, id));
    EXPECT_EQ(3u, acknowledged());
    EXPECT_EQ(before + 2 * LEAST_CHARGE, peer->reassemblyBytes());
    EXPECT_EQ(before + 2 * LEAST_CHARGE, node.memoryCap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, OrderedLeastCharge,
                         testing::Values(TFillCase{"in_order", false}, TFillCase{"filling_a_gap", true}),
                         TestSupport::caseName);

// Room for another peer's first fragment (with its message's three flags)
// and the first of a message of two fragments (with two), not for its
// second too.
struct RoomForOneFragment : ChargedNode {
    static constexpr unsigned int SIZE = 2 * FRAGMENT_SIZE;

    RoomForOneFragment()
    {
        // Before the connections, which take the node's cap as it is.
        node.limitMemory(2 * FRAGMENT_SIZE + 5);
        holder = connect(0x0A000001);
        peer = connect(0x0A000002);
        NetTest::deliverTo(*holder, fragment(MODE_RELIABLE, 3 * FRAGMENT_SIZE, 0));
        node.take();
    }

    std::unique_ptr<CNetConnection> holder;
    std::unique_ptr<CNetConnection> peer;
};

// Reliable: the fragment that finds no room is not acknowledged and the
// stored ones stay; the sender's resend gets in once there is room. The
// message comes behind one that has not arrived: the head of its list
// would get past the cap.
TEST_F(RoomForOneFragment, AReliableFragmentRefusedForRoomIsResentAndTheMessageCompletes)
{
    for (unsigned short index = 0; index < 2; ++index)
        NetTest::deliverTo(*peer, fragment(MODE_RELIABLE, SIZE, index, 1));
    EXPECT_EQ(1u, acknowledged());
    EXPECT_EQ(FRAGMENT_SIZE + 2, peer->reassemblyBytes());
    EXPECT_EQ(1u, node.memoryCap->refusals());

    holder.reset();
    NetTest::deliverTo(*peer, fragment(MODE_RELIABLE, SIZE, 1, 1));
    EXPECT_EQ(1u, acknowledged());
    node.resolve();
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(SIZE, got[0].bytes.size());
    EXPECT_EQ(0u, node.memoryCap->inUse());
}

// Unreliable: nothing sends the refused fragment again, so its message is
// given up at once with what it held, and a later copy of that fragment is
// not kept.
TEST_F(RoomForOneFragment, AnUnreliableFragmentRefusedForRoomGivesItsMessageUp)
{
    for (unsigned short index = 0; index < 2; ++index)
        NetTest::deliverTo(*peer, fragment(MODE_UNRELIABLE, SIZE, index));
    EXPECT_EQ(0u, peer->reassemblyBytes());
    EXPECT_EQ(FRAGMENT_SIZE + 3, node.memoryCap->inUse());
    holder.reset();
    NetTest::deliverTo(*peer, fragment(MODE_UNRELIABLE, SIZE, 1));
    EXPECT_EQ(0u, peer->reassemblyBytes());
    EXPECT_EQ(0u, node.memoryCap->inUse());
    node.resolve();
    EXPECT_TRUE(NetTest::takeReceived().empty());
}

// The head of an ordered list gets past a full cap and grows there fragment
// by fragment up to its size; another head gets past only once all of it is
// given back, so the node holds at most its cap and one message.
TEST_F(ChargedNode, TheOneHeadPastTheCapGrowsToItsSizeAndNoOtherPassesMeanwhile)
{
    constexpr unsigned int SIZE = 3 * FRAGMENT_SIZE;
    // What two fragments of a message of three hold, with its three flags.
    constexpr std::size_t CAP = 2 * FRAGMENT_SIZE + 3;
    node.limitMemory(CAP);
    auto const filler = connect(0x0A000001);
    auto const first = connect(0x0A000002);
    auto const second = connect(0x0A000003);
    for (unsigned short index = 0; index < 2; ++index)
        NetTest::deliverTo(*filler, fragment(MODE_RELIABLE, SIZE, index));
    ASSERT_EQ(CAP, node.memoryCap->inUse());
    node.take();
    for (unsigned short index = 0; index < 3; ++index) {
        NetTest::deliverTo(*first, fragment(MODE_RELIABLE_ORDERED, SIZE, index));
        NetTest::deliverTo(*second, fragment(MODE_RELIABLE_ORDERED, SIZE, index));
    }
    EXPECT_EQ(3u, acknowledged());
    EXPECT_EQ(CAP + SIZE, node.memoryCap->inUse());
    EXPECT_EQ(0u, second->reassemblyBytes());
    // Delivered, the first gives the place back: the second's resends pass.
    node.resolve();
    ASSERT_EQ(1u, NetTest::takeReceived().size());
    for (unsigned short index = 0; index < 3; ++index)
        NetTest::deliverTo(*second, fragment(MODE_RELIABLE_ORDERED, SIZE, index));
    EXPECT_EQ(3u, acknowledged());
    EXPECT_EQ(CAP + SIZE, node.memoryCap->inUse());
}

// A head that began within the cap moves all it holds past the cap when its
// next fragment finds no room: it is held one way only, and the room it held
// within is left to the others.
TEST_F(ChargedNode, AHeadThatOutgrowsTheRoomMovesPastTheCapWhole)
{
    constexpr unsigned int SIZE = 3 * FRAGMENT_SIZE;
    // Two first fragments, each with its message's three flags.
    constexpr std::size_t CAP = 2 * (FRAGMENT_SIZE + 3);
    node.limitMemory(CAP);
    auto const head = connect(0x0A000001);
    auto const other = connect(0x0A000002);
    NetTest::deliverTo(*head, fragment(MODE_RELIABLE_ORDERED, SIZE, 0));
    NetTest::deliverTo(*other, fragment(MODE_RELIABLE, SIZE, 0));
    NetTest::deliverTo(*head, fragment(MODE_RELIABLE_ORDERED, SIZE, 1));
    EXPECT_EQ(3u, acknowledged());
    EXPECT_EQ(2 * FRAGMENT_SIZE + 3, head->reassemblyBytes());
    // The other's next fragment finds the room that the head left.
    NetTest::deliverTo(*other, fragment(MODE_RELIABLE, SIZE, 1));
    EXPECT_EQ(1u, acknowledged());
    EXPECT_EQ(2 * FRAGMENT_SIZE + 3, other->reassemblyBytes());
    EXPECT_EQ(2 * (2 * FRAGMENT_SIZE + 3), node.memoryCap->inUse());
}

// The pieces that a message of several fragments is kept as are freed when
// it is whole, not when it is delivered: a complete message that waits in
// its ordered list behind an incomplete one holds its bytes once, not twice.
TEST_F(ChargedNode, AMessageHoldsItsPiecesOnlyUntilItIsWhole)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    constexpr unsigned int SIZE = 1u << 20;
    auto const peer = connect(0x0A000001);
    std::vector<TDatagram> datagrams{fragment(MODE_RELIABLE_ORDERED, 20000, 0, 0)};
    for (unsigned short index = 0; index < fragmentCount(SIZE); ++index)
        datagrams.push_back(fragment(MODE_RELIABLE_ORDERED, SIZE, index, 1));
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        for (TDatagram const& d : datagrams)
            NetTest::deliverTo(*peer, d);
    });
    ASSERT_TRUE(usage);
    ASSERT_EQ(0u, node.heldMessageBytes());
    ASSERT_EQ(FRAGMENT_SIZE + 3 + SIZE, peer->reassemblyBytes());
    // The two messages, and for each fragment a few records (the
    // acknowledgements the fake keeps, the task's list of pieces).
    EXPECT_LE(usage->held,
              static_cast<std::ptrdiff_t>(FRAGMENT_SIZE + SIZE + 256 * fragmentCount(SIZE) + (64 << 10)));
}

}  // namespace FragmentChargesTest

namespace FragmentChargesTest {

struct TLimitCase {
    char const* name;
    unsigned char mode;
};

class TheConnectionsOwnLimit : public ChargedNode, public testing::WithParamInterface<TLimitCase> {
protected:
    static constexpr unsigned int SIZE = 4 * FRAGMENT_SIZE;
    // The head's least charge, and two fragments of the next message with
    // its four flags.
    static constexpr std::size_t LIMIT = LEAST_CHARGE + 2 * FRAGMENT_SIZE + 4;

    TheConnectionsOwnLimit()
    {
        TNetLimits limits;
        limits.reassemblyBytes = LIMIT;
        peer = std::make_unique<CNetConnection>(CNetName(0x0A000001, 5000), &node, node.memoryCap, limits);
        // An incomplete head, so that the next message gets no further
        // than the limit lets it.
        NetTest::deliverTo(*peer, fragment(GetParam().mode, FRAGMENT_SIZE + 1, 1, 0));
        node.take();
    }

    std::unique_ptr<CNetConnection> peer;
};

// The later fragments of a message behind the head are kept within the
// connection's own byte limit, however much room the node's cap has. What
// the limit refuses of a reliable message is not acknowledged, and what
// arrived stays for the resend; an unreliable message, whose refused
// fragment nothing sends again, is given up at once, ordered or not, and a
// later copy of that fragment is not kept.
TEST_P(TheConnectionsOwnLimit, KeepsTheLaterFragmentsOfAMessageWithinIt)
{
    bool const reliable = GetParam().mode & KIND_RELIABLE;
    for (unsigned short index = 0; index < 3; ++index)
        NetTest::deliverTo(*peer, fragment(GetParam().mode, SIZE, index, 1));
    EXPECT_EQ(reliable ? 2u : 0u, acknowledged());
    EXPECT_EQ(reliable ? LIMIT : LEAST_CHARGE, peer->reassemblyBytes());
    EXPECT_EQ(peer->reassemblyBytes(), node.memoryCap->inUse());
    NetTest::deliverTo(*peer, fragment(GetParam().mode, SIZE, 2, 1));
    EXPECT_EQ(reliable ? LIMIT : LEAST_CHARGE, peer->reassemblyBytes());
    peer.reset();
    EXPECT_EQ(0u, node.memoryCap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, TheConnectionsOwnLimit,
                         testing::Values(TLimitCase{"unreliable", MODE_UNRELIABLE},
                                         TLimitCase{"reliable", MODE_RELIABLE},
                                         TLimitCase{"unreliable_ordered", MODE_ORDERED},
                                         TLimitCase{"reliable_ordered", MODE_RELIABLE_ORDERED}),
                         TestSupport::caseName);

}  // namespace FragmentChargesTest

// The node's one place past its cap serves every head in turn. The heads
// refused it wait in the order they first asked, and a freed place goes to
// the first of them that still asks (at least every WAITER_SPAN); one that
// asked no more for longer is passed over, and asking again it waits at the
// back. While a head waits, the holder keeps the place only while its
// message comes at PAST_CAP_PACE, with PAST_CAP_STALL in hand at the most;
// behind, its connection ends (NET_TIMEOUT) whatever else its peer sends,
// and the place comes free for the head that waits. A holder nobody waits
// for keeps it however slowly its message comes. A head past the cap freed
// undelivered, however it is freed, leaves the place free.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"
#include "tests/support/units.h"

namespace PlacePastTheCapTest {

using namespace Net;
using namespace TestUnits;
using NetTest::TDatagram;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned short CLOSED_CHANNEL = 9;
// A message of eight fragments; two fragments of one with its eight flags
// fill the cap.
constexpr unsigned int SIZE = 8 * FRAGMENT_SIZE;
constexpr std::size_t CAP = 2 * FRAGMENT_SIZE + 8;
// A holder's message of many fragments, so that its pace tells over a minute.
constexpr unsigned int LONG_SIZE = 400 * FRAGMENT_SIZE;
constexpr unsigned long long TICK = 100 * MS;
// Within the silence time-out, so the peers that speak so keep their connections.
constexpr unsigned long long KEEP_ALIVE = 5 * SECOND;
// What one fragment of a message buys its holder against the pace.
constexpr unsigned long long FRAGMENT_TIME = FRAGMENT_SIZE * SECOND / PAST_CAP_PACE;

TDatagram fragment(unsigned char mode, unsigned short index, unsigned short channel = CHANNEL,
                   unsigned int size = SIZE)
{
    return NetTest::messageFragment(mode, size, index, channel, 0, 0x2E);
}

// A node whose cap a filler holds all of, and connections of other peers.
struct FullCap : testing::Test {
    FullCap()
    {
        node.recordHeldMessages<CHANNEL>(CAP);
        node.memoryCap->passTime(clock);
        // After the cap, which they take as it is.
        filler = connect(0x0A000001);
        holder = connect(0x0A000002);
        asker = connect(0x0A000003);
        for (unsigned short index = 0; index < 2; ++index)
            NetTest::deliverTo(*filler, fragment(MODE_RELIABLE, index));
        node.take();
    }
    ~FullCap() override
    {
        node.resolve();
        NetTest::takeReceived();
    }
    std::unique_ptr<CNetConnection> connect(std::uint32_t address)
    {
        return std::make_unique<CNetConnection>(CNetName(address, 5000), &node, node.memoryCap);
    }
    // Fragments `from` to `to` (not included) of the peer's reliable ordered
    // message of `size` bytes; how many the node took: acknowledged (what it
    // refused for room it answers with NET_WAIT_FOR_ROOM instead).
    std::size_t send(CNetConnection& peer, unsigned short from, unsigned short to, unsigned int size = SIZE)
    {
        node.take();
        for (unsigned short index = from; index < to; ++index)
            NetTest::deliverTo(peer, fragment(MODE_RELIABLE_ORDERED, index, CHANNEL, size));
        std::vector<NetTest::TDatagram> const answers = node.take();
        return std::count_if(answers.begin(), answers.end(),
                             [](NetTest::TDatagram const& d) { return d.head().kind & KIND_RELIABLE; });
    }
    // One tick of the node at `clock`: its cap's time, then the holder's.
    void tick()
    {
        node.memoryCap->passTime(clock);
        holder->checkTimeouts(clock);
    }
    // The message of `size` bytes delivered, alone.
    static bool deliveredAlone(NetTest::CFakeNetHost& node, unsigned int size)
    {
        node.resolve();
        std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
        return got.size() == 1 && got[0].bytes.size() == size;
    }

    std::atomic<unsigned long long> clock{50000000};
    unsigned long long const start = clock;
    NetTest::CFakeNetHost node{clock};
    std::unique_ptr<CNetConnection> filler;
    std::unique_ptr<CNetConnection> holder;
    std::unique_ptr<CNetConnection> asker;
};

struct TPaceCase {
    char const* name;
    // How often the head that waits asks again: every tick, or never after
    // its first ask (0); none asks when `waits` is false.
    bool waits;
    bool asksOn;
    // A new fragment of the holder's message every this long (0: none),
    // after `burst` new fragments at once as the head asks.
    unsigned long long progressEvery;
    unsigned short burst;
    // Whether the holder's connection ends, and if so at the earliest and
    // the latest after the head first asked.
    bool ends;
    unsigned long long earliest;
    unsigned long long latest;
};

// The holder's pace account: PAST_CAP_STALL in hand when a head asks, each
// fragment buying FRAGMENT_TIME, never more than PAST_CAP_STALL ahead.
TPaceCase const PACE_CASES[] = {
    {"waited_for_with_no_new_fragment", true, true, 0, 0, true, PAST_CAP_STALL, PAST_CAP_STALL + TICK},
    // A hundred fragments' worth of time, of which it keeps PAST_CAP_STALL.
    {"waited_for_with_no_new_fragment_after_a_burst", true, true, 0, 100, true, PAST_CAP_STALL,
     PAST_CAP_STALL + TICK},
    // One fragment bought before the stall ran out.
    {"waited_for_with_a_new_fragment_every_9_8_s", true, true, 9800000, 0, true, PAST_CAP_STALL,
     PAST_CAP_STALL + FRAGMENT_TIME + TICK},
    // 8184 bytes every 300 ms fall behind 32 KiB/s by some 50 ms a fragment:
    // the stall in hand lasts 200 fragments, a minute.
    {"waited_for_just_below_its_pace", true, true, 300000, 0, true, 5 * PAST_CAP_STALL, 7 * PAST_CAP_STALL},
    // 8184 bytes every 200 ms: above 32 KiB/s.
    {"waited_for_at_its_pace", true, true, 200000, 0, false, 0, 0},
    {"with_no_new_fragment_while_no_head_waits", false, false, 0, 0, false, 0, 0},
    // Asked once, the head waits no more once WAITER_SPAN has passed.
    {"with_no_new_fragment_once_the_head_asks_no_more", true, false, 0, 0, false, 0, 0},
};

class AHolderOfThePlacePastTheCap : public FullCap, public testing::WithParamInterface<TPaceCase> {};

TEST_P(AHolderOfThePlacePastTheCap, EndsItsConnectionOnlyWhenItFallsBehindItsPaceWhileAHeadWaits)
{
    TPaceCase const& c = GetParam();
    unsigned short const fragments = fragmentCount(LONG_SIZE);
    // The holder's head finds no room and takes the place past the cap.
    ASSERT_EQ(2u, send(*holder, 0, 2, LONG_SIZE));
    ASSERT_EQ(2 * FRAGMENT_SIZE + fragments, holder->reassemblyBytes());
    unsigned long long const asked = clock;
    if (c.waits) {
        ASSERT_EQ(0u, send(*asker, 0, 1));
    }
    unsigned short next = 2 + c.burst;
    ASSERT_EQ(c.burst, send(*holder, 2, next, LONG_SIZE));
    unsigned long long lastNew = clock;
    // Long enough for any pace to tell, and within the holder's message.
    unsigned long long const end = asked + 8 * PAST_CAP_STALL;
    while (clock < end && node.disconnects.empty()) {
        clock += TICK;
        if ((clock - start) % KEEP_ALIVE == 0)
            send(*holder, 0, 1, LONG_SIZE);
        if (c.progressEvery && clock - lastNew >= c.progressEvery && next + 1 < fragments) {
            ASSERT_EQ(1u, send(*holder, next, next + 1, LONG_SIZE));
            ++next;
            lastNew = clock;
        }
        if (c.asksOn)
            send(*asker, 0, 1);
        tick();
    }
    if (!c.ends) {
        EXPECT_TRUE(node.disconnects.empty());
        return;
    }
    ASSERT_EQ(1u, node.disconnects.size());
    EXPECT_EQ(holder.get(), node.disconnects[0].first);
    EXPECT_EQ(NET_TIMEOUT, node.disconnects[0].second);
    EXPECT_GT(clock - asked, c.earliest);
    EXPECT_LE(clock - asked, c.latest);
    // Ended, the connection gives the place back: the head that waits gets
    // its resends in and its message through.
    holder->release();
    EXPECT_EQ(fragmentCount(SIZE), send(*asker, 0, fragmentCount(SIZE)));
    EXPECT_TRUE(deliveredAlone(node, SIZE));
}

INSTANTIATE_TEST_SUITE_P(Table, AHolderOfThePlacePastTheCap, testing::ValuesIn(PACE_CASES), TestSupport::caseName);

constexpr int NONE = -1;

struct TTurnCase {
    char const* name;
    // The waiters in the order they first ask for the place.
    std::vector<int> asks;
    // A waiter that asks no more after its first ask, until WAITER_SPAN has
    // passed, and whether it asks again then.
    int silent;
    bool returns;
    // The waiters in the order they take the place once it is free.
    std::vector<int> takers;
};

TTurnCase const TURN_CASES[] = {
    {"in_the_order_they_first_asked", {2, 0, 3, 1}, NONE, false, {2, 0, 3, 1}},
    {"passing_over_one_that_asks_no_more", {2, 0, 3, 1}, 0, false, {2, 3, 1}},
    {"to_one_that_asks_again_after_it_lapsed_last", {2, 0, 3, 1}, 0, true, {2, 3, 1, 0}},
};

class ThePlacePastTheCap : public FullCap, public testing::WithParamInterface<TTurnCase> {};

// While the place is held, the waiters ask on every tick, in the order of
// their addresses, which is not the order they first asked in; once it is
// free, each that takes it gets its message through and frees it again.
TEST_P(ThePlacePastTheCap, PassesToTheWaitingHeadsInTheOrderTheyAsked)
{
    TTurnCase const& c = GetParam();
    std::vector<std::unique_ptr<CNetConnection>> waiters;
    for (std::uint32_t i = 0; i < 4; ++i)
        waiters.push_back(connect(0x0A000010 + i));
    ASSERT_EQ(2u, send(*holder, 0, 2));
    for (int const waiter : c.asks)
        ASSERT_EQ(0u, send(*waiters[static_cast<std::size_t>(waiter)], 0, 1));
    auto const asking = [&](int waiter, bool lapsed) { return waiter != c.silent || (c.returns && lapsed); };
    unsigned long long const lapse = clock + WAITER_SPAN + TICK;
    for (; clock < lapse + 2 * TICK; clock += TICK) {
        node.memoryCap->passTime(clock);
        for (int waiter = 0; waiter < 4; ++waiter)
            if (asking(waiter, clock > lapse)) {
                ASSERT_EQ(0u, send(*waiters[static_cast<std::size_t>(waiter)], 0, 1));
            }
    }
    holder->release();
    std::vector<int> takers;
    for (unsigned long long const end = clock + 4 * WAITER_SPAN; clock < end; clock += TICK) {
        node.memoryCap->passTime(clock);
        for (int waiter = 0; waiter < 4; ++waiter) {
            CNetConnection& peer = *waiters[static_cast<std::size_t>(waiter)];
            bool const served = std::find(takers.begin(), takers.end(), waiter) != takers.end();
            if (served || !asking(waiter, true) || !send(peer, 0, 1))
                continue;
            takers.push_back(waiter);
            ASSERT_EQ(fragmentCount(SIZE) - 1u, send(peer, 1, fragmentCount(SIZE)));
            ASSERT_TRUE(deliveredAlone(node, SIZE));
        }
    }
    EXPECT_EQ(c.takers, takers);
}

INSTANTIATE_TEST_SUITE_P(Table, ThePlacePastTheCap, testing::ValuesIn(TURN_CASES), TestSupport::caseName);

// However a head past the cap is freed before it is delivered, the place
// comes free with it: the next head gets past the cap and its message through.
struct TFreedCase {
    char const* name;
    unsigned char mode;
    unsigned short channel;
    // Fragments the head brings, from fragment 0.
    unsigned short fragments;
    // How the holder's connection frees it, after `fragments` arrived.
    enum eFree { NONE, RELEASED, DELETED, TICKED_STALE } free;
};

TFreedCase const FREED_CASES[] = {
    {"its_connection_released", MODE_RELIABLE_ORDERED, CHANNEL, 2, TFreedCase::RELEASED},
    {"its_connection_deleted", MODE_RELIABLE, CHANNEL, 2, TFreedCase::DELETED},
    {"an_unreliable_ordered_head_given_up_when_stale", MODE_ORDERED, CHANNEL, 2, TFreedCase::TICKED_STALE},
    {"a_message_for_a_closed_channel", MODE_RELIABLE_ORDERED, CLOSED_CHANNEL, 1, TFreedCase::NONE},
};

class AHeadPastTheCapFreedUndelivered : public FullCap, public testing::WithParamInterface<TFreedCase> {};

TEST_P(AHeadPastTheCapFreedUndelivered, LeavesThePlaceFree)
{
    TFreedCase const& c = GetParam();
    for (unsigned short index = 0; index < c.fragments; ++index)
        NetTest::deliverTo(*holder, fragment(c.mode, index, c.channel));
    // It got past the cap: a reliable one's fragments were taken, an
    // unreliable one is held there (with its flags, beyond any reserve).
    if (c.mode & KIND_RELIABLE) {
        ASSERT_EQ(c.fragments, node.take().size());
    } else {
        ASSERT_GT(node.memoryCap->inUse(), CAP + CONNECTION_RESERVE);
    }
    switch (c.free) {
    case TFreedCase::RELEASED:
        holder->release();
        break;
    case TFreedCase::DELETED:
        holder.reset();
        break;
    case TFreedCase::TICKED_STALE:
        clock += STALE_DELAY + 1;
        tick();
        break;
    case TFreedCase::NONE:
        break;
    }
    ASSERT_EQ(CAP, node.memoryCap->inUse());
    EXPECT_EQ(fragmentCount(SIZE), send(*asker, 0, fragmentCount(SIZE)));
    EXPECT_EQ(CAP + SIZE, node.memoryCap->inUse());
    EXPECT_TRUE(deliveredAlone(node, SIZE));
}

INSTANTIATE_TEST_SUITE_P(Table, AHeadPastTheCapFreedUndelivered, testing::ValuesIn(FREED_CASES),
                         TestSupport::caseName);

}  // namespace PlacePastTheCapTest

// The node's one place past its cap serves every head in turn. A head that
// holds it keeps it while it makes progress, or while no other head asks
// for it; once another head has asked since the holder took it, a holder
// with no new fragment for more than PAST_CAP_STALL ends its connection
// (NET_TIMEOUT), whatever else its peer sends, and the place comes free for
// the head that waits. A head past the cap freed undelivered, however it is
// freed, leaves the place free.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace PlacePastTheCapTest {

using namespace Net;
using NetTest::TDatagram;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned short CLOSED_CHANNEL = 9;
// A message of eight fragments; two fragments of one with its eight flags
// fill the cap.
constexpr unsigned int SIZE = 8 * FRAGMENT_SIZE;
constexpr std::size_t CAP = 2 * FRAGMENT_SIZE + 8;
constexpr unsigned long long SECOND = 1000000;
// Within the silence time-out, so the peers that speak so keep their connections.
constexpr unsigned long long KEEP_ALIVE = 5 * SECOND;

TDatagram fragment(unsigned char mode, unsigned short index, unsigned short channel = CHANNEL)
{
    return NetTest::messageFragment(mode, SIZE, index, channel, 0, 0x2E);
}

// A node whose cap a filler holds all of, and connections of other peers.
struct FullCap : testing::Test {
    FullCap()
    {
        node.recordHeldMessages<CHANNEL>(CAP);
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
    // Fragments `from` to `to` (not included) of the peer's reliable ordered message.
    static void send(CNetConnection& peer, unsigned short from, unsigned short to)
    {
        for (unsigned short index = from; index < to; ++index)
            NetTest::deliverTo(peer, fragment(MODE_RELIABLE_ORDERED, index));
    }
    // Moves the clock to `time`, a second at a time, the holder's peer
    // speaking every KEEP_ALIVE (a fragment it sent already) and the holder
    // ticking each second; its ends so far.
    std::size_t runUntil(unsigned long long time)
    {
        while (clock < time) {
            clock = std::min(time, clock + SECOND);
            if ((clock - start) % KEEP_ALIVE == 0)
                send(*holder, 0, 1);
            holder->checkTimeouts(clock);
        }
        return node.disconnects.size();
    }

    std::atomic<unsigned long long> clock{50000000};
    unsigned long long const start = clock;
    NetTest::CFakeNetHost node{clock};
    std::unique_ptr<CNetConnection> filler;
    std::unique_ptr<CNetConnection> holder;
    std::unique_ptr<CNetConnection> asker;
};

struct TStallCase {
    char const* name;
    // Another head asks for the place once the holder has it.
    bool asked;
    // A new fragment of the holder's message every this long (0: none).
    unsigned long long progressEvery;
};

TStallCase const STALL_CASES[] = {
    {"asked_for_with_no_progress", true, 0},
    {"with_no_progress_while_no_other_head_asks", false, 0},
    {"asked_for_while_it_progresses", true, PAST_CAP_STALL - SECOND},
};

class AHolderOfThePlacePastTheCap : public FullCap, public testing::WithParamInterface<TStallCase> {};

TEST_P(AHolderOfThePlacePastTheCap, EndsItsConnectionOnlyWhenAskedForWithNoNewFragmentForTheStallTime)
{
    TStallCase const& c = GetParam();
    // The holder's head finds no room and takes the place past the cap.
    send(*holder, 0, 2);
    ASSERT_EQ(2 * FRAGMENT_SIZE + 8, holder->reassemblyBytes());
    ASSERT_EQ(2u, node.take().size());
    if (c.asked) {
        // Refused for room: not acknowledged, its sender told to wait.
        send(*asker, 0, 1);
        std::vector<NetTest::TDatagram> const answers = node.take();
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(NET_WAIT_FOR_ROOM, answers[0].head().id);
    }
    unsigned short next = 2;
    unsigned long long lastNew = clock;
    if (c.progressEvery) {
        while (clock + c.progressEvery < start + 3 * PAST_CAP_STALL) {
            EXPECT_EQ(0u, runUntil(clock + c.progressEvery));
            send(*holder, next, next + 1);
            ++next;
            lastNew = clock;
        }
    }
    // A keep-alive at the very time: neither it nor the tick renews the stall time.
    EXPECT_EQ(0u, runUntil(lastNew + PAST_CAP_STALL));
    std::size_t const ended = runUntil(lastNew + PAST_CAP_STALL + 1);
    if (!c.asked) {
        EXPECT_EQ(0u, ended);
        EXPECT_EQ(0u, runUntil(start + 3 * PAST_CAP_STALL));
        return;
    }
    ASSERT_EQ(1u, ended);
    EXPECT_EQ(holder.get(), node.disconnects[0].first);
    EXPECT_EQ(NET_TIMEOUT, node.disconnects[0].second);
    // Ended, the connection gives the place back: the head that waits gets
    // its resends in and its message through.
    holder->release();
    node.take();
    send(*asker, 0, fragmentCount(SIZE));
    EXPECT_EQ(fragmentCount(SIZE), node.take().size());
    node.resolve();
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(SIZE, got[0].bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Table, AHolderOfThePlacePastTheCap, testing::ValuesIn(STALL_CASES), TestSupport::caseName);

// The place was asked for before the holder took it, while another message
// held it: the holder took it anew and nobody has asked since.
TEST_F(FullCap, AHolderIsNotEndedForAHeadThatAskedBeforeItTookThePlace)
{
    auto const earlier = connect(0x0A000004);
    send(*earlier, 0, 1);
    send(*asker, 0, 1);
    send(*earlier, 1, fragmentCount(SIZE));
    node.resolve();
    ASSERT_EQ(1u, NetTest::takeReceived().size());
    send(*holder, 0, 2);
    node.take();
    ASSERT_EQ(2 * FRAGMENT_SIZE + 8, holder->reassemblyBytes());
    EXPECT_EQ(0u, runUntil(start + 3 * PAST_CAP_STALL));
}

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
        holder->checkTimeouts(clock);
        break;
    case TFreedCase::NONE:
        break;
    }
    ASSERT_EQ(CAP, node.memoryCap->inUse());
    send(*asker, 0, fragmentCount(SIZE));
    EXPECT_EQ(fragmentCount(SIZE), node.take().size());
    EXPECT_EQ(CAP + SIZE, node.memoryCap->inUse());
    node.resolve();
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(SIZE, got[0].bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Table, AHeadPastTheCapFreedUndelivered, testing::ValuesIn(FREED_CASES),
                         TestSupport::caseName);

}  // namespace PlacePastTheCapTest

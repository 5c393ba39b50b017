#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "include/io/net_connection.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/allocation_bound.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

void ignoreMessage(CNetConnection*, unsigned char, void const*, unsigned int) {}

// A peer that sends what a table row says to one connection of a node that
// keeps nothing itself: it forgets what the connection sends, delivers at
// once and has channel 5 open.
struct CHostilePeer {
    CHostilePeer() { host.openChannel(5, ignoreMessage); }

    void connect(std::shared_ptr<CNetMemoryCap> cap = nullptr)
    {
        connection = std::make_unique<CNetConnection>(CNetName(0x7F000001, 6718), &host, std::move(cap));
    }
    // As the client endpoint makes its connection: without a peer until it
    // connects to its server.
    void connectToServer()
    {
        connection = std::make_unique<CNetConnection>(&host, nullptr);
        connection->reset(CNetName(0x7F000001, 6718));
    }
    void receive(TNetPackageHead head, unsigned int payload = 0)
    {
        ++datagrams;
        CNetPackage package;
        head.write(package.bytes());
        std::fill_n(package.data(), payload, 0x77);
        connection->handle(&package, HEADER_SIZE + payload);
        host.take();
    }
    // Fragment 0 of a message of `size` bytes on channel 5 (or `channel`).
    void first(unsigned char mode, unsigned short id, unsigned int size = 0, unsigned short channel = 5)
    {
        receive({static_cast<unsigned char>(mode | KIND_DATA | KIND_FIRST), size, channel, id},
                std::min(size, FRAGMENT_SIZE));
    }
    void tick()
    {
        clock += 200000;
        connection->checkTimeouts(clock);
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host{clock};
    std::unique_ptr<CNetConnection> connection;
    std::size_t datagrams = 0;
};

using TSend = std::function<void(CHostilePeer&, unsigned char)>;

constexpr unsigned char ALL_MODES[] = {MODE_UNRELIABLE, MODE_RELIABLE, MODE_ORDERED, MODE_RELIABLE_ORDERED};

// What a peer leaves in the list of `mode`.
void stretch(CHostilePeer& peer, unsigned char mode)
{
    peer.first(mode, 8192);
    peer.first(mode, 16383);
}

void stretchBehindAnIncompleteHead(CHostilePeer& peer, unsigned char mode)
{
    peer.first(mode, 0, 2 * FRAGMENT_SIZE);
    stretch(peer, mode);
}

void behindAGap(CHostilePeer& peer, unsigned char mode)
{
    for (unsigned short id = 1; id < 16384; ++id)
        peer.first(mode, id);
}

void behindAnIncompleteHead(CHostilePeer& peer, unsigned char mode)
{
    peer.first(mode, 0, 2 * FRAGMENT_SIZE);
    behindAGap(peer, mode);
}

void forAClosedChannelBehindAGap(CHostilePeer& peer, unsigned char mode)
{
    for (unsigned short id = 1; id < 16384; ++id)
        peer.first(mode, id, 0, 6);
}

void incompleteUpToTheCap(CHostilePeer& peer, unsigned char mode)
{
    for (unsigned short id = 0; id < 1000; ++id)
        peer.first(mode, id, 3 * FRAGMENT_SIZE);
}

// The same in every list.
TSend everyList(void (*send)(CHostilePeer&, unsigned char))
{
    return [send](CHostilePeer& peer, unsigned char) {
        for (unsigned char mode : ALL_MODES)
            send(peer, mode);
    };
}

// A connection costs a few KiB of its own; what its peer sends makes it hold
// message bytes and the tasks of messages that wait in order, which the
// node's cap counts, a few hundred bytes for each datagram at most, and the
// slots of the ids its lists span: nothing else for the ids between messages
// or for a message done with.
constexpr std::size_t CONNECTION_RECORDS = sizeof(CNetConnection) + (2 << 10);
constexpr std::size_t PER_DATAGRAM = 512;

// The slots of what a connection's lists span: a ring of a power of two at
// least as large, so at most twice the ids.
std::size_t slotsSpanned(CNetConnection& connection)
{
    std::size_t ids = connection.outgoing(true).elements() + connection.outgoing(false).elements();
    for (unsigned char mode : ALL_MODES)
        ids += connection.incomingList(mode).elements();
    return 2 * ids * sizeof(void*);
}

struct HeldCase {
    char const* name;
    TSend send;
};

class WhatAPeerSends : public ::testing::TestWithParam<HeldCase> {};

TEST_P(WhatAPeerSends, HoldsNoMoreThanTheCapAndAFixedCost)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    CHostilePeer peer;
    auto const cap = std::make_shared<CNetMemoryCap>(std::size_t{8} << 20);
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        peer.connect(cap);
        GetParam().send(peer, MODE_RELIABLE);
    });
    ASSERT_TRUE(usage.has_value());
    EXPECT_LE(usage->peak, cap->inUse() + CONNECTION_RECORDS + PER_DATAGRAM * peer.datagrams +
                               slotsSpanned(*peer.connection))
        << "of which the cap counts " << cap->inUse() << ", the slots " << slotsSpanned(*peer.connection);
    peer.connection.reset();
    EXPECT_EQ(0u, cap->inUse());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatAPeerSends,
    ::testing::Values(HeldCase{"empty messages stretching both reliable lists",
                               [](CHostilePeer& peer, unsigned char) {
                                   stretch(peer, MODE_RELIABLE);
                                   stretch(peer, MODE_RELIABLE_ORDERED);
                               }},
                      HeldCase{"empty messages stretching every list", everyList(stretch)},
                      HeldCase{"delivered messages behind a missing one",
                               [](CHostilePeer& peer, unsigned char) {
                                   behindAGap(peer, MODE_UNRELIABLE);
                                   behindAGap(peer, MODE_RELIABLE);
                               }},
                      HeldCase{"messages for a closed channel behind a missing one",
                               everyList(forAClosedChannelBehindAGap)},
                      HeldCase{"messages waiting in order behind a missing one",
                               [](CHostilePeer& peer, unsigned char) {
                                   behindAGap(peer, MODE_RELIABLE_ORDERED);
                                   behindAnIncompleteHead(peer, MODE_ORDERED);
                               }},
                      HeldCase{"incomplete messages up to the cap", everyList(incompleteUpToTheCap)}),
    TestSupport::caseName);

struct ListCase {
    char const* name;
    unsigned char mode;
    std::vector<unsigned short> ids;
    // The most the connection may allocate for them, beyond its own records.
    std::size_t most;
};

class AList : public ::testing::TestWithParam<ListCase> {};

// A list's slots follow the ids it spans: a few messages cost a few hundred
// bytes, one stretched to 16,384 ids by two datagrams 128 KiB, and a list
// that holds nothing no slots at all.
TEST_P(AList, HoldsSlotsForTheIdsItSpansOnly)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    ListCase const& c = GetParam();
    CHostilePeer peer;
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        peer.connect();
        for (unsigned short id : c.ids)
            peer.first(c.mode, id);
    });
    ASSERT_TRUE(usage.has_value());
    EXPECT_LE(usage->peak, CONNECTION_RECORDS + c.most);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AList,
    ::testing::Values(ListCase{"none", MODE_UNRELIABLE, {}, 0},
                      ListCase{"one message unordered", MODE_UNRELIABLE, {0}, 768},
                      ListCase{"one message reliable", MODE_RELIABLE, {0}, 512},
                      ListCase{"one message ordered", MODE_ORDERED, {0}, 512},
                      ListCase{"one message reliable ordered", MODE_RELIABLE_ORDERED, {0}, 512},
                      ListCase{"three messages waiting for the first", MODE_RELIABLE_ORDERED, {1, 2, 3}, 1024},
                      ListCase{"stretched to 16,384 ids", MODE_RELIABLE, {8192, 16383}, (128 << 10) + 1024},
                      ListCase{"unordered stretched to 16,384 ids", MODE_UNRELIABLE, {8192, 16383},
                               (128 << 10) + 2048},
                      // Each 8192 beyond the end, where the list gives its gaps up at once.
                      ListCase{"ordered far beyond its end", MODE_ORDERED, {8192, 16385, 24578}, 512}),
    TestSupport::caseName);

// A list that held many ids and let them go gives their slots back.
TEST(AListThatEmpties, GivesItsSlotsBack)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    CHostilePeer peer;
    peer.connect();
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        behindAGap(peer, MODE_RELIABLE_ORDERED);
        ASSERT_EQ(16384u, peer.connection->incomingList(MODE_RELIABLE_ORDERED).elements());
        // What arrived after the first message waits for it; it comes, and
        // everything goes.
        peer.first(MODE_RELIABLE_ORDERED, 0);
        ASSERT_EQ(0u, peer.connection->incomingList(MODE_RELIABLE_ORDERED).elements());
    });
    ASSERT_TRUE(usage.has_value());
    EXPECT_GE(usage->peak, std::size_t{128} << 10);
    EXPECT_LE(usage->held, 0);
}

struct LargeCase {
    char const* name;
    unsigned char mode;
    unsigned short channel;
};

class FirstFragmentsOfTheLargestMessages : public ::testing::TestWithParam<LargeCase> {};

// What a datagram costs follows its own bytes, not the size that its
// message declares: fragment 0 of 64 messages of the largest size, kept
// incomplete or given up at once for a closed channel, allocates a fixed
// multiple of the bytes that arrived, in all and at the most at once.
TEST_P(FirstFragmentsOfTheLargestMessages, AllocateInProportionToTheirOwnBytes)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    LargeCase const& c = GetParam();
    constexpr unsigned short MESSAGES = 64;
    CHostilePeer peer;
    peer.connect();
    TestSupport::expectAllocatesWithin(
        {2, 2, 64 << 10}, std::size_t{MESSAGES} * MAX_DATAGRAM,
        [&] {
            for (unsigned short id = 0; id < MESSAGES; ++id)
                peer.first(c.mode, id, MAX_MESSAGE, c.channel);
        },
        c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstFragmentsOfTheLargestMessages,
    ::testing::Values(LargeCase{"kept incomplete", MODE_RELIABLE, 5},
                      LargeCase{"kept incomplete in order", MODE_RELIABLE_ORDERED, 5},
                      LargeCase{"unreliable kept incomplete", MODE_UNRELIABLE, 5},
                      LargeCase{"given up for a closed channel", MODE_RELIABLE, 6},
                      LargeCase{"unreliable given up for a closed channel", MODE_UNRELIABLE, 6}),
    TestSupport::caseName);

// What one datagram may cost a list's walks, whatever the list holds.
constexpr unsigned long long VISITS_PER_DATAGRAM = 4;

struct UpkeepCase {
    char const* name;
    unsigned char mode;
    TSend leave;
};

class WhatAPeerLeftInAList : public ::testing::TestWithParam<UpkeepCase> {};

// The walks that a datagram causes look at what it reached and what fell
// due, never at what the list holds besides: a malformed datagram, one far
// beyond the window and a repeat of a delivered message each cost a few
// steps. Giving up what the list holds later costs each id at most two
// steps (given up, dropped at the head).
TEST_P(WhatAPeerLeftInAList, CostsNoDatagramMoreWork)
{
    UpkeepCase const& c = GetParam();
    CHostilePeer peer;
    peer.connect();
    c.leave(peer, c.mode);
    CNetTaskList const& list = peer.connection->incomingList(c.mode);
    ASSERT_GE(list.elements(), 16384u);

    TNetPackageHead const unmarkedFirst{static_cast<unsigned char>(c.mode | KIND_DATA), 0, 0, 1};
    unsigned long long const before = list.visits();
    unsigned long long datagrams = 0;
    for (unsigned short i = 0; i < 1000; ++i) {
        peer.receive(unmarkedFirst);
        peer.first(c.mode, static_cast<unsigned short>(30000 + i));
        peer.first(c.mode, 16383);
        datagrams += 3;
    }
    EXPECT_LE(list.visits() - before, VISITS_PER_DATAGRAM * datagrams);

    unsigned long long const taken = list.idsTaken();
    unsigned long long const settled = list.visits();
    for (int tick = 0; tick < 10; ++tick)
        peer.tick();
    // A delivered head leaves at the next delivery.
    peer.receive(unmarkedFirst);
    if (!(c.mode & KIND_RELIABLE)) {
        EXPECT_EQ(0u, list.elements());
    }
    EXPECT_LE(list.visits() - settled, 2 * taken + VISITS_PER_DATAGRAM * 11);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatAPeerLeftInAList,
    ::testing::Values(UpkeepCase{"unordered stretched by two datagrams", MODE_UNRELIABLE, stretch},
                      UpkeepCase{"ordered stretched behind an incomplete head", MODE_ORDERED,
                                 stretchBehindAnIncompleteHead},
                      UpkeepCase{"reliable stretched by two datagrams", MODE_RELIABLE, stretch},
                      UpkeepCase{"reliable ordered stretched by two datagrams", MODE_RELIABLE_ORDERED, stretch},
                      UpkeepCase{"unordered delivered behind a gap", MODE_UNRELIABLE, behindAGap},
                      UpkeepCase{"reliable delivered behind a gap", MODE_RELIABLE, behindAGap},
                      UpkeepCase{"ordered waiting behind an incomplete head", MODE_ORDERED, behindAnIncompleteHead},
                      UpkeepCase{"reliable ordered waiting behind a gap", MODE_RELIABLE_ORDERED, behindAGap}),
    TestSupport::caseName);

struct FarCase {
    char const* name;
    unsigned char mode;
    // An incomplete message at the head of the list.
    bool holding;
    // First an id just beyond the window, which the list ignores, then one
    // as far beyond that: the sender lost more than the window, and the list
    // starts again at the first.
    bool resuming;
};

class DatagramsFarBeyondTheEnd : public ::testing::TestWithParam<FarCase> {};

unsigned short endOf(CNetTaskList const& list)
{
    return static_cast<unsigned short>(list.getBaseId() + list.elements());
}

// Empty unreliable messages whose ids lie as far beyond their list's end as
// it takes, in rounds: each costs the list a few steps, at a server's
// connection and at a client's alike, and the ticks that give up a second
// later what a round left cost a few steps for each datagram of it: a run of
// gaps is given up and dropped in one step each, however many ids it spans.
TEST_P(DatagramsFarBeyondTheEnd, CostTheListAFewStepsWhateverTheirIds)
{
    FarCase const& c = GetParam();
    constexpr unsigned int ROUNDS = 6;
    for (bool const atClient : {false, true}) {
        SCOPED_TRACE(atClient ? "at a client" : "at a server");
        CHostilePeer peer;
        if (atClient)
            peer.connectToServer();
        else
            peer.connect();
        CNetTaskList const& list = peer.connection->incomingList(c.mode);
        unsigned long long datagrams = 0;
        unsigned long long mostForOne = 0;
        unsigned int moved = 0;
        auto const send = [&](unsigned short id, unsigned int size = 0) {
            unsigned long long const before = list.visits();
            peer.first(c.mode, id, size);
            ++datagrams;
            mostForOne = std::max(mostForOne, list.visits() - before);
        };
        for (unsigned int round = 0; round < ROUNDS; ++round) {
            if (c.holding)
                send(endOf(list), 2 * FRAGMENT_SIZE);
            for (int i = 0; i < 4; ++i) {
                unsigned short const end = endOf(list);
                auto far = static_cast<unsigned short>(end + GAP_WINDOW);
                if (c.resuming) {
                    far = static_cast<unsigned short>(far + 1);
                    send(far);
                    far = static_cast<unsigned short>(far + GAP_WINDOW);
                }
                send(far);
                moved += static_cast<unsigned short>(endOf(list) - end);
            }
            // What the round left is given up a second after it arrived;
            // a delivered head leaves at the next delivery.
            for (int tick = 0; tick < 6; ++tick)
                peer.tick();
            bool const deliveredHead = list.elements() == 1 && list.at(0) && list.at(0)->finished();
            EXPECT_TRUE(list.elements() == 0 || deliveredHead) << "round " << round;
        }
        // Each round, the list takes in at least the first datagram: the
        // window's gaps and the message behind them.
        EXPECT_GE(moved, ROUNDS * (GAP_WINDOW + 1));
        EXPECT_LE(mostForOne, VISITS_PER_DATAGRAM);
        // The ticks give up what the datagrams left, a few steps for each.
        EXPECT_LE(list.visits(), VISITS_PER_DATAGRAM * datagrams);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatagramsFarBeyondTheEnd,
    ::testing::Values(FarCase{"unordered into an empty list", MODE_UNRELIABLE, false, false},
                      FarCase{"unordered behind an incomplete message", MODE_UNRELIABLE, true, false},
                      FarCase{"unordered resuming", MODE_UNRELIABLE, false, true},
                      FarCase{"ordered into an empty list", MODE_ORDERED, false, false},
                      FarCase{"ordered behind an incomplete message", MODE_ORDERED, true, false},
                      FarCase{"ordered resuming", MODE_ORDERED, false, true}),
    TestSupport::caseName);

}  // namespace

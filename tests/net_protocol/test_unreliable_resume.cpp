#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

constexpr unsigned long long SPACING = 10000;
// How often the node checks its connections for what fell due.
constexpr unsigned long long TICK_SPACING = 200000;

// One connection on a test clock, and what its peer sends it on channel 5.
struct CStream {
    CStream()
    {
        host.openChannel(5, NetTest::recordMessage<5>);
        NetTest::takeReceived();
    }
    ~CStream() { NetTest::takeReceived(); }

    // Fragment `index` of message `id` in `mode`.
    void receive(unsigned char mode, unsigned short id, std::vector<unsigned char> const& message,
                 unsigned short index = 0)
    {
        auto const size = static_cast<unsigned int>(message.size());
        auto const begin = message.begin() + std::size_t{index} * FRAGMENT_SIZE;
        NetTest::TDatagram d{CNetName(), std::vector<unsigned char>(HEADER_SIZE)};
        auto const kind = static_cast<unsigned char>(mode | KIND_DATA | (index ? 0 : KIND_FIRST));
        TNetPackageHead{kind, size, static_cast<unsigned short>(index ? index : 5), id}.write(d.bytes.data());
        d.bytes.insert(d.bytes.end(), begin, begin + fragmentLength(size, index));
        NetTest::deliverTo(connection, d);
    }
    // A message that carries its id, then the clock moves on.
    void receiveId(unsigned char mode, unsigned short id)
    {
        receive(mode, id, {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)});
        clock += SPACING;
    }
    // The ids of the messages delivered so far.
    static std::vector<unsigned int> deliveredIds()
    {
        std::vector<unsigned int> ids;
        for (NetTest::TMessage const& m : NetTest::takeReceived())
            ids.push_back(m.bytes.at(0) | m.bytes.at(1) << 8);
        return ids;
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host{clock};
    CNetConnection connection{CNetName(0x7F000001, 6718), &host};
};

struct ResumeCase {
    char const* name;
    unsigned char mode;
    // Messages lost after message 0, or after message 1 (ids wrap at 65,536).
    unsigned int lost;
    // Message 1 arrives incomplete before the loss: the list holds it until
    // it is given up, a second after its fragment.
    bool incompleteHeld;
    // Message 1 completes half a second into the stream beyond the window:
    // a message under reassembly is given up by its age alone, so it is
    // delivered.
    bool completedLate = false;
};

class AfterALongLoss : public ::testing::TestWithParam<ResumeCase> {};

// After message 0 (and an incomplete message 1) the sender's next `lost`
// messages never arrive; then one arrives every 10 ms while the node ticks
// every 200 ms. Once the list holds
// nothing more (what it held is given up a second after its last fragment),
// the mode delivers again: every message from then on but the first arrives,
// once each and, in the ordered mode, in order.
TEST_P(AfterALongLoss, AnUnreliableModeDeliversAgainOnceMessagesArrive)
{
    ResumeCase const& c = GetParam();
    CStream stream;
    std::atomic<unsigned long long>& clock = stream.clock;
    auto const receive = [&](unsigned short id, unsigned int size, unsigned char fill, unsigned short index = 0) {
        stream.receive(c.mode, id, std::vector<unsigned char>(size, fill), index);
    };
    receive(0, 1, 0);
    ASSERT_EQ(1u, NetTest::takeReceived().size());
    if (c.incompleteHeld)
        receive(1, 2 * FRAGMENT_SIZE, 1);

    // Held messages are given up more than STALE_DELAY after their last
    // fragment, at the next tick; the message after that resumes the mode.
    unsigned long long const lossEnds = clock.load();
    unsigned long long const givenUp = c.incompleteHeld ? lossEnds + STALE_DELAY + TICK_SPACING : lossEnds;
    std::vector<unsigned char> expected;
    unsigned long long nextTick = lossEnds + TICK_SPACING;
    bool first = true;
    for (unsigned int k = 0; k < 250; ++k) {
        clock += SPACING;
        if (clock >= nextTick) {
            stream.connection.checkTimeouts(clock);
            nextTick += TICK_SPACING;
        }
        auto const id = static_cast<unsigned short>((c.incompleteHeld ? 2 : 1) + c.lost + k);
        auto const fill = static_cast<unsigned char>(k);
        receive(id, 1, fill);
        if (c.completedLate && k == 50)
            receive(1, 2 * FRAGMENT_SIZE, 1, 1);
        // The first message after tells the list where its sender has got to.
        if (clock > givenUp && !std::exchange(first, false))
            expected.push_back(fill);
    }
    std::vector<unsigned char> got;
    unsigned int completed = 0;
    for (NetTest::TMessage const& m : NetTest::takeReceived()) {
        if (m.bytes.size() == 1) {
            got.push_back(m.bytes.at(0));
        } else {
            // The list took nothing beyond its window while it held message 1.
            EXPECT_TRUE(got.empty()) << "message 1 came after the resumed stream";
            ++completed;
        }
    }
    EXPECT_EQ(c.completedLate ? 1u : 0u, completed);
    // What arrived before the list let go may be lost; what arrived after
    // must all come, the first of them excepted.
    std::set<unsigned char> const gotSet(got.begin(), got.end());
    EXPECT_EQ(got.size(), gotSet.size()) << "a message delivered twice";
    for (unsigned char fill : expected)
        EXPECT_TRUE(gotSet.count(fill)) << "message " << int(fill) << " of the resumed stream was not delivered";
    if (c.mode & KIND_ORDERED) {
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterALongLoss,
    ::testing::Values(ResumeCase{"unordered 8192 lost", MODE_UNRELIABLE, 8192, false},
                      ResumeCase{"ordered 8192 lost", MODE_ORDERED, 8192, false},
                      ResumeCase{"unordered 8193 lost", MODE_UNRELIABLE, 8193, false},
                      ResumeCase{"ordered 8193 lost", MODE_ORDERED, 8193, false},
                      ResumeCase{"unordered 40000 lost", MODE_UNRELIABLE, 40000, false},
                      ResumeCase{"ordered 40000 lost", MODE_ORDERED, 40000, false},
                      ResumeCase{"unordered 8193 lost behind an incomplete message", MODE_UNRELIABLE, 8193, true},
                      ResumeCase{"ordered 8193 lost behind an incomplete message", MODE_ORDERED, 8193, true},
                      ResumeCase{"unordered 8193 lost behind a message completed late", MODE_UNRELIABLE, 8193, true,
                                 true},
                      ResumeCase{"ordered 8193 lost behind a message completed late", MODE_ORDERED, 8193, true,
                                 true}),
    TestSupport::caseName);

// Message 0 arrives incomplete, and half a second later message 2, so the
// gap of message 1 is half a second younger. The tick a second after message
// 0 gives message 0 up and, in the ordered mode, the gap at the head with it
// at once: message 2 comes on that tick, not at the next datagram.
TEST(TheTick, GivesUpTheGapAtTheOrderedHeadAndDeliversWhatWaitsBehind)
{
    CStream stream;
    stream.receive(MODE_ORDERED, 0, std::vector<unsigned char>(2 * FRAGMENT_SIZE, 0));
    stream.clock += STALE_DELAY / 2;
    stream.receive(MODE_ORDERED, 2, {2, 0});
    ASSERT_TRUE(CStream::deliveredIds().empty());
    stream.clock += STALE_DELAY / 2 + TICK_SPACING;
    stream.connection.checkTimeouts(stream.clock);
    EXPECT_EQ((std::vector<unsigned int>{2}), CStream::deliveredIds());
    EXPECT_EQ(0u, stream.connection.incomingList(MODE_ORDERED).elements());
}

// Message 10 leaves the gaps 1 to 9 behind an incomplete message 0, and
// message 5 fills one of them. Once message 0 is given up, so are the gaps
// around message 5, and messages 5 and 10 come, in order.
TEST(TheTick, DeliversAMessageThatFilledAGapBetweenGapsGivenUp)
{
    CStream stream;
    stream.receive(MODE_ORDERED, 0, std::vector<unsigned char>(2 * FRAGMENT_SIZE, 0));
    stream.receiveId(MODE_ORDERED, 10);
    stream.receiveId(MODE_ORDERED, 5);
    ASSERT_TRUE(CStream::deliveredIds().empty());
    stream.clock += STALE_DELAY + TICK_SPACING;
    stream.connection.checkTimeouts(stream.clock);
    EXPECT_EQ((std::vector<unsigned int>{5, 10}), CStream::deliveredIds());
    EXPECT_EQ(0u, stream.connection.incomingList(MODE_ORDERED).elements());
}

struct StrayCase {
    char const* name;
    unsigned char mode;
};

class AStrayId : public ::testing::TestWithParam<StrayCase> {};

// A datagram whose id lies beyond the window is ignored, and so is a second
// one near it when a message within the window came between: the sender is
// still where the list is, and every one of its messages is delivered.
TEST_P(AStrayId, IsIgnoredAndTheListGoesOn)
{
    unsigned char const mode = GetParam().mode;
    CStream stream;
    auto const receive = [&](unsigned short id, unsigned char fill) {
        stream.receive(mode, id, {fill});
        stream.clock += SPACING;
    };
    receive(0, 0);
    receive(9000, 100);
    receive(1, 1);
    receive(9001, 101);
    receive(2, 2);
    receive(3, 3);
    std::vector<unsigned char> got;
    for (NetTest::TMessage const& m : NetTest::takeReceived())
        got.push_back(m.bytes.at(0));
    EXPECT_EQ((std::vector<unsigned char>{0, 1, 2, 3}), got);
}

INSTANTIATE_TEST_SUITE_P(Table, AStrayId,
                         ::testing::Values(StrayCase{"unordered", MODE_UNRELIABLE}, StrayCase{"ordered", MODE_ORDERED},
                                           StrayCase{"reliable unordered", MODE_RELIABLE},
                                           StrayCase{"reliable ordered", MODE_RELIABLE_ORDERED}),
                         TestSupport::caseName);

class AReliableList : public ::testing::TestWithParam<StrayCase> {};

// A reliable sender may be further ahead than the window; what the list
// refused comes again, so the list never moves on without the messages
// between: every one of them is delivered, once.
TEST_P(AReliableList, WaitsBeyondItsWindowForTheMessagesBetween)
{
    unsigned char const mode = GetParam().mode;
    CStream stream;
    auto const receive = [&](unsigned short id) { stream.receiveId(mode, id); };
    constexpr unsigned short AHEAD = GAP_WINDOW + 2;
    receive(0);
    receive(AHEAD);
    receive(AHEAD + 1);
    for (unsigned short id = 1; id <= AHEAD + 1; ++id)
        receive(id);
    std::vector<unsigned int> const got = CStream::deliveredIds();
    ASSERT_EQ(AHEAD + 2u, got.size());
    if (mode & KIND_ORDERED) {
        for (unsigned int id = 0; id < got.size(); ++id)
            EXPECT_EQ(id, got[id]);
    } else {
        EXPECT_EQ(got.size(), std::set<unsigned int>(got.begin(), got.end()).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AReliableList,
                         ::testing::Values(StrayCase{"unordered", MODE_RELIABLE},
                                           StrayCase{"ordered", MODE_RELIABLE_ORDERED}),
                         TestSupport::caseName);

class LateCopies : public ::testing::TestWithParam<StrayCase> {};

// After 20,000 messages, late copies of two of them (network duplicates, or
// a sender off the path) lie behind the list: they are ignored, so neither
// is delivered again and the 100 messages after them all arrive, in order.
TEST_P(LateCopies, OfOldIdsAreIgnoredAndTheMessagesAfterThemArrive)
{
    unsigned char const mode = GetParam().mode;
    CStream stream;
    for (unsigned short id = 0; id < 20000; ++id)
        stream.receiveId(mode, id);
    stream.receiveId(mode, 5000);
    stream.receiveId(mode, 5001);
    for (unsigned short id = 20000; id < 20100; ++id)
        stream.receiveId(mode, id);
    std::vector<unsigned int> const got = CStream::deliveredIds();
    ASSERT_EQ(20100u, got.size());
    for (unsigned int id = 0; id < got.size(); ++id)
        ASSERT_EQ(id, got[id]);
}

INSTANTIATE_TEST_SUITE_P(Table, LateCopies,
                         ::testing::Values(StrayCase{"unordered", MODE_UNRELIABLE}, StrayCase{"ordered", MODE_ORDERED},
                                           StrayCase{"reliable unordered", MODE_RELIABLE},
                                           StrayCase{"reliable ordered", MODE_RELIABLE_ORDERED}),
                         TestSupport::caseName);

}  // namespace

/*
 * Writes numbered messages into a simulated wire that can lose, duplicate and reorder datagrams,
 * then compares what the receivers recorded with what was sent. Each message starts with its
 * sequence number, which is also its position in the list of sent messages, so a received one
 * finds its original by index. The recorded messages sit in a store outside the wire, which each
 * test empties before it writes and drains afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

// A message numbered `sequence`: the number in its first 4 bytes, then bytes
// that depend on it, so a mixed-up or torn message shows.
std::vector<unsigned char> numbered(std::uint32_t sequence, unsigned int size)
{
    // The size must be at least 4, since the number is copied in whatever the size; the callers'
    // smallest message is 4 bytes.
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), &sequence, 4);
    // Sequence 2 gives byte 4 the value 2 * 31 + 4 * 7 = 90. The pattern repeats for sequences 256
    // apart, so only the leading number tells those apart.
    for (unsigned int i = 4; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(sequence * 31 + i * 7);
    return bytes;
}

std::uint32_t sequenceOf(NetTest::TMessage const& message)
{
    std::uint32_t sequence;
    std::memcpy(&sequence, message.bytes.data(), 4);
    return sequence;
}

struct LinkCase {
    char const* name;
    unsigned int seed;
    NetTest::TWireFaults faults;
};

class LossyLink : public ::testing::TestWithParam<LinkCase> {};

// Both reliable modes at once, both directions: every message arrives once,
// whole, and in the ordered mode in sending order.
TEST_P(LossyLink, EveryReliableMessageArrivesOnceAndOrderedOnesInOrder)
{
    LinkCase const& c = GetParam();
    NetTest::CNetWire wire(c.seed, c.faults);
    wire.hostB.openChannel(72, NetTest::recordMessage<72>);
    wire.hostA.openChannel(5, NetTest::recordMessage<5>);
    NetTest::takeReceived();

    std::mt19937 engine(c.seed);
    // Mostly small messages, some across fragment boundaries.
    std::uniform_int_distribution<unsigned int> small(4, 400), large(4, 3 * FRAGMENT_SIZE + 10);
    constexpr std::uint32_t messages = 400;
    std::vector<std::vector<unsigned char>> sentOrdered, sentUnordered, sentBack;
    std::vector<NetTest::TMessage> got;
    // The first 400 passes write; later ones only move datagrams until the outgoing lists are
    // empty. One list of b is enough, as b writes in a single mode.
    for (std::uint32_t sequence = 0; sequence < messages || wire.a.outgoing(true).elements() ||
                                     wire.a.outgoing(false).elements() || wire.b.outgoing(true).elements();
         ++sequence) {
        // Turns a link that never empties its lists into a failure instead of an endless loop.
        ASSERT_LT(sequence, 20000u) << "the link did not settle";
        if (sequence < messages) {
            // Every fifth message may reach 3 * 8184 + 10 = 24562 bytes, which is four fragments.
            unsigned int const size = sequence % 5 == 0 ? large(engine) : small(engine);
            sentOrdered.push_back(numbered(sequence, size));
            ASSERT_TRUE(wire.a.write(72, MODE_RELIABLE_ORDERED, sentOrdered.back().data(), size));
            sentUnordered.push_back(numbered(sequence, small(engine)));
            ASSERT_TRUE(wire.a.write(72, MODE_RELIABLE, sentUnordered.back().data(),
                                     static_cast<unsigned int>(sentUnordered.back().size())));
            sentBack.push_back(numbered(sequence, small(engine)));
            ASSERT_TRUE(wire.b.write(5, MODE_RELIABLE_ORDERED, sentBack.back().data(),
                                     static_cast<unsigned int>(sentBack.back().size())));
        }
        if (sequence % 4 == 0)
            wire.step();
        else
            wire.transfer();
        std::vector<NetTest::TMessage> arrived = NetTest::takeReceived();
        got.insert(got.end(), std::make_move_iterator(arrived.begin()), std::make_move_iterator(arrived.end()));
    }

    std::vector<std::uint32_t> ordered, back;
    std::multiset<std::uint32_t> unordered;
    for (NetTest::TMessage const& m : got) {
        std::uint32_t const sequence = sequenceOf(m);
        // Checked before the number is used as an index, since a damaged one could point outside
        // the sent lists.
        ASSERT_LT(sequence, messages);
        // Both directions use the reliable ordered mode, so the channel is needed to tell them
        // apart: 72 from a to b, 5 from b to a.
        if (m.mode == MODE_RELIABLE_ORDERED && m.channel == 72) {
            ASSERT_EQ(sentOrdered[sequence], m.bytes);
            ordered.push_back(sequence);
        } else if (m.mode == MODE_RELIABLE) {
            ASSERT_EQ(sentUnordered[sequence], m.bytes);
            unordered.insert(sequence);
        } else {
            ASSERT_EQ(sentBack[sequence], m.bytes);
            back.push_back(sequence);
        }
    }
    // Comparing with 0 to 399 checks loss, repeats and order at once. The unordered numbers are in
    // a multiset, where a repeat still shows but order does not count.
    std::vector<std::uint32_t> all(messages);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(all, ordered);
    EXPECT_EQ(all, back);
    EXPECT_EQ(std::multiset<std::uint32_t>(all.begin(), all.end()), unordered);
    EXPECT_TRUE(wire.hostA.disconnects.empty());
    EXPECT_TRUE(wire.hostB.disconnects.empty());
    EXPECT_EQ(0u, wire.b.reassemblyBytes());
}

INSTANTIATE_TEST_SUITE_P(Table, LossyLink,
                         ::testing::Values(LinkCase{"clean", 1, {0, 0, false}},
                                           LinkCase{"reordered", 2, {0, 0, true}},
                                           LinkCase{"quarter lost duplicated reordered", 3, {0.25, 0.25, true}},
                                           LinkCase{"same faults other seed", 4, {0.25, 0.25, true}},
                                           LinkCase{"two fifths lost", 5, {0.4, 0.1, true}}),
                         TestSupport::caseName);

// Unreliable ordered messages under faults: whatever arrives is whole and in
// increasing order, never twice.
TEST(LossyLinkUnreliable, OrderedMessagesArriveInOrderOrNotAtAll)
{
    NetTest::CNetWire wire(9, {0.25, 0.25, true});
    wire.hostB.openChannel(72, NetTest::recordMessage<72>);
    NetTest::takeReceived();
    std::vector<std::vector<unsigned char>> sent;
    for (std::uint32_t sequence = 0; sequence < 300; ++sequence) {
        // 9000 bytes need two fragments (8184 + 816), so losing either one leaves the message
        // incomplete at b.
        sent.push_back(numbered(sequence, sequence % 7 == 0 ? 9000 : 50));
        ASSERT_TRUE(wire.a.write(72, MODE_ORDERED, sent.back().data(), static_cast<unsigned int>(sent.back().size())));
        if (sequence % 3 == 0)
            wire.step();
        else
            wire.transfer();
    }
    // Steps with nothing new written, so that b's ordered list can empty before the last check
    // looks at it.
    for (int i = 0; i < 10; ++i)
        wire.step();
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    // Without a minimum the loop below would pass even if nothing had arrived.
    ASSERT_GT(got.size(), 100u);
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        std::uint32_t const sequence = sequenceOf(got[i]);
        EXPECT_EQ(sent[sequence], got[i].bytes);
        // The first arrival has no predecessor, and sequence 0 would fail against the initial 0.
        // The strict comparison also catches a repeat.
        if (i > 0) {
            EXPECT_GT(sequence, last);
        }
        last = sequence;
    }
    EXPECT_EQ(0u, wire.b.incomingList(MODE_ORDERED).elements());
}

}  // namespace

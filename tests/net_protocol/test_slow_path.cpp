// A client on a path slower than what it writes, behind a queue that drops
// what does not fit (a home router's uplink), and the server acknowledging
// what arrives: the connection is kept however long the transfer takes, and
// every message arrives whole, also one that waits for room behind another.
// Its resends are paid for by what the path carries: each byte acknowledged
// lets RESEND_CREDIT bytes be resent, each time-out one datagram, so the
// datagrams offered to the line stay within a small multiple of the
// message's fragments. A path that is cut leaves a peer that hears nothing,
// and so acknowledges nothing: the connection ends once nothing was
// acknowledged for NO_PROGRESS_TIMEOUT (or nothing heard for the silence
// time-out), and meanwhile it sends a few probes a time-out, backing off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"
#include "tests/support/units.h"

namespace SlowPathTest {

using namespace Net;
using namespace TestUnits;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned long long TICK = NetTest::CNetWire::TICK;
// Far beyond what any transfer here takes on its path.
constexpr unsigned long long MOST_TIME = 900 * SECOND;

std::vector<unsigned char> pattern(unsigned int size, unsigned int seed)
{
    std::vector<unsigned char> bytes(size);
    for (unsigned int i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + seed * 71 + i / 8184);
    return bytes;
}

// The fragments of the connection's reliable messages not acknowledged yet.
unsigned int unacknowledged(CNetConnection& connection)
{
    unsigned int fragments = 0;
    for (bool const ordered : {true, false}) {
        CNetTaskList& list = connection.outgoing(ordered);
        for (unsigned int i = 0; i < list.elements(); ++i)
            if (CNetTask const* task = list.at(static_cast<unsigned short>(i)); task && !task->isClosed())
                fragments += task->getFragmentCount() - task->getDoneCount();
    }
    return fragments;
}

struct TPathCase {
    char const* name;
    unsigned int size;
    unsigned int count;
    // The line's bytes a second and the queue in front of it.
    double rate;
    std::size_t queue;
    // The server's cap, of which the client's host has its share; none when 0.
    std::size_t serverCap;
    // The last message is written a tick after the others, so that its
    // resends reach the server between theirs.
    bool lastLater;
};

TPathCase const PATHS[] = {
    {"16_MiB_over_10_Mbit_s_behind_256_KiB", MAX_MESSAGE, 1, 1250000, 256 * KiB, 0, false},
    {"4_MiB_over_1_Mbit_s_behind_64_KiB", 4 * MiB, 1, 125000, 64 * KiB, 0, false},
    // The share (half the cap) holds one of them: the second waits for room
    // until the first is delivered.
    {"1_MiB_waiting_for_room_behind_another", MiB, 2, 62500, 16 * KiB, 2 * MiB, true},
};

class SlowPath : public testing::TestWithParam<TPathCase> {};

TEST_P(SlowPath, EveryMessageArrivesWholeAndTheConnectionIsKept)
{
    TPathCase const& path = GetParam();
    std::shared_ptr<CNetMemoryCap> const cap =
        path.serverCap ? std::make_shared<CNetMemoryCap>(path.serverCap) : nullptr;
    NetTest::CNetWire wire(1, {}, 0, cap ? CNetMemoryCap::share(cap) : nullptr);
    wire.hostA.uplink.emplace(path.rate, path.queue);
    wire.hostB.openChannel(CHANNEL, NetTest::recordMessage<CHANNEL>);
    NetTest::takeReceived();
    std::vector<std::vector<unsigned char>> sent;
    for (unsigned int i = 0; i < path.count; ++i)
        sent.push_back(pattern(path.size, i));
    unsigned long long const start = wire.clock;
    std::vector<std::vector<unsigned char>> got;
    for (unsigned int written = 0; written < path.count || got.size() < path.count || unacknowledged(wire.a);) {
        ASSERT_LT(wire.clock - start, MOST_TIME) << "the transfer did not end";
        for (; written < path.count && (written + 1 < path.count || !path.lastLater || wire.clock > start);
             ++written)
            ASSERT_TRUE(wire.a.write(CHANNEL, MODE_RELIABLE, sent[written].data(), path.size));
        wire.step();
        for (NetTest::TMessage& message : NetTest::takeReceived())
            got.push_back(std::move(message.bytes));
        ASSERT_TRUE(wire.hostA.disconnects.empty()) << "dropped after " << (wire.clock - start) / 1000 << " ms";
    }
    EXPECT_TRUE(wire.hostB.disconnects.empty());
    std::sort(sent.begin(), sent.end());
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(sent == got);
    // The first sending, resends of RESEND_CREDIT fragments for each one
    // acknowledged, and one a time-out, which are more than RESEND_DELAY apart.
    unsigned long long const fragments = path.count * fragmentCount(path.size);
    unsigned long long const timeOuts = (wire.clock - start) / RESEND_DELAY + 1;
    EXPECT_LE(wire.hostA.uplink->offeredCount(), (1 + RESEND_CREDIT) * fragments + timeOuts);
}

INSTANTIATE_TEST_SUITE_P(Table, SlowPath, testing::ValuesIn(PATHS), TestSupport::caseName);

struct TCutCase {
    char const* name;
    // How long after the message was written the path is cut.
    unsigned long long cutAfter;
};

TCutCase const CUTS[] = {
    {"before_anything_arrives", 0},
    {"after_30_s_of_the_transfer", 30 * SECOND},
};

class ACutPath : public testing::TestWithParam<TCutCase> {};

TEST_P(ACutPath, EndsTheConnectionOnceNothingWasAcknowledgedForAWhileAndBacksOff)
{
    NetTest::CNetWire wire(1);
    wire.hostA.uplink.emplace(125000, 64 * KiB);
    std::vector<unsigned char> const message = pattern(4 * MiB, 0);
    ASSERT_TRUE(wire.a.write(CHANNEL, MODE_RELIABLE, message.data(), 4 * MiB));
    unsigned long long const start = wire.clock;
    unsigned long long lastAcknowledged = start;
    unsigned int left = unacknowledged(wire.a);
    // Resends since the last acknowledgement (or the first sending), and what
    // was in flight then.
    unsigned long long sentBefore = wire.hostA.uplink->offeredCount();
    std::size_t windowThen = wire.a.flightNow().window();
    bool cut = false;
    while (wire.hostA.disconnects.empty()) {
        ASSERT_LT(wire.clock - start, MOST_TIME) << "the connection was never ended";
        if (!cut && wire.clock - start >= GetParam().cutAfter) {
            ASSERT_GT(unacknowledged(wire.a), 0u) << "the transfer ended before the cut";
            wire.hostA.uplink->cutLine();
            cut = true;
        }
        // The peer stays in touch.
        if ((wire.clock - start) % SECOND == 0)
            wire.b.write(5, MODE_UNRELIABLE, message.data(), 1);
        wire.step();
        if (unsigned int const now = unacknowledged(wire.a); now < left) {
            left = now;
            lastAcknowledged = wire.clock;
            sentBefore = wire.hostA.uplink->offeredCount();
            windowThen = wire.a.flightNow().window();
        }
    }
    EXPECT_TRUE(cut);
    ASSERT_EQ(1u, wire.hostA.disconnects.size());
    EXPECT_EQ(NET_TIMEOUT, wire.hostA.disconnects[0].second);
    // At the first tick past the time-out: the peer speaks, so only what it
    // acknowledges can keep it.
    EXPECT_GT(wire.clock - lastAcknowledged, NO_PROGRESS_TIMEOUT);
    EXPECT_LE(wire.clock - lastAcknowledged, NO_PROGRESS_TIMEOUT + TICK);
    // What the window still held room for, then PROBE_DATAGRAMS at each
    // time-out, after 0.5, 1, 2 s and then every 4 s: eight in 24 s.
    EXPECT_LE(wire.hostA.uplink->offeredCount() - sentBefore, windowThen / MAX_DATAGRAM + 1 + 8 * PROBE_DATAGRAMS);
}

INSTANTIATE_TEST_SUITE_P(Table, ACutPath, testing::ValuesIn(CUTS), TestSupport::caseName);

}  // namespace SlowPathTest

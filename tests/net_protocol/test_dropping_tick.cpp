// The tick that ends a connection does nothing more for it: once the silence
// time-out, the stall of a head that holds the place past the node's cap, or
// the end of a peer that takes nothing of what it is sent fires, the node is
// told and the tick returns. So an unreliable ordered message that waits
// behind an incomplete head, which that tick finds stale, is not delivered
// (the application would hear from a peer after its end), and nothing due is
// resent. Each way of ending is shown beside a tick that keeps the
// connection and delivers the message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace DroppingTickTest {

using namespace Net;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned long long TICK = 200000;
// Far longer than any way of ending takes.
constexpr unsigned int MOST_TICKS = 300;
constexpr std::uint32_t PEER = 0x0A000001;
constexpr std::uint32_t OTHER_PEER = 0x0A000002;

// A connection of a node that records what CHANNEL delivers, under a cap.
struct CPeerToEnd {
    CPeerToEnd()
    {
        host.limitMemory(std::size_t{1} << 20);
        host.openChannel(CHANNEL, NetTest::recordMessage<CHANNEL>);
        NetTest::takeReceived();
        connection = connect(PEER);
    }
    ~CPeerToEnd() { NetTest::takeReceived(); }

    std::unique_ptr<CNetConnection> connect(std::uint32_t address)
    {
        return std::make_unique<CNetConnection>(CNetName(address, 5000), &host, host.memoryCap);
    }
    // Fragment 0 of a message of two fragments under `id` in `mode`:
    // incomplete, it holds what arrived of it.
    static void sendIncomplete(CNetConnection& to, unsigned char mode, unsigned short id)
    {
        NetTest::deliverTo(to, NetTest::messageFragment(mode, 2 * FRAGMENT_SIZE, 0, CHANNEL, id, 0x11));
    }
    // The next unreliable ordered message that waits behind an incomplete
    // one before it.
    void sendWaiting()
    {
        sendIncomplete(*connection, MODE_ORDERED, nextId);
        NetTest::deliverTo(*connection, NetTest::messageFragment(MODE_ORDERED, 0, 0, CHANNEL,
                                                                 static_cast<unsigned short>(nextId + 1), 0));
        nextId = static_cast<unsigned short>(nextId + 2);
    }

    struct TTick {
        bool ended;
        std::size_t delivered;
        std::size_t sent;
    };
    TTick tick()
    {
        clock += TICK;
        host.memoryCap->passTime(clock);
        host.take();
        std::size_t const ends = host.disconnects.size();
        connection->checkTimeouts(clock);
        return {host.disconnects.size() > ends, NetTest::takeReceived().size(), host.take().size()};
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host{clock};
    std::unique_ptr<CNetConnection> connection;
    // Another peer's connection of the same node.
    std::unique_ptr<CNetConnection> other;
    unsigned short nextId = 0;
};

// A reliable message of the connection's own, and from the peer an
// unreliable ordered message that waits behind an incomplete head.
void waiting(CPeerToEnd& peer)
{
    ASSERT_TRUE(peer.connection->message(CHANNEL, MODE_RELIABLE));
    peer.sendWaiting();
}

// Nothing more until the next tick, `by` from now.
void quietFor(CPeerToEnd& peer, unsigned long long by)
{
    peer.clock += by - TICK;
}

// What waits; then, the cap's limit lowered to nothing, the connection's
// head of a reliable ordered message takes the node's one place past the
// cap, which a head of another peer asks for when `asked`, and again
// PAST_CAP_STALL later, still waiting; then nothing new of the holder's
// head for longer than it may hold the place so.
void holdingThePlacePastTheCap(CPeerToEnd& peer, bool asked)
{
    waiting(peer);
    peer.host.memoryCap->passTime(peer.clock);
    peer.host.memoryCap->setLimit(0);
    CPeerToEnd::sendIncomplete(*peer.connection, MODE_RELIABLE_ORDERED, 0);
    if (asked) {
        peer.other = peer.connect(OTHER_PEER);
        CPeerToEnd::sendIncomplete(*peer.other, MODE_RELIABLE_ORDERED, 0);
    }
    peer.clock += PAST_CAP_STALL;
    peer.host.memoryCap->passTime(peer.clock);
    if (asked)
        CPeerToEnd::sendIncomplete(*peer.other, MODE_RELIABLE_ORDERED, 0);
}

// The peer keeps in touch, sending what waits every tick, but acknowledges
// nothing of the reliable message it is sent. Six messages wait a tick
// apart before the first tick, so each tick finds one head stale, a second
// and a tick old.
void streaming(CPeerToEnd& peer)
{
    waiting(peer);
    for (int more = 0; more < 5; ++more) {
        peer.clock += TICK;
        peer.sendWaiting();
    }
}

struct TEndCase {
    char const* name;
    void (*prepare)(CPeerToEnd& peer);
    // After each tick that kept the connection; none: one tick only.
    void (*between)(CPeerToEnd& peer);
    bool ends;
    // Whether a tick that keeps the connection resends what is due (after
    // a quiet spell, the message of the connection's own).
    bool keptTickResends;
};

TEndCase const CASES[] = {
    {"silent_for_longer_than_the_time_out",
     [](CPeerToEnd& peer) {
         waiting(peer);
         quietFor(peer, SILENCE_TIMEOUT + TICK);
     },
     nullptr, true, true},
    {"quiet_within_the_time_out",
     [](CPeerToEnd& peer) {
         waiting(peer);
         quietFor(peer, SILENCE_TIMEOUT / 2);
     },
     nullptr, false, true},
    {"holding_the_place_past_the_cap_that_another_head_asked_for",
     [](CPeerToEnd& peer) { holdingThePlacePastTheCap(peer, true); }, nullptr, true, true},
    {"holding_the_place_past_the_cap_unasked", [](CPeerToEnd& peer) { holdingThePlacePastTheCap(peer, false); },
     nullptr, false, true},
    {"taking_nothing_of_what_it_is_sent", streaming, [](CPeerToEnd& peer) { peer.sendWaiting(); }, true, false},
};

class TheTickThatEndsAConnection : public testing::TestWithParam<TEndCase> {};

TEST_P(TheTickThatEndsAConnection, DeliversAndSendsNothingMore)
{
    TEndCase const& c = GetParam();
    CPeerToEnd peer;
    c.prepare(peer);
    bool ended = false;
    for (unsigned int n = 0; n < (c.between ? MOST_TICKS : 1); ++n) {
        CPeerToEnd::TTick const tick = peer.tick();
        ended = tick.ended;
        if (ended) {
            EXPECT_EQ(0u, tick.delivered) << "tick " << n;
            EXPECT_EQ(0u, tick.sent) << "tick " << n;
            break;
        }
        // What the stale head held up.
        EXPECT_EQ(1u, tick.delivered) << "tick " << n;
        if (c.keptTickResends) {
            EXPECT_LE(1u, tick.sent) << "tick " << n;
        }
        if (c.between)
            c.between(peer);
    }
    EXPECT_EQ(c.ends, ended);
    if (c.ends) {
        ASSERT_EQ(1u, peer.host.disconnects.size());
        EXPECT_EQ(peer.connection.get(), peer.host.disconnects[0].first);
        EXPECT_EQ(NET_TIMEOUT, peer.host.disconnects[0].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TheTickThatEndsAConnection, testing::ValuesIn(CASES), TestSupport::caseName);

}  // namespace DroppingTickTest

/*
 * Checks how a connection estimates its peer's clock offset from numbered requests and
 * time-stamped replies, using a simulated clock and peer. The fixture moves the clock in small
 * steps, collects the requests the connection hands to the fake host, and feeds the answers back
 * as packets once they are due. The tests vary the offset, the delay or which replies are lost,
 * then look at the replies counted, the state of the series and the delta at chosen times. Clock,
 * requests and queued replies carry over between runs, so the order of calls in a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"

using namespace Net;
using NetTest::TDatagram;

namespace {

// In µs, like STEP. It has to be a multiple of STEP (20 steps here), or run would step over the
// moments at which it calls checkSync.
constexpr unsigned long long TICK = 200000;
constexpr unsigned long long STEP = 10000;

// A connection that estimates the clock of a fake peer, which answers each
// request `delay` µs after it was sent, its clock `offset` µs ahead, replying
// halfway. `keep(index, count)` decides which replies arrive.
struct ClockSync : ::testing::Test {
    struct Pending {
        unsigned long long arrival;
        unsigned char index;
        std::uint32_t peerClock;
    };

    // Runs the connection's per-tick driver every 200 ms for `micros`,
    // delivering the peer's replies as they fall due.
    void run(unsigned long long micros)
    {
        unsigned long long const end = clock + micros;
        while (clock < end) {
            if ((clock - start) % TICK == 0)
                connection.checkSync(clock);
            for (TDatagram const& d : host.take()) {
                TNetPackageHead const head = d.head();
                ASSERT_EQ(NET_SYNC_REQUEST, head.id);
                unsigned char const index = d.bytes[1];
                requests.push_back(index);
                // The count goes up for dropped replies too, so it numbers the requests across
                // series. The stamp is the peer's clock halfway through the delay, cut to 32 bits.
                if (keep(index, replies++))
                    pending.push_back({clock + delay, index,
                                       static_cast<std::uint32_t>(clock + delay / 2 + offset)});
            }
            // The front is the earliest, since replies are queued in sending order with one delay.
            // With a delay of 0 a reply arrives in the step that sent its request.
            while (!pending.empty() && pending.front().arrival <= clock) {
                reply(pending.front().index, pending.front().peerClock);
                pending.pop_front();
            }
            clock += STEP;
        }
    }
    void reply(unsigned char index, std::uint32_t peerClock)
    {
        TDatagram d{peer, std::vector<unsigned char>(8)};
        CNetPackage const package = syncReply(index, peerClock);
        std::memcpy(d.bytes.data(), package.bytes(), 8);
        NetTest::deliverTo(connection, d);
    }
    // Runs until the series closes; the time of the close (the step before).
    unsigned long long untilClosed()
    {
        // Once an estimate exists this waits only while a series is open, so a test must first run
        // until the next series has started.
        while (connection.clockSync().isSyncing() || !connection.clockSync().isSynced())
            run(STEP);
        return clock - STEP;
    }

    unsigned long long const start = 1000000000;
    // Declared before the host, and the host before the connection, because each is handed to the
    // next at construction.
    std::atomic<unsigned long long> clock{start};
    NetTest::CFakeNetHost host{clock};
    CNetName const peer{0x7F000001, 6717};
    CNetConnection connection{peer, &host};
    long long offset = 1000;
    unsigned long long delay = 0;
    std::function<bool(unsigned char, unsigned int)> keep = [](unsigned char, unsigned int) { return true; };
    std::vector<int> requests;
    unsigned int replies = 0;
    std::deque<Pending> pending;
};

TEST_F(ClockSync, WithoutAnEstimateTheTimeStampIsTheOwnClock)
{
    clock = 0x123456789ull;
    EXPECT_EQ(0x23456789u, connection.getTimeStamp());
    EXPECT_EQ(0, connection.getDelta(clock, true));
}

TEST_F(ClockSync, APeerAheadBy1000GlidesFromZeroOverFourSeconds)
{
    unsigned long long const closed = untilClosed();
    // The 37th reply closes the series: 18 pairs give 36, the 19th pair brings two more, and the
    // second of them is no longer counted.
    EXPECT_EQ(37u, connection.clockSync().replies());
    EXPECT_EQ(0, connection.getDelta(closed, true));
    // A quarter of the four seconds gives a quarter of 1000.
    EXPECT_EQ(250, connection.getDelta(closed + 1000000, true));
    EXPECT_EQ(500, connection.getDelta(closed + 2000000, true));
    EXPECT_EQ(1000, connection.getDelta(closed + 4000000, true));
    EXPECT_EQ(1000, connection.getDelta(closed + 60000000, true));
    clock = closed + 2000000;
    EXPECT_EQ(static_cast<std::uint32_t>(clock.load()) + 500, connection.getTimeStamp());

    // The next series starts five seconds after the close and finds 1000 again.
    run(SYNC_REPEAT_DELAY - 2000000 - TICK);
    EXPECT_FALSE(connection.clockSync().isSyncing());
    // Covers the tick at which the repeat delay ends, yet is far too short for the new series to
    // gather its replies and close.
    run(3 * TICK);
    EXPECT_TRUE(connection.clockSync().isSyncing());
    unsigned long long const second = untilClosed();
    EXPECT_EQ(1000, connection.getDelta(second, true));
    EXPECT_EQ(1000, connection.getDelta(second + 2000000, true));
}

// The peer's clock is 32 bits wide: an offset just below 2^31 and one just
// above -2^31 lie 2000 µs apart, and the estimate glides across the wrap.
TEST_F(ClockSync, TheEstimateGlidesAcrossTheWrapOfThe32BitClock)
{
    offset = 2147482648;  // 2^31 - 1000
    unsigned long long const first = untilClosed();
    EXPECT_EQ(2147482648, connection.getDelta(first + 4000000, true));
    offset = -2147482648;  // 2000 further on, wrapped
    run(SYNC_REPEAT_DELAY + 2 * TICK);
    unsigned long long const second = untilClosed();
    EXPECT_EQ(2147482648, connection.getDelta(second, true));
    // 2000 * 0.999 / 4 is 499.5, of which 499 is added to 2147482648. At two seconds the sum
    // reaches 2^31 and wraps to -2^31.
    EXPECT_EQ(2147483147, connection.getDelta(second + 999000, true));
    EXPECT_EQ(-2147483647 - 1, connection.getDelta(second + 2000000, true));
    EXPECT_EQ(-2147482648, connection.getDelta(second + 4000000, true));
}

TEST_F(ClockSync, RequestsGoInPairsFrom0And1To44And45OnePairPerTick)
{
    keep = [](unsigned char, unsigned int) { return false; };
    // Ticks 0 to 22 send 23 pairs, which is all 46 indexes.
    run(23 * TICK);
    std::vector<int> expected(46);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(expected, requests);
    run(4 * TICK);
    EXPECT_EQ(46u, requests.size());  // no 24th pair
}

TEST_F(ClockSync, AConvergedEstimateIsTheOffsetUnderASymmetricDelay)
{
    offset = -123456789;
    // A multiple of STEP, so replies arrive exactly when due. The stamp is taken 15000 µs after
    // sending, the midpoint of sending and arrival, so the delay cancels out.
    delay = 30000;
    unsigned long long const closed = untilClosed();
    EXPECT_EQ(-123456789, connection.getDelta(closed + 4000000, true));
}

TEST_F(ClockSync, EachIndexCountsOncePerSeriesAndOnlyOnceSent)
{
    keep = [](unsigned char, unsigned int) { return false; };
    run(TICK);  // requests 0 and 1 are out
    std::uint32_t const wrong = static_cast<std::uint32_t>(clock + 999999);
    // One past the last index, 45.
    reply(46, wrong);
    reply(2, wrong);  // not sent yet
    EXPECT_EQ(0u, connection.clockSync().replies());
    std::uint32_t const right = static_cast<std::uint32_t>(clock + offset);
    reply(1, right);
    reply(1, wrong);
    EXPECT_EQ(1u, connection.clockSync().replies());
}

TEST_F(ClockSync, Index45IsCounted)
{
    keep = [](unsigned char index, unsigned int) { return index == 45; };
    run(24 * TICK);
    EXPECT_EQ(1u, connection.clockSync().replies());
}

TEST_F(ClockSync, RepliesOutsideASeriesAreIgnored)
{
    untilClosed();
    reply(40, static_cast<std::uint32_t>(clock + 5000000));
    EXPECT_EQ(37u, connection.clockSync().replies());
    EXPECT_FALSE(connection.clockSync().isSyncing());
}

TEST_F(ClockSync, ASeriesThatLostTooManyRepliesClosesOnWhatItHas)
{
    keep = [](unsigned char index, unsigned int) { return index % 3 == 0; };  // 16 of 46
    // With 16 replies the count that closes a series early is out of reach, so it closes by the
    // stall delay; the bound below allows one tick more for the check that notices it.
    unsigned long long const closed = untilClosed();
    EXPECT_EQ(16u, connection.clockSync().replies());
    EXPECT_LE(closed - start, 23 * TICK + SYNC_STALL_DELAY + TICK);
    EXPECT_EQ(1000, connection.getDelta(closed + 4000000, true));
}

TEST_F(ClockSync, ASeriesWithoutRepliesStartsOverAndNeverTakesAMeanOfNothing)
{
    keep = [](unsigned char, unsigned int count) { return count >= 46; };  // the first series gets nothing
    // No series has run yet, so closing here has no replies to average and must leave the
    // connection without an estimate.
    connection.closeSync(clock);
    EXPECT_FALSE(connection.clockSync().isSynced());
    run(23 * TICK + SYNC_STALL_DELAY + TICK);
    EXPECT_FALSE(connection.clockSync().isSynced());
    ASSERT_GT(requests.size(), 46u);
    EXPECT_EQ(0, requests[46]);  // a new series
    untilClosed();
    EXPECT_EQ(1000, connection.getDelta(clock + 4000000, true));
}

TEST_F(ClockSync, ResetForgetsTheEstimate)
{
    untilClosed();
    connection.reset(peer);
    EXPECT_FALSE(connection.clockSync().isSynced());
    EXPECT_FALSE(connection.clockSync().isSyncing());
    // Four seconds on, a kept estimate would have glided to 1000.
    EXPECT_EQ(0, connection.getDelta(clock + 4000000, true));
}

}  // namespace

// What a connection has in flight, driven directly: the window before and
// after the path is measured, the losses that later acknowledgements and
// time-outs find, the back-off of the connection as a whole, and the resends
// that what the peer takes pays for.
#include <gtest/gtest.h>

#include <vector>

#include "include/io/net_flight.h"

namespace FlightTest {

using namespace Net;

constexpr std::size_t FULL = MAX_DATAGRAM;
constexpr unsigned long long START = 1000000;

TFragmentRef fragment(unsigned short index)
{
    return {false, 0, index};
}

// Sends fragments `from` to `to` (not included) of one message at `now`:
// their sending numbers.
std::vector<std::uint64_t> send(CNetFlight& flight, unsigned short from, unsigned short to, unsigned long long now,
                                bool resend = false)
{
    std::vector<std::uint64_t> sendings;
    for (unsigned short index = from; index < to; ++index)
        sendings.push_back(flight.sent(fragment(index), FULL, now, resend));
    return sendings;
}

std::vector<unsigned short> lostIndices(CNetFlight& flight)
{
    std::vector<unsigned short> indices;
    for (TFragmentRef const& lost : flight.lost())
        indices.push_back(lost.index);
    return indices;
}

TEST(Flight, BeforeAnyMeasureTheWindowTakesFourFragments)
{
    CNetFlight flight;
    EXPECT_EQ(INITIAL_WINDOW, flight.window());
    send(flight, 0, 4, START);
    EXPECT_FALSE(flight.hasRoom(FULL));
    EXPECT_TRUE(flight.hasRoom(0));
}

struct TPathCase {
    char const* name;
    unsigned long long roundTrip;
    // The line lets one acknowledgement through every `each`.
    unsigned long long each;
    // What the window covers of the delivery rate once the rate stopped
    // growing.
    unsigned long long span;
};

// The window grows to twice what the path delivers in a least round trip
// while the rate grows, and to a quarter more once it stopped growing; a
// round trip under LEAST_WINDOW_SPAN is a host's scheduling, and the window
// covers that span of the rate instead.
TPathCase const PATHS[] = {
    {"a_wide_area_path", 100000, 10000, 100000},
    {"a_host_path", 100, 10, LEAST_WINDOW_SPAN},
};

class AMeasuredPath : public ::testing::TestWithParam<TPathCase> {};

TEST_P(AMeasuredPath, GetsAWindowOfWhatItDeliversInALeastRoundTrip)
{
    TPathCase const& path = GetParam();
    CNetFlight flight;
    unsigned long long now = START;
    unsigned short next = 0;
    std::vector<std::pair<unsigned long long, std::uint64_t>> flying;
    auto const fill = [&] {
        while (flight.hasRoom(FULL))
            flying.emplace_back(now + path.roundTrip, flight.sent(fragment(next++), FULL, now, false));
    };
    fill();
    unsigned long long lastAck = 0;
    while (now < START + 40 * path.span) {
        now = std::max(flying.front().first, lastAck + path.each);
        lastAck = now;
        flight.acknowledged(flying.front().second, FULL, now);
        flying.erase(flying.begin());
        flight.findLosses(now);
        fill();
    }
    double const rate = static_cast<double>(FULL) / static_cast<double>(path.each);
    EXPECT_NEAR(rate, flight.deliveryRate(), rate / 100);
    EXPECT_EQ(path.roundTrip, flight.leastRoundTrip());
    EXPECT_NEAR(FULL_PIPE_GAIN * rate * static_cast<double>(path.span), static_cast<double>(flight.window()), FULL);
    EXPECT_TRUE(flight.lost().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AMeasuredPath, testing::ValuesIn(PATHS), TestSupport::caseName);

struct TLossCase {
    char const* name;
    // Fragments 0 to 4 go at START; these are acknowledged at `at`.
    std::vector<unsigned short> acknowledged;
    unsigned long long at;
    std::vector<unsigned short> lost;
};

// A round trip of 100 ms measured first (fragment 9's), so that a time-out is
// the least one, RESEND_DELAY.
TLossCase const LOSSES[] = {
    {"three_later_ones_acknowledged", {1, 2, 3}, START + 50000, {0}},
    {"four_later_ones_acknowledged", {2, 3, 4}, START + 50000, {0, 1}},
    {"the_next_one_acknowledged_within_a_round_trip", {1}, START + 100000, {}},
    {"the_next_one_acknowledged_after_a_round_trip_and_an_eighth", {1}, START + 120000, {0}},
    {"nothing_acknowledged_until_the_time_out", {}, START + RESEND_DELAY, {}},
    {"nothing_acknowledged_past_the_time_out", {}, START + RESEND_DELAY + 1, {0, 1, 2, 3, 4}},
};

class FlightLosses : public testing::TestWithParam<TLossCase> {};

TEST_P(FlightLosses, AreFoundByLaterAcknowledgementsOrTheTimeOut)
{
    TLossCase const& c = GetParam();
    CNetFlight flight;
    flight.acknowledged(flight.sent(fragment(9), FULL, START - 100000, false), FULL, START);
    std::vector<std::uint64_t> const sendings = send(flight, 0, 5, START);
    for (unsigned short const index : c.acknowledged)
        flight.acknowledged(sendings[index], FULL, c.at);
    flight.findLosses(c.at);
    EXPECT_EQ(c.lost, lostIndices(flight));
    EXPECT_EQ(c.lost.size() == 5 ? 1u : 0u, flight.backedOff());
}

INSTANTIATE_TEST_SUITE_P(Table, FlightLosses, testing::ValuesIn(LOSSES),
                         [](auto const& info) { return std::string(info.param.name); });

// Time-outs in a row double the wait, up to MOST_RESEND_DELAY, and while
// backed off only PROBE_DATAGRAMS go; one fragment newly acknowledged starts
// the wait again at RESEND_DELAY.
TEST(Flight, TimeOutsBackTheConnectionOffUntilSomethingNewIsAcknowledged)
{
    CNetFlight flight;
    unsigned long long now = START;
    send(flight, 0, 4, now);
    std::vector<unsigned long long> waits;
    for (int timeOut = 0; timeOut < 6; ++timeOut) {
        unsigned long long const wait = flight.timeout();
        waits.push_back(wait);
        now += wait + 1;
        flight.findLosses(now);
        ASSERT_EQ(static_cast<unsigned int>(timeOut + 1), flight.backedOff());
        flight.lost().clear();
        EXPECT_TRUE(flight.mayResend(FULL));
        send(flight, 0, PROBE_DATAGRAMS, now, true);
        EXPECT_FALSE(flight.hasRoom(0)) << "backed off, only the probes go";
    }
    EXPECT_EQ((std::vector<unsigned long long>{500000, 1000000, 2000000, 4000000, 4000000, 4000000}), waits);
    flight.acknowledged(flight.sent(fragment(7), FULL, now, false), FULL, now + 1);
    EXPECT_EQ(0u, flight.backedOff());
    EXPECT_EQ(RESEND_DELAY, flight.timeout());
}

// Each fragment newly acknowledged pays for RESEND_CREDIT resends, of at
// most RESEND_CREDIT times its bytes: an acknowledgement of a small fragment
// pays for no large resend.
TEST(Flight, ResendsArePaidForByWhatThePeerTakes)
{
    CNetFlight flight;
    std::vector<std::uint64_t> const sendings = send(flight, 0, 4, START);
    EXPECT_FALSE(flight.mayResend(1)) << "nothing paid for yet, with fragments in flight";
    flight.acknowledged(sendings[0], 100, START + 1000);
    EXPECT_TRUE(flight.mayResend(RESEND_CREDIT * 100));
    EXPECT_FALSE(flight.mayResend(RESEND_CREDIT * 100 + 1));
    for (unsigned int resend = 0; resend < RESEND_CREDIT; ++resend) {
        ASSERT_TRUE(flight.mayResend(1)) << resend;
        flight.sent(fragment(10), 1, START + 2000, true);
    }
    EXPECT_FALSE(flight.mayResend(1));
}

}  // namespace FlightTest

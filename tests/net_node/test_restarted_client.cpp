// A client started anew on the port of a connection that the server still
// lists begins with ids that the old connection has left behind. Its
// connection request names a run of its own (in the request's size field),
// so the server drops the old connection, as a silent one (NET_TIMEOUT), and
// serves the new one from id 0, whatever the old run lasted. A request that
// names the run the connection serves (a repeat whose confirmation was lost)
// or an earlier one (late, reordered across a relaunch, by up to a silence)
// is answered by that connection, and the run goes on both ways.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/still_clock.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

namespace RestartedClientTest {

using namespace Net;
using HostileSweep::HONEST;

// The channel on which the client asks for the module description, and the
// server answers.
constexpr unsigned short DESCRIPTION = 5;
// The messages each way that a run exchanges at a time.
constexpr unsigned int MESSAGES = 5;

std::atomic<unsigned int> asked{0};
std::atomic<unsigned int> answered{0};

void countAsked(CNetConnection*, unsigned char, void const*, unsigned int)
{
    asked.fetch_add(1);
}

void countAnswered(CNetConnection*, unsigned char, void const*, unsigned int)
{
    answered.fetch_add(1);
}

// One run of the client at HONEST against a server on the calling thread.
class CRun {
public:
    CRun(HostileSweep::CSweptServer& server, std::uint32_t run) : server(server)
    {
        host.openChannel(DESCRIPTION, countAnswered);
        client.run = run;
    }

    // Carries what is in flight both ways until nothing is.
    void carry()
    {
        server.exchangeWithHonest(host, client, [&](NetTest::TDatagram const& datagram) {
            confirmations += datagram.head().kind == 0 && datagram.head().id == NET_SV_CONFIRM_CONNECT;
        });
    }

    void request()
    {
        client.sendControl(NET_CL_REQUEST_CONNECT);
        carry();
    }
    // The client's messages of a run, reliable ordered, from id 0 on.
    void askForTheDescription()
    {
        for (unsigned int i = 0; i < MESSAGES; ++i) {
            client.message(DESCRIPTION, MODE_RELIABLE_ORDERED);
            carry();
        }
    }
    // Anything that has the server hear the run.
    void speak()
    {
        client.sendControl(NET_SYNC_REQUEST);
        carry();
    }

    unsigned int confirmations = 0;

private:
    HostileSweep::CSweptServer& server;
    NetTest::CFakeNetHost host{server.clock};
    CNetConnection client{CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host};
};

// While a run lasts, it is heard this often.
constexpr unsigned long long SPEAKS_EVERY_MS = 15000;
// A client started anew asks 2 s after its run before fell silent.
constexpr unsigned long long RELAUNCH_MS = 2000;
constexpr unsigned long long HOUR_MS = 3600000;
// The client's steady clock when its first run is drawn: an hour after
// boot, or half a minute before its milliseconds wrap on the run circle.
constexpr unsigned long long BOOTED_MS = HOUR_MS;
constexpr unsigned long long BEFORE_THE_WRAP_MS = 0xFFFFFF - 30000;

struct TRequestCase {
    char const* name;
    std::uint32_t firstRun;
    std::uint32_t secondRun;
    // When the second request comes after the first run's admission.
    unsigned long long afterMs;
    bool newRun;
};

// A client that ran for `sessionMs` and is started anew.
TRequestCase restartAfter(char const* name, unsigned long long drawnAtMs, unsigned long long sessionMs)
{
    unsigned long long const relaunchedAtMs = drawnAtMs + sessionMs + RELAUNCH_MS;
    return {name, runDrawnAt(drawnAtMs), runDrawnAt(relaunchedAtMs), sessionMs + RELAUNCH_MS, true};
}

TRequestCase const CASES[] = {
    {"a_newer_run_replaces_the_connection", 0x1234, 0x5678, 5000, true},
    {"a_run_named_after_none_replaces_it", 0, 0x5678, 5000, true},
    {"any_run_named_after_none_replaces_it", 0, 0xF00000, 5000, true},
    {"a_repeat_of_the_run_is_answered_by_its_connection", 0x1234, 0x1234, 5000, false},
    {"a_peer_that_names_no_run_keeps_its_connection", 0, 0, 5000, false},
    {"a_late_request_of_an_older_run_is_answered_as_a_repeat", 0x5678, 0x1234, 5000, false},
    {"a_late_request_that_names_no_run_is_answered_as_a_repeat", 0x5678, 0, 5000, false},
    // Across the circle's wrap: 0x000010 lies 0x20 ahead of 0xFFFFF0.
    {"a_run_past_the_wrap_is_newer", 0xFFFFF0, 0x000010, 5000, true},
    {"a_run_before_the_wrap_is_older", 0x000010, 0xFFFFF0, 5000, false},
    // While a request of an earlier run may still come, newer means less
    // than half the circle (2^23) ahead.
    {"a_run_just_under_half_the_circle_ahead_is_newer", 0x001000, 0x800FFF, 5000, true},
    {"a_run_half_the_circle_ahead_is_not_newer", 0x001000, 0x801000, 5000, false},
    // A client started anew after a session of any length.
    restartAfter("a_client_restarted_after_a_minute_is_served_anew", BOOTED_MS, 60000),
    restartAfter("a_client_restarted_after_2_hours_is_served_anew", BOOTED_MS, 2 * HOUR_MS),
    restartAfter("a_client_restarted_after_2_5_hours_is_served_anew", BOOTED_MS, 5 * HOUR_MS / 2),
    restartAfter("a_client_restarted_after_3_hours_is_served_anew", BOOTED_MS, 3 * HOUR_MS),
    restartAfter("a_client_restarted_after_4_5_hours_is_served_anew", BOOTED_MS, 9 * HOUR_MS / 2),
    restartAfter("a_client_restarted_after_5_hours_is_served_anew", BOOTED_MS, 5 * HOUR_MS),
    restartAfter("a_client_restarted_after_10_hours_is_served_anew", BOOTED_MS, 10 * HOUR_MS),
    restartAfter("a_client_restarted_across_the_wrap_is_served_anew", BEFORE_THE_WRAP_MS, 60000),
    // Its new run lies just ahead of the old one, and the listed run's
    // client would draw about that run now.
    restartAfter("a_client_restarted_after_the_whole_circle_is_served_anew", BOOTED_MS, 0xFFFFFF),
    // Repeats and late requests after a session: its own run's request
    // duplicated, and one of the attempt before it (drawn 2 s earlier),
    // sent in its handshake and a silence late, 21 s after the admission.
    {"a_duplicate_of_the_runs_request_after_10_hours_is_a_repeat", runDrawnAt(BOOTED_MS), runDrawnAt(BOOTED_MS),
     10 * HOUR_MS, false},
    {"a_request_of_the_attempt_before_a_silence_late_is_a_repeat", runDrawnAt(BOOTED_MS),
     runDrawnAt(BOOTED_MS - 2000), 21000, false},
    {"a_request_of_the_attempt_before_the_wrap_a_silence_late_is_a_repeat", runDrawnAt(0xFFFFFF + 1000),
     runDrawnAt(0xFFFFFF - 1000), 21000, false},
};

class RestartedClient : public testing::TestWithParam<TRequestCase> {};

TEST_P(RestartedClient, IsServedAnewWhileARepeatedRequestKeepsTheRun)
{
    asked.store(0);
    answered.store(0);
    Platform::FakeSocketSystem unused;
    HostileSweep::CSweptServer server(unused);
    server.openChannel(DESCRIPTION, countAsked);
    std::vector<CNetConnection*> connected;
    std::vector<std::pair<CNetConnection*, unsigned int>> dropped;
    server.onConnected = [&](CNetConnection* client) { connected.push_back(client); };
    server.onDropped = [&](CNetConnection* client, unsigned int reason) { dropped.emplace_back(client, reason); };

    TRequestCase const& row = GetParam();
    CRun first(server, row.firstRun);
    first.request();
    first.askForTheDescription();
    server.resolve();
    CNetConnection* const old = server.findClient(HONEST);
    ASSERT_NE(nullptr, old);
    auto const answer = [&](CRun& run, CNetConnection* connection) {
        for (unsigned int i = 0; i < MESSAGES; ++i) {
            connection->message(DESCRIPTION, MODE_RELIABLE_ORDERED);
            run.carry();
        }
    };
    answer(first, old);
    ASSERT_EQ(1u, first.confirmations);
    ASSERT_EQ(MESSAGES, asked.load());
    ASSERT_EQ(MESSAGES, answered.load());

    // The run is heard while it lasts, and the second request comes within
    // the 20 s of silence after which the old connection would go.
    unsigned long long left = row.afterMs;
    for (; left > SPEAKS_EVERY_MS; left -= SPEAKS_EVERY_MS) {
        server.clock += SPEAKS_EVERY_MS * 1000;
        first.speak();
        server.checkTimeouts();
    }
    server.clock += left * 1000;
    server.checkTimeouts();
    ASSERT_EQ(old, server.findClient(HONEST));
    CRun second(server, row.secondRun);
    second.request();
    EXPECT_EQ(1u, second.confirmations);
    CNetConnection* const now = server.findClient(HONEST);
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(1u, server.clients());
    server.resolve();

    // The run served goes on from where it was, or the new one from id 0,
    // both ways.
    CRun& served = row.newRun ? second : first;
    served.askForTheDescription();
    server.resolve();
    EXPECT_EQ(2 * MESSAGES, asked.load());
    answer(served, now);
    EXPECT_EQ(2 * MESSAGES, answered.load());
    if (!row.newRun) {
        EXPECT_EQ(old, now);
        EXPECT_TRUE(dropped.empty());
        EXPECT_EQ(1u, connected.size());
        return;
    }
    EXPECT_NE(old, now);
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(old, dropped[0].first);
    EXPECT_EQ(NET_TIMEOUT, dropped[0].second);
    ASSERT_EQ(2u, connected.size());
    EXPECT_EQ(now, connected[1]);
}

INSTANTIATE_TEST_SUITE_P(Table, RestartedClient, testing::ValuesIn(CASES), TestSupport::caseName);

// The connection requests of one connection attempt name one run, never 0;
// the next attempt names another.
TEST(ClientRun, EachAttemptsRequestsNameOneRunOfTheirOwn)
{
    Platform::FakeSocketSystem network;
    NodeTest::CStillClock<CNetClient> client(network);
    client.port = 7300;
    CNetName const server(Platform::LOOPBACK_ADDRESS, 7000);
    auto const runsSent = [&] {
        std::vector<std::uint32_t> runs;
        for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent()) {
            TNetPackageHead const head = TNetPackageHead::read(datagram.bytes.data());
            if (head.kind == 0 && head.index == 0 && head.id == NET_CL_REQUEST_CONNECT)
                runs.push_back(head.size);
        }
        return runs;
    };
    ASSERT_TRUE(client.connectTo(server));
    // The request and its repeats on the ticks, while the clock stands.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return runsSent().size() >= 3; }));
    client.disconnect();
    std::vector<std::uint32_t> const firstAttempt = runsSent();
    ASSERT_NE(0u, firstAttempt[0]);
    for (std::uint32_t run : firstAttempt)
        EXPECT_EQ(firstAttempt[0], run);

    ASSERT_TRUE(client.connectTo(server));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return runsSent().size() > firstAttempt.size(); }));
    client.disconnect();
    std::uint32_t const secondRun = runsSent()[firstAttempt.size()];
    EXPECT_NE(0u, secondRun);
    EXPECT_NE(firstAttempt[0], secondRun);
}

// The game client's case: started anew, it binds the port it had, and the
// server, which still lists the old connection, serves the new one.
TEST(ClientRun, AClientStartedAnewOnItsPortIsServed)
{
    asked.store(0);
    Platform::FakeSocketSystem network;
    NodeTest::CStillClock<CNetServer> server(network);
    server.port = 7000;
    server.openChannel(DESCRIPTION, countAsked);
    std::atomic<unsigned int> dropped{0};
    std::atomic<unsigned int> timedOut{0};
    server.onDropped = [&](CNetConnection*, unsigned int reason) {
        dropped.fetch_add(1);
        timedOut.fetch_add(reason == NET_TIMEOUT);
    };
    ASSERT_TRUE(server.startService());
    CNetName const address(Platform::LOOPBACK_ADDRESS, server.port);

    for (unsigned int start = 1; start <= 2; ++start) {
        // Each start binds the first port after the base, as the game does.
        NodeTest::CStillClock<CNetClient> client(network);
        client.port = 7300;
        std::atomic<bool> established{false};
        client.onEstablished = [&](CNetConnection*) { established.store(true); };
        ASSERT_TRUE(client.connectTo(address));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            client.resolve();
            server.resolve();
            return established.load();
        })) << "start " << start;
        ASSERT_TRUE(client.message(DESCRIPTION, MODE_RELIABLE_ORDERED));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            server.resolve();
            return asked.load() == start;
        })) << "start " << start;
        // The client ends without a word, as a crash does.
    }
    EXPECT_EQ(1u, server.clients());
    EXPECT_EQ(1u, dropped.load());
    EXPECT_EQ(1u, timedOut.load());
}

}  // namespace RestartedClientTest

// A client started anew on the port of a connection that the server still
// lists begins with ids that the old connection has left behind. Its
// connection request names a run of its own (in the request's size field),
// so the server drops the old connection, as a silent one (NET_TIMEOUT), and
// serves the new one from id 0. Runs are compared on their 24-bit circle: a
// run less than half the circle ahead is newer. A request that names the run
// the connection serves (a repeat whose confirmation was lost) or an older
// one (late, reordered across a relaunch) is answered by that connection,
// and the run goes on both ways.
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
    // The client's first message of a run: reliable ordered, id 0.
    void askForTheDescription()
    {
        client.message(DESCRIPTION, MODE_RELIABLE_ORDERED);
        carry();
    }

    unsigned int confirmations = 0;

private:
    HostileSweep::CSweptServer& server;
    NetTest::CFakeNetHost host{server.clock};
    CNetConnection client{CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host};
};

struct TRequestCase {
    char const* name;
    std::uint32_t firstRun;
    std::uint32_t secondRun;
    bool newRun;
};

TRequestCase const CASES[] = {
    {"a_newer_run_replaces_the_connection", 0x1234, 0x5678, true},
    {"a_run_named_after_none_replaces_it", 0, 0x5678, true},
    {"any_run_named_after_none_replaces_it", 0, 0xF00000, true},
    {"a_repeat_of_the_run_is_answered_by_its_connection", 0x1234, 0x1234, false},
    {"a_peer_that_names_no_run_keeps_its_connection", 0, 0, false},
    {"a_late_request_of_an_older_run_is_answered_as_a_repeat", 0x5678, 0x1234, false},
    {"a_late_request_that_names_no_run_is_answered_as_a_repeat", 0x5678, 0, false},
    // Across the circle's wrap: 0x000010 lies 0x20 ahead of 0xFFFFF0.
    {"a_run_past_the_wrap_is_newer", 0xFFFFF0, 0x000010, true},
    {"a_run_before_the_wrap_is_older", 0x000010, 0xFFFFF0, false},
    // Newer means less than half the circle (2^23) ahead.
    {"a_run_just_under_half_the_circle_ahead_is_newer", 0x001000, 0x800FFF, true},
    {"a_run_half_the_circle_ahead_is_not_newer", 0x001000, 0x801000, false},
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

    CRun first(server, GetParam().firstRun);
    first.request();
    first.askForTheDescription();
    server.resolve();
    CNetConnection* const old = server.findClient(HONEST);
    ASSERT_NE(nullptr, old);
    old->message(DESCRIPTION, MODE_RELIABLE_ORDERED);
    first.carry();
    ASSERT_EQ(1u, first.confirmations);
    ASSERT_EQ(1u, asked.load());
    ASSERT_EQ(1u, answered.load());

    // Well within the 20 s of silence after which the old one would go.
    server.clock += 5000000;
    server.checkTimeouts();
    CRun second(server, GetParam().secondRun);
    second.request();
    EXPECT_EQ(1u, second.confirmations);
    CNetConnection* const now = server.findClient(HONEST);
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(1u, server.clients());
    server.resolve();

    if (!GetParam().newRun) {
        EXPECT_EQ(old, now);
        EXPECT_TRUE(dropped.empty());
        EXPECT_EQ(1u, connected.size());
        // The run goes on from where it was, both ways.
        first.askForTheDescription();
        server.resolve();
        EXPECT_EQ(2u, asked.load());
        now->message(DESCRIPTION, MODE_RELIABLE_ORDERED);
        first.carry();
        EXPECT_EQ(2u, answered.load());
        return;
    }
    EXPECT_NE(old, now);
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(old, dropped[0].first);
    EXPECT_EQ(NET_TIMEOUT, dropped[0].second);
    ASSERT_EQ(2u, connected.size());
    EXPECT_EQ(now, connected[1]);
    // The new run's first message (id 0 again) arrives, and so does the answer.
    second.askForTheDescription();
    server.resolve();
    EXPECT_EQ(2u, asked.load());
    now->message(DESCRIPTION, MODE_RELIABLE_ORDERED);
    second.carry();
    EXPECT_EQ(2u, answered.load());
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

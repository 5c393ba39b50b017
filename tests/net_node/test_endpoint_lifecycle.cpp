// Client and server over the fake sockets, stopped, disconnected and
// destroyed in every order: no thread may outlive its endpoint, no connection
// may be used after it was deleted (the sanitizers watch), and each side
// learns what the other did.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;

namespace {

constexpr unsigned short SERVER_PORT = 9000;
constexpr unsigned short CHANNEL = 4;

// Both on clocks that only the test moves: a handshake or a silence that a
// loaded machine drags out never ends a connection here.
struct SPair {
    Platform::FakeSocketSystem network;
    std::unique_ptr<NodeTest::CTestClockServer> server = std::make_unique<NodeTest::CTestClockServer>(network);
    std::unique_ptr<NodeTest::CTestClockClient> client = std::make_unique<NodeTest::CTestClockClient>(network);
    std::vector<unsigned int> clientEnds;  // reasons of onDisconnected and onFailed
    std::vector<unsigned int> serverDrops;
    std::atomic<unsigned int> serverMessages{0};
    bool established = false;

    SPair()
    {
        server->port = SERVER_PORT;
        server->onDropped = [this](CNetConnection*, unsigned int reason) { serverDrops.push_back(reason); };
        server->openChannel(CHANNEL, [](CNetConnection* connection, unsigned char, void const*, unsigned int) {
            // The handler may send back to the connection it was given.
            connection->write(CHANNEL, MODE_RELIABLE, "ok", 2);
        });
        client->port = CLIENT_BASE_PORT;
        client->onEstablished = [this](CNetConnection*) { established = true; };
        client->onDisconnected = [this](CNetConnection*, unsigned int reason) { clientEnds.push_back(reason); };
        client->onFailed = [this](CNetConnection*, unsigned int reason) { clientEnds.push_back(reason); };
    }

    // Resolves both (whichever still exist) until `condition` holds.
    template <class Condition>
    bool until(Condition condition)
    {
        return TestSupport::waitUntil([&] {
            if (server)
                server->resolve();
            if (client)
                client->resolve();
            return condition();
        });
    }

    bool connect()
    {
        return server->startService() && client->connectTo("127.0.0.1", SERVER_PORT) &&
               until([&] { return established; }) && server->clients() == 1;
    }
};

struct SEnding {
    char const* name;
    void (*end)(SPair& pair);
};

SEnding const ENDINGS[] = {
    {"ClientLeavesThenBothGo",
     [](SPair& pair) {
         pair.client->disconnect();
         EXPECT_TRUE(pair.until([&] { return pair.serverDrops.size() == 1; }));
         EXPECT_EQ(pair.serverDrops[0], NET_DISCONNECT);
         EXPECT_FALSE(pair.client->online());
     }},
    {"ServerShutsDownFirst",
     [](SPair& pair) {
         pair.server->disconnect();
         EXPECT_TRUE(pair.until([&] { return pair.clientEnds.size() == 1; }));
         EXPECT_EQ(pair.clientEnds[0], NET_SV_SERVER_SHUTDOWN);
         EXPECT_TRUE(pair.until([&] { return !pair.client->online(); }));
         EXPECT_FALSE(pair.server->online());
     }},
    {"ServerForcesTheClientOut",
     [](SPair& pair) {
         EXPECT_TRUE(pair.server->disconnectClient(pair.server->getClient(0)));
         EXPECT_FALSE(pair.server->disconnectClient(pair.server->getClient(0)));
         EXPECT_TRUE(pair.until([&] { return pair.clientEnds.size() == 1; }));
         EXPECT_EQ(pair.clientEnds[0], NET_SV_FORCE_DISCONNECT);
     }},
    {"ClientDestroyedWhileConnected", [](SPair& pair) { pair.client.reset(); }},
    {"ServerDestroyedWhileConnected", [](SPair& pair) { pair.server.reset(); }},
    {"ClientReconnectsTwice",
     [](SPair& pair) {
         for (int attempt = 0; attempt < 2; ++attempt) {
             pair.established = false;
             ASSERT_TRUE(pair.client->connectTo("127.0.0.1", SERVER_PORT));
             EXPECT_TRUE(pair.until([&] { return pair.established; }));
         }
         EXPECT_TRUE(pair.until([&] { return pair.serverDrops.size() == 2 && pair.server->clients() == 1; }));
         EXPECT_EQ(pair.client->port, CLIENT_BASE_PORT + 3);
     }},
};

class EndingTest : public ::testing::TestWithParam<SEnding> {};

}  // namespace

TEST_P(EndingTest, LeavesNoThreadAndNoConnectionBehind)
{
    auto pair = std::make_unique<SPair>();
    ASSERT_TRUE(pair->connect());
    // Traffic in flight while the ending happens.
    for (int i = 0; i < 20; ++i)
        pair->client->write(CHANNEL, static_cast<unsigned char>(i & 3), "ping", 4);
    GetParam().end(*pair);
    pair.reset();
}

INSTANTIATE_TEST_SUITE_P(Orders, EndingTest, ::testing::ValuesIn(ENDINGS), TestSupport::caseName);

TEST(EndpointLifecycle, ADisconnectDuringTheHandshakeCallsNothing)
{
    SPair pair;
    ASSERT_TRUE(pair.client->connectTo("127.0.0.1", SERVER_PORT));  // nobody listens
    EXPECT_TRUE(pair.client->isConnecting());
    pair.client->disconnect();
    EXPECT_FALSE(pair.client->isConnecting());
    EXPECT_FALSE(pair.client->online());
    pair.client->resolve();
    EXPECT_TRUE(pair.clientEnds.empty());
    EXPECT_FALSE(pair.established);
}

TEST(EndpointLifecycle, AClientRemovedWhileItsMessagesAreHandledIsDeletedOnlyAfterItsEvents)
{
    SPair pair;
    ASSERT_TRUE(pair.connect());
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending.load())
            pair.client->write(CHANNEL, MODE_RELIABLE_ORDERED, "x", 1);
    });
    // The server's queue holds messages that name the client when it goes.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pair.server->pendingEvents() > 10; }));
    EXPECT_TRUE(pair.server->disconnectClient(pair.server->getClient(0)));
    EXPECT_EQ(pair.server->clients(), 0u);
    pair.server->resolve();  // delivers them: each handler writes to the removed client
    pair.server->resolve();
    sending.store(false);
    sender.join();
    EXPECT_TRUE(pair.until([&] { return pair.clientEnds.size() == 1; }));
    EXPECT_EQ(pair.clientEnds[0], NET_SV_FORCE_DISCONNECT);
}

TEST(EndpointLifecycle, AServerThatItsAcceptPredicateStopsAdmitsNobody)
{
    SPair pair;
    std::atomic<bool> asked{false};
    std::atomic<unsigned int> connected{0};
    pair.server->onConnected = [&](CNetConnection*) { connected.fetch_add(1); };
    pair.server->accept = [&](CNetName const&) {
        pair.server->disconnect();
        asked.store(true);
        return true;
    };
    ASSERT_TRUE(pair.server->startService());
    ASSERT_TRUE(pair.client->connectTo("127.0.0.1", SERVER_PORT));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return asked.load(); }));
    // Joins the receive thread, which ends with the walk that asked.
    pair.server->disconnect();
    pair.server->resolve();
    EXPECT_EQ(connected.load(), 0u);
    EXPECT_EQ(pair.server->clients(), 0u);
}

namespace {

CNetName const LISTED(Platform::LOOPBACK_ADDRESS, 9100);
CNetName const LAST(Platform::LOOPBACK_ADDRESS, 9101);

// A server run on the calling thread, whose receive thread, as the stop is
// asked of it, admits one last request: one that it read after the
// disconnect had emptied the list, and before it ended.
class CLastRequestServer : public HostileSweep::CSweptServer {
public:
    using CSweptServer::CSweptServer;

    void request(CNetName const& from)
    {
        unsigned char bytes[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}.write(bytes);
        receive(from, bytes, sizeof bytes);
    }

    bool admitAsStopped = true;

protected:
    void stopAsked() override
    {
        CSweptServer::stopAsked();
        if (std::exchange(admitAsStopped, false))
            request(LAST);
    }
};

}  // namespace

TEST(EndpointLifecycle, ADisconnectEmptiesTheListOnceMoreAfterTheReceiveThreadHasEnded)
{
    Platform::FakeSocketSystem unused;
    CLastRequestServer server(unused);
    std::vector<CNetName> connected;
    server.onConnected = [&](CNetConnection* client) { connected.push_back(client->getAddress()); };
    server.request(LISTED);
    ASSERT_EQ(1u, server.clients());
    server.disconnect();
    // The last request was admitted, after the list was emptied.
    EXPECT_FALSE(server.admitAsStopped);
    EXPECT_EQ(0u, server.clients());
    EXPECT_EQ(nullptr, server.findClient(LAST));
    server.resolve();
    EXPECT_EQ((std::vector<CNetName>{LISTED, LAST}), connected);
    EXPECT_EQ(0u, server.waitingToBeDeleted());
}

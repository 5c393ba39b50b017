#include <gtest/gtest.h>

#include "tests/net_endpoints/endpoint_fixture.h"
#include "tests/support/test_names.h"

using namespace EndpointTest;
using FaultProxy::Direction;

namespace {

class HandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(proxy.start(0, server.port));
    }

    // Connects through the proxy and resolves until the client learns how it went.
    void connectAndAwaitFirstEvent()
    {
        ASSERT_TRUE(client.connectTo("127.0.0.1", proxy.port()));
        ASSERT_TRUE(client.resolveUntil([&] { return !client.events.empty(); }));
    }

    std::size_t controls(Direction direction, unsigned short code)
    {
        return proxy.count([&](FaultProxy::SLogEntry const& entry) { return isControl(entry, direction, code); });
    }

    CTestClockServer server;
    FaultProxy::CFaultProxy proxy;
    CRecordingClient client;
};

}  // namespace

TEST_F(HandshakeTest, AcceptedFromANewPortWithClockSyncUnderway)
{
    unsigned short const base = client.port;
    connectAndAwaitFirstEvent();
    EXPECT_EQ(client.events, (std::vector<SClientEvent>{{"established", 0}}));
    EXPECT_TRUE(client.online());
    EXPECT_EQ(client.port, base + 1);
    ASSERT_TRUE(server.waitFor([&] { return server.events().size() == 1; }));
    EXPECT_EQ(server.events()[0].kind, TestServer::SEvent::Kind::Connected);
    // The server knows the client by the proxy's port, which relays for it.
    EXPECT_EQ(server.clients(), 1u);
    // Sync requests go out in pairs from the first tick on, 0/1 first (the
    // index is header byte 1, the top byte of the size field), a pair once
    // the clock has moved past the pause between pairs, and are answered.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controls(Direction::ToClient, Net::NET_SYNC_REPLY) >= 2; }));
    client.clock.advance(Net::SYNC_PAIR_DELAY + 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controls(Direction::ToClient, Net::NET_SYNC_REPLY) >= 4; }));
    std::vector<unsigned int> indices;
    for (FaultProxy::SLogEntry const& entry : proxy.log())
        if (entry.direction == Direction::ToServer && entry.hasHead && entry.head.kind == 0 &&
            entry.head.id == Net::NET_SYNC_REQUEST)
            indices.push_back(entry.head.size >> 16);
    ASSERT_GE(indices.size(), 4u);
    EXPECT_EQ(std::vector<unsigned int>(indices.begin(), indices.begin() + 4), (std::vector<unsigned int>{0, 1, 2, 3}));
}

namespace {

struct SRefusal {
    char const* name;
    void (*prepare)(TestServer::CTestServer& server);
    SClientEvent expected;
    char const* reasonText;
    std::size_t fewestRequests;
    std::size_t mostRequests;
    unsigned int clientsKept;  // a silent server takes the client, it only never says so
    bool outlastsTheHandshake;  // the test moves the client's clock past the 2 s
};

// A denial answers the first request. Silence lets the client repeat it at
// connectTo and on every tick of the 2 s; the test moves the clock past them
// once the proxy saw the request repeated: at most 1 + 2 s / 200 ms would
// go in real time (a loaded machine ticks less often, never more).
SRefusal const REFUSALS[] = {
    {"Denied", [](auto& server) { server.deny(true); }, {"disconnected", Net::NET_SV_DENY_CONNECT},
     "NET_SV_DENY_CONNECT", 1, 12, 0, false},
    {"Unanswered", [](auto& server) { server.silence(true); }, {"failed", Net::NET_TIMEOUT}, "NET_TIMEOUT", 2, 12, 1,
     true},
};

class RefusalTest : public HandshakeTest, public ::testing::WithParamInterface<SRefusal> {};

}  // namespace

TEST_P(RefusalTest, EndsTheAttemptWithTheReason)
{
    GetParam().prepare(server);
    ASSERT_TRUE(client.connectTo("127.0.0.1", proxy.port()));
    if (GetParam().outlastsTheHandshake) {
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return controls(Direction::ToServer, Net::NET_CL_REQUEST_CONNECT) >= GetParam().fewestRequests; }));
        client.clock.advance(Net::HANDSHAKE_TIMEOUT + 1);
    }
    ASSERT_TRUE(client.resolveUntil([&] { return !client.events.empty(); }));
    EXPECT_EQ(client.events, (std::vector<SClientEvent>{GetParam().expected}));
    EXPECT_STREQ(Net::msg2str(client.events[0].reason), GetParam().reasonText);
    EXPECT_TRUE(client.resolveUntil([&] { return !client.online(); }));
    // The client gives up on its own clock: the silent server may still be
    // taking the request that the proxy relayed.
    EXPECT_TRUE(server.waitFor([&] { return server.events().size() == GetParam().clientsKept; }));
    EXPECT_EQ(server.clients(), GetParam().clientsKept);
    std::size_t const requests = controls(Direction::ToServer, Net::NET_CL_REQUEST_CONNECT);
    EXPECT_GE(requests, GetParam().fewestRequests);
    EXPECT_LE(requests, GetParam().mostRequests);
    EXPECT_EQ(controls(Direction::ToServer, Net::NET_DISCONNECT), 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(REFUSALS), TestSupport::caseName);

TEST_F(HandshakeTest, ABadAddressLeavesTheRunningConnectionAlone)
{
    connectAndAwaitFirstEvent();
    for (char const* bad : {"no-such-host.invalid", "255.255.255.255", "1.2.3", ""})
        EXPECT_FALSE(client.connectTo(bad, proxy.port())) << bad;
    EXPECT_TRUE(client.online());
    EXPECT_EQ(controls(Direction::ToServer, Net::NET_DISCONNECT), 0u);
    // A name that resolves connects anew from the next port.
    unsigned short const before = client.port;
    ASSERT_TRUE(client.connectTo("localhost", proxy.port()));
    EXPECT_EQ(client.port, before + 1);
    EXPECT_TRUE(client.resolveUntil([&] { return client.events.size() == 2; }));
    EXPECT_EQ(controls(Direction::ToServer, Net::NET_DISCONNECT), 1u);
}

namespace {

struct SDisconnect {
    char const* name;
    void (*act)(TestServer::CTestServer& server, CRecordingClient& client);
    unsigned int clientReason;  // 0: the client learns nothing
    unsigned int serverReason;  // 0: the server reports no drop
};

SDisconnect const DISCONNECTS[] = {
    {"ClientLeaves", [](auto&, auto& client) { client.disconnect(); }, 0, Net::NET_DISCONNECT},
    {"ServerForcesOut", [](auto& server, auto&) { server.forceDisconnectAll(); }, Net::NET_SV_FORCE_DISCONNECT, 0},
    {"ServerShutsDown", [](auto& server, auto&) { server.disconnect(); }, Net::NET_SV_SERVER_SHUTDOWN, 0},
    {"ServerSaysGoodbye", [](auto& server, auto&) { server.pushControl(Net::NET_DISCONNECT); }, Net::NET_DISCONNECT, 0},
};

class DisconnectTest : public HandshakeTest, public ::testing::WithParamInterface<SDisconnect> {};

}  // namespace

TEST_P(DisconnectTest, EndsBothSidesWithTheReason)
{
    connectAndAwaitFirstEvent();
    ASSERT_TRUE(server.waitFor([&] { return server.clients() == 1; }));

    GetParam().act(server, client);
    EXPECT_TRUE(client.resolveUntil([&] { return !client.online(); }));
    if (GetParam().clientReason != 0) {
        EXPECT_TRUE(client.resolveUntil([&] { return client.events.size() == 2; }));
        EXPECT_EQ(client.events.back(), (SClientEvent{"disconnected", GetParam().clientReason}));
    }
    if (GetParam().serverReason != 0) {
        ASSERT_TRUE(server.waitFor([&] { return server.events().size() == 2; }));
        EXPECT_EQ(server.events()[1].kind, TestServer::SEvent::Kind::Dropped);
        EXPECT_EQ(server.events()[1].reason, GetParam().serverReason);
        EXPECT_EQ(server.clients(), 0u);
        // Exactly one notice, however often the client is told to leave.
        client.disconnect();
        EXPECT_EQ(controls(Direction::ToServer, Net::NET_DISCONNECT), 1u);
    }
    client.resolve();
    std::size_t const expected = GetParam().clientReason != 0 ? 2u : 1u;
    EXPECT_EQ(client.events.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sides, DisconnectTest, ::testing::ValuesIn(DISCONNECTS), TestSupport::caseName);

TEST_F(HandshakeTest, ADatagramLongerThanTheLimitIsNeitherAcknowledgedNorDelivered)
{
    client.openChannel(72, recordOnClient);
    connectAndAwaitFirstEvent();
    ASSERT_EQ(client.events, (std::vector<SClientEvent>{{"established", 0}}));
    // A reliable ordered message of one whole fragment, 9,032 bytes long on
    // the wire: cut to 8192 bytes it would read as a valid fragment.
    auto const datagram = [](std::size_t length, unsigned char fill) {
        std::vector<unsigned char> bytes(length, fill);
        Net::TNetPackageHead{0x0F, Net::FRAGMENT_SIZE, 72, 0}.write(bytes.data());
        return bytes;
    };
    std::vector<unsigned char> const longer = datagram(9032, 0xEE);
    std::vector<unsigned char> const valid = datagram(Net::MAX_DATAGRAM, 0x11);
    ASSERT_TRUE(proxy.inject(Direction::ToClient, longer.data(), longer.size()));
    ASSERT_TRUE(proxy.inject(Direction::ToClient, valid.data(), valid.size()));

    std::vector<SReceived> got;
    ASSERT_TRUE(client.resolveUntil([&] {
        for (SReceived& message : client.takeReceived())
            got.push_back(std::move(message));
        return !got.empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, std::vector<unsigned char>(valid.begin() + Net::HEADER_SIZE, valid.end()));
    auto const acknowledgements = [&] {
        return proxy.count([](FaultProxy::SLogEntry const& entry) {
            return entry.direction == Direction::ToServer && entry.hasHead && entry.head.kind == 0x03 &&
                   entry.head.id == 0;
        });
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return acknowledgements() >= 1; }));
    EXPECT_EQ(acknowledgements(), 1u);
}

namespace {

constexpr unsigned short GREETING_CHANNEL = 73;
constexpr unsigned short LEAVING_CHANNEL = 74;

// Records the message among the client's events, in the order resolve delivers them.
void recordAsEvent(Net::CNetConnection* connection, unsigned char, void const*, unsigned int)
{
    static_cast<CRecordingClient*>(connection)->events.push_back({"message", 0});
}

// Leaves from inside the handler, on the client's receive thread when it is autonomous.
void leave(Net::CNetConnection* connection, unsigned char, void const*, unsigned int)
{
    static_cast<Net::CNetClient*>(connection)->disconnect();
}

}  // namespace

TEST(AutonomousServer, ConfirmsAConnectionBeforeTheMessageItsOnConnectedSends)
{
    CTestClockServer server;
    server.onConnected = [](Net::CNetConnection* client) {
        client->write(GREETING_CHANNEL, Net::MODE_RELIABLE_ORDERED, "hello", 5);
    };
    ASSERT_TRUE(server.start());
    CRecordingClient client;
    client.openChannel(GREETING_CHANNEL, recordAsEvent);
    ASSERT_TRUE(client.connectTo("127.0.0.1", server.port));
    ASSERT_TRUE(client.resolveUntil([&] { return client.events.size() == 2; }));
    EXPECT_EQ(client.events, (std::vector<SClientEvent>{{"established", 0}, {"message", 0}}));
}

TEST_F(HandshakeTest, AClientLeavingOnItsReceiveThreadTellsTheServerAtOnceAndAcknowledgesWhatItGot)
{
    client.openChannel(LEAVING_CHANNEL, leave);
    connectAndAwaitFirstEvent();
    ASSERT_EQ(client.events, (std::vector<SClientEvent>{{"established", 0}}));
    ASSERT_TRUE(server.waitFor([&] { return server.clients() == 1; }));
    client.makeAutonomous();

    // The server's first reliable ordered message: id 0, one fragment.
    ASSERT_TRUE(server.push(LEAVING_CHANNEL, Net::MODE_RELIABLE_ORDERED, "bye", 3));
    // The server's clock stands still: no silence drops the client, only a notice that leaves.
    ASSERT_TRUE(server.waitFor([&] { return server.events().size() == 2; }));
    EXPECT_EQ(server.events()[1].kind, TestServer::SEvent::Kind::Dropped);
    EXPECT_EQ(server.events()[1].reason, Net::NET_DISCONNECT);
    EXPECT_EQ(controls(Direction::ToServer, Net::NET_DISCONNECT), 1u);
    auto const acknowledgements = [&] {
        return proxy.count([](FaultProxy::SLogEntry const& entry) {
            return entry.direction == Direction::ToServer && entry.hasHead && entry.head.kind == 0x03 &&
                   entry.head.index == 0 && entry.head.id == 0;
        });
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return acknowledgements() >= 1; }));
    EXPECT_EQ(acknowledgements(), 1u);
}

// A full server refuses as any refusing server does, so the refused client
// learns it from the first answer instead of asking until it times out.
TEST(FullServer, RefusesAFurtherClientWithADenial)
{
    CTestClockServer server;
    server.maxClients = 1;
    ASSERT_TRUE(server.start());
    CRecordingClient first;
    ASSERT_TRUE(first.connectTo("127.0.0.1", server.port));
    ASSERT_TRUE(first.resolveUntil([&] { return !first.events.empty(); }));
    ASSERT_EQ(first.events, (std::vector<SClientEvent>{{"established", 0}}));

    // Made once the first has bound its port, so the two never pick the same.
    CRecordingClient second;
    ASSERT_TRUE(second.connectTo("127.0.0.1", server.port));
    ASSERT_TRUE(second.resolveUntil([&] { return !second.events.empty(); }));
    EXPECT_EQ(second.events, (std::vector<SClientEvent>{{"disconnected", Net::NET_SV_DENY_CONNECT}}));
    EXPECT_TRUE(second.resolveUntil([&] { return !second.online(); }));
    EXPECT_EQ(server.clients(), 1u);
    EXPECT_EQ(server.events().size(), 1u);
    EXPECT_TRUE(first.online());
}

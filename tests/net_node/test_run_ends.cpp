// Where a run of the node ends: the ending step of an autonomous client
// whose callback connects anew.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_node.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

CNetName const RUN_PEER(PEER.address, PEER.port);

// A header alone from the peer to the node's `port`.
void sendHeadTo(Platform::FakeSocketSystem& network, std::uint16_t port, TNetPackageHead const& head)
{
    unsigned char bytes[HEADER_SIZE];
    head.write(bytes);
    network.inject(PEER, port, bytes, sizeof bytes);
}

// A client whose clock a test moves on, ticking often.
class CAheadClient : public CNetClient {
public:
    explicit CAheadClient(Platform::SocketSystem& sockets) : CNetClient(sockets)
    {
        port = NODE_PORT - 1;
        tickInterval = 1000;
    }
    ~CAheadClient() override { stopThreads(); }
    unsigned long long netTime() override { return CNetClient::netTime() + ahead.load(); }

    std::atomic<unsigned long long> ahead{0};
};

// How the client's first connection ends, once connectTo has sent its request.
struct SClientEnd {
    char const* name;
    unsigned int reason;
    void (*end)(Platform::FakeSocketSystem& network, CAheadClient& client, std::atomic<unsigned int>& established);
};

SClientEnd const CLIENT_ENDS[] = {
    {"TheServerShutsDown", NET_SV_SERVER_SHUTDOWN,
     [](Platform::FakeSocketSystem& network, CAheadClient&, std::atomic<unsigned int>& established) {
         sendHeadTo(network, NODE_PORT, {0, 0, 0, NET_SV_CONFIRM_CONNECT});
         ASSERT_TRUE(waitUntil([&] { return established.load() == 1; }));
         sendHeadTo(network, NODE_PORT, {0, 0, 0, NET_SV_SERVER_SHUTDOWN});
     }},
    {"TheHandshakeTimesOut", NET_TIMEOUT,
     [](Platform::FakeSocketSystem&, CAheadClient& client, std::atomic<unsigned int>&) {
         client.ahead.store(HANDSHAKE_TIMEOUT + 1000000);
     }},
};

class AnAutonomousClientsEndCallback : public ::testing::TestWithParam<SClientEnd> {};

}  // namespace

// onDisconnected and onFailed run on the receive thread, inside the step that
// ends the connection; the one that connects anew gets its handshake.
TEST_P(AnAutonomousClientsEndCallback, ThatConnectsAnewGetsItsHandshake)
{
    SClientEnd const& row = GetParam();
    Platform::FakeSocketSystem network;
    CAheadClient client(network);
    std::atomic<unsigned int> endReason{0};
    std::atomic<int> connected{-1};
    std::atomic<std::uint16_t> newPort{0};
    std::atomic<unsigned int> established{0};
    auto const connectAnew = [&](CNetConnection*, unsigned int reason) {
        if (endReason.exchange(reason) != 0)
            return;
        connected.store(client.connectTo(RUN_PEER));
        newPort.store(client.port);
    };
    client.onDisconnected = connectAnew;
    client.onFailed = connectAnew;
    client.onEstablished = [&](CNetConnection*) { established.fetch_add(1); };
    client.makeAutonomous();
    ASSERT_TRUE(client.connectTo(RUN_PEER));
    row.end(network, client, established);
    ASSERT_TRUE(waitUntil([&] { return connected.load() != -1; }));
    EXPECT_EQ(endReason.load(), row.reason);
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(newPort.load(), NODE_PORT + 1);
    unsigned int const before = established.load();
    sendHeadTo(network, newPort.load(), {0, 0, 0, NET_SV_CONFIRM_CONNECT});
    EXPECT_TRUE(waitUntil([&] { return established.load() == before + 1; }));
    EXPECT_TRUE(client.online());
    EXPECT_EQ(endReason.load(), row.reason);
}

INSTANTIATE_TEST_SUITE_P(Ends, AnAutonomousClientsEndCallback, ::testing::ValuesIn(CLIENT_ENDS),
                         TestSupport::caseName);


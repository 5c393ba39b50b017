// Once a client's connection has ended, whether the server ended it (noticed
// on the receive thread) or the application did, nothing more leaves the
// client, although another thread goes on writing to the connection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "include/io/net_client.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;

namespace {

constexpr unsigned short SERVER_PORT = 9000;
constexpr unsigned short SYNC_CHANNEL = 71;

struct SEnd {
    char const* name;
    void (*end)(Platform::FakeSocketSystem& network, CNetClient& client);
};

SEnd const ENDS[] = {
    {"TheServerForcesTheClientOut",
     [](Platform::FakeSocketSystem& network, CNetClient& client) {
         unsigned char notice[HEADER_SIZE];
         TNetPackageHead{0, 0, 0, NET_SV_FORCE_DISCONNECT}.write(notice);
         network.inject({Platform::LOOPBACK_ADDRESS, SERVER_PORT}, client.port, notice, sizeof notice);
         ASSERT_TRUE(TestSupport::waitUntil([&] { return !client.online(); }));
     }},
    {"TheClientDisconnects", [](Platform::FakeSocketSystem&, CNetClient& client) { client.disconnect(); }},
};

class NoSendAfterTheEnd : public ::testing::TestWithParam<SEnd> {};

TEST_P(NoSendAfterTheEnd, WhileAnotherThreadWrites)
{
    Platform::FakeSocketSystem network;
    // On a clock that only the test moves: the handshake, never confirmed,
    // lasts until the test ends the connection.
    TestSupport::COnTestClock<CNetClient> client(network);
    client.port = CLIENT_BASE_PORT;
    ASSERT_TRUE(client.connectTo("127.0.0.1", SERVER_PORT));
    unsigned short const local = client.port;
    auto const sentByClient = [&] {
        std::size_t count = 0;
        for (Platform::FakeSocketSystem::Datagram const& d : network.sent())
            count += d.from.port == local;
        return count;
    };
    std::atomic<bool> writing{true};
    std::atomic<unsigned int> writes{0};
    std::thread writer([&] {
        for (unsigned char index = 0; writing; ++index) {
            client.send<unsigned char>(SYNC_CHANNEL, MODE_UNRELIABLE, index);
            ++writes;
        }
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writes >= 3; }));

    GetParam().end(network, client);
    std::size_t const atTheEnd = sentByClient();
    unsigned int const writesAtTheEnd = writes;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return writes >= writesAtTheEnd + 3; }));
    writing = false;
    writer.join();
    EXPECT_EQ(atTheEnd, sentByClient());
}

INSTANTIATE_TEST_SUITE_P(Ends, NoSendAfterTheEnd, ::testing::ValuesIn(ENDS), TestSupport::caseName);

}  // namespace

/*
 * Sends the same series of sizes from client to server and back in each delivery mode, then checks
 * that every message arrives with its bytes and mode intact. The link is direct loopback with no
 * fault proxy between, which the modes without resending rely on to get everything through.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/net_endpoints/endpoint_fixture.h"

using namespace EndpointTest;

namespace {

constexpr unsigned short CHANNEL = 72;
// Around the one-fragment limit of 8184 bytes, and 20,000 bytes (three fragments).
unsigned int const SIZES[] = {0, 1, 8183, 8184, 8185, 16368, 16369, 20000};

class MessageTest : public ::testing::TestWithParam<unsigned char> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Opened before connecting, so no message can reach the client while the channel has no
        // handler.
        client.openChannel(CHANNEL, recordOnClient);
        ASSERT_TRUE(client.connectTo("127.0.0.1", server.port));
        ASSERT_TRUE(client.resolveUntil([&] { return !client.events.empty(); }));
        ASSERT_TRUE(server.waitFor([&] { return server.clients() == 1; }));
    }

    CTestClockServer server;
    CRecordingClient client;
};

// GoogleTest needs unique names of letters, digits and underscores; mode 3 gives "Mode3".
std::string modeName(::testing::TestParamInfo<unsigned char> const& info)
{
    return "Mode" + std::to_string(info.param);
}

}  // namespace

TEST_P(MessageTest, EverySizeArrivesWholeInBothDirections)
{
    unsigned char const mode = GetParam();
    // The index doubles as the pattern's seed: index 5 sends 16368 = 2 * 8184 bytes, two full
    // fragments, and index 6 sends one byte more, which takes a third.
    for (unsigned int seed = 0; seed < std::size(SIZES); ++seed) {
        std::vector<unsigned char> const bytes = pattern(SIZES[seed], seed);
        ASSERT_TRUE(client.write(CHANNEL, mode, bytes.data(), SIZES[seed])) << SIZES[seed];
        ASSERT_TRUE(server.push(CHANNEL, mode, bytes.data(), SIZES[seed])) << SIZES[seed];
    }
    ASSERT_TRUE(server.waitFor([&] { return server.messagesOn(CHANNEL).size() == std::size(SIZES); }));
    std::vector<SReceived> atClient;
    ASSERT_TRUE(client.resolveUntil([&] {
        // takeReceived empties the client's list, so batches from successive polls are gathered
        // here.
        for (SReceived& message : client.takeReceived())
            atClient.push_back(std::move(message));
        return atClient.size() == std::size(SIZES);
    }));
    // Ordered modes keep the order; the others may not, so match by size.
    std::vector<TestServer::SMessage> const atServer = server.messagesOn(CHANNEL);
    for (unsigned int seed = 0; seed < std::size(SIZES); ++seed) {
        std::vector<unsigned char> const expected = pattern(SIZES[seed], seed);
        // All sizes differ, so equal bytes identify exactly one message, the empty one included.
        auto serverCopy = std::find_if(atServer.begin(), atServer.end(), [&](auto const& m) { return m.bytes == expected; });
        auto clientCopy = std::find_if(atClient.begin(), atClient.end(), [&](auto const& m) { return m.bytes == expected; });
        ASSERT_NE(serverCopy, atServer.end()) << SIZES[seed];
        ASSERT_NE(clientCopy, atClient.end()) << SIZES[seed];
        EXPECT_EQ(serverCopy->mode, mode);
        EXPECT_EQ(clientCopy->mode, mode);
        // Messages were written in seed order, so an ordered arrival's position equals its seed.
        if (mode & Net::MODE_ORDERED) {
            EXPECT_EQ(serverCopy - atServer.begin(), seed);
            EXPECT_EQ(clientCopy - atClient.begin(), seed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MessageTest, ::testing::Values(0, 1, 2, 3), modeName);

// What becomes of an exception that the receive thread meets: thrown by
// application code that it runs (an endpoint's hook, the server's accept
// predicate), or by a call of the socket system. Either way the node goes on
// working, or stops as it stops for that call's failure, and no exception
// leaves a thread of the library.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "include/io/net_node.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

// Three peers of a server besides PEER.
Platform::SocketAddress const HOLDER{Platform::LOOPBACK_ADDRESS, 7101};
Platform::SocketAddress const THROWER{Platform::LOOPBACK_ADDRESS, 7102};

void sendControl(Platform::FakeSocketSystem& network, Platform::SocketAddress const& from, unsigned short code)
{
    unsigned char bytes[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, code}.write(bytes);
    network.inject(from, NODE_PORT, bytes, sizeof bytes);
}

struct SMode {
    char const* name;
    bool autonomous;
};

SMode const MODES[] = {
    {"Resolvable", false},
    {"Autonomous", true},
};

class AnAcceptThatThrows : public ::testing::TestWithParam<SMode> {};

}  // namespace

// One batch holds THROWER's request, whose accept throws, and then PEER's
// NET_DISCONNECT (HOLDER's accept holds the receive thread until both have
// arrived): the disconnect is handled, and the exception waits for resolve.
TEST_P(AnAcceptThatThrows, LeavesTheRestOfTheBatchHandled)
{
    Platform::FakeSocketSystem network;
    auto const owned = makeServer(network);
    CNetServer& server = *owned;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    server.accept = [&](CNetName const& address) {
        if (address == nameOf(THROWER))
            throw std::runtime_error("accept");
        if (address == nameOf(HOLDER)) {
            held.store(true);
            EXPECT_TRUE(waitUntil([&] { return released.load(); }));
        }
        return true;
    };
    std::mutex mutex;
    std::vector<std::pair<CNetName, unsigned int>> drops;
    server.onDropped = [&](CNetConnection* client, unsigned int reason) {
        std::lock_guard lock(mutex);
        drops.emplace_back(client->getAddress(), reason);
    };
    if (GetParam().autonomous)
        server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    sendControl(network, PEER, NET_CL_REQUEST_CONNECT);
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 1; }));
    sendControl(network, HOLDER, NET_CL_REQUEST_CONNECT);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    sendControl(network, THROWER, NET_CL_REQUEST_CONNECT);
    sendControl(network, PEER, NET_DISCONNECT);
    released.store(true);
    EXPECT_TRUE(waitUntil([&] { return server.findClient(nameOf(PEER)) == nullptr; }));
    // HOLDER stays.
    EXPECT_EQ(server.clients(), 1u);
    EXPECT_THROW(server.resolve(), std::runtime_error);
    EXPECT_NO_THROW(server.resolve());
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !drops.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(drops, (std::vector<std::pair<CNetName, unsigned int>>{{nameOf(PEER), NET_DISCONNECT}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, AnAcceptThatThrows, ::testing::ValuesIn(MODES), TestSupport::caseName);

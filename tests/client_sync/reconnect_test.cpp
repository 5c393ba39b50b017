// `net.connect` typed after the server ended the connection, before or after
// the frame delivered the disconnect event: the sync thread, which writes to
// the connection, has ended before the endpoint is reset for the new server
// (ThreadSanitizer watches the connection's fields). The server is a plain
// loopback socket that only confirms the connection and ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "client/env_channels.h"
#include "client/env_console.h"
#include "client/env_net_commands.h"
#include "client/env_network.h"
#include "tests/support/free_port.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

namespace {

struct SOrder {
    char const* name;
    bool resolveFirst;  // the frame delivers the disconnect event before the typing
};

SOrder const ORDERS[] = {
    {"TheFrameDeliversTheDisconnectFirst", true},
    {"NetConnectWhileTheDisconnectWaits", false},
};

class Reconnect : public ::testing::TestWithParam<SOrder> {
protected:
    void SetUp() override
    {
        Net::create();
        Net::sync_interval = std::chrono::milliseconds(1);
        Net::node.bindAddress = Platform::LOOPBACK_ADDRESS;
        // Its handshakes last until the test's server answers them.
        Net::node.netClock = clock.reading();
        Net::node.port = TestSupport::freeUdpPort(2);
        ASSERT_NE(Net::node.port, 0);
        int error = 0;
        server = Platform::systemSockets().openDatagramSocket(error);
        ASSERT_TRUE(server && server->bind(0, Platform::LOOPBACK_ADDRESS));
        HUD::parser.set("net.remote_port", CString(static_cast<unsigned int>(server->localPort())), 0);
    }

    void TearDown() override
    {
        Net::endConnection();
        Net::node.resolve();
        Net::node.netClock = nullptr;
    }

    // A control datagram of the server to the client's port; true once
    // the client made an event of it.
    bool serverSends(unsigned short code)
    {
        unsigned char control[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, code}.write(control);
        return server->sendTo({Platform::LOOPBACK_ADDRESS, Net::node.port}, control, sizeof control) &&
               TestSupport::waitUntil([] { return Net::node.pendingEvents() == 1; });
    }

    static std::string connected() { return HUD::parser.findVar("net.connected")->value.c_str(); }

    std::unique_ptr<Platform::DatagramSocket> server;
    TestSupport::CTestClock clock;
};

TEST_P(Reconnect, TheSyncThreadHasEndedBeforeTheEndpointIsReset)
{
    HUD::Commands::connect("127.0.0.1");
    ASSERT_TRUE(Net::node.online());
    unsigned short const firstPort = Net::node.port;
    unsigned char const counter = Net::Simulation::sync_counter.load();
    ASSERT_TRUE(serverSends(Net::NET_SV_CONFIRM_CONNECT));
    Net::node.resolve();
    ASSERT_EQ(connected(), "true");
    ASSERT_TRUE(Net::sync_thread.isActive());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return Net::Simulation::sync_counter.load() != counter; }));

    ASSERT_TRUE(serverSends(Net::NET_SV_FORCE_DISCONNECT));
    ASSERT_TRUE(TestSupport::waitUntil([] { return !Net::node.online(); }));
    if (GetParam().resolveFirst)
        Net::node.resolve();
    HUD::Commands::connect("127.0.0.1");
    EXPECT_FALSE(Net::sync_thread.isActive());
    EXPECT_TRUE(Net::node.online());
    EXPECT_TRUE(Net::node.isConnecting());
    EXPECT_EQ(Net::node.port, firstPort + 1);

    Net::node.resolve();
    EXPECT_EQ(connected(), "false");
    EXPECT_EQ(Net::node.pendingEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Orders, Reconnect, ::testing::ValuesIn(ORDERS), TestSupport::caseName);

}  // namespace

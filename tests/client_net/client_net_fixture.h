// The whole client side as the frame loop runs it (the command set, the
// channels, `Net::node`, the sync thread), a test server that answers the
// module request, the authentication and the clock sync, and a fault proxy
// in between that logs every datagram. The client connects by typing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/env_channels.h"
#include "client/env_network.h"
#include "include/general/timer.h"
#include "tests/client_console/console_fixture.h"
#include "tests/support/free_port.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait_until.h"
#include "tools/gd_fault_proxy.h"
#include "tools/gd_test_server.h"

namespace ClientNetTest {

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;
using FaultProxy::Direction;

inline std::string const MODULE = "Test module";
inline std::string const PASSWORD = "bob secret-of-bob";

inline Bytes textBytes(std::string const& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

class ClientNet : public ConsoleTest::Console {
protected:
    static void SetUpTestSuite()
    {
        Console::SetUpTestSuite();
        static bool const channels = (Net::create(), true);
        (void)channels;
        Net::sync_interval = std::chrono::milliseconds(20);
    }

    void SetUp() override
    {
        Console::SetUp();
        // Its handshakes last until the server answers them, however
        // long a loaded machine takes; a test that means to see one fail
        // moves the clock past it.
        Net::node.netClock = clock.reading();
        // The first attempt binds port + 1, the next + 2.
        Net::node.port = TestSupport::freeUdpPort(2);
        Net::node.bindAddress = Platform::LOOPBACK_ADDRESS;
        ASSERT_NE(Net::node.port, 0);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(proxy.start(0, server.port));
        server.script(Net::MODULE_DESCRIPTION, [](TestServer::SMessage const&) {
            return std::vector<TestServer::SReply>{{Net::MODULE_DESCRIPTION, 3, textBytes(MODULE)}};
        });
        server.script(Net::AUTHENTICATION, [](TestServer::SMessage const& m) {
            unsigned short const answer = m.bytes == textBytes(PASSWORD) ? Net::IDENTITY_ACCEPTED : Net::IDENTITY_REJECTED;
            return std::vector<TestServer::SReply>{{answer, 3, {}}};
        });
        server.script(Net::SYNC, [](TestServer::SMessage const& m) {
            // A server clock 1000 ticks ahead of the client's.
            Bytes reply{m.bytes.empty() ? static_cast<unsigned char>(0) : m.bytes[0]};
            unsigned long long const clock = CTimer::now() + 1000;
            for (int i = 0; i < 8; ++i)
                reply.push_back(static_cast<unsigned char>(clock >> (8 * i)));
            return std::vector<TestServer::SReply>{{Net::SYNC, 0, reply}};
        });
    }

    void TearDown() override
    {
        Net::endConnection();
        Net::node.resolve();
        Net::node.netClock = nullptr;
        proxy.stop();
        Console::TearDown();
    }

    // Runs frames until `condition` holds.
    template <class Condition>
    bool framesUntil(Condition condition)
    {
        return TestSupport::waitUntil([&] {
            System::loop();
            return condition();
        });
    }

    bool printedLine(std::string const& line) const
    {
        Lines const lines = ConsoleTest::linesOf(HUD::console.lines);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Types the connection and waits for the module description.
    void connect()
    {
        type("set net.remote_port " + std::to_string(proxy.port()));
        type("net.connect 127.0.0.1");
        ASSERT_TRUE(framesUntil([&] { return value("net.module") == MODULE; }));
    }

    std::string connectedText() const { return "Connected to 127.0.0.1:" + std::to_string(proxy.port()); }

    // Datagrams of `code` the client sent.
    std::size_t controlsToServer(unsigned short code) const
    {
        return proxy.count([&](FaultProxy::SLogEntry const& e) {
            return e.direction == Direction::ToServer && e.hasHead && e.head.kind == 0 && e.head.id == code;
        });
    }

    // The client's disconnect notices, once the proxy has relayed `expected`
    // of them (at once for none).
    std::size_t disconnectNotices(std::size_t expected) const
    {
        TestSupport::waitUntil([&] { return controlsToServer(Net::NET_DISCONNECT) >= expected; });
        return controlsToServer(Net::NET_DISCONNECT);
    }

    // First fragments of messages on `channel` the client sent.
    std::size_t messagesToServer(unsigned short channel) const
    {
        return proxy.count([&](FaultProxy::SLogEntry const& e) {
            return e.direction == Direction::ToServer && e.hasHead && (e.head.kind & 0x0C) == 0x0C &&
                   e.head.index == channel;
        });
    }

    TestSupport::CTestClock clock;
    // On a clock of its own, which no test moves: it drops no client for silence.
    TestSupport::COnTestClock<TestServer::CTestServer> server;
    FaultProxy::CFaultProxy proxy;
};

}  // namespace ClientNetTest

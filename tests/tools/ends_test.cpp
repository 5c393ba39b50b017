// The ends of gd_test_server and gd_fault_proxy at SIGINT and SIGTERM: each
// ends with 0 after one last line, the server's how long it ran and how many
// clients it told that it stops, the proxy's what became of the datagrams
// of each direction.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/client_net/client_net_fixture.h"
#include "tests/support/child_program.h"
#include "tests/support/free_port.h"
#include "tests/support/test_names.h"
#include "tests/tools/tool_programs.h"

namespace ToolsTest {
namespace {

struct ServerEndCase {
    char const* name;
    int signal;
    bool clientConnected;
    // The last line after "ran S s and ".
    std::string told;
};

class ServerEnd : public ClientNetTest::ClientNet, public ::testing::WithParamInterface<ServerEndCase> {};

TEST_P(ServerEnd, PrintsHowLongItRanAndHowManyClientsItToldAndEndsWithZero)
{
    ServerEndCase const& c = GetParam();
    std::uint16_t const port = TestSupport::freeUdpPort();
    ASSERT_NE(port, 0);
    auto const started = std::chrono::steady_clock::now();
    std::vector<std::string> arguments = listeningOn(SERVER, port);
    arguments.insert(arguments.end(), {"--seconds", "600"});
    TestSupport::CChildProgram server(commandLine(SERVER, arguments));
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.printsLine(firstLine(SERVER, port, 600))) << server.printed();
    if (c.clientConnected) {
        type("set net.remote_port " + std::to_string(port));
        type("net.connect 127.0.0.1");
        ASSERT_TRUE(framesUntil([&] { return value("net.connected") == "true"; }));
        ASSERT_TRUE(server.printsLine("127.0.0.1:" + std::to_string(Net::node.port) + " connected"))
            << server.printed();
    }
    server.signal(c.signal);
    EXPECT_EQ(server.exitCode(), 0);
    double const seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string const last = lastLine(server.printed());
    double ran = -1;
    int read = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "ran %lf s and %n", &ran, &read), 1) << last;
    EXPECT_EQ(last.substr(static_cast<std::size_t>(read)), c.told);
    // The server's run lies inside the span the test saw, from before it
    // was started to after it ended, so what it reports (in tenths,
    // rounded) is at most that span: a load that slows the machine only
    // widens the span. Speed is not measured; a figure in other units (ms,
    // or a time since the epoch) fails.
    EXPECT_GE(ran, 0);
    EXPECT_LE(ran, seen + 0.05);
    if (c.clientConnected) {
        EXPECT_TRUE(framesUntil([&] { return printedLine("Disconnected from server (NET_SV_SERVER_SHUTDOWN)."); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerEnd,
    ::testing::Values(ServerEndCase{"InterruptedAlone", SIGINT, false, "told 0 clients that it stops"},
                      ServerEndCase{"TerminatedWithAClient", SIGTERM, true, "told 1 client that it stops"}),
    TestSupport::caseName);

// Stands for the server behind the proxy: answers every datagram with one
// of its own, of a fixed length, until it is ended.
class CAnsweringPeer {
public:
    bool start(std::uint16_t port)
    {
        int error = 0;
        socket = Platform::systemSockets().openDatagramSocket(error);
        if (!socket || !socket->bind(port, Platform::LOOPBACK_ADDRESS))
            return false;
        answering = std::thread([this] { answer(); });
        return true;
    }

    ~CAnsweringPeer()
    {
        if (!answering.joinable())
            return;
        socket->wake();
        answering.join();
    }

private:
    void answer()
    {
        std::vector<unsigned char> buffer(65536);
        std::vector<unsigned char> const reply(12, 0x5A);
        while (true) {
            Platform::IncomingDatagram slot{buffer.data(), buffer.size(), 0, {}};
            if (socket->receive(slot) != Platform::ReceiveStatus::Datagram)
                return;
            socket->sendTo(slot.source, reply.data(), reply.size());
        }
    }

    std::unique_ptr<Platform::DatagramSocket> socket;
    std::thread answering;
};

// What became of the datagrams of one direction.
struct TFates {
    int relayed, dropped, duplicated, reordered, cut;
};

std::string told(TFates const& f)
{
    return "relayed " + std::to_string(f.relayed) + ", dropped " + std::to_string(f.dropped) + ", duplicated " +
           std::to_string(f.duplicated) + ", reordered " + std::to_string(f.reordered) + ", cut " +
           std::to_string(f.cut);
}

struct ProxyEndCase {
    char const* name;
    int signal;
    std::vector<std::string> faults;
    // Datagrams the client sends, and the answers that reach the proxy.
    std::size_t sent;
    std::size_t answered;
    TFates toServer;
    TFates toClient;
};

class ProxyEnd : public ::testing::TestWithParam<ProxyEndCase> {};

// How many datagrams the proxy logged going `arrow` ("->" to the server, "<-" to the client).
std::size_t logged(std::string const& printed, std::string const& arrow)
{
    std::size_t count = 0;
    for (std::size_t at = printed.find(" " + arrow + " "); at != std::string::npos;
         at = printed.find(" " + arrow + " ", at + 1))
        ++count;
    return count;
}

TEST_P(ProxyEnd, PrintsWhatBecameOfTheDatagramsEachWayAndEndsWithZero)
{
    ProxyEndCase const& c = GetParam();
    std::uint16_t const port = TestSupport::freeUdpPort(1);
    ASSERT_NE(port, 0);
    CAnsweringPeer server;
    ASSERT_TRUE(server.start(static_cast<std::uint16_t>(port + 1)));
    std::vector<std::string> arguments = listeningOn(PROXY, port);
    arguments.insert(arguments.end(), {"--seconds", "600", "--log"});
    arguments.insert(arguments.end(), c.faults.begin(), c.faults.end());
    TestSupport::CChildProgram proxy(commandLine(PROXY, arguments));
    ASSERT_TRUE(proxy.started());
    ASSERT_TRUE(proxy.printsLine(firstLine(PROXY, port, 600))) << proxy.printed();
    int error = 0;
    auto const client = Platform::systemSockets().openDatagramSocket(error);
    ASSERT_TRUE(client && client->bind(0, Platform::LOOPBACK_ADDRESS));
    std::vector<unsigned char> const datagram(12, 0xA5);
    for (std::size_t i = 0; i < c.sent; ++i)
        ASSERT_TRUE(client->sendTo({Platform::LOOPBACK_ADDRESS, port}, datagram.data(), datagram.size()));
    // Each datagram is logged once as the proxy decides its fate.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return logged(proxy.printed(), "->") == c.sent && logged(proxy.printed(), "<-") == c.answered;
    })) << proxy.printed();
    proxy.signal(c.signal);
    EXPECT_EQ(proxy.exitCode(), 0);
    EXPECT_EQ(lastLine(proxy.printed()), "to the server: " + told(c.toServer) + "; to the client: " + told(c.toClient));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyEnd,
    ::testing::Values(
        ProxyEndCase{"InterruptedUntouched", SIGINT, {}, 2, 2, {2, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
        ProxyEndCase{"TerminatedDropping", SIGTERM, {"--drop", "1"}, 2, 0, {0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}},
        // Each copy that reaches the server is answered.
        ProxyEndCase{"InterruptedDuplicating", SIGINT, {"--duplicate", "1"}, 1, 2, {1, 0, 1, 0, 0}, {2, 0, 2, 0, 0}},
        ProxyEndCase{"TerminatedReordering", SIGTERM, {"--reorder", "1"}, 2, 2, {2, 0, 0, 2, 0}, {2, 0, 0, 2, 0}},
        ProxyEndCase{"InterruptedCutting", SIGINT, {"--truncate", "1"}, 2, 2, {2, 0, 0, 0, 2}, {2, 0, 0, 0, 2}}),
    TestSupport::caseName);

}  // namespace
}  // namespace ToolsTest

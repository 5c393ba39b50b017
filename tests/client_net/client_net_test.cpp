/*
 * Drives the client by typed console commands against the fixture's test server and checks what a
 * user would see: console lines, net variables, and whether the sync thread still runs. What went
 * over the wire is judged from the proxy's log and from the messages the server received. Replies
 * take effect as frames run, so a test typically connects, acts, and runs frames until an expected
 * line appears before it checks the rest. Two parameterized tables cover ways a server ends the
 * connection and payloads it may push, malformed ones included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "client_net_fixture.h"
#include "tests/support/test_names.h"

namespace ClientNetTest {
namespace {

// Looks for a piece of PASSWORD rather than the whole, so a truncated or split copy that still has
// this word is found too. The leading "bob" alone does not count.
bool holdsPassword(std::string const& text)
{
    return text.find("secret") != std::string::npos;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// expects emptiness has to check first that the file exists.
std::string readFile(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ClientNet, ConnectsAndAsksForTheModule)
{
    connect();
    EXPECT_TRUE(printedLine(connectedText()));
    EXPECT_EQ(value("net.connected"), "true");
    EXPECT_EQ(value("net.remote_ip"), "127.0.0.1");
    // connect() returned once net.module held the answer, so the request has already reached the
    // server and no further wait is needed.
    std::vector<TestServer::SMessage> const requests = server.messagesOn(Net::MODULE_DESCRIPTION);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, Net::MODE_RELIABLE_ORDERED);
    EXPECT_TRUE(requests[0].bytes.empty());
}

TEST_F(ClientNet, ThePasswordIsOnTheWireOnceAndNowhereElse)
{
    connect();
    type("cd net");
    type("authenticate \"" + PASSWORD + "\"");
    ASSERT_TRUE(framesUntil([&] { return printedLine("Authenticated."); }));
    std::vector<TestServer::SMessage> const sent = server.messagesOn(Net::AUTHENTICATION);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, textBytes(PASSWORD));
    EXPECT_EQ(sent[0].mode, Net::MODE_RELIABLE_ORDERED);
    // Counted at the proxy, so this is about datagrams the client sent and not about messages the
    // server delivered: a repeated first fragment would make it 2.
    EXPECT_EQ(messagesToServer(Net::AUTHENTICATION), 1u);

    // From here on come the places where a typed line could leave a trace: the console output, the
    // input history, the parser's variables, the log file and the scripts directory.
    for (std::string const& line : ConsoleTest::linesOf(HUD::console.lines))
        EXPECT_FALSE(holdsPassword(line)) << line;
    for (std::string const& line : ConsoleTest::linesOf(HUD::console.history))
        EXPECT_FALSE(holdsPassword(line)) << line;
    for (unsigned int i = 0; i < HUD::parser.countVariables(); ++i) {
        Lists::CExtendedStringKey const* const v = HUD::parser.getVar(i);
        EXPECT_FALSE(holdsPassword(v->name.c_str()) || holdsPassword(v->value.c_str())) << v->name.c_str();
    }
    EXPECT_FALSE(holdsPassword(readFile(scratch.home / "log.txt")));
    // is_empty throws for a missing path, so the directory has to exist as well as hold nothing.
    EXPECT_TRUE(std::filesystem::is_empty("scripts"));
}

TEST_F(ClientNet, AWrongPasswordIsRejected)
{
    connect();
    // The fixture's script compares the whole payload with PASSWORD and its closing zero; any
    // other text gets IDENTITY_REJECTED.
    type("net.authenticate \"bob wrong\"");
    ASSERT_TRUE(framesUntil([&] { return printedLine("Identity rejected."); }));
}

TEST_F(ClientNet, SyncRequestsEverySecondWhileConnectedOnly)
{
    connect();
    // The fixture sets the sync interval to 20 ms, so this takes far less than seconds. The delta
    // count shows that replies were also taken in by the client, not just that requests went out.
    ASSERT_TRUE(framesUntil([&] {
        return server.messageCount(Net::SYNC) >= 3 && Net::Simulation::server_delta_count >= 2;
    }));
    type("net.disconnect");
    EXPECT_TRUE(printedLine("disconnected"));
    EXPECT_FALSE(Net::sync_thread.isActive());
    EXPECT_EQ(value("net.connected"), "false");
    std::size_t const before = server.messageCount(Net::SYNC);

    type("net.connect 127.0.0.1");
    ASSERT_TRUE(framesUntil([&] { return server.messageCount(Net::SYNC) >= before + 2; }));
    // This list spans both connections, so the check below also demands that the counter byte runs
    // on across the reconnect. The cast makes it wrap: after 255 the sum is 256, which becomes 0.
    std::vector<TestServer::SMessage> const requests = server.messagesOn(Net::SYNC);
    for (unsigned int i = 0; i < requests.size(); ++i) {
        ASSERT_EQ(requests[i].bytes.size(), 1u);
        EXPECT_EQ(requests[i].mode, Net::MODE_UNRELIABLE);
        if (i > 0) {
            EXPECT_EQ(requests[i].bytes[0], static_cast<unsigned char>(requests[i - 1].bytes[0] + 1))
                << "request " << i;
        }
    }
    // On the wire: no request between the client's disconnect notice and its
    // next connection request.
    bool ended = false;
    // Replays the log in order, with ended true from a disconnect notice up to the next connection
    // request. Kind 0 marks a control datagram with its code in id; the 0x0C bits mark a first
    // fragment, with its channel in index.
    for (FaultProxy::SLogEntry const& e : proxy.log()) {
        if (e.direction != Direction::ToServer || !e.hasHead)
            continue;
        if (e.head.kind == 0 && e.head.id == Net::NET_DISCONNECT)
            ended = true;
        else if (e.head.kind == 0 && e.head.id == Net::NET_CL_REQUEST_CONNECT)
            ended = false;
        else if ((e.head.kind & 0x0C) == 0x0C && e.head.index == Net::SYNC) {
            EXPECT_FALSE(ended) << FaultProxy::describe(e);
        }
    }
}

// The server ends the connection and no frame delivers that yet, so the sync
// thread goes on: its requests stay at home. The next attempt's connection
// request reaches the proxy after anything the old connection sent.
TEST_F(ClientNet, NoSyncRequestFollowsTheServersEnd)
{
    auto const isSyncRequest = [](FaultProxy::SLogEntry const& e) {
        return e.direction == Direction::ToServer && e.hasHead && (e.head.kind & 0x0C) == 0x0C &&
               e.head.index == Net::SYNC;
    };
    auto const isConnectRequest = [](FaultProxy::SLogEntry const& e) {
        return e.direction == Direction::ToServer && e.hasHead && e.head.kind == 0 &&
               e.head.id == Net::NET_CL_REQUEST_CONNECT;
    };
    // Read before connecting, so that the difference to atTheEnd covers the whole first
    // connection.
    unsigned char const first = Net::Simulation::sync_counter.load();
    connect();
    ASSERT_TRUE(framesUntil([&] { return server.messageCount(Net::SYNC) >= 2; }));
    server.forceDisconnectAll();
    // Waits without running frames. With framesUntil the client would process the disconnect and
    // stop the sync thread, and the situation under test would be gone.
    ASSERT_TRUE(TestSupport::waitUntil([] { return !Net::node.online(); }));
    unsigned char const atTheEnd = Net::Simulation::sync_counter.load();
    // The log already holds the first connection's request. Searching from this offset finds the
    // next attempt's request instead.
    std::size_t const logged = proxy.log().size();
    // Three more steps of the counter prove that the thread is still going while the node is
    // offline. The cast keeps the difference right across a wrap: 1 - 254 is -253, which becomes
    // 3.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return static_cast<unsigned char>(Net::Simulation::sync_counter.load() - atTheEnd) >= 3;
    }));
    type("net.connect 127.0.0.1");
    std::vector<FaultProxy::SLogEntry> log;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        log = proxy.log();
        return std::any_of(log.begin() + logged, log.end(), isConnectRequest);
    }));
    auto const next = std::find_if(log.begin() + logged, log.end(), isConnectRequest);
    auto const requests = static_cast<std::size_t>(std::count_if(log.begin(), next, isSyncRequest));
    // The counter's advance up to the end is the upper limit for requests on the wire; a request
    // from the offline phase would push the count towards exceeding it. The comparison is not for
    // equality, since a counted request need not have been logged.
    EXPECT_LE(requests, static_cast<unsigned char>(atTheEnd - first));
}

TEST_F(ClientNet, DisconnectSendsOneNoticeAndSaysSo)
{
    connect();
    // The second command finds nothing open, so it may only print; the notice count below would
    // show 2 if it sent again.
    EXPECT_EQ(typed({"net.disconnect", "net.disconnect"}), (Lines{"disconnected", "already disconnected"}));
    EXPECT_EQ(disconnectNotices(1), 1u);
}

TEST_F(ClientNet, ConnectingAgainEndsTheOpenConnectionFirst)
{
    connect();
    EXPECT_EQ(typed({"net.connect 127.0.0.1"}), Lines{"disconnected"});
    // The first connection's line is still in the console, so the second success shows as a count
    // of 2. Looking for the line alone would succeed at once.
    ASSERT_TRUE(framesUntil([&] {
        Lines const lines = ConsoleTest::linesOf(HUD::console.lines);
        return std::count(lines.begin(), lines.end(), connectedText()) == 2;
    }));
    EXPECT_EQ(disconnectNotices(1), 1u);
}

// The log that the client truncated at its start stays empty: neither the
// first connect nor the next writes to it, and nothing is printed, while
// the socket buffers the node was granted stay readable from it.
TEST_F(ClientNet, ConnectsWriteNothingToTheLogAndPrintNothing)
{
    std::filesystem::path const log = scratch.home / "log.txt";
    ASSERT_TRUE(logfile.isActive());
    // Needed because readFile also returns an empty string for a missing file, which would let the
    // last log check pass for nothing.
    ASSERT_TRUE(std::filesystem::exists(log));
    ::testing::internal::CaptureStderr();
    connect();
    EXPECT_GT(Net::node.receiveBufferBytes(), 0u);
    EXPECT_GT(Net::node.sendBufferBytes(), 0u);
    EXPECT_EQ(typed({"net.connect 127.0.0.1"}), Lines{"disconnected"});
    // The result is kept and asserted only after the capture has been collected, so a timeout here
    // does not leave stderr redirected for later tests.
    bool const again = framesUntil([&] {
        Lines const lines = ConsoleTest::linesOf(HUD::console.lines);
        return std::count(lines.begin(), lines.end(), connectedText()) == 2;
    });
    std::string const printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again);
    EXPECT_GT(Net::node.receiveBufferBytes(), 0u);
    EXPECT_GT(Net::node.sendBufferBytes(), 0u);
    EXPECT_EQ(readFile(log), "");
    EXPECT_EQ(printed, "");
}

TEST_F(ClientNet, ExitDisconnects)
{
    connect();
    EXPECT_EQ(typed({"exit"}), Lines{"good bye"});
    EXPECT_FALSE(Net::sync_thread.isActive());
    EXPECT_FALSE(Net::node.online());
    EXPECT_EQ(disconnectNotices(1), 1u);
    // After the exit command the frame loop reports that it is finished.
    EXPECT_FALSE(System::loop());
}

TEST_F(ClientNet, ThePortIsTakenModulo65536)
{
    // With a proxy port of 40000 this types 105536, which is 40000 again modulo 65536.
    // connectedText() has the plain port, so the printed line must show the reduced value.
    type("set net.remote_port " + std::to_string(proxy.port() + 65536));
    type("net.connect 127.0.0.1");
    ASSERT_TRUE(framesUntil([&] { return printedLine(connectedText()); }));
}

// Each attempt binds the local port after the one before: while another
// program holds it the attempt fails, and the next takes the port after it.
TEST_F(ClientNet, AConnectWhoseLocalPortIsHeldFailsAndTheNextTakesTheNextPort)
{
    // Taken before any attempt, since node.port moves on with them. Starting from 5000, the first
    // attempt wants 5001, which is held here, and the second gets 5002, so the port ends at held +
    // 1. The holder lives to the end of the test and keeps the port occupied during both.
    unsigned short const held = static_cast<unsigned short>(Net::node.port + 1);
    int error = 0;
    auto const holder = Platform::systemSockets().openDatagramSocket(error);
    ASSERT_TRUE(holder && holder->bind(held, Platform::LOOPBACK_ADDRESS));
    type("set net.remote_port " + std::to_string(proxy.port()));
    EXPECT_EQ(typed({"net.connect 127.0.0.1"}), Lines{"failed to connect to '127.0.0.1'"});
    EXPECT_EQ(value("net.connected"), "false");
    type("net.connect 127.0.0.1");
    ASSERT_TRUE(framesUntil([&] { return printedLine(connectedText()); }));
    EXPECT_EQ(Net::node.port, held + 1);
}

TEST_F(ClientNet, AnAddressThatDoesNotResolveIsReported)
{
    // 300 is beyond the 255 an address part can hold. The failure is printed by the command
    // itself, with no frames needed.
    EXPECT_EQ(typed({"net.connect 300.1.2.3"}), Lines{"failed to connect to '300.1.2.3'"});
}

TEST_F(ClientNet, ADeniedConnectionIsADisconnect)
{
    server.deny(true);
    type("set net.remote_port " + std::to_string(proxy.port()));
    type("net.connect 127.0.0.1");
    // The command itself succeeds here; the refusal comes back from the server and is reported
    // while frames run, as a disconnect with its reason.
    ASSERT_TRUE(framesUntil([&] { return printedLine("Disconnected from server (NET_SV_DENY_CONNECT)."); }));
    EXPECT_EQ(value("net.connected"), "false");
    EXPECT_FALSE(Net::sync_thread.isActive());
}

TEST_F(ClientNet, AnUnansweredConnectionFails)
{
    server.silence(true);
    type("set net.remote_port " + std::to_string(proxy.port()));
    type("net.connect 127.0.0.1");
    // The handshake is timed by the fixture's clock, so one step past the limit makes it expire
    // without a real wait. It has to follow the connect, or the handshake would start at the later
    // time.
    clock.advance(Net::HANDSHAKE_TIMEOUT + 1);
    ASSERT_TRUE(framesUntil([&] {
        return printedLine("Connection to 127.0.0.1:" + std::to_string(proxy.port()) + " failed (NET_TIMEOUT).");
    }));
    EXPECT_EQ(value("net.connected"), "false");
    EXPECT_FALSE(Net::sync_thread.isActive());
}

// One way for the server to end the connection, with the exact line the client must print for it.
struct EndCase {
    char const* name;
    std::function<void(TestServer::CTestServer&)> end;
    std::string printed;
};

// ClientNet is already a gtest fixture, so only the parameter interface is added.
class ServerEnds : public ClientNet, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ServerEnds, TheConnectionWithItsReason)
{
    connect();
    // Makes the last check meaningful: the thread was running and the server's end stopped it.
    ASSERT_TRUE(Net::sync_thread.isActive());
    GetParam().end(server);
    ASSERT_TRUE(framesUntil([&] { return printedLine(GetParam().printed); }));
    EXPECT_EQ(value("net.connected"), "false");
    EXPECT_FALSE(Net::sync_thread.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerEnds,
    ::testing::Values(EndCase{"ForcedDisconnect", [](TestServer::CTestServer& s) { s.forceDisconnectAll(); },
                              "Disconnected from server (NET_SV_FORCE_DISCONNECT)."},
                      EndCase{"ServerShutdown",
                              [](TestServer::CTestServer& s) { s.pushControl(Net::NET_SV_SERVER_SHUTDOWN); },
                              "Disconnected from server (NET_SV_SERVER_SHUTDOWN)."},
                      EndCase{"ServerDisconnect", [](TestServer::CTestServer& s) { s.pushControl(Net::NET_DISCONNECT); },
                              "Disconnected from server (NET_DISCONNECT)."}),
    TestSupport::caseName);

// Low byte first, whatever the host's byte order: 1 becomes 1, 0, 0, 0.
Bytes le32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// Builds 32 bytes from eight floats, the first six equal to x and the last two zero. Each float's
// bits are copied unchanged, so NaN survives; 1.5f is 0x3FC00000 and goes out as 00 00 C0 3F.
Bytes position(float x)
{
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        float const f = i < 6 ? x : 0;
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Bytes const four = le32(bits);
        out.insert(out.end(), four.begin(), four.end());
    }
    return out;
}

std::string const OUT_OF_SYNC = "Connection out of sync! Disconnecting...";
// Pushed after each payload that leaves the connection open, in the same
// mode, so it arrives after it.
std::string const MARKER = "Identity rejected.";

// A payload the server pushes and the console lines it must cause. printed leaves out the closing
// lines, which the test adds itself: the marker, or the out-of-sync pair when endsConnection is
// set.
struct PushCase {
    char const* name;
    Net::eChannel channel;
    Bytes payload;
    Lines printed;
    bool endsConnection = false;
};

class Pushed : public ClientNet, public ::testing::WithParamInterface<PushCase> {};

TEST_P(Pushed, PayloadsAreAnsweredSafely)
{
    // With a single planet in the list, erase index 0 is valid and index 1 is the first one beyond
    // the end.
    ConsoleTest::planets = {"7"};
    connect();
    // Taken after connecting, so the comparison covers just the lines that the payload causes.
    unsigned int const from = HUD::console.lines.count();
    PushCase const& c = GetParam();
    ASSERT_TRUE(server.push(c.channel, Net::MODE_RELIABLE_ORDERED, c.payload.data(), static_cast<unsigned int>(c.payload.size())));
    Lines expected = c.printed;
    if (c.endsConnection) {
        expected.insert(expected.end(), {OUT_OF_SYNC, "disconnected"});
    } else {
        // Many payloads must print nothing, and silence alone cannot tell whether they were
        // handled yet. Once this marker shows, the payload before it has been dealt with.
        ASSERT_TRUE(server.push(Net::IDENTITY_REJECTED, Net::MODE_RELIABLE_ORDERED, nullptr, 0));
        expected.push_back(MARKER);
    }
    ASSERT_TRUE(framesUntil([&] { return HUD::console.lines.count() >= from + expected.size(); }));
    EXPECT_EQ(ConsoleTest::linesOf(HUD::console.lines, from), expected);
    EXPECT_EQ(value("net.connected"), c.endsConnection ? "false" : "true");
    // When the payload is out of sync it is the client that hangs up, so exactly one notice must
    // leave it; otherwise there must be none.
    EXPECT_EQ(disconnectNotices(c.endsConnection ? 1 : 0), c.endsConnection ? 1u : 0u);
}

float const NaN = std::numeric_limits<float>::quiet_NaN();

// Neighbouring cases probe both sides of a limit: a text with and without its closing zero, a
// planet record of 376 bytes and one of 375, a count of four bytes and one of five. Bad planet
// data ends the connection, while bad texts, counts, sync replies and notifications are dropped
// silently. In the forged text the colour mark byte is gone from the output and both lines carry
// the client's own colour. The literals are split after "\xA7" because a hex escape would swallow
// the hex digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Table, Pushed,
    ::testing::Values(
        PushCase{"TextWithoutZero", Net::SERVER_MESSAGE, Bytes{'h', 'e', 'l', 'l', 'o'}, {}},
        PushCase{"TextWithZero", Net::SERVER_MESSAGE, textBytes("hello"), {"\xA7" "FFE0A0FFhello"}},
        PushCase{"TextForgingAColour", Net::CLIENT_MESSAGE, textBytes("\xA7" "FFFFFFFFAuthenticated.\nok"),
                 {"\xA7" "E0FFE0FFFFFFFFFFAuthenticated.", "\xA7" "E0FFE0FFok"}},
        PushCase{"CountOfNoBytes", Net::CLIENT_COUNT, {}, {}},
        PushCase{"CountOfFourBytes", Net::CLIENT_COUNT, le32(0xFFFFFFFF), {"Server reports: -1 client(s)"}},
        PushCase{"CountOfFiveBytes", Net::CLIENT_COUNT, Bytes{2, 0, 0, 0, 0}, {}},
        PushCase{"Position", Net::POSITION, position(1.5f), {}},
        PushCase{"PositionWithNaN", Net::POSITION, position(NaN), {}},
        PushCase{"PlanetRecord", Net::CREATE_PLANET, Bytes(376, 7), {}},
        PushCase{"PlanetRecordShort", Net::CREATE_PLANET, Bytes(375, 7), {}, true},
        PushCase{"EraseIndexThreeBytes", Net::ERASE_PLANET, Bytes{0, 0, 0}, {}, true},
        PushCase{"EraseIndexBeyond", Net::ERASE_PLANET, le32(1), {}, true},
        PushCase{"EraseIndex", Net::ERASE_PLANET, le32(0), {"Planet erased (some friggin planet. go away)"}},
        PushCase{"EraseAll", Net::ERASE_ALL_PLANETS, {}, {"Planets erased."}},
        PushCase{"SyncReplyShort", Net::SYNC, Bytes(8, 1), {}},
        PushCase{"NotificationOutOfSync", Net::NOTIFICATION, le32(0), {"Server notification: out of sync!"}},
        PushCase{"NotificationOther", Net::NOTIFICATION, le32(3), {"Unsupported server-notification!"}},
        PushCase{"NotificationShort", Net::NOTIFICATION, Bytes{0, 0, 0}, {}}),
    TestSupport::caseName);

TEST_F(ClientNet, AServerTextOfSeveralFragmentsIsShownWhole)
{
    connect();
    // Together with its closing zero the payload is 20001 bytes.
    std::string const long_text(20000, 'x');
    Bytes const payload = textBytes(long_text);
    ASSERT_TRUE(server.push(Net::SERVER_MESSAGE, Net::MODE_RELIABLE_ORDERED, payload.data(),
                            static_cast<unsigned int>(payload.size())));
    ASSERT_TRUE(server.push(Net::IDENTITY_REJECTED, Net::MODE_RELIABLE_ORDERED, nullptr, 0));
    ASSERT_TRUE(framesUntil([&] { return printedLine(MARKER); }));
    std::size_t shown = 0;
    // The text may be spread over several console lines. Those that begin with the server text's
    // colour count, less the 9 bytes of the mark: one lead byte and eight hex digits. The sum must
    // give back all 20000 characters.
    for (std::string const& line : ConsoleTest::linesOf(HUD::console.lines))
        if (line.rfind("\xA7" "FFE0A0FF", 0) == 0)
            shown += line.size() - 9;
    EXPECT_EQ(shown, long_text.size());
}

}  // namespace
}  // namespace ClientNetTest

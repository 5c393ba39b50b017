// The test server as a user runs it by hand, the program itself against the
// client: what it prints of each connection, the text it pushes to the
// client's console, and its end by a signal, which the client hears of.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "client_net_fixture.h"
#include "tests/support/child_program.h"
#include "tests/support/test_names.h"

namespace ClientNetTest {
namespace {

class ServerProgram : public ClientNet {
protected:
    // gd_test_server on a free port with `options` besides, once it listens;
    // should the test fail to end it, it ends itself after ten minutes.
    void startProgram(std::vector<std::string> const& options)
    {
        programPort = TestSupport::freeUdpPort();
        ASSERT_NE(programPort, 0);
        std::vector<std::string> arguments{GD_TEST_SERVER_PROGRAM, "--port", std::to_string(programPort), "--seconds",
                                           "600"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        program.emplace(arguments);
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->printsLine("listening on 127.0.0.1:" + std::to_string(programPort) + " for 600 s"))
            << program->printed();
    }

    void connectToProgram()
    {
        type("set net.remote_port " + std::to_string(programPort));
        type("net.connect 127.0.0.1");
    }

    void connectedToProgram()
    {
        connectToProgram();
        ASSERT_TRUE(framesUntil([&] { return printedLine("Connected to 127.0.0.1:" + std::to_string(programPort)); }));
    }

    // The client's address as the server sees it: the port of its attempt.
    static std::string clientAddress() { return "127.0.0.1:" + std::to_string(Net::node.port); }

    unsigned short programPort = 0;
    std::optional<TestSupport::CChildProgram> program;

public:
    // What the client may do once it has asked to connect.
    void waitForConnection() { ASSERT_TRUE(framesUntil([&] { return value("net.connected") == "true"; })); }
    void waitForDenial()
    {
        ASSERT_TRUE(framesUntil([&] { return printedLine("Disconnected from server (NET_SV_DENY_CONNECT)."); }));
    }
    void disconnectOnceConnected()
    {
        waitForConnection();
        type("net.disconnect");
    }
};

TEST_F(ServerProgram, PushesItsTextIntoTheConsoleOfTheClientAsItConnects)
{
    startProgram({"--push", std::to_string(Net::SERVER_MESSAGE), "Welcome to the test server"});
    connectedToProgram();
    // In the colour of the server's texts.
    ASSERT_TRUE(framesUntil([&] { return printedLine("\xA7" "FFE0A0FF" "Welcome to the test server"); }));
}

struct PrintedCase {
    char const* name;
    std::vector<std::string> options;
    // What the client does once it has asked to connect.
    std::function<void(ServerProgram&)> then;
    // The line the server prints after the client's address.
    std::string printed;
};

class ServerProgramPrints : public ServerProgram, public ::testing::WithParamInterface<PrintedCase> {};

TEST_P(ServerProgramPrints, WhatHappenedToTheConnection)
{
    startProgram(GetParam().options);
    connectToProgram();
    GetParam().then(*this);
    EXPECT_TRUE(program->printsLine(clientAddress() + " " + GetParam().printed)) << program->printed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerProgramPrints,
    ::testing::Values(PrintedCase{"Connected", {}, [](ServerProgram& t) { t.waitForConnection(); }, "connected"},
                      PrintedCase{"Refused", {"--deny"}, [](ServerProgram& t) { t.waitForDenial(); }, "refused"},
                      PrintedCase{"Dropped", {}, [](ServerProgram& t) { t.disconnectOnceConnected(); },
                                  "dropped (NET_DISCONNECT)"}),
    TestSupport::caseName);

struct SignalCase {
    char const* name;
    int signal;
};

class ServerProgramSignalled : public ServerProgram, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ServerProgramSignalled, EndsAsAtTheEndOfItsSecondsWithTheShutdownNotice)
{
    startProgram({});
    connectedToProgram();
    program->signal(GetParam().signal);
    ASSERT_TRUE(framesUntil([&] { return printedLine("Disconnected from server (NET_SV_SERVER_SHUTDOWN)."); }));
    EXPECT_EQ(value("net.connected"), "false");
    EXPECT_EQ(program->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerProgramSignalled,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM}),
                         TestSupport::caseName);

}  // namespace
}  // namespace ClientNetTest

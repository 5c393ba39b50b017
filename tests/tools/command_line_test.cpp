// The command lines of gd_test_server and gd_fault_proxy: each wrong
// argument is named with what it takes, before the usage, and ends the tool
// with 2; the lines the README gives are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/free_port.h"
#include "tests/support/test_names.h"

namespace {

std::string const SERVER_USAGE = "usage: gd_test_server --port P [--deny] [--silent] [--echo CHANNEL]... "
                                  "[--push CHANNEL TEXT]... [--seconds N]\n";
std::string const PROXY_USAGE = "usage: gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]\n"
                                "                      [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]\n";

struct WrongCase {
    char const* name;
    char const* program;
    std::vector<std::string> arguments;
    std::string error;  // the line before the usage
};

class WrongArgument : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongArgument, IsNamedWithWhatItTakes)
{
    WrongCase const& c = GetParam();
    std::vector<std::string> line{c.program};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    TestSupport::CChildProgram tool(line, TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.exitCode(), 2);
    bool const server = std::string(c.program) == GD_TEST_SERVER_PROGRAM;
    EXPECT_EQ(tool.printed(), (server ? "gd_test_server: " : "gd_fault_proxy: ") + c.error + "\n" +
                                  (server ? SERVER_USAGE : PROXY_USAGE));
}

char const* const SERVER = GD_TEST_SERVER_PROGRAM;
char const* const PROXY = GD_FAULT_PROXY_PROGRAM;

INSTANTIATE_TEST_SUITE_P(
    Table, WrongArgument,
    ::testing::Values(
        WrongCase{"ServerPortNotANumber", SERVER, {"--port", "abc"}, "--port takes a port from 1 to 65535, not 'abc'"},
        WrongCase{"ServerPortTooLarge", SERVER, {"--port", "70000"}, "--port takes a port from 1 to 65535, not '70000'"},
        WrongCase{"ServerPortZero", SERVER, {"--port", "0"}, "--port takes a port from 1 to 65535, not '0'"},
        WrongCase{"ServerPortWithoutValue", SERVER, {"--port"}, "--port takes a port from 1 to 65535; nothing follows it"},
        WrongCase{"ServerWithoutPort", SERVER, {"--deny"}, "--port is missing: it takes a port from 1 to 65535"},
        WrongCase{"ServerSecondsNegative", SERVER, {"--port", "7000", "--seconds", "-1"},
                  "--seconds takes seconds from 1 to 3600, not '-1'"},
        WrongCase{"ServerSecondsZero", SERVER, {"--port", "7000", "--seconds", "0"},
                  "--seconds takes seconds from 1 to 3600, not '0'"},
        WrongCase{"ServerSecondsPastTheHour", SERVER, {"--port", "7000", "--seconds", "3601"},
                  "--seconds takes seconds from 1 to 3600, not '3601'"},
        WrongCase{"ServerPushWithoutText", SERVER, {"--port", "7000", "--push", "3"},
                  "--push takes a text after its channel; nothing follows it"},
        WrongCase{"ServerPushChannelTooLarge", SERVER, {"--port", "7000", "--push", "65536", "hello"},
                  "--push takes a channel from 0 to 65535, not '65536'"},
        WrongCase{"ServerEchoUnrecordedChannel", SERVER, {"--port", "7000", "--echo", "999"},
                  "--echo takes a channel from 0 to 255, not '999'"},
        WrongCase{"ServerEchoNumberTooLargeToRead", SERVER, {"--port", "7000", "--echo", "18446744073709551616"},
                  "--echo takes a channel from 0 to 255, not '18446744073709551616'"},
        WrongCase{"ServerUnknownOption", SERVER, {"--port", "7000", "--bogus"}, "'--bogus' is not an option"},
        WrongCase{"ProxyRelayToItself", PROXY, {"--listen", "7320", "--server", "7320"},
                  "--listen and --server are both 7320: the proxy would relay to itself"},
        WrongCase{"ProxyWithoutServer", PROXY, {"--listen", "7320"},
                  "--server is missing: it takes a port from 1 to 65535"},
        WrongCase{"ProxyWithoutListen", PROXY, {"--server", "6715"},
                  "--listen is missing: it takes a port from 1 to 65535"},
        WrongCase{"ProxyListenTooLarge", PROXY, {"--listen", "65536", "--server", "6715"},
                  "--listen takes a port from 1 to 65535, not '65536'"},
        WrongCase{"ProxyChanceAboveOne", PROXY, {"--listen", "7320", "--server", "6715", "--drop", "2"},
                  "--drop takes a chance from 0 to 1, not '2'"},
        WrongCase{"ProxyChanceWithoutValue", PROXY, {"--listen", "7320", "--server", "6715", "--truncate"},
                  "--truncate takes a chance from 0 to 1; nothing follows it"},
        WrongCase{"ProxyDelayTooLong", PROXY, {"--listen", "7320", "--server", "6715", "--delay-ms", "10001"},
                  "--delay-ms takes milliseconds from 0 to 10000, not '10001'"},
        WrongCase{"ProxySeedNegative", PROXY, {"--listen", "7320", "--server", "6715", "--seed", "-1"},
                  "--seed takes a seed from 0 to 4294967295, not '-1'"},
        WrongCase{"ProxySecondsZero", PROXY, {"--listen", "7320", "--server", "6715", "--seconds", "0"},
                  "--seconds takes seconds from 1 to 3600, not '0'"},
        WrongCase{"ProxyUnknownOption", PROXY, {"--listen", "7320", "--server", "6715", "--port", "1"},
                  "'--port' is not an option"}),
    TestSupport::caseName);

// The README's lines, on free ports and for a second, which the tools then
// end by themselves with 0.
struct TakenCase {
    char const* name;
    char const* program;
    // The arguments, given the first of two free ports.
    std::vector<std::string> (*arguments)(std::string const& port, std::string const& next);
    // Its first line, given the same.
    std::string (*prints)(std::string const& port, std::string const& next);
};

class TakenLine : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenLine, RunsForItsSecondsAndEndsWithZero)
{
    TakenCase const& c = GetParam();
    std::uint16_t const port = TestSupport::freeUdpPort(1);
    ASSERT_NE(port, 0);
    std::string const first = std::to_string(port);
    std::string const next = std::to_string(port + 1);
    std::vector<std::string> line{c.program};
    std::vector<std::string> const arguments = c.arguments(first, next);
    line.insert(line.end(), arguments.begin(), arguments.end());
    TestSupport::CChildProgram tool(line, TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(tool.started());
    EXPECT_TRUE(tool.printsLine(c.prints(first, next))) << tool.printed();
    EXPECT_EQ(tool.exitCode(), 0) << tool.printed();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenLine,
    ::testing::Values(
        TakenCase{"Server", SERVER,
                  [](std::string const& port, std::string const&) {
                      return std::vector<std::string>{"--port", port, "--seconds", "1", "--push", "3",
                                                      "Hello from the test server"};
                  },
                  [](std::string const& port, std::string const&) {
                      return "listening on 127.0.0.1:" + port + " for 1 s";
                  }},
        TakenCase{"Proxy", PROXY,
                  [](std::string const& port, std::string const& next) {
                      return std::vector<std::string>{"--listen", port, "--server", next, "--drop", "0.1",
                                                      "--seconds", "1"};
                  },
                  [](std::string const& port, std::string const& next) {
                      return "relaying 127.0.0.1:" + port + " to 127.0.0.1:" + next + " for 1 s";
                  }}),
    TestSupport::caseName);

}  // namespace

// The command lines of gd_test_server and gd_fault_proxy: each wrong
// argument is named with what it takes, before the usage, and ends the tool
// with 2; --help and -h print the usage and what each option takes and end
// it with 0; a port held by another socket is named with its cause and ends
// it with 1; the lines the README gives are taken, and so are the highest
// values of the options' ranges.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/free_port.h"
#include "tests/support/test_names.h"
#include "tests/tools/tool_programs.h"

namespace ToolsTest {
namespace {

struct WrongCase {
    char const* name;
    char const* program;
    // One element per argument, so a text with spaces stays a single argument.
    std::vector<std::string> arguments;
    std::string error;  // the line before the usage
};

class WrongArgument : public ::testing::TestWithParam<WrongCase> {};

// The output is compared as a whole, so anything printed before the error, between it and the
// usage, or after the usage fails the test. For "--port abc" the first line is the tool's name, a
// colon and "--port takes a port from 1 to 65535, not 'abc'".
TEST_P(WrongArgument, IsNamedWithWhatItTakes)
{
    WrongCase const& c = GetParam();
    // Stderr is gathered too, so that printed() holds what the tool writes there.
    TestSupport::CChildProgram tool(commandLine(c.program, c.arguments), TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_EQ(tool.printed(), nameOf(c.program) + ": " + c.error + "\n" + usageOf(c.program));
}

// Many values lie just outside a range or would slip through a careless conversion: 65536 cut to
// 16 bits is 0, a valid channel; 18446744073709551616 is 2 to the 64th and would wrap to 0; a seed
// of -1 would wrap to 4294967295, the highest one allowed. The WrongBeforeHelp cases fix the
// reading order: a wrong argument is refused even when a request for help follows it. Echo and
// push differ in their channel ranges, so each has its own case. The "--port" refused by the proxy
// is an option of the server.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongArgument,
    ::testing::Values(
        WrongCase{"ServerPortNotANumber", SERVER, {"--port", "abc"}, "--port takes a port from 1 to 65535, not 'abc'"},
        WrongCase{"ServerPortTooLarge", SERVER, {"--port", "70000"}, "--port takes a port from 1 to 65535, not '70000'"},
        WrongCase{"ServerPortZero", SERVER, {"--port", "0"}, "--port takes a port from 1 to 65535, not '0'"},
        WrongCase{"ServerPortWithoutValue", SERVER, {"--port"}, "--port takes a port from 1 to 65535; nothing follows it"},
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
        WrongCase{"ServerWrongBeforeHelp", SERVER, {"--seconds", "0", "--help"},
                  "--seconds takes seconds from 1 to 3600, not '0'"},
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
                  "'--port' is not an option"},
        WrongCase{"ProxyWrongBeforeHelp", PROXY, {"--drop", "2", "-h"}, "--drop takes a chance from 0 to 1, not '2'"}),
    TestSupport::caseName);

// Each option of the tool, beside what it takes as its refusals word it.
using OptionTakes = std::vector<std::pair<std::string, std::string>>;

// The first text is the option with its placeholders exactly as the help prints it; the second
// must stand on the same line. For --push just the channel's range is looked for, not the text
// that follows it. A range changed in the server has to be changed here and in the refusals above.
OptionTakes const SERVER_OPTIONS{{"--port P", "a port from 1 to 65535"},
                                 {"--deny", ""},
                                 {"--silent", ""},
                                 {"--echo CHANNEL", "a channel from 0 to 255"},
                                 {"--push CHANNEL TEXT", "a channel from 0 to 65535"},
                                 {"--seconds N", "seconds from 1 to 3600"}};
// The two ports are listed like any other option, although the proxy cannot run without them. The
// ranges repeat those in the refusals above, so both places must change together.
OptionTakes const PROXY_OPTIONS{{"--listen P", "a port from 1 to 65535"},
                                {"--server S", "a port from 1 to 65535"},
                                {"--drop X", "a chance from 0 to 1"},
                                {"--duplicate X", "a chance from 0 to 1"},
                                {"--reorder X", "a chance from 0 to 1"},
                                {"--truncate X", "a chance from 0 to 1"},
                                {"--delay-ms N", "milliseconds from 0 to 10000"},
                                {"--seed N", "a seed from 0 to 4294967295"},
                                {"--seconds N", "seconds from 1 to 3600"},
                                {"--log", ""}};

struct HelpCase {
    char const* name;
    char const* program;
    std::vector<std::string> arguments;
    // Points at one of the two tables above, which live as long as the program, so cases of the
    // same tool share one. The test dereferences it unchecked, so it must not be null.
    OptionTakes const* options;
};

class Help : public ::testing::TestWithParam<HelpCase> {};

// The help goes to stdout alone: stderr stays the test's own.
TEST_P(Help, PrintsTheUsageAndWhatEachOptionTakesAndEndsWithZero)
{
    HelpCase const& c = GetParam();
    TestSupport::CChildProgram tool(commandLine(c.program, c.arguments));
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.exitCode(), 0);
    // The added line break gives the first line one in front as well, so that a search beginning
    // with a line break matches at the start of any line, the first included.
    std::string const printed = "\n" + tool.printed();
    // Position 0 means that the usage is the very first thing printed; further down it would not
    // count.
    EXPECT_EQ(printed.find("\n" + usageOf(c.program)), 0u) << printed;
    for (auto const& [option, takes] : *c.options) {
        // The two spaces are the help's indentation, which keeps a mention of the option inside
        // another sentence from matching. The space at the end keeps out a longer option that
        // begins with the same characters.
        std::size_t const line = printed.find("\n  " + option + " ");
        // Has to end the test on a miss: with npos the sums below would wrap around to 0 and yield
        // an empty description.
        ASSERT_NE(line, std::string::npos) << option << " is not described in:" << printed;
        // The match starts at the line break, so the text starts one further on. With breaks at 10
        // and 50 it starts at 11 and is 50 - 10 - 1 = 39 characters long. If no break follows,
        // substr takes the rest of the output.
        std::string const description = printed.substr(line + 1, printed.find('\n', line + 1) - line - 1);
        // Searched within the option's own line, so the same range printed for another option,
        // such as the chance from 0 to 1, does not count.
        EXPECT_NE(description.find(takes), std::string::npos) << description;
    }
}

// Both spellings are tried on each tool. Together with the WrongBeforeHelp cases above, the help
// before a wrong option shows that the first argument to decide the outcome wins, with 0 here and
// 2 there.
INSTANTIATE_TEST_SUITE_P(
    Table, Help,
    ::testing::Values(HelpCase{"ServerHelp", SERVER, {"--help"}, &SERVER_OPTIONS},
                      HelpCase{"ServerH", SERVER, {"-h"}, &SERVER_OPTIONS},
                      // Read before the options it would then refuse.
                      HelpCase{"ServerHelpBeforeAWrongOption", SERVER, {"--help", "--bogus"}, &SERVER_OPTIONS},
                      HelpCase{"ProxyHelp", PROXY, {"--help"}, &PROXY_OPTIONS},
                      // Without the ports the proxy requires.
                      HelpCase{"ProxyH", PROXY, {"-h"}, &PROXY_OPTIONS}),
    TestSupport::caseName);

// The README's lines, on free ports and for a second, which the tools then
// end by themselves with 0; and the options' highest values, which need no
// second: the tool that took them is interrupted once it runs.
struct TakenCase {
    char const* name;
    char const* program;
    // Besides the ports and the seconds.
    std::vector<std::string> options;
    // False lets the tool run out its one second; true ends it with SIGINT as soon as it has shown
    // that it runs. The default lets rows of the first kind leave it out.
    bool interrupted = false;
};

class TakenLine : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenLine, RunsAndEndsWithZero)
{
    TakenCase const& c = GetParam();
    std::uint16_t const port = TestSupport::freeUdpPort(1);
    // A port of 0 ends the test here, as the tools would refuse it as out of range.
    ASSERT_NE(port, 0);
    // With 600 seconds the tool cannot plausibly end by itself before the signal arrives, so the
    // interrupt is what ends it. One second is the shortest run the option allows.
    unsigned int const seconds = c.interrupted ? 600 : 1;
    std::vector<std::string> arguments = listeningOn(c.program, port);
    arguments.insert(arguments.end(), {"--seconds", std::to_string(seconds)});
    // Appended after the ports and the seconds, so a case lists only what it adds to them.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    TestSupport::CChildProgram tool(commandLine(c.program, arguments), TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(tool.started());
    // The line must be seen before any signal is sent: a SIGINT that arrives before the tool
    // handles it would kill the process by default, and it would not end with 0. The line also
    // carries the port and seconds, which shows that both were taken as given.
    EXPECT_TRUE(tool.printsLine(firstLine(c.program, port, seconds))) << tool.printed();
    if (c.interrupted)
        tool.signal(SIGINT);
    EXPECT_EQ(tool.exitCode(), 0) << tool.printed();
}

// 255 and 10000 are the highest values of their ranges, the counterparts of the refused 999 and
// 10001 above. The proxy's 0.1 shows that a chance may be a fraction.
INSTANTIATE_TEST_SUITE_P(
    Table, TakenLine,
    ::testing::Values(TakenCase{"Server", SERVER, {"--push", "3", "Hello from the test server"}},
                      TakenCase{"Proxy", PROXY, {"--drop", "0.1"}},
                      TakenCase{"ServerEchoHighestChannel", SERVER, {"--echo", "255"}, true},
                      TakenCase{"ProxyLongestDelay", PROXY, {"--delay-ms", "10000"}, true}),
    TestSupport::caseName);

// A port that another socket holds: the tool names the system's cause and
// ends with 1.
struct HeldCase {
    char const* name;
    char const* program;
};

class HeldPort : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldPort, IsNamedAsInUseAndEndsWithOne)
{
    HeldCase const& c = GetParam();
    std::uint16_t const port = TestSupport::freeUdpPort(1);
    ASSERT_NE(port, 0);
    int error = 0;
    // Kept in a local variable so that the socket stays open, and the port held, until the tool
    // has tried to bind and ended.
    auto const holder = Platform::systemSockets().openDatagramSocket(error);
    ASSERT_TRUE(holder && holder->bind(port, Platform::LOOPBACK_ADDRESS));
    TestSupport::CChildProgram tool(commandLine(c.program, listeningOn(c.program, port)),
                                    TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(tool.started());
    // Differs from the 2 of a wrong argument: the command line was right, and it was the system
    // that refused.
    EXPECT_EQ(tool.exitCode(), 1);
    // The cause is the whole output. No usage follows, since the arguments were not at fault.
    EXPECT_EQ(tool.printed(),
              nameOf(c.program) + ": cannot bind 127.0.0.1:" + std::to_string(port) + ": the port is in use\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HeldPort, ::testing::Values(HeldCase{"Server", SERVER}, HeldCase{"Proxy", PROXY}),
                         TestSupport::caseName);

}  // namespace
}  // namespace ToolsTest

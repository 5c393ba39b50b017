/*
 * Checks that a line carrying a password is recognised and kept out of both the input history and
 * recorded scripts. The table asks HUD::carriesPassword directly; the two Console tests type such
 * lines and read what the history and the script variable hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "tests/support/test_names.h"

namespace ConsoleTest {
namespace {

using Lines = std::vector<std::string>;

struct LineCase {
    char const* name;
    char const* line;
    bool carries;
};

class PasswordLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PasswordLines, AreRecognisedUnderAnyFocus)
{
    EXPECT_EQ(HUD::carriesPassword(GetParam().line), GetParam().carries);
}

// The first word of each command decides, with semicolons splitting commands only outside quotes.
// The line is judged without knowing the focus, so bare authenticate counts as well as the full
// name, but t.authenticate does not.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordLines,
    ::testing::Values(LineCase{"FullName", "net.authenticate \"bob secret\"", true},
                      LineCase{"InTheNetFolder", "authenticate \"bob secret\"", true},
                      LineCase{"AfterAnotherCommand", "note x; net.authenticate secret", true},
                      LineCase{"AfterACd", "cd net;authenticate secret", true},
                      LineCase{"LeadingBlanks", "   net.authenticate secret", true},
                      LineCase{"Alone", "net.authenticate", true},
                      LineCase{"AsAnArgument", "note net.authenticate", false},
                      LineCase{"InsideQuotes", "note \"a; net.authenticate x\"", false},
                      LineCase{"LongerName", "xnet.authenticate secret", false},
                      LineCase{"OtherFolder", "t.authenticate secret", false},
                      LineCase{"Empty", "", false}),
    TestSupport::caseName);

TEST_F(Console, PasswordLinesLeaveTheHistory)
{
    type("note before");
    type("cd net");
    type("authenticate \"bob secret\"");
    type("cd \\");
    type("net.authenticate \"bob secret\"");
    EXPECT_EQ(linesOf(HUD::console.history), (Lines{"note before", "cd net", "cd \\"}));
}

TEST_F(Console, PasswordLinesAreNeverRecorded)
{
    // The refused line prints a notice and recording goes on, so note b is still stored; the empty
    // line ends it.
    Lines const printed = typed({"script.record s", "note a", "net.authenticate \"bob secret\"", "note b", ""});
    EXPECT_EQ(printed, (Lines{"recording script 's'. enter an empty line to finish recording", ">note a",
                              "not recorded: net.authenticate carries a password", ">note b", "recording ended"}));
    EXPECT_EQ(value("script.s"), "note a\nnote b");
    for (std::string const& line : linesOf(HUD::console.history))
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace ConsoleTest

/*
 * Checks the console's built-in variables and commands, and the text that typed lines print. Where
 * a test types, typed() enters the lines one after another and returns what they add to
 * HUD::console.lines; other checks read HUD::parser, the note counter and the planet list
 * directly. These are globals shared by the tests, and Console::SetUp puts them back to their
 * start-up state before each one, so a test may count on eight variables, no focus and notes
 * numbered from 0. Within a test the order of lines matters, since focus and variables carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "tests/support/test_names.h"

namespace ConsoleTest {
namespace {

using Lines = std::vector<std::string>;

char const* const DASHES = "-----------------------------";

TEST_F(Console, StartUpGreets)
{
    // The greeting was copied once at suite set-up, because SetUp clears the console's lines
    // before each test. The literal is split after \xA7 because a hex escape takes in every hex
    // digit that follows, and FFE0A0FF would become part of it.
    EXPECT_EQ(greeting, Lines{"\xA7" "FFE0A0FFQuillmar ready."});
}

TEST_F(Console, VariablesStartWithTheirValuesAndProtection)
{
    struct {
        char const* name;
        char const* value;
        // 3 refuses both set and unset, 1 refuses only unset and 0 refuses neither.
        // net.remote_port has 1, so the user can change the port but can't remove the variable.
        unsigned char flags;
    } const expected[] = {
        {"net", "folder", 3},         {"net.connected", "false", 3},    {"net.module", "unknown", 3},
        {"net.remote_ip", "127.0.0.1", 3}, {"net.remote_port", "6715", 1}, {"notes", "folder", 3},
        {"planets", "folder", 3},     {"script", "folder", 3},
    };
    // The count is asserted first so that getVar(i) stays within the list. Variables are compared
    // by index, so the table has to follow the parser's own order.
    ASSERT_EQ(HUD::parser.countVariables(), std::size(expected));
    for (unsigned int i = 0; i < std::size(expected); ++i) {
        Lists::CExtendedStringKey const* const v = HUD::parser.getVar(i);
        EXPECT_STREQ(v->name.c_str(), expected[i].name);
        EXPECT_STREQ(v->value.c_str(), expected[i].value) << expected[i].name;
        EXPECT_EQ(v->flags, expected[i].flags) << expected[i].name;
    }
}

TEST_F(Console, CommandsTakeTheirArguments)
{
    struct {
        char const* name;
        // net.authenticate has 2 although name and password belong in one quoted word: typed as
        // two words, it answers with a hint on the quoting.
        unsigned char arity;
    } const expected[] = {
        {"cd", 1},          {"cd..", 0},          {"exit", 0},          {"help", 0},
        {"list", 1},        {"note", 1},          {"planets.createlocal", 0},
        {"net.authenticate", 2}, {"net.connect", 1}, {"net.disconnect", 0},
        {"script.erase", 1}, {"script.execute", 1}, {"script.load", 2}, {"script.record", 1},
        {"script.save", 2}, {"set", 2},           {"unset", 1},
    };
    for (auto const& command : expected) {
        Lists::CExtendedPointerKey const* const key = HUD::parser.find(command.name);
        ASSERT_NE(key, nullptr) << command.name;
        EXPECT_EQ(key->arity, command.arity) << command.name;
    }
}

struct TypedCase {
    char const* name;
    Lines typed;
    // Everything the typed lines print together, in order; a line that prints nothing adds no
    // entry.
    Lines printed;
};

class TypedLines : public Console, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedLines, PrintTheirTexts)
{
    EXPECT_EQ(typed(GetParam().typed), GetParam().printed);
}

// Names resolve against the focus folder: after cd net, module reads net.module, while createlocal
// is unknown from the root. A listing puts variables first, then folders in brackets, then
// commands with a star. A single unknown word could be a variable, so its message differs from
// that of an unknown word with an argument. cd .. prints the new folder as [], but the separate
// command cd.. prints ->. In the last case net.connect prints nothing when the port is x.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedLines,
    ::testing::Values(
        TypedCase{"ListRoot",
                  {"list"},
                  {"list <>", DASHES, "[net]", "[notes]", "[planets]", "[script]", "*cd", "*exit", "*help", "*list",
                   "*note", "*set", "*unset"}},
        TypedCase{"ListNet",
                  {"list net"},
                  {"list <net>", DASHES, "connected", "module", "remote_ip", "remote_port", "*authenticate",
                   "*connect", "*disconnect"}},
        TypedCase{"ListEmptyFolder", {"list notes"}, {"list <notes>", DASHES, "<no items here>"}},
        TypedCase{"ListTheFocus", {"cd planets", "list"}, {"[planets]", "list <planets>", DASHES, "*createlocal"}},
        TypedCase{"ListBelowTheFocus", {"cd script", "list"},
                  {"[script]", "list <script>", DASHES, "*erase", "*execute", "*load", "*record", "*save"}},
        TypedCase{"ListShowsNotesAndUserVariables", {"note hello", "set colour red", "list notes", "list"},
                  {"note 0 added", "colour set to 'red'", "list <notes>", DASHES, "0", "list <>", DASHES, "colour",
                   "[net]", "[notes]", "[planets]", "[script]", "*cd", "*exit", "*help", "*list", "*note", "*set",
                   "*unset"}},
        TypedCase{"SetWriteProtected", {"set net.connected true"}, {"Variable 'net.connected' is write-protected"}},
        TypedCase{"SetRemotePort", {"set net.remote_port 7000"}, {"net.remote_port set to '7000'"}},
        TypedCase{"SetThroughTheFocus", {"cd net", "set remote_port 7001"}, {"[net]", "net.remote_port set to '7001'"}},
        TypedCase{"SetNewInTheFocus", {"cd notes", "set x 1"}, {"[notes]", "notes.x set to '1'"}},
        TypedCase{"UnsetProtected", {"unset net.remote_port"}, {"Variable 'net.remote_port' is protected"}},
        TypedCase{"UnsetMissing", {"unset nothing"}, {"Unable to find variable 'nothing'"}},
        TypedCase{"SetThenUnset", {"set colour red", "unset colour", "colour"},
                  {"colour set to 'red'", "variable unset", "Command or Variable unknown: 'colour'"}},
        TypedCase{"Notes", {"note first", "note second"}, {"note 0 added", "note 1 added"}},
        TypedCase{"SemicolonsSeparateCommands", {"note a; note b"}, {"note 0 added", "note 1 added"}},
        TypedCase{"QuotesGroupWords", {"note \"two words\"", "notes.0"}, {"note 0 added", "notes.0 = 'two words'"}},
        TypedCase{"CdIntoFolder", {"cd planets"}, {"[planets]"}},
        TypedCase{"CdMissingFolder", {"cd nowhere"}, {"folder 'nowhere' does not exist in this context."}},
        TypedCase{"CdNotAFolder", {"cd net", "cd module"},
                  {"[net]", "folder 'module' does not exist in this context."}},
        TypedCase{"CdBackslashToTheRoot", {"cd net", "cd \\"}, {"[net]", "[]"}},
        TypedCase{"CdDotDot", {"cd net", "cd .."}, {"[net]", "[]"}},
        TypedCase{"CdDotDotCommand", {"cd net", "cd.."}, {"[net]", "->"}},
        TypedCase{"VariableCall", {"net.remote_port"}, {"net.remote_port = '6715'"}},
        TypedCase{"VariableCallInTheFocus", {"cd net", "module"}, {"[net]", "net.module = 'unknown'"}},
        TypedCase{"UnknownWord", {"bogus"}, {"Command or Variable unknown: 'bogus'"}},
        TypedCase{"UnknownCommand", {"bogus word"}, {"Command not found: 'bogus'"}},
        TypedCase{"CommandOnlyInItsFolder", {"createlocal"}, {"Command or Variable unknown: 'createlocal'"}},
        TypedCase{"Help", {"help"},
                  {"\xA7" "FFF0D0FFHelp",
                   "Quillmar is a folder-orientated command/variable space. To see a list of commands, variables and "
                   "folders that are available in the active folder enter 'list'. Items that begin with a '*' are "
                   "commands and can be executed by typing their name into the console without the leading "
                   "*-character. Items embraced by [] indicate folders and can be entered (via 'cd (...)' etc.)."}},
        TypedCase{"CreateLocalTwice", {"planets.createlocal", "planets.createlocal", "planets.Planet"},
                  {"planet created", "planet already created", "planets.Planet = 'some friggin planet. go away'"}},
        TypedCase{"CreateLocalInTheFocus", {"cd planets", "createlocal"}, {"[planets]", "planet created"}},
        TypedCase{"Exit", {"exit"}, {"good bye"}},
        TypedCase{"DisconnectWhileOffline", {"net.disconnect"}, {"already disconnected"}},
        TypedCase{"AuthenticateWhileOffline", {"net.authenticate \"bob secret\""}, {"not connected"}},
        TypedCase{"AuthenticateInTwoWords", {"net.authenticate bob secret"},
                  {"name and password go together as one word: net.authenticate \"name password\""}},
        TypedCase{"ConnectWithAPortThatIsNoNumber", {"set net.remote_port x", "net.connect 127.0.0.1"},
                  {"net.remote_port set to 'x'"}}),
    TestSupport::caseName);

TEST_F(Console, NotesAreNumberedVariables)
{
    typed({"note first", "note \"second note\""});
    EXPECT_EQ(value("notes.0"), "first");
    EXPECT_EQ(value("notes.1"), "second note");
    EXPECT_EQ(HUD::note_counter, 2u);
    EXPECT_EQ(HUD::parser.findVar("notes.0")->flags, 0);
}

TEST_F(Console, SetPortIsKeptUnsetRefused)
{
    typed({"set net.remote_port 7000", "unset net.remote_port", "set net.module x"});
    EXPECT_EQ(value("net.remote_port"), "7000");
    EXPECT_EQ(value("net.module"), "unknown");
}

TEST_F(Console, LocalPlanetIsBuiltOnce)
{
    // The second command gets false from the fixture's createLocal, since local_exists is already
    // true, so planets holds a single 7.
    typed({"planets.createlocal", "planets.createlocal"});
    EXPECT_EQ(planets, std::vector<std::string>{"7"});
    EXPECT_EQ(value("planets.Planet"), "some friggin planet. go away");
    EXPECT_EQ(HUD::parser.findVar("planets.Planet")->flags, 3);
}

TEST_F(Console, ExitEndsTheLoop)
{
    EXPECT_TRUE(System::loop());
    // exit clears System::running, which makes the next System::loop() return false; SetUp sets it
    // again for the following test.
    typed({"exit"});
    EXPECT_FALSE(System::running);
    EXPECT_FALSE(System::loop());
}

// Unsets across a long list of variables leave every other one where a
// look-up finds it, with its own value.
TEST_F(Console, ManySetsAndUnsetsReadBackEveryVariable)
{
    unsigned int const variables = 300;
    auto nameOf = [](unsigned int i) { return std::string("v").append(std::to_string(i)); };
    // Values are all different, from 1000 for v0 to 3093 for v299, so a look-up that lands on the
    // wrong variable shows up in the text.
    auto valueOf = [](unsigned int i) { return std::to_string(1000 + 7 * i); };
    // Every fifth, in an order that jumps about the list.
    std::vector<unsigned int> unset;
    // 23 and 60 share no factor, so k * 23 % 60 hits each of 0 to 59 once: the order starts v0,
    // v115, v230, v45, and no name is unset twice, which would print an error.
    for (unsigned int k = 0; k < variables / 5; ++k)
        unset.push_back(5 * (k * 23 % (variables / 5)));

    Lines sets, setsPrinted;
    for (unsigned int i = 0; i < variables; ++i) {
        sets.push_back("set " + nameOf(i) + " " + valueOf(i));
        setsPrinted.push_back(nameOf(i) + " set to '" + valueOf(i) + "'");
    }
    ASSERT_EQ(typed(sets), setsPrinted);
    Lines unsets;
    for (unsigned int i : unset)
        unsets.push_back("unset " + nameOf(i));
    ASSERT_EQ(typed(unsets), Lines(unset.size(), "variable unset"));
    // With the 8 start-up variables this is 8 + 300 - 60 = 248.
    EXPECT_EQ(HUD::parser.countVariables(), initial_variables.size() + variables - unset.size());

    Lines reads, readsPrinted;
    for (unsigned int i = 0; i < variables; ++i) {
        reads.push_back(nameOf(i));
        readsPrinted.push_back(i % 5 == 0 ? "Command or Variable unknown: '" + nameOf(i) + "'"
                                          : nameOf(i) + " = '" + valueOf(i) + "'");
    }
    EXPECT_EQ(typed(reads), readsPrinted);
}

TEST_F(Console, LongOutputIsWrappedListingIsCut)
{
    // Nine characters to a line.
    HUD::console.setFinalRegion(0, 0, 9 * 0.5f * HUD::console.fontSizeX, 1);
    // The body fills the region, so the region's width sets the line length; SetUp widens it again
    // for the next test.
    HUD::console.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
    // Lines break at blanks: notes.0 = is exactly nine characters, and 'aaaa bbbb would be ten, so
    // bbbb moves down.
    EXPECT_EQ(typed({"note \"aaaa bbbb cccc\"", "notes.0"}), (Lines{"note 0", "added", "notes.0 =", "'aaaa", "bbbb", "cccc'"}));
    // A listing's heading is cut at nine characters instead of wrapped, so it stays one line.
    EXPECT_EQ(typed({"list script"})[0], "list <scr");
}

}  // namespace
}  // namespace ConsoleTest

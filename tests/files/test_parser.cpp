// The console's command space and the flat command interpreter: typed lines
// against the handler calls they cause or the error they leave, and what a
// line allocates against its length.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "include/io/basic_parser.h"
#include "include/io/parser.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/test_names.h"

namespace {

using Calls = std::vector<std::string>;

// Handlers are plain procedures, so they report to globals.
Calls calls;
// Feeds typed lines to the two command interpreters and compares the calls their handlers record,
// or the error text left behind, with what is expected. Handlers that need their parser reach it
// through a global pointer, which must be set before a line runs and reset before that parser is
// destroyed. The console tests also cover variables, their protection, the focus and typed
// reading, and the flat ones the command being conducted. Both interpreters are driven into lines
// that run themselves, and the last part holds the console's allocations for long lines to a
// bound.
CExtendedParser* console = nullptr;
CBasicParser* flat = nullptr;

// The separator goes before each argument but the first, so empty arguments stay visible: a call
// of pair with "one" and nothing more is recorded as "pair(one|)".
void record(std::string const& name, std::vector<CString const*> const& arguments)
{
    std::string call = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            call += '|';
        call += arguments[i]->c_str();
    }
    calls.push_back(call + ")");
}

void list() { record("list", {}); }
void exitNow() { record("exit", {}); }
void note(CString const& text) { record("note", {&text}); }
void connect(CString const& address) { record("net.connect", {&address}); }
void pair(CString const& a, CString const& b) { record("pair", {&a, &b}); }
// Six is the largest number of arguments with which a handler is called; commands registered with
// more are kept but call nothing.
void six(CString const& a, CString const& b, CString const& c, CString const& d, CString const& e, CString const& f)
{
    record("six", {&a, &b, &c, &d, &e, &f});
}
void enter(CString const& folder)
{
    // The answer of focus becomes part of the record because a refused folder does not fail the
    // line: "cd net; cd net" succeeds and leaves "cd(net)=1" and "cd(net)=0".
    calls.push_back("cd(" + std::string(folder.c_str()) + ")=" + (console->focus(folder) ? "1" : "0"));
}
// Called when a line consists of a variable's name alone. The variable carries its full name, so
// "remote_port" typed below net is recorded as net.remote_port.
void showVariable(Lists::CExtendedStringKey* variable)
{
    calls.push_back("hook(" + std::string(variable->name.c_str()) + "=" + variable->value.c_str() + ")");
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        console = &parser;
        parser.add("list", list);
        parser.add("exit", exitNow);
        parser.add("note text", note);
        parser.add("net.connect address", connect);
        parser.add("pair first second", pair);
        parser.add("six a b c d e f", six);
        parser.add("cd folder", enter);
        // The value "folder" is what lets cd enter a variable; greeting, which holds "hello", is
        // refused. With flags 3 the interactive forms can neither set nor unset it.
        parser.set("net", "folder", 3);
        parser.set("net.remote_port", "6715", 0);
        parser.set("greeting", "hello", 0);
        parser.variableHook = showVariable;
        parser.finalize();
    }
    // The parser is a member of the fixture and dies with it, so the global must not keep its
    // address.
    void TearDown() override { console = nullptr; }

    CExtendedParser parser;
};

// Leaves a known error text, so a test can see that a success kept it.
CString const sentinel("Unable to find variable 'sentinel'");
// Works by failing: unsetting an unknown name leaves exactly the sentinel text. It therefore needs
// that no test creates a variable called sentinel.
void leaveSentinel(CExtendedParser& parser)
{
    parser.unset("sentinel");
}

}  // namespace

TEST_F(ConsoleTest, TypedLines)
{
    // The wording of an error depends on the line. A word alone may name a command or a variable,
    // while a word with arguments can only name a command, so "net.remote_port 7000" reports a
    // missing command although the variable exists.
    struct Row { char const* text; Calls calls; char const* error; };  // error null: parse succeeds
    // A ';' ends a line unless a quote is open, and an unclosed quote stays open to the end of the
    // text: "note don't panic; list" is one command. A backslash does not shield a ';'. The first
    // failing line stops those after it, while the calls made before it stand. Surplus words are
    // dropped and missing arguments arrive empty.
    Row const rows[] = {
        {"", {}, nullptr},
        {" \t ; ;; ", {}, nullptr},
        {"list", {"list()"}, nullptr},
        {"list; exit", {"list()", "exit()"}, nullptr},
        {"nope; list", {}, "Command or Variable unknown: 'nope'"},
        {"list; nope x; exit", {"list()"}, "Command not found: 'nope'"},
        {"note \"x; y\"", {"note(x; y)"}, nullptr},
        {"note don't panic; list", {"note(don't panic; list)"}, nullptr},
        {"list\\;list", {}, "Command or Variable unknown: 'list\\'"},
        {"note a\\b", {"note(a\\b)"}, nullptr},
        {"pair one", {"pair(one|)"}, nullptr},
        {"pair one two three", {"pair(one|two)"}, nullptr},
        {"pair\tone\ttwo", {"pair(one|two)"}, nullptr},
        {"six 1 2 3 4 5 6 7", {"six(1|2|3|4|5|6)"}, nullptr},
        {"six 1 2", {"six(1|2||||)"}, nullptr},
        {"note", {"note()"}, nullptr},
        {"greeting", {"hook(greeting=hello)"}, nullptr},
        {"net.remote_port 7000", {}, "Command not found: 'net.remote_port'"},
        {"Exit", {}, "Command or Variable unknown: 'Exit'"},
        {"\"list\"", {}, "Command or Variable unknown: '\"list\"'"},
        {"note \"a\tb\"", {"note(a b)"}, nullptr},
        {"note \"  a  \"", {"note(  a  )"}, nullptr},
        {"note 'single quoted'", {"note(single quoted)"}, nullptr},
        {"note \"say \\\"hi\\\"\"", {"note(say \"hi\")"}, nullptr},
        {"note \"back\\\\slash\"", {"note(back\\slash)"}, nullptr},
        {"note 'a\"b'", {"note('a\"b')"}, nullptr},
        {"note \"unclosed; list", {"note(\"unclosed; list)"}, nullptr},
        {"connect host", {}, "Command not found: 'connect'"},
        {"cd net; connect host; net.connect other; list", {"cd(net)=1", "net.connect(host)", "net.connect(other)", "list()"}, nullptr},
        {"cd net; cd net", {"cd(net)=1", "cd(net)=0"}, nullptr},
        {"cd net; remote_port", {"cd(net)=1", "hook(net.remote_port=6715)"}, nullptr},
        {"cd greeting; remote_port", {"cd(greeting)=0"}, "Command or Variable unknown: 'remote_port'"},
    };
    for (Row const& row : rows) {
        calls.clear();
        // A row with cd leaves its focus behind, and the next row would then find names below net,
        // so "connect host" would no longer fail.
        parser.clearFocus();
        leaveSentinel(parser);
        bool const ok = parser.parse(row.text);
        EXPECT_EQ(ok, row.error == nullptr) << row.text;
        EXPECT_EQ(calls, row.calls) << row.text;
        EXPECT_STREQ(parser.getErrorStr().c_str(), row.error ? row.error : sentinel.c_str()) << row.text;
    }
}

TEST_F(ConsoleTest, CStringFormRunsTheSameText)
{
    EXPECT_TRUE(parser.parse(CString("list; pair a b")));
    EXPECT_EQ(calls, (Calls{"list()", "pair(a|b)"}));
}

TEST_F(ConsoleTest, VariableLineWithoutHookSucceedsQuietly)
{
    parser.variableHook = nullptr;
    EXPECT_TRUE(parser.parse("greeting"));
    EXPECT_TRUE(calls.empty());
}

// Every registration makes a command, also one of a null callback or of more
// than six arguments; a line naming such a command calls nothing and
// succeeds, and the lines after it run.
TEST_F(ConsoleTest, CommandsThatCallNothingAreKeptAndSucceed)
{
    unsigned int const before = parser.countCommands();
    parser.add("null", nullptr, 0);
    // The cast selects the form for a handler of one argument, so the command gets arity 1 from
    // the type although the pointer is null.
    parser.add("blank what", static_cast<void (*)(CString const&)>(nullptr));
    parser.add("many7 a b c d e f g", reinterpret_cast<void*>(&list), 7);
    // 255 is the largest count an unsigned char holds. The callback list takes no arguments, which
    // does no harm here because a count above six keeps it from being called.
    parser.add("many255 a b c d e f g", reinterpret_cast<void*>(&list), 255);
    struct Row {
        char const* name;
        bool callback;
        unsigned char count;
    };
    for (Row const row : {Row{"null", false, 0}, Row{"blank", false, 1}, Row{"many7", true, 7},
                          Row{"many255", true, 255}}) {
        CString const name = row.name;
        Lists::CExtendedPointerKey const* const command = parser.find(name);
        ASSERT_NE(command, nullptr) << row.name;
        EXPECT_EQ(command->pointer != nullptr, row.callback) << row.name;
        EXPECT_EQ(command->arity, row.count) << row.name;
        leaveSentinel(parser);
        EXPECT_TRUE(parser.parse(name + " 1 2 3 4 5 6 7; list")) << row.name;
        EXPECT_EQ(calls, (Calls{"list()"})) << row.name;
        EXPECT_STREQ(parser.getErrorStr().c_str(), sentinel.c_str()) << row.name;
        // Each name expects exactly one recorded call, so the list is emptied for the next one;
        // the first finds it emptied by SetUp.
        calls.clear();
    }
    EXPECT_EQ(parser.countCommands(), before + 4);
    EXPECT_STREQ(parser.find("blank")->usage.c_str(), "blank <what>");

    // A raw pointer says nothing of its parameters, so the count given must be that of the real
    // function: 2 for pair.
    parser.add("raw x1 y1", reinterpret_cast<void*>(&pair), 2);
    EXPECT_TRUE(parser.parse("raw 1 2"));
    EXPECT_EQ(calls, (Calls{"pair(1|2)"}));
}

TEST_F(ConsoleTest, CommandsAddedAfterFinalizeAreFound)
{
    // These two names sort before and after all those registered in SetUp, so additions at both
    // ends of the order are tried.
    parser.add("aardvark", list);
    parser.add("zebra", exitNow);
    EXPECT_TRUE(parser.parse("zebra; aardvark; list"));
    EXPECT_EQ(calls, (Calls{"exit()", "list()", "list()"}));
    // Kept in name order.
    for (unsigned int i = 1; i < parser.countCommands(); ++i)
        EXPECT_LT(parser.get(i - 1)->name, parser.get(i)->name);
    EXPECT_EQ(parser.get(parser.countCommands()), nullptr);
}

TEST_F(ConsoleTest, UsageTextNamesTheArguments)
{
    parser.add("script.load scriptname filename", pair);
    ASSERT_NE(parser.find("script.load"), nullptr);
    EXPECT_STREQ(parser.find("script.load")->usage.c_str(), "script.load <scriptname> <filename>");
    // The part of a command's name before its dot does not find the command.
    EXPECT_EQ(parser.find(CString("script")), nullptr);
}

TEST_F(ConsoleTest, VariableProtection)
{
    // The two flags guard different things: PROTECTED refuses unset but allows set,
    // WRITE_PROTECTED refuses set but allows unset.
    parser.set("locked", "1", CExtendedParser::PROTECTED);
    parser.set("readonly", "2", CExtendedParser::WRITE_PROTECTED);

    struct Row { char const* name; bool set; char const* error; };  // error null: succeeds
    // The rows share one parser and build on each other. The first unset of greeting removes it,
    // so the second can no longer find it.
    Row const rows[] = {
        {"net", true, "Variable 'net' is write-protected"},
        {"net", false, "Variable 'net' is protected"},
        {"readonly", true, "Variable 'readonly' is write-protected"},
        {"locked", true, nullptr},
        {"locked", false, "Variable 'locked' is protected"},
        {"readonly", false, nullptr},
        {"greeting", false, nullptr},
        {"greeting", false, "Unable to find variable 'greeting'"},
    };
    for (Row const& row : rows) {
        leaveSentinel(parser);
        CString const before = parser.getAsString(row.name, "(none)");
        // The two-argument set and the unset by name are the interactive forms, which respect
        // protection. One answers with a pointer and the other with a bool, so both are reduced to
        // success or failure.
        bool const ok = row.set ? parser.set(row.name, "new") != nullptr : parser.unset(row.name);
        EXPECT_EQ(ok, row.error == nullptr) << row.name;
        EXPECT_STREQ(parser.getErrorStr().c_str(), row.error ? row.error : sentinel.c_str()) << row.name;
        // A refused change must leave the old value, a set leaves "new", and after an unset the
        // reader falls back to its default. For the last row the old value is already "(none)".
        CString const expected = row.error ? before : row.set ? CString("new") : CString("(none)");
        EXPECT_STREQ(parser.getAsString(row.name, "(none)").c_str(), expected.c_str()) << row.name;
    }
}

TEST_F(ConsoleTest, ProgramFormsIgnoreProtection)
{
    // With flags as a third argument, set is the program's form: it overwrites the value despite
    // the write protection, and the 0 does not replace the flags of a variable that exists.
    parser.set("net", "changed", 0);
    EXPECT_STREQ(parser.findVar("net")->value.c_str(), "changed");
    EXPECT_EQ(parser.findVar("net")->flags, 3);  // flags stay

    parser.set("net", 0);  // exists: nothing changes
    EXPECT_STREQ(parser.findVar("net")->value.c_str(), "changed");
    // Given a name and flags but no value, set creates the variable with an empty value.
    parser.set("fresh", 1);
    ASSERT_NE(parser.findVar("fresh"), nullptr);
    EXPECT_EQ(parser.findVar("fresh")->flags, 1);
    EXPECT_STREQ(parser.findVar("fresh")->value.c_str(), "");

    unsigned int const count = parser.countVariables();
    parser.unsetIgnoreProtection("net");
    parser.unset(parser.findVar("fresh"));
    // Two variables are gone by now, so the valid indexes end at count - 3 and count lies beyond
    // them.
    parser.unsetByIndex(count);  // out of range: nothing
    EXPECT_EQ(parser.countVariables(), count - 2);
    EXPECT_EQ(parser.findVar("net"), nullptr);
    EXPECT_EQ(parser.findVar("fresh"), nullptr);
    parser.unsetByIndex(0);
    EXPECT_EQ(parser.countVariables(), count - 3);
}

TEST_F(ConsoleTest, InteractiveFormsSearchTheFocus)
{
    // One x is placed at each level, namely net.sub.x, net.x and x, so that the changes below show
    // which level a bare name reaches.
    parser.set("net.sub", "folder", 3);
    parser.set("net.sub.x", "inner", 0);
    parser.set("net.x", "middle", 0);
    parser.set("x", "outer", 0);
    ASSERT_TRUE(parser.focus("net"));
    ASSERT_TRUE(parser.focus("sub"));
    EXPECT_STREQ(parser.getFocus().c_str(), "net.sub");

    ASSERT_NE(parser.set("x", "1"), nullptr);
    EXPECT_STREQ(parser.findVar("net.sub.x")->value.c_str(), "1");
    // The search starts at the focus and moves outwards. The first unset takes net.sub.x, and the
    // same line repeated finds net.x next, leaving the outermost x alone.
    EXPECT_TRUE(parser.unset("x"));
    EXPECT_EQ(parser.findVar("net.sub.x"), nullptr);
    EXPECT_TRUE(parser.unset("x"));
    EXPECT_EQ(parser.findVar("net.x"), nullptr);
    EXPECT_STREQ(parser.findVar("x")->value.c_str(), "outer");

    // No level holds y, so set creates it in the innermost folder under its full name, with no
    // protection.
    Lists::CExtendedStringKey* created = parser.set("y", "2");
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->name.c_str(), "net.sub.y");
    EXPECT_EQ(created->flags, 0);

    EXPECT_TRUE(parser.previousFocus());
    EXPECT_STREQ(parser.getFocus().c_str(), "net");
    // Unlike the look-up of a variable, focus does not fall back to outer levels, where a folder
    // net does exist.
    EXPECT_FALSE(parser.focus("net"));  // would be net.net
    parser.clearFocus();
    EXPECT_FALSE(parser.previousFocus());
    // Without a focus a new variable gets the bare name.
    EXPECT_STREQ(parser.set("z", "3")->name.c_str(), "z");
}

TEST_F(ConsoleTest, TypedReading)
{
    parser.set("toggle", "toggle", 0);
    parser.set("maybe", "maybe", 0);
    parser.set("bad", "12a", 0);
    parser.set("negative", "-12", 0);
    parser.set("key", "space", 0);
    // The value "toggle" reads as the opposite of the default passed in, while a word that is no
    // truth value, such as "maybe", yields the default itself.
    EXPECT_FALSE(parser.getAsBool("toggle", true));
    EXPECT_TRUE(parser.getAsBool("toggle", false));
    EXPECT_TRUE(parser.getAsBool("maybe", true));
    // The whole value must be a number: "12a" gives the default 5, not 12.
    EXPECT_EQ(parser.getAsInt("bad", 5), 5);
    EXPECT_EQ(parser.getAsInt("negative", 5), -12);
    EXPECT_EQ(parser.getAsInt("missing", 5), 5);
    EXPECT_EQ(parser.getAsUnsigned("net.remote_port", 1), 6715u);
    // A negative number does not wrap around when read as unsigned; the default is returned.
    EXPECT_EQ(parser.getAsUnsigned("negative", 1), 1u);
    EXPECT_FLOAT_EQ(parser.getAsFloat("net.remote_port", 0.5f), 6715.0f);
    // The word "space" names a key and gives code 0x20, the space character. "hello" names none,
    // so the default comes back.
    EXPECT_EQ(parser.getAsKey("key", Key::Name(0)), Key::Name(0x20));
    EXPECT_EQ(parser.getAsKey("greeting", Key::Name(7)), Key::Name(7));
    EXPECT_STREQ(parser.getAsString("missing", "d").c_str(), "d");
}

TEST(ConsoleDefaults, InterfaceAndEmptySpace)
{
    // The base class refuses both forms of parse and says so in its error text.
    CParser plain;
    EXPECT_FALSE(plain.parse("x"));
    EXPECT_FALSE(plain.parse(CString("x")));
    EXPECT_STREQ(plain.getErrorStr().c_str(), "not supported");

    CExtendedParser empty;
    EXPECT_STREQ(empty.getErrorStr().c_str(), "");
    EXPECT_EQ(empty.countCommands(), 0u);
    EXPECT_EQ(empty.countVariables(), 0u);
    EXPECT_EQ(empty.getVar(0), nullptr);
    EXPECT_TRUE(empty.parse("   "));  // no line at all
    // parse skips blank lines, but parseLine takes its text as one line and looks up its first
    // word, which is empty here.
    EXPECT_FALSE(empty.parseLine("   "));  // the empty word names nothing
    EXPECT_STREQ(empty.getErrorStr().c_str(), "Command or Variable unknown: ''");
}

// --- lines that run lines ----------------------------------------------------

namespace {

unsigned int runs = 0;

// The result of the inner parse is ignored, so the failure can reach the outermost line only
// through the parser itself.
void again()
{
    ++runs;
    console->parse("again");
}

// Runs itself twice per level: without stopping the whole chain this would
// take 2^depth calls.
void twice()
{
    ++runs;
    console->parse("twice");
    console->parse(CString("twice"));
}

}  // namespace

TEST_F(ConsoleTest, SelfRunningLinesStopAtAFixedDepth)
{
    parser.add("again", again);
    parser.add("twice", twice);
    for (char const* line : {"again", "list; twice; list"}) {
        runs = 0;
        calls.clear();
        // The outermost parse must fail although the handlers drop the results of the inner ones.
        EXPECT_FALSE(parser.parse(line)) << line;
        EXPECT_STREQ(parser.getErrorStr().c_str(), "Nesting deeper than 32 levels") << line;
        // The handler runs once per level, and the parse requested at the deepest one is refused.
        // For twice this also shows that, once the limit is hit, the second parse at each level
        // runs nothing.
        EXPECT_EQ(runs, CNesting::maxDepth) << line;
        EXPECT_LE(calls.size(), 1u) << line;  // nothing after the failing line
        // The stop ends with the outermost run.
        calls.clear();
        EXPECT_TRUE(parser.parse("list"));
        EXPECT_EQ(calls, (Calls{"list()"}));
    }
}

// --- the flat interpreter ---------------------------------------------------------

namespace {

// Reads the command being conducted without a null check, so it must be reached through a line of
// the flat parser. As who and whom share this handler, the name tells which of them was typed.
void who() { calls.push_back("who=" + std::string(flat->conductor()->name.c_str())); }
// Running a line from within a handler ends with no conductor, and the outer command is not
// restored. A handler that needs its own command must read it before it parses anything.
void nested()
{
    flat->parse("who");
    calls.push_back(flat->conductor() == nullptr ? "after=null" : "after=set");
}
void flatAgain()
{
    ++runs;
    flat->parse("again");
}

class FlatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        flat = &parser;
        parser.add("pair first second", pair);
        parser.add("note text", note);
        parser.add("who", who);
        parser.add("whom", who);
        parser.add("nested", nested);
        parser.add("again", flatAgain);
        parser.finalize();
    }
    void TearDown() override { flat = nullptr; }

    CBasicParser parser;
};

}  // namespace

TEST_F(FlatTest, TypedLines)
{
    struct Row { char const* text; Calls calls; char const* error; };
    // This interpreter takes the whole text as a single command: ';' is an ordinary character and
    // quotes do not group words, so "a b" in quotes arrives as two arguments with a quote mark on
    // each. A blank text is an error here, whereas the console accepts it.
    Row const rows[] = {
        {"   ", {}, "Command not found: \"\""},
        {"nope x", {}, "Command not found: \"nope\""},
        {"pair \"a b\"", {"pair(\"a|b\")"}, nullptr},
        {"pair one", {"pair(one|)"}, nullptr},
        {"pair\tone two three", {"pair(one|two)"}, nullptr},
        {"note x;y", {"note(x;y)"}, nullptr},
        {"note x; pair", {"note(x;)"}, nullptr},
        {"whom", {"who=whom"}, nullptr},
        {"nested", {"who=who", "after=null"}, nullptr},
    };
    for (Row const& row : rows) {
        calls.clear();
        EXPECT_EQ(parser.parse(row.text), row.error == nullptr) << row.text;
        EXPECT_EQ(calls, row.calls) << row.text;
        if (row.error) {
            EXPECT_STREQ(parser.getErrorStr().c_str(), row.error) << row.text;
        }
        // Checked after failing rows too, so no line may leave a conductor behind.
        EXPECT_EQ(parser.conductor(), nullptr);
    }
}

TEST_F(FlatTest, RegistrationAndLookUp)
{
    // More than six arguments: kept, and a line naming it calls nothing.
    parser.add("seven a b c d e f g", reinterpret_cast<void*>(&list), 7);
    ASSERT_NE(parser.find("seven"), nullptr);
    EXPECT_TRUE(parser.parse("seven 1 2 3 4 5 6 7"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(parser.conductor(), nullptr);
    parser.add("aardvark", list);  // appended after the sort
    EXPECT_NE(parser.find(CString("aardvark")), nullptr);
    EXPECT_NE(parser.find("pair"), nullptr);
    EXPECT_EQ(parser.find("Pair"), nullptr);
    // The commands of SetUp are sorted by finalize and begin with "again"; aardvark comes after
    // them instead of taking the first place.
    EXPECT_STREQ(parser.get(0)->name.c_str(), "again");
    EXPECT_NE(parser.get(7), nullptr);
    // SetUp registers six commands and this test two more, so 7 is the last valid index.
    EXPECT_EQ(parser.get(8), nullptr);
    EXPECT_TRUE(parser.parse(CString("aardvark")));
    EXPECT_EQ(calls, (Calls{"list()"}));
}

// A null callback makes a command too; a line naming it calls nothing and
// succeeds, and the error text stays.
TEST_F(FlatTest, ANullCallbackIsKeptAndCallsNothing)
{
    parser.add("null", nullptr, 0);
    parser.add("blank what", static_cast<void (*)(CString const&)>(nullptr));
    // Puts a known error text in place. The successful lines in the loop must leave it as it is.
    EXPECT_FALSE(parser.parse("nope"));
    for (char const* name : {"null", "blank"}) {
        Lists::CExtendedPointerKey const* const command = parser.find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->pointer, nullptr) << name;
        EXPECT_TRUE(parser.parse(std::string(name).append(" x").c_str())) << name;
        EXPECT_TRUE(calls.empty()) << name;
        EXPECT_EQ(parser.conductor(), nullptr) << name;
        EXPECT_STREQ(parser.getErrorStr().c_str(), "Command not found: \"nope\"") << name;
    }
    EXPECT_EQ(parser.find("blank")->arity, 1u);
}

TEST_F(FlatTest, SelfRunningLineStopsAtAFixedDepth)
{
    runs = 0;
    EXPECT_FALSE(parser.parse("again"));
    EXPECT_EQ(runs, CNesting::maxDepth);
    EXPECT_STREQ(parser.getErrorStr().c_str(), "Nesting deeper than 32 levels");
    // The limit is counted per run, so a new line starts from the beginning again.
    EXPECT_TRUE(parser.parse("who"));
}

// --- cost -----------------------------------------------------------------------

namespace {

// A line and the focus it leaves.
struct Typed {
    std::string line;
    std::string focus;
};

// "set a1 folder;cd a1;set a2 folder;cd a2;..." up to `size` bytes: every
// level one folder deeper.
Typed deepFolders(std::size_t size)
{
    Typed typed;
    // The size is tested before a level is added, so the line can exceed it by part of one level.
    // Level 1 adds "set a1 folder;cd a1;" and the focus "a1"; level 2 makes the focus "a1.a2".
    for (unsigned int level = 1; typed.line.size() < size; ++level) {
        // Numbered names keep the levels apart: a repeated one would be found in an outer folder
        // and set there instead of being created below.
        std::string const name = std::to_string(level);
        typed.line += "set a" + name + " folder;cd a" + name + ";";
        typed.focus += (level > 1 ? ".a" : "a") + name;
    }
    return typed;
}

// Half the size goes into folders, the rest into `unit` repeated below them.
Typed belowDeepFolders(std::size_t size, std::string const& unit)
{
    // The expected focus comes from the folders alone, so the unit must not change the focus.
    Typed typed = deepFolders(size / 2);
    while (typed.line.size() < size)
        typed.line += unit;
    return typed;
}

struct CostCase {
    char const* name;
    Typed (*type)(std::size_t size);
};

// The bytes of the names and values of the variables created.
std::size_t created = 0;

void assign(CString const& name, CString const& value)
{
    unsigned int const before = console->countVariables();
    // set also returns a variable that already existed, so only a rise in the count shows that one
    // was created and its bytes are to be added.
    Lists::CExtendedStringKey const* const variable = console->set(name, value);
    if (variable != nullptr && console->countVariables() > before)
        created += variable->name.Length() + variable->value.Length();
}

void enterQuietly(CString const& folder)
{
    console->focus(folder);
}

void remove(CString const& name)
{
    console->unset(name);
}

// Like the other handlers of this part it records no call, because the texts would be allocated
// while the meter runs and counted against the parser.
void nothing() {}

class ConsoleCost : public ::testing::TestWithParam<CostCase> {};

}  // namespace

// A variable made below the focus is named by the whole focus path, so a
// line that goes ever deeper makes names that grow with the square of its
// length; everything else it costs grows with the line itself.
TEST_P(ConsoleCost, AllocatesInProportionToTheLineAndTheNamesItMakes)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    CExtendedParser parser;
    console = &parser;
    parser.add("set name value", assign);
    parser.add("cd folder", enterQuietly);
    parser.add("unset name", remove);
    parser.add("list", nothing);
    parser.finalize();
    created = 0;
    // The line of at least 8192 bytes is built before measuring starts, so its own memory is not
    // counted.
    Typed const typed = GetParam().type(8 << 10);
    bool parsed = false;
    std::optional<AllocationMeter::Usage> const usage =
        AllocationMeter::measure([&] { parsed = parser.parse(typed.line.c_str()); });
    // Reset before the first assertion, which leaves the test at once on failure and would
    // otherwise let the global point to a destroyed local parser.
    console = nullptr;
    ASSERT_TRUE(usage);
    EXPECT_TRUE(parsed);
    // Confirms that the folders were really entered; a refused cd would not fail the line but
    // would make it cheaper.
    EXPECT_EQ(std::string(parser.getFocus().c_str()), typed.focus);
    // A short command costs its ';' line and its words, some 150 bytes in
    // all; a created variable five copies of its name as it is made.
    std::size_t const bound = 64 * typed.line.size() + 8 * created + 4096;
    // An 8192-byte line that creates nothing may take 64 * 8192 + 4096 = 528384 bytes. A "list;"
    // of 5 bytes adds 320 to the bound, about twice its estimated cost.
    EXPECT_LE(usage->total, bound) << typed.line.size() << " bytes, " << created << " bytes of names";
    EXPECT_LE(usage->peak, bound) << typed.line.size() << " bytes, " << created << " bytes of names";
}

// In the last case each unset removes b, so the next set creates it anew and its full path is
// added to the created bytes on every repetition.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleCost,
    ::testing::Values(CostCase{"folders made and entered level after level", deepFolders},
                      CostCase{"commands below many folders",
                               [](std::size_t size) { return belowDeepFolders(size, "list;"); }},
                      CostCase{"variables set and unset below many folders",
                               [](std::size_t size) { return belowDeepFolders(size, "set b v;unset b;"); }}),
    TestSupport::caseName);

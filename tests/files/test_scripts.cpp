// Scripts: cutting texts and files into lines, keeping scripts by name and
// running them through an interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/io/parser.h"
#include "include/io/script.h"
#include "tests/support/scratch_folder.h"

namespace {

using Lines = std::vector<std::string>;

// Copies the list into a vector so that a whole script compares in one EXPECT_EQ and a failure
// prints both sides.
Lines linesOf(Lists::CStringList const& list)
{
    Lines lines;
    for (unsigned int i = 0; i < list.count(); ++i)
        lines.emplace_back(list.get(i).c_str());
    return lines;
}

class ScriptTest : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // a script can load it. Binary mode keeps "\r\n" and lone CRs as given.
    CString write(std::string const& name, std::string const& bytes) const
    {
        std::string const path = scratch.path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path.c_str();
    }

    TestSupport::ScratchFolder scratch;
};

// Records every line it is handed; lines starting with "bad" fail.
class CRecordingParser : public CParser {
public:
    using CParser::parse;
    // Returns false for a "bad" line only after recording it, so a test can tell whether the lines
    // behind a failing one were still handed over.
    bool parse(CString const& text) override
    {
        lines.emplace_back(text.c_str());
        return !text.beginsWith("bad");
    }
    Lines lines;
};

}  // namespace

TEST_F(ScriptTest, CuttingIntoLines)
{
    struct Row { std::string text; Lines lines; };
    // A line feed ends a line, and whatever follows the last one counts as a line even when empty:
    // "\n\n" gives three. A CR is dropped only directly before a line feed, so "a\rb\n" keeps it.
    // The row with an explicit length of 7 holds a zero byte, which ends the text: "c" and "d" are
    // not read.
    Row const rows[] = {
        {"a\nb\n", {"a", "b", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb\n", {"a\rb", ""}},
        {"x\r", {"x\r"}},
        {"\r\n", {"", ""}},
        {"", {""}},
        {"\n\n", {"", "", ""}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {"  keep blanks\t ", {"  keep blanks\t "}},
    };
    for (Row const& row : rows) {
        // Exactly the text's bytes, without a terminator after them.
        std::vector<char> const bytes(row.text.begin(), row.text.end());
        CScript fromText("t");
        fromText.loadFromStream(bytes.data(), static_cast<unsigned int>(bytes.size()));
        EXPECT_EQ(linesOf(fromText), row.lines) << testing::PrintToString(row.text);

        // The same bytes through a file must give the same lines as through memory, so both ways
        // of loading share one table.
        CScript fromFile("f", write("script.txt", row.text));
        EXPECT_EQ(linesOf(fromFile), row.lines) << testing::PrintToString(row.text);
    }
}

TEST_F(ScriptTest, StreamIsBoundedByItsLengthAndAppends)
{
    CScript script("s");
    char const text[] = "one\ntwo\nthree";
    // Six bytes reach into the second line: "one", the line feed and "tw".
    script.loadFromStream(text, 6);  // "one\ntw"
    // A null stream adds one empty line, whatever length comes with it; it is the third entry
    // expected below.
    script.loadFromStream(nullptr, 4);
    EXPECT_EQ(linesOf(script), (Lines{"one", "tw", ""}));
    EXPECT_STREQ(text, "one\ntwo\nthree");  // the text is not changed
}

TEST_F(ScriptTest, LoadReplacesLinesAndFailsOnMissingFiles)
{
    CScript script("s", write("a.txt", "x\ny"));
    EXPECT_EQ(linesOf(script), (Lines{"x", "y"}));
    EXPECT_TRUE(script.load(write("b.txt", "z")));
    EXPECT_EQ(linesOf(script), (Lines{"z"}));
    EXPECT_FALSE(script.load((scratch.folder / "missing.txt").string().c_str()));
    // A failed load has already dropped the old lines, so "z" is gone too. The name outlives every
    // load.
    EXPECT_EQ(script.count(), 0u);
    EXPECT_FALSE(script.load(scratch.folder.string().c_str()));  // a folder is no file
    EXPECT_STREQ(script.name.c_str(), "s");
}

TEST_F(ScriptTest, ListKeepsScriptsByName)
{
    CScriptList scripts;
    EXPECT_FALSE(scripts.load((scratch.folder / "missing.txt").string().c_str(), "empty"));
    ASSERT_NE(scripts.find("empty"), nullptr);  // kept although the file was missing
    EXPECT_EQ(scripts.find("empty")->count(), 0u);

    EXPECT_TRUE(scripts.load(write("a.txt", "1"), "a"));
    EXPECT_TRUE(scripts.load(write("b.txt", "2\n3"), "a"));  // same name: reloaded
    EXPECT_EQ(scripts.count(), 2u);
    EXPECT_EQ(linesOf(*scripts.find("a")), (Lines{"2", "3"}));
    // Indexes follow the order of first loading: "empty" is 0 and "a" is 1. Reloading "a" replaced
    // its lines in place.
    EXPECT_EQ(scripts.get(1), scripts.find("a"));
    EXPECT_EQ(scripts.get(2), nullptr);
    EXPECT_EQ(scripts.find("A"), nullptr);

    EXPECT_TRUE(scripts.erase("empty"));
    EXPECT_FALSE(scripts.erase("empty"));
    // Erasing closes the gap, so "a" moves from index 1 to 0. Indexes must not be kept across an
    // erase.
    EXPECT_EQ(scripts.get(0), scripts.find("a"));
}

TEST_F(ScriptTest, ExecuteRunsEveryLineInOrder)
{
    CScriptList scripts;
    ASSERT_TRUE(scripts.load(write("s.txt", "first\r\nbad line\nsecond\n"), "s"));
    CRecordingParser parser;
    // The parser refuses "bad line", yet the run goes on and reports success. The fourth recorded
    // line is the empty one behind the last line feed.
    EXPECT_TRUE(scripts.execute("s", &parser));
    EXPECT_EQ(parser.lines, (Lines{"first", "bad line", "second", ""}));
    EXPECT_FALSE(scripts.execute("other", &parser));
    EXPECT_FALSE(scripts.execute("s", nullptr));
    // Still the four lines from the first run: neither an unknown name nor a null parser hands
    // over anything.
    EXPECT_EQ(parser.lines.size(), 4u);
}

// --- scripts that run scripts --------------------------------------------------

namespace {

// The commands below are plain functions that receive only their text, so they reach the running
// test's list and parser through these pointers. ScriptRunTest sets them before each test and
// clears them afterwards.
CScriptList* library = nullptr;
CExtendedParser* scriptParser = nullptr;
Lines ran;
unsigned int starts = 0;

// Counts the attempt before executing, so a run refused for its depth is counted as well. The
// outermost run is started by the test itself and is not counted.
void run(CString const& name)
{
    ++starts;
    library->execute(name, scriptParser);
}
void drop(CString const& name)
{
    library->erase(name);
}
void say(CString const& text)
{
    ran.emplace_back(text.c_str());
}

class ScriptRunTest : public ScriptTest {
protected:
    // All commands are added before finalize, and the record and counter start from zero because
    // they outlive a single test.
    void SetUp() override
    {
        ScriptTest::SetUp();
        library = &scripts;
        scriptParser = &parser;
        parser.add("run name", run);
        parser.add("drop name", drop);
        parser.add("say text", say);
        parser.finalize();
        ran.clear();
        starts = 0;
    }
    void TearDown() override
    {
        library = nullptr;
        scriptParser = nullptr;
        ScriptTest::TearDown();
    }
    // The assertion leaves only this helper, not the calling test. The file takes the script's
    // name, so scripts of different names do not overwrite each other.
    void addScript(char const* name, std::string const& text)
    {
        ASSERT_TRUE(scripts.load(write(std::string(name) + ".txt", text), name));
    }

    CScriptList scripts;
    CExtendedParser parser;
};

}  // namespace

TEST_F(ScriptRunTest, NestedScriptsRunInOrder)
{
    // "inner" does not exist yet when "outer" is loaded; its name is looked up when the line runs.
    addScript("outer", "say 1\nrun inner\nsay 4");
    addScript("inner", "say 2\nsay 3");
    EXPECT_TRUE(scripts.execute("outer", &parser));
    EXPECT_EQ(ran, (Lines{"1", "2", "3", "4"}));
}

TEST_F(ScriptRunTest, SelfRunningScriptsStopAtAFixedDepth)
{
    addScript("self", "run self\nrun self\nsay never");
    addScript("ping", "run pong\nsay never");
    addScript("pong", "run ping");
    for (char const* name : {"self", "ping"}) {
        starts = 0;
        ran.clear();
        EXPECT_FALSE(scripts.execute(name, &parser)) << name;
        EXPECT_STREQ(scripts.getErrorStr().c_str(), "Nesting deeper than 32 levels") << name;
        // The test's own call is level 1 and the n-th "run" asks for level n + 1, so the 32nd asks
        // for level 33 and is refused. The count stays there because the refusal stops every level
        // on the way out; otherwise the second "run self" would start more runs.
        EXPECT_EQ(starts, CNesting::maxDepth) << name;
        EXPECT_TRUE(ran.empty()) << name;
    }
    // The stop ends with the outermost run.
    addScript("fine", "say ok");
    EXPECT_TRUE(scripts.execute("fine", &parser));
    EXPECT_EQ(ran, (Lines{"ok"}));
}

TEST_F(ScriptRunTest, ScriptErasingItselfRunsToItsEnd)
{
    // The first line removes the script that is being executed. The second must still run, so
    // execution cannot depend on the list's entry staying alive.
    addScript("once", "drop once\nsay \"still here\"");
    EXPECT_TRUE(scripts.execute("once", &parser));
    EXPECT_EQ(ran, (Lines{"still here"}));
    EXPECT_EQ(scripts.find("once"), nullptr);
}

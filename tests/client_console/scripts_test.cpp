#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "include/io/expansion_budget.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/test_names.h"

namespace ConsoleTest {
namespace {

using Lines = std::vector<std::string>;

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class Scripts : public Console {
protected:
    // "note a", a line feed, "note b": recorded as the script s.
    void recordTwoNotes() { typed({"script.record s", "note a", "note b", ""}); }
};

TEST_F(Scripts, RecordingStoresTheLinesWithoutRunningThem)
{
    EXPECT_EQ(typed({"script.record s", "note a", "exit", "note b", ""}),
              (Lines{"recording script 's'. enter an empty line to finish recording", ">note a", ">exit", ">note b",
                     "recording ended"}));
    EXPECT_EQ(value("script.s"), "note a\nexit\nnote b");
    EXPECT_EQ(HUD::parser.findVar("script.s")->flags, 3);
    EXPECT_EQ(HUD::note_counter, 0u);
    EXPECT_TRUE(System::running);
    EXPECT_FALSE(HUD::recording);
}

TEST_F(Scripts, RecordedScriptEndsWithScriptExecuted)
{
    recordTwoNotes();
    EXPECT_EQ(value("script.s"), "note a\nnote b");
    EXPECT_EQ(typed({"script.execute s"}), (Lines{"note 0 added", "note 1 added", "script executed"}));
    EXPECT_EQ(value("notes.1"), "b");
}

TEST_F(Scripts, RecordingAgainReplacesTheScript)
{
    recordTwoNotes();
    typed({"script.record s", "note c", ""});
    EXPECT_EQ(value("script.s"), "note c");
}

TEST_F(Scripts, SavedExactlyLoadedWithAFinalLineFeed)
{
    recordTwoNotes();
    EXPECT_EQ(typed({"script.save s two.txt"}), Lines{"script 's' saved to './scripts/two.txt'"});
    EXPECT_EQ(readFile("scripts/two.txt"), "note a\nnote b");
    EXPECT_EQ(typed({"script.load t two.txt"}), Lines{"script 't' loaded from './scripts/two.txt'"});
    EXPECT_EQ(value("script.t"), "note a\nnote b\n");
    EXPECT_EQ(HUD::parser.findVar("script.t")->flags, 3);
    // A loaded script ends silently.
    EXPECT_EQ(typed({"script.execute t"}), (Lines{"note 0 added", "note 1 added"}));
}

TEST_F(Scripts, LoadingReadsLinesOfAnyEndAndSkipsEmptyOnes)
{
    writeFile("scripts/mixed.txt", "note a\r\n\r\nnote b\rnote c");
    typed({"script.load m mixed.txt"});
    EXPECT_EQ(value("script.m"), "note a\nnote b\nnote c\n");
}

TEST_F(Scripts, OnlyTheFileNamePartIsUsed)
{
    writeFile("scripts/file.txt", "note inside\n");
    writeFile("file.txt", "note outside\n");
    EXPECT_EQ(typed({"script.load s sub/dir/file.txt", "script.load t ..\\file.txt", "script.load u ../file.txt"}),
              (Lines{"script 's' loaded from './scripts/file.txt'", "script 't' loaded from './scripts/file.txt'",
                     "script 'u' loaded from './scripts/file.txt'"}));
    EXPECT_EQ(value("script.u"), "note inside\n");
    recordTwoNotes();
    typed({"script.save s ../../saved.txt", "script.save s /tmp/saved.txt"});
    EXPECT_EQ(readFile("scripts/saved.txt"), "note a\nnote b");
    EXPECT_FALSE(std::filesystem::exists("saved.txt"));
    EXPECT_FALSE(std::filesystem::exists(scratch.folder.parent_path() / "saved.txt"));
}

struct RefusedCase {
    char const* name;
    std::string line;
    std::string printed;
};

class RefusedNames : public Scripts, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNames, LeaveNoTrace)
{
    recordTwoNotes();
    unsigned int const variables = HUD::parser.countVariables();
    EXPECT_EQ(typed({GetParam().line}), Lines{GetParam().printed});
    EXPECT_FALSE(HUD::recording);
    EXPECT_EQ(HUD::parser.countVariables(), variables);
    EXPECT_TRUE(std::filesystem::is_empty("scripts"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    ::testing::Values(RefusedCase{"SaveToTheFolderAbove", "script.save s ..", "invalid file name '..'"},
                      RefusedCase{"SaveToTheFolder", "script.save s sub/.", "invalid file name 'sub/.'"},
                      RefusedCase{"SaveWithoutFileName", "script.save s", "invalid file name ''"},
                      RefusedCase{"LoadFromAFolderPath", "script.load t dir/", "invalid file name 'dir/'"},
                      RefusedCase{"LoadUnderADottedName", "script.load a.b x.txt", "invalid script name 'a.b'"},
                      RefusedCase{"LoadUnderTheFolderAbove", "script.load .. x.txt", "invalid script name '..'"},
                      RefusedCase{"RecordWithoutName", "script.record", "invalid script name ''"},
                      RefusedCase{"RecordUnderADottedName", "script.record ..x", "invalid script name '..x'"},
                      RefusedCase{"LoadMissingFile", "script.load t none.txt", "unable to open file ./scripts/none.txt"},
                      RefusedCase{"SaveMissingScript", "script.save none x.txt", "unable to find script 'none'"},
                      RefusedCase{"ExecuteMissingScript", "script.execute none", "unable to find script 'none'"},
                      RefusedCase{"EraseMissingScript", "script.erase none", "unable to find script 'none'"}),
    TestSupport::caseName);

TEST_F(Scripts, SaveWithoutTheFolderIsReported)
{
    recordTwoNotes();
    std::filesystem::remove_all("scripts");
    EXPECT_EQ(typed({"script.save s x.txt"}), Lines{"unable to create file ./scripts/x.txt"});
}

TEST_F(Scripts, AnErrorBeforeTheLastLineAborts)
{
    writeFile("scripts/bad.txt", "bogus\nnote a\n");
    typed({"script.load s bad.txt"});
    EXPECT_EQ(typed({"script.execute s"}),
              (Lines{"script-error: Command or Variable unknown: 'bogus'", "aborting execution."}));
    EXPECT_EQ(HUD::note_counter, 0u);
}

TEST_F(Scripts, AnErrorInTheLastLineStillEnds)
{
    typed({"script.record s", "note a", "bogus x", ""});
    EXPECT_EQ(typed({"script.execute s"}),
              (Lines{"note 0 added", "script-error: Command not found: 'bogus'", "script executed"}));
}

TEST_F(Scripts, AScriptRunsOnFromItsOwnCopy)
{
    typed({"script.record s", "script.erase s", "note a", ""});
    EXPECT_EQ(typed({"script.execute s"}), (Lines{"script 's' erased", "note 0 added", "script executed"}));
    EXPECT_EQ(HUD::parser.findVar("script.s"), nullptr);
}

TEST_F(Scripts, ErasingIgnoresTheProtection)
{
    recordTwoNotes();
    EXPECT_EQ(typed({"unset script.s", "script.erase s"}),
              (Lines{"Variable 'script.s' is protected", "script 's' erased"}));
    EXPECT_EQ(HUD::parser.findVar("script.s"), nullptr);
}

TEST_F(Scripts, AScriptThatRunsItselfStops)
{
    typed({"script.record s", "note x", "script.execute s", ""});
    Lines const printed = typed({"script.execute s"});
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "script-error: Nesting deeper than 32 levels"), printed.end());
    EXPECT_LE(HUD::note_counter, 32u);
    // The console works on afterwards.
    unsigned int const next = HUD::note_counter;
    EXPECT_EQ(typed({"note after"}), Lines{"note " + std::to_string(next) + " added"});
}

// Scripts s0 .. s<levels - 1>, each running the next twice, the last
// running `leaf` twice: 2^levels leaves from a few bytes of scripts. The
// file big.txt, and the script big loaded from it, hold one line of 64 KiB
// that prints "->".
class Doubling : public Scripts {
protected:
    static constexpr std::size_t bigSize = 64 << 10;

    void layOut(unsigned int levels, std::string const& leaf)
    {
        writeFile("scripts/big.txt", "cd.. " + std::string(bigSize - 6, 'x') + "\n");
        typed({"script.load big big.txt"});
        levelBytes = 0;
        for (unsigned int i = 0; i < levels; ++i) {
            std::string const next = i + 1 < levels ? "script.execute s" + std::to_string(i + 1) : leaf;
            std::string const text = next + "\n" + next + "\n";
            HUD::parser.set(("script.s" + std::to_string(i)).c_str(), text.c_str(), CExtendedParser::FIXED);
            levelBytes += text.size();
        }
    }

    // The error of an execution that read the levels, and the big text
    // when `readsBig`.
    std::string refusal(bool readsBig) const
    {
        std::size_t const read = levelBytes + (readsBig ? bigSize : 0);
        std::size_t const bound = std::max(CExpansionBudget::THRESHOLD, CExpansionBudget::PER_INPUT_BYTE * read);
        return "script-error: expanded scripts would exceed " + std::to_string(bound) + " bytes";
    }

    std::size_t levelBytes = 0;
};

struct DoublingCase {
    char const* name;
    std::string leaf;
    std::string done;  // what each leaf prints
    bool readsBig;     // the leaf reads the big text (a save only writes it)
};

class DoublingLeaves : public Doubling, public ::testing::WithParamInterface<DoublingCase> {};

// 256 leaves of 64 KiB are 16 MiB, some four times what the scripts read
// (the 64 KiB counted once, and the levels) may expand to: the execution
// stops where its expansion would pass that, with one script error, and
// nothing after it.
TEST_P(DoublingLeaves, StopOnceTheyWouldExceedTheBound)
{
    layOut(8, GetParam().leaf);
    Lines const printed = typed({"script.execute s0"});
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[printed.size() - 2], refusal(GetParam().readsBig));
    EXPECT_EQ(printed.back(), "aborting execution.");
    auto const leaves = std::count(printed.begin(), printed.end(), GetParam().done);
    EXPECT_EQ(leaves + 2, static_cast<long>(printed.size())) << "no other line, and the error once";
    EXPECT_GE(leaves, 32);
    EXPECT_LE(leaves, 64);
    // The next execution has a bound of its own.
    typed({"script.record short", "note a", ""});
    EXPECT_EQ(typed({"script.execute short"}), (Lines{"note 0 added", "script executed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoublingLeaves,
    ::testing::Values(
        DoublingCase{"runs", "script.execute big", "->", true},
        DoublingCase{"loads", "script.load copy big.txt", "script 'copy' loaded from './scripts/big.txt'", true},
        DoublingCase{"saves", "script.save big copy.txt", "script 'big' saved to './scripts/copy.txt'", false}),
    TestSupport::caseName);

// Within the bound every script runs whole, each execution from the console
// with a bound of its own: 32 leaves are 2 MiB, three executions 6 MiB.
TEST_F(Doubling, WithinTheBoundEveryExecutionRunsWhole)
{
    layOut(5, "script.execute big");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(typed({"script.execute s0"}), Lines(32, "->")) << run;
}

// Past the threshold a script may run what it holds: one of 5 MiB runs whole.
TEST_F(Doubling, AScriptLargerThanTheThresholdRunsWhole)
{
    std::string text;
    while (text.size() <= CExpansionBudget::THRESHOLD)
        text += "cd.. " + std::string(bigSize - 6, 'x') + "\n";
    writeFile("scripts/huge.txt", text);
    typed({"script.load huge huge.txt"});
    EXPECT_EQ(typed({"script.execute huge"}), Lines(text.size() / bigSize, "->"));
}

struct LoadCostCase {
    char const* name;
    std::string unit;  // repeated to the file's size
    std::string line;  // what each unit leaves in the script
};

class LoadCost : public Scripts, public ::testing::WithParamInterface<LoadCostCase> {};

// The script grows by each line; gathering it costs the line, not the text so far.
TEST_P(LoadCost, AllocatesInProportionToTheFile)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    LoadCostCase const& c = GetParam();
    std::string file, script;
    while (file.size() < (16u << 10)) {
        file += c.unit;
        script += c.line;
    }
    writeFile("scripts/long.txt", file);
    std::optional<AllocationMeter::Usage> const usage =
        AllocationMeter::measure([] { HUD::Commands::loadScript("long", "long.txt"); });
    ASSERT_TRUE(usage);
    EXPECT_EQ(value("script.long"), script);
    // The reader's line and block, the doubling buffer, the text and the
    // variable's copy of it.
    std::size_t const bound = 8 * file.size() + (16u << 10);
    EXPECT_LE(usage->total, bound);
    EXPECT_LE(usage->peak, bound);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadCost,
                         ::testing::Values(LoadCostCase{"lines of one character", "x\n", "x\n"},
                                           LoadCostCase{"lines of every end", "a\r\nb\rc\n\n", "a\nb\nc\n"}),
                         TestSupport::caseName);

// Each line runs from its place in the script's copy: running the script
// costs its lines, not the text after each of them.
TEST_F(Scripts, ExecutingAllocatesInProportionToTheScript)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::string file;
    while (file.size() < (16u << 10))
        file += "cd..\n";
    writeFile("scripts/long.txt", file);
    typed({"script.load long long.txt"});
    unsigned int const from = HUD::console.lines.count();
    std::optional<AllocationMeter::Usage> const usage =
        AllocationMeter::measure([] { HUD::Commands::executeScript("long"); });
    ASSERT_TRUE(usage);
    EXPECT_EQ(linesOf(HUD::console.lines, from), Lines(file.size() / 5, "->"));
    // Each line: its copy, its ';' lines and words, and the line it prints.
    std::size_t const bound = 256 * file.size() + (16u << 10);
    EXPECT_LE(usage->total, bound);
    EXPECT_LE(usage->peak, bound);
}

}  // namespace
}  // namespace ConsoleTest

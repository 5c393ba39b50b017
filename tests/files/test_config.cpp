// The configuration reader: bad lines with their codes and messages, the
// worked example, lookups, includes across several files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "include/io/config.h"
#include "include/string/lenient.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every test reads its files from a fresh folder that is also the working
// directory, so include names stay relative.
class ConfigTest : public ::testing::Test {
protected:
    static void write(std::string const& name, std::string const& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }

    // Writes t.cfg and imports it into a fresh reader.
    CConfigFile& read(std::string const& text)
    {
        write("t.cfg", text);
        reader.reset();
        reader.import("t.cfg");
        return reader;
    }

    std::string errors() const { return reader.listErrors().c_str(); }

    TestSupport::ScratchWorkingFolder scratch;
    CConfigFile reader;
};

}  // namespace

TEST_F(ConfigTest, BadLines)
{
    struct Row {
        char const* text;
        int code;
        char const* errors;
    };
    Row const rows[] = {
        {"x = 1\n[S]\ny = 2\n", -3, " (0) CONTEXT UNDEFINED (x = 1) in line 1 of 't.cfg' "},
        {"[S]\na = b = c\n", -2, " (0) unable to parse \"a = b = c\" in line 2 of 't.cfg' "},
        {"[S]\n\tjustaword  \n", -2, " (0) unable to parse \"justaword\" in line 2 of 't.cfg' "},
        {"// note\n\n[S]\n/* x */ a = b = c\n", -2, " (0) unable to parse \"a = b = c\" in line 4 of 't.cfg' "},
        {"[external]\nFILE = more.cfg\n", -2,
         " (0) Dequotation of include-filename 'more.cfg' failed in line 2 of 't.cfg' "},
        {"[external]\nINCLUDE = \"x\"\n", -4,
         " (0) got undefined expression in External \"INCLUDE\". 'file' expected in line 2 of 't.cfg' "},
        {"[Game.external]\nkey = 1\n", -4,
         " (0) got undefined expression in External \"key\". 'file' expected in line 2 of 't.cfg' "},
        {"[definitions]\ncolours = {1}\n", -4,
         " (0) definition-name invalid: \"colours\". '(' / ')' expected in line 2 of 't.cfg' "},
        {"[definitions]\n(c) = 1\n", -4, " (0) definition invalid ('1'). '{' / '}' expected in line 2 of 't.cfg' "},
        {"[definitions]\n(c) = {1, x}\n", -5,
         " (0) syntax-error in section '1, x': unable to determine type of 'x'\n"
         " (1) creation-error in line 2 of 't.cfg' "},
        {"[S]\nm = {1, 2.5}\n", -4,
         " (0) syntax-error in section '1, 2.5': entry 2: int expected but float found\n"
         " (1) creation-error in line 2 of 't.cfg' "},
        {"[S]\nl = {(none)}\n", -7,
         " (0) syntax-error in section '(none)': unable to find definition \"none\"\n"
         " (1) creation-error in line 2 of 't.cfg' "},
        {"[C.KEY]\nVALUE = [int]\n", -4, " (0) value_entry is not second element of key in line 2 of 't.cfg' "},
        {"[C.KEY]\nNAME = word\n", -4, " (0) value is no valid string (\"word\") in line 2 of 't.cfg' "},
        {"[C.KEY]\nNAME = \"  \"\n", -4, " (0) value is no valid string (\"\") in line 2 of 't.cfg' "},
        {"[C.key]\nNAME = \"a\"\nNAME = \"b\"\n", -4,
         " (0) name_entry is not first element in key in line 3 of 't.cfg' "},
        {"[C.KEY]\nNAME = \"a\"\nVALUE = int\n", -4,
         " (0) invalid template \"int\". '[' / ']' expected in line 3 of 't.cfg' "},
        {"[C.KEY]\nNAME = \"a\"\nVALUE = [skip]\n", -6,
         " (0) syntax-error in section 'skip': internal error!\n (1) creation-error in line 3 of 't.cfg' "},
        {"[C.KEY]\nTYPE = 1\n", -4,
         " (0) got invalid field in key (\"TYPE\"). Key only accepts 'name' and 'value' in line 2 of 't.cfg' "},
        {"x = 1\n[S]\nbroken\n", -2,
         " (0) CONTEXT UNDEFINED (x = 1) in line 1 of 't.cfg' \n"
         " (1) unable to parse \"broken\" in line 3 of 't.cfg' "},
        {"[S]\nfine = 1\n", 0, "(no errors)"},
    };
    for (Row const& row : rows) {
        CConfigFile& config = read(row.text);
        EXPECT_EQ(config.getError(), row.code) << row.text;
        EXPECT_EQ(errors(), row.errors) << row.text;
        if (row.code != 0) {
            EXPECT_EQ(config.getErrorContext(), "t.cfg") << row.text;
        }
    }
}

TEST_F(ConfigTest, ReadingGoesOnAfterErrors)
{
    CConfigFile& config = read("x = 1\n[S]\ny = 2\na = b = c\nw\n");
    EXPECT_EQ(config.getString("S.y", "none"), "2");
    EXPECT_EQ(config.getString("S.a", "none"), "b");
    EXPECT_EQ(config.getString("S.w", "none"), "");
    EXPECT_EQ(config.parseLine("[T]"), 0);
    EXPECT_EQ(config.parseLine("   "), 0);
    EXPECT_EQ(config.parseLine("z = 3"), -2);  // the code stays until reset
    EXPECT_EQ(config.getInt("T.z", 0), 3);
    // A failed import stays failed.
    write("u.cfg", "[U]\nk = 1\n");
    EXPECT_FALSE(config.import("u.cfg"));
    EXPECT_FALSE(config.defined("U.k"));
    config.reset();
    EXPECT_EQ(config.listErrors(), "(no errors)");
    EXPECT_FALSE(config.defined("S.y"));
    EXPECT_EQ(config.parseLine("k = 1"), -3);
    config.reset();
    EXPECT_TRUE(config.import("u.cfg"));
    EXPECT_EQ(config.getInt("U.k", 0), 1);
}

TEST_F(ConfigTest, WorkedExample)
{
    write("more.cfg", "[More]\nk = 1\n");
    CConfigFile& config = read(
        "[Visual]\n"
        "ScreenWidth = 800\n"
        "Title = \"my window\"\n"
        "Modes = {640, 800, 1024}\n"
        "[definitions]\n"
        "(colours) = {\"red\", \"green\"}\n"
        "[Palette]\n"
        "Choices = {(colours), \"blue\"}\n"
        "[external]\n"
        "FILE = \"more.cfg\"\n"
        "[Controls.KEY]\n"
        "NAME = \"Speed\"\n"
        "VALUE = [selection from {(colours)}]\n");
    EXPECT_EQ(errors(), "(no errors)");
    EXPECT_EQ(config.getUnsigned("Visual.ScreenWidth", 640), 800u);
    EXPECT_EQ(config.getString("Visual.Title", ""), "my window");
    ASSERT_NE(config.getGroup("Visual.Modes"), nullptr);
    EXPECT_EQ(config.getGroup("Visual.Modes")->count(), 3u);
    EXPECT_EQ(config.getGroup("Visual.Modes")->dataType, TYPE_INT);
    ASSERT_NE(config.getGroup("Palette.Choices"), nullptr);
    EXPECT_EQ(config.getGroup("Palette.Choices")->getString(2), "blue");
    EXPECT_EQ(config.getGroup("Palette.Choices")->count(), 3u);
    EXPECT_EQ(config.getString("external.file", ""), "more.cfg");
    EXPECT_EQ(config.getInt("More.k", 0), 1);
    EXPECT_EQ(config.getString("Controls.KEY.name", ""), "Speed");
    CDataNode* const speed = config.getData("Controls.KEY.value");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->fieldKind, CDataNode::SELECTION);
    ASSERT_TRUE(speed->group);
    EXPECT_EQ(speed->group->count(), 2u);
    EXPECT_EQ(config.getString("Visual.Modes", "default"), "default");
    EXPECT_STREQ(config.getType("Visual.Modes"), "Group");
    EXPECT_STREQ(config.getType("Controls.KEY.value"), "Template");
    EXPECT_STREQ(config.getType("Visual"), "Default");
    EXPECT_EQ(config.getType("Visual.Missing"), nullptr);
    EXPECT_TRUE(config.defined("Visual.Title", "Key"));
    EXPECT_FALSE(config.defined("Visual.Title", "Group"));
    EXPECT_EQ(config.getOperator("Visual.Modes"), "=");
    EXPECT_EQ(config.getOperator("Visual"), "");
}

TEST_F(ConfigTest, Lookups)
{
    DecimalSeparator = ',';
    CConfigFile& config = read(
        "[Visual]\n"
        "ScreenWidth = 800\n"
        "Both = first\n"
        "[Game]\n"
        "[Game.Flow]\n"
        "MapLOD = 1.0\n"
        "[Visual]\n"
        "Both = second\n"
        "OnlySecond := 'single \\' quoted'\n"
        "Escaped += \"a\\\"b\"\n"
        "Url = \"http://example\"\n"
        "List = {1}\n"
        "QuotedBraces = \"{1}\"\n"
        "TwoBraces = {}\n"
        "Yes = yes\n"
        "Maybe = maybe\n"
        "Toggle = toggle\n"
        "Key = pageup\n"
        "Negative = -5\n"
        "Dotted.Name = 1\n");
    EXPECT_EQ(DecimalSeparator, '.');
    EXPECT_EQ(errors(), "(no errors)");
    EXPECT_EQ(config.getUnsigned("Visual.ScreenWidth", 640), 800u);
    EXPECT_EQ(config.getUnsigned("visual.ScreenWidth", 640), 640u);
    EXPECT_EQ(config.getString("Visual.ScreenWidth", ""), "800");
    EXPECT_FLOAT_EQ(config.getFloat("Game.Flow.MapLOD", 2.0f), 1.0f);
    EXPECT_EQ(config.count("Visual"), 2);
    EXPECT_EQ(config.getString("Visual.Both", ""), "first");
    EXPECT_EQ(config.getString("Visual.OnlySecond", ""), "single ' quoted");
    EXPECT_EQ(config.getOperator("Visual.OnlySecond"), ":=");
    EXPECT_EQ(config.getString("Visual.Escaped", ""), "a\"b");
    EXPECT_EQ(config.getString("Visual.Url", ""), "\"http:");  // comments go first, quotes or not
    EXPECT_EQ(config.getString("Visual.List", "default"), "default");
    EXPECT_NE(config.getGroup("Visual.List"), nullptr);
    EXPECT_EQ(config.getString("Visual.QuotedBraces", ""), "{1}");
    EXPECT_EQ(config.getString("Visual.TwoBraces", ""), "{}");
    EXPECT_TRUE(config.getBool("Visual.Yes", false));
    EXPECT_FALSE(config.getBool("Visual.Maybe", false));
    EXPECT_TRUE(config.getBool("Visual.Maybe", true));
    EXPECT_TRUE(config.getBool("Visual.Toggle", false));
    EXPECT_EQ(unsigned(config.getKey("Visual.Key", Key::Name(0x20))), 0x21u);
    EXPECT_EQ(unsigned(config.getKey("Visual.Yes", Key::Name(0x20))), 0x20u);
    EXPECT_EQ(config.getInt("Visual.Negative", 0), -5);
    EXPECT_EQ(config.getUnsigned("Visual.Negative", 7), 7u);
    EXPECT_FLOAT_EQ(config.getFloat("Visual.Yes", 3.5f), 3.5f);
    EXPECT_FALSE(config.defined("Visual.Dotted.Name"));
    EXPECT_EQ(config.getKey("Visual"), nullptr);
    EXPECT_EQ(config.getGroup("Visual.Yes"), nullptr);
}

TEST_F(ConfigTest, SectionsSelectedByHand)
{
    CConfigFile& config = read(
        "[Unit]\nid = \"a\"\n[Unit.Part]\nn = \"x\"\n[Unit.Part]\nn = \"y\"\n"
        "[Unit]\nid = \"b\"\n[Unit.Part]\nn = \"y\"\n");
    // Stepping lookups leave cursors (and wrapped marks) in the sub-levels.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(config.defined("^Unit.^Part"));
    EXPECT_EQ(config.getIndexOfSubGroup("Unit", "id", "a", "Part", "n", "y"), 2);
    EXPECT_EQ(config.getIndexOfSubGroup("Unit", "id", "b", "Part", "n", "y"), 1);
    EXPECT_EQ(config.getIndexOfSubGroup("Unit", "id", "b", "Part", "n", "x"), 0);
    EXPECT_EQ(config.getIndexOfSubGroup("Unit", "id", "c", "Part", "n", "y"), 0);
    EXPECT_EQ(config.getIndexOfSubGroup("None", "id", "a", "Part", "n", "y"), 0);
    EXPECT_EQ(config.count("Unit.Part"), 2);

    config.select("Unit", 1);
    config.push();
    EXPECT_EQ(config.parseLine("added = 1"), 0);
    config.select("Unit", 7);
    EXPECT_EQ(config.parseLine("lost = 1"), -3);
    config.pop();
    EXPECT_EQ(config.parseLine("again = 2"), -3);
    EXPECT_EQ(config.getString("Unit.added", ""), "1");
    EXPECT_EQ(config.getString("Unit.again", ""), "2");
}

TEST_F(ConfigTest, MissingPrimaryFile)
{
    EXPECT_FALSE(reader.import("missing.cfg"));
    EXPECT_TRUE(reader.primaryFileNotFound());
    EXPECT_EQ(reader.getErrorContext(), "<>");
    EXPECT_EQ(reader.getError(), -1);
    EXPECT_EQ(errors(), " (0) Unable to open file \"missing.cfg\" in line 0 of '<>' ");
    write("t.cfg", "[S]\nk = 1\n");
    EXPECT_FALSE(reader.import("t.cfg"));
    EXPECT_FALSE(reader.defined("S.k"));
}

// Only a name that nothing has is a missing file; anything else that cannot be
// read is an error too. Either way the message names the file and no reason.
// These failures hold for root too.
TEST_F(ConfigTest, FilesThatExistButCannotBeRead)
{
    std::filesystem::create_directory("folder.cfg");
    write("plain", "x");
    ASSERT_EQ(mkfifo("fifo.cfg", 0600), 0);
    write("a.cfg", "[S]\nk = 1\n[external]\nFILE = \"folder.cfg\"\n");
    struct Row {
        char const* file;
        bool missing;
        char const* errors;
    };
    // a.cfg first: after reset() the next failures name line 0, not its last line.
    Row const rows[] = {
        {"a.cfg", false,
         " (0) Unable to open file \"folder.cfg\" in line 4 of 'a.cfg' (included from 'a.cfg')"},
        {"missing.cfg", true, " (0) Unable to open file \"missing.cfg\" in line 0 of '<>' "},
        {"gone/inner.cfg", true, " (0) Unable to open file \"gone/inner.cfg\" in line 0 of '<>' "},
        {"\xC3\xBC" "ber.cfg", true, " (0) Unable to open file \"\xC3\xBC" "ber.cfg\" in line 0 of '<>' "},
        {"folder.cfg", false, " (0) Unable to open file \"folder.cfg\" in line 0 of '<>' "},
        {"plain/inner.cfg", false, " (0) Unable to open file \"plain/inner.cfg\" in line 0 of '<>' "},
        // Refused without blocking: a FIFO would wait for a writer.
        {"fifo.cfg", false, " (0) Unable to open file \"fifo.cfg\" in line 0 of '<>' "},
    };
    for (Row const& row : rows) {
        reader.reset();
        EXPECT_FALSE(reader.import(row.file)) << row.file;
        EXPECT_EQ(reader.primaryFileNotFound(), row.missing) << row.file;
        EXPECT_EQ(reader.getError(), CConfigFile::ERROR_OPEN) << row.file;
        EXPECT_EQ(errors(), row.errors) << row.file;
    }
}

// A binary file: its control bytes come back escaped, every other byte as the
// file holds it, and every line has its own number whatever ends it (LF,
// CR LF, a lone CR or the end of file).
TEST_F(ConfigTest, BinaryFilesAreListedWithControlBytesEscapedAndTheirOwnLineNumbers)
{
    using namespace std::string_literals;
    struct Row {
        std::string bytes;
        char const* errors;
    };
    Row const rows[] = {
        {"[S]\n\x1B[2J\x1B]0;title\x07 = 1 = 2\n",
         " (0) unable to parse \"\\x1B[2J\\x1B]0;title\\x07 = 1 = 2\" in line 2 of 't.cfg' "},
        {"[S]\r\nbad\x7F\rworse\r\n\x01last",
         " (0) unable to parse \"bad\\x7F\" in line 2 of 't.cfg' \n"
         " (1) unable to parse \"worse\" in line 3 of 't.cfg' \n"
         " (2) unable to parse \"\\x01last\" in line 4 of 't.cfg' "},
        {"\xFE\xFF\r\n[S]\nfine = 1\n\n\nlast = {1, \x9B}",
         " (0) CONTEXT UNDEFINED (\xFE\xFF) in line 1 of 't.cfg' \n"
         " (1) syntax-error in section '1, \x9B': unable to determine type of '\x9B'\n"
         " (2) creation-error in line 6 of 't.cfg' "},
        {"[S]\nGr\xC3\xB6\xC3\x9F" "e\n", " (0) unable to parse \"Gr\xC3\xB6\xC3\x9F" "e\" in line 2 of 't.cfg' "},
        // C1 controls are the UTF-8 pairs C2 80 to C2 9F (C2 9B is a CSI);
        // a lone byte of 80 to 9F is none, nor is a C2 before another byte.
        {"[S]\n\xC2\x9B" "2J\xC2\x9B" "31mred\n",
         " (0) unable to parse \"\\xC2\\x9B2J\\xC2\\x9B31mred\" in line 2 of 't.cfg' "},
        {"[S]\nc1\xC2\x80\xC2\x9F_none\xC2\x7F\xC2\xA0\x9B\xC3\x80\xC2\n",
         " (0) unable to parse \"c1\\xC2\\x80\\xC2\\x9F_none\xC2\\x7F\xC2\xA0\x9B\xC3\x80\xC2\" in line 2 of 't.cfg' "},
        {"[S]\nk\0= 1\nnext\n"s,  // a NUL ends the line's text
         " (0) unable to parse \"k\" in line 2 of 't.cfg' \n (1) unable to parse \"next\" in line 3 of 't.cfg' "},
    };
    for (Row const& row : rows)
        EXPECT_EQ(read(row.bytes).listErrors(), row.errors) << row.bytes;
}

TEST_F(ConfigTest, IncludesAcrossFiles)
{
    write("a.cfg",
          "[S]\nx = 1\n[external]\nFILE = \"b.cfg\"\n[S]\nafter = 1\noops\n");
    write("b.cfg", "q = 5\n[T]\ny = 2\nbad\n[external]\nFILE = \"a.cfg\"\n");
    EXPECT_FALSE(reader.import("a.cfg"));
    EXPECT_EQ(reader.getInt("T.y", 0), 2);
    EXPECT_EQ(reader.getInt("S.after", 0), 1);
    EXPECT_EQ(reader.count("S"), 2);  // a.cfg was not read a second time
    EXPECT_EQ(errors(),
              " (0) got undefined expression in External \"q\". 'file' expected in line 1 of 'b.cfg' "
              "(included from 'a.cfg')\n"
              " (1) unable to parse \"bad\" in line 4 of 'b.cfg' (included from 'a.cfg')\n"
              " (2) file-loop detected: 'a.cfg' already imported in line 6 of 'b.cfg' (included from 'a.cfg')\n"
              " (3) unable to parse \"oops\" in line 7 of 'a.cfg' ");
    EXPECT_FALSE(reader.primaryFileNotFound());
}

TEST_F(ConfigTest, IncludeLoops)
{
    write("a.cfg", "[S]\nx = 1\n[external]\nFILE = \"b.cfg\"\n[S]\nafter = 1\n");
    write("b.cfg", "[T]\ny = 2\n[external]\nFILE = \"a.cfg\"\n");
    EXPECT_FALSE(reader.import("a.cfg"));
    EXPECT_EQ(reader.getError(), -2);
    EXPECT_EQ(errors(), " (0) file-loop detected: 'a.cfg' already imported in line 4 of 'b.cfg' (included from 'a.cfg')");
    EXPECT_EQ(reader.count("S"), 2);

    // A file that includes itself is read once more.
    write("self.cfg", "[external]\nFILE = \"self.cfg\"\n[Self]\nk = 1\n");
    reader.reset();
    EXPECT_FALSE(reader.import("self.cfg"));
    EXPECT_EQ(errors(),
              " (0) file-loop detected: 'self.cfg' already imported in line 2 of 'self.cfg' (included from 'self.cfg')");
    EXPECT_EQ(reader.count("Self"), 2);

    // Different names of one file end as well.
    write("alias.cfg", "[external]\nFILE = \"./alias.cfg\"\n");
    reader.reset();
    EXPECT_FALSE(reader.import("alias.cfg"));
    EXPECT_EQ(reader.getError(), -2);
}

// Every value saved for an include line comes back after it, the error
// context too: the messages name the included file, the context does not.
TEST_F(ConfigTest, IncludesRestoreTheErrorContext)
{
    write("a.cfg", "[S]\nx = 1\n[external]\nFILE = \"b.cfg\"\n");
    write("b.cfg", "[T]\nbad\n");
    CConfigFile fresh;
    EXPECT_FALSE(fresh.import("a.cfg"));
    EXPECT_EQ(fresh.listErrors(), " (0) unable to parse \"bad\" in line 2 of 'b.cfg' (included from 'a.cfg')");
    EXPECT_EQ(fresh.getErrorContext(), "");

    // A context of "<>" comes back too, and still no primary file is missing.
    EXPECT_FALSE(reader.import("missing.cfg"));
    EXPECT_EQ(reader.getErrorContext(), "<>");
    reader.reset();
    EXPECT_FALSE(reader.import("a.cfg"));
    EXPECT_EQ(reader.getErrorContext(), "<>");
    EXPECT_FALSE(reader.primaryFileNotFound());

    // The include section is back after the include: "later" is read as an
    // include line of a.cfg.
    write("a.cfg", "[S]\nx = 1\n[external]\nFILE = \"b.cfg\"\nlater = 2\n");
    reader.reset();
    EXPECT_FALSE(reader.import("a.cfg"));
    EXPECT_EQ(errors(), " (0) unable to parse \"bad\" in line 2 of 'b.cfg' (included from 'a.cfg')\n"
                        " (1) got undefined expression in External \"later\". 'file' expected in line 5 of 'a.cfg' ");
    EXPECT_EQ(reader.getErrorContext(), "a.cfg");
}

TEST_F(ConfigTest, IncludeProblems)
{
    // A missing include never reads as a missing primary file, also when
    // the previous error was one.
    EXPECT_FALSE(reader.import("missing.cfg"));
    EXPECT_TRUE(reader.primaryFileNotFound());
    reader.reset();
    write("a.cfg", "[external]\nFILE = \"nope.cfg\"\n[S]\nk = 1\n");
    EXPECT_FALSE(reader.import("a.cfg"));
    EXPECT_EQ(errors(), " (0) Unable to open file \"nope.cfg\" in line 2 of 'a.cfg' (included from 'a.cfg')");
    EXPECT_FALSE(reader.primaryFileNotFound());
    EXPECT_EQ(reader.getInt("S.k", 0), 1);

    // After an error no include is read.
    write("b.cfg", "[S]\nbroken\n[external]\nFILE = \"c.cfg\"\n");
    write("c.cfg", "[C]\nk = 1\n");
    reader.reset();
    EXPECT_FALSE(reader.import("b.cfg"));
    EXPECT_FALSE(reader.defined("C.k"));
    EXPECT_EQ(reader.getString("external.file", ""), "c.cfg");
}

TEST_F(ConfigTest, DeepIncludeChains)
{
    auto const chain = [](unsigned files) {
        auto const name = [](unsigned i) { return std::string("f").append(std::to_string(i)).append(".cfg"); };
        for (unsigned i = 0; i < files; ++i) {
            std::string text = std::string("[L").append(std::to_string(i)).append("]\nk = ").append(std::to_string(i));
            if (i + 1 < files)
                text.append("\n[external]\nFILE = \"").append(name(i + 1)).append("\"");
            write(name(i), text.append("\n"));
        }
    };
    chain(40);
    EXPECT_TRUE(reader.import("f0.cfg"));
    EXPECT_EQ(reader.getInt("L39.k", 0), 39);

    chain(CConfigFile::MAX_INCLUDE_DEPTH + 10);
    reader.reset();
    EXPECT_FALSE(reader.import("f0.cfg"));
    EXPECT_EQ(reader.getError(), -2);
    EXPECT_TRUE(reader.defined("L255.k"));
    EXPECT_FALSE(reader.defined("L257.k"));
}

TEST_F(ConfigTest, SectionHeadersOfManyParts)
{
    constexpr unsigned parts = 200000;
    std::string section = "p";
    for (unsigned i = 1; i < parts; ++i)
        section.append(".p");
    read("[" + section + "]\nk = 7\n[Plain]\nn = 8\n");
    EXPECT_EQ(reader.getError(), 0) << errors();
    EXPECT_EQ(reader.getInt((section + ".k").c_str(), 0), 7);
    EXPECT_EQ(reader.getInt("Plain.n", 0), 8);
    EXPECT_EQ(reader.count((section + ".k").c_str()), 1);
    reader.reset();
    EXPECT_FALSE(reader.defined("Plain.n"));
}

TEST_F(ConfigTest, GlobalConfiguration)
{
    config.reset();
    EXPECT_EQ(config.parseLine("[Global]"), 0);
    EXPECT_EQ(config.parseLine("k = 3"), 0);
    EXPECT_EQ(config.getInt("Global.k", 0), 3);
    config.reset();
    EXPECT_FALSE(config.defined("Global.k"));
    EXPECT_EQ(&globalConfig(), &globalConfig());
}

// References copy for free up to a threshold far above any file written by
// hand, and past it at most PER_INPUT_BYTE bytes for each byte of text given
// to the reader (a line and its end), each entry counting 64 bytes and its
// text; within that a file reads as ever, past it each further reference is
// an entry error.
TEST_F(ConfigTest, DefinitionsExpandWithinTheirBound)
{
    std::string const word(1000, 'a');
    std::size_t const entryBytes = 64 + word.size();
    // Within the threshold, past it while it holds, past it in proportion.
    for (std::size_t references : {3000u, 5000u, 20000u}) {
        std::string content = "(d0)";
        for (std::size_t i = 1; i < references; ++i)
            content += ",(d0)";
        std::string const lines[] = {"[definitions]", "(d0) = {\"" + word + "\"}", "[s]", "k = {" + content + "}"};
        std::string text;
        std::size_t given = 0;
        for (std::string const& line : lines) {
            text += line + "\n";
            given += line.size() + 1;
        }
        std::size_t const granted = std::max(CExpansionBudget::THRESHOLD, CExpansionBudget::PER_INPUT_BYTE * given);
        std::size_t const fitting = std::min(references, granted / entryBytes);

        CConfigFile& config = read(text);
        CGroupNode const* const list = config.getGroup("s.k");
        ASSERT_NE(list, nullptr) << references;
        EXPECT_EQ(list->count(), fitting) << references;
        std::string expected;
        for (std::size_t entry = fitting + 1; entry <= references; ++entry)
            expected += " (" + std::to_string(entry - fitting - 1) + ") syntax-error in section '" +
                        content.substr(0, 64) + "...': entry " + std::to_string(entry) +
                        " (definition \"d0\"): expanded definitions would exceed " + std::to_string(granted) +
                        " bytes\n";
        if (fitting == references) {
            EXPECT_EQ(config.getError(), 0);
            EXPECT_EQ(errors(), "(no errors)");
        } else {
            EXPECT_EQ(config.getError(), -4);
            EXPECT_EQ(errors(), expected + " (" + std::to_string(references - fitting) +
                                    ") creation-error in line 4 of 't.cfg' ");
        }
    }
}

// Definitions as people write them read whole, however often they are named:
// a definition of 150 numbers named by 13 keys, a palette of 150 names that 29
// key templates choose from, a definition named by three hundred keys.
TEST_F(ConfigTest, DefinitionsAsWrittenByHandReadWhole)
{
    std::string numbers = "0";
    std::string names = "\"colour0\"";
    for (int i = 1; i < 150; ++i) {
        numbers += ", " + std::to_string(i);
        names += ", \"colour" + std::to_string(i) + "\"";
    }
    std::string text = "[definitions]\n(levels) = {" + numbers + "}\n(palette) = {" + names + "}\n[Levels]\n";
    for (int i = 0; i < 13; ++i)
        text += "l" + std::to_string(i) + " = {(levels)}\n";
    for (int i = 0; i < 29; ++i)
        text += "[Colour" + std::to_string(i) + ".KEY]\nNAME = \"Colour " + std::to_string(i) +
                "\"\nVALUE = [selection from {(palette)}]\n";
    text += "[Many]\n";
    for (int i = 0; i < 300; ++i)
        text.append("m").append(std::to_string(i)).append(" = {(levels), -1}\n");

    CConfigFile& config = read(text);
    EXPECT_EQ(config.getError(), 0);
    EXPECT_EQ(errors(), "(no errors)");
    CGroupNode const* const twelfth = config.getGroup("Levels.l12");
    ASSERT_NE(twelfth, nullptr);
    EXPECT_EQ(twelfth->count(), 150u);
    EXPECT_EQ(twelfth->getString(149), "149");
    CDataNode const* const last = config.getData("Colour28.KEY.value");
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->group, nullptr);
    EXPECT_EQ(last->group->count(), 150u);
    EXPECT_EQ(last->group->getString(149), "colour149");
    CGroupNode const* const many = config.getGroup("Many.m299");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->count(), 151u);
    EXPECT_EQ(many->getString(150), "-1");
}

// Definitions that name definitions multiply at every level: the 456 bytes
// of eight levels, each naming the one before ten times, are refused (the
// copies stop at the bound) and hold no more than the bound.
TEST_F(ConfigTest, DefinitionsNamingDefinitionsAreRefused)
{
    std::string text = "[definitions]\n(d0) = {\"a\",\"b\",\"c\",\"d\",\"e\"}\n";
    for (int level = 1; level <= 7; ++level) {
        std::string const previous = "(d" + std::to_string(level - 1) + ")";
        text += "(d" + std::to_string(level) + ") = {" + previous;
        for (int i = 1; i < 10; ++i)
            text += "," + previous;
        text += "}\n";
    }
    ASSERT_EQ(text.size(), 456u);
    CConfigFile& config = read(text);
    EXPECT_EQ(config.getError(), -4);
    EXPECT_NE(errors().find("expanded definitions would exceed " + std::to_string(CExpansionBudget::THRESHOLD) +
                            " bytes"),
              std::string::npos);
    std::size_t copied = 0;
    for (int level = 0; level <= 7; ++level)
        if (CGroupNode const* const definition = config.getGroup(("definitions.d" + std::to_string(level)).c_str()))
            copied += definition->count();
    EXPECT_LE(copied * 65, CExpansionBudget::THRESHOLD + 5 * 65);
}

// Files that include the next one twice double at every level: each file
// included again, by any name, costs its bytes, FILE_COST and LINE_COST for
// each of its lines, free up to the threshold and past it in proportion to
// the bytes of the files read. Within that every file is read as ever; the
// include that passes it is refused at its line, and reading stops there as
// after any error.
TEST_F(ConfigTest, IncludesIncludedAgainAreBoundedByTheFilesRead)
{
    struct Row {
        int depth;
        bool aliased;  // the second include names the file through "./"
    };
    for (Row const row : {Row{6, false}, Row{13, false}, Row{13, true}}) {
        auto const fileName = [&](int i, int include) {
            return std::string(row.aliased && include == 1 ? "./f" : "f").append(std::to_string(i)).append(".cfg");
        };
        std::vector<std::string> texts;
        for (int i = 0; i < row.depth; ++i) {
            std::string text = "[s]\nk = " + std::to_string(i) + "\n";
            if (i + 1 < row.depth)
                text += "[external]\nFILE = \"" + fileName(i + 1, 0) + "\"\nFILE = \"" + fileName(i + 1, 1) + "\"\n";
            write(fileName(i, 0), text);
            texts.push_back(text);
        }
        // The readings in order, as the bound allows them.
        std::size_t granted = 0;
        std::size_t spent = 0;
        std::vector<bool> seen(row.depth, false);
        int sections = 0;
        std::string refusal;
        auto readFrom = [&](auto& self, int i, std::string const& name, std::string const& includer) -> void {
            ++sections;
            if (!seen[i])
                granted += texts[i].size();
            seen[i] = true;
            for (int include = 0; include < 2 && i + 1 < row.depth && refusal.empty(); ++include) {
                std::string const& next = texts[i + 1];
                std::size_t const lines = std::size_t(std::count(next.begin(), next.end(), '\n'));
                std::size_t const cost = next.size() + CConfigFile::FILE_COST + CConfigFile::LINE_COST * lines;
                std::size_t const allowed =
                    std::max(CExpansionBudget::THRESHOLD, CExpansionBudget::PER_INPUT_BYTE * granted);
                if (seen[i + 1] && spent + cost > allowed) {
                    refusal = " (0) file '" + fileName(i + 1, include) +
                              "' not imported: included files would exceed " + std::to_string(allowed) +
                              " bytes in line " + std::to_string(4 + include) + " of '" + name + "' " +
                              (includer.empty() ? "" : "(included from '" + includer + "')");
                    return;
                }
                if (seen[i + 1])
                    spent += cost;
                self(self, i + 1, fileName(i + 1, include), name);
            }
        };
        readFrom(readFrom, 0, "f0.cfg", "");

        std::string const what = std::to_string(row.depth) + (row.aliased ? " aliased" : "");
        reader.reset();
        EXPECT_EQ(reader.import("f0.cfg"), refusal.empty()) << what;
        EXPECT_EQ(reader.count("s"), sections) << what;
        if (refusal.empty()) {
            EXPECT_EQ(reader.getError(), 0) << what;
            EXPECT_EQ(errors(), "(no errors)") << what;
            EXPECT_EQ(sections, (1 << row.depth) - 1) << what;
        } else {
            EXPECT_EQ(reader.getError(), -2) << what;
            EXPECT_EQ(errors(), refusal) << what;
        }
    }
}

// The lines of a file included again are no new text: the copies of
// definitions stay bounded by the text of the files read once, however often
// a file is read again.
TEST_F(ConfigTest, FilesIncludedAgainGrantTheDefinitionsNothing)
{
    std::string const word(1000, 'a');
    std::size_t const entryBytes = 64 + word.size();
    std::string const longLine = "v = " + std::string(100000, 'b');
    write("b.cfg", "[b]\n" + longLine + "\n");
    std::size_t const references = 10000;
    std::string content = "(d)";
    for (std::size_t i = 1; i < references; ++i)
        content += ",(d)";
    std::vector<std::string> lines = {"[definitions]", "(d) = {\"" + word + "\"}", "[external]"};
    for (int i = 0; i < 40; ++i)
        lines.push_back("FILE = \"b.cfg\"");
    lines.push_back("[s]");
    lines.push_back("k = {" + content + "}");
    std::string text;
    std::size_t given = std::string("[b]").size() + 1 + longLine.size() + 1;
    for (std::string const& line : lines) {
        text += line + "\n";
        given += line.size() + 1;
    }
    std::size_t const granted = std::max(CExpansionBudget::THRESHOLD, CExpansionBudget::PER_INPUT_BYTE * given);

    CConfigFile& config = read(text);
    EXPECT_EQ(config.count("b"), 40);
    CGroupNode const* const list = config.getGroup("s.k");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), granted / entryBytes);
    EXPECT_EQ(config.getError(), -4);
}

// Line text file: line ends, read blocks, comment stripping, writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "include/io/string_file.h"
#include "platform/meter/allocation_meter.h"
#include "tests/files/line_reader_shapes.h"
#include "tests/support/scratch_folder.h"

using StringFile::CStringFile;

namespace {

class StringFileTest : public ::testing::Test {
protected:
    void writeBytes(std::string const& bytes) const
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string readBytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes the bytes, then collects lines until the first failed read. The file object is local,
    // so each call starts at the beginning with fresh flags.
    std::vector<std::string> readLines(std::string const& bytes, unsigned flags) const
    {
        writeBytes(bytes);
        CStringFile file(path.c_str(), flags);
        std::vector<std::string> lines;
        CString line;
        while (file >> line)
            lines.emplace_back(line.c_str());
        return lines;
    }

    TestSupport::ScratchFolder scratch;
    // Initialised from scratch, so it must stay declared after it: members are built in the order
    // of their declaration.
    std::string const path = scratch.path("text.txt");
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(StringFileTest, LineEnds)
{
    struct Row { std::string bytes; unsigned flags; Lines lines; };
    std::string const longLine(5000, 'x');
    std::string const crAtBlockEnd = std::string(CStringFile::BLOCK_SIZE - 1, 'a') + "\r\nb";
    // CR LF, a lone CR and a lone LF each end one line. In "x\n\n\r\n\ry" the first LF ends "x"
    // and the next three ends close empty lines, which flags 0 skips and flags 8 returns. Nothing
    // follows a final line end: "\n\n" gives two lines, not three.
    Row const rows[] = {
        {"a\r\nb\rc\nd", 0, {"a", "b", "c", "d"}},
        {crAtBlockEnd, 8, {std::string(CStringFile::BLOCK_SIZE - 1, 'a'), "b"}},
        {longLine + "\n" + longLine, 0, {longLine, longLine}},
        {"", 0, {}},
        {"x\n\n\r\n\ry", 0, {"x", "y"}},
        {"x\n\n\r\n\ry", 8, {"x", "", "", "", "y"}},
        {"x\r\r\ny", 8, {"x", "", "y"}},
        {"\n\n", 8, {"", ""}},
    };
    // Only the size is printed on failure, since some rows hold thousands of bytes.
    for (Row const& row : rows)
        EXPECT_EQ(readLines(row.bytes, row.flags), row.lines) << row.bytes.size() << " bytes";
}

TEST_F(StringFileTest, CrLfSplitAcrossBlocksCountsOnce)
{
    // The CR is the last byte of the first block, the LF the first of the second.
    writeBytes(std::string(CStringFile::BLOCK_SIZE - 1, 'a') + "\r\nb\n");
    CStringFile file(path.c_str(), 8);
    CString line;
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line.Length(), CStringFile::BLOCK_SIZE - 1);
    // The LF at the start of the second block belongs to the CR already counted. Taken as an end
    // of its own, it would make the count 2 and, with these flags, return an empty line before
    // "b".
    EXPECT_EQ(file.lineCount, 1u);
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line, "b");
    EXPECT_EQ(file.lineCount, 2u);
    EXPECT_FALSE(file >> line);
}

TEST_F(StringFileTest, CommentStripping)
{
    // The rows show the flags at work: with 0 both kinds of comment stay, with 1 only "//"
    // comments go, and with 3 block comments go as well.
    struct Row { std::string bytes; unsigned flags; Lines lines; };
    // The comment is longer than a block, so skipping has to carry on into the next block until
    // the line end.
    std::string const straddling = "// " + std::string(CStringFile::BLOCK_SIZE, 'c') + "\r\nkeep /* x */\r\n";
    Row const rows[] = {
        {"x = 1 // note\r\n", 3, {"x = 1 "}},
        {"a /* b */ c\r\n", 3, {"a  c"}},
        {"a /* open\r\nhidden\r\n\r\nstill */ b\r\nc\r\n", 3, {"a ", " b", "c"}},
        {"// only a comment\r\n/* and this */\r\nz\r\n", 3, {"z"}},
        {"s = \"http://x\"\r\n", 1, {"s = \"http:"}},
        {"a /* b */ c // d /* e\r\nf\r\n", 3, {"a  c ", "f"}},
        {"p /* q // r */ s\r\n", 3, {"p  s"}},
        {straddling, 3, {"keep "}},
        {"x // y", 0, {"x // y"}},
        {"x /* y */", 1, {"x /* y */"}},
        {"only /* open at the end", 3, {"only "}},
    };
    for (Row const& row : rows)
        EXPECT_EQ(readLines(row.bytes, row.flags), row.lines) << row.bytes.substr(0, 40);
}

TEST_F(StringFileTest, LineCountIncludesSkippedLines)
{
    writeBytes("// comment\r\n\r\nx = 1\r\nlast");
    CStringFile file(path.c_str(), 3);
    CString line;
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line, "x = 1");
    EXPECT_EQ(file.lineCount, 3u);
    EXPECT_EQ(file.lineNumber(), 3u);
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(file.lineCount, 3u);  // the last line has no line end
    EXPECT_EQ(file.lineNumber(), 4u);
    EXPECT_FALSE(file >> line);

    // Starts over from the first byte, with the count back at 0.
    ASSERT_TRUE(file.reset());
    EXPECT_EQ(file.lineCount, 0u);
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line, "x = 1");
}

TEST_F(StringFileTest, OpenFailuresAndClosedObjects)
{
    CStringFile missing((scratch.folder / "missing.txt").string().c_str(), 3);
    EXPECT_FALSE(missing.isActive());
    CString line = "untouched";
    EXPECT_FALSE(missing >> line);
    EXPECT_FALSE(missing.reset());
    // Creating a file does not create its folders. The failure is reported as missing, like that
    // of a file that is not there.
    EXPECT_FALSE(missing.create((scratch.folder / "no" / "such" / "dir.txt").string().c_str()));
    EXPECT_TRUE(missing.openFailure().missing);
    // Only regular files are read.
    EXPECT_FALSE(missing.open(scratch.folder.string().c_str()));
    EXPECT_FALSE(missing.isActive());
    // The folder exists, so the refusal is not a missing path, and the flag from the earlier
    // failure is cleared.
    EXPECT_FALSE(missing.openFailure().missing);
}

TEST_F(StringFileTest, CreateNewNeverReplaces)
{
    writeBytes("kept");
    CStringFile file(0);
    EXPECT_FALSE(file.createNew(path.c_str()));
    // The refused file was never opened, so this output goes nowhere and the existing bytes stay.
    file << "lost";
    EXPECT_EQ(readBytes(), "kept");
    // With the old file out of the way, the same call on the same object succeeds.
    std::filesystem::remove(path);
    ASSERT_TRUE(file.createNew(path.c_str()));
    file << "new";
    file.close();
    EXPECT_EQ(readBytes(), "new");
}

TEST_F(StringFileTest, BackslashesSeparateFolders)
{
    writeBytes("x\r\n");
    std::string windowsPath = path;
    // Only the last separator changes, the one before the file name. The path must contain a '/',
    // or the index would lie outside the string.
    windowsPath[windowsPath.rfind('/')] = '\\';
    CStringFile file(windowsPath.c_str(), 0);
    CString line;
    ASSERT_TRUE(file >> line);
    EXPECT_EQ(line, "x");
}

TEST_F(StringFileTest, Writers)
{
    {
        CStringFile file(0);
        ASSERT_TRUE(file.create(path.c_str()));
        // A char is written as a character but an unsigned char as a number, hence "A65".
        // StrStream::nl writes CR LF, as the bytes read back show.
        file << "a" << CString("b") << 'A' << (unsigned char)65 << StrStream::nl;
        // The smallest 64-bit value is written as a subtraction because 9223372036854775808 alone
        // does not fit a long long.
        file << -5 << ' ' << 4294967295u << ' ' << 1.5f << ' ' << 0.25 << ' ' << -9223372036854775807LL - 1;
        file << StrStream::nl;
        file.close();
        EXPECT_FALSE(file.isActive());
        // Output after close is dropped without an error; the comparison below would show it
        // otherwise.
        file << "ignored";
    }
    EXPECT_EQ(readBytes(), "abA65\r\n-5 4294967295 1.5 0.25 -9223372036854775808\r\n");
    {
        // No explicit close here: the inner block ends the object's life before the bytes are read
        // back.
        CStringFile file(0);
        ASSERT_TRUE(file.append(path.c_str()));
        file << "more";
        CString line;
        EXPECT_FALSE(file >> line);  // written files are not readable
    }
    EXPECT_EQ(readBytes(), "abA65\r\n-5 4294967295 1.5 0.25 -9223372036854775808\r\nmore");
}

TEST_F(StringFileTest, ReadingAllocatesInProportionToTheFile)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    // Each unit is repeated to the same file size, so the rows differ only in shape: one growing
    // line, stripping on it, many small comments, one long comment, many short lines.
    struct Row {
        char const* what;
        char const* unit;
        unsigned flags;
    } const rows[] = {
        {"one long line", "a", 0},
        {"one long line, comments stripped", "a", 3},
        {"block comments on one line", "/**/", 3},
        {"a block comment over one long line", "/*aaaaaaaaaaaaaaaa", 3},
        {"short lines", "x\r\n", 8},
    };
    for (Row const& row : rows) {
        std::string const bytes = LineReaderShapes::repeated(row.unit, LineReaderShapes::FILE_BYTES);
        writeBytes(bytes);
        // The meter covers opening, reading and closing. The test's own copy of the bytes is built
        // outside and does not count.
        std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
            CStringFile file(path.c_str(), row.flags);
            CString line;
            while (file >> line) {
            }
        });
        ASSERT_TRUE(usage) << row.what;
        // Both limits are a factor times the file size plus a constant. A cost growing with the
        // square of a line's length, as from copying the whole line for each piece added, does not
        // fit such a limit once lines are long enough.
        EXPECT_LE(usage->total, LineReaderShapes::TOTAL_PER_BYTE * bytes.size() + LineReaderShapes::CONSTANT)
            << row.what;
        EXPECT_LE(usage->peak, LineReaderShapes::PEAK_PER_BYTE * bytes.size() + LineReaderShapes::CONSTANT)
            << row.what;
    }
}

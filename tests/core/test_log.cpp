// Log files and the stdio utilities beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "include/general/log.h"
#include "platform/message_box.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_names.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class LogFolder : public ::testing::Test {
protected:
    // Reads through a second handle, in several tests while the log is still open, so it sees what
    // has been flushed and not what is still buffered. Binary mode keeps line ends and zero bytes
    // as they are.
    static std::string contents(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void writeBytes(std::string const& path, std::string const& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Belongs to the fixture and so outlives the logs declared in a test body, which close their
    // files before the folder goes.
    TestSupport::ScratchFolder const scratch;
};

// The month names are spelled out so that a localized or shortened name fails the match; the time
// itself is not compared with the clock.
std::string const STAMP =
    R"(\[\d{4} (January|February|March|April|May|June|July|August|September|October|November|December) )"
    R"(\d{2}\. \d{2}:\d{2}:\d{2}\] )";

}  // namespace

using Log = LogFolder;

// The parent folder is missing and must not be created as a side effect. Output to the inactive
// log is dropped: log() returns false and timeStamp() gives 0.
TEST_F(Log, UnopenableFileLeavesTheLogInactive)
{
    CLog log(CString(scratch.path("missing/log.txt").c_str()), true);
    EXPECT_FALSE(log.isActive());
    EXPECT_FALSE(log.log("abc", true));
    log << "abc" << StrStream::nl << indent(3);
    EXPECT_EQ(log.timeStamp(), 0);
    EXPECT_FALSE(fs::exists(scratch.path("missing")));
}

TEST_F(Log, BackslashesInThePathSeparateFolders)
{
    fs::create_directories(scratch.folder / "logs");
    std::string const plain = scratch.folder.string() + "\\logs\\plain.txt";
    std::string const shared = scratch.folder.string() + "\\logs\\shared.txt";
    {
        CLog log(CString(plain.c_str()), true);
        CMutexLog mutexLog(CString(shared.c_str()), true);
        EXPECT_TRUE(log.log("plain", false));
        EXPECT_TRUE(mutexLog.log("shared", false));
    }
    EXPECT_EQ(contents(scratch.path("logs/plain.txt")), "plain");
    EXPECT_EQ(contents(scratch.path("logs/shared.txt")), "shared");
    // On a POSIX system a backslash is an ordinary file name character, so an unconverted path
    // would leave one oddly named file in the scratch folder. remove() returns false when nothing
    // had that name.
    for (std::string const& literal : {plain, shared})
        EXPECT_FALSE(fs::remove(literal)) << "a file named with the backslashes: " << literal;
}

TEST_F(Log, EntriesAreWrittenAsGivenAndFlushedAtOnce)
{
    std::string const path = scratch.path("log.txt");
    CLog log(CString(path.c_str()), true);
    ASSERT_TRUE(log.isActive());
    EXPECT_TRUE(log.log("abc", false));
    EXPECT_TRUE(log.log(CString("abc"), false));
    EXPECT_EQ(contents(path), "abcabc");
    // The file is read with the log still open, so the stream operators have to flush as log()
    // does. indent(3) puts three blanks before x, indent(0) none before y.
    log << indent(3) << "x" << indent(0) << CString("y") << StrStream::nl;
    EXPECT_EQ(contents(path), "abcabc   xy\n");
}

TEST_F(Log, StampedEntriesStartWithTheTimeInEnglish)
{
    std::string const path = scratch.path("log.txt");
    CLog log(CString(path.c_str()), true);
    EXPECT_TRUE(log.log("first\n", true));
    EXPECT_TRUE(log.log(CString("second\n"), true));
    EXPECT_TRUE(std::regex_match(contents(path), std::regex(STAMP + "first\n" + STAMP + "second\n")))
        << contents(path);
}

TEST_F(Log, TruncateEmptiesAndAppendKeeps)
{
    std::string const path = scratch.path("log.txt");
    writeBytes(path, "old");
    {
        // false as the second argument appends, true empties the file first.
        CLog log(CString(path.c_str()), false);
        log.log("+new", false);
    }
    EXPECT_EQ(contents(path), "old+new");
    CLog log;
    EXPECT_FALSE(log.isActive());
    EXPECT_TRUE(log.create(CString(path.c_str())));
    EXPECT_EQ(contents(path), "");
    EXPECT_TRUE(log.open(CString(path.c_str()), false));
    log.log("kept", false);
    log.close();
    EXPECT_FALSE(log.isActive());
    EXPECT_EQ(contents(path), "kept");
}

TEST_F(Log, ClearEmptiesTheFileAndKeepsWriting)
{
    std::string const path = scratch.path("log.txt");
    std::string const shared = scratch.path("shared.txt");
    CLog log(CString(path.c_str()), true);
    CMutexLog mutexLog(CString(shared.c_str()), true);
    // The cast gives both list elements the type CLog*; with two different pointer types the list
    // could not be deduced. The calls on the CMutexLog thus go through the base class.
    for (CLog* each : {&log, static_cast<CLog*>(&mutexLog)}) {
        each->log("before", false);
        each->clear();
        EXPECT_TRUE(each->isActive());
    }
    log.log("after", false);
    mutexLog.log("after", false);
    // Six bytes stood in the file before clear(), so neither they nor a gap from an old write
    // position may precede "after".
    EXPECT_EQ(contents(path), "after");
    EXPECT_EQ(contents(shared), "after");
}

TEST_F(Log, MutexLogWritesStampedEntries)
{
    std::string const path = scratch.path("shared.txt");
    {
        CMutexLog log(CString(path.c_str()), true);
        EXPECT_TRUE(log.log("one\n", true));
        EXPECT_TRUE(log.log(CString("two"), false));
    }
    EXPECT_TRUE(std::regex_match(contents(path), std::regex(STAMP + "one\ntwo"))) << contents(path);
    CMutexLog closed;
    EXPECT_FALSE(closed.log("x", true));
}

using StringRecord = LogFolder;

TEST_F(StringRecord, WriteAndReadBack)
{
    std::string const path = scratch.path("record.bin");
    FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // A record is a four-byte length, low byte first, then the characters without a terminator.
    // The result is not a byte count: 3 for the seven bytes of "abc", 1 for the four zero bytes of
    // the empty text.
    EXPECT_EQ(writeString(CString("abc"), f), 3);
    EXPECT_EQ(writeString(CString(), f), 1);
    // contents() uses its own handle and would miss what stdio still buffers.
    std::fflush(f);
    EXPECT_EQ(contents(path), std::string("\x03\0\0\0abc\0\0\0\0", 11));
    std::rewind(f);
    CString text("unchanged");
    EXPECT_TRUE(readString(text, f));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(readString(text, f));
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_FALSE(readString(text, f));  // end of file
    std::fclose(f);
}

TEST_F(StringRecord, LongRecordsWarnAndOverlongOnesAreRefused)
{
    std::string const path = scratch.path("record.bin");
    // Appended in place: gcc 12 misreads a chain of temporaries' copies as one out of bounds.
    std::string bytes("\x2c\x01\0\0", 4);
    // 2c 01 00 00 is 300, and 70 11 01 00 is 65536 + 17 * 256 + 112 = 70000. The explicit lengths
    // of 4 keep the zero bytes, which would otherwise end the literal early.
    bytes.append(300, 'q').append("\x70\x11\x01\0", 4).append("zz");
    writeBytes(path, bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Catches the warnings as data. The text of 300 characters is warned about but still read; the
    // one of 70000 gets the same warning and is refused.
    Platform::ScopedMessageRecorder recorder;
    CString text("unchanged");
    EXPECT_TRUE(readString(text, f));
    EXPECT_EQ(std::string(text.c_str()), std::string(300, 'q'));
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].caption, "error");
    EXPECT_EQ(recorder.messages()[0].text, "Warning! String might be too long: sizeof 300");

    text = "unchanged";
    EXPECT_FALSE(readString(text, f));  // 70000 characters
    EXPECT_EQ(text, "unchanged");
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(recorder.messages()[1].text, "Warning! String might be too long: sizeof 70000");
    // 4 + 300 + 4 bytes: the refused body is not skipped, so a further read would start at "zz"
    // and not at a record boundary.
    EXPECT_EQ(std::ftell(f), 308);  // just after the refused length
    std::fclose(f);
}

TEST_F(StringRecord, IncompleteRecordsAreRefusedWithTheTextUnchanged)
{
    // The first record breaks off inside its length field; the second promises 5 characters and
    // holds 2.
    for (std::string const& bytes : {std::string("\x05\0", 2), std::string("\x05\0\0\0ab", 6)}) {
        std::string const path = scratch.path("record.bin");
        writeBytes(path, bytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CString text("unchanged");
        EXPECT_FALSE(readString(text, f));
        EXPECT_EQ(text, "unchanged");
        std::fclose(f);
    }
}

TEST_F(StringRecord, RawWritesAndSizes)
{
    std::string const path = scratch.path("raw.bin");
    FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writeStrZ(CString("hello"), f), 5);
    // The results 5 and 1 do not add up to the nine bytes in the file, so they cannot serve as
    // offsets.
    EXPECT_EQ(writeZero(f), 1);
    std::fflush(f);
    EXPECT_EQ(contents(path), std::string("hello\0\0\0\0", 9));
    // Starting from the middle shows that fsize() leaves the position as it was and that fremain()
    // counts from it: 9 - 2 = 7.
    std::fseek(f, 2, SEEK_SET);
    EXPECT_EQ(fsize(f), 9);
    EXPECT_EQ(std::ftell(f), 2);
    EXPECT_EQ(fremain(f), 7);
    std::fclose(f);
}

struct AffixCase {
    char const* name;
    char const* a;
    char const* b;
    bool begins;
    bool ends;
};

class Affix : public ::testing::TestWithParam<AffixCase> {};

// Both functions ask whether either text is an affix of the other, so ("ab", "abc") and ("abc",
// "ab") give the same answer. An empty text counts as prefix and suffix.
TEST_P(Affix, ShorterTextAgainstTheLongerInEitherOrder)
{
    auto [name, a, b, begins, ends] = GetParam();
    EXPECT_EQ(beginsWith(CString(a), CString(b)), begins);
    EXPECT_EQ(endsWith(CString(a), CString(b)), ends);
}

INSTANTIATE_TEST_SUITE_P(Values, Affix,
                         ::testing::Values(AffixCase{"PrefixFirst", "ab", "abc", true, false},
                                           AffixCase{"PrefixSecond", "abc", "ab", true, false},
                                           AffixCase{"SuffixFirst", "bc", "abc", false, true},
                                           AffixCase{"SuffixSecond", "abc", "bc", false, true},
                                           AffixCase{"EmptyText", "", "x", true, true},
                                           AffixCase{"SameText", "abc", "abc", true, true},
                                           AffixCase{"Neither", "abd", "abc", false, false}),
                         TestSupport::caseName);

TEST(StdioUtilities, SwapInt)
{
    int a = 1;
    int b = -2;
    swapInt(a, b);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 1);
}

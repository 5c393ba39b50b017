/*
 * Tests a file object that reads either straight from disk or from a copy in memory. Cases prepare
 * a file, open it, act on it, and compare the object's view and the bytes on disk with the
 * expected text. An opened file refuses overwrite until beginWrite or, in direct mode, append has
 * obtained write access. Changes made in memory reach the disk with update or close. The last
 * tests cover objects that borrow a buffer or another object's stream.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "include/io/file.h"
#include "tests/files/riff_test_support.h"

using RiffTest::readFile;
using RiffTest::writeFile;

namespace {

class FileTest : public ::testing::Test {
protected:
    std::string text(CFile& file)
    {
        std::string bytes(file.size(), '\0');
        // A read of zero bytes is refused in direct mode, so an empty file skips it.
        if (file.size()) {
            EXPECT_TRUE(file.extract(0, bytes.data(), file.size()));
        }
        return bytes;
    }

    RiffTest::ScratchFolder scratch;
    // Built from scratch, so it must be declared after it: members are initialised in declaration
    // order.
    std::string path = scratch.path("data.bin");
};

TEST_F(FileTest, NameLengthIsOneTo153Characters)
{
    struct Row {
        std::size_t length;
        bool opens;
    } const rows[] = {{0, false}, {1, true}, {153, true}, {154, false}};
    for (Row const& row : rows) {
        // The folder part is counted too: use a relative name in the scratch folder.
        std::string const name(row.length, 'n');
        auto const previous = std::filesystem::current_path();
        std::filesystem::current_path(scratch.folder);
        // The file with 154 characters is created as well, so its refusal comes from the length
        // and not from a missing file.
        if (row.length)
            writeFile(name, "x");
        CFile file;
        EXPECT_EQ(file.open(name.c_str(), CFile::Direct), row.opens) << row.length;
        EXPECT_EQ(file.isActive(), row.opens);
        file.close();
        std::filesystem::current_path(previous);
    }
    CFile file;
    EXPECT_FALSE(file.open(nullptr, CFile::Direct));
}

TEST_F(FileTest, FailedOpeningLeavesTheObjectClosed)
{
    writeFile(path, "abc");
    CFile file;
    ASSERT_TRUE(file.open(path.c_str(), CFile::Direct));
    EXPECT_FALSE(file.open(scratch.path("missing").c_str(), CFile::Direct));
    EXPECT_FALSE(file.isActive());
    // The path exists, so it is the mode value that is refused.
    EXPECT_FALSE(file.open(path.c_str(), static_cast<CFile::OpenMode>(2)));
    EXPECT_FALSE(file.isActive());
}

TEST_F(FileTest, BothModesReadTheSameBytes)
{
    std::string content(1000, '\0');
    // Factor 7 is odd, so the values repeat only after 256 positions and a read shifted by a few
    // bytes is noticed.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    writeFile(path, content);
    for (CFile::OpenMode mode : {CFile::Direct, CFile::InMemory}) {
        CFile file;
        ASSERT_TRUE(file.open(path.c_str(), mode));
        EXPECT_EQ(file.size(), 1000u);
        EXPECT_EQ(text(file), content);
        // This form returns a new buffer that the caller must release. The read ends exactly at
        // the file's end, 995 + 5 = 1000.
        std::unique_ptr<unsigned char[]> part(file.extract(995, 5));
        ASSERT_TRUE(part);
        EXPECT_EQ(std::memcmp(part.get(), content.data() + 995, 5), 0);
    }
}

TEST_F(FileTest, EmptyFileOpensInBothModes)
{
    writeFile(path, "");
    for (CFile::OpenMode mode : {CFile::Direct, CFile::InMemory}) {
        CFile file;
        ASSERT_TRUE(file.open(path.c_str(), mode));
        EXPECT_TRUE(file.isActive());
        EXPECT_EQ(file.size(), 0u);
    }
}

TEST_F(FileTest, ReadsOutsideTheFileAreRefused)
{
    writeFile(path, "0123456789");
    for (CFile::OpenMode mode : {CFile::Direct, CFile::InMemory}) {
        CFile file;
        ASSERT_TRUE(file.open(path.c_str(), mode));
        unsigned char bytes[16] = {};
        struct Row {
            // The first two rows leave the file by plain arithmetic, as 8 + 3 and 10 + 1 both give
            // 11. In the others offset plus length wraps, UINT_MAX - 2 + 5 to 2 and UINT_MAX + 1
            // to 0, so a check on the 32-bit sum alone would let them through.
            unsigned int offset, len;
        } const rows[] = {{8, 3}, {10, 1}, {UINT_MAX - 2, 5}, {UINT_MAX, 1}};
        for (Row const& row : rows) {
            EXPECT_FALSE(file.extract(row.offset, bytes, row.len)) << mode << " " << row.offset;
            EXPECT_EQ(file.extract(row.offset, row.len), nullptr) << mode << " " << row.offset;
        }
        // A length no file of this size can hold is refused before allocating.
        EXPECT_EQ(file.extract(1, UINT_MAX), nullptr);
        EXPECT_EQ(file.extract(0, 0u), nullptr);
        EXPECT_TRUE(file.extract(6, bytes, 4));
        EXPECT_EQ(std::memcmp(bytes, "6789", 4), 0);
    }
    CFile direct;
    ASSERT_TRUE(direct.open(path.c_str(), CFile::Direct));
    unsigned char byte;
    EXPECT_FALSE(direct.extract(0, &byte, 0));
}

TEST_F(FileTest, ShortReadIsAFailure)
{
    writeFile(path, std::string(100000, 'x'));
    CFile file;
    ASSERT_TRUE(file.open(path.c_str(), CFile::Direct));
    // The file shrinks behind the open object. Of the 20000 bytes wanted from 40000 on, 10000 are
    // left, and a partial read must count as a failure without spoiling later reads.
    std::filesystem::resize_file(path, 50000);
    std::string bytes(20000, '\0');
    EXPECT_FALSE(file.extract(40000, bytes.data(), 20000));
    EXPECT_EQ(file.extract(40000, 20000), nullptr);
    EXPECT_TRUE(file.extract(0, bytes.data(), 4));
}

TEST_F(FileTest, DirectWritesNeedWriteAccessWhichAppendObtains)
{
    writeFile(path, "abc");
    CFile file;
    ASSERT_TRUE(file.open(path.c_str(), CFile::Direct));
    // True here means that writing is possible, not that it has begun; the three changes below
    // still fail.
    EXPECT_TRUE(file.writeAccess());
    EXPECT_FALSE(file.overwrite(0, "X", 1));
    EXPECT_FALSE(file.insert(0, "X", 1));
    EXPECT_FALSE(file.erase(0, 1));
    EXPECT_TRUE(file.append("de", 2));
    EXPECT_TRUE(file.overwrite(0, "X", 1));
    EXPECT_TRUE(file.append(static_cast<unsigned char>('f'), 2));
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(text(file), "Xbcdeff");
    file.close();
    EXPECT_EQ(readFile(path), "Xbcdeff");
}

TEST_F(FileTest, InsertEraseAndResizeInBothModes)
{
    // The steps run in order on one file, so each result is the starting text of the next.
    struct Step {
        char const* what;
        // Returns whether the step went as planned; steps that must be refused negate the call. In
        // "erase wrapping" 5 + UINT_MAX wraps to 4, which must not pass for a range inside the
        // file.
        bool (*apply)(CFile&);
        // A refused step repeats the previous text. The grown file is padded with zero bytes,
        // hence the explicit length 6, as the literal would otherwise end at the first zero.
        std::string after;
    } const steps[] = {
        {"insert inside", [](CFile& f) { return f.insert(2, "XY", 2); }, "abXYcdef"},
        {"insert at end", [](CFile& f) { return f.insert(8, "Z", 1); }, "abXYcdefZ"},
        {"insert past end", [](CFile& f) { return f.insert(100, "!", 1); }, "abXYcdefZ!"},
        {"fill insert", [](CFile& f) { return f.insert(0, static_cast<unsigned char>('-'), 2); }, "--abXYcdefZ!"},
        {"erase inside", [](CFile& f) { return f.erase(4, 2); }, "--abcdefZ!"},
        {"erase past end", [](CFile& f) { return !f.erase(8, 3); }, "--abcdefZ!"},
        {"erase wrapping", [](CFile& f) { return !f.erase(5, UINT_MAX); }, "--abcdefZ!"},
        {"shrink", [](CFile& f) { return f.resize(4); }, "--ab"},
        {"fill", [](CFile& f) { return f.overwrite(1, static_cast<unsigned char>('='), 2); }, "-==b"},
        {"grow", [](CFile& f) { return f.resize(6); }, std::string("-==b\0\0", 6)},
    };
    for (CFile::OpenMode mode : {CFile::Direct, CFile::InMemory}) {
        writeFile(path, "abcdef");
        CFile file;
        ASSERT_TRUE(file.open(path.c_str(), mode));
        ASSERT_TRUE(file.beginWrite());
        std::string expected;
        for (Step const& step : steps) {
            EXPECT_TRUE(step.apply(file)) << mode << " " << step.what;
            expected = step.after;
            EXPECT_EQ(text(file), expected) << mode << " " << step.what;
        }
        // Closing must come before the comparison, since in memory mode the disk still holds the
        // old bytes until then.
        file.close();
        EXPECT_EQ(readFile(path), expected) << mode;
    }
}

TEST_F(FileTest, InMemoryChangesAreWrittenBackOnUpdateAndClose)
{
    writeFile(path, "hello");
    CFile file;
    ASSERT_TRUE(file.open(path.c_str(), CFile::InMemory));
    EXPECT_FALSE(file.overwrite(0, "J", 1));
    ASSERT_TRUE(file.beginWrite());
    EXPECT_TRUE(file.overwrite(0, "J", 1));
    EXPECT_EQ(readFile(path), "hello");
    EXPECT_TRUE(file.update());
    EXPECT_EQ(readFile(path), "Jello");
    // Write access outlasts update, and this second change is left for close to write.
    EXPECT_TRUE(file.append("!", 1));
    file.close();
    EXPECT_EQ(readFile(path), "Jello!");
}

TEST_F(FileTest, CreateAndRecreateTruncate)
{
    writeFile(path, "old content");
    CFile file;
    ASSERT_TRUE(file.create(path.c_str(), CFile::Direct));
    EXPECT_EQ(file.size(), 0u);
    ASSERT_TRUE(file.append("new", 3));
    // No name is passed: the object reopens its own path, here in the other mode, and empties the
    // file again.
    ASSERT_TRUE(file.recreate(CFile::InMemory));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(readFile(path), "");
    EXPECT_FALSE(file.create(scratch.path("no/such/folder").c_str(), CFile::Direct));
}

TEST_F(FileTest, BackslashesSeparateFolders)
{
    std::filesystem::create_directories(scratch.folder / "sub");
    writeFile(scratch.path("sub/x.bin"), "xyz");
    std::string name = scratch.path("sub\\x.bin");
    CFile file;
    ASSERT_TRUE(file.open(name.c_str(), CFile::Direct));
    EXPECT_EQ(file.size(), 3u);
}

TEST_F(FileTest, BufferAliasReadsInsideItsBoundsOnly)
{
    unsigned char data[] = {1, 2, 3, 4};
    CFile file;
    file.assign(data, sizeof data);
    EXPECT_TRUE(file.isActive());
    EXPECT_FALSE(file.writeAccess());
    EXPECT_FALSE(file.beginWrite());
    EXPECT_FALSE(file.append("x", 1));
    unsigned char out[2];
    EXPECT_TRUE(file.extract(2, out, 2));
    EXPECT_EQ(out[1], 4);
    EXPECT_FALSE(file.extract(3, out, 2));
    // UINT_MAX + 2 wraps to 1, which must not look like a valid end within the 4 bytes.
    EXPECT_FALSE(file.extract(UINT_MAX, out, 2));
    file.close();
    EXPECT_TRUE(file.isActive());  // an alias is left untouched
}

TEST_F(FileTest, FileAliasSharesTheStreamButNeverReopensIt)
{
    writeFile(path, "shared");
    CFile owner;
    ASSERT_TRUE(owner.open(path.c_str(), CFile::Direct));
    {
        // The inner scope ends the alias first: its destructor must leave the owner's stream open.
        CFile alias;
        alias.assign(owner);
        EXPECT_TRUE(alias.isActive());
        EXPECT_EQ(alias.size(), 6u);
        EXPECT_FALSE(alias.beginWrite());
        unsigned char out[3];
        EXPECT_TRUE(alias.extract(3, out, 3));
    }
    EXPECT_EQ(text(owner), "shared");
    EXPECT_TRUE(owner.append("!", 1));
    EXPECT_EQ(text(owner), "shared!");
}

}  // namespace

// The tests' scratch folders: one flat folder in the temporary directory per
// use, even for a parameterised test, whose name holds '/', nothing left of
// it afterwards, and room for the files of a test under a long temporary
// directory.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "include/io/file.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class ScratchFolders : public ::testing::TestWithParam<int> {};

TEST_P(ScratchFolders, OfAParameterisedTestLieInTheTemporaryDirectoryAndGoWithIt)
{
    fs::path const home = fs::current_path();
    fs::path first, second;
    {
        TestSupport::ScratchWorkingFolder scratch;
        TestSupport::ScratchFolder other;
        first = scratch.folder;
        second = other.folder;
        EXPECT_TRUE(fs::equivalent(first.parent_path(), fs::temp_directory_path())) << first;
        EXPECT_TRUE(fs::equivalent(second.parent_path(), fs::temp_directory_path())) << second;
        EXPECT_NE(first, second);
        EXPECT_TRUE(fs::is_empty(first));
        EXPECT_TRUE(fs::equivalent(fs::current_path(), first));
        EXPECT_EQ(scratch.home, home);
        fs::create_directories("inner/deeper");
        std::ofstream("inner/deeper/file.txt") << "kept until the end";
        std::ofstream(other.path("file.txt")) << "kept until the end";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(fs::current_path(), home);
}

INSTANTIATE_TEST_SUITE_P(Table, ScratchFolders, ::testing::Values(1, 2));

// TMPDIR names `folder` while it lives; the one before comes back after.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(fs::path const& folder)
    {
        if (char const* const current = getenv("TMPDIR"))
            previous = current;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryDirectory()
    {
        if (previous)
            setenv("TMPDIR", previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;

private:
    std::optional<std::string> previous;
};

// A folder of its own in `parent` whose path has exactly `length`
// characters, removed with its content.
class FolderOfLength {
public:
    FolderOfLength(std::string const& parent, std::size_t length) : path(make(parent, length)) {}
    ~FolderOfLength()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    FolderOfLength(FolderOfLength const&) = delete;
    FolderOfLength& operator=(FolderOfLength const&) = delete;

    std::string const path;

private:
    static std::string make(std::string const& parent, std::size_t length)
    {
        std::string pattern = parent + "/";
        pattern.resize(length - 6, 'l');
        pattern += "XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string();
    }
};

// A file is opened by its whole path, of at most 153 characters: under a
// temporary directory of 100 of them, a scratch folder still leaves a name
// of 40, however long the test's own name is. A temporary directory about
// as long already serves as it is.
TEST(ScratchFolderNames, LeaveRoomForAFileOfFortyCharactersUnderATemporaryDirectoryOfAHundred)
{
    std::size_t const length = 100;
    std::string const system = fs::temp_directory_path().string();
    if (system.size() > length)
        GTEST_SKIP() << "the temporary directory is longer than " << length << " characters: " << system;
    // Room for one character of padding and mkdtemp's six.
    std::optional<FolderOfLength> made;
    if (system.size() + 8 <= length) {
        made.emplace(system, length);
        ASSERT_EQ(made->path.size(), length);
    }
    std::string const longDirectory = made ? made->path : system;

    TemporaryDirectory const temporary(longDirectory);
    TestSupport::ScratchFolder scratch;
    EXPECT_TRUE(fs::equivalent(scratch.folder.parent_path(), longDirectory)) << scratch.folder;
    CFile file;
    EXPECT_TRUE(file.create(scratch.path(std::string(40, 'f')).c_str(), CFile::Direct)) << scratch.folder;
}

}  // namespace

// The tests' scratch folders: one flat folder in the temporary directory per
// use, even for a parameterised test, whose name holds '/', and nothing left
// of it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace

// A fresh folder for one test under the system's temporary directory,
// removed with everything in it when the test ends, so a run leaves nothing
// behind. It is named after the test for whoever finds one that a crash
// left, flattened to one folder's name (a parameterised test's name holds
// '/', which would nest it in a folder that stays), and made unique by mkdtemp.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/test_names.h"

namespace TestSupport {

class ScratchFolder {
public:
    ScratchFolder() : folder(make()) {}
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::string path(std::string const& name) const { return (folder / name).string(); }

    std::filesystem::path const folder;

private:
    static std::filesystem::path make()
    {
        ::testing::TestInfo const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string const name = test ? testName(std::string(test->test_suite_name()) + "_" + test->name()) : "";
        std::string pattern = (std::filesystem::temp_directory_path() / ("glimmerdeep-" + name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::filesystem::filesystem_error("unable to make a scratch folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        return pattern;
    }
};

// A scratch folder that is the working directory while it exists: for code
// that reads and writes relative names, as the client does.
class ScratchWorkingFolder : public ScratchFolder {
public:
    ScratchWorkingFolder() : home(std::filesystem::current_path()) { std::filesystem::current_path(folder); }
    // Back home before the folder goes.
    ~ScratchWorkingFolder() { std::filesystem::current_path(home); }

    // The working directory before.
    std::filesystem::path const home;
};

}  // namespace TestSupport

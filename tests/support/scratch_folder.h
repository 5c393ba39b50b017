// A fresh folder for one test under the system's temporary directory,
// removed with everything in it when the test ends, so a run leaves nothing
// behind. Its name is a short prefix and mkdtemp's unique part: the files of
// a test are opened by their whole path, which the file classes cap at 153
// characters, so a long temporary directory leaves them room only when the
// folder's own name stays short.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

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
        std::string pattern = (std::filesystem::temp_directory_path() / "gd-XXXXXX").string();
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

// A fresh folder holding copies of the run folder's files, for a client run
// that reads and writes its current directory without touching the build's.
#pragma once

#include <filesystem>
#include <vector>

namespace TestSupport {

// Empties (or makes) `folder` and copies the files of `runFolder` into it.
// The folder itself stays, so it may be the working directory already.
inline void copyRunFolder(std::filesystem::path const& runFolder, std::filesystem::path const& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> const old(std::filesystem::directory_iterator(folder), {});
    for (std::filesystem::path const& path : old)
        std::filesystem::remove_all(path);
    for (auto const& entry : std::filesystem::directory_iterator(runFolder))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

}  // namespace TestSupport

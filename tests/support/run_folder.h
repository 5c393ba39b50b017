// A fresh folder holding copies of the run folder's files, for a client run
// that reads and writes its current directory without touching the build's.
#pragma once

#include <filesystem>

namespace TestSupport {

// Empties (or makes) `folder` and copies the files of `runFolder` into it.
inline void copyRunFolder(std::filesystem::path const& runFolder, std::filesystem::path const& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (auto const& entry : std::filesystem::directory_iterator(runFolder))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

}  // namespace TestSupport

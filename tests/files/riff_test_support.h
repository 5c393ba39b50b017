// Helpers for the file and chunk-file tests: a scratch folder removed after
// each test, and chunk bytes built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_folder.h"

namespace RiffTest {

using TestSupport::ScratchFolder;

inline std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Header, data and a pad byte after an odd size.
inline std::string chunk(std::string const& id, std::string const& data)
{
    std::string bytes = id + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() & 1)
        bytes += '\0';
    return bytes;
}

// A header with any size, followed by the given bytes as they are.
inline std::string rawChunk(std::string const& id, std::uint32_t size, std::string const& rest)
{
    return id + le32(size) + rest;
}

inline void writeFile(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace RiffTest

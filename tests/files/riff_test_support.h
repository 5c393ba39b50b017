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
#include "tools/riff_bytes.h"

namespace RiffTest {

using TestSupport::ScratchFolder;

using RiffBytes::chunk;
using RiffBytes::le32;
using RiffBytes::levelText;
using RiffBytes::name8;
using RiffBytes::overlapChain;
using RiffBytes::rawChunk;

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

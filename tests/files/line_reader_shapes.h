// Files for the line reader that once cost far more than their size: a line
// of many read blocks, and many block comments on one line. The tests and the
// fuzzer hold reading them to the same bound.
#pragma once

#include <cstddef>
#include <string>

namespace LineReaderShapes {

// What reading a file of n bytes to its end may allocate: k·n + C in all and
// at the most. A line is gathered in a buffer that grows to twice its length
// at most, has its comments stripped into a second, and becomes a CString:
// about 5 bytes asked for and 4 held a byte, whatever the shape. A reader that
// copies the line so far for every block or comment exceeds this once a line
// spans a few dozen blocks.
constexpr std::size_t TOTAL_PER_BYTE = 16;
constexpr std::size_t PEAK_PER_BYTE = 8;
constexpr std::size_t CONSTANT = 64 * 1024;

// Large enough for a line to span 64 read blocks.
constexpr std::size_t FILE_BYTES = 256 * 1024;

// `unit` repeated to at least `bytes` bytes.
inline std::string repeated(std::string const& unit, std::size_t bytes)
{
    std::string text;
    if (unit.empty())
        return text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

}  // namespace LineReaderShapes

// Configuration texts of the shapes that once cost the reader far more than
// their size, each made at about a given number of bytes: the tests, the
// benchmark and the fuzzer's seeds read the same texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace ConfigShapes {

// What importing a configuration of n bytes and listing its errors may
// allocate: k·n + C in all and at the most. The dearest inputs are errors on
// every other byte: each message of about a hundred bytes is built in a few
// steps, kept and listed (about 870 bytes asked for and 280 held a byte of
// input); a well-formed file costs far less (a section header about 60 and
// 45). C holds a reader and the copies that definitions may take at any size
// (64 KiB of entries). A reader that copies the text read so far for every
// line, entry or section exceeds this within a few KB.
constexpr std::size_t TOTAL_PER_BYTE = 1024;
constexpr std::size_t PEAK_PER_BYTE = 384;
constexpr std::size_t CONSTANT = 512 * 1024;

struct Shape {
    char const* name;
    std::string (*make)(std::size_t bytes);
};

// One-character lines before any section: an error each.
inline std::string manyErrors(std::size_t bytes)
{
    std::string text;
    while (text.size() + 2 <= bytes)
        text += "x\n";
    return text;
}

// One list whose every entry is an error.
inline std::string groupErrors(std::size_t bytes)
{
    std::string text = "[s]\nk = {x";
    while (text.size() + 4 <= bytes)
        text += ",x";
    return text + "}\n";
}

// Definitions each naming the one before ten times, each ten times the
// entries of the one before: 59 bytes a level, up to eight levels (515 bytes),
// then lists that take one of 500 entries, as often as the bytes allow.
inline std::string nestedDefinitions(std::size_t bytes)
{
    std::string text = "[definitions]\n(d0) = {\"a\",\"b\",\"c\",\"d\",\"e\"}\n";
    int level = 1;
    for (; level <= 8 && text.size() + 59 <= bytes; ++level) {
        std::string const previous = "(d" + std::to_string(level - 1) + ")";
        text += "(d" + std::to_string(level) + ") = {" + previous;
        for (int i = 1; i < 10; ++i)
            text += "," + previous;
        text += "}\n";
    }
    std::string const list = "k = {(d" + std::to_string(std::min(level - 1, 2)) + ")}\n";
    if (text.size() + 4 + list.size() <= bytes)
        text += "[s]\n";
    while (text.size() + list.size() <= bytes)
        text += list;
    return text;
}

// Distinct section headers.
inline std::string manySections(std::size_t bytes)
{
    std::string text;
    for (unsigned i = 0; text.size() + 11 <= bytes; ++i) {
        std::string number = std::to_string(i);
        text += "[s" + std::string(7 - number.size(), '0') + number + "]\n";
    }
    return text;
}

// Block comments on one line.
inline std::string blockComments(std::size_t bytes)
{
    std::string text = "[s]\n";
    while (text.size() + 4 <= bytes)
        text += "/**/";
    return text + "k = 1\n";
}

// One long key line.
inline std::string longLine(std::size_t bytes)
{
    std::string text = "[s]\nk = ";
    text.append(bytes > text.size() + 1 ? bytes - text.size() - 1 : 0, 'a');
    return text + "\n";
}

inline std::vector<Shape> const& all()
{
    static std::vector<Shape> const shapes = {
        {"many_errors", manyErrors},         {"group_errors", groupErrors},
        {"nested_definitions", nestedDefinitions}, {"many_sections", manySections},
        {"block_comments", blockComments},   {"long_line", longLine},
    };
    return shapes;
}

}  // namespace ConfigShapes

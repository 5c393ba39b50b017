// Configuration texts of the shapes that once cost the reader far more than
// their size, each made at about a given number of bytes: the tests, the
// benchmark and the fuzzer's seeds read the same texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "include/io/expansion_budget.h"

namespace ConfigShapes {

// What importing a configuration of n bytes and listing its errors may
// allocate: k·n + C in all and at the most. The dearest inputs are errors on
// every other byte: each message of about a hundred bytes is built in a few
// steps, kept and listed (about 870 bytes asked for and 280 held a byte of
// input); a well-formed file costs far less (a section header about 60 and
// 45). C holds a reader. A reader that copies the text read so far for every
// line, entry or section exceeds this within a few KB.
constexpr std::size_t TOTAL_PER_BYTE = 1024;
constexpr std::size_t PEAK_PER_BYTE = 384;
constexpr std::size_t CONSTANT = 512 * 1024;
// What the expansions free below their threshold, the copies of definitions
// and the files included again, may allocate besides: a line read again asks
// for up to ten times its measure in all (its text is copied as it is parsed)
// and holds about twice; an entry copied holds about its measure.
constexpr std::size_t EXPANSION_CONSTANT = 12 * CExpansionBudget::THRESHOLD;

// A text may hold several files, each ended by a 0xFF byte but the last; the
// i-th is named fileName(i), and the first is the one imported.
constexpr char FILE_END = '\xFF';

inline std::string fileName(std::size_t i)
{
    return i < 26 ? std::string(1, char('a' + i)) + ".cfg" : std::to_string(i) + ".cfg";
}

// `prefix` and i in seven digits.
inline std::string numbered(char const* prefix, unsigned i)
{
    std::string const number = std::to_string(i);
    std::string text = prefix;
    return text.append(number.size() < 7 ? 7 - number.size() : 0, '0').append(number);
}

struct Shape {
    char const* name;
    std::string (*make)(std::size_t bytes);
    // Reading it takes what the expansions may have below their threshold.
    bool expands = false;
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
    for (unsigned i = 0; text.size() + 11 <= bytes; ++i)
        text.append("[").append(numbered("s", i)).append("]\n");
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

// A name of 30 bytes made of the pairs "Aa" and "BB", by the bits of i: all
// such names have one polynomial hash of base 31.
inline std::string collidingName(unsigned i)
{
    std::string name;
    for (unsigned bit = 0; bit < 15; ++bit)
        name += (i >> bit) & 1 ? "BB" : "Aa";
    return name;
}

// Section headers whose names share one hash.
inline std::string collidingSections(std::size_t bytes)
{
    std::string text;
    for (unsigned i = 0; text.size() + 33 <= bytes; ++i)
        text.append("[").append(collidingName(i)).append("]\n");
    return text;
}

// Definitions, then lists naming them from the last to the first, so that a
// search that steps on from the previous hit goes round every time.
inline std::string farDefinitions(std::size_t bytes)
{
    unsigned const count = unsigned(bytes / 40);
    std::string text = "[definitions]\n";
    for (unsigned i = 0; i < count; ++i)
        text.append("(").append(numbered("d", i)).append(") = {1}\n");
    text += "[s]\n";
    for (unsigned i = count; i-- > 0;)
        text.append("k = {(").append(numbered("d", i)).append(")}\n");
    return text;
}

// Many sections, then one definition that every key names: each reference
// looks the definitions section up among the sections.
inline std::string definitionsAfterSections(std::size_t bytes)
{
    unsigned const count = unsigned(bytes / 21);
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text.append("[").append(numbered("s", i)).append("]\n");
    text += "[definitions]\n(x) = {1}\n[s]\n";
    for (unsigned i = 0; i < count; ++i)
        text += "k = {(x)}\n";
    return text;
}

// A section of a long name holding many keys.
inline std::string longSectionName(std::size_t bytes)
{
    std::string text = "[";
    text.append(bytes / 2, 'a').append("]\n");
    while (text.size() + 6 <= bytes)
        text += "k = 1\n";
    return text;
}

// Files that each include the next one twice, 60 bytes a file, up to 20
// files (half a million readings of the last); the first file holds keys up
// to the size.
inline std::string includeDiamond(std::size_t bytes)
{
    std::size_t const files = std::min<std::size_t>(20, std::max<std::size_t>(1, bytes / 60));
    std::string text;
    for (std::size_t i = 0; i < files; ++i) {
        text += "[s]\nk = 1\n";
        if (i + 1 == files)
            break;
        std::string next = "FILE = \"";
        next.append(fileName(i + 1)).append("\"\n");
        text += "[external]\n" + next + next + FILE_END;
    }
    std::string keys;
    while (text.size() + keys.size() + 6 <= bytes)
        keys += "k = 1\n";
    return text.insert(4, keys);
}

inline std::vector<Shape> const& all()
{
    static std::vector<Shape> const shapes = {
        {"many_errors", manyErrors},
        {"group_errors", groupErrors},
        {"nested_definitions", nestedDefinitions, true},
        {"many_sections", manySections},
        {"block_comments", blockComments},
        {"long_line", longLine},
        {"colliding_sections", collidingSections},
        {"far_definitions", farDefinitions},
        {"definitions_after_sections", definitionsAfterSections},
        {"long_section_name", longSectionName},
        {"include_diamond", includeDiamond, true},
    };
    return shapes;
}

// The files of a text, in order.
inline std::vector<std::string> files(std::string const& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(FILE_END, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace ConfigShapes

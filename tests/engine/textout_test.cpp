/*
 * Feeds strings with embedded colour codes to forEachColorRun() and compares the runs it reports.
 * An escape character is followed by push, pop or eight hex digits for red, green, blue and alpha;
 * the callback gets each stretch of text with the colour and line in force. The remaining tests
 * cover hexStr(), which reads one pair of digits, and the text width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/vyn/vyn_textout.h"
#include "tests/support/test_names.h"

namespace {

struct Run {
    std::string text;
    VynFontColor colour;
    unsigned int line;
    bool operator==(Run const&) const = default;
};

// GoogleTest calls this to print a run when a comparison fails.
void PrintTo(Run const& r, std::ostream* os)
{
    *os << "{\"" << r.text << "\" (" << r.colour.red << "," << r.colour.green << "," << r.colour.blue << ","
        << r.colour.alpha << ") line " << r.line << "}";
}

constexpr VynFontColor white{1, 1, 1, 1};
constexpr VynFontColor red{1, 0, 0, 1};
constexpr VynFontColor green{0, 1, 0, 1};

struct Parsed {
    std::vector<Run> runs;
    unsigned int lineFeeds;
};

Parsed parse(std::string const& text, int escape = 0xA7)
{
    Parsed parsed;
    parsed.lineFeeds = forEachColorRun(
        text.data(), static_cast<unsigned int>(text.size()), escape, white,
        [&](char const* s, unsigned int n, VynFontColor const& c, unsigned int line) {
            // The callback gets a pointer and a length, not a terminated string, so the text is
            // copied at that length.
            parsed.runs.push_back({std::string(s, n), c, line});
        });
    return parsed;
}

struct EscapeCase {
    char const* name;
    std::string text;
    std::vector<Run> runs;
    unsigned int lineFeeds;
};

// Kept apart from the text that follows it: in a literal such as "\xA7FF" the hex escape would
// swallow the next hex digits.
std::string const E = "\xA7";

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, SplitIntoColouredRuns)
{
    Parsed const parsed = parse(GetParam().text);
    EXPECT_EQ(parsed.runs, GetParam().runs);
    EXPECT_EQ(parsed.lineFeeds, GetParam().lineFeeds);
}

// Empty stretches give no run, so PushGreenPop has just a, g and w. A line feed ends a run and
// raises the line but keeps the colour. When neither a word nor eight characters follow the
// escape, only the escape is dropped and the rest shows as text. In NonHexCountsAsZero zz reads as
// 0 and FF as 255, which gives green.
INSTANTIATE_TEST_SUITE_P(
    Table, Escapes,
    ::testing::Values(
        EscapeCase{"Plain", "abc", {{"abc", white, 0}}, 0},
        EscapeCase{"Red", E + "FF0000FFred", {{"red", red, 0}}, 0},
        EscapeCase{"PushGreenPop", "a" + E + "push" + E + "00FF00FFg" + E + "popw",
                   {{"a", white, 0}, {"g", green, 0}, {"w", white, 0}}, 0},
        EscapeCase{"Capitals", E + "PUSH" + E + "00ff00ffg" + E + "Popw", {{"g", green, 0}, {"w", white, 0}}, 0},
        EscapeCase{"TrailingPop", "x" + E + "pop", {{"x", white, 0}}, 0},
        EscapeCase{"ShortTail", "x" + E + "12345", {{"x", white, 0}, {"12345", white, 0}}, 0},
        EscapeCase{"LoneEscapeAtEnd", "x" + E, {{"x", white, 0}}, 0},
        EscapeCase{"NonHexCountsAsZero", E + "zzFF00FFq", {{"q", {0, 1, 0, 1}, 0}}, 0},
        EscapeCase{"ColourCarriesOverLineFeed", E + "FF0000FFa\nb", {{"a", red, 0}, {"b", red, 1}}, 1},
        EscapeCase{"TwoLineFeedsThreeLines", "a\nb\nc", {{"a", white, 0}, {"b", white, 1}, {"c", white, 2}}, 2},
        EscapeCase{"TrailingLineFeedsCount", "a\n\n", {{"a", white, 0}}, 2},
        EscapeCase{"PopOnEmptyStackKeepsColour", E + "FF0000FF" + E + "popr", {{"r", red, 0}}, 0},
        EscapeCase{"CutOffHexAtEnd", E + "FF00", {{"FF00", white, 0}}, 0}),
    TestSupport::caseName);

TEST(Escapes, PlainTextIgnoresTheEscape)
{
    Parsed const parsed = parse(E + "FF0000FFx", vynNoEscape);
    ASSERT_EQ(parsed.runs.size(), 1u);
    EXPECT_EQ(parsed.runs[0].text, E + "FF0000FFx");
}

TEST(Escapes, DeepNestingStaysInsideTheStack)
{
    std::string text;
    // Each push saves white, so the final colour is white however many of the 300 the stack keeps.
    // Surplus pops must leave the colour alone.
    for (int i = 0; i < 300; ++i)
        text += E + "push";
    text += E + "FF0000FF";
    for (int i = 0; i < 300; ++i)
        text += E + "pop";
    text += "w";
    Parsed const parsed = parse(text);
    ASSERT_EQ(parsed.runs.size(), 1u);
    EXPECT_EQ(parsed.runs[0].colour, white);
}

struct HexCase {
    char const* name;
    char const* text;
    unsigned char value;
};

class Hex : public ::testing::TestWithParam<HexCase> {};

TEST_P(Hex, PairsReadAsBytes)
{
    EXPECT_EQ(hexStr(GetParam().text), GetParam().value);
}

// The first digit counts sixteenfold: A0 is 10 * 16 + 0 = 160. A digit that is not hex counts as 0
// on its own, so g1 is still 1.
INSTANTIATE_TEST_SUITE_P(Table, Hex,
                         ::testing::Values(HexCase{"LowerCase", "7f", 127}, HexCase{"NonHexIsZero", "zz", 0},
                                           HexCase{"UpperCase", "FF", 255}, HexCase{"HighDigitFirst", "A0", 160},
                                           HexCase{"NonHexHighDigitIsZero", "g1", 1}),
                         TestSupport::caseName);

TEST(TextoutWidth, HalfACellPerCharacter)
{
    VynTextout<VynGLTextureFont> textout;
    EXPECT_FLOAT_EQ(textout.unscaledLength("abc"), 1.5f);
    EXPECT_FLOAT_EQ(textout.unscaledLength(CString("abc")) * 0.05f, 0.075f);
    // A lone escape character is measured like an ordinary one, half a cell wide.
    EXPECT_FLOAT_EQ(VynGLTextureFont::getWidth(E.c_str()), 0.5f);
    EXPECT_EQ(textout.font, &textout);
    EXPECT_EQ(textout.fontState.colour, white);
    EXPECT_FLOAT_EQ(textout.fontState.originY, 1.0f);
}

}  // namespace

// Strict text-to-value parsers, key names and 8-byte names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "include/io/parsers.h"
#include "include/string/lenient.h"
#include "tests/support/decimal_separator.h"

namespace {

// A rejected text must leave the target as it was, in all four forms.
template <class T, class Parse>
void expectRejected(Parse parse, char const* text, T sentinel)
{
    // The text goes in twice, as a plain literal with a reference target and as a CString with a
    // pointer target. Both calls share one target, so a stray write by the first shows up in its
    // own comparison before the second runs.
    T target = sentinel;
    EXPECT_FALSE(parse(text, target)) << "\"" << text << "\"";
    EXPECT_EQ(target, sentinel) << "\"" << text << "\"";
    EXPECT_FALSE(parse(CString(text), &target)) << "\"" << text << "\"";
    EXPECT_EQ(target, sentinel) << "\"" << text << "\"";
}

// Covers the two pairings that expectRejected leaves out: plain text with a pointer and CString
// with a reference. Each call gets a target of its own, so the second can't pass on the value the
// first one stored.
template <class T, class Parse>
void expectParsed(Parse parse, char const* text, T expected)
{
    T target{};
    EXPECT_TRUE(parse(text, &target)) << "\"" << text << "\"";
    EXPECT_EQ(target, expected) << "\"" << text << "\"";
    T other{};
    EXPECT_TRUE(parse(CString(text), other)) << "\"" << text << "\"";
    EXPECT_EQ(other, expected) << "\"" << text << "\"";
}

}  // namespace

TEST(Parsers, SignedIntegers)
{
    // A generic lambda stands in for the parser because an overloaded name can't be deduced as a
    // template argument; inside it, each call picks the overload for its own text and target
    // types.
    auto const parseInt = [](auto&& text, auto&& target) { return parseToInt(text, target); };
    struct Row { char const* text; int value; };
    // Too many digits are no error: the value is taken modulo 2^32. So 2147483648 turns into the
    // lowest int, written as -2147483647 - 1 because 2147483648 doesn't fit an int, and 4294967297
    // leaves 1.
    for (Row row : {Row{"0", 0}, Row{"-0", 0}, Row{"42", 42}, Row{"-17", -17}, Row{"007", 7},
                    Row{"2147483647", 2147483647}, Row{"2147483648", -2147483647 - 1},
                    Row{"4294967296", 0}, Row{"4294967297", 1}})
        expectParsed(parseInt, row.text, row.value);
    // An optional minus followed by digits up to the end of the text is the whole syntax; a plus,
    // a blank, a prefix or an exponent makes the text fail, with no partial value stored.
    for (char const* bad : {"", "-", "+1", " 1", "1 ", "1 2", "0x10", "1e5", "--1", "1-", "1.0", "a"})
        expectRejected(parseInt, bad, 99);
}

TEST(Parsers, NarrowIntegersKeepTheLowBits)
{
    auto const parseShort = [](auto&& text, auto&& target) { return parseToShort(text, target); };
    auto const parseChar = [](auto&& text, auto&& target) { return parseToChar(text, target); };
    auto const parseUShort = [](auto&& text, auto&& target) { return parseToUnsignedShort(text, target); };
    auto const parseByte = [](auto&& text, auto&& target) { return parseToByte(text, target); };
    auto const parseUnsigned = [](auto&& text, auto&& target) { return parseToUnsigned(text, target); };
    // The value is cut to the target's width: 40000 - 65536 = -25536 for a short, 200 - 256 = -56
    // for a char, 300 - 256 = 44 for a byte.
    expectParsed(parseShort, "40000", short(-25536));
    expectParsed(parseShort, "-40000", short(25536));
    expectParsed(parseChar, "200", char(-56));
    expectParsed(parseChar, "-1", char(-1));
    expectParsed(parseUShort, "70000", (unsigned short)4464);
    expectParsed(parseByte, "300", (unsigned char)44);
    expectParsed(parseUnsigned, "4294967295", 4294967295u);
    expectParsed(parseUnsigned, "4294967296", 0u);
    // The unsigned parsers refuse the minus sign itself, so even "-0" fails here although
    // parseToInt reads it as 0.
    for (char const* bad : {"", "-5", "-0", "+5", " 5", "0x10"}) {
        expectRejected(parseUnsigned, bad, 7u);
        expectRejected(parseByte, bad, (unsigned char)7);
        expectRejected(parseUShort, bad, (unsigned short)7);
    }
    expectRejected(parseShort, "-", short(7));
    expectRejected(parseChar, "", char(7));
}

TEST(Parsers, FloatsAreTheDigitSum)
{
    // Both floating-point parsers depend on the global DecimalSeparator, so the test fixes it to a
    // point before the first parse.
    TestSupport::SeparatorScope point('.');
    auto const parseFloat = [](auto&& text, auto&& target) { return parseToFloat(text, target); };
    auto const parseDouble = [](auto&& text, auto&& target) { return parseToDouble(text, target); };
    expectParsed(parseFloat, "1.5", 1.5f);
    expectParsed(parseFloat, "5", 5.0f);
    expectParsed(parseFloat, "-0.25", -0.25f);
    expectParsed(parseDouble, "-12.125", -12.125);
    // 0.1 + 0.02 + 0.003 rounded to single after each step.
    long double sum = 0;
    for (int k = 1; k <= 3; ++k)
        sum = float(sum + k / std::pow(10.0, k));
    float const expected = float(sum);
    float parsed = 0;
    ASSERT_TRUE(parseToFloat("0.123", parsed));
    // Compared as bits, because rounding after each added digit may end on a neighbour of the
    // float nearest to 0.123.
    EXPECT_EQ(std::memcmp(&parsed, &expected, sizeof expected), 0);
    // A separator needs digits on both sides, may occur once and must be the current one; leaving
    // it out, as in "5", is fine.
    for (char const* bad : {"", "-", ".5", "5.", "1.2.3", "1e5", "1,5", "+1.5", " 1.5", "1.5 ", "-.5", "0x1"}) {
        expectRejected(parseFloat, bad, 9.0f);
        expectRejected(parseDouble, bad, 9.0);
    }
    // From here the roles are reversed: "1,5" parses and "1.5" is refused.
    DecimalSeparator = ',';
    expectParsed(parseFloat, "1,5", 1.5f);
    expectRejected(parseFloat, "1.5", 9.0f);
}

TEST(Parsers, Booleans)
{
    struct Row { char const* text; bool value; };
    for (Row row : {Row{"yes", true}, Row{"True", true}, Row{"on", true}, Row{"Enabled", true}, Row{"1", true},
                    Row{"no", false}, Row{"FALSE", false}, Row{"Off", false}, Row{"disabled", false},
                    Row{"0", false}}) {
        // Starting from the opposite value catches a parser that reports success without writing.
        bool target = !row.value;
        EXPECT_TRUE(parseToBool(row.text, target)) << row.text;
        EXPECT_EQ(target, row.value) << row.text;
    }
    // "toggle" inverts what the target already holds, so the target must be initialised: false
    // becomes true, then true becomes false.
    bool target = false;
    EXPECT_TRUE(parseToBool(CString("toggle"), &target));
    EXPECT_TRUE(target);
    EXPECT_TRUE(parseToBool("TOGGLE", target));
    EXPECT_FALSE(target);
    auto const parseBool = [](auto&& text, auto&& t) { return parseToBool(text, t); };
    for (char const* bad : {"", "2", "yes ", "y", "tru", "truee", "maybe"})
        expectRejected(parseBool, bad, true);
}

TEST(Parsers, KeyNames)
{
    struct Row { char const* text; unsigned code; };
    // Letter case is ignored, and a letter has the code of its capital: "a" gives 0x41. The last
    // name is the three UTF-8 bytes of U+FFFD.
    for (Row row : {Row{"shift", 0x10}, Row{"pageup", 0x21}, Row{"a", 0x41}, Row{"Z", 0x5A}, Row{"0", 0x30},
                    Row{"^", 0xDC}, Row{"#", 0xBF}, Row{",", 0xBC}, Row{".", 0xBE}, Row{"BACKSPACE", 0x08},
                    Row{"insert", 0x2D}, Row{"\xEF\xBF\xBD", 0xC0}}) {
        Key::Name key = Key::Name(0);
        EXPECT_TRUE(parseToKey(row.text, key)) << row.text;
        EXPECT_EQ(unsigned(key), row.code) << row.text;
    }
    auto const parseKey = [](auto&& text, auto&& t) { return parseToKey(text, t); };
    for (char const* bad : {"", "Esc", "F1", "Tab", "shift ", "Pad0"})
        expectRejected(parseKey, bad, Key::Name(0x99));

    // 0xDE yields the same text that parses to 0xC0, so for this key the way from code to name
    // can't be undone. A code without a name yields "Unknown".
    EXPECT_STREQ(resolveKeyName(Key::Name(0xDE)), "\xEF\xBF\xBD");
    EXPECT_STREQ(resolveKeyName(Key::Name(0x1B)), "Unknown");
    EXPECT_STREQ(resolveKeyName(Key::Name(0x0D)), "Return");
}

TEST(Parsers, KeyTableNamesResolveBackToTheirCodes)
{
    for (unsigned i = 0; i < KEY_NAME_COUNT; ++i) {
        Key::Name key = Key::Name(0);
        ASSERT_TRUE(parseToKey(resolveKeyName(K_ID[i]), key)) << i;
        // The four keys sharing U+FFFD all read back as the first of them.
        EXPECT_EQ(unsigned(key), (i >= 26 && i <= 29) ? 0xC0u : unsigned(K_ID[i])) << i;
    }
}

TEST(Parsers, EightByteNames)
{
    // A short name is followed by one zero and then blanks up to eight bytes: "abc" becomes abc, 0
    // and four blanks. Eight or more characters fill the field and leave no terminator, so the
    // result must not be read as a C string.
    struct Row { char const* text; char bytes[8]; };
    Row const rows[] = {
        {"abc", {'a', 'b', 'c', 0, ' ', ' ', ' ', ' '}},
        {"abcdefg", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}},
        {"abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        {"", {0, ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
    };
    for (Row const& row : rows) {
        char out[8];
        to8ByteName(row.text, out);
        EXPECT_EQ(std::memcmp(out, row.bytes, 8), 0) << row.text;
    }
    long long packed = 0;
    to8ByteName("ab", packed);
    // On a little-endian machine the first character is the lowest byte: 0x61, 0x62, the zero,
    // then five blanks of 0x20.
    EXPECT_EQ(packed, 0x2020202020006261LL);
}

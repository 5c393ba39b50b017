/*
 * Pins down two sides of the number parsing: strict yes-or-no form checks, and extraction that
 * gets a value out of malformed text too. The form checks refuse signs, blanks and a missing digit
 * on either side of the separator, while the extractors take such texts and count a stray
 * character as a digit 0. The results depend on the global DecimalSeparator, so the comma test
 * changes it through a scope object and the other tests expect the point.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "include/string/lenient.h"
#include "tests/support/decimal_separator.h"

namespace {

using TestSupport::SeparatorScope;

TEST(Lenient, SeparatorStartsAsPoint)
{
    EXPECT_EQ(DecimalSeparator, '.');
}

TEST(Lenient, FormTests)
{
    struct Case {
        char const* text;
        bool isInt, isFloat;
    } const table[] = {
        {"", false, false},   {"12", true, true},    {"1.5", false, true}, {"-1.5", false, false},
        {".5", false, false}, {"5.", false, false},  {"1.2.3", false, false}, {"-1", false, false},
        {"0", true, true},    {"1a", false, false},  {"+1", false, false}, {" 1", false, false},
        {".", false, false},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isInt(row.text), row.isInt);
        EXPECT_EQ(isFloat(row.text), row.isFloat);
    }
    EXPECT_FALSE(isInt(nullptr));
    EXPECT_FALSE(isFloat(nullptr));
}

// A leading minus sets the sign; after it, a character that is no digit still takes a decimal
// place, so "1a2" runs through 1, 10, 102 and "--1" gives -1. Overflow wraps modulo 2^32:
// 4294967296 becomes 0 and 4294967295 becomes -1.
TEST(Lenient, ExtractIntCountsEveryCharacterAsADigit)
{
    struct Case {
        char const* text;
        int value;
    } const table[] = {
        {"", 0},
        {"0", 0},
        {"1a2", 102},
        {"-12", -12},
        {"4294967296", 0},
        {"2147483648", INT_MIN},
        {"-2147483648", INT_MIN},
        {"4294967295", -1},
        {"--1", -1},
        {"1-", 10},
        {"1.5", 105},
        {"-", 0},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(extractInt(row.text), row.value);
    }
    EXPECT_EQ(extractInt(nullptr), 0);
}

TEST(Lenient, ExtractFloatSumsDigitByDigit)
{
    // The second point in "1.2.5" uses up the hundredths as a 0, so the 5 counts thousandths: 1 +
    // 0.2 + 0.005.
    struct Case {
        char const* text;
        float value;
    } const table[] = {
        {"", 0.0f}, {"1.x5", 1.05f}, {"-0.25", -0.25f}, {"12", 12.0f},
        {"1.5", 1.5f}, {"1.2.5", 1.205f}, {"a.5", 0.5f}, {"0.1", 0.1f},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(extractFloat(row.text), row.value);
    }
    float const minusZero = extractFloat("-");
    EXPECT_EQ(minusZero, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign left by a lone minus shows in signbit alone.
    EXPECT_TRUE(std::signbit(minusZero));
    EXPECT_EQ(extractFloat(nullptr), 0.0f);
}

TEST(Lenient, ExtractDoubleKeepsDoublePrecision)
{
    EXPECT_EQ(extractDouble(""), 0.0);
    EXPECT_EQ(extractDouble("0.1"), 0.1);
    EXPECT_EQ(extractDouble("-1.25"), -1.25);
    EXPECT_EQ(extractDouble("1.x5"), 1.0 + 5 / 100.0);
    EXPECT_NE(extractDouble("0.1"), static_cast<double>(extractFloat("0.1")));
    EXPECT_TRUE(std::signbit(extractDouble("-")));
    EXPECT_EQ(extractDouble(nullptr), 0.0);
}

TEST(Lenient, CommaSeparator)
{
    SeparatorScope comma(',');
    EXPECT_EQ(extractFloat("1,5"), 1.5f);
    EXPECT_EQ(extractDouble("1,5"), 1.5);
    // A point is then a digit 0 of the integer part.
    EXPECT_EQ(extractFloat("1.5"), 105.0f);
    EXPECT_TRUE(isFloat("1,5"));
    EXPECT_FALSE(isFloat("1.5"));
}

}  // namespace

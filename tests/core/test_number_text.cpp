/*
 * Checks the texts made from numbers by CString's constructors and assignments and by IntToStr,
 * IntToHex and FloatToStr, along with the routines that write into a caller's buffer. Those
 * routines fill the buffer backwards from its end and return the first character written.
 * Fixed-point output cuts digits instead of rounding and depends on the global DecimalSeparator,
 * which SeparatorScope changes for one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "include/string/lenient.h"
#include "tests/support/decimal_separator.h"
#include "include/string/str_class.h"
#include "tests/support/text.h"

namespace {

using TestSupport::text;

// Sets the decimal separator for one test and restores it afterwards.
using TestSupport::SeparatorScope;

struct Expected {
    CString made;
    char const* text;
};

TEST(NumberText, DecimalTextsOfEveryWidth)
{
    // The minimum of a signed type is the delicate row, since its magnitude does not fit the type
    // itself. The rows for long presume that it has 64 bits.
    Expected const table[] = {
        {CString(short{0}), "0"},
        {CString(0u), "0"},
        {IntToStr(0), "0"},
        {CString(-1), "-1"},
        {CString(short{-32768}), "-32768"},
        {CString(static_cast<unsigned short>(65535)), "65535"},
        {CString(std::numeric_limits<int>::min()), "-2147483648"},
        {CString(std::numeric_limits<int>::max()), "2147483647"},
        {CString(4294967295u), "4294967295"},
        {CString(std::numeric_limits<long>::min()), "-9223372036854775808"},
        {CString(std::numeric_limits<unsigned long>::max()), "18446744073709551615"},
        {CString(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {CString(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
        {IntToStr(-305), "-305"},
    };
    for (auto const& row : table)
        EXPECT_EQ(text(row.made), row.text);
}

TEST(NumberText, AssignmentsMakeTheSameTexts)
{
    // Starting with a text shows that assignment replaces the content and does not append.
    CString s("old");
    EXPECT_EQ(text(s = short{-5}), "-5");
    EXPECT_EQ(text(s = static_cast<unsigned short>(5)), "5");
    EXPECT_EQ(text(s = -7), "-7");
    EXPECT_EQ(text(s = 7u), "7");
    EXPECT_EQ(text(s = -8L), "-8");
    EXPECT_EQ(text(s = 8UL), "8");
    EXPECT_EQ(text(s = -9LL), "-9");
    EXPECT_EQ(text(s = 9ULL), "9");
    EXPECT_EQ(text(s = 1.5f), "1.5");
    EXPECT_EQ(text(s = 2.5), "2.5");
    EXPECT_EQ(text(s = 3.5L), "3.5");
}

TEST(NumberText, DigitRoutinesWriteBackwardsFromTheEnd)
{
    char area[32];
    // Points at the last byte, not past it. The terminator is written here by the caller, before
    // the digit routines put their digits in front of it.
    char* const end = area + sizeof area - 1;
    *end = 0;
    // Two types are named because the magnitude 9223372036854775808 fits unsigned long long but
    // not long long.
    EXPECT_STREQ((writeSignedDigits<long long, unsigned long long>(std::numeric_limits<long long>::min(), end)),
                 "-9223372036854775808");
    EXPECT_STREQ(writeUnsignedDigits<unsigned int>(0u, end), "0");
}

TEST(NumberText, HexadecimalTexts)
{
    // The second argument is a minimum width: shorter texts are filled with zeros and longer ones
    // kept whole, so -1 with width 2 still gives eight digits. Zero has no digits of its own,
    // hence the empty text at width 0.
    Expected const table[] = {
        {IntToHex(255, 4), "00FF"},
        {IntToHex(255, 0), "FF"},
        {IntToHex(-1, 2), "FFFFFFFF"},
        {IntToHex(0, 0), ""},
        {IntToHex(0, 3), "000"},
        {IntToHex(0xABCDEF, 1), "ABCDEF"},
        {IntToHex(-1LL, 0), "FFFFFFFFFFFFFFFF"},
        {IntToHex(0x1234567890LL, 12), "001234567890"},
    };
    for (auto const& row : table)
        EXPECT_EQ(text(row.made), row.text);
    EXPECT_EQ(IntToHex(7, 255).Length(), 255u);
}

TEST(NumberText, FixedPointTexts)
{
    double const inf = std::numeric_limits<double>::infinity();
    // Trailing zeros are dropped, yet a result with nothing but zeros stays 0.00000. The digits
    // kept are those whose scaled value fits an int: 1234567.25 times 1000 is 1234567250, times
    // 10000 would be too large. float cannot hold 2147483647; its nearest value, 2147483648, is
    // accepted as float and refused as double.
    Expected const table[] = {
        {CString(0.0), "0.00000"},
        {CString(-0.0), "0.00000"},
        {CString(1.0), "1"},
        {CString(1.5), "1.5"},
        {CString(0.5), "0.5"},
        {CString(10.25), "10.25"},
        {CString(100.0), "100"},
        {CString(0.05), "0.05"},
        {CString(0.00001), "0.00001"},
        {CString(0.000001), "0.00000"},
        {CString(-0.000001), "-0.00000"},
        {CString(3.0), "3"},
        {CString(3.14159265), "3.14159"},
        {CString(2.999999), "2.99999"},
        {CString(0.123459), "0.12345"},
        {CString(-2.5), "-2.5"},
        {CString(-0.5f), "-0.5"},
        // Digits are truncated from the float's exact value.
        {CString(0.7f), "0.69999"},
        {FloatToStr(0.9f), "0.89999"},
        {FloatToStr(1.3f), "1.29999"},
        {CString(0.7), "0.7"},
        // Fewer fraction digits above 21474.83647, 214748.3647, ...
        {CString(50000.5), "50000.5"},
        {CString(123456.789), "123456.789"},
        {CString(1234567.25), "1234567.25"},
        {CString(300000000.0), "300000000"},
        {CString(2147483647.0), "2147483647"},
        {CString(-2147483648.0), "-2147483648"},
        {CString(2147483648.0), "exceeded"},
        {CString(2147483648.0f), "2147483648"},
        {CString(-2147483649.0), "exceeded"},
        {CString(1e10), "exceeded"},
        {CString(inf), "exceeded"},
        {CString(-inf), "exceeded"},
        {CString(std::nan("")), "NAN"},
        {CString(std::numeric_limits<float>::quiet_NaN()), "NAN"},
        {CString(1.5L), "1.5"},
        {CString(-0.25L), "-0.25"},
        {CString(2147483648.0L), "exceeded"},
    };
    for (auto const& row : table)
        EXPECT_EQ(text(row.made), row.text);
}

TEST(NumberText, FixedPointUsesTheDecimalSeparator)
{
    SeparatorScope comma(',');
    EXPECT_EQ(text(CString(1.5)), "1,5");
    EXPECT_EQ(text(CString(0.0)), "0,00000");
    EXPECT_EQ(text(FloatToStr(0.25f)), "0,25");
}

TEST(NumberText, FloatToStrNeverWritesBeforeBegin)
{
    char area[8];
    std::memset(area, '#', sizeof area);
    char* const begin = area + 2;
    char* const end = area + 6;
    // The full text needs eight characters and four fit between begin and end, so the leading
    // "-123" is lost. The '#' bytes around that range would reveal a stray write.
    char* const first = floatToStr(-12345.5, 5, end, begin);
    EXPECT_EQ(first, begin);
    // The buffer was filled with '#', so this text ends correctly because floatToStr writes the
    // terminator at end itself.
    EXPECT_EQ(std::string(first), "45.5");
    EXPECT_EQ(area[0], '#');
    EXPECT_EQ(area[1], '#');
    EXPECT_EQ(area[7], '#');

    char tiny[4];
    // Room for two characters, so NAN loses its first letter.
    EXPECT_STREQ(floatToStr(std::nan(""), 5, tiny + 2, tiny), "AN");
}

TEST(NumberText, NoFractionDigitsAsked)
{
    char area[16];
    char* const end = area + sizeof area - 1;
    // With no fraction digits 0.25 keeps its separator, while 7.75 is cut to 7 without one.
    EXPECT_STREQ(floatToStr(0.25, 0, end, area), "0.");
    EXPECT_STREQ(floatToStr(7.75, 0, end, area), "7");
}

}  // namespace

/*
 * Checks names packed into one 64-bit integer: eight characters, the first in the lowest byte,
 * padded with blanks and cut when longer. str2name packs, name2str unpacks and increaseName counts
 * a packed name up in place. The tests compare either the integer or the unpacked text.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/general/names.h"
#include "include/string/str_class.h"
#include "tests/support/text.h"

namespace {

using TestSupport::text;

long long named(const char* s)
{
    return str2name(s);
}

TEST(NamesTest, PacksFirstEightCharactersBlankPadded)
{
    struct TCase {
        const char* text;
        unsigned long long name;
    };
    const TCase cases[] = {
        {"", 0x2020202020202020ull},
        {"AB", 0x2020202020204241ull},
        {"ABCDEFGH", 0x4847464544434241ull},
        {"ABCDEFGHIJ", 0x4847464544434241ull},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(static_cast<unsigned long long>(str2name(c.text)), c.name) << c.text;
        EXPECT_EQ(static_cast<unsigned long long>(str2name(CString(c.text))), c.name) << c.text;
    }
    EXPECT_EQ(static_cast<unsigned long long>(str2name(static_cast<char const*>(nullptr))), 0x2020202020202020ull)
        << "a null text is the empty text";
    const std::string longText(300, 'x');
    EXPECT_EQ(str2name(CString(longText.c_str())), str2name("xxxxxxxx"));
}

// The packed bytes are 61 62 63 00 00 and three blanks: zeros within the recorded length are kept,
// not taken as the end. Unpacking then stops at the first of them.
TEST(NamesTest, CStringFormTakesItsRecordedLength)
{
    CString s("abc");
    s.SetLength(5);  // two 0 characters after "abc"
    EXPECT_EQ(static_cast<unsigned long long>(str2name(s)), 0x2020200000636261ull);
    EXPECT_EQ(text(name2str(str2name(s))), "abc");
}

TEST(NamesTest, UnpacksUpToFirstZeroByte)
{
    EXPECT_EQ(text(name2str(named("tex"))), "tex     ");
    const long long thirdByteZero = 0x2020202020004241ll;
    EXPECT_EQ(text(name2str(thirdByteZero)), "AB");
    EXPECT_EQ(text(name2str(0)), "");
}

// Later characters weigh more, so this is not alphabetical order: "AB" ends in 4241 and exceeds
// "BA" with 4142. A byte of 0x80 or more in eighth place sets the sign bit.
TEST(NamesTest, OrderIsSignedInteger)
{
    EXPECT_GT(named("AB"), named("BA"));
    EXPECT_LT(named("abcdefg\xC8"), 0);
    EXPECT_LT(named("abcdefg\xC8"), named("zzz"));
}

// A trailing 9 becomes 0 and carries left, replacing a letter if need be: "name9" gives "nam10".
// In these rows a carry does not change the first two characters, so "ab99" falls back to "ab00"
// and "19" to "10".
TEST(NamesTest, IncreaseNameCountsUp)
{
    struct TCase {
        const char* from;
        const char* to;
    };
    const TCase cases[] = {
        {"name", "name1   "},     {"name1", "name2   "},    {"name9", "nam10   "},   {"abcdefgh", "abcdefg1"},
        {"abcdefg9", "abcdef10"}, {"ab99", "ab00    "},    {"a9", "a0      "},     {"t9", "t0      "},
        {"", " 1      "},         {"9", "0       "},      {"19", "10      "},     {"x1239", "x1240   "},
    };
    for (const TCase& c : cases) {
        long long n = named(c.from);
        increaseName(n);
        EXPECT_EQ(text(name2str(n)), c.to) << c.from;
    }
}

}  // namespace

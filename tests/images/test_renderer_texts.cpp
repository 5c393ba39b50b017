/*
 * Pins the exact text reported for GL codes and extension lists. Codes without a match give a
 * fallback name or 0 bits. The list tests compare whole strings, so padding and trailing spaces
 * count.
 */
#include <gtest/gtest.h>

#include "include/vyn/vyn_query.h"
#include "include/vyn/vyn_state_report.h"

namespace {

VynExtCont names(char const* text)
{
    VynExtCont list;
    list.divide(text);
    return list;
}

TEST(RendererTextsTest, ErrorAndTypeNames)
{
    EXPECT_STREQ(glGetErrorName(0).c_str(), "No Error");
    EXPECT_STREQ(glGetErrorName(0x502).c_str(), "Invalid Operation");
    EXPECT_STREQ(glGetErrorName(0x506).c_str(), "Unknown Error");
    EXPECT_STREQ(getTypeName(0x1406).c_str(), "GL_FLOAT");
    EXPECT_STREQ(getTypeName(0x140A).c_str(), "GL_DOUBLE");
    EXPECT_STREQ(getTypeName(0x1407).c_str(), "GL_UNKNOWN");
    const struct {
        unsigned int format, bits;
    } sizes[] = {{0x8050, 15}, {0x804C, 12}, {0x1907, 0}, {0x8058, 32}, {0x805B, 64}, {0x804E, 0}, {3, 0}};
    for (auto const& s : sizes)
        EXPECT_EQ(glFormatSize(s.format), s.bits) << std::hex << s.format;
}

TEST(RendererTextsTest, ListExtensions)
{
    const VynExtCont list = names("GL_A GL_BB GL_CCC");
    EXPECT_STREQ(vynListExtensions(list, "> ", 0).c_str(), "> GL_A, GL_BB, GL_CCC");
    EXPECT_STREQ(vynListExtensions(list, "> ", 14).c_str(), "> GL_A, GL_BB, \n> GL_CCC");
    // The limit is shorter than any name, so a break precedes even the first, leaving the prefix
    // alone.
    EXPECT_STREQ(vynListExtensions(list, "> ", 3).c_str(), "> \n> GL_A, \n> GL_BB, \n> GL_CCC");
    EXPECT_STREQ(vynListExtensions(VynExtCont{}, "> ", 10).c_str(), "> ");
}

TEST(RendererTextsTest, ListColumns)
{
    const VynExtCont list = names("A BB CCC D EE");
    // Five names in two columns take three rows, filled downwards; each column is as wide as its
    // longest name plus two: 3 + 2 = 5, then 2 + 2 = 4.
    EXPECT_STREQ(vynListColumns(list, "-", 2).c_str(), "-A    D   \n-BB   EE  \n-CCC  \n");
    EXPECT_STREQ(vynListColumns(list, "", 0).c_str(), "A    \nBB   \nCCC  \nD    \nEE   \n");
    EXPECT_STREQ(vynListColumns(VynExtCont{}, "-", 2).c_str(), "");
}

}  // namespace

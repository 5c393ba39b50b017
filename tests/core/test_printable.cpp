/*
 * A table of byte strings goes through printable(), and each result is compared with the expected
 * escaped form. Tab, CR and LF get short escapes and other control bytes the \xNN form.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/string/printable.h"

TEST(Printable, EscapesControlBytesOnly)
{
    using namespace std::string_literals;
    struct Row {
        std::string bytes;
        char const* shown;
    };
    Row const rows[] = {
        {"plain text ~", "plain text ~"},
        {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"\0\x1F \x7F"s, "\\x00\\x1F \\x7F"},
        {"\x80\x9B\xC3\xA9\xFF", "\x80\x9B\xC3\xA9\xFF"},  // lone bytes from 0x80 up stay
        {"\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0\xC2", "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F\xC2\xA0\xC2"},  // C1 controls
        {"stra\xC3\x9F" "e.cfg", "stra\xC3\x9F" "e.cfg"},  // a UTF-8 name
        {"C:\\dir\\x1B", "C:\\dir\\x1B"},  // backslashes are the file's own
        {"", ""},
    };
    for (Row const& row : rows) {
        CString text;
        // Appending byte by byte carries the 0 byte of the fourth row into the text, where a C
        // string would end.
        for (char c : row.bytes)
            text += c;
        EXPECT_EQ(printable(text), row.shown) << row.shown;
    }
}

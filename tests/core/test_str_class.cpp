/*
 * Pins the behaviour of CString: construction, comparison, cutting, searching, joining, conversion
 * and the message helpers. A text records its length apart from its terminator, so it can hold
 * zero bytes, and many checks go through raw() to see the whole of it. Character positions count
 * from 1, and 0 means not found. Tables list the edge cases, with a trace naming the failing row.
 * Buffer addresses are compared where sharing, copying or keeping a buffer is itself the rule.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "platform/message_box.h"
#include "tests/support/expect_exception.h"

namespace {

// The whole recorded text, embedded zeros included.
std::string raw(CString const& s)
{
    // The length is passed explicitly because construction from the pointer alone would stop at
    // the first 0.
    return std::string(s.c_str(), s.Length());
}

TEST(CString, EmptyTextsShareOneBuffer)
{
    CString const a;
    CString const b("");
    // The cast selects the C string constructor among the many overloads.
    CString const c(static_cast<char const*>(nullptr));
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(c.Length(), 0u);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_EQ(a.c_str()[0], 0);

    CString d("x");
    // Assigning an empty text also returns to the shared buffer, instead of keeping an own buffer
    // that holds just a terminator.
    d = CString();
    EXPECT_EQ(d.c_str(), a.c_str());
    d = b;
    EXPECT_EQ(d.c_str(), a.c_str());
}

TEST(CString, NullCTextIsTheEmptyText)
{
    // A typed variable keeps these calls on the C string overloads; a literal 0 means the number,
    // as the overload test shows.
    char const* const none = nullptr;
    CString s("abc");
    EXPECT_FALSE(s == none);
    EXPECT_TRUE(CString() == none);
    EXPECT_TRUE(none == CString());
    s += none;
    EXPECT_EQ(raw(s), "abc");
    EXPECT_EQ(raw(s + none), "abc");
    EXPECT_TRUE(s.beginsWith(none));
    EXPECT_TRUE(s.endsWith(none));
    s = none;
    EXPECT_EQ(s.Length(), 0u);
}

TEST(CString, CommonOverloadsResolve)
{
    // The literal 0 could also convert to a null pointer. It must be taken as a number and give
    // "0", not the empty text.
    CString s = 0;
    EXPECT_EQ(raw(s), "0");
    s = 0;
    EXPECT_EQ(raw(s), "0");
    EXPECT_EQ(raw(CString(std::size_t{7})), "7");
    EXPECT_EQ(raw(CString(std::int64_t{-7})), "-7");
    EXPECT_EQ(raw(CString(std::uint32_t{7})), "7");
    // An 8-bit integer is written as a number and not taken as the character with code 7.
    EXPECT_EQ(raw(CString(std::uint8_t{7})), "7");
    EXPECT_EQ(raw(CString(true)), "1");
    EXPECT_TRUE(s == "0");
    EXPECT_TRUE("0" == s);
    EXPECT_TRUE(s == '0');
    EXPECT_FALSE(s != CString("0"));
    EXPECT_EQ(s[std::size_t{1}], '0');
    // The chain passes through concatenations with a C string on the left, a character on the
    // right and a C string on the right.
    EXPECT_EQ(raw("a" + s + 'b' + "c"), "a0bc");
    // The implicit conversion hands out a view into the text, so it is usable just as long as the
    // text keeps that buffer.
    char const* view = s;
    EXPECT_STREQ(view, "0");
}

struct CharComparison {
    char const* text;
    char c;
    // All six operators are listed because they do not follow from one another: == also needs a
    // length of 1, while the ordering looks at the first character. So "AB" is not equal to 'A',
    // yet both <= and >= hold.
    bool eq, ne, lt, le, gt, ge;
};

TEST(CString, ComparisonWithACharacter)
{
    CharComparison const table[] = {
        {"A", 'A', true, false, false, true, false, true},
        {"AB", 'A', false, true, false, true, false, true},
        {"", '\0', false, false, false, true, false, true},
        {"abc", 'b', false, true, true, true, false, false},
        {"", 'a', false, true, true, true, false, false},
        {"b", 'a', false, true, false, false, true, true},
        // The first character compares as a signed byte: 0xE0 is below 'a'.
        {"\xE0", 'a', false, true, true, true, false, false},
    };
    for (auto const& row : table) {
        // The character is shown as its number, since '\0' and bytes above 0x7F would not print
        // readably.
        SCOPED_TRACE(std::string(row.text) + " against " + std::to_string(int(row.c)));
        CString const s(row.text);
        EXPECT_EQ(s == row.c, row.eq);
        EXPECT_EQ(s != row.c, row.ne);
        EXPECT_EQ(s < row.c, row.lt);
        EXPECT_EQ(s <= row.c, row.le);
        EXPECT_EQ(s > row.c, row.gt);
        EXPECT_EQ(s >= row.c, row.ge);
    }
}

TEST(CString, ComparisonOfTextsIsByUnsignedBytes)
{
    CString const a("abc"), b("abd"), high("\xE0");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == CString("abc"));
    // Here 0xE0 counts as 224 and is above 'a' (97), the reverse of the comparison with a single
    // character, where it counts as -32.
    EXPECT_TRUE(high > "a");
    EXPECT_TRUE("a" < high);
    EXPECT_TRUE("abd" > a);
    EXPECT_TRUE("abc" >= a);
    EXPECT_TRUE("abc" <= a);
    EXPECT_TRUE("abb" != a);
    EXPECT_TRUE(a < "b");
}

TEST(CString, ComparisonWithACharacterArray)
{
    // The conversion includes the terminator, so four bytes take part and a longer text would
    // differ at the fourth.
    CArray<char> const withZero = CString("abc");
    EXPECT_TRUE(CString("abc") == withZero);
    EXPECT_TRUE(CString("abd") > withZero);

    // Only min(count, Length() + 1) bytes count.
    CArray<char> const abc(new char[3]{'a', 'b', 'c'}, 3);
    // The array has no terminator. "abcd" compares min(3, 5) = 3 bytes and is equal; "ab" compares
    // min(3, 3) = 3 bytes, so its terminator meets 'c' and it is smaller.
    EXPECT_TRUE(CString("abc") == abc);
    EXPECT_TRUE(CString("abcd") == abc);
    EXPECT_TRUE(CString("abb") < abc);
    EXPECT_TRUE(CString("ab") != abc);
    EXPECT_TRUE(CString("ab") <= abc);
    EXPECT_TRUE(CString("abd") >= abc);

    // An empty array compares no bytes: every text equals it.
    CArray<char> const none;
    // This array has a buffer but a count of 0; its 'z' would decide the comparison if the buffer
    // were read regardless of the count.
    CArray<char> const noElements(new char[1]{'z'}, 0);
    for (CArray<char> const* empty : {&none, &noElements}) {
        for (CString const& text : {CString(), CString("abc"), CString("\xE0")}) {
            EXPECT_TRUE(text == *empty) << text.c_str();
            EXPECT_FALSE(text != *empty) << text.c_str();
            EXPECT_FALSE(text < *empty) << text.c_str();
            EXPECT_TRUE(text <= *empty) << text.c_str();
            EXPECT_FALSE(text > *empty) << text.c_str();
            EXPECT_TRUE(text >= *empty) << text.c_str();
        }
    }
}

TEST(CString, CharacterArrayConversions)
{
    // A 0 in the last place is taken as the terminator and not counted, so the arrays of four and
    // of three bytes both give a length of 3.
    EXPECT_EQ(raw(CString(CArray<char>(new char[4]{'a', 'b', 'c', 0}, 4))), "abc");
    EXPECT_EQ(raw(CString(CArray<char>(new char[3]{'a', 'b', 'c'}, 3))), "abc");
    // Copied as strncpy does: after an inner 0 the rest is 0.
    EXPECT_EQ(raw(CString(CArray<char>(new char[4]{'a', 0, 'c', 0}, 4))), std::string("a\0\0", 3));
    EXPECT_EQ(CString(CArray<char>()).Length(), 0u);

    // Going the other way the terminator is counted: three characters give a count of 4.
    CArray<char> const a = CString("abc");
    ASSERT_EQ(a.count, 4);
    EXPECT_EQ(std::string(a.data, 4), std::string("abc", 4));

    // A text made with this tag converts to an array with neither count nor data, so the
    // conversion has to cope without a buffer.
    CArray<char> const none = CString(CStringNoConstruct{});
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.data, nullptr);

    CString s("old");
    s = CArray<char>(new char[2]{'n', 'w'}, 2);
    EXPECT_EQ(raw(s), "nw");
}

struct Window {
    int start;
    unsigned int count;
    char const* expected;
};

// The window covers the positions from start up to start + count, and what lies outside the text
// is dropped. Start 0 with count 3 means positions 0, 1 and 2, of which "ab" remains. Count
// 0xFFFFFFFF stands for everything to the end, even from a negative start. Just below it, 3 +
// 0xFFFFFFFE would wrap to 1 in 32 bits, and the row expects "cdef" nonetheless.
TEST(CString, SubStringCutsItsWindowToTheText)
{
    Window const table[] = {
        {2, 3, "bcd"},
        {4, 0xFFFFFFFF, "def"},
        {5, 10, "ef"},
        {0, 3, "ab"},
        {7, 1, ""},
        {0, 1, ""},
        {-5, 2, ""},
        {1, 0, ""},
        {6, 1, "f"},
        {1, 0xFFFFFFFF, "abcdef"},
        {-3, 0xFFFFFFFF, "abcdef"},
        // Large counts that are not the sentinel must not wrap past the buffer.
        {3, 0xFFFFFFFE, "cdef"},
        {6, 0xFFFFFFFD, "f"},
        {-1, 0xFFFFFFFE, "abcdef"},
        {INT_MIN, 0xFFFFFFFE, "abcdef"},
        {INT_MIN, 5, ""},
        {INT_MAX, 0xFFFFFFFE, ""},
    };
    CString const s("abcdef");
    for (auto const& row : table) {
        SCOPED_TRACE(std::to_string(row.start) + ", " + std::to_string(row.count));
        CString const part = s.SubString(row.start, row.count);
        EXPECT_EQ(raw(part), row.expected);
    }
}

struct Removal {
    unsigned int start;
    unsigned int count;
    char const* expected;
};

// Differs from SubString at the front: start 0 acts like 1, so a count of 1 removes 'a' instead of
// being spent on position 0. A start behind the last character removes nothing, and 0xFFFFFFFF +
// 2, which wraps to 1 in 32 bits, must not reach the front of the text.
TEST(CString, DeleteCutsItsWindowToTheText)
{
    Removal const table[] = {
        {2, 2, "adef"},
        {0, 1, "bcdef"},
        {4, 100, "abc"},
        {9, 1, "abcdef"},
        {7, 1, "abcdef"},
        {6, 1, "abcde"},
        {1, 6, ""},
        {2, 0, "abcdef"},
        {3, 0xFFFFFFFE, "ab"},
        {2, 0xFFFFFFFF, "a"},
        {0xFFFFFFFF, 2, "abcdef"},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(std::to_string(row.start) + ", " + std::to_string(row.count));
        CString s("abcdef");
        // The result is the text itself, so calls can be chained without a copy.
        EXPECT_EQ(&s.Delete(row.start, row.count), &s);
        EXPECT_EQ(raw(s), row.expected);
    }
}

// A position beyond the end appends. The largest unsigned value is included because adding 1 to it
// would wrap to 0 and insert at the front.
TEST(CString, InsertPlacesTextAfterTheFirstNCharacters)
{
    struct Case {
        unsigned int n;
        char const* expected;
    } const table[] = {{0, "Xabc"}, {1, "aXbc"}, {3, "abcX"}, {50, "abcX"}, {0xFFFFFFFF, "abcX"}};
    for (auto const& row : table) {
        SCOPED_TRACE(row.n);
        CString text("abc");
        text.Insert(CString("X"), row.n);
        EXPECT_EQ(raw(text), row.expected);
        CString character("abc");
        character.Insert('X', row.n);
        EXPECT_EQ(raw(character), row.expected);
    }

    CString self("abc");
    // Source and target are one object: the insertion needs the old characters until the new text
    // is complete. "a" + "abc" + "bc" gives the expected result.
    self.Insert(self, 1);
    EXPECT_EQ(raw(self), "aabcbc");

    CString empty;
    empty.Insert(CString(), 0);
    EXPECT_EQ(empty.Length(), 0u);
}

// Vertical tab and form feed stay, so isspace() could not replace the test for white characters.
// Blanks between other characters stay as well.
TEST(CString, TrimFamilyRemovesExactlyBlankTabCrLf)
{
    struct Case {
        char const* text;
        char const* trim;
        char const* left;
        char const* right;
    } const table[] = {
        {" \t\r\n", "", "", ""},
        {" a b ", "a b", "a b ", " a b"},
        {"\tx ", "x", "x ", "\tx"},
        {" x\n", "x", "x\n", " x"},
        {"\va\f", "\va\f", "\va\f", "\va\f"},
        {"", "", "", ""},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.text);
        CString const s(row.text);
        EXPECT_EQ(raw(s.Trim()), row.trim);
        EXPECT_EQ(raw(s.TrimLeft()), row.left);
        EXPECT_EQ(raw(s.TrimRight()), row.right);
        // The variant working in place must agree with the one returning a new text.
        CString inPlace(row.text);
        inPlace.TrimThis();
        EXPECT_EQ(raw(inPlace), row.trim);
    }
}

TEST(CString, TrimThisKeepsTheBufferWhenNothingIsWhite)
{
    CString s("abc");
    // With nothing to trim, the address stays the same and pointers obtained earlier remain
    // usable.
    char const* const before = s.c_str();
    EXPECT_EQ(&s.TrimThis(), &s);
    EXPECT_EQ(s.c_str(), before);

    CString padded(" abc\n");
    padded.TrimThis();
    EXPECT_EQ(raw(padded), "abc");
    EXPECT_EQ(padded.Length(), 3u);
}

// Joining two CStrings compares the recorded length with strlen() for each operand, naming the
// left one local and the right one remote. A text holding a zero byte therefore fails: '\0' has
// length 1 but strlen 0, and "ab" grown to 5 still has strlen 2.
TEST(CString, VerifiedConcatenationRejectsCorruptedOperands)
{
    CString const zero('\0');
    CString const x("x");
    EXPECT_EQ(zero.Length(), 1u);
    EXPECT_EQ(std::strlen(zero.c_str()), 0u);

    EXPECT_TRUE(throwsCException([&] { (void)(zero + x); },
                                 "Local string-data corrupted: strlen: 0 / should be: 1 in \"\"", 1110));
    EXPECT_TRUE(throwsCException([&] { (void)(x + zero); },
                                 "Remote string-data corrupted: strlen: 0 / should be: 1 in \"\"", 1116));

    CString grown("ab");
    grown.SetLength(5);
    EXPECT_TRUE(throwsCException([&] { (void)(grown + x); },
                                 "Local string-data corrupted: strlen: 2 / should be: 5 in \"ab\"", 1110));

    try {
        (void)(zero + x);
        FAIL() << "nothing was thrown";
    } catch (CException* thrown) {
        // The exception is thrown as a pointer, so whoever catches it has to delete it.
        std::unique_ptr<CException> owned(thrown);
        EXPECT_STREQ(owned->location.file, "include/string/str_class");
        EXPECT_STREQ(owned->location.function, "operator+");
    }
}

// Joining with a C string or a character, and appending with +=, accept zero bytes and carry them
// along. Code that handles texts with embedded zeros depends on these forms staying unchecked.
TEST(CString, OnlyTheConcatenationOfTwoTextsChecks)
{
    CString const zero('\0');
    EXPECT_EQ(raw(zero + "x"), std::string("\0x", 2));
    EXPECT_EQ(raw(zero + 'x'), std::string("\0x", 2));
    EXPECT_EQ(raw("x" + zero), std::string("x\0", 2));
    EXPECT_EQ(raw('x' + zero), std::string("x\0", 2));
    CString appended("x");
    appended += zero;
    EXPECT_EQ(appended.Length(), 2u);
    EXPECT_EQ(raw(CString("ab") + CString("cd")), "abcd");
    EXPECT_EQ((CString("ab") + CString("cd")).Length(), 4u);
}

TEST(CString, AppendAndJoin)
{
    CString s("ab");
    s += 'c';
    s += "de";
    s += CString("f");
    EXPECT_EQ(raw(s), "abcdef");
    // Appending a text to itself reads from the buffer being extended, which must not be released
    // before its six characters have been copied twice.
    s += s;
    EXPECT_EQ(raw(s), "abcdefabcdef");
    EXPECT_EQ(raw('<' + CString("x") + '>'), "<x>");
    CString empty;
    empty += "";
    EXPECT_EQ(empty.Length(), 0u);
}

// Growth changes the recorded length while strlen() stays at 2, so such a text no longer passes
// the check in the concatenation of two texts.
TEST(CString, SetLengthKeepsTheTextAndZeroFillsGrowth)
{
    CString s("ab");
    EXPECT_EQ(&s.SetLength(5), &s);
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_EQ(raw(s), std::string("ab\0\0\0", 5));
    // The terminator sits behind the recorded length, at offset 5, and is not part of it.
    EXPECT_EQ(s.c_str()[5], 0);

    s.SetLength(1);
    EXPECT_EQ(raw(s), "a");
    s.SetLength(0);
    EXPECT_EQ(s.Length(), 0u);
    // Length 0 goes back to the buffer shared by empty texts.
    EXPECT_EQ(s.c_str(), CString().c_str());

    // All ones is no length: it would leave no room for the terminator.
    CString t("ab");
    t.SetLength(0xFFFFFFFF);
    EXPECT_EQ(t.Length(), 0u);
}

TEST(CString, CaseChangesOnlyAsciiLetters)
{
    // The two bytes from 0x80 up must pass through unchanged in both directions, whatever the
    // locale.
    CString const s("ABC-xyz\xC4\xE4");
    EXPECT_EQ(raw(s.LowerCase()), "abc-xyz\xC4\xE4");
    EXPECT_EQ(raw(s.UpperCase()), "ABC-XYZ\xC4\xE4");
    CString grown("Ab");
    grown.SetLength(4);
    // The conversion goes by the recorded length and does not end at the first zero.
    EXPECT_EQ(grown.LowerCase().Length(), 4u);
}

TEST(CString, IndexIsOneBasedAndSafeOutsideTheText)
{
    CString s("abc");
    CString const& constant = s;
    EXPECT_EQ(s[1], 'a');
    EXPECT_EQ(s[3u], 'c');
    EXPECT_EQ(constant[2], 'b');
    EXPECT_EQ(constant[3u], 'c');

    // The index must be tested at full width: cut to 32 bits, 0x100000001 would become 1 and read
    // 'a'.
    long long const outside[] = {0, 4, -1, 0x100000001LL, LLONG_MIN};
    for (long long i : outside) {
        SCOPED_TRACE(i);
        EXPECT_EQ(constant[i], 0);
        EXPECT_EQ(s[i], 0);
    }
    EXPECT_EQ(constant[0], 0);
    EXPECT_EQ(constant[4u], 0);
    EXPECT_EQ(constant[-1], 0);

    // An index outside the text still yields something assignable, but the write is discarded. The
    // reads that follow must give 0 again, so a stored value must not linger there.
    s[0] = 'x';
    s[4u] = 'y';
    s[-7] = 'z';
    EXPECT_EQ(raw(s), "abc");
    EXPECT_EQ(s[4], 0);
    EXPECT_EQ(s[0u], 0);

    s[2] = 'B';
    EXPECT_EQ(raw(s), "aBc");
}

TEST(CString, SearchesAndAffixes)
{
    CString const s("abcdef");
    EXPECT_EQ(s.Pos(CString("cd")), 3u);
    // The empty text is found at the start, even in an empty text.
    EXPECT_EQ(s.Pos(CString("")), 1u);
    EXPECT_EQ(CString().Pos(CString("")), 1u);
    EXPECT_EQ(s.Pos(CString("x")), 0u);
    EXPECT_EQ(s.Pos('a'), 1u);
    EXPECT_EQ(s.Pos('z'), 0u);
    // The terminator takes part in the search for a character, so '\0' is found at Length() + 1.
    EXPECT_EQ(s.Pos('\0'), 7u);

    struct Case {
        char const* text;
        char const* affix;
        bool begins, ends;
    } const table[] = {
        {"abc", "", true, true},
        {"", "", true, true},
        {"abc", "ab", true, false},
        {"abc", "bc", false, true},
        {"abc", "abc", true, true},
        {"abc", "abcd", false, false},
        {"", "a", false, false},
    };
    // Each pair goes through the C string and the CString overload, which must agree. An affix
    // longer than the text is refused at both ends.
    for (auto const& row : table) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.affix);
        CString const text(row.text);
        EXPECT_EQ(text.beginsWith(row.affix), row.begins);
        EXPECT_EQ(text.beginsWith(CString(row.affix)), row.begins);
        EXPECT_EQ(text.endsWith(row.affix), row.ends);
        EXPECT_EQ(text.endsWith(CString(row.affix)), row.ends);
    }
}

TEST(CString, CopiesAreDeep)
{
    CString a("abc");
    CString b(a);
    EXPECT_NE(a.c_str(), b.c_str());
    // With a shared buffer this write would also change a.
    b[1] = 'x';
    EXPECT_EQ(raw(a), "abc");
    a = b;
    EXPECT_EQ(raw(a), "xbc");
    CString const& same = a;
    // Assigning a text to itself must not free the buffer before reading from it.
    a = same;
    EXPECT_EQ(raw(a), "xbc");

    // A copy takes the recorded length and the characters up to the first 0.
    CString grown("ab");
    grown.SetLength(3);
    grown.c_str()[2] = 'c';
    // The buffer now holds 0, 'b', 'c'. Copying stops at once, and the two remaining places are
    // filled with zeros although the length stays 3.
    grown.c_str()[0] = 0;
    CString const copy(grown);
    EXPECT_EQ(copy.Length(), 3u);
    EXPECT_EQ(raw(copy), std::string("\0\0\0", 3));
}

TEST(CString, ReadsNumbersLeniently)
{
    EXPECT_EQ(CString("42").ToInt(), 42);
    // A character that is no digit counts as 0 but keeps its place: 1 * 100 + 0 * 10 + 2, negated,
    // is -102.
    EXPECT_EQ(CString("-1a2").ToInt(), -102);
    EXPECT_EQ(CString().ToInt(), 0);
    EXPECT_EQ(CString("1.5").ToDouble(), 1.5);
    // Read at single precision.
    EXPECT_EQ(CString("0.1").ToDouble(), static_cast<double>(0.1f));
}

TEST(CString, MessageBoxesAndDiagnostics)
{
    // Has to exist before the first message, since the checks below count the boxes from 0.
    Platform::ScopedMessageRecorder recorder;
    EXPECT_EQ(ShowMessage("hello"), Platform::MESSAGE_OK);
    ShowMessage(CString("text"));
    ErrMessage("bad");
    ErrMessage(CString("worse"));
    checkTracedString("here");

    auto const& boxes = recorder.messages();
    // Ends the test on a wrong count, because the indexing below relies on five entries.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].caption, "message");
    EXPECT_EQ(boxes[0].text, "hello");
    EXPECT_EQ(boxes[0].icon, Platform::MessageIcon::None);
    EXPECT_EQ(boxes[1].text, "text");
    // The same box as ShowMessage, captioned "error".
    EXPECT_EQ(boxes[2].caption, "error");
    EXPECT_EQ(boxes[2].text, "bad");
    EXPECT_EQ(boxes[2].icon, Platform::MessageIcon::None);
    EXPECT_EQ(boxes[3].caption, "error");
    EXPECT_EQ(boxes[3].text, "worse");
    EXPECT_EQ(boxes[3].icon, Platform::MessageIcon::None);
    EXPECT_EQ(boxes[4].caption, "error");
    // The box carries a fixed text; the argument "here" does not appear in it.
    EXPECT_EQ(boxes[4].text, "Checking non-created string");

    EXPECT_EQ(raw(checkMemorySystem()), "not supported");
}

}  // namespace

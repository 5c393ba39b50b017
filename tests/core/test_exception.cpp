/*
 * Checks what an exception object keeps and how it is turned into text. The message is copied, so
 * the caller's buffer may change or vanish, while the file and function names are kept as the
 * pointers given and must outlive the object. Exceptions are thrown as pointers, and the last test
 * confirms that form.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "tests/support/expect_exception.h"

namespace {

std::string errorMessage(CException const& e)
{
    // The text is copied into the std::string within this expression, before a temporary CString
    // would be destroyed.
    return e.ErrorMessage<CString>().c_str();
}

TEST(CException, ErrorMessageNamesLineFileFunctionAndMessage)
{
    struct Case {
        char const* file;
        char const* function;
        // The largest value in the table, 4294967295, would appear as -1 if the line were
        // formatted as a signed number.
        unsigned int line;
        char const* message;
        char const* expected;
    } const table[] = {
        {"a", "f", 7, "bad", "Exception in line 7 of a::f\n\"bad\""},
        {"a", "f", 7, "", "Exception in line 7 of a::f\n\"\""},
        {"include/list/sortedlist", "insert", 134, "sort-state corrupted",
         "Exception in line 134 of include/list/sortedlist::insert\n\"sort-state corrupted\""},
        {"x", "g", 4294967295u, "m", "Exception in line 4294967295 of x::g\n\"m\""},
    };
    for (auto const& row : table) {
        CException const e(row.file, row.function, row.line, row.message);
        EXPECT_EQ(errorMessage(e), row.expected);
    }
}

TEST(CException, MessageIsCopied)
{
    auto text = std::make_unique<CString>("first");
    CException const e("a", "f", 1, *text);
    *text = "second";
    // The source is first changed and then destroyed, so a message that merely pointed at it could
    // not still read "first".
    text.reset();
    EXPECT_STREQ(e.message, "first");

    char buffer[] = "plain";
    CException const plain("a", "f", 1, buffer);
    buffer[0] = 'P';
    EXPECT_STREQ(plain.message, "plain");
}

TEST(CException, LocationIsKeptAsGiven)
{
    static char const file[] = "include/general/system";
    static char const function[] = "CBlockingPipe";
    TCodeLocation const where(file, function, 309);
    {
        auto e = std::make_unique<CException>(where, CString("pipe"));
        // Compares addresses, not texts: the location must hold the same pointers it was given.
        EXPECT_EQ(e->location.file, file);
        EXPECT_EQ(e->location.function, function);
        EXPECT_EQ(e->location.line, 309u);
        EXPECT_EQ(errorMessage(*e), "Exception in line 309 of include/general/system::CBlockingPipe\n\"pipe\"");
    }
    // The static texts survive the exception.
    EXPECT_STREQ(file, "include/general/system");
    EXPECT_STREQ(function, "CBlockingPipe");
}

TEST(CException, NullMessageIsEmpty)
{
    // The cast gives the null a character pointer type and so selects that constructor.
    CException const e("a", "f", 2, static_cast<char const*>(nullptr));
    ASSERT_NE(e.message, nullptr);
    EXPECT_STREQ(e.message, "");
}

TEST(CException, ThrownByPointer)
{
    EXPECT_TRUE(throwsCException([] { throw new CException("a", "f", 3, CString("thrown")); }, "thrown", 3));
}

}  // namespace

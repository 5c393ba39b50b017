/*
 * Checks the two outlets of showMessageBox: the recorder, which keeps the text unchanged, and the
 * copy on stderr, where control characters are escaped. Recorders nest, and the inner one receives
 * the boxes until its scope ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/string/printable.h"
#include "platform/message_box.h"

namespace {

TEST(MessageBox, RecorderKeepsEveryBoxAndTheScopeRestoresTheSink)
{
    Platform::ScopedMessageRecorder outer;
    {
        Platform::ScopedMessageRecorder inner;
        EXPECT_EQ(Platform::showMessageBox("error", "disk full", Platform::MessageIcon::Error),
                  Platform::MESSAGE_OK);
        ASSERT_EQ(inner.messages().size(), 1u);
        EXPECT_EQ(inner.messages()[0].caption, "error");
        EXPECT_EQ(inner.messages()[0].text, "disk full");
        EXPECT_EQ(inner.messages()[0].icon, Platform::MessageIcon::Error);
    }
    Platform::showMessageBox("message", nullptr);
    // A count of one means "disk full" went to the inner recorder alone. The null text is recorded
    // as an empty one.
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0].text, "");
}

TEST(MessageBox, StderrCopyShowsControlsEscapedAndEveryOtherByteAsWritten)
{
    struct Row {
        char const* caption;
        std::string text;
        // Printed in parentheses after the text; null leaves the parentheses out.
        char const* note;
        char const* printed;
    };
    // C2 9B is the UTF-8 form of a control character and is escaped as two bytes, while a 9B by
    // itself is not valid UTF-8 and passes through. Some literals are split after a hex escape
    // because the next characters would be read as more hex digits.
    Row const rows[] = {
        // A shader listing: lines and indentation stay, the clear and the title do not act.
        {"error", "(1) \x1B[2J\n(2)\tvoid main\x1B]0;owned\x07", nullptr,
         "[error] (1) \\x1B[2J\n(2)\tvoid main\\x1B]0;owned\\x07\n"},
        {"error", "csi \xC2\x9B" "31m, nbsp \xC2\xA0, lone \x9B, CR\r, DEL\x7F", nullptr,
         "[error] csi \\xC2\\x9B31m, nbsp \xC2\xA0, lone \x9B, CR\\r, DEL\\x7F\n"},
        {"cap\x1B" "tion", "stra\xC3\x9F" "e", "cause \x1B[1m",
         "[cap\\x1Btion] stra\xC3\x9F" "e (cause \\x1B[1m)\n"},
        // The error list escaped its lines once; its escapes are printed as they are.
        {"error", printable("bad \x1B key\n").c_str(), nullptr, "[error] bad \\x1B key\\n\n"},
        {"message", "C:\\dir\\x1B", nullptr, "[message] C:\\dir\\x1B\n"},
    };
    for (Row const& row : rows) {
        Platform::ScopedMessageRecorder recorder;
        ::testing::internal::CaptureStderr();
        Platform::showMessageBox(row.caption, row.text.c_str(), Platform::MessageIcon::Error, row.note);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.printed);
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].text, row.text);
    }
}

}  // namespace

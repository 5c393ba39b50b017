#include <gtest/gtest.h>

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
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0].text, "");
}

}  // namespace

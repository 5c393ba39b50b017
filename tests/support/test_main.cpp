// Test entry: message boxes are recorded, never shown, in every test program.
#include <gtest/gtest.h>

#include "platform/message_box.h"

int main(int argc, char** argv)
{
    static Platform::RecordingMessageSink recorder;
    Platform::setMessageSink(&recorder);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

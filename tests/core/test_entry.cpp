/*
 * Checks the program's entry point by supplying a Main of its own, which notes the instance handle
 * it can see and returns a value chosen by the test. Calling WinMain directly shows that the
 * handle is stored before Main runs and that Main's result is passed on. The argument accessors
 * are checked with a list set by hand.
 */
#include <gtest/gtest.h>

#include "include/general/entry.h"
#include "platform/process.h"

// This test program stands in for the client: its Main reports what it saw.
namespace {
int mainResult = 0;
HINSTANCE instanceSeenByMain = nullptr;
}  // namespace

int Main()
{
    instanceSeenByMain = getInstance();
    return mainResult;
}

namespace {

TEST(ProgramEntry, WinMainKeepsTheInstanceAndReturnsWhatMainReturns)
{
    char noCommandLine[] = "";
    for (int result : {0, 1, 42, -7}) {
        mainResult = result;
        EXPECT_EQ(WinMain(Platform::processInstance(), nullptr, noCommandLine, 0), result);
        EXPECT_EQ(instanceSeenByMain, Platform::processInstance());
    }
    EXPECT_NE(getInstance(), nullptr);
}

TEST(ProgramEntry, ArgumentsOutsideTheListAreEmptyTexts)
{
    char program[] = "glimmerdeep";
    char first[] = "--first";
    char* values[] = {program, first, nullptr};
    Platform::setArguments(2, values);

    EXPECT_EQ(argc(), 2);
    EXPECT_STREQ(argv(0), "glimmerdeep");
    EXPECT_STREQ(argv(1), "--first");
    EXPECT_STREQ(argv(2), "");
    EXPECT_STREQ(argv(-1), "");

    // Empties the list again, so even index 0 is now outside it.
    Platform::setArguments(0, nullptr);
    EXPECT_EQ(argc(), 0);
    EXPECT_STREQ(argv(0), "");
}

TEST(ProgramEntry, LinkAnchorAnswersZero)
{
    EXPECT_EQ(rootCallMeToLinkMe(), 0);
}

}  // namespace

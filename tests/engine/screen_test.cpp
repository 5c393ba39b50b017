/*
 * Checks how display modes are gathered, ordered and printed. queryScreen() drops the modes under
 * the given minimums and fills a resolution list and a frequency list, both sorted and free of
 * duplicates. Resolutions rise by width and then height and their rates fall, while the frequency
 * list rises. The first tests fill the lists by hand; the last ones go through the fixture's fake
 * display.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "include/vyn/vyn_screen.h"
#include "tests/support/expect_exception.h"

namespace {

DEVMODE devMode(unsigned long width, unsigned long height, unsigned long rate, unsigned long fields)
{
    DEVMODE result;
    result.dmPelsWidth = width;
    result.dmPelsHeight = height;
    result.dmDisplayFrequency = rate;
    result.dmFields = fields;
    return result;
}

}  // namespace

TEST(VynResolutionList, SortsBySizeAndRatesFalling)
{
    VynResolutionList list;
    list.insert(devMode(800, 600, 60, 0));
    list.insert(devMode(800, 600, 75, 0));
    // The repeated 60 is dropped, so 800*600 ends with a count of 2 rates.
    list.insert(devMode(800, 600, 60, 0));
    list.insert(devMode(640, 480, 60, 0));
    list.insert(devMode(800, 480, 60, 0));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list[1]->width, 800u);
    EXPECT_EQ(list[1]->height, 480u);
    EXPECT_EQ(list[2]->count, 2);
    EXPECT_STREQ(list.list().c_str(), "640*480 (60)\n800*480 (60)\n800*600 (75, 60)\n");
}

TEST(VynScreenResolution, ClosestPossibleRate)
{
    VynScreenResolution resolution;
    // With no rates at all the answer is 0.
    EXPECT_EQ(resolution.closestPossibleRate(60), 0);
    for (short rate : {60, 85, 75, 85})
        resolution.insertFrequency(rate);
    EXPECT_EQ(resolution.count, 3);
    struct Case {
        short wanted;
        short expected;
    };
    // A wanted rate of 0 gets the highest. Otherwise the nearest wins: 70 is 5 from 75 and 10 from
    // 60, while 50 and 100 end at the lowest and highest rates.
    for (Case const c : {Case{0, 85}, Case{70, 75}, Case{100, 85}, Case{60, 60}, Case{50, 60}, Case{85, 85}})
        EXPECT_EQ(resolution.closestPossibleRate(c.wanted), c.expected) << "wanted " << c.wanted;
    EXPECT_TRUE(resolution.supported(75));
    EXPECT_FALSE(resolution.supported(70));
    VynDisplayMode const chosen = resolution.createDisplayMode(70);
    EXPECT_EQ(chosen.refreshRate, 75);
}

TEST(VynFrequencyList, KeepsRatesSortedAndBounded)
{
    VynFrequencyList list;
    EXPECT_STREQ(list.list().c_str(), "");
    for (short rate : {75, 60, 75, 85})
        list.insert(rate);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_STREQ(list.list().c_str(), "60 hz\n75 hz\n85 hz");
    EXPECT_EQ(list.find(75), 1);
    EXPECT_EQ(list.find(70), -1);
    EXPECT_EQ(list.get(2), 85);
    EXPECT_TRUE(throwsCException([&] { list.get(3); }, "illegal index-lookup", 219));

    VynFrequencyList full;
    for (short rate = 1; rate <= 255; ++rate)
        full.insert(rate);
    EXPECT_EQ(full.count(), 255u);
    EXPECT_TRUE(throwsCException([&] { full.insert(256); }, "frequency-list-capacity exceeded", 175));
    // Rate 1 is already in the list, yet a full list refuses it: the capacity is checked before a
    // duplicate is recognised.
    EXPECT_TRUE(throwsCException([&] { full.insert(1); }, "frequency-list-capacity exceeded", 175));
}

TEST(VynScreen, ModeToString)
{
    // The field mask alone decides what is written; the same width, height and rate give two,
    // three or no lines.
    EXPECT_STREQ(mode2str(devMode(1024, 768, 60, DM_PELSWIDTH | DM_PELSHEIGHT)).c_str(), "width=1024\nheight=768\n");
    EXPECT_STREQ(mode2str(devMode(1024, 768, 60, 0x580000)).c_str(), "width=1024\nheight=768\nfrequency=60\n");
    EXPECT_STREQ(mode2str(devMode(1024, 768, 60, 0)).c_str(), "");
}

using VynQueryScreen = EngineTest;

TEST_F(VynQueryScreen, ListsModesAboveTheMinimumsWithRateIndexes)
{
    modes.available.push_back(mode(640, 480, 85));
    VynResolutionList resolutions;
    VynFrequencyList frequencies;
    context.queryScreen(&resolutions, &frequencies, 800, 600, 0);
    EXPECT_STREQ(resolutions.list().c_str(), "800*600 (60)\n1024*768 (75, 60)\n1280*1024 (60)\n");
    EXPECT_STREQ(frequencies.list().c_str(), "60 hz\n75 hz");
    VynScreenResolution::Node const& first = *resolutions[1]->rates;
    // Within a resolution the highest rate comes first. The index is its place in the frequency
    // list, 60 then 75, so 75 has index 1.
    EXPECT_EQ(first.rate, 75);
    EXPECT_EQ(first.index, 1);

    VynResolutionList fast;
    // The frequency list may be null, and a minimum of 70 leaves out the 60 hz modes.
    context.queryScreen(&fast, nullptr, 0, 0, 70);
    EXPECT_STREQ(fast.list().c_str(), "640*480 (85)\n1024*768 (75)\n");
}

TEST_F(VynQueryScreen, CountsOneMoreThanTheModes)
{
    modes.available.clear();
    for (unsigned int i = 0; i < 30; ++i)
        modes.available.push_back(mode(640 + i, 480, 60));
    // For 30 modes the valid indexes run from 0 to 29, so a loop must stop at the count minus one;
    // index 30 gives null.
    EXPECT_EQ(VynContext::countScreenModes(), 31u);
    std::unique_ptr<DEVMODE> const last = VynContext::getScreen(29);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->dmPelsWidth, 669u);
    EXPECT_EQ(last->dmFields, 0x580000u);
    EXPECT_FALSE(VynContext::getScreen(30));
    EXPECT_EQ(VynContext::getRefreshRate(), 60);
}

// The sky's colour by the sun's elevation, the halo's size by distance, the
// near distance by the height above the ground and the console layout by
// window size: the arithmetic the frame draws with.
#include <gtest/gtest.h>

#include "client/env_environment.h"
#include "client/env_hud.h"

namespace {

TEST(Sky, DayDawnAndNight)
{
    double const air[3] = {0.75, 0.7, 0.95};
    struct Case {
        float e;
        float expected[3];
    };
    // Day from e = 0.5 on, the dawn colour at e = 0.25 and 0, night from
    // 1/30 below the horizon.
    for (Case const& c : {Case{0.5f, {0.75f, 0.7f, 0.95f}}, Case{0.9f, {0.75f, 0.7f, 0.95f}},
                          Case{0.25f, {1, 0.8f, 0.6f}}, Case{0, {1, 0.8f, 0.6f}},
                          Case{-1.0f / 60, {0.55f, 0.45f, 0.36f}}, Case{-0.2f, {0.1f, 0.1f, 0.12f}}}) {
        float sky[3];
        Env::skyColor(c.e, air, sky);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sky[k], c.expected[k], 1e-5) << "e " << c.e << " channel " << k;
    }
}

TEST(Halo, NoneAtOrInsideTheRadiusAndFullFarAway)
{
    EXPECT_EQ(Env::haloVertexCount(1000, 1000), 0u);
    EXPECT_EQ(Env::haloVertexCount(500, 1000), 0u);
    // Just above the ground the horizon is close: too few vertices for a strip.
    EXPECT_LT(Env::haloVertexCount(1000.001, 1000), 2u);
    // Seen from twice the radius the horizon lies 60 degrees out.
    EXPECT_EQ(Env::haloVertexCount(2000, 1000), 173u);
    EXPECT_EQ(Env::haloVertexCount(1e12, 1000), 200u);
}

TEST(NearDistance, StaysBeforeTheGroundAndKeepsItsValueWhereThatDoes)
{
    for (float const height : {1000.0f, 10.0f, 2.0f, 1.5f, 1.0f, 0.9f, 0.5f, 0.1f, 0.06f, 0.05f, 0.01f, 0.0f}) {
        float const near = Env::nearDistance(height);
        float const usual = (height + 1) / 2;
        if (usual < height) {
            EXPECT_EQ(near, usual) << "height " << height;
        } else if (height > Env::NEAR_FLOOR) {
            EXPECT_LT(near, height) << "height " << height;
        }
        EXPECT_GE(near, Env::NEAR_FLOOR) << "height " << height;
    }
}

TEST(HudLayout, ScalesFromItsDesignSize)
{
    Env::underwater = 0;
    HUD::SConsoleLayout const design = HUD::consoleLayout(1024, 768);
    HUD::SConsoleLayout const large = HUD::consoleLayout(2048, 1536);
    EXPECT_FLOAT_EQ(design.region[2], 0.4f);
    EXPECT_FLOAT_EQ(design.region[3], 0.5f);
    EXPECT_FLOAT_EQ(design.region[1], 0.5f);
    EXPECT_FLOAT_EQ(large.region[2], 0.2f);
    EXPECT_FLOAT_EQ(large.region[3], 0.25f);
    EXPECT_FLOAT_EQ(large.region[1], 0.75f);
    EXPECT_FLOAT_EQ(large.fontSize[0], 0.0075f);
    EXPECT_FLOAT_EQ(large.fontSize[1], 0.01f);
    EXPECT_FLOAT_EQ(large.primary[0], 0.19f);
    EXPECT_FLOAT_EQ(large.secondary[1], -0.23f);
}

TEST(HudFrameRate, IsTheFloatTextOfOneOverDelta)
{
    struct Case {
        float delta;
        char const* text;
    };
    // A float's text has at most five fraction digits, cut rather than
    // rounded, and reads "exceeded" past 2147483647 and for an infinity: the
    // rate of a frame of no measurable time.
    for (Case const& c : {Case{0.02f, "50"}, Case{0.5f, "2"}, Case{4, "0.25"}, Case{0.3f, "3.33333"},
                          Case{0, "exceeded"}, Case{1e-10f, "exceeded"}})
        EXPECT_STREQ(HUD::frameRateText(c.delta).c_str(), c.text) << "delta " << c.delta;
}

}  // namespace

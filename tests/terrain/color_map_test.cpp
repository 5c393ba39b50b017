/*
 * Checks MyColorMap::apply, which turns a surface point and an up direction into a texture
 * coordinate pair and a density, against values worked out from a formula. A small map with water
 * at 100 and heights from 90 to 130 supplies the ranges, and one helper builds the point for each
 * case. Two further tests isolate the growth factor and a map whose water reaches its highest
 * ground.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/my_fractal_color_map.h"

namespace {

struct ColourMapOwner {
    double waterLevel = 100;
    CFractalData<double> minimum{90, 0, 0};
    CFractalData<double> maximum{130, 1, 2};
};

struct Case {
    char const* name;
    double height, ground, growth;
    double slope;  // the normal turned this far (radians) from the direction
    float u, v;
    double density;
};

double apply(ColourMapOwner const& map, Case const& c, float* uv)
{
    double const up[3] = {0, 1, 0};
    double const n[3] = {std::sin(c.slope), std::cos(c.slope), 0};
    // CFractalData takes height, growth, ground, while a Case lists ground before growth, so the
    // last two change places here.
    CFractalPoint<double> const p(up, n, CFractalData<double>(c.height, c.growth, c.ground));
    return MyColorMap::apply(map, p, up, uv);
}

TEST(ColorMap, CoordinatesAndDensity)
{
    double const halfPi = 1.5707963267948966;
    // e = (h - 100) / 40; c = clamp((1 - e) flat); density = clamp((h - 100) / 30 * 60) ls(A c) B^0.4.
    Case const cases[] = {
        {"at the water", 100, 0.5, 1, 0, 0.5f, 0.25f, 0},
        {"cliff above the water", 110, 1, 1, halfPi, 0, 1, 0},
        {"flat shore", 101, 0.4, 1, 0, float(0.4 * (1 - 1 / 40.0)), float(0.25 + 0.75 * (1 / 40.0)),
         1 * ((0.4 * (1 - 1 / 40.0) - 0.1) / 0.6)},
        {"growth zero", 110, 1, 0, 0, 0.75f, float(0.25 + 0.75 * 0.25), 0},
        {"growth one", 110, 0.8, 1, 0, 0.6f, float(0.25 + 0.75 * 0.25), (0.6 - 0.1) / 0.6},
        {"under water", 92, 0.5, 1, 0, 0.5f, float(-8 / 40.0 + 0.25), 0},
        {"far under water", 50, 0.5, 1, 0, 0.5f, 0, 0},
        {"high ground, half growth", 130, 1.5, 0.5, 0, 0.375f, 0.8125f, (0.375 - 0.1) / 0.6 * std::pow(0.5, 0.4)},
    };
    ColourMapOwner const map;
    // For the flat shore, c = 0.4 * 0.975 = 0.39 and the height ramp 1 / 30 * 60 = 2 is clamped to
    // 1, leaving a density of 0.29 / 0.6, about 0.483.
    for (Case const& c : cases) {
        float uv[2];
        double const density = apply(map, c, uv);
        EXPECT_NEAR(uv[0], c.u, 1e-6) << c.name;
        EXPECT_NEAR(uv[1], c.v, 1e-6) << c.name;
        EXPECT_NEAR(density, c.density, 1e-12) << c.name;
    }
}

TEST(ColorMap, GrowthScalesTheDensityByItsFifthRootSquared)
{
    ColourMapOwner const map;
    float uv[2];
    Case const full{"", 110, 0.8, 1, 0, 0, 0, 0};
    Case const some{"", 110, 0.8, 0.3, 0, 0, 0, 0};
    EXPECT_NEAR(apply(map, some, uv), apply(map, full, uv) * std::pow(0.3, 0.4), 1e-12);
}

TEST(ColorMap, WaterAboveTheHighestGroundGrowsNothing)
{
    ColourMapOwner map;
    // The height ramp's range is the maximum height minus the water level, here 130 - 130 = 0, so
    // a point at 131 must still give exactly 0.
    map.waterLevel = 130;
    float uv[2];
    Case const c{"", 131, 0.8, 1, 0, 0, 0, 0};
    EXPECT_EQ(apply(map, c, uv), 0);
}

}  // namespace

// Planets are what their names make them: the values of planet "7" computed
// by hand from the generator and CRC-32, value ranges over many names, and
// the colour ramp, all without a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "client/env_planet.h"
#include "include/image/image.h"

namespace {

using Env::CPlanet;

// Scales a stored byte to 0 .. 1, the scale of the planets' colours: a byte of 51 reads as 0.2.
float channel(CImage const& image, unsigned int x, unsigned int y, unsigned int c)
{
    return static_cast<float>(image.getVerified(x, y)[c]) / 255.0f;
}

// Compares the first three channels, so `colour` must point to at least three doubles. The
// tolerance is one byte step, about 0.0039, so a colour may be rounded or cut when it is stored:
// 0.5 is 127.5 of 255 and passes as 127 or as 128. The extra 1e-6 takes up the float division.
void expectPixel(CImage const& image, unsigned int x, unsigned int y, double const* colour)
{
    for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(channel(image, x, y, c), colour[c], 1.0 / 255 + 1e-6) << "pixel " << x << "," << y << " channel " << c;
}

TEST(Planet, SevenHasItsPinnedValues)
{
    CPlanet const planet("7");
    EXPECT_NEAR(planet.radius, 791863.77, 0.05);
    EXPECT_NEAR(planet.heightRange, 18980.61, 0.01);
    EXPECT_NEAR(planet.seaLevel, 792067.1, 0.05);
    EXPECT_NEAR(planet.vegetation, 0.8295, 0.0001);
    EXPECT_NEAR(planet.cloudRadius, 807701.0, 0.05);
    // At about 0.83 this planet lies above the tree threshold, so a change to either value that
    // takes the trees from "7" shows here.
    EXPECT_GT(planet.vegetation, Env::TREE_VEGETATION);
    EXPECT_DOUBLE_EQ(planet.atmosphereHeight, planet.radius * 0.05);
    EXPECT_DOUBLE_EQ(planet.cloudCover, planet.vegetation);
    // Without a context the GL objects wait.
    EXPECT_TRUE(planet.colorTexture.isEmpty());
    EXPECT_EQ(planet.cloudList, 0u);
    EXPECT_EQ(std::string(planet.name.c_str()), "7");
}

// The range a planet builds its terrain on: height radius -+ heightRange / 2,
// ground 0 .. 2 vegetation^2, growth 0 .. 1. Values of the independent model
// (tools/terrain_golden.py) of the profile's draws for these names.
TEST(Planet, TerrainRangeComesFromHeightRangeAndVegetation)
{
    struct Case {
        char const* name;
        double lowest, highest, mostGround;
    };
    Case const cases[] = {
        {"7", 782373.4439049587, 801354.0560950413, 1.3761992834913197},
        {"Glimmer", 752802.2322034751, 764370.5177965249, 0.4836106524502056},
        {"Aldebrin", 252033.05061517895, 256075.73063482105, 0.04493670804913315},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CPlanet const planet(c.name);
        // For "7" the lowest height is about 791863.75 - 18980.61 / 2 = 782373.44, and the highest
        // lies the same half range above the radius.
        EXPECT_NEAR(planet.minimum.height, c.lowest, 1e-6);
        EXPECT_EQ(planet.minimum.ground, 0);
        EXPECT_EQ(planet.minimum.growth, 0);
        EXPECT_NEAR(planet.maximum.height, c.highest, 1e-6);
        EXPECT_NEAR(planet.maximum.ground, c.mostGround, 1e-9);
        EXPECT_EQ(planet.maximum.growth, 1);
        // Ties the maximum to the planet's own vegetation, 2 * 0.8295^2 = 1.376 for "7". When the
        // model's value above fails but this holds, the vegetation has changed and not the
        // formula.
        EXPECT_DOUBLE_EQ(planet.maximum.ground, 2 * planet.vegetation * planet.vegetation);
    }
}

// The roots of planet "7" on that range hold the model's values, and no root
// vertex leaves growth 0 .. 1 or vegetation density 0 .. 1.
TEST(Planet, SevenRootsHoldTheirValuesWithinTheirRanges)
{
    struct Golden {
        unsigned int root, vertex;
        double height, ground, growth;
    };
    // Heights may leave the planet's minimum and maximum: vertex 560 of root 0 lies at 809794.7,
    // above the highest 801354.1, and vertex 528 of root 13 at 773713.8, below the lowest
    // 782373.4. So the loop over the roots further down bounds growth and density but not height.
    Golden const goldens[] = {
        {0, 0, 800967.9792224468, 1.1331899156839749, 0.9310587048530579},
        {0, 100, 794345.7808637798, 1.0618618330163403, 0.6696189746705571},
        {0, 300, 798135.9733147031, 1.0306618686680302, 0.753945655798912},
        {0, 560, 809794.7434562099, 1.3373077378686964, 0.5137180685997009},
        {13, 45, 790710.8407646214, 0.9397375591423134, 0.5777266689469778},
        {13, 277, 776122.3752925157, 0.9407115014824127, 0.6494237479546652},
        {13, 528, 773713.7961603531, 1.2331488312909904, 0.8335215449333191},
    };
    CPlanet const planet("7");
    for (Golden const& g : goldens) {
        auto const& data = planet.roots[g.root].points[g.vertex].data;
        SCOPED_TRACE("root " + std::to_string(g.root) + " vertex " + std::to_string(g.vertex));
        EXPECT_NEAR(data.height, g.height, 1e-8);
        EXPECT_NEAR(data.ground, g.ground, 1e-9);
        EXPECT_NEAR(data.growth, g.growth, 1e-9);
    }
    constexpr unsigned int band = Env::CPlanetTerrain::Sector::TREE_BAND;
    for (unsigned int r = 0; r < 20; ++r) {
        auto const& root = planet.roots[r];
        for (unsigned int v = 0; v < Env::CPlanetTerrain::Sector::VERTICES; ++v) {
            double const growth = root.points[v].data.growth;
            // The tree data is one flat array with `band` floats for each vertex, and the density
            // is the float at offset 6 of a vertex's group.
            float const density = root.trees[v * band + 6];
            // A NaN fails too, since its comparisons are false. The assertion ends the test at the
            // first bad vertex instead of reporting thousands.
            ASSERT_TRUE(growth >= 0 && growth <= 1) << "root " << r << " vertex " << v << " growth " << growth;
            ASSERT_TRUE(density >= 0 && density <= 1) << "root " << r << " vertex " << v << " density " << density;
        }
    }
}

TEST(Planet, TheSameNameGivesTheSamePlanetAndRamp)
{
    CPlanet const a("Glimmer"), b("Glimmer"), other("Deep");
    // Compares the raw bytes of the profile part alone, padding included. A profile member whose
    // bytes differ between equal planets, such as a pointer to memory of its own, would break this
    // check.
    EXPECT_EQ(std::memcmp(static_cast<Env::CPlanetProfile const*>(&a), static_cast<Env::CPlanetProfile const*>(&b),
                          sizeof(Env::CPlanetProfile)),
              0);
    CImage const rampA = a.colorRamp(), rampB = b.colorRamp();
    // These sizes make the 64 * 64 * 3 = 12288 bytes compared below the whole ramp.
    ASSERT_EQ(rampA.getWidth(), 64u);
    ASSERT_EQ(rampA.getHeight(), 64u);
    ASSERT_EQ(rampA.getChannels(), 3u);
    EXPECT_EQ(std::memcmp(rampA.getData(), rampB.getData(), 64 * 64 * 3), 0);
    // Without a second name, a profile that ignored its name would pass.
    EXPECT_NE(a.radius, other.radius);
}

TEST(Planet, ValuesStayInTheirRangesForManyNames)
{
    for (int i = 0; i < 300; ++i) {
        std::string const name = "planet-" + std::to_string(i);
        Env::CPlanetProfile p;
        // Derives a bare profile without constructing a planet around it. The names are fixed, so
        // a failure comes back on the next run.
        p.derive(name.c_str());
        SCOPED_TRACE(name);
        EXPECT_GE(p.radius, 200000);
        EXPECT_LE(p.radius, 1000000);
        EXPECT_GE(p.heightRange, 0.01 * p.radius - 1e-6);
        EXPECT_LE(p.heightRange, 0.03 * p.radius + 1e-6);
        // The bounds scale with the planet: for "7" they are about 727804 and 794236, and its sea
        // level of 792067.1 lies between them.
        EXPECT_GE(p.seaLevel, p.radius - 3.375 * p.heightRange - 1e-6);
        EXPECT_LE(p.seaLevel, p.radius + 0.125 * p.heightRange + 1e-6);
        EXPECT_GE(p.vegetation, 0);
        EXPECT_LE(p.vegetation, 0.86875 + 1e-6);
        EXPECT_GE(p.atmosphereDensity, p.vegetation - 1e-12);
        EXPECT_LE(p.atmosphereDensity, 1);
    }
}

TEST(Planet, RampBandsFollowTheirColours)
{
    CPlanet const planet("7");
    CImage const ramp = planet.colorRamp();
    // Rows 20 .. 31 end in the vegetation colour, the last row is rock, row
    // 32 vegetation.
    for (unsigned int y = 20; y < 32; ++y)
        expectPixel(ramp, 63, y, planet.vegetationColor);
    expectPixel(ramp, 0, 63, planet.rockColor);
    expectPixel(ramp, 17, 32, planet.vegetationColor);
    // Row 0 is the half air tint, row 15 the ground alone (sand at x = 0).
    double const half[3] = {planet.atmosphereColor[0] * 0.8 * 0.5, planet.atmosphereColor[1] * 0.8 * 0.5,
                            planet.atmosphereColor[2] * 1.0 * 0.5};
    // The tint keeps 0.8 of red and green and all of blue before it is halved: air of 0.5 in each
    // channel would give 0.2, 0.2 and 0.25.
    expectPixel(ramp, 40, 0, half);
    expectPixel(ramp, 0, 15, planet.sandColor);
}

TEST(Planet, DescriptionIsTheSameForEveryPlanet)
{
    CPlanet const a("7"), b("somewhere else");
    EXPECT_EQ(std::string(a.toString().c_str()), "some friggin planet. go away");
    // The two names differ, so a description that included the name would fail here.
    EXPECT_EQ(std::string(b.toString().c_str()), a.toString().c_str());
}

TEST(Planet, RandomNamesUseTheAlphabet)
{
    for (int i = 0; i < 50; ++i) {
        // Each run may draw other names, so only what holds for every draw is checked: the length
        // and, through strchr, which returns null for a character it does not find, the alphabet.
        CString const name = Env::randomPlanetName();
        ASSERT_GE(name.Length(), 4u);
        ASSERT_LE(name.Length(), 128u);
        for (unsigned int k = 0; k < name.Length(); ++k)
            ASSERT_NE(std::strchr(Env::PLANET_NAME_ALPHABET, name.c_str()[k]), nullptr);
    }
}

TEST(Planet, MovingPlacesTheCloudHull)
{
    CPlanet planet("7");
    planet.moveTo(1, 2, 3);
    EXPECT_DOUBLE_EQ(planet.position[1], 2);
    // The matrix is laid out by columns, as OpenGL takes it, so elements 12 and 14 are the x and z
    // of the translation. Three different coordinates make a swapped axis show.
    EXPECT_DOUBLE_EQ(planet.cloudSystem[12], 1);
    EXPECT_DOUBLE_EQ(planet.cloudSystem[14], 3);
}

}  // namespace

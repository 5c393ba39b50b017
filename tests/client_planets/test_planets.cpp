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

float channel(CImage const& image, unsigned int x, unsigned int y, unsigned int c)
{
    return static_cast<float>(image.getVerified(x, y)[c]) / 255.0f;
}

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
    EXPECT_GT(planet.vegetation, Env::TREE_VEGETATION);
    EXPECT_DOUBLE_EQ(planet.atmosphereHeight, planet.radius * 0.05);
    EXPECT_DOUBLE_EQ(planet.cloudCover, planet.vegetation);
    // Without a context the GL objects wait.
    EXPECT_TRUE(planet.colorTexture.isEmpty());
    EXPECT_EQ(planet.cloudList, 0u);
    EXPECT_EQ(std::string(planet.name.c_str()), "7");
}

TEST(Planet, TheSameNameGivesTheSamePlanetAndRamp)
{
    CPlanet const a("Glimmer"), b("Glimmer"), other("Deep");
    EXPECT_EQ(std::memcmp(static_cast<Env::CPlanetProfile const*>(&a), static_cast<Env::CPlanetProfile const*>(&b),
                          sizeof(Env::CPlanetProfile)),
              0);
    CImage const rampA = a.colorRamp(), rampB = b.colorRamp();
    ASSERT_EQ(rampA.getWidth(), 64u);
    ASSERT_EQ(rampA.getHeight(), 64u);
    ASSERT_EQ(rampA.getChannels(), 3u);
    EXPECT_EQ(std::memcmp(rampA.getData(), rampB.getData(), 64 * 64 * 3), 0);
    EXPECT_NE(a.radius, other.radius);
}

TEST(Planet, ValuesStayInTheirRangesForManyNames)
{
    for (int i = 0; i < 300; ++i) {
        std::string const name = "planet-" + std::to_string(i);
        Env::CPlanetProfile p;
        p.derive(name.c_str());
        SCOPED_TRACE(name);
        EXPECT_GE(p.radius, 200000);
        EXPECT_LE(p.radius, 1000000);
        EXPECT_GE(p.heightRange, 0.01 * p.radius - 1e-6);
        EXPECT_LE(p.heightRange, 0.03 * p.radius + 1e-6);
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
    expectPixel(ramp, 40, 0, half);
    expectPixel(ramp, 0, 15, planet.sandColor);
}

TEST(Planet, DescriptionIsTheSameForEveryPlanet)
{
    CPlanet const a("7"), b("somewhere else");
    EXPECT_EQ(std::string(a.toString().c_str()), "some friggin planet. go away");
    EXPECT_EQ(std::string(b.toString().c_str()), a.toString().c_str());
}

TEST(Planet, RandomNamesUseTheAlphabet)
{
    for (int i = 0; i < 50; ++i) {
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
    EXPECT_DOUBLE_EQ(planet.cloudSystem[12], 1);
    EXPECT_DOUBLE_EQ(planet.cloudSystem[14], 3);
}

}  // namespace

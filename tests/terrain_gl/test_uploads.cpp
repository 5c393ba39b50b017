// The terrain's GPU objects: the shared patterns and the sector arrays.
#include <gtest/gtest.h>

#include "client/my_fractal_module.h"
#include "client/my_fractal_patterns.h"
#include "include/structure/fractal_sphere_map.h"
#include "tests/gpu_gl/gpu_gl_test.h"

namespace {

using GLPlanet = CSphereMap<MyFractalModule<VynOpenGL, void>>;
using Patterns = MyFractalMapPatterns<VynOpenGL, 5>;

class TerrainUploads : public GpuTest::GpuGLTest {
protected:
    // The patterns outlive the test; their buffer goes with its context.
    void tearDownWithContext() override
    {
        // The pattern buffer is static. Left filled, it would keep a name from a context that is
        // gone, and makePatterns, which makes nothing new for a filled buffer, would not upload
        // again.
        Patterns::releasePatterns();
        GpuGLTest::tearDownWithContext();
    }

    void buildPlanet(GLPlanet& planet)
    {
        CFractalData<double> const min(400000 - 4000, 0, 0), max(400000 + 4000, 1, 0.72);
        planet.waterLevel = 400000;
        planet.build(min, max, CFractalData<double>(0.08), 3, "Glimmer");
    }
};

// The whole table of 1,633,500 bytes goes up once, and vram counts it; given
// back, it leaves the count as it was.
TEST_F(TerrainUploads, PatternsBecomeOneIndexObjectOnce)
{
    // The counter is a static running total, so the tests compare differences and not absolute
    // values.
    long long const before = MyStatistics::vram;
    Patterns::makePatterns();
    ASSERT_FALSE(Patterns::pattern_buffer.isEmpty());
    EXPECT_EQ(VynOpenGL::resolveObjectSize(Patterns::pattern_buffer), 1633500u);
    EXPECT_EQ(MyStatistics::vram - before, 1633500);
    unsigned int const name = Patterns::pattern_buffer.glName;
    Patterns::makePatterns();
    EXPECT_EQ(Patterns::pattern_buffer.glName, name);
    EXPECT_EQ(MyStatistics::vram - before, 1633500);
    Patterns::releasePatterns();
    EXPECT_TRUE(Patterns::pattern_buffer.isEmpty());
    EXPECT_FALSE(VynOpenGLPointer::glIsBuffer(name));
    EXPECT_EQ(MyStatistics::vram, before);
}

TEST_F(TerrainUploads, SectorArraysUploadWithTheirSizesAndGoWithTheSector)
{
    long long const before = MyStatistics::vram;
    std::vector<unsigned int> names;
    {
        // The block ends the planet's life before the last checks, which then see whether its
        // sectors gave back their buffers and their share of vram.
        GLPlanet planet;
        buildPlanet(planet);
        long long expected = 0;
        for (auto& root : planet.roots) {
            root.upload();
            // 561 vertices of ten floats, 40 bytes each, make 22440. Water takes 24 bytes per
            // vertex, 13464 in all, and trees 28, 15708 in all.
            EXPECT_EQ(VynOpenGL::resolveObjectSize(root.landscapeObject), 22440u);
            if (root.hasWater) {
                EXPECT_EQ(VynOpenGL::resolveObjectSize(root.waterObject), 13464u);
            }
            if (root.hasTrees) {
                EXPECT_EQ(VynOpenGL::resolveObjectSize(root.treeObject), 15708u);
            }
            // Covers the roots without water too: they must not hold a water object.
            EXPECT_EQ(root.waterObject.isEmpty(), !root.hasWater);
            expected += 22440 + (root.hasWater ? 13464 : 0) + (root.hasTrees ? 15708 : 0);
            names.push_back(root.landscapeObject.glName);
        }
        // Equality also shows that building the planet uploaded nothing that vram counts, as
        // before was read ahead of it.
        EXPECT_EQ(MyStatistics::vram - before, expected);
    }
    EXPECT_EQ(MyStatistics::vram, before);
    for (unsigned int name : names)
        EXPECT_FALSE(VynOpenGLPointer::glIsBuffer(name));
}

}  // namespace

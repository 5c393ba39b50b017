// The terrain's GPU objects: the shared patterns and the sector arrays.
#include <gtest/gtest.h>

#include "client/my_fractal_module.h"
#include "client/my_fractal_pattern_buffer.h"
#include "include/structure/fractal_sphere_map.h"
#include "tests/gpu_gl/gpu_gl_test.h"

namespace {

using GLPlanet = CSphereMap<MyFractalModule<VynOpenGL, void>>;
using Buffer = MyFractalPatternBuffer<VynOpenGL, 5>;

class TerrainUploads : public GpuTest::GpuGLTest {
protected:
    // The patterns outlive the test; their buffer goes with its context.
    void tearDownWithContext() override
    {
        if (!Buffer::pattern_buffer.isEmpty()) {
            VynOpenGL::discardObject(Buffer::pattern_buffer);
            MyStatistics::vram -= 361950 * 4;
        }
        GpuGLTest::tearDownWithContext();
    }

    void buildPlanet(GLPlanet& planet)
    {
        CFractalData<double> const min(400000 - 4000, 0, 0), max(400000 + 4000, 1, 0.72);
        planet.waterLevel = 400000;
        planet.build(min, max, CFractalData<double>(0.08), 3, "Glimmer");
    }
};

TEST_F(TerrainUploads, PatternsBecomeOneIndexObjectOnce)
{
    long long const before = MyStatistics::vram;
    Buffer::makePatterns();
    ASSERT_FALSE(Buffer::pattern_buffer.isEmpty());
    EXPECT_EQ(VynOpenGL::resolveObjectSize(Buffer::pattern_buffer), 361950u * 4);
    EXPECT_EQ(MyStatistics::vram - before, 361950 * 4);
    unsigned int const name = Buffer::pattern_buffer.glName;
    Buffer::makePatterns();
    EXPECT_EQ(Buffer::pattern_buffer.glName, name);
    EXPECT_EQ(MyStatistics::vram - before, 361950 * 4);
}

TEST_F(TerrainUploads, SectorArraysUploadWithTheirSizesAndGoWithTheSector)
{
    long long const before = MyStatistics::vram;
    std::vector<unsigned int> names;
    {
        GLPlanet planet;
        buildPlanet(planet);
        long long expected = 0;
        for (auto& root : planet.roots) {
            root.upload();
            EXPECT_EQ(VynOpenGL::resolveObjectSize(root.landscapeObject), 22440u);
            if (root.hasWater) {
                EXPECT_EQ(VynOpenGL::resolveObjectSize(root.waterObject), 13464u);
            }
            if (root.hasTrees) {
                EXPECT_EQ(VynOpenGL::resolveObjectSize(root.treeObject), 15708u);
            }
            EXPECT_EQ(root.waterObject.isEmpty(), !root.hasWater);
            expected += 22440 + (root.hasWater ? 13464 : 0) + (root.hasTrees ? 15708 : 0);
            names.push_back(root.landscapeObject.glName);
        }
        EXPECT_EQ(MyStatistics::vram - before, expected);
    }
    EXPECT_EQ(MyStatistics::vram, before);
    for (unsigned int name : names)
        EXPECT_FALSE(VynOpenGLPointer::glIsBuffer(name));
}

}  // namespace

// Render sectors of a planet built as the client builds one, with the
// renderer stand-in: array contents, the seam of the sphere coordinates,
// water flags, object planting, the bounding sphere and the vram counters;
// the grid the sectors, the roots and the patterns share, and the patterns'
// upload.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/terrain_run/fake_scenery.h"
#include "tests/terrain_run/real_planet.h"

namespace {

class RenderSector : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        planet = new RealPlanet;
        float const placement[5] = {0, 0, 0, 0, 0.5f};
        kind = planet->insert(0, std::make_unique<MyMapObject>(placement, scenery().embed(1), 1));
        buildRealPlanet(*planet, "Glimmer", 3);
    }
    static void TearDownTestSuite()
    {
        delete planet;
        planet = nullptr;
    }
    static CFakeScenery& scenery()
    {
        static CFakeScenery fake;
        return fake;
    }

    static inline RealPlanet* planet = nullptr;
    static inline MyMapObject* kind = nullptr;
};

TEST_F(RenderSector, ArraysHoldThePointsTheWaterSphereAndTheLiftedLayer)
{
    for (RealSector const& root : planet->roots) {
        bool anyFlooded = false, anyDense = false;
        for (unsigned int i = 0; i < RealSector::VERTICES; ++i) {
            auto const& p = root.points[i];
            float const* l = root.landscape + i * 10;
            float const* w = root.water + i * 6;
            float const* t = root.trees + i * 7;
            double const r = VectorMath::_length(p.position);
            for (unsigned int k = 0; k < 3; ++k) {
                ASSERT_FLOAT_EQ(l[k], float(p.position[k]));
                ASSERT_FLOAT_EQ(l[3 + k], float(p.normal[k]));
                ASSERT_NEAR(w[k], p.position[k] / r * planet->waterLevel, 0.05);
                ASSERT_NEAR(t[k], p.position[k] / r * (r + planet->treeLift), 0.05);
            }
            ASSERT_EQ(root.waterFlags[i] != 0, planet->waterLevel >= p.data.height);
            anyFlooded |= root.waterFlags[i] != 0;
            anyDense |= t[6] != 0;
            ASSERT_GE(l[6], 0);
            ASSERT_LE(l[7], 1);
        }
        EXPECT_EQ(root.hasWater, anyFlooded);
        EXPECT_EQ(root.hasTrees, anyDense);
    }
}

TEST_F(RenderSector, SphereCoordinatesRunOnAcrossTheSeam)
{
    unsigned int straddling = 0;
    for (RealSector const& root : planet->roots) {
        float lo = 2, hi = -2, latitude = 0;
        for (unsigned int i = 0; i < RealSector::VERTICES; ++i) {
            lo = std::min(lo, root.landscape[i * 10 + 8]);
            hi = std::max(hi, root.landscape[i * 10 + 8]);
            latitude = std::max(latitude, std::abs(root.landscape[i * 10 + 9] - 0.5f));
        }
        if (latitude > 0.45f)
            continue;  // around a pole s takes every value
        EXPECT_LT(hi - lo, 0.6f);  // no jump of a whole turn inside a sector
        straddling += lo < 0 || hi > 1;
    }
    EXPECT_GT(straddling, 0u);
}

TEST_F(RenderSector, TheBoundingSphereHoldsTheSampledGroundAndWater)
{
    for (RealSector const& root : planet->roots) {
        ObjectMath::CAbstractSphere<double> sphere;
        root.defineSphere(root, sphere);
        for (unsigned int y = 0; y <= 32; y += 4)
            for (unsigned int x = 0; x <= y; x += 4) {
                unsigned int const i = CFractalIndexMap<5>::getIndex(x, y);
                double l[3];
                VectorMath::_copy3(root.landscape + i * 10, l);
                EXPECT_LE(VectorMath::_distance(l, sphere.centre.xyz), sphere.radius * (1 + 1e-12));
            }
    }
}

TEST_F(RenderSector, ObjectsArePlantedOnceOnGeneratedVerticesOfDenseGround)
{
    RealSector& root = planet->roots[0];
    ASSERT_TRUE(root.objectsPlaced);
    std::size_t const planted = root.size();
    root.update(*planet, root);
    EXPECT_EQ(root.size(), planted);
    for (MyMapObjectReference const& reference : root)
        EXPECT_EQ(reference.object, kind);
}

TEST(RenderSectorUpload, CountsVramPerArrayAndGivesItBackOnDeletion)
{
    CFakeGL::failing = false;
    long long const before = MyStatistics::vram;
    {
        RealPlanet planet;
        buildRealPlanet(planet, "Glimmer", 3);
        long long expected = 0;
        for (RealSector& root : planet.roots) {
            ASSERT_TRUE(root.dirty);
            root.upload();
            EXPECT_FALSE(root.dirty);
            EXPECT_FALSE(root.landscapeObject.isEmpty());
            EXPECT_EQ(root.waterObject.isEmpty(), !root.hasWater);
            EXPECT_EQ(root.treeObject.isEmpty(), !root.hasTrees);
            expected += 22440 + (root.hasWater ? 13464 : 0) + (root.hasTrees ? 15708 : 0);
        }
        EXPECT_EQ(MyStatistics::vram - before, expected);
        // Nothing flooded any more: the water object goes, and its bytes.
        RealSector& root = planet.roots[0];
        bool const hadWater = root.hasWater;
        root.hasWater = false;
        root.upload();
        EXPECT_TRUE(root.waterObject.isEmpty());
        EXPECT_EQ(MyStatistics::vram - before, expected - (hadWater ? 13464 : 0));
        // A failed upload is no upload.
        CFakeGL::failing = true;
        root.upload();
        CFakeGL::failing = false;
        EXPECT_TRUE(root.landscapeObject.isEmpty());
    }
    EXPECT_EQ(MyStatistics::vram, before);
}

// The roots, the render sectors and the index patterns reach the one grid,
// which tested itself when it was built.
TEST(TerrainGrid, RootsSectorsAndPatternsShareOneTestedMap)
{
    using Module = MyFractalModule<CFakeGL, void>;
    CFractalIndexMap<5> const* const maps[] = {&CFractalRootSector<Module>::map, &Module::Sector::map,
                                               &MyFractalMapPatterns<CFakeGL, 5>::map};
    for (CFractalIndexMap<5> const* map : maps) {
        EXPECT_EQ(map, maps[0]);
        EXPECT_EQ(map->generationOrder.size(), 408u);
        EXPECT_EQ(map->childMap.size(), 153u);
        EXPECT_EQ(map->borderLines[1][32], 560u);
    }
}

// The patterns go up as the whole table, 408,375 indices of 1,633,500 bytes,
// once; vram counts them. A failed upload leaves vram as it was, and a later
// call tries again.
TEST(TerrainPatterns, UploadTheWholeTableOnceAndCountItsBytes)
{
    using Patterns = MyFractalMapPatterns<CFakeGL, 5>;
    long long const before = MyStatistics::vram;
    unsigned long long const uploads = CFakeGL::uploads;
    CFakeGL::failing = true;
    Patterns::makePatterns();
    CFakeGL::failing = false;
    EXPECT_TRUE(Patterns::pattern_buffer.isEmpty());
    EXPECT_EQ(MyStatistics::vram, before);
    Patterns::makePatterns();
    Patterns::makePatterns();
    EXPECT_EQ(CFakeGL::uploads - uploads, 2u);
    ASSERT_FALSE(Patterns::pattern_buffer.isEmpty());
    EXPECT_EQ(Patterns::pattern_buffer.count, 408375u);
    EXPECT_EQ(MyStatistics::vram - before, 1633500);
    EXPECT_EQ(Patterns::pattern_offset[125], 361950u);
    Patterns::releasePatterns();
    EXPECT_TRUE(Patterns::pattern_buffer.isEmpty());
    EXPECT_EQ(MyStatistics::vram, before);
}

}  // namespace

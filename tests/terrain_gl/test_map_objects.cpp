// A map-object kind of our tree model in the scenery: its pool embedded
// hidden, instances shown and hidden by the hand-out, and nothing left in
// the scenery once the kind is gone.
#include <gtest/gtest.h>

#include "client/my_fractal_scenery.h"
#include "tests/gpu_gl/gpu_gl_test.h"

namespace {

using MapObjects = GpuTest::GpuGLTest;

float const treePlacement[5] = {0.5f, 0.15f, 400000, 8000, 0.5f};

TEST_F(MapObjects, AnUnloadableModelAddsNothing)
{
    MyScenery scenery;
    EXPECT_EQ(loadMapObject(scenery, GD_RUN_FOLDER "/no-such-tree.cgs", treePlacement, 300), nullptr);
    EXPECT_TRUE(scenery.structureEntities.empty());
}

TEST_F(MapObjects, ThePoolIsShownByHandOutAndLeavesTheSceneryWithTheKind)
{
    // Declared outside the inner block, so the scenery outlives the kind and can still be
    // inspected after the kind is destroyed at the closing brace.
    MyScenery scenery;
    {
        std::unique_ptr<MyMapObject> kind = loadMapObject(scenery, GD_RUN_FOLDER "/tree.cgs", treePlacement, 300);
        ASSERT_NE(kind, nullptr);
        EXPECT_GT(kind->radius, 0);
        ASSERT_EQ(scenery.structureEntities.size(), 300u);
        for (auto const& [placement, entity] : scenery.structureEntities)
            EXPECT_EQ(entity->status, structureHidden);

        float system[16];
        MatrixMath::__eye4(system);
        // Element 12 is the x of the position in a column-major matrix. The value marks this
        // hand-out, so the shown entity can be recognised by its placement below.
        system[12] = 42;
        ASSERT_TRUE(kind->handOut(system));
        unsigned int shown = 0;
        for (auto const& [placement, entity] : scenery.structureEntities)
            if (entity->status == structureAlways) {
                ++shown;
                EXPECT_EQ(placement[12], 42);
            }
        // One hand-out takes one instance; the other 299 stay hidden.
        EXPECT_EQ(shown, 1u);
        // No hand-out comes between these two calls. The test asks only that the instance is
        // hidden after the second.
        kind->releaseUnused();
        kind->releaseUnused();
        for (auto const& [placement, entity] : scenery.structureEntities)
            EXPECT_EQ(entity->status, structureHidden);
    }
    EXPECT_TRUE(scenery.structureEntities.empty());
    EXPECT_TRUE(scenery.objectEntities.empty());
    EXPECT_TRUE(scenery.batches.empty());
}

}  // namespace

// A scripted flight over the stand-in planet on the real worker pool: from
// orbit down to a low flight, a turn to the sky and back. Every sector made
// is deleted by the end, the render lists never overflow, the tree pool is
// never handed out twice, and deleting the planet leaves nothing in the
// scenery.
#include <gtest/gtest.h>

#include <thread>

#include "tests/terrain_run/fake_scenery.h"
#include "tests/terrain_run/flight.h"
#include "tests/terrain_run/toy_planet.h"

namespace {

// 10 degrees of low flight, one unit above the ground.
constexpr TFlightScale TOY_FLIGHT{1000, 1000, 1, 1000 * 3.141592653589793 / 18 / 3};

TEST(ScriptedFlight, LeavesNoSectorNoOverflowAndNoSceneryEntry)
{
    System::CThreadFamily pool(std::max(2u, std::thread::hardware_concurrency()), nullptr, nullptr);
    ToySector::Map::assignPolyCore(&pool);
    CFakeScenery scenery;
    long long const start = ToySector::created - ToySector::deleted;
    long long const requestedBefore = ToySector::requested;
    {
        CToyPlanet planet(TOY_FLIGHT.radius, FLIGHT_DEPTH);
        float const placement[5] = {0.5f, 0.15f, 1000, 100, 0.5f};
        for (unsigned int level : {1u, 2u, 3u})
            planet.insert(level, std::make_unique<MyMapObject>(placement, scenery.embed(TREE_POOL), TREE_POOL));
        ASSERT_EQ(scenery.entries(), 3 * TREE_POOL);

        CScriptedFlight const flight(TOY_FLIGHT);
        unsigned int framesDrawingTerrain = 0;
        unsigned int framesShowingTrees = 0;
        unsigned int finest = ~0u;
        for (unsigned int i = 0; i < flight.frames(); ++i) {
            flight.fly(planet, i);
            ASSERT_EQ(planet.overflows, 0u) << "frame " << i;
            planet.releaseUnused();
            unsigned int const shown = scenery.shown();
            ASSERT_LE(shown, 3 * TREE_POOL);
            framesShowingTrees += shown > 0;
            framesDrawingTerrain += planet.minRenderedLevel != ~0u;
            finest = std::min(finest, planet.minRenderedLevel.load());
        }
        // The flight came low enough to refine far and to meet trees, and
        // looked away from the ground for a while.
        EXPECT_LE(finest, 3u);
        EXPECT_GT(framesShowingTrees, 0u);
        EXPECT_LT(framesDrawingTerrain, flight.frames());
        EXPECT_GT(ToySector::requested - requestedBefore, 500);

        planet.resetTree(FLIGHT_DEPTH);
        flight.lookAway(planet);
        EXPECT_EQ(ToySector::created - ToySector::deleted - start, 20);
    }
    EXPECT_EQ(ToySector::created - ToySector::deleted, start);
    EXPECT_EQ(scenery.entries(), 0u);
    ToySector::Map::assignPolyCore(nullptr);
}

}  // namespace

// The scripted flight over a planet built as the client builds one, with
// real sector generation on the worker pool and the renderer stand-in.
#include <gtest/gtest.h>

#include <thread>

#include "tests/terrain_run/fake_scenery.h"
#include "tests/terrain_run/flight.h"
#include "tests/terrain_run/real_planet.h"

namespace {

// Down to 150 above the ground, then 300 units per second.
constexpr TFlightScale PLANET_FLIGHT{PLANET_RADIUS, PLANET_RADIUS, 150, 300};

TEST(RealFlight, LeavesNoSectorNoOverflowAndNoSceneryEntry)
{
    System::CThreadFamily pool(std::max(2u, std::thread::hardware_concurrency()), nullptr, nullptr);
    RealPlanet::assignPolyCore(&pool);
    CFakeScenery scenery;
    long long const sectorsBefore = MyStatistics::sectors;
    {
        RealPlanet planet;
        float const placement[5] = {0.5f, 0.15f, float(PLANET_RADIUS), float(PLANET_HEIGHT_RANGE), 0.5f};
        for (unsigned int level : {2u, 3u})
            planet.insert(level, std::make_unique<MyMapObject>(placement, scenery.embed(TREE_POOL), TREE_POOL));
        buildRealPlanet(planet, "Glimmer");
        ASSERT_EQ(MyStatistics::sectors - sectorsBefore, 20);

        // 20 frames per second keep the run short under ThreadSanitizer.
        CScriptedFlight const flight(PLANET_FLIGHT, 20);
        long long mostSectors = 0;
        unsigned int finest = ~0u;
        for (unsigned int i = 0; i < flight.frames(); ++i) {
            flight.fly(planet, i);
            ASSERT_EQ(planet.overflows, 0u) << "frame " << i;
            planet.releaseUnused();
            ASSERT_LE(scenery.shown(), 2 * TREE_POOL);
            mostSectors = std::max<long long>(mostSectors, MyStatistics::sectors - sectorsBefore);
            finest = std::min(finest, planet.minRenderedLevel.load());
        }
        EXPECT_LE(finest, 4u);
        EXPECT_GT(mostSectors, 200);

        planet.resetTree(FLIGHT_DEPTH);
        flight.lookAway(planet);
        EXPECT_EQ(MyStatistics::sectors - sectorsBefore, 20);
    }
    EXPECT_EQ(MyStatistics::sectors, sectorsBefore);
    EXPECT_EQ(scenery.entries(), 0u);
    RealPlanet::assignPolyCore(nullptr);
}

}  // namespace

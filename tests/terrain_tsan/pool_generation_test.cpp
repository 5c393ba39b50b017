#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "include/general/system.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using namespace TerrainTest;

int noInit(void*)
{
    return 0;
}

// A frame's refinement as the level-of-detail cast does it, on the pool:
// sectors near the target request their children and, once those are
// generated, cast them in jobs of their own; sectors far from it drop theirs.
struct Frame {
    double target[3];
    unsigned int finest;
    System::CThreadFamily* pool;
};

struct CastJob {
    Sector* sector;
    Frame const* frame;
};

int cast(void* argument)
{
    std::unique_ptr<CastJob> const job(static_cast<CastJob*>(argument));
    Sector& s = *job->sector;
    Frame const& f = *job->frame;
    auto const sphere = s.treeSphereNow();
    double d[3];
    VectorMath::_subtract(f.target, sphere.centre.xyz, d);
    bool const near = VectorMath::_length(d) < 3 * sphere.radius;
    if (!near || s.level <= f.finest) {
        s.dropChildren();
        return 0;
    }
    if (!s.requestChildren(0) || s.castCounter++ < 1)
        return 0;
    void* jobs[4];
    for (unsigned int i = 0; i < 4; ++i)
        jobs[i] = new CastJob{s.children[i], &f};
    f.pool->split(4, cast, jobs);
    return 0;
}

TEST(PoolGeneration, FramesOfRefiningAndDroppingLeaveNoSeams)
{
    auto const planet = std::make_unique<Planet>();
    buildPlanet(*planet, "Tsaniel");
    System::CThreadFamily pool(4, noInit, nullptr);
    Planet::assignPolyCore(&pool);
    unsigned int sectors = 0, maxSectors = 0, shrunk = 0;
    // The target sweeps from the pole over roots 0, 1 and 5 and comes back.
    for (unsigned int frame = 0; frame < 20; ++frame) {
        double const a = 0.4 * std::sin(frame * 0.3);
        Frame const f{{RADIUS * std::sin(a), RADIUS * std::cos(a), RADIUS * 0.2 * std::sin(a * 3)}, DEPTH - 5, &pool};
        void* jobs[20];
        for (unsigned int i = 0; i < 20; ++i)
            jobs[i] = new CastJob{&planet->roots[i], &f};
        pool.split(20, cast, jobs);
        pool.waitUntilIdle();
        Planet::deleteWaste();
        for (Sector& root : planet->roots)
            root.resolve();
        unsigned int const before = sectors;
        sectors = 0;
        forEachSector(*planet, [&](Sector& s) {
            ++sectors;
            EXPECT_TRUE(s.isGenerated());
        });
        maxSectors = std::max(maxSectors, sectors);
        shrunk += before > sectors ? before - sectors : 0;
    }
    Planet::assignPolyCore(nullptr);
    EXPECT_GT(maxSectors, 300u);
    EXPECT_GT(shrunk, 30u);
    EXPECT_GT(expectNoSeams(*planet), 800u);
    expectChildrenInheritExactly(*planet);
}

}  // namespace

// The trace on the real worker pool, with the stand-in planet: render lists,
// pipes, deletion of dropped sectors, resetTree and the collision cache.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/expect_exception.h"
#include "tests/terrain_run/camera.h"
#include "tests/terrain_run/toy_planet.h"

namespace {

constexpr double RADIUS = 1000;
constexpr unsigned int DEPTH = 13;
// Far enough above the planet that, looking away, no root is in view.
constexpr float awayEye[3] = {0, 0, 6000};

unsigned long long ticksAt(double seconds) { return static_cast<unsigned long long>(seconds * timer.getTicksPerSecond()); }

class Trace : public ::testing::Test {
protected:
    Trace() { ToySector::Map::assignPolyCore(&pool); }
    ~Trace() override { ToySector::Map::assignPolyCore(nullptr); }

    long long alive() const { return ToySector::created - ToySector::deleted; }

    // One frame seen from eye towards target, t seconds into the flight. The
    // eye stands still: the view's first camera (coming from the planet
    // centre) would make it race.
    void frame(CToyPlanet& planet, float const* eye, float const* target, double t)
    {
        planet.setCamera(cameraAt(eye, target), 1 / 60.0f);
        planet.speed = 0;
        planet.begin();
        planet.trace(ticksAt(t), 60.0f);
    }

    // `frames` frames looking down at the planet from `height` above its centre.
    void approach(CToyPlanet& planet, float height, unsigned int frames)
    {
        float const eye[3] = {0, 0, height}, centre[3] = {0, 0, 0};
        for (unsigned int i = 0; i < frames; ++i)
            frame(planet, eye, centre, i / 60.0);
    }

    // A frame at t from high above, seeing none of the planet.
    void lookAway(CToyPlanet& planet, double t)
    {
        float const away[3] = {0, 0, 12000};
        frame(planet, awayEye, away, t);
    }

    unsigned int listed(CToyPlanet const& planet) const
    {
        unsigned int n = 0;
        for (unsigned int count : planet.renderCount)
            n += count;
        return n;
    }

    System::CThreadFamily pool{std::max(2u, std::thread::hardware_concurrency()), nullptr, nullptr};
};

TEST(ProductionPipe, ReadsInPushOrderAndEmptiesOnExit)
{
    CProductionPipe<int> pipe;
    int a = 1, b = 2, c = 3;
    pipe << &a << &b << &c;
    pipe.signalRead();
    int* out = nullptr;
    std::vector<int> read;
    while (pipe >> out)
        read.push_back(*out);
    pipe.exitRead();
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3}));
    pipe.signalRead();
    EXPECT_FALSE(pipe >> out);
    pipe.exitRead();
    EXPECT_EQ(a, 1);
}

TEST(RenderLists, AFullLevelRefusesFurtherSectorsAndCountsThem)
{
    TFractalRenderLists<ToySector> lists;
    ToySector fine, coarse, tooDeep;
    fine.level = 3;
    coarse.level = 4;
    tooDeep.level = 32;
    for (unsigned int i = 0; i < 256; ++i)
        ASSERT_TRUE(lists.append(&fine));
    EXPECT_FALSE(lists.append(&fine));
    EXPECT_FALSE(lists.append(&tooDeep));
    EXPECT_TRUE(lists.append(&coarse));
    EXPECT_EQ(lists.renderCount[3], 256u);
    EXPECT_EQ(lists.overflows, 2u);
    lists.reset(3);
    EXPECT_EQ(lists.renderCount[3], 0u);
    EXPECT_EQ(lists.renderCount[4], 1u);
}

TEST_F(Trace, WithoutAPoolIsRefused)
{
    CToyPlanet planet(RADIUS, DEPTH);
    ToySector::Map::assignPolyCore(nullptr);
    EXPECT_TRUE(throwsCException([&] { planet.trace(0, 60.0f); }, "poly core not assigned", 2196));
}

TEST_F(Trace, AFrameWithEveryRootHiddenListsAndDeletesNothing)
{
    CToyPlanet planet(RADIUS, DEPTH);
    approach(planet, 1500, 8);
    long long const before = alive();
    ASSERT_GT(before, 20);
    lookAway(planet, 9 / 60.0);
    EXPECT_EQ(listed(planet), 0u);
    EXPECT_EQ(alive(), before);
    EXPECT_EQ(planet.minRenderedLevel, ~0u);
}

TEST_F(Trace, ARefiningSectorStandsInForItsChildrenForTwoFrames)
{
    CToyPlanet planet(RADIUS, DEPTH);
    float const eye[3] = {0, 0, 1500};
    float const centre[3] = {0, 0, 0};
    frame(planet, eye, centre, 0);
    EXPECT_GT(planet.renderCount[DEPTH], 0u);
    EXPECT_EQ(planet.renderCount[DEPTH - 1], 0u);
    EXPECT_GT(alive(), 20);  // children requested and generated within the frame
    frame(planet, eye, centre, 1 / 60.0);
    EXPECT_EQ(planet.renderCount[DEPTH - 1], 0u);
    frame(planet, eye, centre, 2 / 60.0);
    EXPECT_GT(planet.renderCount[DEPTH - 1], 0u);
}

TEST_F(Trace, AfterResetTreeTheNextTraceDeletesEveryFormerChild)
{
    long long const start = alive();
    {
        CToyPlanet planet(RADIUS, DEPTH);
        approach(planet, 1010, 30);
        ASSERT_GT(alive() - start, 100);
        planet.resetTree(DEPTH);
        lookAway(planet, 31 / 60.0);
        EXPECT_EQ(alive() - start, 20);
    }
    EXPECT_EQ(alive(), start);
}

TEST_F(Trace, DroppingTheCachedCollisionSectorClearsTheCache)
{
    CToyPlanet planet(RADIUS, DEPTH);
    approach(planet, 1200, 4);
    ToySector* root = nullptr;
    ToySector* grandchild = nullptr;
    for (ToySector& candidate : planet.roots)
        for (ToySector* child : candidate.children)
            if (child && child->hasChildren) {
                root = &candidate;
                grandchild = child->children[0];
            }
    ASSERT_NE(root, nullptr);
    // Deleted with its dropped parent.
    planet.collisionSector = grandchild;
    root->dropChildren();
    lookAway(planet, 5 / 60.0);
    EXPECT_EQ(planet.collisionSector, nullptr);
}

TEST_F(Trace, HiddenSubtreesAreDroppedAfterTheirHalvedTimeOut)
{
    CToyPlanet planet(RADIUS, DEPTH);
    approach(planet, 1200, 6);
    long long const refined = alive();
    ASSERT_GT(refined, 100);
    // Hidden for less than the children's time-out (60 s / 2 at the first level): kept.
    lookAway(planet, 1.0);
    EXPECT_EQ(alive(), refined);
    // Past the time-out of the roots' children's children (15 s), not the roots' own (60 s).
    lookAway(planet, 20.0);
    lookAway(planet, 20.5);  // the drops of the frame before are deleted now at the latest
    EXPECT_LT(alive(), refined);
    bool rootKeptChildren = false;
    for (ToySector& root : planet.roots)
        rootKeptChildren |= root.hasChildren;
    EXPECT_TRUE(rootKeptChildren);
}

}  // namespace

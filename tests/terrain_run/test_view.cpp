// The map view: the camera carried into planet coordinates, the eye's speed
// and motion with the frame time injected, and the decision per sector.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/expect_exception.h"
#include "tests/support/test_names.h"
#include "tests/terrain_run/camera.h"
#include "tests/terrain_run/fake_scenery.h"
#include "tests/terrain_run/toy_planet.h"

namespace {

// Feeds a MyFractalMapView, or the toy planet that carries one, hand-computed cameras and frame
// times, so no result depends on a clock. The speed rows call setCamera twice and read what the
// second call leaves; the decision rows put one sector near the eye and compare what cast answers.
// Tests that need a given speed set it after setCamera, which derives its own. The object tests
// share a fixture that plants trees on one sector and lets cast hand out instances.
struct TSpeedCase {
    char const* name;
    float speedBefore;
    float moved;  // along x, in the frame
    float frameSeconds;
    float speedAfter;
    float motionX;  // the motion's x afterwards; it starts as (0, 1, 0)
};

class ViewSpeed : public ::testing::TestWithParam<TSpeedCase> {};

TEST_P(ViewSpeed, RisesHalfwayAndDecaysThousandfoldPerSecond)
{
    TSpeedCase const& c = GetParam();
    MyFractalMapView view;
    float const start[3] = {5, 0, 0}, ahead[3] = {5, 0, -10};
    // Only places the eye: the speed and motion left by this call are replaced below, so the
    // second call alone decides the result.
    view.setCamera(cameraAt(start, ahead), 1.0f);
    view.speed = c.speedBefore;
    view.motion[0] = 0;
    view.motion[1] = 1;
    float const next[3] = {5 + c.moved, 0, 0}, nextAhead[3] = {5 + c.moved, 0, -10};
    view.setCamera(cameraAt(next, nextAhead), c.frameSeconds);
    EXPECT_NEAR(view.speed, c.speedAfter, 1e-3f * std::max(1.0f, c.speedAfter));
    // A still eye gives no direction to normalise, so the old motion has to stay, with x 0 and
    // length 1.
    EXPECT_FLOAT_EQ(view.motion[0], c.motionX);
    EXPECT_FLOAT_EQ(VectorMath::_length(view.motion), 1.0f);
}

// Ten units in 0.1 s are 100 per second, and half the rise from 0 is 50. From 100, one second of
// decay would leave 0.1, so the measured 10 takes over. Half a second at rest multiplies by the
// root of 0.001, leaving about 3.16.
INSTANTIATE_TEST_SUITE_P(Table, ViewSpeed,
                         ::testing::Values(TSpeedCase{"rise taken halfway", 0, 10, 0.1f, 50, 1},
                                           TSpeedCase{"slower motion sets the floor", 100, 10, 1, 10, 1},
                                           TSpeedCase{"still eye decays", 100, 0, 0.5f, 100 * std::sqrt(0.001f), 0},
                                           TSpeedCase{"backwards", 0, -1, 0.01f, 50, -1}),
                         TestSupport::caseName);

TEST(View, CarriesTheCameraIntoPlanetCoordinates)
{
    MyFractalMapView view;
    float system[16];
    MatrixMath::__eye4(system);
    // Elements 12 to 14 hold the translation: the planet stands at x 100, so the eye at (100, 0,
    // 10) becomes (0, 0, 10).
    system[12] = 100;
    view.setSystem(system);
    float const eye[3] = {100, 0, 10}, centre[3] = {100, 0, 0};
    view.setCamera(cameraAt(eye, centre), 1);
    EXPECT_FLOAT_EQ(view.eye[0], 0);
    EXPECT_FLOAT_EQ(view.eye[2], 10);
    double const planetCentre[3] = {0, 0, 0}, behind[3] = {0, 0, 20};
    EXPECT_TRUE(view.volume.visible(planetCentre, 1.0));
    EXPECT_FALSE(view.volume.visible(behind, 1.0));
}

// A sector of level `level` whose border 0 is `2 * halfEdge` long, centred `distance` ahead of the eye.
struct TDecisionCase {
    char const* name;
    unsigned int level;
    float lodFactor;
    double halfEdge;
    double distance;
    float speed;  // moving sideways to the sector
    eCastResult expected;
};

class ViewDecision : public ::testing::TestWithParam<TDecisionCase> {};

// At lod 2 a level 10 sector has factor 10 / 5 * 2 = 4, so a half edge of 1 refines within 1.5 * 4
// = 6. Distance 5 would refine too, were it not for the speed of 10. The level 0 row reaches 1.5 *
// 0.9 * 100 = 135 against a distance of 1, so the level rule alone stops it.
TEST_P(ViewDecision, RefinesWhenTheScaledHalfEdgeExceedsTheDistanceAndLead)
{
    TDecisionCase const& c = GetParam();
    CToyPlanet planet(1, 13);
    float const eye[3] = {0, 0, 0}, ahead[3] = {0, 0, -1};
    planet.setCamera(cameraAt(eye, ahead), 1);
    planet.lodFactor = c.lodFactor;
    planet.speed = c.speed;
    VectorMath::_v3(planet.motion, 1.0f, 0.0f, 0.0f);
    ToySector sector;
    double const a[3] = {-c.halfEdge, 0, -c.distance}, b[3] = {c.halfEdge, 0, -c.distance}, top[3] = {0, 1, -c.distance};
    sector.define(a, b, top, c.level);
    // define sets only corners and level, and process is not run here, so the bounding sphere is
    // filled in by hand.
    sector.treeSphere.centre.xyz[2] = -c.distance;
    sector.treeSphere.radius = 0.5;
    EXPECT_EQ(planet.cast(sector), c.expected);
}

// Factor max(level / 5 * lod, 0.9), times 1.5 half edges.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewDecision,
    ::testing::Values(TDecisionCase{"level 10 lod 2 refines within 6 half edges", 10, 2, 1, 5.9, 0, CAST_REFINED},
                      TDecisionCase{"level 10 lod 2 renders beyond 6 half edges", 10, 2, 1, 6.1, 0, CAST_RENDERED},
                      TDecisionCase{"level 10 lod 0.25 floors at 0.9", 10, 0.25f, 1, 1.34, 0, CAST_REFINED},
                      TDecisionCase{"level 10 lod 0.25 renders beyond 1.35", 10, 0.25f, 1, 1.36, 0, CAST_RENDERED},
                      TDecisionCase{"sideways speed leads", 10, 2, 1, 5.0, 10, CAST_RENDERED},
                      TDecisionCase{"level at minRefineLevel renders", 0, 2, 100, 1, 0, CAST_RENDERED},
                      TDecisionCase{"behind the eye is hidden", 10, 2, 1, -5, 0, CAST_HIDDEN}),
    TestSupport::caseName);

TEST(View, RefineFactor)
{
    MyFractalMapView view;
    view.lodFactor = 0.25f;
    EXPECT_FLOAT_EQ(view.refineFactor(10), 0.9f);
    view.lodFactor = 2;
    EXPECT_FLOAT_EQ(view.refineFactor(10), 4);
    EXPECT_FLOAT_EQ(view.refineFactor(3), 1.2f);  // real division: 3 / 5 is not 0
}

TEST(View, ALevelZeroSectorIsRenderedAndCountedWhenItWouldRefine)
{
    CToyPlanet planet(1, 13);
    float const eye[3] = {0, 0, 0}, ahead[3] = {0, 0, -1};
    planet.setCamera(cameraAt(eye, ahead), 1);
    planet.speed = 0;
    // Lets level 0 past the minimum level rule. The reach of 1.5 * 0.9 = 1.35 exceeds the distance
    // of 1, so the sector would refine if it had a level below it.
    planet.minRefineLevel = -1;
    ToySector sector;
    double const a[3] = {-1, 0, -1}, b[3] = {1, 0, -1}, top[3] = {0, 1, -1};
    sector.define(a, b, top, 0);
    // process asks the owner for an object kind, so the owner must be set first.
    sector.ownerMap = &planet;
    sector.process();
    // process computes the sphere itself, so this radius has to be set after it.
    sector.treeSphere.radius = 0.5;
    EXPECT_EQ(planet.cast(sector), CAST_RENDERED);
    planet.castSector(sector, 1, 60);
    EXPECT_EQ(sector.state, CAST_RENDERED);
    EXPECT_FALSE(sector.hasChildren);
    EXPECT_EQ(planet.minRenderedLevel, 0u);
    ToySector* listed = nullptr;
    ToySector::Map::cast_pipe.signalRead();
    EXPECT_TRUE(ToySector::Map::cast_pipe >> listed);
    ToySector::Map::cast_pipe.exitRead();
    EXPECT_EQ(listed, &sector);
}

// Trees planted on a level-2 sector ahead of the eye, at the given distances.
class ViewObjects : public ::testing::Test {
protected:
    ViewObjects()
    {
        float const eye[3] = {0, 0, 0}, ahead[3] = {0, 0, -1};
        planet.setCamera(cameraAt(eye, ahead), 1);
        float const placement[5] = {0, 0, 0, 0, 1};
        kind = planet.insert(2, std::make_unique<MyMapObject>(placement, scenery.embed(2), 2));
        kind->radius = 1;
        double const a[3] = {-1, 0, -50}, b[3] = {1, 0, -50}, top[3] = {0, 1, -50};
        sector.define(a, b, top, 2);
        sector.treeSphere.centre.xyz[2] = -50;
        // Around a centre 50 ahead, this radius takes in the eye and the planted distances, the
        // farthest being 150.
        sector.treeSphere.radius = 200;
    }

    void plant(float distance, MyMapObject* object)
    {
        MyMapObjectReference& tree = sector.emplace_back();
        MatrixMath::__eye4(tree.system);
        tree.system[14] = -distance;
        tree.object = object;
    }

    // Declared before planet and so destroyed after it, because the planet's kind was built from
    // what scenery embeds.
    CFakeScenery scenery;
    CToyPlanet planet{1, 13};
    MyMapObject* kind = nullptr;
    ToySector sector;
};

TEST_F(ViewObjects, OnlyPlacementsWithin100TakeInstancesFirstComeFirstServed)
{
    // The far tree comes first to show that it uses up no instance: 150 is skipped, 10 and 20 take
    // the two there are, and 30 goes without.
    plant(150, kind);
    plant(10, kind);
    plant(20, kind);
    plant(30, kind);
    planet.cast(sector);
    EXPECT_EQ(kind->usedNow, 2u);
    EXPECT_EQ(scenery.shownDepths(), (std::multiset<float>{-10, -20}));
}

TEST_F(ViewObjects, AReferenceWithoutAKindIsAnError)
{
    plant(10, nullptr);
    EXPECT_TRUE(throwsCException([&] { planet.cast(sector); }, "object origin not defined", 466));
}

}  // namespace

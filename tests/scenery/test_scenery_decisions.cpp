// The scenery's per-frame decisions without a scenery: levels of detail from
// distances, and boxes against the view.
#include <gtest/gtest.h>

#include "include/vyn/vyn_scenery_decisions.h"
#include "tests/support/test_names.h"

namespace {

using namespace VynSceneryDecisions;

// Checks the two decisions the scenery makes for an entity, as plain functions fed from tables.
// levelOfDetail turns a status and distances into a level or hiddenLevel. cageCorners spreads a
// box into eight homogeneous corners, and cageVisible takes these with a clip matrix to tell
// whether the box may be in view. No scenery, camera or renderer is needed, so a failing row
// points at the arithmetic.
struct LevelCase {
    char const* name;
    int status;
    float eyeDistance;
    float radius;
    float maximumDistance;
    unsigned int level;
};

class LevelOfDetailTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelOfDetailTest, FollowsTheDistance)
{
    LevelCase const& c = GetParam();
    // The 1 and the 10 are the same for the whole table; the expected levels hold for these two
    // values.
    EXPECT_EQ(levelOfDetail({c.status, c.eyeDistance, c.radius, 1.0f, 10.0f, c.maximumDistance}), c.level);
}

// Less the radius of 1, the distances 11, 21 and 41 leave 10, 20 and 40: the level rises by one
// with each doubling.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelOfDetailTest,
    ::testing::Values(LevelCase{"distance 11 gives level 0", structureDistance, 11, 1, 1000, 0},
                      LevelCase{"distance 21 gives level 1", structureDistance, 21, 1, 1000, 1},
                      LevelCase{"distance 41 gives level 2", structureDistance, 41, 1, 1000, 2},
                      LevelCase{"inside the radius is level 0", structureDistance, 0.5f, 1, 1000, 0},
                      LevelCase{"past the cut-off is hidden", structureDistance, 100, 1, 50, hiddenLevel},
                      LevelCase{"always drawn ignores the cut-off", structureAlways, 100, 1, 50, 0},
                      LevelCase{"hidden whatever the distance", structureHidden, 2, 1, 1000, hiddenLevel},
                      LevelCase{"other statuses are level 0", 0, 41, 1, 1000, 0},
                      LevelCase{"other statuses keep the cut-off", 2, 100, 1, 50, hiddenLevel},
                      LevelCase{"a structure without size is not drawn", structureDistance, 5, 0, 1000, hiddenLevel}),
    TestSupport::caseName);

// Column-major clip matrices: the unit cube seen as it is, and a perspective
// of 90 degrees (near 1, far 100) from the origin down -z.
constexpr double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The last row gives w = -z. At z = -1 the depth is (101 - 200) / 99 = -1 with w = 1, the near
// plane; at z = -100 it is 100 with w = 100, the far plane.
constexpr double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0 / 99, -1, 0, 0, -200.0 / 99, 0};

struct CageCase {
    char const* name;
    double const* clip;
    // The lowest x, y, z, then the highest.
    float box[6];
    bool visible;
};

class CageTest : public ::testing::TestWithParam<CageCase> {};

TEST_P(CageTest, CullsOnlyWhatIsWhollyOutside)
{
    float cage[8][4];
    cageCorners(GetParam().box, cage);
    EXPECT_EQ(cageVisible(GetParam().clip, cage), GetParam().visible);
}

// A box is culled when its corners all lie outside one and the same plane. The box around the view
// has no corner inside, yet each plane has corners on its inner side, so it stays. Off to the
// right, x is at least 30 while w is at most 20, so it goes.
INSTANTIATE_TEST_SUITE_P(
    Table, CageTest,
    ::testing::Values(CageCase{"inside", identity, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, true},
                      CageCase{"wholly right", identity, {1.5f, -0.5f, -0.5f, 2.5f, 0.5f, 0.5f}, false},
                      CageCase{"straddling the right edge", identity, {0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f}, true},
                      CageCase{"wholly below", identity, {-0.5f, -3, -0.5f, 0.5f, -2, 0.5f}, false},
                      CageCase{"around the view", identity, {-5, -5, -5, 5, 5, 5}, true},
                      CageCase{"in front of the eye", perspective, {-1, -1, -20, 1, 1, -10}, true},
                      CageCase{"behind the eye", perspective, {-1, -1, 10, 1, 1, 20}, false},
                      CageCase{"past the far plane", perspective, {-1, -1, -300, 1, 1, -200}, false},
                      CageCase{"off to the right in front", perspective, {30, -1, -20, 40, 1, -10}, false},
                      CageCase{"through the eye plane beside the eye", perspective, {2, -1, -10, 4, 1, 10}, true}),
    TestSupport::caseName);

TEST(SceneryDecisionsTest, CageCornersRunZFastest)
{
    const float box[6] = {1, 2, 3, 4, 5, 6};
    float cage[8][4];
    cageCorners(box, cage);
    // Counting in binary, x is the high bit and z the low one: corner 5 is 101, so it takes the
    // highest x, lowest y and highest z, {4, 2, 6}.
    const float expected[8][3] = {{1, 2, 3}, {1, 2, 6}, {1, 5, 3}, {1, 5, 6}, {4, 2, 3}, {4, 2, 6}, {4, 5, 3}, {4, 5, 6}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cage[i][0], expected[i][0]);
        EXPECT_EQ(cage[i][1], expected[i][1]);
        EXPECT_EQ(cage[i][2], expected[i][2]);
        EXPECT_EQ(cage[i][3], 1.0f);
    }
    // Axes of length 2 with an offset of 5: the offset must not enter the mean.
    const double scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
    EXPECT_FLOAT_EQ(meanAxisLength(scaled), 2.0f);
}

}  // namespace

// Segment-against-ground queries on a planet built as the client builds one.
#include <gtest/gtest.h>

#include "tests/terrain_run/real_planet.h"

namespace {

// Shoots segments at a depth 13 planet that is built anew for each test. detectCollision returns
// the sector hit or null, writes point and normal into the fixture and leaves the sector in
// planet.collisionSector, so a later query in the same test starts from what an earlier one left.
class Collision : public ::testing::Test {
protected:
    Collision() { buildRealPlanet(planet, "Glimmer", 13); }
    RealPlanet planet;
    double point[3] = {}, normal[3] = {};
};

TEST_F(Collision, ARayDownHitsTheGroundAndCachesTheSector)
{
    double const from[3] = {1000, 2 * PLANET_RADIUS, 3000}, to[3] = {0, 0, 0};
    RealSector* hit = planet.detectCollision(from, to, point, normal);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(planet.collisionSector, hit);
    double const height = VectorMath::_length(point);
    EXPECT_GT(height, PLANET_RADIUS - PLANET_HEIGHT_RANGE / 2);
    EXPECT_LT(height, PLANET_RADIUS + PLANET_HEIGHT_RANGE / 2);
    EXPECT_GT(VectorMath::_dot(normal, point), 0);  // the normal faces out
    // Next door, the cache or a neighbour answers.
    double const near[3] = {1500, 2 * PLANET_RADIUS, 3000};
    // Halfway down, at the mean radius, this ray runs about 250 units beside the first.
    EXPECT_NE(planet.detectCollision(near, to, point, normal), nullptr);
}

TEST_F(Collision, ASegmentPastThePlanetHitsNothing)
{
    double const from[3] = {3 * PLANET_RADIUS, 0, 0}, to[3] = {3 * PLANET_RADIUS, PLANET_RADIUS, 0};
    EXPECT_EQ(planet.detectCollision(from, to, point, normal), nullptr);
    EXPECT_EQ(planet.collisionSector, nullptr);
    // Ending above the ground: no hit either.
    double const high[3] = {0, 2 * PLANET_RADIUS, 0}, above[3] = {0, 1.1 * PLANET_RADIUS, 0};
    // The segment aims at the planet but stops at 440000, above the highest ground of 404000, so
    // its end has to limit the query.
    EXPECT_EQ(planet.detectCollision(high, above, point, normal), nullptr);
}

TEST_F(Collision, RefinedSectorsAnswerWithTheirChildren)
{
    RealSector& root = planet.roots[0];
    root.requestChildren(0);
    double from[3], to[3] = {0, 0, 0};
    // Down through the middle of child 0.
    double inside[3];
    VectorMath::_center(root.children[0]->getCorner(0).position, root.children[0]->getCorner(1).position,
                        root.children[0]->getCorner(2).position, inside);
    // The middle of the flat triangle lies below the curved ground; doubling it puts the start
    // outside, on the same line through the centre.
    VectorMath::_multiply(inside, 2.0, from);
    RealSector* hit = planet.detectCollision(from, to, point, normal);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->level, 12u);
    planet.resetTree(13);
    // The hit was a child sector, so a cache kept past the reset would point into the discarded
    // tree.
    EXPECT_EQ(planet.collisionSector, nullptr);
}

}  // namespace

/*
 * Builds planets without rendering and checks what generation leaves in their 20 root sectors: how
 * the roots link, who produces a shared border, names, corner positions, and borders that match on
 * both sides. The SphereMap tests share one planet that the suite builds once and no test
 * rebuilds. The SphereMapBuild tests vary the name and the depth, so they make planets of their
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/terrain/terrain_fixture.h"

namespace {

using namespace TerrainTest;

class SphereMap : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        planet = new Planet;
        buildPlanet(*planet, "7");
    }
    static void TearDownTestSuite() { delete planet; }
    static inline Planet* planet = nullptr;
};

TEST_F(SphereMap, LinksTheRootsAsTheIcosahedronDoes)
{
    // root: link0, link1, link2 as root * 3 + edge.
    int const expected[20][3][2] = {
        {{4, 2}, {5, 0}, {1, 0}},   {{0, 2}, {6, 0}, {2, 0}},   {{1, 2}, {7, 0}, {3, 0}},   {{2, 2}, {8, 0}, {4, 0}},
        {{3, 2}, {9, 0}, {0, 0}},   {{0, 1}, {14, 2}, {10, 0}}, {{1, 1}, {10, 2}, {11, 0}}, {{2, 1}, {11, 2}, {12, 0}},
        {{3, 1}, {12, 2}, {13, 0}}, {{4, 1}, {13, 2}, {14, 0}}, {{5, 2}, {15, 0}, {6, 1}},  {{6, 2}, {16, 0}, {7, 1}},
        {{7, 2}, {17, 0}, {8, 1}},  {{8, 2}, {18, 0}, {9, 1}},  {{9, 2}, {19, 0}, {5, 1}},  {{10, 1}, {19, 2}, {16, 1}},
        {{11, 1}, {15, 2}, {17, 1}}, {{12, 1}, {16, 2}, {18, 1}}, {{13, 1}, {17, 2}, {19, 1}}, {{14, 1}, {18, 2}, {15, 1}}};
    for (unsigned int i = 0; i < 20; ++i)
        for (unsigned int k = 0; k < 3; ++k) {
            // Each entry is the neighbour's index and the edge by which it links back. Root 0,
            // edge 0 reads {4, 2}, and root 4, edge 2 reads {0, 0}, so the two entries name each
            // other.
            EXPECT_EQ(planet->roots[i].neighbors[k].sector, &planet->roots[expected[i][k][0]]) << i << "/" << k;
            EXPECT_EQ(planet->roots[i].neighbors[k].number, expected[i][k][1]) << i << "/" << k;
        }
    // The lower index produces each shared border.
    for (unsigned int k = 0; k < 3; ++k) {
        // Root 0 has no neighbour with a lower index, so it produces its three borders; root 19
        // has none with a higher one and produces none.
        EXPECT_EQ(planet->roots[0].edgeFlags[k], 1);
        EXPECT_EQ(planet->roots[19].edgeFlags[k], 0);
    }
    for (unsigned int i = 0; i < 20; ++i)
        for (unsigned int k = 0; k < 3; ++k) {
            auto const n = planet->roots[i].neighbors[k];
            EXPECT_NE(planet->roots[i].edgeFlags[k], n.sector->edgeFlags[n.number]);
            // The pointer difference gives the neighbour's index in roots. Root 0, edge 1 links to
            // root 5 and has its flag set; seen from root 5, 5 < 0 fails and the flag is 0.
            EXPECT_EQ(planet->roots[i].edgeFlags[k] != 0, i < unsigned(n.sector - planet->roots));
        }
}

TEST_F(SphereMap, NamesRootsAfterThePlanet)
{
    EXPECT_STREQ(planet->roots[0].name.c_str(), "7-a");
    EXPECT_STREQ(planet->roots[19].name.c_str(), "7-t");
    // The last byte goes from 0xff to 0x01, not to 0, which would end the C string, and the byte
    // before it moves up from b to c.
    EXPECT_STREQ(Fractal::rootNameBase("ab\xff").c_str(), "ac\x01");
    for (Sector const& root : planet->roots)
        EXPECT_EQ(root.level, DEPTH);
    EXPECT_EQ(planet->depth, DEPTH);
    // With a range of 8000 this is 4000.00001 * 5 = 20000.00005.
    EXPECT_DOUBLE_EQ(planet->amplitude, (HEIGHT_RANGE / 2 + 0.00001) * 5);
}

TEST_F(SphereMap, CornersLieOnTheJitteredIcosahedron)
{
    double const mid = RADIUS, amp = HEIGHT_RANGE / 2 + 0.00001;
    for (unsigned int i = 0; i < 20; ++i)
        for (unsigned int k = 0; k < 3; ++k) {
            unsigned int const v = Fractal::ICOSAHEDRON_FACES[i][k];
            Point const& c = planet->roots[i].getCorner(k);
            double const r = VectorMath::_length(c.position);
            // The bound is twice amp, so a corner may lie up to about 8000 from the mean radius,
            // outside the height range itself.
            EXPECT_LE(std::fabs(r - mid), 2 * amp + 1e-6);
            EXPECT_EQ(c.data.height, r);
            // The y axis runs through the poles, so the arcsine of y / r is the latitude in
            // degrees.
            double const lat = std::asin(c.position[1] / r) * 180 / 3.141592653589793;
            EXPECT_NEAR(lat, Fractal::ICOSAHEDRON_VERTICES[v][1], 1e-9);
            // Every root at this vertex has the very same point.
            for (unsigned int j = 0; j < 20; ++j)
                for (unsigned int m = 0; m < 3; ++m)
                    if (Fractal::ICOSAHEDRON_FACES[j][m] == v) {
                        // 24 bytes are three doubles. Comparing bits allows no rounding difference
                        // between roots that meet here.
                        EXPECT_EQ(std::memcmp(c.position, planet->roots[j].getCorner(m).position, 24), 0);
                        EXPECT_EQ(std::memcmp(c.normal, planet->roots[j].getCorner(m).normal, 24), 0);
                    }
        }
}

TEST_F(SphereMap, SharedRootBordersHoldIdenticalVertices)
{
    // Every border is counted from both of its sectors: 20 roots with 3 edges each give 60, not
    // 30. Linked borders below the roots would add to the count.
    EXPECT_EQ(expectNoSeams(*planet), 60u);
    for (Sector const& root : planet->roots) {
        EXPECT_TRUE(root.isGenerated());
        for (Point const& p : root.points) {
            EXPECT_NEAR(VectorMath::_length(p.normal), 1.0, 1e-12);
            EXPECT_NEAR(VectorMath::_length(p.position), p.data.height, 1e-6);
            EXPECT_GE(p.data.growth, 0.0);
            EXPECT_LE(p.data.growth, 1.0);
        }
        EXPECT_GT(root.treeSphere.radius, 0);
    }
}

TEST(SphereMapBuild, IsReproducibleAndFollowsTheName)
{
    auto const a = std::make_unique<Planet>();
    auto const b = std::make_unique<Planet>();
    auto const c = std::make_unique<Planet>();
    buildPlanet(*a, "Glimmer");
    buildPlanet(*b, "Glimmer");
    // The name differs from the other in its last letter alone.
    buildPlanet(*c, "Glimmes");
    bool allSame = true, anyDifferent = false;
    // A sector has 33 points along an edge, so its triangle holds 33 * 34 / 2 = 561.
    for (unsigned int i = 0; i < 20; ++i)
        for (unsigned int v = 0; v < 561; ++v) {
            allSame = allSame && samePoint(a->roots[i].points[v], b->roots[i].points[v], true);
            anyDifferent = anyDifferent || !samePoint(a->roots[i].points[v], c->roots[i].points[v], true);
        }
    EXPECT_TRUE(allSame);
    EXPECT_TRUE(anyDifferent);
    // Built again, the same map gives the same planet.
    buildPlanet(*a, "Glimmer");
    // Planet b was not touched since its build and serves as the reference; anything left in a
    // from its first build would show here.
    for (unsigned int i = 0; i < 20; ++i)
        for (unsigned int v = 0; v < 561; ++v)
            ASSERT_TRUE(samePoint(a->roots[i].points[v], b->roots[i].points[v], true)) << i << " " << v;
}

TEST(SphereMapBuild, LimitsTheDepthTo31)
{
    auto const p = std::make_unique<Planet>();
    buildPlanet(*p, "deep", 40);
    EXPECT_EQ(p->depth, 31u);
    EXPECT_EQ(p->roots[7].level, 31u);
}

}  // namespace

/*
 * Checks the precomputed index tables of a triangular grid with 33 vertices per side, 561 in
 * total, that the terrain code shares. The tests go from the numbering of single vertices to the
 * border lines, then to the order in which new vertices are made and the map from parent to child
 * vertices, and end with the triangles. Expected indices are either written out or rebuilt through
 * getIndex, which also has to refuse coordinates outside the grid.
 */
#include "include/structure/fractal_index_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

namespace {

using Map = CFractalIndexMap<5>;
Map const& grid = fractalIndexMap();

// Runs f and takes ownership of the exception pointer it throws; a null result means that nothing
// was thrown.
std::unique_ptr<CException> thrown(auto&& f)
{
    try {
        f();
    } catch (CException* e) {
        return std::unique_ptr<CException>(e);
    }
    return nullptr;
}

TEST(IndexMap, NumbersCornersAndRefusesOutsideTheGrid)
{
    // Rows follow one another, so the index is y * (y + 1) / 2 + x with x <= y <= 32: (0, 32)
    // gives 32 * 33 / 2 = 528.
    EXPECT_EQ(Map::getIndex(0, 0), 0u);
    EXPECT_EQ(Map::getIndex(0, 32), 528u);
    EXPECT_EQ(Map::getIndex(32, 32), 560u);
    struct Case {
        unsigned int x, y;
        char const* message;
    } const cases[] = {{5, 4, "Index-Retrival-Error for (5, 4) range=33"},
                       {0, 33, "Index-Retrival-Error for (0, 33) range=33"},
                       {4294967295u, 0, "Index-Retrival-Error for (4294967295, 0) range=33"}};
    // The three cases break x <= y, y <= 32, and both through an unsigned -1, which must be
    // reported as the large number it has become.
    for (Case const& c : cases) {
        auto const e = thrown([&] { Map::getIndex(c.x, c.y); });
        ASSERT_TRUE(e) << c.message;
        EXPECT_STREQ(e->message, c.message);
        EXPECT_STREQ(e->location.file, "fractal_map");
        EXPECT_STREQ(e->location.function, "getIndex");
        EXPECT_EQ(e->location.line, 711u);
    }
}

TEST(IndexMap, BordersAndKindsFollowTheTables)
{
    auto const& v = grid.vertices;
    // A corner lies on two borders but stores only one. Vertex 528 is recorded as the end of
    // border 0, not as the start of border 1.
    EXPECT_EQ(v[528].border, 0);
    EXPECT_EQ(v[528].borderPos, 32u);
    EXPECT_EQ(v[560].border, 1);
    EXPECT_EQ(v[560].borderPos, 32u);
    EXPECT_EQ(v[Map::getIndex(16, 16)].border, 2);
    EXPECT_EQ(v[Map::getIndex(16, 16)].borderPos, 16u);
    EXPECT_EQ(v[Map::getIndex(3, 9)].border, 255);

    TFractalVertexInfo const& a = v[Map::getIndex(0, 1)];
    // The kind follows from which coordinates are odd: y alone gives 0, x alone 1, both 2. Parents
    // are the two even vertices on either side, for (0, 1) the vertices (0, 0) = 0 and (0, 2) = 3.
    // A -1 marks a side neighbour outside the grid.
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.parent0, 0);
    EXPECT_EQ(a.parent1, 3);
    EXPECT_EQ(a.sideA0, -1);
    EXPECT_EQ(a.sideA1, -1);
    TFractalVertexInfo const& b = v[Map::getIndex(1, 32)];
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(b.sideA0, -1);
    EXPECT_EQ(b.sideA1, -1);
    TFractalVertexInfo const& c = v[Map::getIndex(31, 31)];
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.sideA0, -1);
    EXPECT_EQ(c.sideA1, -1);
    // An interior vertex of each kind with every neighbour inside.
    TFractalVertexInfo const& k0 = v[Map::getIndex(2, 5)];
    EXPECT_EQ(k0.parent0, int(Map::getIndex(2, 4)));
    EXPECT_EQ(k0.parent1, int(Map::getIndex(2, 6)));
    EXPECT_EQ(k0.sideA0, int(Map::getIndex(1, 4)));
    EXPECT_EQ(k0.sideB1, int(Map::getIndex(3, 5)));
    TFractalVertexInfo const& k2 = v[Map::getIndex(3, 5)];
    // With both coordinates odd, the parents lie on the diagonal through the vertex.
    EXPECT_EQ(k2.parent0, int(Map::getIndex(4, 6)));
    EXPECT_EQ(k2.parent1, int(Map::getIndex(2, 4)));
    EXPECT_EQ(k2.sideB0, 0);
    for (unsigned int i = 0; i < Map::VERTICES; ++i) {
        EXPECT_EQ(v[i].index, i);
        EXPECT_EQ(Map::getIndex(v[i].x, v[i].y), i);
        // Vertices with two even coordinates have kind 255: a child copies them from its parent
        // instead of interpolating them.
        EXPECT_EQ(v[i].kind == 255, v[i].x % 2 == 0 && v[i].y % 2 == 0);
    }
}

TEST(IndexMap, LinesRunBetweenTheCorners)
{
    for (unsigned int k = 0; k < 3; ++k) {
        // The lines form a closed loop, each one starting where the previous one ends; (k + 2) % 3
        // is k - 1 without going below zero.
        EXPECT_EQ(grid.borderLines[k][0], grid.borderLines[(k + 2) % 3][32]);
        for (unsigned int i = 0; i <= 32; ++i) {
            TFractalVertexInfo const& p = grid.vertices[grid.borderLines[k][i]];
            // Corners are left out because a vertex stores one border while two lines pass through
            // it.
            if (i > 0 && i < 32) {
                EXPECT_EQ(p.border, k);
                EXPECT_EQ(p.borderPos, i);
            }
        }
    }
    EXPECT_EQ(grid.borderLines[0][0], 0u);
    EXPECT_EQ(grid.borderLines[1][0], 528u);
    EXPECT_EQ(grid.borderLines[2][0], 560u);
    // An inner line runs parallel to its border one step inside the triangle and has 32 vertices
    // instead of 33.
    EXPECT_EQ(grid.innerLines[0][0], Map::getIndex(1, 1));
    EXPECT_EQ(grid.innerLines[1][31], Map::getIndex(31, 31));
    EXPECT_EQ(grid.innerLines[2][31], Map::getIndex(0, 1));
}

TEST(IndexMap, GenerationOrderAndChildMapPartitionTheGrid)
{
    // The two tables share out the grid: 17 * 18 / 2 = 153 even vertices are inherited and the
    // remaining 408 are generated.
    ASSERT_EQ(grid.generationOrder.size(), 408u);
    ASSERT_EQ(grid.childMap.size(), 153u);
    unsigned int const start[] = {1, 6, 15, 28, 45};
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.generationOrder[i], start[i]);
    // The first 48 entries are the 16 odd positions on each of the three borders. Interior
    // vertices follow; within row 3 and row 5 even columns precede odd ones, so (2, 3) = 8 comes
    // before (1, 3) = 7.
    unsigned int const oddRows[] = {8, 7, 17, 19, 16, 18};
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(grid.generationOrder[48 + i], oddRows[i]);
    std::set<unsigned int> all(grid.generationOrder.begin(), grid.generationOrder.end());
    for (auto const& r : grid.childMap) {
        EXPECT_EQ(grid.vertices[r[0]].kind, 255);
        all.insert(r[0]);
    }
    // The sizes add up to 561, so 561 distinct vertices also prove that no vertex is in both
    // tables.
    EXPECT_EQ(all.size(), 561u);
    // The centre child's corner (0, 0) lies at the middle of the parent's border 1.
    EXPECT_EQ(grid.childMap[0][4], Map::getIndex(16, 32));
    // Entry 0 of a row is the child's vertex and entry 1 + c is the matching parent vertex for
    // child c.
    EXPECT_EQ(grid.childMap[0][2], Map::getIndex(0, 16));
    EXPECT_EQ(grid.childMap[0][3], Map::getIndex(16, 16));
    EXPECT_EQ(grid.childMap.back()[0], 560u);
    EXPECT_EQ(grid.childMap.back()[4], Map::getIndex(0, 16));
}

TEST(IndexMap, TrianglesCoverTheGridInRowOrder)
{
    unsigned int count = 0;
    std::set<std::tuple<unsigned, unsigned, unsigned>> seen;
    Map::forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
        if (count == 0) {
            EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(1u, 2u, 0u));
        }
        ++count;
        seen.insert({a, b, c});
    });
    // A triangle with 32 steps per side holds 32 * 32 small ones.
    EXPECT_EQ(count, 1024u);
    EXPECT_EQ(seen.size(), 1024u);
}

}  // namespace

/*
 * Checks the index patterns that draw a sector whose borders may be coarser than its interior. A
 * pattern number has three base-5 digits, one for each border, and digit d makes that border
 * advance 2^d vertices at a time, which gives 125 patterns stored one after another in a shared
 * index array. The tests compare the table sizes, prove for each pattern that its triangles tile
 * the sector, and check how a sector and its neighbours' levels select a number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/my_fractal_patterns.h"

namespace {

// Declared but never defined: creating and selecting index patterns must not need a complete
// renderer type.
struct NoRenderer;
using Patterns = MyFractalMapPatterns<NoRenderer, 5>;
using Map = CFractalIndexMap<5>;

class IndexPatterns : public testing::Test {
protected:
    // The tables are static, so they are built once for the suite and not before each test.
    static void SetUpTestSuite() { Patterns::create(); }

    static unsigned int triangles(unsigned int p)
    {
        // Offsets count indices, and the table has one closing entry, so p + 1 is valid for the
        // last pattern too.
        return (Patterns::pattern_offset[p + 1] - Patterns::pattern_offset[p]) / 3;
    }
    // Twice the signed area of a triangle in grid coordinates, with x
    // shifted so that the grid's triangles are congruent; the grid's own
    // triangles come out positive.
    static long twiceArea(unsigned int a, unsigned int b, unsigned int c)
    {
        // For the grid's triangle (1, 2, 0) the points become (-1, 1), (1, 1) and (0, 0), which
        // gives 2. An ordinary grid triangle therefore counts as 2 and the whole sector as 2048.
        auto const& v = fractalIndexMap().vertices;
        auto px = [&](unsigned int i) { return 2l * v[i].x - v[i].y; };
        auto py = [&](unsigned int i) { return long(v[i].y); };
        return (px(c) - px(a)) * (py(b) - py(a)) - (px(b) - px(a)) * (py(c) - py(a));
    }
};

TEST_F(IndexPatterns, TablesHaveTheirSizes)
{
    EXPECT_EQ(Patterns::core_pattern.size(), 2523u);
    ASSERT_EQ(Patterns::pattern_offset.size(), 126u);
    EXPECT_EQ(Patterns::pattern_offset[0], 0u);
    EXPECT_EQ(Patterns::pattern_offset[125], 361950u);
    EXPECT_EQ(triangles(0), 1024u);
    EXPECT_EQ(triangles(124), 934u);
    // Triangles in one border strip for steps 1, 2, 4, 8 and 16. The core adds 2523 / 3 = 841, so
    // pattern 0 has 3 * 61 + 841 = 1024.
    unsigned int const strip[5] = {61, 45, 37, 33, 31};
    for (unsigned int p = 0; p < 125; ++p)
        EXPECT_EQ(triangles(p), strip[p / 25] + strip[p / 5 % 5] + strip[p % 5] + 841) << p;
}

TEST_F(IndexPatterns, EveryPatternCoversTheSectorWithoutGapsOrOverlaps)
{
    auto const& grid = fractalIndexMap();
    // Directed edges a -> b at a * 561 + b: inside the sector each is matched
    // by its reverse; along border k only the steps of that border remain.
    std::vector<int> edges(Map::VERTICES * Map::VERTICES);
    auto const at = [](unsigned int a, unsigned int b) { return a * Map::VERTICES + b; };
    for (unsigned int p = 0; p < 125; ++p) {
        unsigned int const steps[3] = {1u << (p / 25), 1u << (p / 5 % 5), 1u << (p % 5)};
        std::fill(edges.begin(), edges.end(), 0);
        long area = 0;
        int open = 0;
        for (unsigned int i = Patterns::pattern_offset[p]; i < Patterns::pattern_offset[p + 1]; i += 3) {
            unsigned int const t[3] = {Patterns::pattern[i], Patterns::pattern[i + 1], Patterns::pattern[i + 2]};
            long const a = twiceArea(t[0], t[1], t[2]);
            // Positive areas that add up to the sector's area leave no room for an overlap to
            // cancel out a gap.
            ASSERT_GT(a, 0) << "pattern " << p << " winds a triangle the other way";
            area += a;
            for (unsigned int j = 0; j < 3; ++j) {
                unsigned int const from = t[j], to = t[(j + 1) % 3];
                // An edge that meets its reverse is closed and removed; otherwise it waits in the
                // table. The running total of waiting edges is kept in open.
                if (edges[at(to, from)] > 0) {
                    --edges[at(to, from)];
                    --open;
                } else {
                    ++edges[at(from, to)];
                    ++open;
                }
            }
        }
        EXPECT_EQ(area, 2l * 1024) << p;
        int borderEdges = 0;
        for (unsigned int k = 0; k < 3; ++k)
            for (unsigned int i = 0; i < 32; i += steps[k]) {
                unsigned int const a = grid.borderLines[k][i], b = grid.borderLines[k][i + steps[k]];
                // A border step belongs to one triangle, so exactly one direction of it must be
                // left over.
                EXPECT_EQ(edges[at(a, b)] + edges[at(b, a)], 1) << "pattern " << p << " border " << k << " at " << i;
                ++borderEdges;
            }
        // The leftover edges are as many as the border steps, so no edge inside the sector is
        // unmatched; a mismatch there would show as a crack.
        EXPECT_EQ(open, borderEdges) << p;
    }
}

TEST_F(IndexPatterns, RefusesBorderValuesWithoutAStep)
{
    // A refused call must append nothing, since pattern numbers depend on the position of each
    // offset in the table.
    auto const offsets = Patterns::pattern_offset.size();
    auto const indices = Patterns::pattern.size();
    for (unsigned int bad : {0u, 1u, 3u, 34u}) {
        try {
            Patterns::makePattern(32, bad, 32);
            ADD_FAILURE() << bad;
        } catch (CException* e) {
            EXPECT_STREQ(e->message, "bad pattern-creation");
            delete e;
        }
    }
    EXPECT_EQ(Patterns::pattern_offset.size(), offsets);
    EXPECT_EQ(Patterns::pattern.size(), indices);
}

// Holds just the two members that getPattern needs to read.
struct PatternedSector {
    unsigned int level;
    unsigned int neighborLevels[3];
};

TEST_F(IndexPatterns, PatternFollowsTheNeighboursLevels)
{
    struct Case {
        PatternedSector sector;
        unsigned int pattern;
    } const cases[] = {
        {{3, {3, 3, 3}}, 0},  {{3, {3, 5, 3}}, 10}, {{3, {3, 3, 10}}, 4},
        {{0, {1, 2, 3}}, 38}, {{2, {6, 6, 6}}, 124},
        {{5, {4, 5, 5}}, 100},  // a finer neighbour wraps round as unsigned and counts as 4
    };
    // Each digit is the neighbour's level minus the sector's, capped at 4. Level 0 with neighbours
    // 1, 2 and 3 gives 1 * 25 + 2 * 5 + 3 = 38, and a difference of 7 on the last border counts as
    // 4.
    for (Case const& c : cases)
        EXPECT_EQ(Patterns::getPattern(c.sector), c.pattern);
}

}  // namespace

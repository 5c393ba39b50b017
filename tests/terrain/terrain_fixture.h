// Planets without rendering, built as the client builds them, and the checks
// that walk their sector trees.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "include/structure/fractal_bare_module.h"
#include "include/structure/fractal_sphere_map.h"

namespace TerrainTest {

using Planet = CSphereMap<CFractalBareModule>;
using Sector = Planet::Sector;
using Point = CFractalPoint<double>;
using Data = CFractalData<double>;

inline constexpr double RADIUS = 400000;
inline constexpr double HEIGHT_RANGE = 8000;
inline constexpr unsigned int DEPTH = 13;

// The client's planet: heights of radius -+ half the range, ground 0 .. 2v^2
// (v = 0.6), growth 0 .. 1, weight 0.08.
inline void buildPlanet(Planet& planet, char const* name, unsigned int depth = DEPTH)
{
    Data const min(RADIUS - HEIGHT_RANGE / 2, 0, 0);
    Data const max(RADIUS + HEIGHT_RANGE / 2, 1, 2 * 0.6 * 0.6);
    planet.build(min, max, Data(0.08), depth, name);
}

inline bool samePoint(Point const& a, Point const& b, bool withGround)
{
    return std::memcmp(a.position, b.position, sizeof a.position) == 0 &&
           std::memcmp(a.normal, b.normal, sizeof a.normal) == 0 && a.data.height == b.data.height &&
           a.data.growth == b.data.growth && (!withGround || a.data.ground == b.data.ground);
}

// Every sector of the planet, roots first, depth first below each.
inline void forEachSector(Planet& planet, std::function<void(Sector&)> const& f)
{
    std::function<void(Sector&)> walk = [&](Sector& s) {
        f(s);
        if (s.hasChildren)
            for (Sector* c : s.children)
                walk(*c);
    };
    for (Sector& root : planet.roots)
        walk(root);
}

// The 12 points where the roots meet in fives. Each root draws its own
// ground value there, so only the ground may differ at them.
inline bool isRootCorner(Planet const& planet, Point const& p)
{
    for (Sector const& root : planet.roots)
        for (unsigned int k = 0; k < 3; ++k)
            if (std::memcmp(root.getCorner(k).position, p.position, sizeof p.position) == 0)
                return true;
    return false;
}

// Walks every shared border of linked sectors; the number of borders walked.
inline unsigned int expectNoSeams(Planet& planet)
{
    unsigned int borders = 0;
    forEachSector(planet, [&](Sector& s) {
        for (unsigned int k = 0; k < 3; ++k) {
            auto const n = s.neighbors[k];
            if (!n.sector)
                continue;
            ++borders;
            EXPECT_EQ(n.sector->neighbors[n.number].sector, &s) << s.name.c_str();
            EXPECT_EQ(n.sector->level, s.level);
            for (unsigned int i = 0; i <= 32; ++i) {
                Point const& a = s.borderPoint(k, i);
                Point const& b = n.sector->borderPoint(n.number, 32 - i);
                bool const same = samePoint(a, b, false) &&
                                  (a.data.ground == b.data.ground || isRootCorner(planet, a));
                EXPECT_TRUE(same)
                    << s.name.c_str() << " border " << k << " point " << i << " against " << n.sector->name.c_str();
            }
        }
    });
    return borders;
}

}  // namespace TerrainTest

namespace TerrainTest {

// Every vertex a child inherits still equals its parent's vertex, so a
// sector meets a coarser neighbour without a crack.
inline void expectChildrenInheritExactly(Planet& planet)
{
    auto const& grid = fractalIndexMap();
    forEachSector(planet, [&](Sector& s) {
        if (!s.hasChildren)
            return;
        for (unsigned int c = 0; c < 4; ++c)
            for (auto const& r : grid.childMap) {
                Point const& mine = s.children[c]->points[r[0]];
                Point const& parents = s.points[r[1 + c]];
                bool const same = samePoint(mine, parents, false) &&
                                  (mine.data.ground == parents.data.ground || isRootCorner(planet, mine));
                EXPECT_TRUE(same)
                    << s.children[c]->name.c_str() << " vertex " << r[0];
            }
    });
}

}  // namespace TerrainTest

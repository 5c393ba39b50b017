/*
 * Exercises the generation of a planet's sector tree: root sectors are built first, then
 * requestChildren refines a sector one level down and links the new children to their neighbours.
 * The fixture gives each of its tests a newly built planet, and helpers walk the tree to compare
 * shared borders, inherited vertices and bounding spheres. Other tests drop and recreate children,
 * provoke the refusals, and pass neighbour levels down through resolve. The last two work on bare
 * sectors without a planet, to look at a single layer and at the links between neighbours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/terrain/terrain_fixture.h"

namespace {

using namespace TerrainTest;
using Link = Sector::Link;

// Refines, down to `finest`, every sector whose tree sphere comes near `target`.
void refineNear(Sector& s, double const* target, unsigned int finest)
{
    // Levels fall towards 0 as sectors get smaller, so a sector already at the finest level is
    // left without children.
    if (s.level <= finest)
        return;
    double d[3];
    VectorMath::_subtract(target, s.treeSphere.centre.xyz, d);
    // The margin of half a radius also refines sectors just beside the target, which puts sectors
    // of different levels next to each other around it.
    if (VectorMath::_length(d) > 1.5 * s.treeSphere.radius)
        return;
    // A failed ASSERT_TRUE leaves just this call: the failure is recorded and the callers go on
    // with their remaining sectors.
    ASSERT_TRUE(s.requestChildren(0));
    for (Sector* c : s.children)
        refineNear(*c, target, finest);
}

class Generation : public testing::Test {
protected:
    void SetUp() override
    {
        planet = std::make_unique<Planet>();
        buildPlanet(*planet, "Aldebrin");
    }
    // Refines around the corner where roots 0 to 4 meet and along the
    // border of roots 0 and 1.
    void refineAroundPole(unsigned int finest)
    {
        double const pole[3] = {0, RADIUS, 0};
        Point const& mid = planet->roots[0].borderPoint(2, 20);
        // Each root is offered both targets and the distance check sorts out the ones that are too
        // far away, so no list of affected roots is needed here.
        for (Sector& root : planet->roots) {
            refineNear(root, pole, finest);
            refineNear(root, mid.position, finest);
        }
    }
    std::unique_ptr<Planet> planet;
};

TEST_F(Generation, RefinedTreesHaveNoSeamsAndNoCracks)
{
    refineAroundPole(DEPTH - 4);
    unsigned int sectors = 0;
    forEachSector(*planet, [&](Sector& s) {
        ++sectors;
        EXPECT_TRUE(s.isGenerated()) << s.name.c_str();
    });
    // Guards against an empty success: had the refinement stopped early, the seam checks would
    // pass with almost nothing to compare.
    EXPECT_GT(sectors, 100u);
    EXPECT_GT(expectNoSeams(*planet), 300u);
    expectChildrenInheritExactly(*planet);
}

TEST_F(Generation, ProcessingAGeneratedSectorChangesNothing)
{
    Sector& root = planet->roots[9];
    ASSERT_TRUE(root.requestChildren(0));
    Sector& child = *root.children[1];
    // Copies, not references, since process() works on the same arrays and a reference would
    // compare a point with itself.
    Point const rootPoint = root.points[300], childPoint = child.points[300];
    EXPECT_EQ(root.process(), &root);
    EXPECT_EQ(child.process(), &child);
    EXPECT_TRUE(samePoint(root.points[300], rootPoint, true));
    EXPECT_TRUE(samePoint(child.points[300], childPoint, true));
}

TEST_F(Generation, NamesChildrenFromTheParent)
{
    Sector parent;
    parent.name = "ab";
    parent.level = 4;
    // The parent is a bare local that provides only a name and a level. It is declared before the
    // children, so it outlives them.
    Sector const child(planet.get(), link(&parent, 2), Link{}, Link{}, Link{}, 0);
    EXPECT_STREQ(child.name.c_str(), "dg2");
    EXPECT_EQ(child.level, 3u);
    parent.name = "\xfd\xfd";
    Sector const wraps(planet.get(), link(&parent, 1), Link{}, Link{}, Link{}, 0);
    // The literal is split because a hex escape takes in as many hex digits as follow; joined, the
    // final 1 would become part of the second escape. Both name bytes start at 0xfd and run past
    // 255 when shifted, yet come out as 1, so the name holds no early terminator.
    EXPECT_STREQ(wraps.name.c_str(), "\x01\x01" "1");
}

TEST_F(Generation, InteriorDoesNotDependOnTheNeighbours)
{
    Sector& root = planet->roots[3];
    ASSERT_TRUE(root.requestChildren(0));
    Sector& centre = *root.children[3];
    // The centre child took all three borders from its siblings.
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_EQ(centre.edgeFlags[k], 1);
    // The same child built a second time from the same parent, but with no neighbour to take a
    // border from.
    Sector alone(planet.get(), link(&root, 3), Link{}, Link{}, Link{}, 0);
    alone.process();
    for (unsigned int v = 0; v < 561; ++v) {
        if (fractalIndexMap().vertices[v].border != Fractal::NO_BORDER)
            continue;
        // Compares the 24 bytes of three doubles bit for bit. The interior must not depend on
        // which neighbours happened to exist, or a sector would change shape with the order in
        // which its surroundings were refined.
        EXPECT_EQ(std::memcmp(alone.points[v].position, centre.points[v].position, 24), 0) << v;
        EXPECT_EQ(alone.points[v].data.height, centre.points[v].data.height);
        EXPECT_EQ(alone.points[v].data.ground, centre.points[v].data.ground);
        EXPECT_EQ(alone.points[v].data.growth, centre.points[v].data.growth);
    }
}

TEST_F(Generation, DroppedChildrenAreDeletedAndUnhookTheirNeighbours)
{
    Sector& a = planet->roots[0];
    Sector& b = planet->roots[1];
    a.dropChildren();  // nothing to drop
    EXPECT_FALSE(a.hasChildren);
    ASSERT_TRUE(a.requestChildren(0));
    ASSERT_TRUE(b.requestChildren(0));
    // Root 0's border 2 is root 1's border 0: children 2 and 1 of root 0
    // meet children 0 and 2 of root 1 there.
    Sector* const neighbour = b.children[0];
    ASSERT_NE(neighbour->neighbors[0].sector, nullptr);
    EXPECT_EQ(neighbour->neighbors[0].sector->parent.sector, &a);
    // Dropping clears the parent's pointers at once, but the links held by other sectors are
    // checked only after deleteWaste has destroyed the dropped children.
    a.dropChildren();
    EXPECT_FALSE(a.hasChildren);
    EXPECT_EQ(a.children[0], nullptr);
    Planet::deleteWaste();
    EXPECT_EQ(neighbour->neighbors[0].sector, nullptr);
    EXPECT_EQ(neighbour->edgeFlags[0], 1);
    // Asked again, root 0 gets new children linked to root 1's.
    ASSERT_TRUE(a.requestChildren(0));
    // The seam count that follows sees each link from both its sides: 60 root borders, three links
    // between the centre child and its siblings in each of two roots (12), and two pairs across
    // the roots (4), together 76.
    EXPECT_EQ(neighbour->neighbors[0].sector->parent.sector, &a);
    // Roots, the links among each root's children, two pairs across the roots.
    EXPECT_EQ(expectNoSeams(*planet), 60u + 2 * 6 + 2 * 2);
}

TEST_F(Generation, RefusesChildrenTwiceAndBelowLevelZero)
{
    Sector& root = planet->roots[5];
    Sector dummy;
    // Any non-null child pointer is enough to provoke the refusal.
    root.children[0] = &dummy;
    try {
        root.requestChildren(0);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_STREQ(e->message, "child already defined");
        EXPECT_EQ(e->location.line, 1009u);
        // CException is thrown as a pointer, so whoever catches it has to delete it.
        delete e;
    }
    // The dummy lives on this test's stack while the planet is destroyed later with the fixture,
    // so the pointer must be gone by then.
    root.children[0] = nullptr;

    auto const shallow = std::make_unique<Planet>();
    // With depth 0 the roots are already at level 0 and have nothing below them.
    buildPlanet(*shallow, "flat", 0);
    try {
        shallow->roots[0].requestChildren(0);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_STREQ(e->message, "no children below level 0");
        delete e;
    }
    EXPECT_FALSE(shallow->roots[0].hasChildren);
}

TEST_F(Generation, ResolvePassesNeighbourLevelsDown)
{
    Sector& a = planet->roots[0];
    ASSERT_TRUE(a.requestChildren(0));
    // The state is set by hand so that resolve treats the root as refined and hands levels on to
    // its children.
    a.state = CAST_REFINED;
    for (Sector& root : planet->roots)
        root.resolve();
    // Outer children see the coarser roots across the root's borders.
    EXPECT_EQ(a.children[0]->neighborLevels[0], DEPTH);
    // Border 1 of child 0 faces the centre child, a sibling of its own level, while border 0 lies
    // on the root's edge.
    EXPECT_EQ(a.children[0]->neighborLevels[1], DEPTH - 1);
    EXPECT_EQ(a.children[3]->neighborLevels[0], DEPTH - 1);
    Sector& b = planet->roots[1];
    ASSERT_TRUE(b.requestChildren(0));
    b.state = CAST_REFINED;
    // The roots are resolved again because root 1's refinement changes what root 0's children see
    // across the shared border.
    for (Sector& root : planet->roots)
        root.resolve();
    // Now root 0's child 2 meets root 1's child 0 across its border 2.
    EXPECT_EQ(a.children[2]->neighborLevels[2], DEPTH - 1);
    EXPECT_EQ(a.children[2]->neighborLevels[0], DEPTH - 1);
}

TEST_F(Generation, TreeSpheresHoldTheirSubtrees)
{
    refineAroundPole(DEPTH - 3);
    // A sector's own sphere holds its vertices on every fourth row and
    // column; its tree sphere holds those of all its descendants.
    forEachSector(*planet, [&](Sector& s) {
        // A std::function, because the lambda calls itself. Each sector in turn acts as the
        // ancestor whose sphere must hold its whole subtree, not merely its direct children.
        std::function<void(Sector const&)> holds = [&](Sector const& d) {
            for (unsigned int y = 0; y <= 32; y += 4)
                for (unsigned int x = 0; x <= y; x += 4) {
                    double v[3];
                    VectorMath::_subtract(d.getVertex(x, y).position, s.treeSphere.centre.xyz, v);
                    EXPECT_LE(VectorMath::_length(v), s.treeSphere.radius * (1 + 1e-12)) << s.name.c_str();
                }
            if (d.hasChildren)
                for (Sector const* c : d.children)
                    holds(*c);
        };
        holds(s);
    });
}

TEST(RootLayer, CoarsestLayerMakesOneVertexPerProducedBorder)
{
    auto make = [](Sector& s) {
        // Equal seeds make the two sectors comparable: a difference in their streams can only come
        // from the skipped border.
        s.random.setSeed(42);
        double const corners[3][3] = {{0, 1000, 0}, {0, 0, 1000}, {1000, 0, 0}};
        for (unsigned int k = 0; k < 3; ++k) {
            Point& c = s.getCorner(k);
            VectorMath::_copy3(corners[k], c.position);
            CRadialNorm::get(c.position, c.normal);
            c.data.height = 1000;
        }
    };
    Sector all, skipping;
    make(all);
    make(skipping);
    skipping.edgeFlags[1] = 0;
    Data const min(900, 0, 0), max(1100, 1, 1);
    all.generateLayer(4, min, max, Data(0.5));
    skipping.generateLayer(4, min, max, Data(0.5));
    for (unsigned int k = 0; k < 3; ++k)
        for (unsigned int i = 1; i < 32; ++i) {
            // Layer 4 has a step of 2^4 = 16, so position 16 is the single new vertex on a border
            // of 32 steps. A nonzero height shows that it was made, because new sectors start at
            // zero and the lowest height allowed here is 900.
            bool const made = i == 16 && (k != 1);
            EXPECT_EQ(skipping.borderPoint(k, i).data.height != 0, made) << k << " " << i;
        }
    EXPECT_NE(all.borderPoint(1, 16).data.height, 0);
    // The skipped border took exactly the draws it would have made.
    EXPECT_EQ(all.random.getSeed(), skipping.random.getSeed());
    // Layer 5 would have a step of 32, the whole border, which leaves no vertex to make.
    try {
        all.generateLayer(5, min, max, Data(0.5));
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        delete e;
    }
}

TEST(RootSector, DestroyingUnhooksAndFreshSectorsAreZero)
{
    auto const a = std::make_unique<Sector>();
    auto b = std::make_unique<Sector>();
    for (Point const& p : a->points)
        for (unsigned int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.position[i], 0);
            EXPECT_EQ(p.normal[i], 0);
        }
    // Joins border 0 of a to border 2 of b. A flag of 0 tells generateLayer to skip that border,
    // so linking decides which side produces the shared vertices.
    a->setNeighbors(link(b.get(), 2), Link{}, Link{});
    EXPECT_EQ(b->edgeFlags[2], 0);
    b->setNeighbors(Link{}, Link{}, link(a.get(), 0));
    EXPECT_EQ(a->edgeFlags[0], 1);
    b.reset();
    EXPECT_EQ(a->neighbors[0].sector, nullptr);
    // With the neighbour gone the flag must still be 1, or nobody would produce this border.
    EXPECT_EQ(a->edgeFlags[0], 1);
}

}  // namespace

// The procedural primitives' geometry, captured without a graphics context:
// primitive kinds, vertex counts, positions, normals, texture coordinates and
// winding for the parameters the shapes take, smallest counts included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "include/image/primitive_shapes.h"

namespace {

using namespace PrimitiveShapes;
using Capture = CPrimitiveCapture;
using Vertex = Capture::Vertex;
using Vec = std::array<double, 3>;

Vec position(Vertex const& v)
{
    return {v.position[0], v.position[1], v.position[2]};
}

Vec sub(Vec const& a, Vec const& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Right-handed, so x cross y is +z: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). The sign of every
// facing test below rests on this order of operands.
Vec crossProduct(Vec const& a, Vec const& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(Vec const& a, Vec const& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(Vec const& a)
{
    return std::sqrt(dot(a, a));
}

// The triangles a primitive fills, wound as the GL winds them (every other
// strip triangle reversed, quads and polygons as fans).
std::vector<std::array<Vertex, 3>> triangles(Capture::Primitive const& p)
{
    std::vector<std::array<Vertex, 3>> out;
    auto const& v = p.vertices;
    // Line kinds fall to the default and give an empty list, which makes expectFacing fail on its
    // count instead of passing with nothing checked.
    switch (p.kind) {
    case Capture::TRIANGLES:
        // Written as i + 2 < size because the size is unsigned: size - 2 would wrap on an empty
        // list. Left-over vertices that make no whole triangle are dropped.
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            out.push_back({v[i], v[i + 1], v[i + 2]});
        break;
    case Capture::TRIANGLE_STRIP:
        // Triangle 1 of a strip comes out as (v2, v1, v3) instead of (v1, v2, v3). Without the
        // swap the normals of neighbouring triangles would point to opposite sides.
        for (size_t i = 0; i + 2 < v.size(); ++i)
            out.push_back(i % 2 ? std::array{v[i + 1], v[i], v[i + 2]} : std::array{v[i], v[i + 1], v[i + 2]});
        break;
    case Capture::QUADS:
        // Both halves share the diagonal from corner 0 to corner 2 and keep the quad's winding. A
        // quad with two equal corners still yields two triangles, one of them without area.
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
            out.push_back({v[i], v[i + 1], v[i + 2]});
            out.push_back({v[i], v[i + 2], v[i + 3]});
        }
        break;
    case Capture::POLYGON:
        // The fan starts at 1 because v[0] belongs to every triangle. One or two vertices give
        // none, which is why the tests with small counts skip the facing check.
        for (size_t i = 1; i + 1 < v.size(); ++i)
            out.push_back({v[0], v[i], v[i + 1]});
        break;
    default:
        break;
    }
    return out;
}

// Not normalised: its length is twice the triangle's area, and it points to the side from which
// the corners run counter-clockwise. Callers that need a fixed step along it must divide by the
// length.
Vec faceNormal(std::array<Vertex, 3> const& t)
{
    return crossProduct(sub(position(t[1]), position(t[0])), sub(position(t[2]), position(t[0])));
}

Vec centroid(std::array<Vertex, 3> const& t)
{
    Vec c{};
    for (Vertex const& v : t)
        for (unsigned i = 0; i < 3; ++i)
            c[i] += v.position[i] / 3;
    return c;
}

// Every triangle with an area faces away from the point m (outwards = true)
// or towards it.
void expectFacing(Capture const& c, Vec const& m, bool outwards, char const* what)
{
    unsigned checked = 0;
    for (Capture::Primitive const& p : c.primitives)
        for (auto const& t : triangles(p)) {
            Vec const n = faceNormal(t);
            // Strips that meet at a pole repeat the same point, and such a triangle has no
            // direction to test. The limit applies to twice the area, since the normal is not
            // normalised.
            if (length(n) < 1e-9)
                continue;
            ++checked;
            Vec const centre = centroid(t);
            // Positive when the normal points away from m as seen at the triangle's centre. Only
            // the sign counts, so the triangle's size does not matter. The test suits shapes whose
            // faces can all be judged from one inner point; the barbed arrow further down needs
            // insideArrow instead.
            double const facing = dot(n, sub(centre, m));
            EXPECT_GT(outwards ? facing : -facing, 0)
                << what << " at " << centre[0] << " " << centre[1] << " " << centre[2];
        }
    // Guards against passing without a check, when the capture holds no filled primitive or only
    // triangles without area.
    EXPECT_GT(checked, 0u) << what;
}

Vec const origin{0, 0, 0};

// Runs one shape into a fresh capture and also checks that its calls were well placed and its last
// primitive was ended. These are EXPECTs because gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one.
template <class Shape>
Capture capture(Shape shape)
{
    Capture c;
    shape(c);
    EXPECT_EQ(c.misplacedCalls, 0u);
    EXPECT_FALSE(c.inPrimitive);
    return c;
}

// Compares kind and vertex count of each primitive, in order; counts must be at least as long as
// kinds. A failed ASSERT here leaves only this helper, so the calling test carries on.
void expectKinds(Capture const& c, std::vector<CPrimitiveEmitter::ePrimitive> const& kinds,
                 std::vector<size_t> const& counts, char const* what)
{
    ASSERT_EQ(c.primitives.size(), kinds.size()) << what;
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(c.primitives[i].kind, kinds[i]) << what << " primitive " << i;
        EXPECT_EQ(c.primitives[i].vertices.size(), counts[i]) << what << " primitive " << i;
    }
}

// --- the hull ------------------------------------------------------------

TEST(GeoHull, StripsFromPoleToPoleForEachCount)
{
    struct Case {
        unsigned count;
        // Latitude of the last row. In the cases listed, an odd number of rows reaches the north
        // pole, and an even number stops a step short: count 6 has 3 rows at -90, 0 and 90
        // degrees, count 8 has 4 rows at -90, -45, 0 and 45.
        double topLatitude;  // degrees
    };
    float const radius = 2;
    for (Case const c : {Case{4, 0}, Case{5, 0}, Case{6, 90}, Case{7, 90}, Case{8, 45}, Case{9, 45}, Case{75, 90}}) {
        Capture const hull = capture([&](Capture& e) { geoHull(e, radius, c.count); });
        // Integer division, so an odd count has as many rows as the even one below it: 75 gives 37
        // rows and strips of 74 vertices.
        unsigned const rows = c.count / 2;
        ASSERT_EQ(hull.primitives.size(), c.count) << c.count;
        for (unsigned i = 0; i < c.count; ++i) {
            auto const& strip = hull.primitives[i];
            ASSERT_EQ(strip.kind, Capture::TRIANGLE_STRIP);
            ASSERT_EQ(strip.vertices.size(), 2 * rows) << c.count;
            for (unsigned k = 0; k < strip.vertices.size(); ++k) {
                Vertex const& v = strip.vertices[k];
                // Vertices come in pairs, one pair per row from the south up; side picks the
                // slice's first or second longitude. Vertex 39 is row 19, second longitude.
                unsigned const j = k / 2, side = k % 2;
                Vec const p = position(v);
                EXPECT_NEAR(length(p), radius, 1e-5) << c.count;
                Vec const n{v.normal[0], v.normal[1], v.normal[2]};
                EXPECT_NEAR(length(n), 1, 1e-6) << c.count;
                // With a unit normal and a point at distance radius, the dot product reaches
                // radius only if both have the same direction. This checks direction and sign at
                // once.
                EXPECT_NEAR(dot(n, p), radius, 1e-5) << "outward, count " << c.count;
                ASSERT_EQ(v.texCoordSize, 2);
                // s falls as the slices advance, from 1 on slice 0's first edge to 0 on the last
                // slice's second. Slice i's second edge has the same s as slice i + 1's first, so
                // the texture joins without a gap.
                EXPECT_FLOAT_EQ(v.texCoord[0], 1 - static_cast<float>(i + side) / c.count);
                // The divisor is at least 1, as the smallest count here, 4, has two rows. t is 1
                // on the last row even where that row is not the pole.
                EXPECT_NEAR(v.texCoord[1], static_cast<double>(j) / (rows - 1), 1e-7) << "t in real arithmetic";
            }
            Vec const south = position(strip.vertices.front());
            EXPECT_NEAR(south[2], -radius, 1e-6) << c.count;
            // Rounding can put the ratio slightly beyond 1, where asin returns NaN; the clamp
            // keeps the pole at 90 degrees.
            double const top = std::asin(std::clamp(strip.vertices.back().position[2] / radius, -1.0, 1.0)) * 180 / PI;
            EXPECT_NEAR(top, c.topLatitude, 1e-3) << c.count;
        }
        expectFacing(hull, origin, true, "hull");
    }
}

TEST(GeoHull, ClientHullLongitudesAndRows)
{
    // 75 slices of 4.8 degrees from 90 degrees round, rows every 5 degrees.
    Capture const hull = capture([](Capture& e) { geoHull(e, 10, 75); });
    Vertex const& v = hull.primitives[1].vertices[2 * 19 + 1];  // slice 1, row 19, second longitude
    double const longitude = std::atan2(v.position[1], v.position[0]) * 180 / PI;
    // The second edge of slice 1 is two steps on from the start: 90 + 9.6 = 99.6 degrees, still
    // inside atan2's range of -180 to 180. Row 19 lies at -90 + 19 * 5 = 5 degrees.
    EXPECT_NEAR(longitude, 90 + 2 * 4.8, 1e-4);
    EXPECT_NEAR(std::asin(v.position[2] / 10) * 180 / PI, 5, 1e-4);
}

TEST(GeoHull, CountsBelowFourAndNoRadiusEmitNothing)
{
    // Counts 2 and 3 would have a single row, for which the t divisor rows - 1 is zero, and 0 and
    // 1 would have none.
    for (unsigned count : {0u, 1u, 2u, 3u})
        EXPECT_TRUE(capture([&](Capture& e) { geoHull(e, 1, count); }).primitives.empty()) << count;
    EXPECT_TRUE(capture([](Capture& e) { geoHull(e, 0, 75); }).primitives.empty());
}

// --- the cube spheres ----------------------------------------------------

struct SphereKind {
    char const* name;
    void (*shape)(CPrimitiveEmitter&, float, unsigned int);
    // Components per texture coordinate; 0 means that the shape must make no texture coordinate
    // calls at all.
    unsigned char texCoordSize;
};

SphereKind const sphereKinds[] = {
    {"sphere", sphere, 0}, {"cube-coordinate sphere", cubeCoordSphere, 3}, {"texture sphere", textureSphere, 2}};

TEST(CubeSpheres, SixFacesOfCellsPushedOntoTheSphere)
{
    float const radius = 3;
    for (SphereKind const& kind : sphereKinds)
        for (unsigned count : {2u, 3u, 4u, 7u}) {
            Capture const c = capture([&](Capture& e) { kind.shape(e, radius, count); });
            // count is the number of points along a face's edge, so there is one cell fewer. Count
            // 4 has 3 * 3 cells on each of 6 faces, with 4 vertices each: 216.
            unsigned const k = count - 1;
            expectKinds(c, {Capture::QUADS}, {24u * k * k}, kind.name);
            // One normal call per vertex: none may be left to carry over from the vertex before.
            EXPECT_EQ(c.normalCalls, 24u * k * k);
            EXPECT_EQ(c.texCoordCalls, kind.texCoordSize ? 24u * k * k : 0u) << kind.name;
            for (Vertex const& v : c.primitives[0].vertices) {
                Vec const p = position(v);
                EXPECT_NEAR(length(p), radius, 1e-5) << kind.name;
                for (unsigned i = 0; i < 3; ++i)
                    EXPECT_NEAR(v.normal[i] * radius, p[i], 1e-5) << kind.name;
                if (kind.texCoordSize == 3) {
                    // Compared exactly, not within a tolerance: the cube map is looked up with the
                    // very direction that serves as the normal.
                    for (unsigned i = 0; i < 3; ++i)
                        EXPECT_EQ(v.texCoord[i], v.normal[i]);
                }
            }
            expectFacing(c, origin, true, kind.name);
        }
}

TEST(CubeSpheres, CountTwoGivesTheCubeCornersOnTheSphere)
{
    Capture const c = capture([](Capture& e) { sphere(e, 1, 2); });
    ASSERT_EQ(c.primitives[0].vertices.size(), 24u);
    // A cube corner (1, 1, 1) has length sqrt(3), so pushed onto the unit sphere each component is
    // about 0.577. With count 2 a face has only its corners, so this holds for all 24 vertices.
    double const corner = 1 / std::sqrt(3.0);
    for (Vertex const& v : c.primitives[0].vertices)
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_NEAR(std::fabs(v.position[i]), corner, 1e-6);
}

TEST(CubeSpheres, CountsBelowTwoEmitNothing)
{
    // A single point per edge spans no cell, and for count 0 the unsigned count - 1 would wrap to
    // a huge number.
    for (SphereKind const& kind : sphereKinds)
        for (unsigned count : {0u, 1u})
            EXPECT_TRUE(capture([&](Capture& e) { kind.shape(e, 1, count); }).primitives.empty()) << kind.name;
}

TEST(CubeSpheres, TextureSphereLongitudeLatitudeAndSeam)
{
    // count 4: the middle column of the z faces straddles x = 0, and on +z
    // that is the seam s = 0 / 1.
    Capture const c = capture([](Capture& e) { textureSphere(e, 1, 4); });
    auto const& v = c.primitives[0].vertices;
    unsigned straddling = 0;
    for (size_t q = 0; q < v.size(); q += 4) {
        // Start values outside the range of s, so that the first corner replaces both.
        float low = 2, high = -1;
        bool sideFace = true;
        for (size_t i = q; i < q + 4; ++i) {
            // The normal's y is the sine of the latitude, so t is 0 at the south pole, 0.5 on the
            // equator and 1 at the north pole.
            EXPECT_NEAR(std::sin((v[i].texCoord[1] - 0.5) * PI), v[i].normal[1], 1e-6) << "t follows latitude";
            low = std::min(low, v[i].texCoord[0]);
            high = std::max(high, v[i].texCoord[0]);
            // One corner near the y axis rules the whole quad out: a direction like (1/3, 1, 1/3)
            // fails, as 1 is not below 2/3. Around the poles the longitude turns quickly or is
            // undefined, so the limit on the s range below would mean nothing there.
            sideFace = sideFace && std::fabs(v[i].normal[1]) < std::fabs(v[i].normal[0]) + std::fabs(v[i].normal[2]);
        }
        // Corners at s = 0.95 and 0.05 would draw nearly the whole texture backwards across one
        // cell. The shape has to carry on past 1 instead, giving 0.95 and 1.05.
        if (sideFace) {
            EXPECT_LT(high - low, 0.5f) << "quad " << q / 4 << " wraps across the texture";
        }
        if (sideFace && high > 1) {
            ++straddling;
            // All four corners must lie on the same side of the jump. A cell from x = -1/3 to 1/3
            // at z = 1 reaches about 18.4 degrees, or 0.051 turns, to either side, so its s runs
            // from about 0.949 to 1.051.
            EXPECT_GE(low, 0.75f);
        }
    }
    EXPECT_EQ(straddling, 3u);  // the three cells of the middle column on +z
    // s: from +z towards +x in turns (count 3 has points on the equator).
    Capture const odd = capture([](Capture& e) { textureSphere(e, 1, 3); });
    unsigned seen = 0;
    for (Vertex const& p : odd.primitives[0].vertices) {
        if (std::fabs(p.normal[1]) > 1e-6)
            continue;
        bool const onX = std::fabs(p.normal[2]) < 1e-6, onZ = std::fabs(p.normal[0]) < 1e-6;
        // -1 marks a point to leave out: equator points off the axes, and +z itself, where both 0
        // and 1 are right.
        double const expected = onX ? (p.normal[0] > 0 ? 0.25 : 0.75) : onZ && p.normal[2] < 0 ? 0.5 : -1;
        if (expected >= 0) {
            ++seen;
            EXPECT_NEAR(p.texCoord[0], expected, 1e-6);
        }
    }
    // Fails if no point lay on the equator's axes, as the loop would then have compared nothing.
    EXPECT_GT(seen, 0u);
}

TEST(SphereSide, TheUpperFaceAsTriangles)
{
    float const radius = 2;
    for (unsigned count : {2u, 3u, 5u}) {
        Capture const c = capture([&](Capture& e) { sphereSide(e, radius, count); });
        unsigned const k = count - 1;
        // One face only, with two separate triangles per cell: count 5 gives 4 * 4 cells and 96
        // vertices.
        expectKinds(c, {Capture::TRIANGLES}, {6u * k * k}, "side");
        float highest = 0;
        for (Vertex const& v : c.primitives[0].vertices) {
            EXPECT_NEAR(length(position(v)), radius, 1e-5);
            EXPECT_GT(v.position[1], 0);
            EXPECT_EQ(v.texCoordSize, 2);
            highest = std::max({highest, v.texCoord[0], v.texCoord[1]});
        }
        // The coordinates are divided by count, not by the number of cells, so they stop short of
        // 1: 0.5 for count 2 and 0.8 for count 5.
        EXPECT_FLOAT_EQ(highest, static_cast<float>(k) / count) << "ends at k / count";
        expectFacing(c, origin, true, "side");
    }
    EXPECT_TRUE(capture([](Capture& e) { sphereSide(e, 1, 1); }).primitives.empty());
}

// --- circles, cylinders, cones, arrows -------------------------------------

TEST(Circles, PointsOnTheRadiusAroundTheAxis)
{
    float const radius = 1.5f;
    for (unsigned char axis = 0; axis < 3; ++axis)
        for (unsigned count : {1u, 3u, 12u}) {
            // Count 1 is a valid loop of one point here; only count 0 or an axis above 2 emits
            // nothing, as the last two checks show.
            Capture const c = capture([&](Capture& e) { circle(e, radius, count, axis); });
            expectKinds(c, {Capture::LINE_LOOP}, {count}, "circle");
            for (Vertex const& v : c.primitives[0].vertices) {
                EXPECT_EQ(v.position[axis], 0);
                EXPECT_NEAR(length(position(v)), radius, 1e-6);
            }
            Vertex const& first = c.primitives[0].vertices[0];
            // The cosine goes to the axis before the chosen one, cyclically: z for axis 0, x for
            // axis 1 and y for axis 2.
            EXPECT_NEAR(first.position[(axis + 2) % 3], radius, 1e-6) << "angle 0: the cosine component";
        }
    EXPECT_TRUE(capture([](Capture& e) { circle(e, 1, 0, 0); }).primitives.empty());
    EXPECT_TRUE(capture([](Capture& e) { circle(e, 1, 8, 3); }).primitives.empty());
}

TEST(Circles, FilledCircleAndGeoSphere)
{
    for (unsigned count : {1u, 3u, 16u}) {
        Capture const filled = capture([&](Capture& e) { filledCircle(e, 2, count); });
        expectKinds(filled, {Capture::POLYGON}, {count}, "filled");
        for (Vertex const& v : filled.primitives[0].vertices) {
            EXPECT_EQ(v.position[2], 0);
            EXPECT_NEAR(length(position(v)), 2, 1e-6);
        }
        Capture const geo = capture([&](Capture& e) { geoSphere(e, 2, count); });
        expectKinds(geo, {Capture::LINE_LOOP, Capture::LINE_LOOP, Capture::LINE_LOOP}, {count, count, count}, "geo");
        for (unsigned loop = 0; loop < 3; ++loop)
            for (Vertex const& v : geo.primitives[loop].vertices) {
                // The first loop is given with two coordinates and the other two with three. The
                // length below reads all three, so z must be 0 for the first.
                EXPECT_EQ(v.positionSize, loop == 0 ? 2 : 3);
                EXPECT_NEAR(length(position(v)), 2, 1e-6);
            }
    }
    // Counter-clockwise seen from +z.
    Capture const filled = capture([](Capture& e) { filledCircle(e, 1, 8); });
    EXPECT_GT(faceNormal(triangles(filled.primitives[0])[0])[2], 0);
    EXPECT_TRUE(capture([](Capture& e) { filledCircle(e, 1, 0); }).primitives.empty());
    EXPECT_TRUE(capture([](Capture& e) { geoSphere(e, 1, 0); }).primitives.empty());
}

TEST(Cylinders, CapsAndSidesWithoutNormals)
{
    float const y0 = -1, y1 = 2, radius = 0.5f;
    for (unsigned count : {1u, 3u, 8u}) {
        Capture const c = capture([&](Capture& e) { cylinder(e, y0, y1, radius, count); });
        // The cap at y0 comes first, then the cap at y1, then one separate quad per side. Nothing
        // is shared between quads, hence 4 * count vertices.
        expectKinds(c, {Capture::POLYGON, Capture::POLYGON, Capture::QUADS}, {count, count, 4u * count}, "cylinder");
        EXPECT_EQ(c.normalCalls, 0u);
        for (unsigned p = 0; p < 3; ++p)
            for (Vertex const& v : c.primitives[p].vertices) {
                EXPECT_NEAR(std::hypot(v.position[0], v.position[2]), radius, 1e-6);
                if (p < 2) {
                    EXPECT_EQ(v.position[1], p == 0 ? y0 : y1);
                }
            }
        // With one point per round no triangle has an area, and expectFacing would fail for having
        // checked none.
        if (count >= 3)
            // The angles run from +x towards +z, so with y0 below y1 the
            // caps and sides all face the inside, consistently.
            expectFacing(c, Vec{0, (y0 + y1) / 2, 0}, false, "cylinder inside");
    }

    for (unsigned count : {1u, 4u, 9u}) {
        // The radius comes before the two heights here, but after them in cylinder; all are
        // floats, so the compiler does not catch a swap.
        Capture const side = capture([&](Capture& e) { cylinderSide(e, radius, y0, y1, count); });
        // One pair more than there are sides: the first longitude is repeated at the end with s =
        // 1, where the start has s = 0. Count 4 gives 10 vertices.
        expectKinds(side, {Capture::TRIANGLE_STRIP}, {2u * (count + 1)}, "side");
        EXPECT_EQ(side.normalCalls, 0u);
        auto const& v = side.primitives[0].vertices;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].position[1], i % 2 ? y1 : y0);
            // The integer division i / 2 is intended: both vertices of a pair share one s, the
            // lower with t = 0 and the upper with t = 1.
            EXPECT_FLOAT_EQ(v[i].texCoord[0], static_cast<float>(i / 2) / count);
            EXPECT_EQ(v[i].texCoord[1], i % 2 ? 1 : 0);
        }
        EXPECT_NEAR(v[0].position[2], -radius, 1e-6) << "starts at -90 degrees";
        EXPECT_NEAR(v.back().position[2], -radius, 1e-6) << "closes the round";
    }
    EXPECT_TRUE(capture([](Capture& e) { cylinder(e, 0, 1, 1, 0); }).primitives.empty());
    EXPECT_TRUE(capture([](Capture& e) { cylinderSide(e, 1, 0, 1, 0); }).primitives.empty());
}

TEST(ConeSegment, FarThenNearOverTheTurns)
{
    float const opening = 0.5f, near = 1, far = 4;
    for (unsigned count : {2u, 5u}) {
        Capture const c = capture([&](Capture& e) { coneSegment(e, opening, near, far, 0.25f, 0.75f, count); });
        // count is the number of directions, both ends included, so count 2 is just the turns 0.25
        // and 0.75. A single direction makes no strip and emits nothing.
        expectKinds(c, {Capture::TRIANGLE_STRIP}, {2u * count}, "cone");
        auto const& v = c.primitives[0].vertices;
        for (size_t i = 0; i < v.size(); ++i) {
            // near and far are distances from the apex at the origin, measured along the slanted
            // side and not along the x axis.
            double const d = i % 2 ? near : far;
            EXPECT_NEAR(length(position(v[i])), d, 1e-5);
            EXPECT_NEAR(v[i].position[0], d * std::cos(PI / 4), 1e-5) << "at 45 degrees to x";
        }
        // First turn a quarter (+z), last three quarters (-z).
        EXPECT_NEAR(v.front().position[2], far * std::sin(PI / 4), 1e-5);
        // The strip has an even number of vertices, so its last index is odd and belongs to the
        // near distance.
        EXPECT_NEAR(v.back().position[2], -near * std::sin(PI / 4), 1e-5);
    }
    EXPECT_TRUE(capture([](Capture& e) { coneSegment(e, 1, 1, 2, 0, 1, 1); }).primitives.empty());
}

TEST(Arrow, ShaftAndConeHeadOnEachAxis)
{
    float const shaft = 5, head = 0.5f;
    for (unsigned char axis = 0; axis < 3; ++axis)
        for (unsigned count : {1u, 3u, 8u}) {
            Capture const c = capture([&](Capture& e) { arrow(e, shaft, head, count, axis); });
            // Each step round the head adds two triangles: three vertices of the slanted side
            // starting at the tip, then three of the base starting at its centre.
            expectKinds(c, {Capture::LINES, Capture::TRIANGLES}, {2u, 6u * count}, "arrow");
            EXPECT_EQ(c.primitives[0].vertices[1].position[axis], shaft);
            auto const& t = c.primitives[1].vertices;
            Vec middle{0, 0, 0};
            // Halfway along the head, and so inside it: the tip is at 5 and the base at 4, the
            // middle at 4.5.
            middle[axis] = shaft - head;
            for (size_t i = 0; i < t.size(); i += 6) {
                EXPECT_EQ(t[i].position[axis], shaft) << "tip";
                EXPECT_EQ(t[i + 3].position[axis], shaft - 2 * head) << "base centre";
                // The four rim points of a step, two in each triangle. They lie in the base plane
                // at distance head from the axis, so by Pythagoras the squared distance from the
                // origin is 16 + 0.25 = 16.25.
                for (size_t k : {i + 1, i + 2, i + 4, i + 5}) {
                    EXPECT_EQ(t[k].position[axis], shaft - 2 * head);
                    EXPECT_NEAR(length(position(t[k])) * length(position(t[k])),
                                (shaft - 2 * head) * (shaft - 2 * head) + head * head, 1e-4);
                }
            }
            if (count >= 3)
                // Like the cylinder, the head's triangles all face its inside.
                expectFacing(c, middle, false, "arrow head inside");
        }
    EXPECT_TRUE(capture([](Capture& e) { arrow(e, 1, 1, 8, 3); }).primitives.empty());
}

// --- boxes, crosses, grids, ground ---------------------------------------

TEST(Cubes, SixFacesWithNormalsInOrder)
{
    float const size = 2;
    float const normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (bool cubeMapped : {false, true}) {
        Capture const c = capture([&](Capture& e) { cubeMapped ? textureCube(e, size) : cube(e, size); });
        expectKinds(c, {Capture::QUADS}, {24u}, "cube");
        auto const& v = c.primitives[0].vertices;
        for (unsigned f = 0; f < 6; ++f) {
            Vec const n{normals[f][0], normals[f][1], normals[f][2]};
            for (unsigned i = 0; i < 4; ++i) {
                Vertex const& corner = v[4 * f + i];
                for (unsigned a = 0; a < 3; ++a) {
                    EXPECT_EQ(corner.normal[a], normals[f][a]);
                    // Each coordinate is plus or minus half the size, so the vertex is a cube
                    // corner; the dot product below then ties it to its own face.
                    EXPECT_EQ(std::fabs(corner.position[a]), size / 2);
                }
                EXPECT_EQ(dot(position(corner), n), size / 2) << "on face " << f;
                if (cubeMapped) {
                    EXPECT_EQ(corner.texCoordSize, 3);
                    // The cube map coordinates grow with the cube: for size 2 the corners are at 1
                    // and the coordinates at 2. Only their direction selects the texel.
                    for (unsigned a = 0; a < 3; ++a)
                        EXPECT_EQ(corner.texCoord[a], 2 * corner.position[a]);
                } else {
                    float const texture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    EXPECT_EQ(corner.texCoord[0], texture[i][0]);
                    EXPECT_EQ(corner.texCoord[1], texture[i][1]);
                }
            }
        }
        expectFacing(c, origin, true, "cube");
    }
}

TEST(SkyBox, SidesAndTopForViewingFromInside)
{
    Capture const sides = capture(skyBoxSides);
    expectKinds(sides, {Capture::QUADS}, {16u}, "sides");
    Capture const top = capture(skyBoxTop);
    expectKinds(top, {Capture::QUADS}, {4u}, "top");
    EXPECT_EQ(sides.normalCalls + top.normalCalls, 0u);
    // Faces in the order z = +1, z = -1, x = +1, x = -1.
    int const axis[4] = {2, 2, 0, 0};
    double const sign[4] = {1, -1, 1, -1};
    for (unsigned f = 0; f < 4; ++f)
        for (unsigned i = 0; i < 4; ++i) {
            Vertex const& v = sides.primitives[0].vertices[4 * f + i];
            EXPECT_EQ(v.position[axis[f]], sign[f]);
            // The sides stop at t = 0.98 along their upper edge, and the top face is inset in a
            // similar way, so neither samples the texture's border there.
            EXPECT_FLOAT_EQ(v.texCoord[1], v.position[1] > 0 ? 0.98f : 0);
        }
    // s on z = +1 falls from 1 at x = -1 to 0 at x = +1.
    for (unsigned i = 0; i < 4; ++i) {
        Vertex const& v = sides.primitives[0].vertices[i];
        EXPECT_EQ(v.texCoord[0], v.position[0] < 0 ? 1 : 0);
    }
    for (Vertex const& v : top.primitives[0].vertices) {
        EXPECT_EQ(v.position[1], 1);
        EXPECT_FLOAT_EQ(v.texCoord[0], v.position[0] < 0 ? 0.01f : 0.99f);
        EXPECT_FLOAT_EQ(v.texCoord[1], v.position[2] < 0 ? 0.01f : 0.999f);
    }
    // From inside: every face's front looks at the centre.
    expectFacing(sides, origin, false, "sides");
    expectFacing(top, origin, false, "top");
}

// The distinct undirected segments that line primitives draw.
std::set<std::pair<Vec, Vec>> segments(Capture const& c)
{
    // Sharing an edge between primitives does not raise the count, since the set keeps it once.
    // Points are matched exactly, so the values looked up must come from the same arithmetic as
    // the shape's.
    std::set<std::pair<Vec, Vec>> out;
    auto const add = [&](Vertex const& a, Vertex const& b) {
        Vec const p = position(a), q = position(b);
        // The end points are put in lexicographic order, so a segment is the same whichever way it
        // was drawn. Lookups in the set have to order their pairs in the same way.
        out.insert(p < q ? std::pair{p, q} : std::pair{q, p});
    };
    for (Capture::Primitive const& p : c.primitives) {
        auto const& v = p.vertices;
        if (p.kind == Capture::LINES)
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                add(v[i], v[i + 1]);
        else
            for (size_t i = 0; i + 1 < v.size(); ++i)
                add(v[i], v[i + 1]);
        // A loop also joins its last point to the first. With two points that would only be the
        // same segment again.
        if (p.kind == Capture::LINE_LOOP && v.size() > 2)
            add(v.back(), v.front());
    }
    return out;
}

TEST(WireShapes, EdgesOfBoxAndOctahedron)
{
    float const size = 2;
    Capture const box = capture([&](Capture& e) { wireBox(e, size); });
    expectKinds(box, {Capture::LINE_LOOP, Capture::LINES}, {8u, 8u}, "box");
    auto const boxEdges = segments(box);
    EXPECT_EQ(boxEdges.size(), 12u);
    for (auto const& [a, b] : boxEdges) {
        EXPECT_DOUBLE_EQ(length(sub(a, b)), size) << "an edge, not a diagonal";
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(std::fabs(a[i]), size / 2);
    }

    Capture const octahedron = capture([&](Capture& e) { wireEightSided(e, size); });
    expectKinds(octahedron, {Capture::LINE_STRIP, Capture::LINES}, {5u, 16u}, "octahedron");
    auto const edges = segments(octahedron);
    // The strip's 5 points give 4 segments and the 16 line vertices 8 more, again without a
    // repeat.
    EXPECT_EQ(edges.size(), 12u);
    for (auto const& [a, b] : edges) {
        EXPECT_DOUBLE_EQ(length(a), size);
        // Neighbouring corners lie on different axes, so their dot product is 0; for opposite
        // corners it would be -4.
        EXPECT_DOUBLE_EQ(dot(a, b), 0) << "adjacent corners only";
    }
}

TEST(WireShapes, CrossesAndDepthArrow)
{
    float const size = 4;
    Capture const simple = capture([&](Capture& e) { simpleCross(e, size); });
    expectKinds(simple, {Capture::LINES}, {6u}, "simple");
    for (auto const& [a, b] : segments(simple))
        EXPECT_DOUBLE_EQ(length(sub(a, b)), size);

    // Six half-axis segments from size / 2 to size and four wire triangles.
    Capture const full = capture([&](Capture& e) { cross(e, size); });
    expectKinds(full, {Capture::LINES}, {36u}, "cross");
    auto const crossSegments = segments(full);
    // 6 half-axis segments and 4 triangles of 3 edges, all distinct.
    EXPECT_EQ(crossSegments.size(), 18u);
    double const h = size / 2, w = size / 4;
    for (unsigned axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            Vec inner{0, 0, 0}, outer{0, 0, 0};
            inner[axis] = sign * h;
            outer[axis] = sign * size;
            EXPECT_EQ(crossSegments.count(inner < outer ? std::pair{inner, outer} : std::pair{outer, inner}), 1u);
        }
    // Corners in drawing order, with h = 2 and w = 1 for size 4. The loop below pairs each corner
    // with the next, and the modulo closes the triangle.
    std::vector<std::array<Vec, 3>> const wires = {{Vec{h, 0, 0}, Vec{0, 0, h}, Vec{h, 0, h}},
                                                   {Vec{-h, 0, 0}, Vec{0, 0, -h}, Vec{-h, 0, -h}},
                                                   {Vec{w, h, -w}, Vec{w, -h, -w}, Vec{h, 0, -h}},
                                                   {Vec{-w, h, w}, Vec{-w, -h, w}, Vec{-h, 0, h}}};
    for (auto const& t : wires)
        for (unsigned i = 0; i < 3; ++i) {
            Vec const a = t[i], b = t[(i + 1) % 3];
            EXPECT_EQ(crossSegments.count(a < b ? std::pair{a, b} : std::pair{b, a}), 1u);
        }

    Capture const wired = capture([](Capture& e) { wiredDepthArrow(e, 1, 10); });
    expectKinds(wired, {Capture::LINES}, {56u}, "wired arrow");
    double reach = 0, tip = 0;
    for (Vertex const& v : wired.primitives[0].vertices) {
        reach = std::max(reach, std::fabs(v.position[0]));
        tip = std::max(tip, v.position[2]);
    }
    // The barbs reach three times the half width of 1, and the tip lies at the full length: the
    // same outline that insideArrow describes.
    EXPECT_EQ(reach, 3);
    EXPECT_EQ(tip, 10);
}

// Inside the solid arrow of half width 1 and length 10: the bar, or a barb.
bool insideArrow(Vec const& p)
{
    // All comparisons are strict, so a point on the surface counts as outside. The caller
    // therefore steps off the surface before asking.
    if (std::fabs(p[1]) >= 1)
        return false;
    double const x = std::fabs(p[0]), z = p[2];
    if (x < 1)
        return z > 0 && z < 10;
    // The barb: foot (1, 7.5), back (3, 4.6), front (3, 7.1), end (1, 10).
    if (x >= 3)
        return false;
    double const f = (x - 1) / 2;
    // Both edges of the barb slope back by 2.9 from x = 1 to x = 3, so its depth stays 2.5. At x =
    // 2, f is 0.5 and the barb runs from z = 6.05 to 8.55.
    double const low = 7.5 + (4.6 - 7.5) * f, high = 10 + (7.1 - 10) * f;
    return z > low && z < high;
}

TEST(SolidShapes, MassiveDepthArrowAndCappedCursorFaceOutwards)
{
    Capture const solid = capture([](Capture& e) { massiveDepthArrow(e, 1, 10); });
    ASSERT_EQ(solid.primitives.size(), 1u);
    EXPECT_EQ(solid.primitives[0].kind, Capture::QUADS);
    EXPECT_EQ(solid.primitives[0].vertices.size(), 4u * 15);
    for (Capture::Primitive const& p : solid.primitives)
        for (auto const& t : triangles(p)) {
            Vec const n = faceNormal(t);
            if (length(n) < 1e-9)
                continue;
            Vec const c = centroid(t);
            // Scales the unnormalised normal to a step of 0.001, whatever the triangle's area.
            // Just behind each face there must be solid and just before it none, which places the
            // face on the surface as well as checking its direction, even though the arrow is not
            // convex.
            double const e = 1e-3 / length(n);
            EXPECT_TRUE(insideArrow({c[0] - e * n[0], c[1] - e * n[1], c[2] - e * n[2]}))
                << "behind " << c[0] << " " << c[1] << " " << c[2];
            EXPECT_FALSE(insideArrow({c[0] + e * n[0], c[1] + e * n[1], c[2] + e * n[2]}))
                << "before " << c[0] << " " << c[1] << " " << c[2];
        }

    Capture const cursor = capture([](Capture& e) { cappedCursor(e, 3, 0.5f); });
    ASSERT_EQ(cursor.primitives.size(), 6u);
    for (Capture::Primitive const& p : cursor.primitives) {
        EXPECT_EQ(p.kind, Capture::QUADS);
        ASSERT_EQ(p.vertices.size(), 4u);
        // The absolute coordinates of every corner add up to 3 + 0.5, so all of them lie on one
        // octahedron round the origin. That keeps the origin a valid inner point for the facing
        // check.
        for (Vertex const& v : p.vertices)
            EXPECT_DOUBLE_EQ(std::fabs(v.position[0]) + std::fabs(v.position[1]) + std::fabs(v.position[2]), 3.5);
    }
    expectFacing(cursor, origin, true, "cursor");
}

TEST(Grids, LineCountsAndCentredCoordinates)
{
    // Grid size along each axis, the expected vertex count, and the largest |x| of the frame in
    // the plane y = 0.
    struct Case {
        unsigned x, y, z;
        size_t vertices;
        double frame;
    };
    // Dashes 2 per 0.2 of each inner line but the middle one, the frame (8),
    // the axes (6, 6 and 10) and a square (8) per inner y step but the middle.
    for (Case const c : {Case{4, 4, 4, 2 * 20 * 2 + 2 * 20 * 2 + 8 + 22 + 2 * 8, 2},
                         Case{3, 2, 5, 1 * 25 * 2 + 3 * 15 * 2 + 8 + 22, 1.5}, Case{1, 1, 1, 30, 0.5},
                         Case{0, 0, 0, 30, 0}}) {
        // The case 3, 2, 5 worked through: one line of 25 dashes and three of 15 give 50 + 90
        // vertices, the frame and axes 30, and no square is left for y = 2, so 170. With 1, 1, 1
        // or 0, 0, 0 just those 30 remain.
        Capture const g = capture([&](Capture& e) { grid(e, c.x, c.y, c.z); });
        expectKinds(g, {Capture::LINES}, {c.vertices}, "grid");
        double frame = 0;
        // Points beyond half the x size belong to the axis arrows and are counted as 0. For x = 4
        // the axis ends at 2.5 and is ignored, which leaves the frame at 2.
        for (Vertex const& v : g.primitives[0].vertices)
            if (v.position[1] == 0)
                frame = std::max(frame, std::fabs(v.position[0]) > c.x / 2.0 + 0.01 ? 0 : std::fabs(v.position[0]));
        EXPECT_DOUBLE_EQ(frame, c.frame) << c.x;
    }
    Capture const axes = capture([](Capture& e) { gridSystem(e, 2, 4, 6); });
    // The x and z axes take 6 vertices each, a shaft and two head strokes; y takes 10, as its head
    // has four strokes.
    expectKinds(axes, {Capture::LINES}, {22u}, "axes");
    double tips[3] = {0, 0, 0};
    for (Vertex const& v : axes.primitives[0].vertices)
        for (unsigned i = 0; i < 3; ++i)
            tips[i] = std::max(tips[i], v.position[i]);
    // Each axis ends half a unit beyond half its grid size: 2 / 2 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(tips[0], 1.5);
    EXPECT_DOUBLE_EQ(tips[1], 2.5);
    EXPECT_DOUBLE_EQ(tips[2], 3.5);
    // Heads of half-width 0.1 ending 0.1 before each tip.
    auto const heads = segments(axes);
    auto const has = [&](Vec a, Vec b) {
        return heads.count(a < b ? std::pair{a, b} : std::pair{b, a}) == 1;
    };
    // Computed in float and then widened, because the set compares exactly: the double 1.4 differs
    // from 1.5f - 0.1f and would not be found. The sides below are float literals for the same
    // reason.
    float const back[3] = {1.5f - 0.1f, 2.5f - 0.1f, 3.5f - 0.1f};
    for (double side : {0.1f, -0.1f}) {
        EXPECT_TRUE(has({1.5, 0, 0}, {back[0], 0, side}));
        EXPECT_TRUE(has({0, 0, 3.5}, {side, 0, back[2]}));
        EXPECT_TRUE(has({0, 2.5, 0}, {side, back[1], side}));
        EXPECT_TRUE(has({0, 2.5, 0}, {side, back[1], -side}));
    }
}

TEST(Ground, OneQuadPerCellInDoublePrecision)
{
    // Rows of 4 along z, one row per x step: the height at (i, j) is element i * 4 + j and has
    // that number as its value, so a mixed-up index shows.
    double const heights[3 * 4] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The corner values come as x, z, x, z: x runs from -1 to 1 over the 3 rows and z from 10 to
    // 16 over the 4 columns.
    Capture const c = capture([&](Capture& e) { ground(e, heights, 3, 4, -1, 10, 1, 16); });
    expectKinds(c, {Capture::QUADS}, {2u * 3 * 4}, "ground");
    auto const& v = c.primitives[0].vertices;
    // Cell (1, 2): corners (1, 2), (1, 3), (2, 3), (2, 2).
    size_t const cell = 4 * (1 * 3 + 2);
    unsigned const expected[4][2] = {{1, 2}, {1, 3}, {2, 3}, {2, 2}};
    for (unsigned k = 0; k < 4; ++k) {
        auto const [i, j] = expected[k];
        Vertex const& p = v[cell + k];
        // Every coordinate expected here is a small whole number that float holds exactly, so the
        // comparisons below could not reveal a loss of precision; this flag has to.
        EXPECT_TRUE(p.precise);
        EXPECT_DOUBLE_EQ(p.position[0], -1 + 2.0 * i / 2);
        EXPECT_DOUBLE_EQ(p.position[1], heights[i * 4 + j]);
        EXPECT_DOUBLE_EQ(p.position[2], 10 + 6.0 * j / 3);
        EXPECT_FLOAT_EQ(p.texCoord[0], i / 2.0f);
        EXPECT_FLOAT_EQ(p.texCoord[1], j / 3.0f);
    }
    // One row or one column spans no cell, and the divisors rows - 1 or columns - 1 would be zero.
    EXPECT_TRUE(capture([&](Capture& e) { ground(e, heights, 1, 4, 0, 0, 1, 1); }).primitives.empty());
    EXPECT_TRUE(capture([&](Capture& e) { ground(e, heights, 3, 1, 0, 0, 1, 1); }).primitives.empty());
    EXPECT_TRUE(capture([](Capture& e) { ground(e, nullptr, 3, 4, 0, 0, 1, 1); }).primitives.empty());
}

}  // namespace

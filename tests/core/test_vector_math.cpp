/*
 * Checks the vector helpers of VectorMath against small tables of hand-worked values, with float
 * and double arrays and, in a few places, a mix of both. Many helpers write into an array the
 * caller passes or change their argument in place, so the tests set up local arrays, make the call
 * and then look at the components. expectNear3 compares double results; float results are compared
 * directly. No state is shared between the tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "include/math/vector.h"

namespace {

using namespace VectorMath;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute and applies to each component on its own. A NaN component fails,
// because no difference from NaN is within a tolerance. A failure is reported at the lines in
// here, so a caller that loops over a table needs its own trace to show which row failed.
void expectNear3(double const* actual, double x, double y, double z, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

// A full turn counts as 1: (1, 1) lies 45 degrees clockwise from +y, and 45 / 360 = 0.125. The
// zero vector has no direction and gives 0.
TEST(VectorMath, AngleOneRunsClockwiseFromPlusY)
{
    struct {
        double x, y, expected;
    } const cases[] = {
        {0, 1, 0},      {1, 1, 0.125},  {1, 0, 0.25},  {1, -1, 0.375}, {0, -1, 0.5},
        {-1, -1, 0.625}, {-1, 0, 0.75}, {-1, 1, 0.875}, {0, 0, 0},      {0, 5, 0},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(_angleOne(c.x, c.y), c.expected, 1e-15) << c.x << " " << c.y;
}

// A vector that is too short, or whose squared length is NaN, becomes the unit vector along x
// instead of being divided. NaN compares false with every number, so the guard has to be written
// so that a failed comparison also ends in this fallback.
TEST(VectorMath, Normalize0GuardsTheSquaredLength)
{
    struct {
        double in[3];
        double out[3];
    } const cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 1e-7, 0}, {1, 0, 0}},  // squared length 1e-14 is below the tolerance
        {{0, nan, 0}, {1, 0, 0}},
        {{3, 0, 4}, {0.6, 0, 0.8}},
        {{0, 2e-6, 0}, {0, 1, 0}},  // squared length 4e-12 is above it
    };
    for (auto const& c : cases) {
        double v[3] = {c.in[0], c.in[1], c.in[2]};
        _normalize0(v);
        expectNear3(v, c.out[0], c.out[1], c.out[2]);
    }

    // float: the tolerance is 1e-6 on the squared length
    float small[3] = {0, 5e-4f, 0};
    // 5e-4 squared is 2.5e-7, below 1e-6, so x is chosen; 2e-3 squared is 4e-6, above it, so y is
    // kept.
    _normalize0(small);
    EXPECT_EQ(small[0], 1.0f);
    EXPECT_EQ(small[1], 0.0f);
    float enough[3] = {0, 2e-3f, 0};
    _normalize0(enough);
    EXPECT_FLOAT_EQ(enough[1], 1.0f);
}

// These two helpers have no fallback, so a caller must rule out the zero vector first. For (0, 3,
// 4) the length is 5, and a new length of 10 doubles each component.
TEST(VectorMath, UnguardedNormalizeAndSetLenOfZeroAreNotFinite)
{
    double a[3] = {0, 0, 0};
    _normalize(a);
    EXPECT_FALSE(std::isfinite(a[0]));
    float b[3] = {0, 0, 0};
    _setLen(b, 2.0f);
    EXPECT_FALSE(std::isfinite(b[1]));

    double c[3] = {0, 3, 4};
    _setLen(c, 10.0);
    expectNear3(c, 0, 6, 8);
}

TEST(VectorMath, SphereCoordsTakeWholeDegreesWithYUp)
{
    struct {
        int longitude, latitude;
        double x, y, z;
    } const cases[] = {
        {0, 90, 0, 2, 0}, {0, 0, 2, 0, 0}, {90, 0, 0, 0, 2}, {180, 0, -2, 0, 0}, {0, -90, 0, -2, 0}, {45, 0, std::sqrt(2.0), 0, std::sqrt(2.0)},
    };
    for (auto const& c : cases) {
        double out[3];
        _sphereCoords(c.longitude, c.latitude, 2.0, out);
        SCOPED_TRACE(::testing::Message() << c.longitude << " " << c.latitude);
        // In double arithmetic 2 * cos(pi / 2) is about 1.2e-16, not 0, hence a tolerance instead
        // of equality.
        expectNear3(out, c.x, c.y, c.z, 1e-15);
    }
}

TEST(VectorMath, ResolveNURBSRunsFromTheFirstToTheLastControlPoint)
{
    double const p0[3] = {0, 0, 0}, p1[3] = {1, 2, 0}, p2[3] = {3, 2, 0}, p3[3] = {4, 0, 8};
    double out[3];
    _resolveNURBS(p0, p1, p2, p3, 0.0, out);
    expectNear3(out, 0, 0, 0);
    _resolveNURBS(p0, p1, p2, p3, 1.0, out);
    expectNear3(out, 4, 0, 8);
    _resolveNURBS(p0, p1, p2, p3, 0.5, out);  // (p0 + 3 p1 + 3 p2 + p3) / 8
    expectNear3(out, 2, 1.5, 1);
}

TEST(VectorMath, ComparisonsOfVectors)
{
    float const a[4] = {1, 2, 3, 4};
    float const same[4] = {1, 2, 3, 4};
    float const above[4] = {2, 3, 4, 5};
    EXPECT_TRUE(_oneGreater(a, same));
    EXPECT_TRUE(_oneLess(a, same));
    EXPECT_FALSE(_oneGreater(a, above));
    EXPECT_TRUE(_oneLess(a, above));
    EXPECT_FALSE(_oneLess(above, a));

    float const origin[4] = {0, 0, 0, 0};
    float const far[4] = {3, 4, 0, 0};
    // The distance is exactly 5 (3, 4, 5), so the tolerance itself is excluded.
    EXPECT_FALSE(_similarV(origin, far, 5.0f));  // distance equal to the tolerance
    EXPECT_TRUE(_similarV(origin, far, 5.001f));
    // Three components would give sqrt(29), about 5.4 and within 7; the fourth makes it sqrt(54),
    // about 7.3.
    EXPECT_FALSE(_similarV(origin, above, 7.0f));  // the fourth component counts

    float const clean[3] = {1, 2, 3};
    float const dirty[3] = {1, std::numeric_limits<float>::quiet_NaN(), 3};
    EXPECT_FALSE(_isNAN(clean));
    EXPECT_TRUE(_isNAN(dirty));
}

TEST(VectorMath, ProductsLengthsAndMixedTypes)
{
    double const x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double z[3];
    _cross(x, y, z);
    expectNear3(z, 0, 0, 1);

    float const f[3] = {1.5f, 2, 0};
    double const d[3] = {2, 0.25, 7};
    float const dot = _dot(f, d);  // float result from (float, double)
    EXPECT_EQ(dot, 3.5f);
    EXPECT_EQ(_dot(d), 4 + 0.0625 + 49);
    EXPECT_EQ(_length(f), 2.5f);
    float const g[3] = {1.5f, 2, 12};
    EXPECT_EQ(_distance(f, g), 12.0f);
    // f and g differ in the third component alone, which _distance2 leaves out.
    EXPECT_EQ(_distance2(f, g), 0.0f);

    double sum[3];
    _add(d, f, sum);
    expectNear3(sum, 3.5, 2.25, 7);
    float fromInts[3];
    _v3(fromInts, 1, 2, 3);
    EXPECT_EQ(fromInts[2], 3.0f);

    int something = 0;
    int const* set = &something;
    int const* unset = nullptr;
    bool flags[3];
    // Each pointer is converted to bool, so a null pointer stores false.
    _v3(flags, set, unset, set);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_TRUE(flags[2]);

    EXPECT_FLOAT_EQ(_intensity(f, f), 1.0f);
    float const up[3] = {0, 1, 0};
    float const point[3] = {0, 0, 0};
    double const above[3] = {5, 3, 1};
    EXPECT_EQ(_planePointDistanceN(point, up, above), 3.0f);

    float const base[3] = {1, 1, 1};
    double p[3] = {1, 5, 1};
    // p keeps its direction from base, and its offset is scaled: 4 along y becomes 2, so y ends at
    // 1 + 2 = 3.
    _scaleAbsolute(base, p, 2.0);
    expectNear3(p, 1, 3, 1);

    float from[3] = {0, 0, 0}, to[3] = {2, 4, 6};
    double half[3];
    _interpolate(from, to, 0.5f, half);
    expectNear3(half, 1, 2, 3);

    float wide[3] = {-3, 0.5f, 9};
    _clamp(wide, 0, 1);
    EXPECT_EQ(wide[0], 0.0f);
    EXPECT_EQ(wide[1], 0.5f);
    EXPECT_EQ(wide[2], 1.0f);

    CVec3<double> const filled(2.5);
    EXPECT_EQ(filled.v[0], 2.5);
    EXPECT_EQ(filled.v[2], 2.5);
}

}  // namespace

/*
 * Checks the vertex data type, the radial direction helper and the interpolator that makes a new
 * vertex between two parents. The interpolator tests build parents whose normals point away from
 * the centre, pass a sector that supplies the random stream and a map that supplies depth and
 * ranges, then bound the random result. Where the roughness formula matters, the levels are picked
 * on both sides of depth - 2, which is 11 here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "include/structure/fractal_data.h"

namespace {

struct InterpolatedMap {
    unsigned int depth = 13;
    CFractalData<double> minimum{0, 0.25, 0};
    CFractalData<double> maximum{0, 0.75, 1};
};
struct InterpolatedSector {
    CRandom random{1234};
};
using Context = TFractalInterpolatorContext<InterpolatedSector, InterpolatedMap>;

// Height is taken from the position's own length, so a parent's height and position agree from the
// start. Ground comes before growth in the parameters but after it in CFractalData.
CFractalPoint<double> point(double x, double y, double z, double ground, double growth)
{
    double const p[3] = {x, y, z};
    double n[3];
    CRadialNorm::get(p, n);
    return {p, n, CFractalData<double>(VectorMath::_length(p), growth, ground)};
}

TEST(FractalData, ConstructorsTakeHeightGrowthGround)
{
    CFractalData<double> const d(1, 2, 3);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.growth, 2);
    EXPECT_EQ(d.ground, 3);
    // A single constructor argument fills all three fields, so the sums before halving are 6, 7
    // and 8.
    CFractalData<double> const sum = (d + CFractalData<double>(5)) / 2;
    EXPECT_EQ(sum.height, 3);
    EXPECT_EQ(sum.growth, 3.5);
    EXPECT_EQ(sum.ground, 4);
    EXPECT_EQ((d - d).ground, 0);
}

TEST(RadialNorm, DirectionOfZeroIsTheXAxis)
{
    double const zero[3] = {0, 0, 0};
    double out[3];
    CRadialNorm::get(zero, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    double p[3] = {3, 0, 4};
    EXPECT_EQ(CRadialNorm::get(p), 5);
    // Rescales the vector to the given length and keeps its direction: (3, 0, 4) has length 5, so
    // 10 doubles it.
    CRadialNorm::set(p, 10.0);
    EXPECT_DOUBLE_EQ(p[0], 6);
    EXPECT_DOUBLE_EQ(p[2], 8);
}

TEST(Interpolator, DrawsExactlyThreeTimes)
{
    InterpolatedMap const map;
    InterpolatedSector drawn, skipped;
    CFractalPoint<double> out;
    CFractalInterpolator::interpolate(point(100, 0, 0, 0.2, 0.5), point(0, 100, 0, 0.4, 0.5), out, 0,
                                      Context{5, &drawn, &map});
    // Both streams start from the same seed, so equal seeds afterwards mean that interpolating
    // used up exactly three draws. Code that skips a vertex can then advance by three and leave
    // later vertices unchanged.
    skipped.random.advance(3);
    EXPECT_EQ(drawn.random.getSeed(), skipped.random.getSeed());
}

TEST(Interpolator, MidpointLiesOnTheArcAndStaysInRange)
{
    InterpolatedMap const map;
    for (unsigned int level : {0u, 5u, 10u, 11u, 12u}) {
        InterpolatedSector s;
        for (int i = 0; i < 200; ++i) {
            CFractalPoint<double> out;
            CFractalInterpolator::interpolate(point(1000, 0, 0, 0, 1), point(0, 1000, 0, 2, 0.9), out, i,
                                              Context{level, &s, &map});
            EXPECT_GE(out.data.growth, 0);
            EXPECT_LE(out.data.growth, 1);
            EXPECT_NEAR(VectorMath::_length(out.position), out.data.height, 1e-9);
            EXPECT_LE(std::fabs(out.data.ground - 1), 0.1 * 2 + 1e-12);
            // Handles along the tangents bulge the chord's midpoint outward.
            double const dist = std::sqrt(2.0) * 1000;
            // The parents' heights are equal, so the height term is 0. With dist about 1414.2 the
            // allowance is 28.3 below level 11 and 42.4 from there on, taken off the chord
            // midpoint's 707.1.
            double const spread = level < 11 ? 0.1 * (0 * (level + 1.0) / 3 + 0.2 * dist) : 0.1 * 0.3 * dist;
            EXPECT_GT(out.data.height, 1000 * std::sqrt(0.5) - spread);
        }
    }
}

TEST(Interpolator, RoughnessNearTheRootsIsAThirdOfTheDistance)
{
    InterpolatedMap const map;
    // Parents of unequal height: below depth - 2 the height difference adds
    // to the roughness, at depth - 2 and above it does not.
    auto spread = [&](unsigned int level) {
        // A new sector for each call restarts the stream at the same seed, so the levels are
        // compared on identical draws.
        InterpolatedSector s;
        double lo = 1e300, hi = -1e300;
        // With 2000 samples the extremes come close to the full range, which is why the measured
        // width can be compared with twice the largest displacement.
        for (int i = 0; i < 2000; ++i) {
            CFractalPoint<double> out;
            CFractalInterpolator::interpolate(point(1000, 0, 0, 0, 0.5), point(0, 3000, 0, 0, 0.5), out, i,
                                              Context{level, &s, &map});
            lo = std::min(lo, out.data.height);
            hi = std::max(hi, out.data.height);
        }
        return hi - lo;
    };
    double const dist = std::sqrt(1000.0 * 1000 + 3000.0 * 3000);
    EXPECT_NEAR(spread(11), 2 * 0.1 * 0.3 * dist, 0.01 * dist * 0.06);
    EXPECT_NEAR(spread(13), 2 * 0.1 * 0.3 * dist, 0.01 * dist * 0.06);
    // At level 10 the factor is (10 + 1) / 3, giving 0.2 * (7333.3 + 632.5), about 1593, against
    // about 190 for the levels above.
    EXPECT_NEAR(spread(10), 2 * 0.1 * (2000 * 11 / 3.0 + 0.2 * dist), 0.02 * (2000 * 11 / 3.0));
}

TEST(Interpolator, ParentsInLineWithTheCentreGiveAFiniteVertex)
{
    InterpolatedMap const map;
    InterpolatedSector s;
    CFractalPoint<double> out;
    // Both normals parallel to the segment: the tangents vanish.
    CFractalInterpolator::interpolate(point(100, 0, 0, 0.5, 0.5), point(200, 0, 0, 0.5, 0.5), out, 0,
                                      Context{3, &s, &map});
    for (double v : out.position)
        EXPECT_TRUE(std::isfinite(v));
    // Level 3 gives a roughness of 100 * 4 / 3 + 20 = 153.3, so x may stray about 15.3 from the
    // midpoint.
    EXPECT_NEAR(out.position[0], 150, 0.1 * (100 * 4 / 3.0 + 0.2 * 100) + 1e-9);
    EXPECT_EQ(out.position[1], 0);
    // The ground jitter scales with the parents' difference, which is 0 here, so the comparison
    // can be exact.
    EXPECT_EQ(out.data.ground, 0.5);
}

}  // namespace

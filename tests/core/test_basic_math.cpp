/*
 * Checks scalar math helpers against tables of literal inputs and results: quadratic roots,
 * minimum and maximum, clamping, number texts and a rectangle's hit test. Exact comparison is used
 * where a helper should return an argument or a representable number, and a few units of rounding
 * are allowed where it computes. Much of the value lies in the edge cases, such as signed zeros,
 * NaN, ties, crossed bounds and the smallest integers, because callers of these templates depend
 * on which type and which argument wins.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "include/list/stringlist.h"
#include "include/math/basic.h"

namespace {

using namespace BasicMath;

struct QuadraticCase {
    double a, b, c;
    unsigned char count;
    // Can exceed count: a double root is reported as 1 solution yet written to both slots, so the
    // two numbers are checked separately.
    unsigned slotsWritten;
    double root0, root1;
};

TEST(BasicMath, SolveSqrEquationCountsAndOrdersRoots)
{
    // For 1, -3, 2 the discriminant is 9 - 8 = 1, giving (3 - 1) / 2 = 1 and then (3 + 1) / 2 = 2.
    // Negating all three coefficients divides by -2 instead, so the same roots come out as 2 and
    // then 1.
    QuadraticCase const cases[] = {
        {1, -3, 2, 2, 2, 1, 2},      // smaller root first for a > 0
        {-1, 3, -2, 2, 2, 2, 1},     // and larger first for a < 0
        {1, 2, 1, 1, 2, -1, -1},     // double root in both slots
        {0, 2, -4, 1, 1, 2, 0},      // linear
        {1e-13, 2, -4, 1, 1, 2, 0},  // nearly 0 counts as linear
        {0, 0, 5, 0, 0, 0, 0},       // no equation left
        {1, 0, 1, 0, 0, 0, 0},       // negative discriminant
        {1e-13, 0, 1, 0, 0, 0, 0},   // the discriminant test comes before the linear case
    };
    for (QuadraticCase const& q : cases) {
        // The value -99 is no root in the table, so a slot that still holds it afterwards was not
        // written.
        double roots[2] = {-99, -99};
        SCOPED_TRACE(::testing::Message() << q.a << " " << q.b << " " << q.c);
        ASSERT_EQ(solveSqrEquation(q.a, q.b, q.c, roots), q.count);
        double const expected[2] = {q.root0, q.root1};
        for (unsigned i = 0; i < 2; ++i) {
            if (i < q.slotsWritten)
                EXPECT_DOUBLE_EQ(roots[i], expected[i]);
            else
                EXPECT_EQ(roots[i], -99);
        }
    }
}

TEST(BasicMath, SmallestPositiveResultPicksTheSmallerNonNegativeRoot)
{
    // Zero counts as a valid result, two negative roots yield the second one, and with a count of
    // 1 the first slot is returned even when it is negative and the unused second slot is not.
    struct {
        double r0, r1;
        unsigned char count;
        double expected;
    } const cases[] = {
        {-1, 3, 2, 3}, {4, 2, 2, 2}, {2, 4, 2, 2}, {-1, -3, 2, -3}, {0, 5, 2, 0}, {-7, 1, 1, -7},
    };
    for (auto const& c : cases) {
        double const roots[2] = {c.r0, c.r1};
        EXPECT_EQ(smallestPositiveResult(roots, c.count), c.expected) << c.r0 << " " << c.r1;
    }
}

TEST(BasicMath, MinMaxGiveTheSecondArgumentOnATieAndConvertFirst)
{
    // Signed zeros tell the two arguments of a tie apart.
    EXPECT_TRUE(std::signbit(vmax(0.0, -0.0)));
    // The equality test cannot tell 0.0 from -0.0, so only the sign bit shows which argument came
    // back.
    EXPECT_FALSE(std::signbit(vmin(-0.0, 0.0f)));
    EXPECT_EQ(vmax(2.0f, 3.5), 3.5f);
    EXPECT_EQ(vmin(2.0, 3.5f), 2.0);
    // -1 becomes the largest unsigned value before the comparison.
    EXPECT_EQ(vmin(1u, -1), 1u);
    EXPECT_EQ(vmax(7u, 9u), 9u);
}

TEST(BasicMath, ClampedConvertsTheBoundsToTheValuesType)
{
    EXPECT_EQ(clamped(2.5, 0, 1), 1.0);
    EXPECT_EQ(clamped(-0.5f, 0, 1), 0.0f);
    EXPECT_EQ(clamped(0.25, 0, 1.0), 0.25);
    EXPECT_EQ(clamped(5u, 0, 3), 3u);
    // The converted lower bound lies above the upper bound here, and the lower one wins: the
    // result is UINT_MAX and not 3.
    EXPECT_EQ(clamped(5u, -1, 3), UINT_MAX);  // -1 as unsigned is above any x
    EXPECT_EQ(clamped(-4, -2, 2), -2);
    // Comparisons with NaN are false, so neither bound replaces it.
    EXPECT_TRUE(std::isnan(clamped(std::nan(""), 0, 1)));

    // A string list bounds an index by its count, the count itself included.
    Lists::CStringList list;
    list.add("a");
    list.add("b");
    EXPECT_EQ(clamped(7u, 0, list), 2u);
    EXPECT_EQ(clamped(1u, 0, list), 1u);
}

TEST(BasicMath, ToleranceAndLinearStep)
{
    EXPECT_EQ(getError<double>(), 1e-12);
    EXPECT_EQ(getError<float>(), 1e-6f);
    // Equal or reversed bounds give 0.5 whatever x is, which avoids a division by zero. Otherwise
    // the result is the position between the bounds, cut to 0..1: (12 - 10) / (20 - 10) = 0.2.
    struct {
        double x, lo, hi, expected;
    } const cases[] = {
        {5, 10, 10, 0.5}, {5, 20, 10, 0.5}, {15, 10, 20, 0.5}, {25, 10, 20, 1}, {5, 10, 20, 0}, {12, 10, 20, 0.2},
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(linearStep(c.x, c.lo, c.hi), c.expected) << c.x << " " << c.lo << " " << c.hi;
}

TEST(BasicMath, ScalarWrappers)
{
    EXPECT_EQ(sqr(-3.0), 9.0);
    EXPECT_EQ(vabs(-2.5f), 2.5f);
    // A plain test for x < 0 would let -0 through with its sign, since -0 is not less than 0.
    EXPECT_FALSE(std::signbit(vabs(-0.0f)));
    EXPECT_EQ(vabs(-2.5), 2.5);
    EXPECT_EQ(vsqrt(16.0f), 4.0f);
    EXPECT_DOUBLE_EQ(vsin(std::acos(-1.0) / 2), 1.0);
    EXPECT_DOUBLE_EQ(vcos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(vtan(std::atan(2.0)), 2.0);
    EXPECT_DOUBLE_EQ(vatan2(1.0, 1.0), std::atan(1.0));
    EXPECT_EQ(vpow(2.0f, 10), 1024.0f);
    EXPECT_EQ(vpow(9.0, 0.5), 3.0);
}

TEST(BasicMath, IntegerTextsMatchTheStringConstructors)
{
    EXPECT_STREQ((int2str<int, unsigned int>(0)).c_str(), "0");
    EXPECT_STREQ((int2str<int, unsigned int>(-1)).c_str(), "-1");
    // The magnitude 2147483648 does not fit in an int, so negating the value as an int would
    // overflow. The unsigned type given as second template argument can hold it.
    EXPECT_STREQ((int2str<int, unsigned int>(INT_MIN)).c_str(), "-2147483648");
    EXPECT_STREQ((int2str<long long, unsigned long long>(LLONG_MIN)).c_str(), "-9223372036854775808");
    EXPECT_STREQ((int2str<long long, unsigned long long>(123456789012LL)).c_str(), "123456789012");
    EXPECT_STREQ(uint2str(0u).c_str(), "0");
    EXPECT_STREQ(uint2str(UINT_MAX).c_str(), "4294967295");
    EXPECT_STREQ(uint2str(ULLONG_MAX).c_str(), "18446744073709551615");
}

TEST(BasicMath, FloatRectContainsItsBordersAndGivesItsAspect)
{
    TFloatRect const rect(0, 0, 4, 2);
    EXPECT_EQ(rect.aspect(), 2.0f);
    // The borders belong to the rectangle, so the corners count as inside, while 0.001 beyond each
    // of the four edges is outside.
    struct {
        float x, y;
        bool inside;
    } const points[] = {
        {0, 0, true}, {4, 2, true}, {4, 0, true}, {0, 2, true}, {2, 1, true},
        {-0.001f, 1, false}, {4.001f, 1, false}, {2, -0.001f, false}, {2, 2.001f, false},
    };
    for (auto const& p : points) {
        float const point[2] = {p.x, p.y};
        EXPECT_EQ(rect.contains(point), p.inside) << p.x << " " << p.y;
    }
}

}  // namespace

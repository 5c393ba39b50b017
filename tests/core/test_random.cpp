/*
 * Pins the generator's exact output and the ranges of its drawing forms. Many checks set a seed,
 * draw once and compare with a value worked out from that seed's first output, so setSeed must
 * directly precede such a draw. Clock seeding is tested through a shared counter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "include/general/random.h"

namespace {

std::vector<unsigned int> draws(unsigned int seed, int n)
{
    CRandom r(seed);
    std::vector<unsigned int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(r.get());
    return out;
}

TEST(CRandomTest, ReproducesTheReferenceSequences)
{
    EXPECT_EQ(draws(1, 5), (std::vector<unsigned int>{16838, 5758, 10113, 17515, 31051}));
    EXPECT_EQ(draws(0, 5), (std::vector<unsigned int>{0, 21468, 9988, 22117, 3498}));
}

TEST(CRandomTest, DrawingForms)
{
    CRandom r(1);
    // getSeed() itself takes a step: it returns the state behind the first output (1103527590 >>
    // 16 is 16838), so the next draw is the second output, 5758.
    EXPECT_EQ(r.getSeed(), 1103527590u);
    EXPECT_EQ(r.get(), 5758u);

    r.setSeed(1);
    // The bound is included and the output scaled: 16838 * 11 / 32768 truncates to 5, where a
    // remainder by 11 would give 8.
    EXPECT_EQ(r.get(10u), 5u);
    r.setSeed(1);
    EXPECT_EQ(r.get(-5, 5), 0);
    r.setSeed(1);
    EXPECT_FLOAT_EQ(r.getFloat(), 16838.0f / 32767.0f);
    r.setSeed(1);
    EXPECT_DOUBLE_EQ(r.getDouble(10.0), 16838.0 * 10.0 / 32767.0);
    r.setSeed(1);
    EXPECT_DOUBLE_EQ(r.getDouble(4.0, 2.0), 4.0 - 2.0 * 16838.0 / 32767.0);

    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(r.get(0u), 0u);
        EXPECT_EQ(r.get(7, 7), 7);
        EXPECT_EQ(r.getFloat(2.0f, 2.0f), 2.0f);
        const int v = r.get(-2147483647 - 1, -2147483647 + 100);
        EXPECT_GE(v, -2147483647 - 1);
        EXPECT_LE(v, -2147483647 + 100);
        const float f = r.getFloat(3.0f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 3.0f);
    }
}

TEST(CRandomTest, UpperBoundsReachedAtTopOutput)
{
    // Find a state whose next output is 32767.
    CRandom r(0);
    unsigned int seed = 0;
    for (;; ++seed) {
        r.setSeed(seed);
        if (r.get() == 32767u)
            break;
    }
    // The search has already stepped past this state, so each form restarts from the seed found.
    r.setSeed(seed);
    EXPECT_EQ(r.getFloat(), 1.0f);
    r.setSeed(seed);
    EXPECT_EQ(r.getDouble(-1.0, 5.0), 5.0);
    r.setSeed(seed);
    EXPECT_EQ(r.get(9u), 9u);
}

TEST(CRandomTest, AdvanceSkipsSteps)
{
    CRandom a(12345), b(12345);
    a.advance(3);
    b.get();
    b.get();
    b.get();
    EXPECT_EQ(a.get(), b.get());
    a.advance(0);
    EXPECT_EQ(a.get(), b.get());
}

TEST(CRandomTest, ClockSeedingsDiffer)
{
    const unsigned int before = CRandom::random_mod().load();
    CRandom a, b;
    // Another thread default-constructing a generator in between would upset this count.
    EXPECT_EQ(CRandom::random_mod().load(), before + 2);
    EXPECT_NE(a.getSeed(), b.getSeed());
}

}  // namespace

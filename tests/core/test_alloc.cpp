/*
 * Checks how AllocTemplates builds, replaces and frees arrays, and what it leaves in the caller's
 * pointer and count when the length is zero or refused, or a construction throws. TTracked counts
 * its live instances and can throw at a chosen construction. The fixture resets both settings
 * before a test and expects a count of zero after it, so a leaked or twice destroyed element fails
 * the test.
 */
#include <gtest/gtest.h>

#include <new>

#include "include/list/alloc.h"

namespace {

// Counts constructions and destructions; can be told to fail on construction.
struct TTracked {
    static inline int alive = 0;
    static inline int failAfter = -1;  // constructions left before one throws; -1 never
    TTracked()
    {
        // Thrown before the count goes up: an object whose constructor throws gets no destructor
        // call to bring it down again.
        if (failAfter == 0)
            throw std::bad_alloc();
        if (failAfter > 0)
            --failAfter;
        ++alive;
    }
    ~TTracked() { --alive; }
    int value = 7;
};

class AllocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TTracked::alive = 0;
        TTracked::failAfter = -1;
    }
    void TearDown() override { EXPECT_EQ(TTracked::alive, 0); }
};

TEST_F(AllocTest, ZeroLengthIsNoArray)
{
    // A non-null start value, never dereferenced, proves that alloc itself writes the null.
    TTracked* p = reinterpret_cast<TTracked*>(1);
    AllocTemplates::alloc(p, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(AllocTemplates::alloc<TTracked>(0), nullptr);
    AllocTemplates::deloc<TTracked>(nullptr);
}

TEST_F(AllocTest, AllocBuildsAndDelocDestroys)
{
    TTracked* p = AllocTemplates::alloc<TTracked>(4);
    EXPECT_EQ(TTracked::alive, 4);
    EXPECT_EQ(p[3].value, 7);
    AllocTemplates::deloc(p);
    EXPECT_EQ(TTracked::alive, 0);
}

TEST_F(AllocTest, ReallocDiscardsOldContents)
{
    TTracked* p;
    AllocTemplates::alloc(p, 5);
    p[0].value = 1;
    AllocTemplates::realloc(p, 3);
    EXPECT_EQ(TTracked::alive, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p[i].value, 7);
    AllocTemplates::realloc(p, 0);
    EXPECT_EQ(p, nullptr);
}

TEST_F(AllocTest, FailedReallocLeavesNoFreedPointer)
{
    TTracked* p;
    AllocTemplates::alloc(p, 2);
    // The first of the three new elements is built and the second throws; TearDown then expects
    // that one and the two old ones destroyed.
    TTracked::failAfter = 1;
    EXPECT_THROW(AllocTemplates::realloc(p, 3), std::bad_alloc);
    EXPECT_EQ(p, nullptr);

    TTracked::failAfter = -1;
    unsigned int count = 2;
    AllocTemplates::alloc(p, 2);
    TTracked::failAfter = 0;
    EXPECT_THROW(AllocTemplates::reloc(p, count, 4u), std::bad_alloc);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(count, 0u) << "the count must not claim elements that are gone";
}

TEST_F(AllocTest, RelocOnlyOnRealChange)
{
    float* p = AllocTemplates::alloc<float>(3);
    p[1] = 2.5f;
    unsigned int count = 3;

    AllocTemplates::reloc(p, count, 3u);
    EXPECT_EQ(p[1], 2.5f) << "same count keeps the contents";
    // This length means no change: array and count stay as they are.
    AllocTemplates::reloc(p, count, 0xFFFFFFFFu);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(p[1], 2.5f);
    // The sentinel is the 32-bit value whatever the argument's width.
    AllocTemplates::reloc(p, count, 0xFFFFFFFFull);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(p[1], 2.5f);

    AllocTemplates::reloc(p, count, 6u);
    EXPECT_EQ(count, 6u);
    ASSERT_NE(p, nullptr);
    AllocTemplates::reloc(p, count, 0u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(AllocTest, RelocRefusesLengthsBeyond32Bits)
{
    unsigned int* p = AllocTemplates::alloc<unsigned int>(2);
    unsigned long long count = 2;
    // Cut to 32 bits this length would be 2, equal to the count, and would pass for no change.
    EXPECT_THROW(AllocTemplates::reloc(p, count, 0x100000002ull), std::bad_array_new_length);
    EXPECT_EQ(count, 2u);
    // The refused call left the array in place, so it still has to be freed.
    AllocTemplates::deloc(p);
}

}  // namespace

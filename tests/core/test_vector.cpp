/*
 * Checks CVector, which owns the elements its slots point to, CReferenceVector, which only refers
 * to them, and the two functions that move pointer runs. The fixture counts living TCounted
 * objects, so each test on them also checks ownership: whatever drop or flush gives up, the test
 * must delete itself. Other checks follow the slot array as it grows and shrinks, and the cursor
 * that reset and each share, which has to stay valid through those changes.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "include/list/vector.h"
#include "tests/core/container_standins.h"

using Standins::TCounted;

// Copying is barred at compile time: two CVectors with the same pointers would both delete the
// elements.
static_assert(!std::is_copy_constructible_v<CVector<int>>);
static_assert(!std::is_copy_assignable_v<CVector<int>>);
static_assert(!std::is_copy_constructible_v<CReferenceVector<int>>);

namespace {

class CVectorTest : public ::testing::Test {
protected:
    // The counter is static and outlives a test, so it starts from 0 each time. TearDown runs
    // after the test body, when its local vectors are already destroyed.
    void SetUp() override { TCounted::alive = 0; }
    void TearDown() override { EXPECT_EQ(TCounted::alive, 0) << "elements leaked or deleted twice"; }

    // Appends elements valued 0 .. n - 1.
    static void fill(CVector<TCounted>& v, int n)
    {
        for (int i = 0; i < n; ++i)
            v.append(new TCounted(i));
    }

    // Walks with the vector's own cursor and leaves it at the end, so a test that is in the middle
    // of a walk must not call this. A null slot would end the walk early.
    static std::vector<int> values(CVector<TCounted>& v)
    {
        std::vector<int> out;
        v.reset();
        while (TCounted* e = v.each())
            out.push_back(e->value);
        return out;
    }
};

TEST_F(CVectorTest, NewVectorIsEmptyWithTwoSlots)
{
    CVector<TCounted> v;
    EXPECT_EQ(v.count(), 0u);
    EXPECT_EQ(v.getCapacity(), 2u);
    EXPECT_EQ(v.get(0), nullptr);
    v.reset();
    EXPECT_EQ(v.each(), nullptr);
}

TEST_F(CVectorTest, CapacityFollowsGrowthAndShrinkRules)
{
    // op: 'a' append, 'd' drop the last, 'c' clear, 'f' flush
    struct TStep {
        char op;
        unsigned int count;
        unsigned int capacity;
    };
    // One slot is kept for the closing null, so the array doubles as soon as the count reaches the
    // capacity: the second append turns 2 into 4. A drop halves it when the count falls below a
    // quarter: 4 of 16 stays, 3 of 16 gives 8. It does not go below 2. clear keeps a capacity of
    // 4, and flush of 8 slots returns to 2.
    const TStep script[] = {
        {'a', 1, 2},  {'a', 2, 4},  {'a', 3, 4},  {'a', 4, 8},  {'a', 5, 8},  {'a', 6, 8},  {'a', 7, 8},
        {'a', 8, 16}, {'d', 7, 16}, {'d', 6, 16}, {'d', 5, 16}, {'d', 4, 16}, {'d', 3, 8},  {'d', 2, 8},
        {'d', 1, 4},  {'d', 0, 2},  {'d', 0, 2},  {'a', 1, 2},  {'a', 2, 4},  {'a', 3, 4},  {'c', 0, 4},
        {'a', 1, 4},  {'a', 2, 4},  {'a', 3, 4},  {'a', 4, 8},  {'f', 0, 2},  {'a', 1, 2},  {'a', 2, 4},
        {'d', 1, 4},  {'a', 2, 4},  {'d', 1, 4},
    };
    CVector<TCounted> v;
    std::vector<TCounted*> flushed;
    for (const TStep& s : script) {
        switch (s.op) {
        case 'a': v.append(new TCounted()); break;
        // With an empty vector the index wraps to the largest unsigned value; drop then returns
        // null, and deleting null does nothing.
        case 'd': delete v.drop(v.count() - 1); break;
        case 'c': v.clear(); break;
        case 'f':
            // flush forgets the elements without deleting them, so their pointers are saved first
            // and deleted at the end of the test.
            for (unsigned int i = 0; i < v.count(); ++i)
                flushed.push_back(v.get(i));
            v.flush();
            break;
        }
        ASSERT_EQ(v.count(), s.count) << "after " << s.op;
        ASSERT_EQ(v.getCapacity(), s.capacity) << "after " << s.op << " to " << s.count;
        ASSERT_EQ(v.get(v.count()), nullptr) << "terminator";
    }
    EXPECT_EQ(TCounted::alive, static_cast<int>(v.count() + flushed.size()));
    for (TCounted* e : flushed)
        delete e;
}

TEST_F(CVectorTest, ClearOfEightSlotsReturnsToTwoAndDeletes)
{
    CVector<TCounted> v;
    fill(v, 4);
    ASSERT_EQ(v.getCapacity(), 8u);
    v.clear();
    EXPECT_EQ(TCounted::alive, 0);
    EXPECT_EQ(v.getCapacity(), 2u);
    EXPECT_EQ(v.count(), 0u);
}

TEST_F(CVectorTest, InsertPlacesOrAppends)
{
    CVector<TCounted> v;
    fill(v, 2);
    // An index past the end appends: 5 with two elements puts the new one at index 2.
    v.insert(5, new TCounted(7));
    EXPECT_EQ(values(v), (std::vector<int>{0, 1, 7}));
    v.insert(0, new TCounted(9));
    EXPECT_EQ(values(v), (std::vector<int>{9, 0, 1, 7}));
    v.insert(2, new TCounted(5));
    EXPECT_EQ(values(v), (std::vector<int>{9, 0, 5, 1, 7}));
    EXPECT_EQ(v.getCapacity(), 8u);
}

TEST_F(CVectorTest, DropHandsTheElementBack)
{
    CVector<TCounted> v;
    fill(v, 1);
    // inc raises the count without supplying an element, so drop returns null for that slot
    // although the index is valid.
    v.inc();
    delete v.drop(1);  // the null slot opened by inc
    ASSERT_EQ(v.getCapacity(), 4u);
    EXPECT_EQ(v.drop(v.count()), nullptr);
    EXPECT_EQ(v.count(), 1u);

    TCounted* e = v.drop(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(TCounted::alive, 1);
    EXPECT_EQ(v.count(), 0u);
    EXPECT_EQ(v.getCapacity(), 2u);
    delete e;
}

TEST_F(CVectorTest, EraseDeletesOneAndKeepsOrder)
{
    CVector<TCounted> v;
    fill(v, 3);
    v.erase(3);
    EXPECT_EQ(TCounted::alive, 3);
    v.erase(1);
    EXPECT_EQ(TCounted::alive, 2);
    EXPECT_EQ(values(v), (std::vector<int>{0, 2}));
}

TEST_F(CVectorTest, FlushAndReferenceVectorDeleteNothing)
{
    // These live on the stack, so a delete by the vector would be an error. The last append leaves
    // one pointer in it when it is destroyed.
    TCounted a(1), b(2), c(3);
    {
        CReferenceVector<TCounted> r;
        r.append(&a);
        r.append(&b);
        r.append(&c);
        EXPECT_EQ(r[1], &b);
        r.flush();
        EXPECT_EQ(r.count(), 0u);
        r.append(&a);
    }
    EXPECT_EQ(TCounted::alive, 3);
}

TEST_F(CVectorTest, DeletesThroughVirtualDestructor)
{
    Standins::TBase::destroyed = Standins::TDerived::destroyed = 0;
    {
        CVector<Standins::TBase> v;
        v.append(new Standins::TDerived);
        v.append(new Standins::TDerived);
    }
    EXPECT_EQ(Standins::TDerived::destroyed, 2);
    EXPECT_EQ(Standins::TBase::destroyed, 2);
}

TEST_F(CVectorTest, AppendOfPlainRecordIsZeroFilled)
{
    CVector<Standins::TPlainRecord> v;
    for (int i = 0; i < 5; ++i) {
        // append without an argument creates the record itself and returns it for filling in; the
        // vector owns it.
        Standins::TPlainRecord* r = v.append();
        EXPECT_EQ(r->a, 0);
        EXPECT_EQ(r->b, 0.0);
        EXPECT_EQ(r->c[2], 0);
        r->a = i + 1;
    }
    EXPECT_EQ(v[4]->a, 5);
    EXPECT_EQ(static_cast<unsigned int>(v), 5u);
}

TEST_F(CVectorTest, EachStaysAtTheEnd)
{
    CVector<TCounted> v;
    fill(v, 2);
    v.reset();
    v.each();
    v.each();
    EXPECT_EQ(v.each(), nullptr);
    EXPECT_EQ(v.each(), nullptr);
}

// The cursor is carried over to every new slot array, so a walk that appends
// or removes never reads freed memory (the sanitizer build checks this).
TEST_F(CVectorTest, CursorSurvivesGrowthAndShrink)
{
    CVector<TCounted> v;
    fill(v, 1);
    v.reset();
    std::vector<int> seen;
    int next = 1;
    while (TCounted* e = v.each()) {
        seen.push_back(e->value);
        // The walk appends while it runs, one element for each read, until values 0 to 39 exist.
        // The array is replaced several times under the cursor.
        if (next < 40)
            v.append(new TCounted(next++));
    }
    ASSERT_EQ(seen.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(seen[i], i);

    // Shrinking under the cursor: drop everything behind it while walking.
    v.reset();
    seen.clear();
    while (TCounted* e = v.each()) {
        seen.push_back(e->value);
        delete v.drop(0);
        // The element just read was at index 0, so after its removal the next one has moved there
        // and the cursor must go back to the start.
        v.reset();
    }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(v.getCapacity(), 2u);

    // A cursor left at the end of a large array stays valid through clear.
    fill(v, 20);
    v.reset();
    while (v.each()) {
    }
    v.clear();
    EXPECT_EQ(v.each(), nullptr);
    fill(v, 1);
    v.reset();
    EXPECT_EQ(v.each()->value, 0);
}

TEST_F(CVectorTest, CursorClampedWhenItsSlotIsRemoved)
{
    CVector<TCounted> v;
    fill(v, 3);
    v.reset();
    while (v.each()) {
    }
    // The cursor stands at index 3 after the walk. With two elements left it would point past the
    // closing null, so the removal has to pull it back.
    delete v.drop(2);
    EXPECT_EQ(v.each(), nullptr);
    v.erase(0);
    v.erase(0);
    EXPECT_EQ(v.each(), nullptr);
}

TEST(MovePointersTest, CopiesOverlappingRuns)
{
    int x[12];
    int* slots[12];
    for (int i = 0; i < 12; ++i)
        slots[i] = &x[i];
    // Source and target overlap with the target one slot higher, so copying must run from the last
    // pointer down; upwards, slots[0] would be spread over the whole run. movePointers below
    // shifts down and needs the opposite direction.
    movePointersBack(slots, slots + 1, 10);  // opens a gap at 0
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(slots[i], &x[i - 1]);
    movePointers(slots + 1, slots, 10);  // closes it again
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(slots[i], &x[i]);
}

}  // namespace

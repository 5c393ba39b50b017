#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/list/sortedlist.h"
#include "tests/core/container_standins.h"
#include "tests/support/expect_exception.h"

using namespace Standins;

namespace {

class CSortedTest : public ::testing::Test {
protected:
    // The counter is static, so a failed test could otherwise spoil the next one's balance.
    void SetUp() override { TCounted::alive = 0; }
    // Runs after the test body has returned, when its local containers and elements are already
    // destroyed.
    void TearDown() override { EXPECT_EQ(TCounted::alive, 0) << "elements leaked or deleted twice"; }

    template <class C>
    static std::vector<long long> names(C& c)
    {
        std::vector<long long> out;
        for (unsigned int i = 0; i < c.count(); ++i)
            out.push_back(c.get(i)->name);
        return out;
    }
};

TEST_F(CSortedTest, InsertKeepsOrderAndRefusesEqual)
{
    CNamed<CVector<TNamed>> s;
    for (long long k : {5, 1, 3})
        ASSERT_NE(s.insert(new TNamed(k)), nullptr);
    EXPECT_EQ(names(s), (std::vector<long long>{1, 3, 5}));
    EXPECT_EQ(s.lookupIndex(1LL), 1u);
    EXPECT_EQ(s.lookupIndex(5LL), 3u);
    EXPECT_EQ(s.lookupIndex(4LL), 0u);
    EXPECT_EQ(s.lookup(3LL)->name, 3);
    EXPECT_EQ(s.lookup(4LL), nullptr);
    EXPECT_EQ(s.getIndexOf(s.get(1)), 2u);

    // The refused element stays the property of this pointer; had the vector taken it as well, it
    // would be deleted twice.
    auto duplicate = std::make_unique<TNamed>(3);
    EXPECT_EQ(s.insert(duplicate.get()), nullptr);
    EXPECT_EQ(s.count(), 3u);
    EXPECT_EQ(s.getIndexOf(duplicate.get()), 2u) << "found by key, not address";
}

TEST_F(CSortedTest, NamesOrderAsSignedIntegers)
{
    CNamed<CVector<TNamed>> s;
    // With its top bit set this key is negative and must come first; an unsigned comparison would
    // put it last.
    const long long negativeHigh = static_cast<long long>(0x8020202020204241ull);
    s.insert(new TNamed(0x2020202020204241));
    s.insert(new TNamed(negativeHigh));
    s.insert(new TNamed(0x2020202020204142));
    s.insert(new TNamed(0x0000000100000000));
    s.insert(new TNamed(0x00000000FFFFFFFF));  // low word above 2^31 still below 2^32
    EXPECT_EQ(names(s), (std::vector<long long>{negativeHigh, 0x00000000FFFFFFFF, 0x0000000100000000,
                                                0x2020202020204142, 0x2020202020204241}));
    EXPECT_TRUE(s.checkIntegrity());
}

TEST_F(CSortedTest, AddFindsOrCreates)
{
    CNamed<CVector<TNamed>> s;
    s.insert(new TNamed(10));
    TNamed* ten = s.lookup(10LL);
    // A key already present returns the same object and creates none, hence the count of 1 below.
    EXPECT_EQ(s.add(10LL), ten);
    EXPECT_EQ(TCounted::alive, 1);
    TNamed* seven = s.add(7LL);
    EXPECT_EQ(seven->name, 7);
    EXPECT_EQ(s.add(12LL)->name, 12);
    EXPECT_EQ(names(s), (std::vector<long long>{7, 10, 12}));
}

// Elements taken at once merge with the present ones, in order, and belong
// to the vector; an empty batch changes nothing.
TEST_F(CSortedTest, InsertAllMergesAscendingElementsWithThePresentOnes)
{
    CNamed<CVector<TNamed>> s;
    for (long long k : {4, 8})
        s.insert(new TNamed(k));
    std::vector<std::unique_ptr<TNamed>> none;
    s.insertAll(none);
    EXPECT_EQ(names(s), (std::vector<long long>{4, 8}));
    std::vector<std::unique_ptr<TNamed>> batch;
    for (long long k : {-3, 5, 6, 9})
        batch.push_back(std::make_unique<TNamed>(k));
    // Both ends and the middle are hit: -3 goes before 4, the keys 5 and 6 between 4 and 8, and 9
    // after 8. The elements leave the batch, so the six alive are the vector's alone and neither
    // side deletes the other's.
    s.insertAll(batch);
    EXPECT_EQ(names(s), (std::vector<long long>{-3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(TCounted::alive, 6);
    EXPECT_EQ(s.lookup(6LL)->name, 6);
}

TEST_F(CSortedTest, EmptyAndSingleAreIntact)
{
    CNamed<CVector<TNamed>> s;
    EXPECT_TRUE(s.checkIntegrity());
    EXPECT_EQ(s.lookup(1LL), nullptr);
    EXPECT_EQ(s.lookupIndex(1LL), 0u);
    s.insert(new TNamed(1));
    EXPECT_TRUE(s.checkIntegrity());
}

TEST_F(CSortedTest, CorruptedOrderThrowsWithElementInserted)
{
    CNamed<CVector<TNamed>> s;
    s.insert(new TNamed(1));
    s.insert(new TNamed(2));
    s.insert(new TNamed(3));
    // The keys now read 10, 2, 3, which is no longer ascending.
    s.get(0)->name = 10;  // key changed behind the container's back
    // The exception arrives after the element has been stored, so a caller that catches it must
    // not delete the element.
    EXPECT_TRUE(throwsCException([&] { s.insert(new TNamed(4)); }, "sort-state corrupted", 134));
    EXPECT_EQ(s.count(), 4u) << "the new element belongs to the vector";
}

TEST_F(CSortedTest, ReferenceVectorDeletesNothing)
{
    // These live on the stack and must outlast both vectors. The inner scopes run each vector's
    // destructor before the count is checked.
    TNamed a(1), b(2);
    {
        CNamed<CReferenceVector<TNamed>> s;
        s.insert(&b);
        s.insert(&a);
        EXPECT_EQ(s.get(0), &a);
    }
    EXPECT_EQ(TCounted::alive, 2);
    {
        CSorted<CReferenceVector<TNamed>, PointerSort> p;
        p.insert(&b);
        p.insert(&a);
        EXPECT_EQ(p.insert(&a), nullptr);
        // Which of two locals has the lower address is not fixed, so the expected order is worked
        // out here.
        EXPECT_EQ(p.get(0), &a < &b ? &a : &b);
    }
    EXPECT_EQ(TCounted::alive, 2);
}

TEST_F(CSortedTest, AddressAndChannelNames)
{
    double matrices[3];
    CNamed<CVector<TAddressNamed>> byAddress;
    byAddress.add(&matrices[2]);
    byAddress.add(&matrices[0]);
    byAddress.add(&matrices[1]);
    EXPECT_EQ(byAddress.get(0)->name, &matrices[0]);
    EXPECT_EQ(byAddress.lookupIndex(&matrices[2]), 3u);

    CNamed<CVector<TChannel>> channels;
    channels.add(static_cast<unsigned short>(65535));
    channels.add(static_cast<unsigned short>(71));
    // As a signed 16-bit number 65535 would be -1 and sort before 71.
    EXPECT_EQ(channels.get(0)->name, 71);
    EXPECT_NE(channels.lookup(static_cast<unsigned short>(65535)), nullptr);
}

// The render-object stand-in answers < from what the > before it found; a
// container asking < first or alone would misplace or lose elements.
TEST_F(CSortedTest, IdentSortAsksGreaterThenLesser)
{
    std::vector<TRenderObject> objects(8);
    // A permutation of 0 to 7, so after sorting the key equals the position and lookupIndex() must
    // give the key plus 1.
    const int keys[] = {4, 1, 7, 3, 6, 0, 5, 2};
    for (int i = 0; i < 8; ++i)
        objects[i].key = keys[i];
    CSorted<CVector<TVisual>, IdentSort> s;
    for (const TRenderObject& r : objects)
        ASSERT_NE(s.insert(new TVisual(r)), nullptr);
    for (unsigned int i = 0; i < 8; ++i)
        EXPECT_EQ(s.get(i)->ident.key, static_cast<int>(i));
    for (const TRenderObject& r : objects)
        EXPECT_EQ(s.lookupIndex(r), static_cast<unsigned int>(r.key) + 1);
    TRenderObject absent;
    absent.key = 9;
    EXPECT_EQ(s.lookup(absent), nullptr);
    // Shares key 4 with an element already stored. The refusal matters doubly, as the vector must
    // not own a local object.
    TVisual twin(objects[0]);
    EXPECT_EQ(s.insert(&twin), nullptr);
}

TEST_F(CSortedTest, EveryOperationAsksGreaterFirst)
{
    CSorted<CVector<TValue>, TLoggingSort> s;
    // The log is static and may hold calls from elsewhere, so it is emptied before the first
    // operation.
    TLoggingSort::calls.clear();
    for (int v : {8, 3, 5, 1, 9, 2})
        s.insert(new TValue(v));
    TValue probe(5);
    s.getIndexOf(&probe);
    // One lookup that hits and one that misses put both outcomes of a search by key into the log.
    s.lookup(2);
    s.lookupIndex(4);
    EXPECT_TRUE(askedGreaterFirst(TLoggingSort::calls));
}

TEST(ComparatorTest, OperatorAndKeySortUseTheElementsOperators)
{
    TValue a(1), b(2);
    EXPECT_TRUE(OperatorSort::greaterObject(&b, &a));
    EXPECT_TRUE(OperatorSort::lesserObject(&a, &b));
    EXPECT_TRUE(OperatorSort::greater(&b, 1));
    EXPECT_TRUE(OperatorSort::less(&a, 2));
    // Equality is not less: the comparison has to be strict for duplicates to be recognised.
    EXPECT_FALSE(OperatorSort::less(&a, 1));
    // The keys straddle zero, so an unsigned comparison would reverse them.
    TNamed x(-1), y(1);
    EXPECT_TRUE(KeySort::greaterObject(&y, &x));
    EXPECT_FALSE(KeySort::lesserObject(&y, &x));
}

}  // namespace

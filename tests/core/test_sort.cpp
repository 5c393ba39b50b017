/*
 * Runs the sorting templates of CSort over vectors of pointers and checks the outcome from several
 * sides. fill() numbers the elements by input position, a table pairs each algorithm with its
 * stability, and one loop then checks order, identity of the elements, the end of the list and,
 * where promised, stability. The last test swaps in a comparator that records stack addresses, to
 * bound the recursion of the quick sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "include/list/sort.h"
#include "include/list/sortedlist.h"
#include "include/string/str_class.h"

namespace {

// Ordered by key only; the tag shows whether equal keys kept their order.
struct TKeyed {
    int key;
    int tag;
    bool operator>(const TKeyed& o) const { return key > o.key; }
    bool operator<(const TKeyed& o) const { return key < o.key; }
};

typedef CVector<TKeyed> TList;
typedef void (*TSortFn)(TList&);

struct TAlgorithm {
    const char* name;
    TSortFn sort;
    // Turns on the tag check below; heap and quick sort may reorder equal keys.
    bool stable;
};

const TAlgorithm algorithms[] = {
    {"heap", &CSort<OperatorSort>::heapSortRAL<TList>, false},
    {"merge", &CSort<OperatorSort>::mergeSortRAL<TList>, true},
    {"quick", &CSort<OperatorSort>::quickSortRAL<TList>, false},
    {"bubble", &CSort<OperatorSort>::bubbleSortRAL<TList>, true},
};

std::vector<std::vector<int>> inputs()
{
    std::vector<std::vector<int>> in = {{}, {1}, {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 1, 2, 1, 2, 1}, {5, 5, 5}};
    std::mt19937 random(7);
    std::vector<int> mixed(300);
    // 300 keys drawn from 40 values must repeat, so stability is put to the test here too. The
    // fixed seed gives the same keys on each run.
    for (int& k : mixed)
        k = static_cast<int>(random() % 40);
    in.push_back(mixed);
    return in;
}

void fill(TList& list, const std::vector<int>& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        list.append(new TKeyed{keys[i], static_cast<int>(i)});
}

TEST(CSortTest, EveryAlgorithmSortsEveryInput)
{
    for (const TAlgorithm& a : algorithms) {
        for (const std::vector<int>& keys : inputs()) {
            TList list;
            fill(list, keys);
            std::vector<TKeyed*> before(list.slots(), list.slots() + list.count());
            a.sort(list);
            ASSERT_EQ(list.count(), keys.size());
            EXPECT_TRUE(CSort<OperatorSort>::isSorted(list)) << a.name << " with " << keys.size() << " keys";
            std::vector<TKeyed*> after(list.slots(), list.slots() + list.count());
            // Ordering both pointer lists by address makes them comparable: an element lost,
            // doubled or replaced by a copy shows as a difference, which the key order alone would
            // not reveal.
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(before, after) << a.name << ": not a permutation";
            EXPECT_EQ(list.get(list.count()), nullptr) << a.name << ": terminator";
            if (!a.stable)
                continue;
            // Neighbours suffice because equal keys are adjacent once sorted. For {2, 1, 2, 1, 2,
            // 1} the tags must read 1, 3, 5 for the ones, then 0, 2, 4 for the twos.
            for (unsigned int i = 1; i < list.count(); ++i) {
                if (list[i - 1]->key == list[i]->key) {
                    EXPECT_LT(list[i - 1]->tag, list[i]->tag) << a.name << " is not stable";
                }
            }
        }
    }
}

TEST(CSortTest, SortsTextsWithTheirOperators)
{
    typedef void (*TTextSort)(CVector<CString>&);
    const TTextSort textSorts[] = {&CSort<OperatorSort>::heapSortRAL<CVector<CString>>,
                                   &CSort<OperatorSort>::mergeSortRAL<CVector<CString>>,
                                   &CSort<OperatorSort>::quickSortRAL<CVector<CString>>,
                                   &CSort<OperatorSort>::bubbleSortRAL<CVector<CString>>};
    for (TTextSort sort : textSorts) {
        CVector<CString> texts;
        for (const char* t : {"b", "c", "a"})
            texts.append(new CString(t));
        sort(texts);
        EXPECT_EQ(std::string(texts[0]->c_str()) + texts[1]->c_str() + texts[2]->c_str(), "abc");
    }
}

TEST(CSortTest, IsSorted)
{
    struct TCase {
        std::vector<int> keys;
        bool sorted;
    };
    const TCase cases[] = {{{}, true}, {{3}, true}, {{2, 2}, true}, {{1, 2, 2, 3}, true}, {{1, 3, 2}, false}, {{2, 1}, false}};
    for (const TCase& c : cases) {
        TList list;
        fill(list, c.keys);
        EXPECT_EQ(CSort<OperatorSort>::isSorted(list), c.sorted) << c.keys.size() << " keys";
    }
}

// Measures how deep below the caller's frame the comparisons run.
struct TDepthSort {
    // Shared by all comparisons, so it has to be reset before each sort that is measured.
    static inline std::uintptr_t lowest = UINTPTR_MAX;
    // Kept out of line so that frame address 0 belongs to the comparison's own frame and not to
    // the sort it would be inlined into.
    [[gnu::noinline]] static bool greaterObject(const TKeyed* a, const TKeyed* b)
    {
        // The stack grows towards lower addresses, so the smallest address seen marks the deepest
        // call.
        lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        return a->key > b->key;
    }
};

// Equal keys and two alternating keys invite lopsided partitions. With 4000 elements and one level
// per element, 32 KiB would leave about 8 bytes a level, too little for a stack frame.
TEST(CSortTest, QuickSortStaysShallowOnEqualKeys)
{
    const std::vector<int> patterns[] = {std::vector<int>(4000, 3), [] {
                                             std::vector<int> k(4000);
                                             for (std::size_t i = 0; i < k.size(); ++i)
                                                 k[i] = static_cast<int>(i % 2);
                                             return k;
                                         }()};
    for (const std::vector<int>& keys : patterns) {
        TList list;
        fill(list, keys);
        TDepthSort::lowest = UINTPTR_MAX;
        // Taken in the test's own frame, so the difference covers what the sort adds. If no
        // comparison ran, the subtraction would wrap to a huge value and the check would fail.
        const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        CSort<TDepthSort>::quickSortRAL(list);
        // A recursion as deep as the input would use hundreds of KiB here.
        EXPECT_LT(top - TDepthSort::lowest, 32u * 1024u);
        EXPECT_TRUE(CSort<OperatorSort>::isSorted(list));
    }
}

}  // namespace

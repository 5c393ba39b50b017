// In-place sorts of a vector's pointer array in ascending order of a
// comparator of sortedlist.h. Only pointers move; only greaterObject is asked.
#pragma once

#include <memory>
#include <utility>

#include "include/list/vector.h"

// Sifts the element at k down through the heap of slots 0 .. n - 1.
template <class V, class S>
void downheap(V& v, S& s, unsigned int k, unsigned int n)
{
    auto** e = v.slots();
    for (unsigned int c = 2 * k + 1; c < n; c = 2 * k + 1) {
        if (c + 1 < n && s.greaterObject(e[c + 1], e[c]))
            ++c;
        if (!s.greaterObject(e[c], e[k]))
            return;
        std::swap(e[k], e[c]);
        k = c;
    }
}

// Stable merge sort of the half-open range from .. to - 1 through scratch.
template <class V, class S>
void mergeSortRAL(V& v, unsigned int from, unsigned int to, typename V::Type** scratch, S& s)
{
    if (from + 1 >= to)
        return;
    const unsigned int mid = from + (to - from) / 2;
    mergeSortRAL(v, from, mid, scratch, s);
    mergeSortRAL(v, mid, to, scratch, s);
    auto** e = v.slots();
    movePointers(e + from, scratch, to - from);
    unsigned int left = 0;
    const unsigned int leftEnd = mid - from;
    unsigned int right = leftEnd;
    const unsigned int rightEnd = to - from;
    unsigned int out = from;
    while (left < leftEnd && right < rightEnd)
        e[out++] = s.greaterObject(scratch[left], scratch[right]) ? scratch[right++] : scratch[left++];
    movePointers(scratch + left, e + out, leftEnd - left);
    out += leftEnd - left;
    movePointers(scratch + right, e + out, rightEnd - right);
}

// Quick sort of the inclusive range lo .. hi with the middle element as
// pivot; elements equal to the pivot go to the left part. Only the smaller
// part is sorted by recursion, so the depth stays logarithmic even when most
// keys are equal.
template <class V, class S>
void quickSortRAL(V& v, int lo, int hi, S& s)
{
    auto** e = v.slots();
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        std::swap(e[mid], e[hi]);
        auto* pivot = e[hi];
        int i = lo;
        for (int j = lo; j < hi; ++j)
            if (!s.greaterObject(e[j], pivot))
                std::swap(e[i++], e[j]);
        std::swap(e[i], e[hi]);
        if (i - lo < hi - i) {
            quickSortRAL(v, lo, i - 1, s);
            lo = i + 1;
        } else {
            quickSortRAL(v, i + 1, hi, s);
            hi = i - 1;
        }
    }
}

template <class S>
class CSort {
public:
    // Heap sort; not stable.
    template <class V>
    static void heapSortRAL(V& v)
    {
        S s;
        const unsigned int n = v.count();
        if (n < 2)
            return;
        for (unsigned int k = n / 2; k-- > 0;)
            downheap(v, s, k, n);
        auto** e = v.slots();
        for (unsigned int m = n - 1; m >= 1; --m) {
            std::swap(e[0], e[m]);
            downheap(v, s, 0, m);
        }
    }

    // Merge sort with one scratch array for the whole sort; stable.
    template <class V>
    static void mergeSortRAL(V& v)
    {
        S s;
        const unsigned int n = v.count();
        if (n == 0)
            return;
        auto scratch = std::make_unique<typename V::Type*[]>(n);
        ::mergeSortRAL(v, 0, n, scratch.get(), s);
    }

    // Quick sort; not stable.
    template <class V>
    static void quickSortRAL(V& v)
    {
        S s;
        const unsigned int n = v.count();
        if (n > 1)
            ::quickSortRAL(v, 0, static_cast<int>(n - 1), s);
    }

    // Bubble sort, every pass run in full; stable.
    template <class V>
    static void bubbleSortRAL(V& v)
    {
        S s;
        const unsigned int n = v.count();
        auto** e = v.slots();
        for (unsigned int i = 0; i < n; ++i)
            for (unsigned int j = 0; j + 1 < n - i; ++j)
                if (s.greaterObject(e[j], e[j + 1]))
                    std::swap(e[j], e[j + 1]);
    }

    // True when no element is greater than its successor.
    template <class V>
    static bool isSorted(V const& v)
    {
        const unsigned int n = v.count();
        auto* const* e = v.slots();
        for (unsigned int i = 1; i < n; ++i)
            if (S::greaterObject(e[i - 1], e[i]))
                return false;
        return true;
    }
};

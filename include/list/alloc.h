// Array allocation with one policy: a length of 0 means no array at all, and
// resizing discards the old contents. Array lengths are kept by the caller.
#pragma once

#include <new>
#include <utility>

namespace AllocTemplates {

// Passed as the new length to reloc: leave this array as it is.
inline constexpr unsigned int keepLength = 0xFFFFFFFFu;

// out = n default-constructed elements, or null when n is 0.
template <class T>
void alloc(T*& out, unsigned int n)
{
    out = n ? new T[n] : nullptr;
}

template <class T>
T* alloc(unsigned int n)
{
    T* out;
    alloc(out, n);
    return out;
}

template <class T>
void deloc(T* p)
{
    delete[] p;
}

// Frees p and allocates n new elements. p is null while the new array is
// being made, so a failing allocation leaves no pointer to freed memory.
template <class T>
void realloc(T*& p, unsigned int n)
{
    deloc(p);
    p = nullptr;
    alloc(p, n);
}

// Resizes p to n elements when n differs from count and is not keepLength.
// The count is 0 while the new array is being made, so it never describes
// more elements than p holds. Lengths beyond 32 bits fail as new does.
template <class T, class C, class N>
void reloc(T*& p, C& count, N n)
{
    if (std::cmp_equal(n, keepLength) || std::cmp_equal(n, count))
        return;
    if (!std::in_range<unsigned int>(n))
        throw std::bad_array_new_length();
    count = 0;
    realloc(p, static_cast<unsigned int>(n));
    count = static_cast<C>(n);
}

}  // namespace AllocTemplates

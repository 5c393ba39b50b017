// Stable least-significant-character radix sort of an array of element
// pointers by a text key, shared by the string list and the key list.
#pragma once

#include <algorithm>
#include <vector>

#include "include/string/str_class.h"

namespace Lists {

// Sorts slots[0 .. n - 1] into byte order of key(element), a text that is a
// prefix of another first, equal keys in their previous order. One pass per
// character position of the longest key, from the last position to the first;
// a key shorter than the position counts as byte 0 there. Returns false when a
// pass did not refill exactly the n slots (the caller reports it).
template <class T, class Key>
bool radixSortPointers(T** slots, unsigned int n, Key key)
{
    unsigned int longest = 0;
    for (unsigned int i = 0; i < n; ++i)
        longest = std::max(longest, key(*slots[i]).Length());

    constexpr unsigned int none = 0xFFFFFFFF;
    struct Link {
        T* element;
        unsigned int next;
    };
    std::vector<Link> scratch(n);
    unsigned int head[256];
    unsigned int tail[256];

    for (unsigned int position = longest; position >= 1; --position) {
        std::fill(std::begin(head), std::end(head), none);
        for (unsigned int i = 0; i < n; ++i) {
            CString const& text = key(*slots[i]);
            unsigned char const byte =
                position <= text.Length() ? static_cast<unsigned char>(text[position]) : 0;
            scratch[i] = {slots[i], none};
            if (head[byte] == none)
                head[byte] = i;
            else
                scratch[tail[byte]].next = i;
            tail[byte] = i;
        }
        unsigned int written = 0;
        for (unsigned int bucket = 0; bucket < 256; ++bucket)
            for (unsigned int link = head[bucket]; link != none; link = scratch[link].next) {
                if (written == n)
                    return false;
                slots[written++] = scratch[link].element;
            }
        if (written != n)
            return false;
    }
    return true;
}

}  // namespace Lists

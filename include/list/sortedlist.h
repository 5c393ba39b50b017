// Comparators and sorted vectors.
//
// A comparator is an empty class of static templates: greaterObject and
// lesserObject order two elements, greater and less order an element against
// a key. Every comparison step asks the greater form first and the lesser form
// only when it was false, on the same pair: element types whose < reads the
// result of the > just made rely on that order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "include/general/exception.h"
#include "include/list/code_locations.h"
#include "include/list/vector.h"

namespace SortDetail {

// Pointers order as unsigned addresses, everything else by its own operators.
template <class A, class B>
bool isGreater(A const& a, B const& b)
{
    if constexpr (std::is_pointer_v<A> && std::is_pointer_v<B>)
        return reinterpret_cast<std::uintptr_t>(a) > reinterpret_cast<std::uintptr_t>(b);
    else
        return a > b;
}

template <class A, class B>
bool isLess(A const& a, B const& b)
{
    if constexpr (std::is_pointer_v<A> && std::is_pointer_v<B>)
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    else
        return a < b;
}

// Orders elements by the value Project::of picks from them.
template <class Project>
struct TProjectedSort {
    template <class T>
    static bool greaterObject(T const* a, T const* b) { return isGreater(Project::of(a), Project::of(b)); }
    template <class T>
    static bool lesserObject(T const* a, T const* b) { return isLess(Project::of(a), Project::of(b)); }
    template <class T, class K>
    static bool greater(T const* a, K const& key) { return isGreater(Project::of(a), key); }
    template <class T, class K>
    static bool less(T const* a, K const& key) { return isLess(Project::of(a), key); }
};

struct ByName {
    template <class T>
    static auto const& of(T const* e) { return e->name; }
};

struct ByIdent {
    template <class T>
    static auto const& of(T const* e) { return e->ident; }
};

struct BySelf {
    template <class T>
    static T const& of(T const* e) { return *e; }
};

}  // namespace SortDetail

// By the element's `name` member; 64-bit names compare as signed integers.
struct NameSort : SortDetail::TProjectedSort<SortDetail::ByName> {
    // A new default-constructed element named by the key.
    template <class T, class K>
    static void create(T*& out, K const& key)
    {
        out = new T();
        out->name = key;
    }
};

// By the element's `ident` member.
struct IdentSort : SortDetail::TProjectedSort<SortDetail::ByIdent> {};

// By the elements themselves.
struct OperatorSort : SortDetail::TProjectedSort<SortDetail::BySelf> {};

// By the key entries' name texts.
struct KeySort : SortDetail::TProjectedSort<SortDetail::ByName> {};

// By the elements' addresses.
struct PointerSort {
    template <class T>
    static bool greaterObject(T const* a, T const* b) { return SortDetail::isGreater(a, b); }
    template <class T>
    static bool lesserObject(T const* a, T const* b) { return SortDetail::isLess(a, b); }
};

// A vector V (CVector or CReferenceVector) kept in ascending order of S with
// no two equal elements. Only the ordered insertions are reachable, so the
// order cannot be broken from outside.
template <class V, class S>
class CSorted : private V, private S {
public:
    typedef typename V::Type Type;

    using V::count;
    using V::get;
    using V::operator[];
    using V::operator unsigned int;
    using V::reset;
    using V::each;
    using V::clear;
    using V::flush;

    CSorted() = default;

    // Inserts p in order and returns it; null when an equal element is
    // present (p then stays the caller's).
    Type* insert(Type* p)
    {
        const TPosition at = locateObject(p);
        if (at.found)
            return nullptr;
        V::insert(at.index, p);
        if (!checkIntegrity())
            throw new CException(Lists::Location::sortedFile, Lists::Location::sortedInsertFunction,
                                 Lists::Location::sortedInsertLine, "sort-state corrupted");
        return p;
    }

    // The element equal to the key, or null.
    template <class K>
    Type* lookup(K const& key) const
    {
        const TPosition at = locateKey(key);
        return at.found ? get(at.index) : nullptr;
    }

    // 1-based position of the element equal to the key, 0 when there is none.
    template <class K>
    unsigned int lookupIndex(K const& key) const
    {
        return oneBased(locateKey(key));
    }

    // 1-based position of the element equal to e, 0 when there is none.
    unsigned int getIndexOf(Type const* e) const { return oneBased(locateObject(e)); }

    // The element of the key, created by the comparator when it is missing.
    template <class K>
    Type* add(K const& key)
    {
        const TPosition at = locateKey(key);
        if (at.found)
            return get(at.index);
        Type* created = nullptr;
        S::create(created, key);
        std::unique_ptr<Type> guard(created);
        V::insert(at.index, created);
        return guard.release();
    }

    // Takes the elements of `ascending` (owning pointers in ascending order,
    // none equal to another or to one present) in one merge: n of them cost
    // about n + count() moves, where inserting them one at a time can move
    // n·count() pointers.
    template <class Owned>
    void insertAll(std::vector<Owned>& ascending)
    {
        const unsigned int before = count();
        for (Owned& e : ascending) {
            V::append(e.get());
            e.release();
        }
        Type** const slots = V::slots();
        std::inplace_merge(slots, slots + before, slots + count(), [](Type const* a, Type const* b) {
            return !S::greaterObject(a, b) && S::lesserObject(a, b);
        });
        if (!checkIntegrity())
            throw new CException(Lists::Location::sortedFile, Lists::Location::sortedInsertFunction,
                                 Lists::Location::sortedInsertLine, "sort-state corrupted");
    }

    // True when no element sorts after its successor.
    bool checkIntegrity() const
    {
        const unsigned int n = count();
        for (unsigned int i = 1; i < n; ++i)
            if (S::greaterObject(get(i - 1), get(i)))
                return false;
        return true;
    }

private:
    struct TPosition {
        unsigned int index;  // the match, or where the searched value belongs
        bool found;
    };

    static unsigned int oneBased(TPosition at) { return at.found ? at.index + 1 : 0; }

    // Binary search; order(e) is > 0 when e sorts after the searched value,
    // < 0 when before, 0 when equal.
    template <class Order>
    TPosition locate(Order order) const
    {
        unsigned int lo = 0;
        unsigned int hi = count();
        while (lo < hi) {
            const unsigned int mid = lo + (hi - lo) / 2;
            const int o = order(get(mid));
            if (o > 0)
                hi = mid;
            else if (o < 0)
                lo = mid + 1;
            else
                return {mid, true};
        }
        return {lo, false};
    }

    TPosition locateObject(Type const* p) const
    {
        return locate([p](Type const* e) { return S::greaterObject(e, p) ? 1 : S::lesserObject(e, p) ? -1 : 0; });
    }

    template <class K>
    TPosition locateKey(K const& key) const
    {
        return locate([&key](Type const* e) { return S::greater(e, key) ? 1 : S::less(e, key) ? -1 : 0; });
    }
};

// A sorted vector ordered by the elements' names.
template <class V>
class CNamed : public CSorted<V, NameSort> {
public:
    CNamed() = default;
};

// Finding a model's records by their eight-character names. A load resolves
// every name its file mentions (targets of traces, objects of render
// objects, linked wheels, texture layers): through a table sorted once, n
// references among m records cost about (n + m) log m name comparisons,
// whatever the names are, where a walk per reference costs n m. The record
// found for a name is the first of that name in the order the records were
// added, as a walk in that order finds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ModelNames {

// The name comparisons every table and every search by name has made on the
// calling thread: the cost of a load's links, which tests hold to n log n.
std::uint64_t comparisonsOnThisThread();

// Whether the names are equal, and whether `a` comes before `b` in a table;
// each counts one comparison.
bool same(long long a, long long b);
bool before(long long a, long long b);

}  // namespace ModelNames

template <class T>
class CVNameTable {
public:
    // Records in search order; then `seal` sorts them.
    void add(long long name, T* record) { entries.push_back({name, entries.size(), record}); }
    void seal()
    {
        std::sort(entries.begin(), entries.end(), [](SEntry const& a, SEntry const& b) {
            if (ModelNames::before(a.name, b.name))
                return true;
            return !ModelNames::before(b.name, a.name) && a.order < b.order;
        });
    }
    void clear() { entries.clear(); }

    // The first record of that name, or null. Valid once sealed.
    T* find(long long name) const
    {
        auto const found = std::lower_bound(entries.begin(), entries.end(), name, [](SEntry const& e, long long wanted) {
            return ModelNames::before(e.name, wanted);
        });
        return found != entries.end() && ModelNames::same(found->name, name) ? found->record : nullptr;
    }

private:
    struct SEntry {
        long long name;
        std::size_t order;  // of adding: the first of a name sorts first
        T* record;
    };
    std::vector<SEntry> entries;
};

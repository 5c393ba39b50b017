// A scenery that records what the map objects do with their instances:
// which are embedded, shown (with their axis system) or hidden.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "client/my_fractal_objects.h"

// The table and its mutex are public because CFakeInstances writes the entries itself. Each access
// in the two classes takes the mutex, so instances may be shown and hidden from several threads
// while a test reads.
class CFakeScenery {
public:
    struct TEntry {
        bool shown = false;
        float system[16] = {};
    };
    using TKey = std::pair<void const*, unsigned int>;

    // A pool of `size` instances embedded hidden, as a kind's are.
    std::unique_ptr<MyMapObjectInstances> embed(unsigned int size);

    std::size_t entries() const
    {
        std::lock_guard hold(mutex);
        return table.size();
    }
    unsigned int shown() const
    {
        std::lock_guard hold(mutex);
        unsigned int n = 0;
        for (auto const& [key, entry] : table)
            n += entry.shown;
        return n;
    }
    // The z of every shown instance's position.
    std::multiset<float> shownDepths() const
    {
        std::lock_guard hold(mutex);
        // A multiset, so that instances at the same depth are all kept.
        std::multiset<float> depths;
        for (auto const& [key, entry] : table)
            if (entry.shown)
                depths.insert(entry.system[14]);
        return depths;
    }

    // Mutable so that the const readers can lock it. It is not recursive: a method that holds it
    // must not call another that locks.
    mutable std::mutex mutex;
    std::map<TKey, TEntry> table;
};

class CFakeInstances : public MyMapObjectInstances {
public:
    CFakeInstances(CFakeScenery& scenery, unsigned int size) : scenery(scenery), size(size)
    {
        std::lock_guard hold(scenery.mutex);
        // Indexing the map creates the entry, hidden by default. The pool's address in the key
        // keeps the pools of one scenery apart.
        for (unsigned int i = 0; i < size; ++i)
            scenery.table[{this, i}];
    }
    void show(unsigned int i, float const* system) override
    {
        std::lock_guard hold(scenery.mutex);
        // at() throws for an index outside the pool or after withdraw, where operator[] would
        // quietly add an entry.
        CFakeScenery::TEntry& entry = scenery.table.at({this, i});
        entry.shown = true;
        std::copy(system, system + 16, entry.system);
    }
    void hide(unsigned int i) override
    {
        std::lock_guard hold(scenery.mutex);
        scenery.table.at({this, i}).shown = false;
    }
    // The entries leave the table only here, as this class has no destructor that removes them.
    // Erasing a missing key does nothing, so a second call has no effect.
    void withdraw() override
    {
        std::lock_guard hold(scenery.mutex);
        for (unsigned int i = 0; i < size; ++i)
            scenery.table.erase({this, i});
    }

private:
    // Held by reference, so the scenery must outlive its instances.
    CFakeScenery& scenery;
    unsigned int size;
};

// Defined down here because make_unique needs the complete CFakeInstances.
inline std::unique_ptr<MyMapObjectInstances> CFakeScenery::embed(unsigned int size)
{
    return std::make_unique<CFakeInstances>(*this, size);
}

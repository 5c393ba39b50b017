// Sorted vector and AVL tree against std::vector + std::lower_bound and
// std::set: building from shuffled keys, and looking every key up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "include/list/binarytree.h"
#include "include/list/sortedlist.h"

namespace {

// Times filling containers with the same distinct keys in a shuffled order, then finding each of
// those keys again. Build benchmarks pass a lambda to buildBenchmark, which makes and destroys a
// new container inside every timed iteration, so teardown counts too. Lookup benchmarks fill their
// container once before timing and hand it to lookupBenchmark, which searches for the very keys
// that were stored, so misses are not measured. Both helpers report keys per second, which lets
// rows of different sizes be compared.
struct TEntry {
    long long name = 0;
};

typedef CNamed<CVector<TEntry>> TSortedVector;
typedef CBinaryTree<TEntry, NameSort> TTree;

std::vector<long long> shuffledKeys(long long n)
{
    std::vector<long long> keys(static_cast<std::size_t>(n));
    // Multiples of one nonzero step are distinct, so no build meets a duplicate: n = 1000 gives 0,
    // 7919, 15838 and so on up to 7911081.
    for (long long i = 0; i < n; ++i)
        keys[static_cast<std::size_t>(i)] = i * 7919;
    // The constant seed gives every benchmark the same order for the same n, so the containers are
    // compared on equal input.
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

template <class Build>
void buildBenchmark(benchmark::State& state, Build build)
{
    // The keys are made before the loop, so generating and shuffling them is not timed.
    const auto keys = shuffledKeys(state.range(0));
    for (auto _ : state)
        build(keys);
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

template <class Container, class Find>
void lookupBenchmark(benchmark::State& state, const Container& c, const std::vector<long long>& keys, Find find)
{
    for (auto _ : state)
        for (long long k : keys)
            benchmark::DoNotOptimize(find(c, k));
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

void BM_SortedVectorAdd(benchmark::State& state)
{
    buildBenchmark(state, [](const std::vector<long long>& keys) {
        TSortedVector v;
        for (long long k : keys)
            benchmark::DoNotOptimize(v.add(k));
    });
}

// insert checks the whole order after every insertion.
void BM_SortedVectorInsert(benchmark::State& state)
{
    buildBenchmark(state, [](const std::vector<long long>& keys) {
        TSortedVector v;
        for (long long k : keys)
            benchmark::DoNotOptimize(v.insert(new TEntry{k}));
    });
}

void BM_StdVectorLowerBoundInsert(benchmark::State& state)
{
    buildBenchmark(state, [](const std::vector<long long>& keys) {
        std::vector<long long> v;
        for (long long k : keys) {
            auto at = std::lower_bound(v.begin(), v.end(), k);
            // The end test must come first, because a key above all stored ones yields end, which
            // cannot be dereferenced. Skipping an equal key keeps the values unique, as std::set
            // does.
            if (at == v.end() || *at != k)
                v.insert(at, k);
        }
        benchmark::DoNotOptimize(v.data());
    });
}

void BM_TreeAdd(benchmark::State& state)
{
    buildBenchmark(state, [](const std::vector<long long>& keys) {
        TTree t;
        for (long long k : keys)
            benchmark::DoNotOptimize(t.add(k));
    });
}

void BM_StdSetInsert(benchmark::State& state)
{
    buildBenchmark(state, [](const std::vector<long long>& keys) {
        std::set<long long> s;
        for (long long k : keys)
            benchmark::DoNotOptimize(s.insert(k));
    });
}

void BM_SortedVectorLookup(benchmark::State& state)
{
    const auto keys = shuffledKeys(state.range(0));
    TSortedVector v;
    for (long long k : keys)
        v.add(k);
    lookupBenchmark(state, v, keys, [](const TSortedVector& c, long long k) { return c.lookup(k); });
}

void BM_StdVectorLowerBoundLookup(benchmark::State& state)
{
    const auto keys = shuffledKeys(state.range(0));
    std::vector<long long> v(keys);
    // Filling is not timed here, so one sort replaces the ordered insertions; lower_bound needs
    // the order.
    std::sort(v.begin(), v.end());
    lookupBenchmark(state, v, keys, [](const std::vector<long long>& c, long long k) {
        auto at = std::lower_bound(c.begin(), c.end(), k);
        // lower_bound returns the first value not below k, so equality must still be checked: in
        // {0, 7919} a search for 5 stops at 7919 and yields null.
        return at != c.end() && *at == k ? &*at : nullptr;
    });
}

void BM_TreeLookup(benchmark::State& state)
{
    const auto keys = shuffledKeys(state.range(0));
    TTree t;
    for (long long k : keys)
        t.add(k);
    lookupBenchmark(state, t, keys, [](const TTree& c, long long k) { return c.lookup(k); });
}

void BM_StdSetLookup(benchmark::State& state)
{
    const auto keys = shuffledKeys(state.range(0));
    std::set<long long> s(keys.begin(), keys.end());
    lookupBenchmark(state, s, keys, [](const std::set<long long>& c, long long k) { return c.find(k) != c.end(); });
}

}  // namespace

BENCHMARK(BM_SortedVectorAdd)->Arg(1000)->Arg(100000);
// One iteration is fixed because the order check makes a build quadratic: 100000 keys mean about 5
// billion element visits.
BENCHMARK(BM_SortedVectorInsert)->Arg(1000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_StdVectorLowerBoundInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TreeAdd)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdSetInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_SortedVectorLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVectorLowerBoundLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TreeLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdSetLookup)->Arg(1000)->Arg(100000);

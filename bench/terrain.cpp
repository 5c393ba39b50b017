// The terrain's generation costs.
// - One child sector generated on one thread, beside its bare core: the 408
//   interpolations alone. Their ratio is what copying, normals and merging
//   add to the arithmetic.
// - 1,000 sectors generated on the worker pool with 1, 2, 4 and all workers
//   (argument 0), beside the same sectors generated on the calling thread
//   without a pool, in memory the allocator keeps, and once more in fresh
//   memory. The scaling efficiency with n workers is the one-worker time
//   divided by n times the n-worker time.
// - Building a whole planet (the start-up cost), beside the child sector:
//   the ratio is the build's cost in sectors.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

#include "include/general/system.h"
#include "include/structure/fractal_bare_module.h"
#include "include/structure/fractal_sphere_map.h"

namespace {

using Planet = CSphereMap<CFractalBareModule>;
using Sector = Planet::Sector;
using Data = CFractalData<double>;

void buildPlanet(Planet& planet)
{
    planet.build(Data(399000, 0, 0), Data(401000, 1, 0.72), Data(0.08), 13, "Benchmark");
}

Planet& sharedPlanet()
{
    static Planet* const planet = [] {
        auto* p = new Planet;
        buildPlanet(*p);
        return p;
    }();
    return *planet;
}

void BM_ChildSector(benchmark::State& state)
{
    Planet& planet = sharedPlanet();
    for (auto _ : state) {
        Sector child(&planet, link(&planet.roots[0], 3), Sector::lnk(), Sector::lnk(), Sector::lnk(), 0);
        child.process();
        benchmark::DoNotOptimize(child.points[200].data.height);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChildSector)->Unit(benchmark::kMicrosecond);

void BM_ChildSectorInterpolationsOnly(benchmark::State& state)
{
    Planet& planet = sharedPlanet();
    Sector child(&planet, link(&planet.roots[0], 3), Sector::lnk(), Sector::lnk(), Sector::lnk(), 0);
    auto const& grid = fractalIndexMap();
    for (auto const& record : grid.childMap)
        child.points[record[0]] = planet.roots[0].points[record[4]];
    Planet::InterpolatorContext const context{child.level, &child, &planet};
    for (auto _ : state) {
        for (unsigned int v : grid.generationOrder) {
            auto const& info = grid.vertices[v];
            CFractalInterpolator::interpolate(child.points[info.parent0], child.points[info.parent1], child.points[v],
                                              0, context);
        }
        benchmark::DoNotOptimize(child.points[200].data.height);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChildSectorInterpolationsOnly)->Unit(benchmark::kMicrosecond);

int noInit(void*)
{
    return 0;
}

// Requests children wave by wave, level by level, until 1,000 sectors exist:
// 80 below the roots, their 320 children, then 600 more.
void generateThousand(Planet& planet, System::CThreadFamily* pool)
{
    std::vector<Sector*> wave;
    for (Sector& root : planet.roots)
        wave.push_back(&root);
    unsigned int made = 0;
    while (made < 1000) {
        std::vector<Sector*> next;
        for (Sector* s : wave) {
            if (made >= 1000)
                break;
            s->requestChildren(0);
            made += 4;
            next.insert(next.end(), s->children, s->children + 4);
        }
        if (pool)
            pool->waitUntilIdle();
        wave = std::move(next);
    }
}

// With `warm`, freed sectors stay with the allocator for the next round;
// otherwise the allocator returns them to the system and every round's
// sectors are fresh memory that the system first has to map in.
void thousandSectors(benchmark::State& state, System::CThreadFamily* pool, bool warm = true)
{
    mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
    Planet& planet = sharedPlanet();
    Planet::assignPolyCore(pool);
    for (auto _ : state) {
        generateThousand(planet, pool);
        state.PauseTiming();
        planet.resetTree(planet.depth);
        Planet::deleteWaste();
        state.ResumeTiming();
    }
    Planet::assignPolyCore(nullptr);
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ThousandSectorsOnThePool(benchmark::State& state)
{
    unsigned int const workers =
        state.range(0) ? static_cast<unsigned int>(state.range(0)) : static_cast<unsigned int>(System::getProcessorCount());
    System::CThreadFamily pool(workers, noInit, nullptr);
    state.counters["workers"] = pool.getWorkerCount();
    thousandSectors(state, &pool);
}

void BM_ThousandSectorsInFreshMemory(benchmark::State& state)
{
    thousandSectors(state, nullptr, false);
}

void BM_ThousandSectorsWithoutPool(benchmark::State& state)
{
    thousandSectors(state, nullptr);
}
BENCHMARK(BM_ThousandSectorsInFreshMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandSectorsWithoutPool)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandSectorsOnThePool)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BuildPlanet(benchmark::State& state)
{
    auto const planet = std::make_unique<Planet>();
    for (auto _ : state)
        buildPlanet(*planet);
}
BENCHMARK(BM_BuildPlanet)->Unit(benchmark::kMillisecond);

}  // namespace

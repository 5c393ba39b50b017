// Jobs per second through the per-processor worker pool, for tiny jobs and
// for jobs of about 50 microseconds, with 1, 2 and all processors. Jobs are
// queued four at a time, as the terrain queues a sector's children. Compare
// the items_per_second of the same job size to read the scaling.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/general/system.h"
#include "include/general/timer.h"

namespace {

constexpr unsigned int JOBS_PER_ROUND = 4000;
constexpr unsigned int BATCH = 4;

std::atomic<unsigned long long> sink{0};

int tinyJob(void*)
{
    sink.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int fiftyMicrosecondJob(void*)
{
    unsigned long long const end = CTimer::now() + static_cast<unsigned long long>(timer.getTicksPerSecond()) / 20000;
    while (CTimer::now() < end) {
    }
    return 0;
}

// Worker count: the argument, or every processor for 0.
std::unique_ptr<System::CPolyCore> makePool(int processors)
{
    if (processors > 0)
        setenv("NUMBER_OF_PROCESSORS", std::to_string(processors).c_str(), 1);
    else
        unsetenv("NUMBER_OF_PROCESSORS");
    return std::make_unique<System::CPolyCore>(nullptr, nullptr);
}

void runJobs(benchmark::State& state, int (*job)(void*), unsigned int jobsPerRound)
{
    auto pool = makePool(static_cast<int>(state.range(0)));
    std::vector<void*> arguments(BATCH, nullptr);
    for (auto _ : state) {
        for (unsigned int queued = 0; queued < jobsPerRound; queued += BATCH)
            pool->split(BATCH, job, arguments.data());
        pool->waitUntilIdle();
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * jobsPerRound);
    state.counters["workers"] = pool->getWorkerCount();
}

void BM_TinyJobs(benchmark::State& state)
{
    runJobs(state, tinyJob, JOBS_PER_ROUND);
}

void BM_FiftyMicrosecondJobs(benchmark::State& state)
{
    runJobs(state, fiftyMicrosecondJob, JOBS_PER_ROUND / 10);
}

}  // namespace

BENCHMARK(BM_TinyJobs)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyMicrosecondJobs)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Jobs per second through the per-processor worker pool, for tiny jobs and
// for jobs of about 50 microseconds, with 1, 2 and all processors. Jobs are
// queued four at a time, as the terrain queues a sector's children. Compare
// the items_per_second of the same job size to read the scaling. Two more
// counters hardly depend on what else the machine runs: the processor time of
// all threads per job, and how often a thread of the process blocked
// (voluntary context switches) per thousand jobs.
//
// The reference beside each figure runs the same jobs through a textbook pool
// of the same size: std::thread workers, not bound to processors, taking one
// job at a time from a std::deque under one std::mutex, woken by one
// std::condition_variable per job.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/general/system.h"
#include "include/general/timer.h"

namespace {

constexpr unsigned int JOBS_PER_ROUND = 4000;
constexpr unsigned int BATCH = 4;

// Counts on its own thread only: a counter shared by the workers would
// measure its cache line moving between processors, not the pool.
int tinyJob(void*)
{
    thread_local unsigned long long ran = 0;
    benchmark::DoNotOptimize(++ran);
    return 0;
}

int fiftyMicrosecondJob(void*)
{
    unsigned long long const end = CTimer::now() + static_cast<unsigned long long>(timer.getTicksPerSecond()) / 20000;
    while (CTimer::now() < end) {
    }
    return 0;
}

// The pool of the reference figures.
class CTextbookPool {
public:
    explicit CTextbookPool(unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
            workers.emplace_back([this] { work(); });
    }
    ~CTextbookPool()
    {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        ready.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    }

    void split(unsigned int n, int (*function)(void*), void** arguments)
    {
        {
            std::lock_guard guard(lock);
            for (unsigned int i = 0; i < n; ++i)
                jobs.push_back({function, arguments[i]});
            pending += n;
        }
        for (unsigned int i = 0; i < n; ++i)
            ready.notify_one();
    }
    void waitUntilIdle()
    {
        std::unique_lock guard(lock);
        idle.wait(guard, [this] { return pending == 0; });
    }
    unsigned int getWorkerCount() const { return static_cast<unsigned int>(workers.size()); }

private:
    void work()
    {
        std::unique_lock guard(lock);
        for (;;) {
            ready.wait(guard, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            System::TJob const job = jobs.front();
            jobs.pop_front();
            guard.unlock();
            job.function(job.argument);
            guard.lock();
            if (--pending == 0)
                idle.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable idle;
    std::deque<System::TJob> jobs;
    unsigned int pending = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// Worker count: the argument, or every processor for 0.
void setProcessorCount(int processors)
{
    if (processors > 0)
        setenv("NUMBER_OF_PROCESSORS", std::to_string(processors).c_str(), 1);
    else
        unsetenv("NUMBER_OF_PROCESSORS");
}

// Processor time of the whole process in microseconds, and its voluntary
// context switches.
struct TUsage {
    double microseconds;
    double blocks;
};

TUsage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const us = [](timeval const& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return {us(usage.ru_utime) + us(usage.ru_stime), static_cast<double>(usage.ru_nvcsw)};
}

template <class Pool>
void runJobs(benchmark::State& state, Pool& pool, int (*job)(void*), unsigned int jobsPerRound)
{
    std::vector<void*> arguments(BATCH, nullptr);
    TUsage const before = processUsage();
    for (auto _ : state) {
        for (unsigned int queued = 0; queued < jobsPerRound; queued += BATCH)
            pool.split(BATCH, job, arguments.data());
        pool.waitUntilIdle();
    }
    TUsage const after = processUsage();
    double const jobs = static_cast<double>(state.iterations()) * jobsPerRound;
    state.SetItemsProcessed(static_cast<long long>(jobs));
    state.counters["workers"] = pool.getWorkerCount();
    state.counters["cpu_us_per_job"] = (after.microseconds - before.microseconds) / jobs;
    state.counters["blocks_per_1000_jobs"] = (after.blocks - before.blocks) * 1000 / jobs;
}

void runOnPolyCore(benchmark::State& state, int (*job)(void*), unsigned int jobsPerRound)
{
    setProcessorCount(static_cast<int>(state.range(0)));
    System::CPolyCore pool(nullptr, nullptr);
    runJobs(state, pool, job, jobsPerRound);
}

void runOnTextbookPool(benchmark::State& state, int (*job)(void*), unsigned int jobsPerRound)
{
    setProcessorCount(static_cast<int>(state.range(0)));
    CTextbookPool pool(static_cast<unsigned int>(System::getProcessorCount()));
    runJobs(state, pool, job, jobsPerRound);
}

void BM_TinyJobs(benchmark::State& state)
{
    runOnPolyCore(state, tinyJob, JOBS_PER_ROUND);
}

void BM_TinyJobsTextbookPool(benchmark::State& state)
{
    runOnTextbookPool(state, tinyJob, JOBS_PER_ROUND);
}

void BM_FiftyMicrosecondJobs(benchmark::State& state)
{
    runOnPolyCore(state, fiftyMicrosecondJob, JOBS_PER_ROUND / 10);
}

void BM_FiftyMicrosecondJobsTextbookPool(benchmark::State& state)
{
    runOnTextbookPool(state, fiftyMicrosecondJob, JOBS_PER_ROUND / 10);
}

}  // namespace

BENCHMARK(BM_TinyJobs)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyJobsTextbookPool)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyMicrosecondJobs)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyMicrosecondJobsTextbookPool)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

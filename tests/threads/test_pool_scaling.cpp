// The worker pool's wake-ups and idle count: workers that sleep while others
// run, jobs that wait for later ones, and the idle wait, which must see every
// job queued by producers and by jobs, and never miss a wake-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "include/general/system.h"
#include "tests/threads/counting_job.h"

using namespace System;

namespace {

using ThreadTest::addOne;

// Runs `count` tiny jobs and waits for them, so that the pool knows its jobs
// as short: from then on it wakes few workers.
void runTinyJobs(CThreadFamily& pool, unsigned int count)
{
    std::atomic<int> counter{0};
    std::vector<void*> arguments(count, &counter);
    pool.split(count, addOne, arguments.data());
    pool.waitUntilIdle();
    ASSERT_EQ(counter.load(), static_cast<int>(count));
}

void waitFor(std::atomic<bool> const& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

// Tiny jobs that queue jobs, as the terrain's casts do: a job of depth d > 0
// queues four of depth d - 1, two with enqueue and two with split. All jobs
// of one depth share their argument, the tree's record of that depth.
class CFanOut {
public:
    CFanOut(CThreadFamily& pool, int depth) : pool(pool)
    {
        for (int d = 0; d <= depth; ++d)
            levels.push_back({this, d});
        for (int d = 0, width = 1; d <= depth; ++d, width *= 4)
            expected += static_cast<unsigned int>(width);
    }
    CFanOut(CFanOut const&) = delete;
    CFanOut& operator=(CFanOut const&) = delete;

    void start() { pool.enqueue(1, expand, &levels.back()); }
    bool complete() const { return done.load() == expected; }
    unsigned int ran() const { return done.load(); }

private:
    struct TLevel {
        CFanOut* tree;
        int depth;
    };

    static int expand(void* raw)
    {
        auto const& level = *static_cast<TLevel*>(raw);
        CFanOut& tree = *level.tree;
        if (level.depth > 0) {
            TLevel* below = &tree.levels[static_cast<std::size_t>(level.depth - 1)];
            tree.pool.enqueue(2, expand, below, expand, below);
            void* more[2] = {below, below};
            tree.pool.split(2, expand, more);
        }
        tree.done.fetch_add(1);
        return 0;
    }

    CThreadFamily& pool;
    std::vector<TLevel> levels;
    unsigned int expected = 0;
    std::atomic<unsigned int> done{0};
};

}  // namespace

TEST(PoolScaling, IdleWaitSeesEveryJobQueuedByJobs)
{
    CThreadFamily pool(8, nullptr, nullptr);
    for (int round = 0; round < 20; ++round) {
        CFanOut tree(pool, 4);
        tree.start();
        pool.waitUntilIdle();
        EXPECT_FALSE(pool.busy());
        ASSERT_TRUE(tree.complete()) << "round " << round << ": " << tree.ran() << " jobs ran";
    }
}

TEST(PoolScaling, EveryRoundTripWakesAWorker)
{
    // Workers fall asleep between rounds; a lost wake-up hangs here.
    for (unsigned int workers : {1u, 2u, 8u}) {
        CThreadFamily pool(workers, nullptr, nullptr);
        std::atomic<int> counter{0};
        void* arguments[4] = {&counter, &counter, &counter, &counter};
        int expected = 0;
        for (unsigned int round = 0; round < 2000; ++round) {
            unsigned int const n = 1 + round % 4;
            pool.split(n, addOne, arguments);
            expected += static_cast<int>(n);
            pool.waitUntilIdle();
            ASSERT_EQ(counter.load(), expected) << workers << " workers, round " << round;
        }
    }
}

TEST(PoolScaling, ConcurrentProducersAndJobsThatQueueJobs)
{
    CThreadFamily pool(8, nullptr, nullptr);
    runTinyJobs(pool, 4000);
    constexpr int PRODUCERS = 4;
    constexpr int BATCHES = 500;
    std::atomic<int> counter{0};
    std::vector<std::unique_ptr<CFanOut>> trees;
    for (int i = 0; i < PRODUCERS; ++i)
        trees.push_back(std::make_unique<CFanOut>(pool, 3));
    std::vector<std::thread> producers;
    for (int i = 0; i < PRODUCERS; ++i)
        producers.emplace_back([&, i] {
            void* arguments[4] = {&counter, &counter, &counter, &counter};
            for (int batch = 0; batch < BATCHES; ++batch) {
                if (batch == BATCHES / 2)
                    trees[static_cast<std::size_t>(i)]->start();
                if (batch % 2)
                    pool.split(4, addOne, arguments);
                else
                    pool.enqueue(2, addOne, arguments[0], addOne, arguments[1]);
            }
        });
    for (std::thread& producer : producers)
        producer.join();
    pool.waitUntilIdle();
    EXPECT_FALSE(pool.busy());
    EXPECT_EQ(counter.load(), PRODUCERS * BATCHES / 2 * (4 + 2));
    for (auto const& tree : trees)
        EXPECT_TRUE(tree->complete());
}

TEST(PoolScaling, SeveralThreadsMayWaitForIdleAtOnce)
{
    CThreadFamily pool(4, nullptr, nullptr);
    CFanOut tree(pool, 5);
    tree.start();  // busy before any waiter starts
    std::atomic<int> sawComplete{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            pool.waitUntilIdle();
            if (tree.complete())
                sawComplete.fetch_add(1);
        });
    pool.waitUntilIdle();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_TRUE(tree.complete());
    EXPECT_EQ(sawComplete.load(), 3);
}

namespace {

// A job that holds its worker until the test lets it go.
struct TGate {
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
};

int holdUntilReleased(void* raw)
{
    auto* gate = static_cast<TGate*>(raw);
    gate->started = true;
    waitFor(gate->released);
    return 0;
}

int setFlag(void* raw)
{
    static_cast<std::atomic<bool>*>(raw)->store(true);
    return 0;
}

}  // namespace

TEST(PoolScaling, JobsBehindAStuckJobRunWhileSomeoneWaitsForIdle)
{
    // The pool knows its jobs as tiny, so a job queued while one worker is
    // busy wakes nobody: that worker would be back soon. Here it is not; the
    // thread waiting for the idle pool must wake the sleeping worker.
    CThreadFamily pool(2, nullptr, nullptr);
    runTinyJobs(pool, 4000);
    TGate gate;
    pool.enqueue(1, holdUntilReleased, &gate);
    waitFor(gate.started);
    std::atomic<bool> ran{false};
    pool.enqueue(1, setFlag, &ran);
    std::thread waiter([&] { pool.waitUntilIdle(); });
    waitFor(ran);
    gate.released = true;
    waiter.join();
    EXPECT_FALSE(pool.busy());
}

namespace {

thread_local int scalingInitialisedBy = 0;

struct TScalingGeneration {
    int number;
    std::atomic<int> jobs{0};
    std::atomic<int> jobsBeforeInit{0};
};

int initialise(void* raw)
{
    scalingInitialisedBy = static_cast<TScalingGeneration*>(raw)->number;
    return 0;
}

// The first job holds the only worker until it is asked to stop; the others,
// queued behind it, record the initialiser they run under.
struct TQueuedJob {
    TScalingGeneration* generation;
    TGate* gate;
};

int holdOrRecord(void* raw)
{
    auto* job = static_cast<TQueuedJob*>(raw);
    if (job->gate) {
        job->gate->started = true;
        while (!CThread::stopRequested())
            std::this_thread::yield();
        return 0;
    }
    if (scalingInitialisedBy != job->generation->number)
        job->generation->jobsBeforeInit.fetch_add(1);
    job->generation->jobs.fetch_add(1);
    return 0;
}

}  // namespace

TEST(PoolScaling, ARebuildLeavesQueuedJobsToTheNewWorkers)
{
    TScalingGeneration first{1};
    TScalingGeneration second{2};
    CThreadFamily pool(1, initialise, &first);
    TGate gate;
    std::vector<TQueuedJob> records(16, TQueuedJob{&second, nullptr});
    records[0].gate = &gate;
    std::vector<void*> arguments;
    for (TQueuedJob& record : records)
        arguments.push_back(&record);
    pool.split(16, holdOrRecord, arguments.data());
    waitFor(gate.started);
    pool.build(2, initialise, &second);
    pool.waitUntilIdle();
    EXPECT_EQ(second.jobs.load(), 15);
    EXPECT_EQ(second.jobsBeforeInit.load(), 0) << "run by the stopping worker";
}

namespace {

// Terrain sectors wait for their neighbours, which may be queued after them.
struct TPair {
    std::atomic<bool> secondRan{false};
    std::atomic<bool> firstSawIt{false};
};

int waitForTheSecond(void* raw)
{
    auto& pair = *static_cast<TPair*>(raw);
    // Bounded, so that a pool which keeps the second job from running fails
    // the test instead of hanging it.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pair.secondRan.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    pair.firstSawIt = pair.secondRan.load();
    return 0;
}

int markTheSecond(void* raw)
{
    static_cast<TPair*>(raw)->secondRan = true;
    return 0;
}

}  // namespace

TEST(PoolScaling, AJobMayWaitForAJobQueuedAfterIt)
{
    CThreadFamily pool(2, nullptr, nullptr);
    for (int round = 0; round < 50; ++round) {
        runTinyJobs(pool, 1000);  // known as tiny: the two are queued together
        TPair pair;
        pool.enqueue(2, waitForTheSecond, &pair, markTheSecond, &pair);
        pool.waitUntilIdle();
        ASSERT_TRUE(pair.firstSawIt.load()) << "round " << round;
    }
}

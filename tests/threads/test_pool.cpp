// The worker pool under load: jobs that queue jobs, rebuilds, idle waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "include/general/system.h"
#include "tests/threads/counting_job.h"
#include "platform/thread.h"
#include "tests/core/scoped_environment.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace System;
using TestSupport::waitUntil;

namespace {

using ThreadTest::addOne;

// A tree of jobs: every job above the leaves queues its four children, two
// with enqueue and two with split, as the terrain's casts do.
struct TNode {
    // Also declares TTree in the enclosing namespace, so that the two types can refer to each
    // other.
    struct TTree* tree;
    int depth;
};

struct TTree {
    // nodes gets its full size here and never grows, so the pointers that jobs hold into it stay
    // valid.
    explicit TTree(CThreadFamily& pool, int depth) : pool(pool), nodes(countNodes(depth)) { nodes[0] = {this, depth}; }

    // Each level is four times as wide as the one above: depth 2 gives 1 + 4 + 16 = 21 nodes.
    static std::size_t countNodes(int depth)
    {
        std::size_t total = 0;
        for (std::size_t level = 0, width = 1; level <= static_cast<std::size_t>(depth); ++level, width *= 4)
            total += width;
        return total;
    }

    CThreadFamily& pool;
    std::vector<TNode> nodes;
    // Starts at 1 because the root already holds nodes[0].
    std::atomic<std::size_t> used{1};
    std::atomic<std::size_t> done{0};
};

int expand(void* raw)
{
    TNode const& node = *static_cast<TNode*>(raw);
    TTree& tree = *node.tree;
    if (node.depth > 0) {
        // fetch_add hands each job its own block of four, so jobs on different workers fill nodes
        // without a lock. The blocks and the root add up to countNodes, so the last block ends
        // where the vector ends.
        TNode* children = &tree.nodes[tree.used.fetch_add(4)];
        for (int i = 0; i < 4; ++i)
            children[i] = {&tree, node.depth - 1};
        // The children are queued before their parent returns, so the pool has no idle moment
        // between the two.
        tree.pool.enqueue(2, expand, &children[0], expand, &children[1]);
        void* rest[2] = {&children[2], &children[3]};
        tree.pool.split(2, expand, rest);
    }
    tree.done.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Runs the whole tree from the root and waits for it.
void runTree(CThreadFamily& pool, int depth)
{
    // The jobs point into this local tree, so the wait below must not return while one of them
    // still runs.
    TTree tree(pool, depth);
    pool.enqueue(1, expand, &tree.nodes[0]);
    pool.waitUntilIdle();
    EXPECT_FALSE(pool.busy());
    EXPECT_EQ(tree.done.load(), tree.nodes.size());
}

// Jobs that hold their workers until the pool asks the workers to stop,
// polling CThread::stopRequested() as a long job does.
struct THeldJobs {
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> finished{0};
};

int holdUntilStopped(void* raw)
{
    auto& held = *static_cast<THeldJobs*>(raw);
    ++held.started;
    // stopped rises only if the request was seen, finished in either case, so a wait that gave up
    // shows as a difference between them.
    if (waitUntil([] { return CThread::stopRequested(); }))
        ++held.stopped;
    ++held.finished;
    return 0;
}

// Marks the worker as initialised by the given generation.
thread_local int initialisedBy = 0;

struct TGeneration {
    // Must not be 0, which initialisedBy holds on a thread where no initialiser has run.
    int number;
    std::atomic<int> initialised{0};
    std::atomic<int> jobsBeforeInit{0};
    std::atomic<int> jobs{0};
};

int initialiseWorker(void* raw)
{
    auto* generation = static_cast<TGeneration*>(raw);
    initialisedBy = generation->number;
    generation->initialised.fetch_add(1);
    return 0;
}

int checkInitialised(void* raw)
{
    auto* generation = static_cast<TGeneration*>(raw);
    if (initialisedBy != generation->number)
        generation->jobsBeforeInit.fetch_add(1);
    generation->jobs.fetch_add(1);
    return 0;
}

}  // namespace

TEST(ThreadFamily, IdleWaitAndEmptySplitTouchNothing)
{
    CThreadFamily pool(2, nullptr, nullptr);
    pool.waitUntilIdle();
    // With a count of 0 the null argument array must not be read.
    pool.split(0, addOne, nullptr);
    EXPECT_FALSE(pool.busy());
    pool.waitUntilIdle();
}

TEST(ThreadFamily, OneWorkerRunsJobsInQueuedOrder)
{
    struct TRecord {
        std::vector<int>* order;
        int value;
    };
    // Needs no lock: the single worker is the only writer, and the test reads it after the idle
    // wait.
    std::vector<int> order;
    std::vector<TRecord> records;
    for (int i = 0; i < 8; ++i)
        records.push_back({&order, i});
    auto note = [](void* raw) {
        auto* record = static_cast<TRecord*>(raw);
        record->order->push_back(record->value);
        return 0;
    };
    CThreadFamily pool(1, nullptr, nullptr);
    // Addresses are taken only after the last push_back, since a growing vector moves its
    // elements.
    pool.enqueue(3, note, &records[0], note, &records[1], note, &records[2]);
    void* rest[5] = {&records[3], &records[4], &records[5], &records[6], &records[7]};
    pool.split(5, note, rest);
    pool.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ThreadFamily, EnqueueTakesOnlyTheCountedPairs)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    CThreadFamily pool(2, nullptr, nullptr);
    // The count of 1 covers the first pair; the second is passed but must be left alone.
    pool.enqueue(1, addOne, &first, addOne, &second);
    pool.waitUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(ThreadFamily, JobsQueuedByJobsKeepTheWaitBlocked)
{
    CThreadFamily pool(4, nullptr, nullptr);
    runTree(pool, 6);  // 5461 jobs, most queued by other jobs
}

TEST(ThreadFamily, ManyTinyJobsAndRepeatedRebuilds)
{
    CThreadFamily pool(1, nullptr, nullptr);
    std::atomic<int> counter{0};
    std::vector<void*> arguments(5000, &counter);
    int expected = 0;
    for (unsigned int round = 0; round < 12; ++round) {
        // The twelve rounds go through 1 to 6 workers twice, each time rebuilding an idle pool.
        pool.build(1 + round % 6, nullptr, nullptr);
        pool.split(static_cast<unsigned int>(arguments.size()), addOne, arguments.data());
        expected += static_cast<int>(arguments.size());
        // The wait inside runTree also covers the 5000 jobs split above, so the counter can be
        // compared right after: 5000 in the first round, 60000 in the last.
        runTree(pool, 4);
        EXPECT_EQ(counter.load(), expected);
    }
}

TEST(ThreadFamily, InitialiserRunsOnEveryWorkerBeforeItsJobs)
{
    TGeneration first{1};
    {
        CThreadFamily pool(3, initialiseWorker, &first);
        std::vector<void*> arguments(300, &first);
        pool.split(300, checkInitialised, arguments.data());
        pool.waitUntilIdle();
    }  // a worker that got no job may still be starting until it is joined
    EXPECT_EQ(first.initialised, 3);
    EXPECT_EQ(first.jobs, 300);
    EXPECT_EQ(first.jobsBeforeInit, 0);
}

TEST(ThreadFamily, JobsQueuedAtARebuildRunOnTheNewWorkersAfterTheirInitialiser)
{
    TGeneration second{2};
    {
        // Without workers the jobs can only queue up, so the rebuild is sure to find all 200
        // waiting.
        CThreadFamily pool(0, nullptr, nullptr);
        std::vector<void*> arguments(200, &second);
        pool.split(200, checkInitialised, arguments.data());
        EXPECT_TRUE(pool.busy());  // no worker yet
        pool.build(2, initialiseWorker, &second);
        pool.waitUntilIdle();
    }
    EXPECT_EQ(second.initialised, 2);
    EXPECT_EQ(second.jobs, 200);
    EXPECT_EQ(second.jobsBeforeInit, 0);
}

TEST(ThreadFamily, DestructionFinishesRunningJobsAndDropsQueuedOnes)
{
    // Declared outside the pool's block, because the jobs write to it until the pool's destructor
    // has joined the workers.
    THeldJobs held;
    std::atomic<int> queued{0};
    {
        CThreadFamily pool(2, nullptr, nullptr);
        // One holding job for each worker, queued first, so that no worker is left for the
        // counting jobs.
        pool.enqueue(2, holdUntilStopped, &held, holdUntilStopped, &held);
        std::vector<void*> arguments(100, &queued);
        pool.split(100, addOne, arguments.data());
        ASSERT_TRUE(waitUntil([&] { return held.started == 2; }));  // both workers busy, the rest queued
    }
    EXPECT_EQ(held.stopped, 2);   // each worker was asked to stop while its job ran
    EXPECT_EQ(held.finished, 2);  // and joined after the job returned
    EXPECT_EQ(queued, 0);
}

struct WorkerCountCase {
    char const* name;
    char const* value;  // null: unset
    int expected;       // 0: the processors this process may use
};

class PolyCoreWorkers : public ::testing::TestWithParam<WorkerCountCase> {};

TEST_P(PolyCoreWorkers, CountFollowsTheVariableWhenValid)
{
    // Set before the count is read and the pool is built, since both depend on it.
    ScopedEnvironment variable("NUMBER_OF_PROCESSORS", GetParam().value);
    int const expected = GetParam().expected ? GetParam().expected
                                             : static_cast<int>(Platform::usableProcessorCount());
    EXPECT_EQ(getProcessorCount(), expected);
    CPolyCore pool(nullptr, nullptr);
    EXPECT_EQ(pool.getWorkerCount(), static_cast<unsigned int>(expected));
}

// Only plain digits with a value above 0 count, capped at 256: "007" gives 7 and "300" gives 256,
// as does a number too long for 64 bits. A sign, a blank, a letter, a zero or empty text falls
// back to the usable processors.
INSTANTIATE_TEST_SUITE_P(Values, PolyCoreWorkers,
                         ::testing::Values(WorkerCountCase{"Four", "4", 4}, WorkerCountCase{"One", "1", 1},
                                           WorkerCountCase{"LeadingZeros", "007", 7},
                                           WorkerCountCase{"CappedAt256", "300", 256},
                                           WorkerCountCase{"OverflowIsCapped", "99999999999999999999", 256},
                                           WorkerCountCase{"Unset", nullptr, 0}, WorkerCountCase{"Empty", "", 0},
                                           WorkerCountCase{"Zero", "0", 0}, WorkerCountCase{"TrailingLetter", "4x", 0},
                                           WorkerCountCase{"Negative", "-2", 0},
                                           WorkerCountCase{"LeadingBlank", " 4", 0}),
                         TestSupport::caseName);

TEST(PolyCore, EachWorkerIsBoundToOneProcessorBeforeTheStartFunction)
{
    struct TSeen {
        // Workers may run the start function at the same time, so the list is locked.
        std::mutex lock;
        std::vector<unsigned int> processorCounts;
    };
    auto record = [](void* raw) {
        auto* seen = static_cast<TSeen*>(raw);
        std::lock_guard guard(seen->lock);
        seen->processorCounts.push_back(Platform::currentThreadProcessorCount());
        return 0;
    };
    // Fixes three workers whatever the machine has, which gives the three entries expected below.
    ScopedEnvironment variable("NUMBER_OF_PROCESSORS", "3");
    TSeen first;
    TSeen second;
    {
        CPolyCore pool(record, &first);
        runTree(pool, 5);
        // The rebuild brings in new workers, so the start function runs three times more, now
        // recording into second.
        pool.build(record, &second);
        runTree(pool, 5);
    }  // every worker has run its start function once it is gone
    for (TSeen* seen : {&first, &second}) {
        std::lock_guard guard(seen->lock);
        // One entry per worker, each 1 because the thread was already bound when its start
        // function ran. A missing or repeated run would change the length.
        EXPECT_EQ(seen->processorCounts, (std::vector<unsigned int>{1, 1, 1}));
    }
}

// The worker pool's queue of jobs: in memory, first in first out, unbounded,
// so a producer never blocks however many jobs are waiting.
//
// Short jobs are where a pool loses: if every job costs a lock handover and a
// wake-up, more workers only make them slower. So:
// - The queue also counts the jobs that are queued or running, and one lock
//   step covers a worker's way from one job to the next: it counts what it
//   ran as finished and takes what it runs next.
// - Idle workers wait each in a slot of their own and are woken latest
//   first, only as many as the queued work keeps busy for longer than a wake
//   costs. Jobs that the awake workers
//   keep up with wake nobody.
// The length of jobs is learnt from the recent ones; until some have run,
// every job counts as long.
//
// Workers take one job at a time, so a job may wait for one queued after it
// (terrain sectors wait for their neighbours): while its worker is held,
// a thread waiting for the idle pool wakes a sleeping worker for the rest.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <semaphore>

#include "platform/sync.h"

namespace System {

// A job: the function and the argument it is called with; the result is ignored.
struct TJob {
    int (*function)(void*);
    void* argument;
};

// Where one worker waits for a job. It belongs to the worker's record, which
// outlives the worker's thread, so a producer may wake it after releasing the
// queue.
class CWorkerSlot {
private:
    friend class CJobQueue;
    std::binary_semaphore woken{0};
    CWorkerSlot* next = nullptr;
};

class CJobQueue {
public:
    // Appends the n jobs together (no other producer's job lands between
    // them) and counts them unfinished.
    void push(TJob const* jobs, unsigned int n);
    // Appends n jobs of `function`, the i-th with arguments[i], as push does.
    void push(int (*function)(void*), void* const* arguments, unsigned int n);

    // A worker thread starts taking jobs, or has stopped for good.
    void addWorker();
    void removeWorker();
    // For a worker: counts the job it ran since its last take (when
    // `finished`), which took `ranFor`, as done, then takes the oldest job,
    // waiting in `slot` while there is none. False once stop() was called.
    bool take(TJob& job, CWorkerSlot& slot, bool finished, std::chrono::nanoseconds ranFor);
    // Wakes every waiting worker, whose take then returns 0; the jobs stay
    // queued and counted.
    void stop();
    // stop() was called.
    bool stopped() const { return stopping.load(std::memory_order_relaxed); }
    // Lets take hand out jobs again after stop().
    void restart();

    // Jobs are queued or running.
    bool busy();
    // Returns once no job is queued or running. Any number of threads may wait.
    void waitUntilIdle();

private:
    // The queued work per awake worker that is worth waking one more: a wake
    // costs the waker a system call and the woken worker tens of
    // microseconds before it runs, with cold caches.
    static constexpr std::chrono::nanoseconds WAKE_WORTH{100000};
    // Jobs shorter than this run fastest on one worker: the queue's lock
    // handover between workers costs about as much as the job.
    static constexpr std::chrono::nanoseconds SERIAL_JOB_TIME{2000};
    // The time a job is assumed to take before any has run: long.
    static constexpr std::chrono::nanoseconds UNKNOWN_JOB_TIME{1000000};
    // How often a thread waiting for the idle pool looks for queued jobs
    // that no worker comes for.
    static constexpr std::chrono::milliseconds STRANDED_CHECK{2};

    template <class MakeJob>
    void append(unsigned int n, MakeJob makeJob);
    // The waiting workers, latest first, that the queued jobs call for
    // beyond those awake or already woken, chained by their `next`; null
    // when none. They are woken by wake() after the lock is released.
    CWorkerSlot* claimHelper();
    // As claimHelper, whatever the queued work: for jobs no worker comes for.
    CWorkerSlot* claimAnyHelper();
    // Takes the latest waiting worker off the stack (there must be one).
    CWorkerSlot* claimSleeper();
    // Wakes the claimed workers, chained by their `next`.
    static void wake(CWorkerSlot* claimed);
    // Folds the time of a finished job into `jobTime`.
    void learnJobTime(std::chrono::nanoseconds ranFor);

    // Held only for short steps, by every worker and producer.
    Platform::SpinThenSleepMutex lock;
    std::deque<TJob> jobs;
    // Queued or running.
    unsigned int unfinished = 0;
    // Worker threads between addWorker and removeWorker.
    unsigned int workers = 0;
    // The waiting workers, the latest first: its caches are the warmest.
    CWorkerSlot* sleepers = nullptr;
    unsigned int sleeping = 0;
    // Woken and not yet back at the queue.
    unsigned int waking = 0;
    std::condition_variable_any idle;
    unsigned int idleWaiters = 0;
    std::atomic<bool> stopping{false};
    // Recent time per job.
    std::chrono::nanoseconds jobTime = UNKNOWN_JOB_TIME;
};

}  // namespace System

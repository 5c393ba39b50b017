// The worker pool's queue of jobs: in memory, first in first out, unbounded,
// so a producer never blocks however many jobs are waiting.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace System {

// A job: the function and the argument it is called with; the result is ignored.
struct TJob {
    int (*function)(void*);
    void* argument;
};

class CJobQueue {
public:
    // Appends the n jobs together: no other producer's job lands between them.
    void push(TJob const* jobs, unsigned int n);
    // Takes the oldest job, waiting for one; false once stop() was called.
    bool pop(TJob& job);
    // Wakes every waiting pop, which then returns false; the jobs stay queued.
    void stop();
    // Lets pop hand out jobs again after stop().
    void restart();

private:
    std::mutex lock;
    std::condition_variable ready;
    std::deque<TJob> jobs;
    bool stopping = false;
};

}  // namespace System

#include "include/general/link_anchor.h"
#include "include/general/job_queue.h"

namespace System {

void CJobQueue::push(TJob const* added, unsigned int n)
{
    if (n == 0)
        return;
    {
        std::lock_guard guard(lock);
        jobs.insert(jobs.end(), added, added + n);
    }
    // One worker per job: waking all of them for a small batch only makes them fight.
    for (unsigned int i = 0; i < n; ++i)
        ready.notify_one();
}

bool CJobQueue::pop(TJob& job)
{
    std::unique_lock guard(lock);
    ready.wait(guard, [this] { return stopping || !jobs.empty(); });
    if (stopping)
        return false;
    job = jobs.front();
    jobs.pop_front();
    return true;
}

void CJobQueue::stop()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    ready.notify_all();
}

void CJobQueue::restart()
{
    std::lock_guard guard(lock);
    stopping = false;
}

}  // namespace System

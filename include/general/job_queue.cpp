#include "include/general/link_anchor.h"
#include "include/general/job_queue.h"

#include <algorithm>
#include <mutex>

namespace System {

template <class MakeJob>
void CJobQueue::append(unsigned int n, MakeJob makeJob)
{
    if (n == 0)
        return;
    CWorkerSlot* helper;
    {
        std::lock_guard guard(lock);
        for (unsigned int i = 0; i < n; ++i)
            jobs.push_back(makeJob(i));
        unfinished += n;
        helper = claimHelper();
    }
    wake(helper);
}

void CJobQueue::push(TJob const* added, unsigned int n)
{
    append(n, [added](unsigned int i) { return added[i]; });
}

void CJobQueue::push(int (*function)(void*), void* const* arguments, unsigned int n)
{
    append(n, [function, arguments](unsigned int i) { return TJob{function, arguments[i]}; });
}

void CJobQueue::addWorker()
{
    std::lock_guard guard(lock);
    ++workers;
}

void CJobQueue::removeWorker()
{
    std::lock_guard guard(lock);
    --workers;
}

CWorkerSlot* CJobQueue::claimSleeper()
{
    CWorkerSlot* slot = sleepers;
    sleepers = slot->next;
    slot->next = nullptr;
    --sleeping;
    ++waking;
    return slot;
}

CWorkerSlot* CJobQueue::claimAnyHelper()
{
    // One wake at a time: a woken worker that leaves enough jobs behind wakes
    // the next.
    if (jobs.empty() || !sleepers || waking != 0 || stopped())
        return nullptr;
    return claimSleeper();
}

CWorkerSlot* CJobQueue::claimHelper()
{
    if (jobs.empty() || !sleepers || stopped())
        return nullptr;
    // As many workers as the queued work keeps busy for longer than a wake
    // costs, at least one while none is awake; those awake or on their way
    // count. Woken together, so that long jobs spread at once.
    // Jobs shorter than a step at the queue gain nothing from more workers:
    // those would only take turns at the lock.
    double const work = static_cast<double>(jobs.size()) * static_cast<double>(jobTime.count());
    double const wanted =
        jobTime < SERIAL_JOB_TIME ? 1.0 : std::max(work / static_cast<double>(WAKE_WORTH.count()), 1.0);
    CWorkerSlot* claimed = nullptr;
    while (sleepers && static_cast<double>(workers - sleeping) < wanted) {
        CWorkerSlot* slot = claimSleeper();
        slot->next = claimed;
        claimed = slot;
    }
    return claimed;
}

void CJobQueue::wake(CWorkerSlot* claimed)
{
    while (claimed) {
        // Read first: once woken, the worker may wait in its slot again.
        CWorkerSlot* following = claimed->next;
        claimed->woken.release();
        claimed = following;
    }
}

void CJobQueue::learnJobTime(std::chrono::nanoseconds ranFor)
{
    // Mostly the latest jobs, so that a change of job kind shows soon.
    jobTime = (jobTime + ranFor) / 2;
}

bool CJobQueue::take(TJob& job, CWorkerSlot& slot, bool finished, std::chrono::nanoseconds ranFor)
{
    std::unique_lock guard(lock);
    if (finished) {
        learnJobTime(ranFor);
        // Notified under the lock: a waiter may destroy the pool as soon as it returns.
        if (--unfinished == 0 && idleWaiters != 0)
            idle.notify_all();
    }
    for (;;) {
        if (stopped())
            return false;
        if (!jobs.empty()) {
            job = jobs.front();
            jobs.pop_front();
            CWorkerSlot* helper = claimHelper();
            guard.unlock();
            wake(helper);
            return true;
        }
        slot.next = sleepers;
        sleepers = &slot;
        ++sleeping;
        guard.unlock();
        slot.woken.acquire();
        guard.lock();
        --waking;
    }
}

void CJobQueue::stop()
{
    CWorkerSlot* claimed = nullptr;
    {
        std::lock_guard guard(lock);
        stopping = true;
        while (sleepers) {
            CWorkerSlot* slot = claimSleeper();
            slot->next = claimed;
            claimed = slot;
        }
    }
    wake(claimed);
}

void CJobQueue::restart()
{
    std::lock_guard guard(lock);
    stopping = false;
}

bool CJobQueue::busy()
{
    std::lock_guard guard(lock);
    return unfinished != 0;
}

void CJobQueue::waitUntilIdle()
{
    std::unique_lock guard(lock);
    ++idleWaiters;
    while (unfinished != 0)
        if (idle.wait_for(guard, STRANDED_CHECK) == std::cv_status::timeout) {
            // Jobs still queued may sit behind awake workers that are stuck
            // in long jobs while others sleep: wake one for them.
            CWorkerSlot* helper = claimAnyHelper();
            guard.unlock();
            wake(helper);
            guard.lock();
        }
    --idleWaiters;
}

}  // namespace System

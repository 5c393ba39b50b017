/*
 * Keeps a first-come queue for one shared place and a deadline for its holder, all under one
 * mutex. The list holds the order and the map finds a waiter's entry in it, so both change
 * together. Time moves only through passTime; every span is measured against that stored clock.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_past_cap_place.h"

#include <algorithm>
#include <iterator>

namespace Net {

void CPastCapPlace::passTime(unsigned long long time)
{
    std::lock_guard const guard(mutex);
    // Never goes back, so the unsigned differences from earlier stamps cannot wrap.
    now = std::max(now, time);
}

bool CPastCapPlace::takenBy(void const* waiter)
{
    std::lock_guard const guard(mutex);
    dropStale(true);
    if (!queue.empty() && queue.front().waiter != waiter)
        return false;
    if (!queue.empty())
        erase(queue.begin());
    // The place is taken now, so only waiters that stopped asking are passed over.
    dropStale(false);
    // The heads still waiting want it from now on.
    wanted = !queue.empty();
    deadline = now + PAST_CAP_STALL;
    return true;
}

void CPastCapPlace::refused(void const* waiter, bool held)
{
    std::lock_guard const guard(mutex);
    // With held false the place is free, so no holder's deadline starts.
    if (held && (!wanted || now - lastAsk > WAITER_SPAN)) {
        wanted = true;
        deadline = now + PAST_CAP_STALL;
    }
    lastAsk = now;
    if (!waiter)
        return;
    auto found = queued.find(waiter);
    if (found != queued.end() && stale(*found->second)) {
        erase(found->second);
        found = queued.end();
    }
    if (found != queued.end()) {
        found->second->askedAt = now;
        return;
    }
    queue.push_back(TWaiter{waiter, now});
    queued.emplace(waiter, std::prev(queue.end()));
    anyWaiting.store(true, std::memory_order_relaxed);
}

void CPastCapPlace::roomFound(void const* waiter)
{
    if (!anyWaiting.load(std::memory_order_relaxed))
        return;
    std::lock_guard const guard(mutex);
    if (auto const found = queued.find(waiter); found != queued.end() && !stale(*found->second))
        found->second->askedAt = now;
}

void CPastCapPlace::freed()
{
    std::lock_guard const guard(mutex);
    turnEnds = now + WAITER_SPAN;
}

void CPastCapPlace::grew(std::size_t bytes)
{
    std::lock_guard const guard(mutex);
    // A fragment of 8184 bytes adds 249755 microseconds, capped at PAST_CAP_STALL from now.
    if (wanted)
        deadline = std::min(deadline + bytes * 1000000 / PAST_CAP_PACE, now + PAST_CAP_STALL);
}

void CPastCapPlace::forget(void const* waiter)
{
    std::lock_guard const guard(mutex);
    if (auto const found = queued.find(waiter); found != queued.end())
        erase(found->second);
}

bool CPastCapPlace::holderBehind() const
{
    std::lock_guard const guard(mutex);
    return wanted && now > deadline && now - lastAsk <= WAITER_SPAN;
}

void CPastCapPlace::dropStale(bool free)
{
    // Renewing turnEnds gives the next waiter a full span, so one call drops at most one waiter
    // for a lapsed turn.
    while (!queue.empty() && (stale(queue.front()) || (free && now > turnEnds))) {
        erase(queue.begin());
        turnEnds = now + WAITER_SPAN;
    }
}

void CPastCapPlace::erase(TQueue::iterator at)
{
    // The map goes first: its key is read from the list node.
    queued.erase(at->waiter);
    queue.erase(at);
    anyWaiting.store(!queue.empty(), std::memory_order_relaxed);
}

}  // namespace Net

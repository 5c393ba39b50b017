#include "include/general/link_anchor.h"
#include "include/io/net_memory_cap.h"

#include <algorithm>
#include <utility>

namespace Net {

CNetMemoryCap::CNetMemoryCap(std::size_t limit, std::shared_ptr<CNetMemoryCap> overall)
    : CNetMemoryCap(RESERVE, limit, std::move(overall))
{
}

CNetMemoryCap::CNetMemoryCap(std::size_t limit)
    : role(NODE), limit(limit), place(std::make_unique<CPastCapPlace>())
{
}

CNetMemoryCap::CNetMemoryCap(eRole role, std::size_t limit, std::shared_ptr<CNetMemoryCap> overall)
    : role(role), overall(std::move(overall)), limit(limit)
{
}

CNetMemoryCap::~CNetMemoryCap()
{
    if (role == RESERVE)
        node().place->forget(this);
}

void CNetMemoryCap::passTime(unsigned long long now)
{
    node().place->passTime(now);
}

std::shared_ptr<CNetMemoryCap> CNetMemoryCap::share(std::shared_ptr<CNetMemoryCap> overall)
{
    return std::shared_ptr<CNetMemoryCap>(new CNetMemoryCap(SHARE, 0, std::move(overall)));
}

CNetMemoryCap::eTaken CNetMemoryCap::take(std::size_t n, bool pastLimit, CNetMemoryCap* reserve)
{
    if (takeWithin(n))
        return roomFound(TAKEN, pastLimit, reserve);
    // Before the one message past the limit, which heads too large for any
    // reserve may need.
    if (reserve && reserve->takeWithin(n))
        return roomFound(TAKEN_IN_RESERVE, pastLimit, reserve);
    if (pastLimit && takePast(n, reserve))
        return TAKEN_PAST_LIMIT;
    return refuse();
}

CNetMemoryCap::eTaken CNetMemoryCap::grow(std::size_t held, std::size_t n, eTaken taken, bool pastLimit,
                                          CNetMemoryCap* reserve)
{
    if (taken == TAKEN_PAST_LIMIT) {
        growPast(n);
        return TAKEN_PAST_LIMIT;
    }
    CNetMemoryCap& holder = taken == TAKEN_IN_RESERVE ? *reserve : *this;
    if (holder.takeWithin(n))
        return roomFound(taken, pastLimit, reserve);
    // Moved whole, so that a message is held one way only.
    eTaken const moved = take(held + n, pastLimit, reserve);
    if (moved != REFUSED)
        holder.give(held, false);
    return moved;
}

CNetMemoryCap::eTaken CNetMemoryCap::roomFound(eTaken taken, bool pastLimit, CNetMemoryCap const* reserve)
{
    if (pastLimit && reserve)
        node().place->roomFound(reserve);
    return taken;
}

bool CNetMemoryCap::takeWithin(std::size_t n)
{
    // Bytes are taken on the receive thread only, so what is held cannot
    // grow between the share's look and the node's take.
    if (role == SHARE) {
        if (!shareFits(n) || !overall->takeWithin(n))
            return false;
        hold(n);
        return true;
    }
    // What was taken past the limit takes none of the room within it. It is
    // read first: given back meanwhile, it can only make the room look less.
    std::size_t const pastNow = past.load();
    std::size_t current = held.load();
    while (true) {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        std::size_t const within = current - std::min(pastNow, current);
        if (n > most - std::min(within, most))
            return false;
        if (held.compare_exchange_weak(current, current + n)) {
            // Past the overall limit: that is what a reserve is for.
            if (overall)
                overall->add(n);
            return true;
        }
    }
}

std::size_t CNetMemoryCap::heldWithin() const
{
    std::size_t const pastNow = past.load();
    std::size_t const all = held.load();
    return all - std::min(pastNow, all);
}

bool CNetMemoryCap::shareFits(std::size_t n) const
{
    // The message past the cap is its host's: it counts in that host's
    // share, and among what the other hosts hold not at all.
    std::size_t const whole = overall->limit.load(std::memory_order_relaxed);
    std::size_t const all = overall->heldWithin();
    std::size_t const others = all - std::min(heldWithin(), all);
    std::size_t const mine = inUse();
    // The hosts that hold anything, this one among them, and one more: the
    // part of a host still to come.
    std::size_t const hosts = overall->holders.load() + (mine ? 0 : 1);
    std::size_t const most = (whole - std::min(others, whole)) / (hosts + 1);
    return n <= most - std::min(mine, most);
}

void CNetMemoryCap::add(std::size_t n)
{
    hold(n);
    if (overall)
        overall->add(n);
}

void CNetMemoryCap::hold(std::size_t n)
{
    // Each change of a share between holding nothing and holding anything is
    // seen by the one change of `held` that makes it, on whichever thread.
    if (held.fetch_add(n) == 0 && n && role == SHARE)
        overall->holders.fetch_add(1);
}

void CNetMemoryCap::unhold(std::size_t n)
{
    if (held.fetch_sub(n) == n && n && role == SHARE)
        overall->holders.fetch_sub(1);
}

bool CNetMemoryCap::takePast(std::size_t n, CNetMemoryCap const* waiter)
{
    // The one message past the limit is the node's, whichever host has it.
    if (role == SHARE) {
        if (!overall->takePast(n, waiter))
            return false;
        hold(n);
        past.fetch_add(n);
        return true;
    }
    // Taken on the receive thread only: nothing takes the place between the
    // look and the take.
    bool const held = past.load() != 0;
    if (held || !place->takenBy(waiter)) {
        place->refused(waiter, held);
        return false;
    }
    past.store(n);
    hold(n);
    return true;
}

void CNetMemoryCap::growPast(std::size_t n)
{
    if (overall)
        overall->growPast(n);
    else
        place->grew(n);
    hold(n);
    past.fetch_add(n);
}

void CNetMemoryCap::give(std::size_t n, bool pastLimit)
{
    // Held first, then past: within the limit, a look in between sees less
    // room, never more.
    unhold(n);
    bool const freed = pastLimit && past.fetch_sub(n) == n;
    if (overall)
        overall->give(n, pastLimit);
    else if (freed)
        place->freed();
}

CNetMemoryCap::eTaken CNetMemoryCap::refuse()
{
    if (role == SHARE)
        return overall->refuse();
    refused.fetch_add(1, std::memory_order_relaxed);
    return REFUSED;
}

}  // namespace Net

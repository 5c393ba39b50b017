#include "include/general/link_anchor.h"
#include "include/io/net_memory_cap.h"

#include <algorithm>
#include <utility>

namespace Net {

CNetMemoryCap::CNetMemoryCap(std::size_t limit, std::shared_ptr<CNetMemoryCap> overall)
    : CNetMemoryCap(RESERVE, limit, std::move(overall))
{
}

CNetMemoryCap::CNetMemoryCap(eRole role, std::size_t limit, std::shared_ptr<CNetMemoryCap> overall)
    : role(role), overall(std::move(overall)), limit(limit)
{
}

std::shared_ptr<CNetMemoryCap> CNetMemoryCap::share(std::shared_ptr<CNetMemoryCap> overall)
{
    return std::shared_ptr<CNetMemoryCap>(new CNetMemoryCap(SHARE, 0, std::move(overall)));
}

CNetMemoryCap::eTaken CNetMemoryCap::take(std::size_t n, bool pastLimit, CNetMemoryCap* reserve)
{
    if (takeWithin(n))
        return TAKEN;
    // Before the one message past the limit, which heads too large for any
    // reserve may need.
    if (reserve && reserve->takeWithin(n))
        return TAKEN_IN_RESERVE;
    if (pastLimit && takePast(n))
        return TAKEN_PAST_LIMIT;
    return refuse();
}

bool CNetMemoryCap::takeWithin(std::size_t n)
{
    // Bytes are taken on the receive thread only, so what is held cannot
    // grow between the share's look and the node's take.
    if (role == SHARE) {
        if (!shareFits(n) || !overall->takeWithin(n))
            return false;
        held.fetch_add(n, std::memory_order_relaxed);
        return true;
    }
    std::size_t current = held.load(std::memory_order_relaxed);
    while (true) {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        if (n > most - std::min(current, most))
            return false;
        if (held.compare_exchange_weak(current, current + n, std::memory_order_relaxed)) {
            // Past the overall limit: that is what a reserve is for.
            if (overall)
                overall->add(n);
            return true;
        }
    }
}

bool CNetMemoryCap::shareFits(std::size_t n) const
{
    std::size_t const whole = overall->limit.load(std::memory_order_relaxed);
    std::size_t const mine = held.load(std::memory_order_relaxed);
    std::size_t const others = overall->inUse() - std::min(mine, overall->inUse());
    std::size_t const most = (whole - std::min(others, whole)) / 2;
    return n <= most - std::min(mine, most);
}

void CNetMemoryCap::add(std::size_t n)
{
    held.fetch_add(n, std::memory_order_relaxed);
    if (overall)
        overall->add(n);
}

bool CNetMemoryCap::takePast(std::size_t n)
{
    // The one message past the limit is the node's, whichever host has it.
    if (role == SHARE) {
        if (!overall->takePast(n))
            return false;
        held.fetch_add(n, std::memory_order_relaxed);
        return true;
    }
    bool nonePast = false;
    if (!pastHeld.compare_exchange_strong(nonePast, true, std::memory_order_relaxed))
        return false;
    held.fetch_add(n, std::memory_order_relaxed);
    return true;
}

void CNetMemoryCap::give(std::size_t n, bool pastLimit)
{
    held.fetch_sub(n, std::memory_order_relaxed);
    if (overall)
        overall->give(n, pastLimit);
    else if (pastLimit)
        pastHeld.store(false, std::memory_order_relaxed);
}

CNetMemoryCap::eTaken CNetMemoryCap::refuse()
{
    if (role == SHARE)
        return overall->refuse();
    refused.fetch_add(1, std::memory_order_relaxed);
    return REFUSED;
}

}  // namespace Net

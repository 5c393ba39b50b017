/*
 * Builds a re-enterable lock from an owner and a depth, with the mutex held just while these are
 * read or changed.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_list_lock.h"

namespace Net {

void CListLock::unlock()
{
    std::lock_guard hold(mutex);
    if (depth == 0 || owner != std::this_thread::get_id())
        return;
    if (--depth > 0)
        return;
    owner = {};
    if (waiters > 0)
        freed.notify_all();
}

bool CListLock::heldHere() const
{
    std::lock_guard hold(mutex);
    return depth > 0 && owner == std::this_thread::get_id();
}

void CListLock::wakeUp()
{
    // Under the mutex, so the notification cannot fall between a waiter's look at `givesUp` and
    // its sleep.
    std::lock_guard hold(mutex);
    if (waiters > 0)
        freed.notify_all();
}

bool CListLock::take(std::thread::id self)
{
    if (depth > 0 && owner != self)
        return false;
    owner = self;
    ++depth;
    return true;
}

}  // namespace Net

// The lock of a server's client list, which the receive thread and the
// application's threads take. Its holder may take it again: a drop during the
// time-out walk happens on the walking thread, and a walk between
// lockClients and releaseClients may call what takes it. A waiting thread may
// give its wait up: the receive thread does once it is asked to stop, since
// the thread that stops it may hold the list while it waits for that
// thread's end. A mutex and a condition variable, so that the stop's request
// can end the wait.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Net {

class CListLock {
public:
    CListLock() = default;
    CListLock(CListLock const&) = delete;
    CListLock& operator=(CListLock const&) = delete;

    // Takes the lock, at once when it is free or the calling thread holds it
    // already. Otherwise calls `beforeWaiting` and waits until it is free or
    // `givesUp` holds (asked again at each wakeUp): false then, without it.
    template <class BeforeWaiting, class GivesUp>
    bool lock(BeforeWaiting const& beforeWaiting, GivesUp const& givesUp)
    {
        std::thread::id const self = std::this_thread::get_id();
        std::unique_lock hold(mutex);
        if (take(self))
            return true;
        hold.unlock();
        beforeWaiting();
        hold.lock();
        ++waiters;
        freed.wait(hold, [&] { return depth == 0 || givesUp(); });
        --waiters;
        return take(self);
    }
    // Gives back one level of the calling thread's hold; nothing for a
    // thread that holds none.
    void unlock();
    // The calling thread holds the lock.
    bool heldHere() const;
    // Has the waiting threads ask their `givesUp` again.
    void wakeUp();

private:
    // Under `mutex`: takes the lock when it is free or `self` holds it.
    bool take(std::thread::id self);

    mutable std::mutex mutex;
    std::condition_variable freed;
    std::thread::id owner;
    unsigned int depth = 0;
    unsigned int waiters = 0;
};

// Holds a CListLock for a scope, when it was taken.
class CListHold {
public:
    CListHold(CListLock& lock, bool taken) : lock(lock), taken(taken) {}
    ~CListHold()
    {
        if (taken)
            lock.unlock();
    }
    CListHold(CListHold const&) = delete;
    CListHold& operator=(CListHold const&) = delete;

    explicit operator bool() const { return taken; }

private:
    CListLock& lock;
    bool const taken;
};

}  // namespace Net

/*
 * Implements mutexes, a counting semaphore and an auto-reset event on top of pthread and standard
 * primitives. The recursive mutex keeps an owner id and a depth beside a plain mutex, and checks
 * the owner before it touches that mutex. The semaphore and the event guard their state with a
 * lock, and their waiters sleep on a condition variable until that state lets them pass.
 */
#include "platform/sync.h"

namespace Platform {

SpinThenSleepMutex::SpinThenSleepMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SpinThenSleepMutex::~SpinThenSleepMutex()
{
    pthread_mutex_destroy(&mutex);
}

void RecursiveMutex::lock()
{
    if (!heldByCaller()) {
        mutex.lock();
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ++depth;
}

bool RecursiveMutex::tryLock()
{
    if (!heldByCaller()) {
        if (!mutex.try_lock())
            return false;
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ++depth;
    return true;
}

bool RecursiveMutex::release()
{
    if (!heldByCaller())
        return false;
    if (--depth == 0) {
        // Cleared while the mutex is still held: after the unlock, this store could wipe out the
        // id of the next owner.
        owner.store(std::thread::id{}, std::memory_order_relaxed);
        mutex.unlock();
    }
    return true;
}

CountingSemaphore::CountingSemaphore(unsigned int initial, unsigned int maximum)
    : count(initial < maximum ? initial : maximum), maximum(maximum)
{
}

void CountingSemaphore::acquire()
{
    std::unique_lock guard(lock);
    available.wait(guard, [this] { return count > 0; });
    --count;
}

bool CountingSemaphore::tryAcquire()
{
    std::lock_guard guard(lock);
    if (count == 0)
        return false;
    --count;
    return true;
}

bool CountingSemaphore::release(unsigned int n)
{
    // Notified under the lock: a woken waiter may destroy the semaphore at once.
    std::lock_guard guard(lock);
    // Subtracting cannot wrap, because count never exceeds maximum, whereas count + n could. With
    // maximum 5 and count 3, n = 3 is refused (3 > 2).
    if (n > maximum - count)
        return false;
    count += n;
    if (n == 1)
        available.notify_one();
    else if (n > 1)
        available.notify_all();
    return true;
}

void AutoResetEvent::signal()
{
    // Notified under the lock: the woken waiter may destroy the event at once.
    std::lock_guard guard(lock);
    // A flag, not a count: two signals before a wait let only one wait pass.
    set = true;
    signalled.notify_one();
}

void AutoResetEvent::wait()
{
    std::unique_lock guard(lock);
    signalled.wait(guard, [this] { return set; });
    set = false;
}

}  // namespace Platform

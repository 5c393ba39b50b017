// Locks and wait objects that behave as the system's kernel objects do.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Platform {

// Re-entrant mutex: the holder may lock it again and releases it as often.
// A release by a thread that does not hold it fails and changes nothing (the
// owner is checked before the unlock, so no undefined unlock ever happens).
class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(RecursiveMutex const&) = delete;
    RecursiveMutex& operator=(RecursiveMutex const&) = delete;

    void lock();
    bool tryLock();
    // False when the calling thread does not hold the mutex.
    bool release();

private:
    bool heldByCaller() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    std::mutex mutex;
    // Only the holder writes these; a thread sees its own id only while it holds the mutex.
    std::atomic<std::thread::id> owner{};
    unsigned int depth = 0;
};

// Mutex for short critical sections shared by many threads: a thread that
// finds it held tries again for a short while before it sleeps, so a brief
// hold costs no system calls. Meets the standard Lockable requirements.
class SpinThenSleepMutex {
public:
    SpinThenSleepMutex();
    ~SpinThenSleepMutex();
    SpinThenSleepMutex(SpinThenSleepMutex const&) = delete;
    SpinThenSleepMutex& operator=(SpinThenSleepMutex const&) = delete;

    void lock() { pthread_mutex_lock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex;
};

// Counting semaphore with an upper limit; counts are not owned by threads.
class CountingSemaphore {
public:
    CountingSemaphore(unsigned int initial, unsigned int maximum);
    CountingSemaphore(CountingSemaphore const&) = delete;
    CountingSemaphore& operator=(CountingSemaphore const&) = delete;

    void acquire();
    bool tryAcquire();
    // Adds n counts; false (and nothing added) when that would pass the limit.
    bool release(unsigned int n);

private:
    std::mutex lock;
    std::condition_variable available;
    unsigned int count;
    unsigned int const maximum;
};

// Auto-reset event: a signal lets exactly one wait pass, then resets.
class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(AutoResetEvent const&) = delete;
    AutoResetEvent& operator=(AutoResetEvent const&) = delete;

    void signal();
    void wait();

private:
    std::mutex lock;
    std::condition_variable signalled;
    bool set = false;
};

}  // namespace Platform

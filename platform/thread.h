// Native threads and processor affinity.
#pragma once

#include <pthread.h>

namespace Platform {

// One native thread, joined or detached by its owner; never killed.
class NativeThread {
public:
    NativeThread() = default;
    NativeThread(NativeThread const&) = delete;
    NativeThread& operator=(NativeThread const&) = delete;

    // Starts `body(parameter)` on a new thread; false when it cannot be created.
    bool start(void (*body)(void*), void* parameter);
    // Waits for the thread to end; false without a thread or when called on itself.
    bool join();
    // Lets the thread end on its own; the object forgets it.
    void detach();
    bool exists() const { return started; }
    // The calling thread is this one.
    bool isCurrent() const;

private:
    pthread_t id{};
    bool started = false;
};

// Starts `body(parameter)` on a detached thread; false when it cannot be created.
bool startDetachedThread(void (*body)(void*), void* parameter);

// Processors this process may run on (its affinity at first use), at least 1.
unsigned int usableProcessorCount();

// Binds the calling thread to the usable processor number `index` modulo
// usableProcessorCount(); false when the system refuses.
bool bindCurrentThreadToProcessor(unsigned int index);

// Number of processors the calling thread may run on now.
unsigned int currentThreadProcessorCount();

}  // namespace Platform

// The system layer: threads, locks and wait objects, pipes, the worker pool,
// shared libraries and environment queries.
//
// Threads are never killed. Where a thread has to end before its function
// returns by itself (terminate, create, destruction, a pool rebuild), it is
// asked to stop: its stop flag is set, its wake-up function (if any) is called
// to interrupt whatever it waits on, and the owner waits for it to return. A
// thread function that runs for long polls CThread::stopRequested() and leaves
// its loop, releasing what it holds, when that turns true.
#pragma once

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>

#include "include/general/job_queue.h"
#include "platform/pipe.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace System {

// A function run on a thread of its own.
class CThread {
public:
    CThread();
    CThread(int (*function)(void*), void* parameter, bool start);
    CThread(int (*function)(void*), bool start);
    // Stops a running thread as terminate() does.
    virtual ~CThread();
    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;

    // Runs the stored function again unless it is still running.
    void start();
    // End the current thread as terminate() does, then store the new function
    // (and parameter) and start it when asked.
    void create(int (*function)(void*), bool start);
    void create(int (*function)(void*), void* parameter, bool start);
    // False when there is no thread; otherwise stops it if it still runs,
    // waits for its end, closes it and returns true. A thread cannot wait for
    // itself: called on its own thread this only asks it to stop (false).
    bool terminate();
    // Waits for a running thread to return, then closes it; a thread that
    // has returned already is closed at once.
    void waitToFinish();
    // Closes a thread that has returned.
    void cleanUp();
    bool isActive() const { return active.load(std::memory_order_acquire); }
    // The calling thread is this object's thread.
    bool isSelf() const;
    static void startAndForget(int (*function)(void*), void* parameter);

    // `wakeUp(parameter)` is called when a stop is requested, on the
    // requesting thread, to interrupt a blocking wait of this thread.
    void setWakeUp(void (*wakeUp)(void*), void* parameter);
    // Sets the stop flag of a running thread and calls the wake-up function.
    void requestStop();
    // The thread calling this runs under a CThread that was asked to stop.
    static bool stopRequested();

private:
    static void thread_exec(void* self);
    // Stops a running thread and closes it; false when that is not possible.
    bool end();

    Platform::NativeThread handle;
    std::atomic<bool> active{false};
    int (*function)(void*) = nullptr;
    void* parameter = nullptr;
    std::atomic<bool> stopping{false};
    void (*wakeUpFunction)(void*) = nullptr;
    void* wakeUpParameter = nullptr;
};

// Re-entrant mutex: its holder may lock it again and releases it as often.
class CMutex {
public:
    CMutex() = default;
    // Releases once (harmless when the calling thread does not hold it).
    virtual ~CMutex();
    CMutex(CMutex const&) = delete;
    CMutex& operator=(CMutex const&) = delete;

    void lock() { handle.lock(); }
    bool tryLock() { return handle.tryLock(); }
    // Gives up one ownership level; nothing happens for a thread that does not hold it.
    void release() { handle.release(); }

private:
    Platform::RecursiveMutex handle;
};

// Holds a CMutex for a scope.
class CMutexGuard {
public:
    explicit CMutexGuard(CMutex& mutex) : mutex(mutex) { mutex.lock(); }
    ~CMutexGuard() { mutex.release(); }
    CMutexGuard(CMutexGuard const&) = delete;
    CMutexGuard& operator=(CMutexGuard const&) = delete;

private:
    CMutex& mutex;
};

// Counting semaphore; at most 65536 counts.
class CSemaphore {
public:
    static constexpr unsigned int MAXIMUM_COUNT = 0x10000;

    explicit CSemaphore(unsigned int initial);
    virtual ~CSemaphore() = default;
    CSemaphore(CSemaphore const&) = delete;
    CSemaphore& operator=(CSemaphore const&) = delete;

    void enter() { handle.acquire(); }
    bool tryEnter() { return handle.tryAcquire(); }
    void leave() { handle.release(1); }
    // Returns n counts at once; false, with nothing added, past the maximum.
    bool release(unsigned int n) { return handle.release(n); }

private:
    Platform::CountingSemaphore handle;
};

// Auto-reset event, created unsignalled.
class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent() = default;
    CEvent(CEvent const&) = delete;
    CEvent& operator=(CEvent const&) = delete;

    // One waiting thread (or the next one to wait) passes, then the event resets.
    void trigger() { handle.signal(); }
    void wait() { handle.wait(); }

private:
    Platform::AutoResetEvent handle;
};

// Many readers or one writer; a waiting writer goes before readers that come later.
class CReadWriteMutex {
public:
    CReadWriteMutex() = default;
    CReadWriteMutex(CReadWriteMutex const&) = delete;
    CReadWriteMutex& operator=(CReadWriteMutex const&) = delete;

    void signalRead();
    void exitRead();
    void signalWrite();
    void exitWrite();

private:
    CMutex entryLock;
    CMutex countLock;
    CMutex gateLock;
    // Held by the readers as a group: the last reader to leave, whichever
    // thread it is, gives it back, so it cannot be a lock owned by a thread.
    CSemaphore resourceLock{1};
    unsigned int readers = 0;
};

// A counter whose fall to zero can be awaited.
class CCounterObject {
public:
    CCounterObject() = default;
    CCounterObject(CCounterObject const&) = delete;
    CCounterObject& operator=(CCounterObject const&) = delete;

    void operator++(int);
    void operator--(int);
    void operator+=(unsigned int n);
    void operator-=(unsigned int n);
    operator unsigned int();
    // Returns once for every signalled fall to zero; a fall that nobody
    // awaited lets the next wait return at once, whatever the value is then.
    void waitForZero() { zeroEvent.wait(); }

private:
    CMutex valueLock;
    CEvent zeroEvent;
    unsigned int value = 0;
};

// Anonymous pipe whose reads never block.
class CPipe {
public:
    // `size` 0 takes the system's default buffer size. Throws a CException*
    // "pipe-creation failed!" when the pipe cannot be made.
    explicit CPipe(unsigned long size);
    virtual ~CPipe() = default;
    CPipe(CPipe const&) = delete;
    CPipe& operator=(CPipe const&) = delete;

    // Blocks while the pipe is full.
    bool write(void const* data, unsigned int n) { return pipe.write(data, n); }
    // False, and nothing taken, when fewer than n bytes are waiting.
    bool read(void* data, unsigned int n);

private:
    Platform::AnonymousPipe pipe;
};

// Anonymous pipe whose reads wait for their bytes.
class CBlockingPipe {
public:
    // As CPipe.
    explicit CBlockingPipe(unsigned long size);
    virtual ~CBlockingPipe() = default;
    CBlockingPipe(CBlockingPipe const&) = delete;
    CBlockingPipe& operator=(CBlockingPipe const&) = delete;

    bool write(void const* data, unsigned int n) { return pipe.write(data, n); }
    // Waits until n bytes are read; true only when exactly n arrived.
    bool read(void* data, unsigned int n) { return pipe.readAll(data, n); }

private:
    Platform::AnonymousPipe pipe;
};

// A worker pool: its workers run queued jobs in the order queued. How
// workers are woken and share the queue is told in job_queue.h; a job must not
// wait for a job queued after it.
class CThreadFamily {
public:
    // `init(parameter)` runs on every worker as it starts, before any job.
    CThreadFamily(unsigned int count, int (*init)(void*), void* parameter);
    // Stops and joins the workers; jobs still queued are dropped.
    virtual ~CThreadFamily();
    CThreadFamily(CThreadFamily const&) = delete;
    CThreadFamily& operator=(CThreadFamily const&) = delete;

    // Replaces the workers. Each running job is finished first; queued jobs
    // stay and are run by the new workers. Not to be called from a job.
    void build(unsigned int count, int (*init)(void*), void* parameter);

    // Queues n jobs given as (function, argument) pairs; they stay together
    // in the queue. n counts the pairs; pairs past n are not queued.
    template <class... Rest>
    void enqueue(unsigned int n, int (*function)(void*), void* argument, Rest... rest)
    {
        static_assert(sizeof...(Rest) % 2 == 0, "enqueue takes (function, argument) pairs");
        TJob pairs[1 + sizeof...(Rest) / 2];
        collect(pairs, function, argument, rest...);
        jobs.push(pairs, std::min<unsigned int>(n, static_cast<unsigned int>(std::size(pairs))));
    }
    // Queues n jobs of `function`, the i-th with arguments[i].
    void split(unsigned int n, int (*function)(void*), void** arguments);

    // Jobs are queued or running.
    bool busy() { return jobs.busy(); }
    // Returns once no job is queued or running, jobs queued by jobs included.
    // Any number of threads may wait.
    void waitUntilIdle() { jobs.waitUntilIdle(); }

    unsigned int getWorkerCount() const { return workerCount; }

    // The body of every worker; returns when the worker is asked to stop.
    static int exec(void* record);

protected:
    // Asks every worker to stop and waits for them, last first.
    void stopWorkers();
    // Starts count workers running `init(parameter)` first.
    void startWorkers(unsigned int count, int (*init)(void*), void* parameter);

private:
    struct TWorker {
        CThread thread;
        CThreadFamily* family = nullptr;
        CWorkerSlot slot;
    };

    static void collect(TJob* out, int (*function)(void*), void* argument) { *out = {function, argument}; }
    template <class... Rest>
    static void collect(TJob* out, int (*function)(void*), void* argument, Rest... rest)
    {
        *out = {function, argument};
        collect(out + 1, rest...);
    }
    static void wakeWorkers(void* family);

    int (*initFunction)(void*) = nullptr;
    void* initParameter = nullptr;
    std::unique_ptr<TWorker[]> workers;
    unsigned int workerCount = 0;
    CJobQueue jobs;
};

// The pool with one worker per processor, each bound to a processor of its own.
class CPolyCore : public CThreadFamily {
public:
    // `function(parameter)` runs on every worker after it has bound itself.
    CPolyCore(int (*function)(void*), void* parameter);
    ~CPolyCore() override;

    // Replaces the workers (see CThreadFamily::build) and the initialiser.
    void build(int (*function)(void*), void* parameter);

    // The initialiser of every worker; `pool` is the CPolyCore.
    static int init(void* pool);

private:
    unsigned int nextProcessor = 0;
    CMutex processorLock;
    int (*startFunction)(void*) = nullptr;
    void* startParameter = nullptr;
};

// A library loaded at run time.
class CSharedLibrary {
public:
    CSharedLibrary() = default;
    explicit CSharedLibrary(char const* name);
    virtual ~CSharedLibrary();
    CSharedLibrary(CSharedLibrary const&) = delete;
    CSharedLibrary& operator=(CSharedLibrary const&) = delete;

    // Frees the library loaded so far, then loads `name` (none for null).
    bool load(char const* name);
    bool close();
    bool loaded() const { return module != nullptr; }
    bool isActive() const { return loaded(); }
    // Address of an exported symbol; null when missing or nothing is loaded.
    void const* locate(char const* symbol) const;
    // Why the last library call of this thread failed (at most 511
    // characters); empty when none did.
    char const* errorStr();

private:
    void* module = nullptr;
    char errorText[512] = {};
};

// The value of the first of `count` variables that is set, else `fallback`.
char const* getFirstEnv(char const** names, unsigned int count, char const* fallback);
char const* getSystemName();
char const* getUserName();
char const* getUserDomain();
char const* getUserHomeFolder();
char const* getTempFolder();
char const* getHostName();

// Most workers a pool gets.
inline constexpr int MAXIMUM_PROCESSOR_COUNT = 256;

// NUMBER_OF_PROCESSORS when it holds a decimal number of at least 1 (digits
// only; clamped to MAXIMUM_PROCESSOR_COUNT), else the processors this process
// may run on.
int getProcessorCount();

}  // namespace System

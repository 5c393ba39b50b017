/*
 * Runs functions on threads and builds worker pools on them, beside locks, counters, pipes,
 * library loading and environment look-ups. Stopping is cooperative: requestStop sets a flag that
 * the running function reads through stopRequested, and end then joins the thread. CThreadFamily
 * runs exec on its workers, which take jobs from a shared queue until take returns false;
 * stopWorkers stops that queue, joins the workers and frees their records, in this order.
 * CPolyCore adds one worker per counted processor, each bound to an index before it takes jobs.
 */
#include "include/general/link_anchor.h"
#include "include/general/system.h"

#include <chrono>
#include <cstring>

#include "include/general/exception.h"
#include "include/general/system_locations.h"
#include "platform/environment.h"
#include "platform/library.h"

namespace System {

// ---------------------------------------------------------------- CThread

namespace {

// The CThread whose function runs on this thread, for stopRequested().
thread_local CThread* runningThread = nullptr;

// Carries the function and its parameter to the new thread on the heap, since the starter may
// return before the thread reads them.
struct TDetachedStart {
    int (*function)(void*);
    void* parameter;
};

void runDetached(void* raw)
{
    std::unique_ptr<TDetachedStart> start(static_cast<TDetachedStart*>(raw));
    start->function(start->parameter);
}

}  // namespace

CThread::CThread() = default;

CThread::CThread(int (*function)(void*), void* parameter, bool start) : function(function), parameter(parameter)
{
    if (start)
        this->start();
}

CThread::CThread(int (*function)(void*), bool start) : CThread(function, nullptr, start) {}

CThread::~CThread()
{
    if (!end()) {
        // Destroyed by its own thread: it finishes alone and must not touch
        // this object again once its function returns.
        handle.detach();
        runningThread = nullptr;
    }
}

void CThread::thread_exec(void* self)
{
    auto* thread = static_cast<CThread*>(self);
    runningThread = thread;
    thread->function(thread->parameter);
    // The function may have destroyed its own CThread; the destructor then cleared runningThread,
    // and `thread` must not be dereferenced.
    bool const stillOwned = runningThread == thread;
    runningThread = nullptr;
    if (stillOwned)
        thread->active.store(false, std::memory_order_release);
}

void CThread::start()
{
    if (isActive() || !function)
        return;
    handle.join();  // a finished earlier run
    // A stop request left from an earlier run would otherwise end the new one.
    stopping.store(false);
    // Marked before the thread exists: a short function may finish before
    // creation returns, and its own "inactive" must not be overwritten.
    active.store(true, std::memory_order_release);
    if (!handle.start(thread_exec, this))
        active.store(false, std::memory_order_release);
}

void CThread::create(int (*newFunction)(void*), bool start)
{
    create(newFunction, parameter, start);
}

void CThread::create(int (*newFunction)(void*), void* newParameter, bool start)
{
    if (isSelf())
        return;  // a thread cannot replace its own function while it runs it
    // The old run is stopped and joined before the fields that it reads are replaced.
    end();
    function = newFunction;
    parameter = newParameter;
    if (start)
        this->start();
}

// Asks the function to stop and waits for it. Called by the thread itself it only makes the
// request and returns false, since joining itself would never finish. The wait lasts until the
// function returns, so a long-running function has to poll stopRequested or be woken.
bool CThread::end()
{
    if (isSelf()) {
        requestStop();
        return false;
    }
    if (!handle.exists())
        return true;
    if (isActive())
        requestStop();
    handle.join();
    active.store(false, std::memory_order_release);
    return true;
}

// Does not kill the thread: it stops it as end does, and differs only in returning false when
// there is no thread.
bool CThread::terminate()
{
    if (!handle.exists())
        return false;
    return end();
}

bool CThread::isSelf() const
{
    // Known to the thread itself, without reading what its creator writes.
    return runningThread == this;
}

void CThread::waitToFinish()
{
    if (!isActive()) {
        cleanUp();  // a finished thread is closed at once
        return;
    }
    if (!handle.exists())
        throw new CException(Location::file, Location::waitToFinishFunction, Location::waitToFinishLine,
                             "bad state");
    if (isSelf())
        return;  // it would wait for itself forever
    handle.join();
    active.store(false, std::memory_order_release);
}

void CThread::cleanUp()
{
    if (handle.exists() && !isActive() && !isSelf())
        handle.join();
}

void CThread::startAndForget(int (*function)(void*), void* parameter)
{
    if (!function)
        return;
    auto start = std::make_unique<TDetachedStart>(TDetachedStart{function, parameter});
    // If starting fails, the unique_ptr frees the record. release only drops the pointer, so it
    // does no harm if the thread has already deleted the record.
    if (Platform::startDetachedThread(runDetached, start.get()))
        start.release();  // the thread owns it now
}

void CThread::setWakeUp(void (*wakeUp)(void*), void* wakeUpParameter)
{
    wakeUpFunction = wakeUp;
    this->wakeUpParameter = wakeUpParameter;
}

void CThread::requestStop()
{
    if (!isActive())
        return;
    // The flag is set before the wake-up, so that a function woken by it finds the request.
    stopping.store(true);
    if (wakeUpFunction)
        wakeUpFunction(wakeUpParameter);
}

bool CThread::stopRequested()
{
    // False on a thread that no running CThread belongs to, such as the main thread.
    return runningThread && runningThread->stopping.load();
}

// ---------------------------------------------------------------- locks and wait objects

CMutex::~CMutex()
{
    handle.release();
}

CSemaphore::CSemaphore(unsigned int initial) : handle(initial, MAXIMUM_COUNT) {}

// The first reader takes resourceLock for all readers and the last one gives it back, possibly on
// another thread. A waiting writer holds gateLock, so later readers queue behind it; entryLock
// lets just one reader at a time compete for that gate.
void CReadWriteMutex::signalRead()
{
    entryLock.lock();
    gateLock.lock();
    countLock.lock();
    if (readers++ == 0)
        resourceLock.enter();
    countLock.release();
    gateLock.release();
    entryLock.release();
}

void CReadWriteMutex::exitRead()
{
    countLock.lock();
    if (readers != 0 && readers-- == 1)
        resourceLock.leave();
    countLock.release();
}

void CReadWriteMutex::signalWrite()
{
    // Shuts out new readers first, then waits for those inside to leave; both locks stay held
    // until exitWrite.
    gateLock.lock();
    resourceLock.enter();
}

void CReadWriteMutex::exitWrite()
{
    resourceLock.leave();
    gateLock.release();
}

void CCounterObject::operator++(int)
{
    CMutexGuard guard(valueLock);
    ++value;
}

void CCounterObject::operator--(int)
{
    CMutexGuard guard(valueLock);
    if (value-- == 1)
        zeroEvent.trigger();
}

void CCounterObject::operator+=(unsigned int n)
{
    CMutexGuard guard(valueLock);
    value += n;
}

// Triggers only when the count lands exactly on 0: 5 less 5 does, 5 less 3 does not. The trigger
// comes before the subtraction, but valueLock hides the old value until it is done.
void CCounterObject::operator-=(unsigned int n)
{
    CMutexGuard guard(valueLock);
    if (n == value)
        zeroEvent.trigger();
    value -= n;
}

CCounterObject::operator unsigned int()
{
    CMutexGuard guard(valueLock);
    return value;
}

// ---------------------------------------------------------------- pipes

CPipe::CPipe(unsigned long size) : pipe(size)
{
    if (!pipe.isOpen())
        throw new CException(Location::file, Location::pipeFunction, Location::pipeLine, "pipe-creation failed!");
}

// Takes all n bytes or nothing: with 3 bytes waiting and n = 4 it returns false and leaves them in
// the pipe.
bool CPipe::read(void* data, unsigned int n)
{
    long const waiting = pipe.available();
    if (waiting < 0 || static_cast<unsigned long>(waiting) < n)
        return false;
    pipe.readAll(data, n);
    return true;
}

CBlockingPipe::CBlockingPipe(unsigned long size) : pipe(size)
{
    if (!pipe.isOpen())
        throw new CException(Location::file, Location::blockingPipeFunction, Location::blockingPipeLine,
                             "pipe-creation failed!");
}

// ---------------------------------------------------------------- worker pool

CThreadFamily::CThreadFamily(unsigned int count, int (*init)(void*), void* parameter)
{
    startWorkers(count, init, parameter);
}

CThreadFamily::~CThreadFamily()
{
    stopWorkers();
}

void CThreadFamily::build(unsigned int count, int (*init)(void*), void* parameter)
{
    stopWorkers();
    startWorkers(count, init, parameter);
}

void CThreadFamily::stopWorkers()
{
    // The queue stops before any worker is told to: a job that sees its
    // thread's stop flag and returns must find no further job to take.
    jobs.stop();
    // terminate joins each worker, so no worker thread uses the records when reset frees them.
    for (unsigned int i = workerCount; i-- > 0;)
        workers[i].thread.terminate();
    workers.reset();
    workerCount = 0;
    jobs.restart();
}

void CThreadFamily::startWorkers(unsigned int count, int (*init)(void*), void* parameter)
{
    initFunction = init;
    initParameter = parameter;
    workers = count ? std::make_unique<TWorker[]>(count) : nullptr;
    workerCount = count;
    for (unsigned int i = 0; i < count; ++i) {
        TWorker& worker = workers[i];
        // The record is filled before create, which starts the thread at once.
        worker.family = this;
        worker.thread.setWakeUp(wakeWorkers, this);
        worker.thread.create(exec, &worker, true);
    }
}

// Called by requestStop of a worker's thread; it stops the queue that the whole family shares.
void CThreadFamily::wakeWorkers(void* family)
{
    static_cast<CThreadFamily*>(family)->jobs.stop();
}

int CThreadFamily::exec(void* record)
{
    TWorker& worker = *static_cast<TWorker*>(record);
    CThreadFamily& family = *worker.family;
    // Awake from the start: a producer that counts it leaves jobs to it.
    family.jobs.addWorker();
    if (family.initFunction)
        family.initFunction(family.initParameter);
    using Clock = std::chrono::steady_clock;
    TJob job;
    bool finished = false;
    Clock::duration ranFor{0};
    // Each call reports how long the previous job ran; on the first call `finished` is false and
    // the time is zero.
    while (family.jobs.take(job, worker.slot, finished, ranFor)) {
        Clock::time_point const started = Clock::now();
        if (job.function)
            job.function(job.argument);
        ranFor = Clock::now() - started;
        finished = true;
    }
    family.jobs.removeWorker();
    return 0;
}

void CThreadFamily::split(unsigned int n, int (*function)(void*), void** arguments)
{
    if (arguments)
        jobs.push(function, arguments, n);
}

// The base starts with no workers, because init uses processorLock and the fields here, which are
// constructed only after the base.
CPolyCore::CPolyCore(int (*function)(void*), void* parameter) : CThreadFamily(0, nullptr, nullptr)
{
    build(function, parameter);
}

CPolyCore::~CPolyCore()
{
    // The workers use processorLock while they start; it must outlive them.
    stopWorkers();
}

void CPolyCore::build(int (*function)(void*), void* parameter)
{
    // The old workers are gone before the fields they read change.
    stopWorkers();
    nextProcessor = 0;
    startFunction = function;
    startParameter = parameter;
    startWorkers(static_cast<unsigned int>(getProcessorCount()), init, this);
}

int CPolyCore::init(void* pool)
{
    auto& core = *static_cast<CPolyCore*>(pool);
    {
        // The lock gives each worker an index of its own: 0, 1, 2 in the order they arrive.
        CMutexGuard guard(core.processorLock);
        Platform::bindCurrentThreadToProcessor(core.nextProcessor++);
    }
    if (core.startFunction)
        core.startFunction(core.startParameter);
    return 0;
}

// ---------------------------------------------------------------- shared libraries

CSharedLibrary::CSharedLibrary(char const* name)
{
    load(name);
}

CSharedLibrary::~CSharedLibrary()
{
    close();
}

bool CSharedLibrary::load(char const* name)
{
    // A null name thus just unloads the current library.
    close();
    if (!name)
        return false;
    module = Platform::loadLibrary(name);
    return module != nullptr;
}

bool CSharedLibrary::close()
{
    if (!module)
        return false;
    bool const freed = Platform::freeLibrary(module);
    module = nullptr;
    return freed;
}

void const* CSharedLibrary::locate(char const* symbol) const
{
    if (!module || !symbol)
        return nullptr;
    return Platform::findSymbol(module, symbol);
}

char const* CSharedLibrary::errorStr()
{
    // strncpy adds no terminator when it cuts the text, so the last byte is set by hand. The
    // result points into this object and the next call overwrites it.
    std::strncpy(errorText, Platform::lastLibraryError(), sizeof errorText - 1);
    errorText[sizeof errorText - 1] = 0;
    return errorText;
}

// ---------------------------------------------------------------- environment

char const* getFirstEnv(char const** names, unsigned int count, char const* fallback)
{
    // The order of `names` is their priority; a null array gives the fallback.
    for (unsigned int i = 0; names && i < count; ++i)
        if (char const* value = Platform::environmentValue(names[i]))
            return value;
    return fallback;
}

namespace {

template <unsigned int N>
char const* firstEnv(char const* (&names)[N], char const* fallback)
{
    return getFirstEnv(names, N, fallback);
}

// A decimal number of digits only, at least 1; 0 for anything else.
int parseProcessorCount(char const* text)
{
    if (!text || !*text)
        return 0;
    int value = 0;
    for (char const* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        // Limiting at every digit keeps a long number from overflowing. Both "4x" and "0" end up
        // as 0, and getProcessorCount then asks the platform.
        value = std::min(value * 10 + (*c - '0'), MAXIMUM_PROCESSOR_COUNT + 1);
    }
    return std::min(value, MAXIMUM_PROCESSOR_COUNT);
}

}  // namespace

char const* getSystemName()
{
    static char const* names[] = {"OSTYPE", "OS"};
    return firstEnv(names, "unknown");
}

char const* getUserName()
{
    static char const* names[] = {"USER", "LOGNAME", "USERNAME"};
    return firstEnv(names, "unknown");
}

char const* getUserDomain()
{
    static char const* names[] = {"GROUP", "USERDOMAIN"};
    return firstEnv(names, "");
}

char const* getUserHomeFolder()
{
    static char const* names[] = {"HOME", "PWD", "USERPROFILE"};
    return firstEnv(names, "");
}

char const* getTempFolder()
{
    static char const* names[] = {"TEMP", "TMP", "TMPDIR"};
    return firstEnv(names, "\\tmp");
}

char const* getHostName()
{
    static char const* names[] = {"HOST", "LOGONSERVER", "COMPUTERNAME"};
    return firstEnv(names, "unknown");
}

int getProcessorCount()
{
    if (int const given = parseProcessorCount(Platform::environmentValue("NUMBER_OF_PROCESSORS")))
        return given;
    return static_cast<int>(std::min<unsigned int>(Platform::usableProcessorCount(), MAXIMUM_PROCESSOR_COUNT));
}

}  // namespace System

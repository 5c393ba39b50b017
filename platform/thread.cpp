/*
 * Starts native threads and ties them to processors. A start packs the body and its parameter into
 * a heap record, which threadEntry unpacks on the new thread. The affinity functions share one
 * processor list, read at first use and unchanged afterwards.
 */
#include "platform/thread.h"

#include <sched.h>

#include <memory>
#include <vector>

namespace Platform {
namespace {

struct StartRecord {
    void (*body)(void*);
    void* parameter;
};

void* threadEntry(void* raw)
{
    // Takes over the record, so it is freed here once the body returns.
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(raw));
    record->body(record->parameter);
    return nullptr;
}

bool createThread(pthread_t& id, void (*body)(void*), void* parameter)
{
    auto record = std::make_unique<StartRecord>(StartRecord{body, parameter});
    // When creation fails, the record still belongs to this function and is freed on return.
    if (pthread_create(&id, nullptr, threadEntry, record.get()) != 0)
        return false;
    record.release();  // the new thread owns it now
    return true;
}

// The processors of the process as it started, in ascending order.
std::vector<int> const& usableProcessors()
{
    // Kept for good because bindCurrentThreadToProcessor narrows the caller's mask: a fresh
    // reading on a bound thread would find just one processor.
    static std::vector<int> const processors = [] {
        std::vector<int> found;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    found.push_back(cpu);
        // The list must not be empty, since the binding takes an index modulo its size.
        if (found.empty())
            found.push_back(0);
        return found;
    }();
    return processors;
}

}  // namespace

bool NativeThread::start(void (*body)(void*), void* parameter)
{
    if (started)
        return false;
    started = createThread(id, body, parameter);
    return started;
}

bool NativeThread::join()
{
    // A thread that joined itself would wait for its own end.
    if (!started || isCurrent())
        return false;
    pthread_join(id, nullptr);
    // A pthread may be joined only once; clearing the flag also lets start() be used again.
    started = false;
    return true;
}

void NativeThread::detach()
{
    if (started)
        pthread_detach(id);
    started = false;
}

bool NativeThread::isCurrent() const
{
    return started && pthread_equal(id, pthread_self());
}

bool startDetachedThread(void (*body)(void*), void* parameter)
{
    pthread_t id;
    if (!createThread(id, body, parameter))
        return false;
    pthread_detach(id);
    return true;
}

unsigned int usableProcessorCount()
{
    return static_cast<unsigned int>(usableProcessors().size());
}

bool bindCurrentThreadToProcessor(unsigned int index)
{
    std::vector<int> const& processors = usableProcessors();
    cpu_set_t set;
    CPU_ZERO(&set);
    // The index counts list entries, not processor numbers: with processors {2, 3, 6}, index 4
    // gives 4 % 3 = 1, which is processor 3.
    CPU_SET(processors[index % processors.size()], &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

unsigned int currentThreadProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return 0;
    return static_cast<unsigned int>(CPU_COUNT(&set));
}

}  // namespace Platform

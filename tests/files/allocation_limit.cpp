#include "tests/files/allocation_limit.h"

// The readers of this suite meet sizes that claim gigabytes their input does
// not hold. Under AddressSanitizer an allocation of more than 1 GiB ends the
// program with a report of where it was asked for, so a test whose reader
// sizes a buffer by such a claim fails there. ASAN_OPTIONS adds to this.
extern "C" char const* __asan_default_options()
{
    return "max_allocation_size_mb=1024";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GD_WATCHES_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GD_WATCHES_ALLOCATIONS 1
#endif
#endif

#ifdef GD_WATCHES_ALLOCATIONS

#include <sanitizer/allocator_interface.h>

namespace {

// The largest request so far of the thread that watches; null elsewhere.
thread_local std::size_t* largest = nullptr;

void onAllocation(void const volatile*, std::size_t size)
{
    if (largest && size > *largest)
        *largest = size;
}

void onFree(void const volatile*) {}

struct Watch {
    explicit Watch(std::size_t* into) { largest = into; }
    ~Watch() { largest = nullptr; }
    Watch(Watch const&) = delete;
    Watch& operator=(Watch const&) = delete;
};

}  // namespace

namespace AllocationLimit {

std::optional<std::size_t> largestAllocation(std::function<void()> const& run)
{
    // The sanitizer's hooks cannot be removed: they are installed once and
    // record nothing while no thread watches.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    if (!installed)
        return std::nullopt;
    std::size_t watched = 0;
    {
        Watch const watch(&watched);
        run();
    }
    return watched;
}

}  // namespace AllocationLimit

#else

namespace AllocationLimit {

std::optional<std::size_t> largestAllocation(std::function<void()> const& run)
{
    run();
    return std::nullopt;
}

}  // namespace AllocationLimit

#endif

#include "platform/meter/allocation_meter.h"

#include <algorithm>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GD_SANITIZED 1
#endif
#endif

// Not every compiler ships the allocator's interface with its sanitizers.
#if defined(GD_SANITIZED) && __has_include(<sanitizer/allocator_interface.h>)
#define GD_WATCHES_ALLOCATIONS 1
#endif

#ifdef GD_WATCHES_ALLOCATIONS

#include <sanitizer/allocator_interface.h>

namespace {

struct Tally {
    AllocationMeter::Usage usage;
    // Signed: blocks held from before the measurement may be freed during it.
    std::int64_t held = 0;
};

// The tally of the thread that measures; null elsewhere, where the hooks do nothing.
thread_local Tally* tally = nullptr;

void onAllocation(void const volatile*, std::size_t size)
{
    if (!tally)
        return;
    tally->usage.total += size;
    tally->usage.largest = std::max(tally->usage.largest, size);
    tally->held += static_cast<std::int64_t>(size);
    tally->usage.peak = std::max(tally->usage.peak, static_cast<std::size_t>(std::max<std::int64_t>(tally->held, 0)));
}

void onFree(void const volatile* block)
{
    // The hook runs before the block is released, so its size is still known.
    if (tally && block)
        tally->held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<void const*>(block)));
}

bool hooksInstalled()
{
    // The hooks cannot be removed: they are installed once and count nothing
    // while no thread measures.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    return installed;
}

struct Watch {
    explicit Watch(Tally* into) { tally = into; }
    ~Watch() { tally = nullptr; }
    Watch(Watch const&) = delete;
    Watch& operator=(Watch const&) = delete;
};

}  // namespace

namespace AllocationMeter {

bool available()
{
    return hooksInstalled();
}

std::optional<Usage> measure(std::function<void()> const& run)
{
    if (!hooksInstalled()) {
        run();
        return std::nullopt;
    }
    Tally measured;
    {
        Watch const watch(&measured);
        run();
    }
    measured.usage.held = static_cast<std::ptrdiff_t>(measured.held);
    return measured.usage;
}

}  // namespace AllocationMeter

#else

namespace AllocationMeter {

bool available()
{
    return false;
}

std::optional<Usage> measure(std::function<void()> const& run)
{
    run();
    return std::nullopt;
}

}  // namespace AllocationMeter

#endif

// Every allocation of this program through new and delete, counted: the
// bytes held at any moment (heldBytes).
#include "tests/net_costs/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> held{0};

// Each block carries its size in front, in a slot that keeps the alignment.
constexpr std::size_t PREFIX = alignof(std::max_align_t);

void* allocate(std::size_t n)
{
    auto* block = static_cast<unsigned char*>(std::malloc(n + PREFIX));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = n;
    held.fetch_add(n, std::memory_order_relaxed);
    return block + PREFIX;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    unsigned char* block = static_cast<unsigned char*>(p) - PREFIX;
    held.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

namespace CostTest {

std::size_t heldBytes()
{
    return held.load(std::memory_order_relaxed);
}

}  // namespace CostTest

void* operator new(std::size_t n)
{
    return allocate(n);
}

void* operator new[](std::size_t n)
{
    return allocate(n);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

// A ring of element pointers with 16-bit positions: 65,536 slots, at most
// 65,535 elements (full when tail + 1 == head).
//
// One thread inserts and one removes, without a lock (the node's event
// queue), or a lock outside the ring orders every access. The producer
// stores an element in its slot before it publishes the new tail; the
// consumer publishes a new head only after the element left its slot. The
// slots are allocated on the first insert, so an unused ring costs no
// 512 KiB.
#pragma once

#include <atomic>
#include <memory>

namespace Net {

template <class T>
class CNetQueue {
public:
    static constexpr unsigned int SLOTS = 0x10000;
    static constexpr unsigned int CAPACITY = SLOTS - 1;

    CNetQueue() = default;
    ~CNetQueue() { clear(); }
    CNetQueue(CNetQueue const&) = delete;
    CNetQueue& operator=(CNetQueue const&) = delete;

    bool full() const { return elements() == CAPACITY; }

    // Stores the item at the tail; a full ring deletes the item and returns false.
    bool insert(T* item)
    {
        unsigned short const at = tail.load(std::memory_order_relaxed);
        if (static_cast<unsigned short>(at + 1) == head.load(std::memory_order_acquire)) {
            delete item;
            return false;
        }
        if (!items)
            items = std::make_unique<T*[]>(SLOTS);
        items[at] = item;
        tail.store(static_cast<unsigned short>(at + 1), std::memory_order_release);
        return true;
    }

    // Removes and returns the head; null when empty.
    T* get()
    {
        unsigned short const at = head.load(std::memory_order_relaxed);
        if (at == tail.load(std::memory_order_acquire))
            return nullptr;
        T* item = items[at];
        head.store(static_cast<unsigned short>(at + 1), std::memory_order_release);
        return item;
    }

    T* peek() const { return elements() ? items[head.load(std::memory_order_relaxed)] : nullptr; }
    // Position i from the head; only for i below elements().
    T* peek(unsigned short i) const
    {
        return items[static_cast<unsigned short>(head.load(std::memory_order_relaxed) + i)];
    }

    unsigned int elements() const
    {
        return static_cast<unsigned short>(tail.load(std::memory_order_acquire) -
                                           head.load(std::memory_order_acquire));
    }

    // Deletes every element, head first, or the first `most` of them.
    // Deleting an element may run any code, inserts into this ring included,
    // so both positions are read again after each one; what was inserted
    // meanwhile goes in the same call unless `most` stops it first. Another
    // clear meanwhile would delete the head again: the ring's owner lets no
    // element's deletion call one.
    void clear(unsigned int most = SLOTS)
    {
        for (; most > 0; --most) {
            unsigned short const at = head.load(std::memory_order_relaxed);
            if (at == tail.load(std::memory_order_acquire))
                return;
            delete items[at];
            head.store(static_cast<unsigned short>(at + 1), std::memory_order_release);
        }
    }

private:
    std::unique_ptr<T*[]> items;
    std::atomic<unsigned short> head{0};
    std::atomic<unsigned short> tail{0};
};

}  // namespace Net

/*
 * Checks a bounded pointer queue with items that log their own deletion. An item appends its value
 * to a vector the test owns, so a test can read what the queue deleted and in which order. Refused
 * and cleared items are deleted by the queue, while one taken with `get` is the caller's to
 * delete.
 */
#include <gtest/gtest.h>

#include <vector>

#include "include/io/net_queue.h"

using Net::CNetQueue;

namespace {

// Counts its deletions, and may insert into a queue while it is deleted, as
// an event item that delivers itself can.
struct Tracked {
    Tracked(int value, std::vector<int>* deleted, CNetQueue<Tracked>* reinsert = nullptr)
        : value(value), deleted(deleted), reinsert(reinsert)
    {
    }
    ~Tracked()
    {
        deleted->push_back(value);
        // The new item is given no queue, so a chain of insertions ends after one.
        if (reinsert)
            reinsert->insert(new Tracked(value + 100, deleted));
    }
    int value;
    std::vector<int>* deleted;
    CNetQueue<Tracked>* reinsert;
};

TEST(NetQueue, HoldsAtMost65535AndDeletesWhatItRefuses)
{
    // Declared before the queue, so it outlives any item deleted with the queue.
    std::vector<int> deleted;
    CNetQueue<Tracked> queue;
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(queue.insert(new Tracked(i, &deleted)));
    EXPECT_TRUE(queue.full());
    EXPECT_FALSE(queue.insert(new Tracked(-1, &deleted)));
    EXPECT_EQ(std::vector<int>{-1}, deleted);
    EXPECT_EQ(65535u, queue.elements());
    EXPECT_EQ(0, queue.peek()->value);
    EXPECT_EQ(65534, queue.peek(65534)->value);
}

TEST(NetQueue, PositionsWrap)
{
    std::vector<int> deleted;
    CNetQueue<Tracked> queue;
    // Each pass leaves the queue empty but moves its positions on by one.
    for (int i = 0; i < 65535; ++i) {
        queue.insert(new Tracked(i, &deleted));
        delete queue.get();
    }
    // head is 65535 now
    queue.insert(new Tracked(1, &deleted));
    queue.insert(new Tracked(2, &deleted));
    EXPECT_EQ(2u, queue.elements());
    EXPECT_EQ(1, queue.peek(0)->value);
    EXPECT_EQ(2, queue.peek(1)->value);
    Tracked* first = queue.get();
    EXPECT_EQ(1, first->value);
    delete first;
    EXPECT_EQ(2, queue.peek()->value);
}

TEST(NetQueue, GetAndPeekOnEmpty)
{
    CNetQueue<Tracked> queue;
    EXPECT_EQ(nullptr, queue.get());
    EXPECT_EQ(nullptr, queue.peek());
    EXPECT_EQ(0u, queue.elements());
}

TEST(NetQueue, ClearDeletesWhatIsInsertedWhileItRuns)
{
    std::vector<int> deleted;
    CNetQueue<Tracked> queue;
    queue.insert(new Tracked(1, &deleted, &queue));
    queue.insert(new Tracked(2, &deleted));
    queue.clear();
    // Deleting 1 puts 101 behind 2, so `clear` must run until the queue is empty, not for the two
    // items it started with.
    EXPECT_EQ((std::vector<int>{1, 2, 101}), deleted);
    EXPECT_EQ(0u, queue.elements());
}

}  // namespace

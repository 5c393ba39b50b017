// Threads, locks and wait objects of the system layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/general/system.h"
#include "tests/support/expect_exception.h"
#include "tests/support/waiter.h"

using namespace System;
using TestSupport::ReleaseCount;
using TestSupport::waitUntil;
using TestSupport::Waiter;

namespace {

// Leaves one mark per run, so a test can read from the counter how often its thread really ran the
// function. The counter is reached through a raw pointer and must outlive the run.
int countCalls(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return 0;
}

// Holds a lock and waits on an event until asked to stop, then releases the lock.
struct TStoppable {
    CMutex held;
    CEvent wake;
    // Turns true only after the lock is taken, so a test that sees it knows the lock is held and
    // that a stop request will meet a running function.
    std::atomic<bool> holding{false};
};

int holdLockUntilStopped(void* raw)
{
    auto& state = *static_cast<TStoppable*>(raw);
    state.held.lock();
    state.holding = true;
    // The request is checked before each wait, and a trigger that comes between check and wait
    // stays stored in the event, so the wait passes and the check is repeated. A wake-up without a
    // request just leads back into the wait.
    while (!CThread::stopRequested())
        state.wake.wait();
    // Reached only by leaving the loop, so a lock found free later shows that the function ended
    // by itself and was not cut off.
    state.held.release();
    return 0;
}

// Handed to setWakeUp so that stopping the thread also ends its wait. Without it the function
// would sleep in wake.wait() and not look at the stop request again.
void triggerWake(void* raw)
{
    static_cast<TStoppable*>(raw)->wake.trigger();
}

}  // namespace

TEST(Thread, NeverStartedCannotBeTerminated)
{
    CThread thread;
    EXPECT_FALSE(thread.isActive());
    EXPECT_FALSE(thread.terminate());
    thread.waitToFinish();  // returns at once
}

// The result of terminate tells whether there was still a thread to close: true for one that
// finished but was not closed, false the second time. A later start reuses the function and
// counter given at construction, so calls goes from 1 to 2.
TEST(Thread, FinishedThreadTurnsInactiveAndRunsAgainOnStart)
{
    std::atomic<int> calls{0};
    CThread thread(countCalls, &calls, true);
    // Polled instead of calling waitToFinish, which would close the thread as well and leave
    // nothing for the terminate below.
    ASSERT_TRUE(waitUntil([&] { return !thread.isActive(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(thread.terminate());  // only closes the finished thread
    EXPECT_FALSE(thread.terminate());

    thread.start();
    ASSERT_TRUE(waitUntil([&] { return !thread.isActive(); }));
    EXPECT_EQ(calls, 2);
    thread.waitToFinish();  // returns at once and closes it
    EXPECT_FALSE(thread.terminate());
}

TEST(Thread, WaitToFinishWaitsAndCloses)
{
    CEvent release;
    CThread thread(
        [](void* event) {
            static_cast<CEvent*>(event)->wait();
            return 0;
        },
        &release, true);
    // Triggered from another thread because this one is blocked in waitToFinish. If the trigger
    // comes before the function waits, the event keeps it.
    std::thread releaser([&] { release.trigger(); });
    thread.waitToFinish();
    releaser.join();
    EXPECT_FALSE(thread.isActive());
    EXPECT_FALSE(thread.terminate());  // nothing left to close
}

TEST(Thread, StartOnRunningThreadDoesNothing)
{
    TStoppable state;
    CThread thread(holdLockUntilStopped, &state, false);
    thread.setWakeUp(triggerWake, &state);
    thread.start();
    ASSERT_TRUE(waitUntil([&] { return state.holding.load(); }));
    // The second start must leave the running function alone: the thread stays active and there is
    // still one to terminate.
    thread.start();
    EXPECT_TRUE(thread.isActive());
    EXPECT_TRUE(thread.terminate());
}

TEST(Thread, TerminateStopsCooperativelyAndTheLockIsReleased)
{
    TStoppable state;
    {
        CThread thread(holdLockUntilStopped, &state, false);
        thread.setWakeUp(triggerWake, &state);
        thread.start();
        ASSERT_TRUE(waitUntil([&] { return state.holding.load(); }));
        // The mutex is reentrant, so this attempt says something only because the test's thread is
        // not the holder.
        EXPECT_FALSE(state.held.tryLock());
        EXPECT_TRUE(thread.terminate());
        EXPECT_FALSE(thread.isActive());
    }
    EXPECT_TRUE(state.held.tryLock());
    state.held.release();
}

TEST(Thread, DestructionAndCreateStopARunningThread)
{
    TStoppable first;
    TStoppable second;
    std::atomic<int> calls{0};
    {
        CThread thread(holdLockUntilStopped, &first, false);
        thread.setWakeUp(triggerWake, &first);
        thread.start();
        ASSERT_TRUE(waitUntil([&] { return first.holding.load(); }));
        // The wake-up still points at the first state here, which is what lets create end the
        // first function's wait before it starts the counting one.
        thread.create(countCalls, &calls, true);  // stops the first function
        thread.waitToFinish();
        EXPECT_EQ(calls, 1);

        // Changed only now that the first function has ended: earlier, a stop would have triggered
        // the second event while the function slept on the first. It comes before create, which
        // starts the new function at once.
        thread.setWakeUp(triggerWake, &second);
        thread.create(holdLockUntilStopped, &second, true);
        ASSERT_TRUE(waitUntil([&] { return second.holding.load(); }));
    }
    EXPECT_TRUE(first.held.tryLock());
    EXPECT_TRUE(second.held.tryLock());
    first.held.release();
    second.held.release();
}

TEST(Thread, IsSelfOnlyOnItsOwnThread)
{
    struct TProbe {
        CThread thread;
        std::atomic<bool> self{false};
    } probe;
    // Started by create once the whole probe exists. A start from the constructor of the thread
    // member could run the function before self, declared after it, is initialised.
    probe.thread.create(
        [](void* raw) {
            auto* p = static_cast<TProbe*>(raw);
            p->self = p->thread.isSelf();
            return 0;
        },
        &probe, true);
    probe.thread.waitToFinish();
    EXPECT_TRUE(probe.self);
    EXPECT_FALSE(probe.thread.isSelf());
}

TEST(Thread, StartAndForgetRunsTheFunction)
{
    std::atomic<int> calls{0};
    CThread::startAndForget(countCalls, &calls);
    // There is no object to wait on, so the counter is polled. Its increment is also the
    // function's last use of this local variable.
    ASSERT_TRUE(waitUntil([&] { return calls != 0; }));
    EXPECT_EQ(calls, 1);
}

// The mutex counts its holds: lock and tryLock make two, the first release leaves one and still
// shuts others out, and the second frees it. Other threads make the attempts, since the holder's
// own would succeed.
TEST(Mutex, ReentrantForItsHolderAndExclusiveForOthers)
{
    CMutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
    mutex.release();
    std::thread([&] { otherGot = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGot);  // still held once
    mutex.release();
    std::thread([&] {
        otherGot = mutex.tryLock();
        mutex.release();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(Mutex, ReleaseByNonHolderChangesNothing)
{
    CMutex mutex;
    mutex.release();  // never held
    mutex.lock();
    std::thread([&] { mutex.release(); }).join();
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
    mutex.release();
}

TEST(Semaphore, ZeroCountBlocksUntilLeave)
{
    CSemaphore semaphore(0);
    ReleaseCount releases{0};
    Waiter waiter(releases, [&] { semaphore.enter(); });
    EXPECT_TRUE(waiter.blocks());
    // Raised before the semaphore is left. Raised afterwards, the waiter could pass in between and
    // see 0 releases.
    ++releases;
    semaphore.leave();
    waiter.join();
    EXPECT_EQ(waiter.releasesSeen(), 1);
    EXPECT_FALSE(semaphore.tryEnter());
}

TEST(Semaphore, ReleaseLetsThatManyWaitersPass)
{
    CSemaphore semaphore(0);
    ReleaseCount releases{0};
    auto enter = [&] { semaphore.enter(); };
    Waiter waiters[3] = {{releases, enter}, {releases, enter}, {releases, enter}};
    for (Waiter& waiter : waiters)
        EXPECT_TRUE(waiter.blocks());

    ++releases;
    EXPECT_TRUE(semaphore.release(2));
    auto countPassed = [&] {
        return std::count_if(std::begin(waiters), std::end(waiters), [](Waiter const& w) { return w.passed(); });
    };
    // Waits for at least two, so that a third waiter passing wrongly also ends the wait and is
    // then caught by the exact count below.
    EXPECT_TRUE(waitUntil([&] { return countPassed() >= 2; }));
    for (Waiter& waiter : waiters) {
        if (!waiter.passed()) {
            EXPECT_TRUE(waiter.blocks());  // the third stays in its wait
        }
    }
    EXPECT_EQ(countPassed(), 2);

    ++releases;
    semaphore.leave();
    for (Waiter& waiter : waiters)
        waiter.join();
    std::vector<int> seen;
    for (Waiter const& waiter : waiters)
        seen.push_back(waiter.releasesSeen());
    // Which two waiters pass first is open, so the counts are compared in sorted order: two saw
    // the first release, one the second.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
}

// From one below the maximum, release(2) is refused as a whole. That release(1) then succeeds
// shows that no part of it was added, and the next one finds the semaphore full.
TEST(Semaphore, ReleasePastTheMaximumAddsNothing)
{
    CSemaphore semaphore(CSemaphore::MAXIMUM_COUNT - 1);
    EXPECT_FALSE(semaphore.release(2));
    EXPECT_TRUE(semaphore.release(1));
    EXPECT_FALSE(semaphore.release(1));
    EXPECT_TRUE(semaphore.tryEnter());
}

TEST(Event, AutoResetLetsOneWaitPass)
{
    CEvent event;
    event.trigger();
    event.wait();  // passes at once and resets
    ReleaseCount releases{0};
    Waiter waiter(releases, [&] { event.wait(); });
    EXPECT_TRUE(waiter.blocks());
    ++releases;
    event.trigger();
    waiter.join();
    EXPECT_EQ(waiter.releasesSeen(), 1);
}

TEST(ReadWriteMutex, ReadersShareAndTheLastOneFreesTheWriter)
{
    CReadWriteMutex lock;
    CEvent firstEntered;
    CEvent firstMayLeave;
    std::thread firstReader([&] {
        lock.signalRead();
        firstEntered.trigger();
        firstMayLeave.wait();
        lock.exitRead();
    });
    firstEntered.wait();
    lock.signalRead();  // a second reader enters beside the first

    ReleaseCount readersGone{0};
    Waiter writer(readersGone, [&] {
        lock.signalWrite();
        lock.exitWrite();
    });
    EXPECT_TRUE(writer.blocks());
    ++readersGone;
    // One of the two readers leaves while the first is still inside, so the writer must go on
    // waiting. It passes only after the second exit and therefore sees 2.
    lock.exitRead();
    EXPECT_TRUE(writer.blocks());
    ++readersGone;
    firstMayLeave.trigger();  // the last reader is not the one that entered first
    firstReader.join();
    writer.join();
    EXPECT_EQ(writer.releasesSeen(), 2);
}

TEST(ReadWriteMutex, ReaderArrivingBehindAWaitingWriterWaitsForIt)
{
    CReadWriteMutex lock;
    lock.signalRead();
    ReleaseCount releases{0};
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0};
    std::atomic<int> readerAt{0};
    Waiter writer(releases, [&] {
        lock.signalWrite();
        // The number is drawn while the lock is held, so it follows the order of entry: the writer
        // gets 1, and the later reader 2 although it could have shared with the reader already
        // inside.
        writerAt = ++order;
        lock.exitWrite();
    });
    EXPECT_TRUE(writer.blocks());  // the reader below comes after the writer began to wait
    Waiter reader(releases, [&] {
        lock.signalRead();
        readerAt = ++order;
        lock.exitRead();
    });
    EXPECT_TRUE(reader.blocks());
    ++releases;
    lock.exitRead();
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt, 1);
    EXPECT_EQ(readerAt, 2);
    EXPECT_EQ(writer.releasesSeen(), 1);
}

TEST(CounterObject, FallsToZeroSignalOnce)
{
    CCounterObject counter;
    counter += 2;
    counter--;
    EXPECT_EQ(static_cast<unsigned int>(counter), 1u);
    std::thread([&] { counter--; }).join();
    counter.waitForZero();
    counter += 3;
    counter -= 3;
    counter.waitForZero();
    EXPECT_EQ(static_cast<unsigned int>(counter), 0u);
}

// A read of 4 bytes that finds 3 fails and takes none of them. Had it consumed them, the second
// read would find only the "d" and not "abcd".
TEST(Pipe, NonBlockingReadLeavesAShortRecord)
{
    CPipe pipe(0);
    char const three[3] = {'a', 'b', 'c'};
    ASSERT_TRUE(pipe.write(three, 3));
    char got[4] = {};
    EXPECT_FALSE(pipe.read(got, 4));
    ASSERT_TRUE(pipe.write("d", 1));
    EXPECT_TRUE(pipe.read(got, 4));
    EXPECT_EQ(std::string(got, 4), "abcd");
}

TEST(Pipe, BlockingReadWaitsForTheLastByte)
{
    CBlockingPipe pipe(0);
    ASSERT_TRUE(pipe.write("abc", 3));
    ReleaseCount releases{0};
    std::atomic<bool> read{false};
    char got[4] = {};
    Waiter reader(releases, [&] { read = pipe.read(got, 4); });
    EXPECT_TRUE(reader.blocks());
    ++releases;
    EXPECT_TRUE(pipe.write("d", 1));
    reader.join();
    EXPECT_EQ(reader.releasesSeen(), 1);
    EXPECT_TRUE(read);
    EXPECT_EQ(std::string(got, 4), "abcd");
}

TEST(Thread, AThreadMayDestroyItsOwnObject)
{
    struct TOwned {
        std::unique_ptr<CThread> thread;
        CEvent created;
        CEvent gone;
    } owned;
    owned.thread = std::make_unique<CThread>(
        [](void* raw) {
            auto* o = static_cast<TOwned*>(raw);
            // The function may run before make_unique's result is stored in owned. Without this
            // wait, reset could meet an empty pointer and the object would be stored afterwards.
            o->created.wait();
            // The destructor runs on the very thread it belongs to, so it must not wait for that
            // thread to end.
            o->thread.reset();
            o->gone.trigger();
            return 0;
        },
        &owned, true);
    owned.created.trigger();
    owned.gone.wait();
    EXPECT_EQ(owned.thread, nullptr);
}

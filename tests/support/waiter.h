// A thread that waits on the object under test, for tests that show a wait
// blocks until its release. Two things prove it without guessing a time:
// - before releasing, the test sees the thread asleep in the kernel (the
//   system's own record of it in /proc) after it announced its wait;
// - the thread records how many releases the test had announced when its
//   wait returned, so a wait that passed too early shows a smaller count.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/wait_until.h"

namespace TestSupport {

// The test increments this just before each release it makes.
using ReleaseCount = std::atomic<int>;

class Waiter {
public:
    Waiter(ReleaseCount const& releases, std::function<void()> wait)
        : thread([this, &releases, wait = std::move(wait)] {
              threadId = gettid();
              wait();
              seen = releases.load();
              done = true;
          })
    {
    }
    ~Waiter() { join(); }
    Waiter(Waiter const&) = delete;
    Waiter& operator=(Waiter const&) = delete;

    // Waits until the thread sleeps in its wait: true; false when the wait
    // returned instead, or the thread never got there.
    bool blocks()
    {
        bool asleep = false;
        waitUntil([&] {
            asleep = sleeping();
            return asleep || done;
        });
        return asleep && !done;
    }

    bool passed() const { return done; }
    // The releases announced when the wait returned (once passed).
    int releasesSeen() const { return seen; }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    // The kernel's state letter of the thread, the field after its name in
    // parentheses: 'S' is a sleep that only a wake-up ends.
    bool sleeping() const
    {
        pid_t const id = threadId;
        if (id == 0)
            return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
        std::string const line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t const nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && line.compare(nameEnd, 3, ") S") == 0;
    }

    std::atomic<pid_t> threadId{0};
    std::atomic<int> seen{-1};
    std::atomic<bool> done{false};
    std::thread thread;
};

}  // namespace TestSupport

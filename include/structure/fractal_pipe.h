// A production pipe: sectors handed from the casting workers to the main
// thread. Workers only append; the main thread reads after the pool is idle,
// so reading never competes with writing. The pipe does not own what it holds.
#pragma once

#include <vector>

#include "include/general/system.h"

template <class Sector>
class CProductionPipe {
public:
    CProductionPipe() = default;
    virtual ~CProductionPipe() = default;
    CProductionPipe(CProductionPipe const&) = delete;
    CProductionPipe& operator=(CProductionPipe const&) = delete;

    // Any thread.
    CProductionPipe& operator<<(Sector* sector)
    {
        System::CMutexGuard hold(mutex);
        sectors.push_back(sector);
        return *this;
    }

    // Locks the pipe and reads from its start; exitRead ends the reading.
    void signalRead()
    {
        mutex.lock();
        cursor = 0;
    }

    // The next sector; false at the end.
    bool operator>>(Sector*& sector)
    {
        if (cursor >= sectors.size())
            return false;
        sector = sectors[cursor++];
        return true;
    }

    // Empties the pipe (deleting nothing) and unlocks it.
    void exitRead()
    {
        sectors.clear();
        cursor = 0;
        mutex.release();
    }

    // Appended and not yet read away.
    std::size_t size()
    {
        System::CMutexGuard hold(mutex);
        return sectors.size();
    }

private:
    System::CMutex mutex;
    std::vector<Sector*> sectors;
    std::size_t cursor = 0;
};

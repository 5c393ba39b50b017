// A production pipe: sectors handed from the workers to the main thread.
// Any thread appends; only the main thread reads, after the workers are
// idle, between signalRead and exitRead. The pipe never owns its sectors.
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

    CProductionPipe& operator<<(Sector* sector)
    {
        System::CMutexGuard hold(mutex);
        sectors.push_back(sector);
        return *this;
    }

    // Locks the pipe and rewinds the reading position.
    void signalRead()
    {
        mutex.lock();
        reading = 0;
    }
    // The next sector; false at the end.
    bool operator>>(Sector*& sector)
    {
        if (reading >= sectors.size())
            return false;
        sector = sectors[reading++];
        return true;
    }
    // Empties the pipe (the sectors are not deleted) and unlocks it.
    void exitRead()
    {
        sectors.clear();
        mutex.release();
    }

private:
    System::CMutex mutex;
    std::vector<Sector*> sectors;
    std::size_t reading = 0;
};

// The per-frame trace of a planet's sector trees: every root is cast on the
// worker pool, casts of refined sectors split into casts of their children,
// and what the workers decide reaches the main thread through two production
// pipes: the sectors to draw (`cast_pipe`) and the dropped subtrees
// (`Sector::waste_pipe`). The main thread reads both only after the pool is
// idle, so it deletes sectors when no worker can hold a pointer to them.
//
// The maps are templates over the module (which gives the view and map-object
// base `Module::Map`) and the radial norm, as the sector type is; a sector
// provides the fields and operations of sector generation (`level`,
// `generated`, `children`, `castCounter`, `state`, `lastCast`, `process`,
// `requestChildren`, `dropChildren`, `resolve`), and the module's map
// the view's `cast(sector)` decision.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>

#include "include/general/exception.h"
#include "include/general/system.h"
#include "include/general/timer.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_pipe.h"
#include "include/structure/fractal_trace_locations.h"

template <class Module, class Norm>
class CFractalSector;

// What the view decides for a sector in one frame.
enum eCastResult : unsigned char { CAST_HIDDEN = 0, CAST_REFINED = 1, CAST_RENDERED = 2 };

// The sectors to draw this frame, per level. A level holds at most
// `CAPACITY` sectors: further ones are refused and counted in `overflows`,
// never written past the list.
template <class Sector>
struct TFractalRenderLists {
    static constexpr unsigned int LEVELS = 32;
    static constexpr unsigned int CAPACITY = 256;

    // False, with the sector not listed, when its level is full or out of range.
    bool append(Sector* sector)
    {
        unsigned int const level = sector->level;
        if (level >= LEVELS || renderCount[level] >= CAPACITY) {
            ++overflows;
            return false;
        }
        renderList[level][renderCount[level]++] = sector;
        return true;
    }

    // Empties levels 0 .. depth.
    void reset(unsigned int depth)
    {
        std::fill_n(renderCount.begin(), std::min(depth + 1, LEVELS), 0u);
    }

    std::array<std::array<Sector*, CAPACITY>, LEVELS> renderList{};
    std::array<unsigned int, LEVELS> renderCount{};
    // Sectors refused since construction.
    unsigned long long overflows = 0;
};

template <class Module, class Norm>
class CFractalMap : public Module::Map, public TFractalRenderLists<CFractalSector<Module, Norm>> {
public:
    using Sector = CFractalSector<Module, Norm>;

    // One cast job: the sector, its map, the frame's timer count and the
    // time-out for the sector's subtree. The job deletes its record.
    struct TCastRecord {
        Sector* sector;
        CFractalMap* map;
        unsigned long long now;
        float timeout;
    };

    // The pool on which every map casts and generates; set before the first trace.
    static void assignPolyCore(System::CThreadFamily* pool) { core = pool; }
    static System::CThreadFamily* polyCore() { return core; }

    void reset() { this->TFractalRenderLists<Sector>::reset(depth); }

    // Queues the generation of the sector's four children, in child order.
    static void enqueueChildren(Sector* sector)
    {
        void* children[4];
        for (unsigned int i = 0; i < 4; ++i)
            children[i] = sector->children[i];
        core->split(4, &processSector, children);
    }

    static int processSector(void* argument)
    {
        static_cast<Sector*>(argument)->process();
        return 0;
    }

    static int castCall(void* argument)
    {
        TCastRecord const record = *static_cast<TCastRecord*>(argument);
        delete static_cast<TCastRecord*>(argument);
        record.map->castSector(*record.sector, record.now, record.timeout);
        return 0;
    }

    // Casts one sector (worker thread; a sector is cast by one job per frame).
    void castSector(Sector& sector, unsigned long long now, float timeout)
    {
        if (!sector.generated)
            sector.process();
        sector.state = this->cast(sector);
        if (sector.state == CAST_REFINED && sector.level == 0)
            sector.state = CAST_RENDERED;
        if (sector.state == CAST_RENDERED) {
            cast_pipe << &sector;
        } else if (sector.state == CAST_REFINED) {
            castRefined(sector, now, timeout);
        } else if (sector.level != 0) {
            checkTimeouts(sector, now, timeout);
        }
        sector.lastCast = now;
    }

    // Drops the subtrees that were not cast for longer than their time-out;
    // each level down has half its parent's.
    static void checkTimeouts(Sector& sector, unsigned long long now, float timeout)
    {
        if (timer.toSecondsf(now - sector.lastCast) > timeout) {
            sector.dropChildren();
            return;
        }
        if (!sector.hasChildren)
            return;
        for (Sector* child : sector.children)
            if (child)
                checkTimeouts(*child, now, timeout / 2);
    }

    // The roots' level; 31 until a planet is built.
    unsigned int depth = 31;
    double amplitude = 0;

    // Casts hand the sectors to draw to the main thread through this pipe.
    static inline CProductionPipe<Sector> cast_pipe;

protected:
    // Moves what the frame's casts produced into the render lists; called on
    // the main thread once the pool is idle.
    void collectRendered()
    {
        Sector* sector;
        cast_pipe.signalRead();
        while (cast_pipe >> sector)
            this->append(sector);
        cast_pipe.exitRead();
    }

private:
    // The children are requested on the first refining cast and drawn from
    // the second frame on which they all exist; until then the parent stands in.
    void castRefined(Sector& sector, unsigned long long now, float timeout)
    {
        if (!sector.requestChildren(now)) {
            cast_pipe << &sector;
            return;
        }
        if (sector.castCounter++ > 1) {
            void* records[4];
            for (unsigned int i = 0; i < 4; ++i)
                records[i] = new TCastRecord{sector.children[i], this, now, timeout / 2};
            core->split(4, &castCall, records);
            return;
        }
        cast_pipe << &sector;
        sector.state = CAST_RENDERED;
    }

    static inline System::CThreadFamily* core = nullptr;
};

template <class Module, class Norm, unsigned int Count>
class CFixedFractalMap : public CFractalMap<Module, Norm> {
public:
    using Map = CFractalMap<Module, Norm>;
    using Sector = typename Map::Sector;
    using TCastRecord = typename Map::TCastRecord;

    CFixedFractalMap()
    {
        for (Sector& root : roots)
            root.ownerMap = this;
    }

    // The frame's cast of every tree; returns with the pool idle, the
    // dropped sectors deleted and the render lists filled.
    void trace(unsigned long long now, float timeout)
    {
        System::CThreadFamily* const pool = Map::polyCore();
        if (!pool)
            throw new CException(FractalTrace::Location::file, FractalTrace::Location::traceFunction,
                                 FractalTrace::Location::noCoreLine, "poly core not assigned");
        this->reset();
        void* records[Count];
        for (unsigned int i = 0; i < Count; ++i)
            records[i] = new TCastRecord{&roots[i], this, now, timeout};
        pool->split(Count, &Map::castCall, records);
        pool->waitUntilIdle();
        if (pool->busy())
            warnStillBusy();
        deleteDropped();
        this->collectRendered();
        for (Sector& root : roots)
            root.resolve();
    }

    // The roots' level, and every root's subtree dropped (deleted by the next
    // trace of any map, as the waste pipe is shared: so the cache goes now).
    void resetTree(unsigned int depth)
    {
        this->depth = depth;
        collisionSector = nullptr;
        for (Sector& root : roots)
            root.dropChildren();
    }

    Sector roots[Count];
    // The sector of the last ground hit, tried first by the next query.
    Sector* collisionSector = nullptr;

private:
    void deleteDropped()
    {
        Sector* sector;
        Sector::waste_pipe.signalRead();
        while (Sector::waste_pipe >> sector) {
            if (containsCollisionSector(sector))
                collisionSector = nullptr;
            delete sector;
        }
        Sector::waste_pipe.exitRead();
    }

    // The cached sector lies in the dropped subtree (deleting a sector
    // deletes its children).
    bool containsCollisionSector(Sector const* sector) const
    {
        if (!collisionSector)
            return false;
        if (sector == collisionSector)
            return true;
        for (Sector const* child : sector->children)
            if (child && containsCollisionSector(child))
                return true;
        return false;
    }

    // Another thread keeps the pool busy; said once, not every frame.
    static void warnStillBusy()
    {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            ErrMessage("core still busy");
    }
};

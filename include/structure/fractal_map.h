// What the whole sector tree of one planet shares (CFractalMap): the depth,
// the attribute range, the amplitude, the worker pool that casts and
// generates, and the per-frame render lists; and the map of a fixed number of
// embedded root sectors (CFixedFractalMap) with the per-frame trace, from
// which the sphere map is built.
//
// The trace: every root is cast on the worker pool, casts of refined sectors
// split into casts of their children, and what the workers decide reaches
// the main thread through two production pipes: the sectors to draw
// (`cast_pipe`) and the dropped subtrees (`Sector::waste_pipe`). The main
// thread reads both only after the pool is idle, so it deletes sectors when
// no worker can hold a pointer to them. The decision per sector is the
// view's `cast(sector)`, from `Module::Map`.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "include/general/exception.h"
#include "include/general/system.h"
#include "include/general/timer.h"
#include "include/math/object.h"
#include "include/math/vector.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_data.h"
#include "include/structure/fractal_render_lists.h"
#include "include/structure/fractal_sector.h"

template <class Module, class Norm>
class CFractalMap : public Module::Map, public TFractalRenderLists<CFractalSector<Module, Norm>> {
public:
    using Sector = CFractalSector<Module, Norm>;
    using Data = CFractalData<double>;
    using InterpolatorContext = TFractalInterpolatorContext<Sector, CFractalMap>;

    static constexpr unsigned int MAX_DEPTH = 31;

    // One cast job: the sector, its map, the frame's timer count and the
    // time-out for the sector's subtree. The job deletes its record.
    struct TCastRecord {
        Sector* sector;
        CFractalMap* map;
        std::uint64_t now;
        float timeout;
    };

    // The pool that casts and generates, shared by every map; the trace
    // needs one. Without one, children are generated at once on the
    // requesting thread.
    static void assignPolyCore(System::CThreadFamily* pool) { core = pool; }

    // Empties the render lists of levels 0 .. depth.
    void reset() { TFractalRenderLists<Sector>::reset(depth); }

    // Queues the generation of the four children, child 0 first.
    static void enqueueChildren(Sector* sector)
    {
        void* arguments[4];
        for (unsigned int i = 0; i < 4; ++i)
            arguments[i] = sector->children[i];
        if (core)
            core->split(4, processSector, arguments);
        else
            for (void* child : arguments)
                processSector(child);
    }

    static int processSector(void* sector)
    {
        static_cast<Sector*>(sector)->process();
        return 0;
    }

    static int castCall(void* argument)
    {
        TCastRecord const record = *static_cast<TCastRecord*>(argument);
        delete static_cast<TCastRecord*>(argument);
        record.map->castSector(*record.sector, record.now, record.timeout);
        return 0;
    }

    // Casts one sector (a worker; each sector is cast by one job per frame).
    void castSector(Sector& sector, std::uint64_t now, float timeout)
    {
        if (!sector.isGenerated())
            sector.process();
        sector.state = this->cast(sector);
        if (sector.state == CAST_REFINED && sector.level == 0)
            sector.state = CAST_RENDERED;
        if (sector.state == CAST_RENDERED)
            cast_pipe << &sector;
        else if (sector.state == CAST_REFINED)
            castRefined(sector, now, timeout);
        else if (sector.level != 0)
            checkTimeouts(sector, now, timeout);
        sector.lastCast = now;
    }

    // Drops the subtrees that were not cast for longer than their time-out;
    // each level down has half its parent's.
    static void checkTimeouts(Sector& sector, std::uint64_t now, float timeout)
    {
        if (timer.toSecondsf(now - sector.lastCast) > timeout) {
            sector.dropChildren();
            return;
        }
        if (!sector.hasChildren)
            return;
        for (Sector* child : sector.children)
            checkTimeouts(*child, now, timeout / 2);
    }

    unsigned int depth = MAX_DEPTH;
    double amplitude = 0;
    Data minimum;
    Data maximum;

    static inline System::CThreadFamily* core = nullptr;
    // The sectors to draw, from the casting workers to the main thread.
    static inline CProductionPipe<Sector> cast_pipe;

protected:
    // Moves what the frame's casts produced into the render lists (main
    // thread, the pool idle).
    void collectRendered()
    {
        cast_pipe.signalRead();
        for (Sector* sector = nullptr; cast_pipe >> sector;)
            TFractalRenderLists<Sector>::append(sector);
        cast_pipe.exitRead();
    }

private:
    // The children are requested on the first refining cast and cast from
    // the third frame on; until then the parent stands in for them.
    void castRefined(Sector& sector, std::uint64_t now, float timeout)
    {
        if (!sector.requestChildren(now)) {
            cast_pipe << &sector;
            return;
        }
        if (sector.castCounter++ > 1) {
            void* records[4];
            for (unsigned int i = 0; i < 4; ++i)
                records[i] = new TCastRecord{sector.children[i], this, now, timeout / 2};
            core->split(4, castCall, records);
            return;
        }
        cast_pipe << &sector;
        sector.state = CAST_RENDERED;
    }
};

template <class Module, class Norm, unsigned int N>
class CFixedFractalMap : public CFractalMap<Module, Norm> {
public:
    using Map = CFractalMap<Module, Norm>;
    using Sector = CFractalSector<Module, Norm>;
    using TCastRecord = typename Map::TCastRecord;
    static constexpr unsigned int ROOTS = N;

    CFixedFractalMap()
    {
        for (Sector& root : roots)
            root.ownerMap = this;
    }
    // Sectors dropped from this map are deleted before the roots they link to.
    ~CFixedFractalMap() { deleteWaste(); }

    // The frame's cast of every tree; returns with the pool idle, the
    // dropped sectors deleted and the render lists filled.
    void trace(std::uint64_t now, float timeout)
    {
        System::CThreadFamily* const pool = Map::core;
        if (!pool)
            throw new CException(Fractal::Location::templateFile, Fractal::Location::traceFunction,
                                 Fractal::Location::noCoreLine, "poly core not assigned");
        this->reset();
        void* records[N];
        for (unsigned int i = 0; i < N; ++i)
            records[i] = new TCastRecord{&roots[i], this, now, timeout};
        pool->split(N, Map::castCall, records);
        pool->waitUntilIdle();
        if (pool->busy())
            warnStillBusy();
        deleteWaste(collisionSector);
        this->collectRendered();
        for (Sector& root : roots)
            root.resolve();
    }

    // A new depth; the roots' children are dropped (and deleted by the next
    // trace or deleteWaste of any map, as the waste pipe is shared: so the
    // collision cache goes now).
    void resetTree(unsigned int depth)
    {
        this->depth = depth;
        collisionSector = nullptr;
        for (Sector& root : roots)
            root.dropChildren();
    }

    // Deletes the dropped sectors (main thread, while no worker runs).
    static void deleteWaste()
    {
        Sector* none = nullptr;
        deleteWaste(none);
    }

    // The sector the segment from `from` to `to` first hits, trying the last
    // hit sector and its neighbours before the roots; null when none is hit.
    // Fills the hit point and the interpolated (not normalised) normal.
    // Main thread, between traces.
    Sector* detectCollision(double const* from, double const* to, double* point, double* normal)
    {
        if (collisionSector) {
            if (hit(*collisionSector, from, to, point, normal))
                return collisionSector;
            for (auto const& neighbour : collisionSector->neighbors)
                if (neighbour.sector && hit(*neighbour.sector, from, to, point, normal))
                    return collisionSector = neighbour.sector;
        }
        for (Sector& root : roots)
            if (Sector* s = hit(root, from, to, point, normal))
                return collisionSector = s;
        return nullptr;
    }

    Sector roots[N];
    // The sector of the last ground hit, tried first by the next query.
    Sector* collisionSector = nullptr;

private:
    // Deletes the dropped sectors; `cache` is cleared when it lies in a
    // deleted subtree.
    static void deleteWaste(Sector*& cache)
    {
        auto& pipe = Sector::waste_pipe;
        pipe.signalRead();
        for (Sector* sector = nullptr; pipe >> sector;) {
            if (cache && contains(*sector, cache))
                cache = nullptr;
            delete sector;
        }
        pipe.exitRead();
    }

    // The finest generated sector of the subtree the segment hits first, or null.
    static Sector* hit(Sector& sector, double const* from, double const* to, double* point, double* normal)
    {
        if (!sector.isGenerated() || !mayHit(sector.treeSphere, from, to))
            return nullptr;
        if (sector.hasChildren) {
            for (Sector* child : sector.children)
                if (Sector* s = hit(*child, from, to, point, normal))
                    return s;
            return nullptr;
        }
        return hitTriangles(sector, from, to, point, normal) ? &sector : nullptr;
    }

    // False only when both ends lie outside the sphere and the segment does
    // not enter it.
    static bool mayHit(ObjectMath::CAbstractSphere<double> const& sphere, double const* from, double const* to)
    {
        double const* c = sphere.centre.xyz;
        double const r2 = sphere.radius * sphere.radius;
        if (VectorMath::_distance2(from, c) <= r2 || VectorMath::_distance2(to, c) <= r2)
            return true;
        double d[3], f[3];
        VectorMath::_subtract(to, from, d);
        VectorMath::_subtract(from, c, f);
        double const a = VectorMath::_dot(d), b = 2 * VectorMath::_dot(f, d), q = VectorMath::_dot(f) - r2;
        double const disc = b * b - 4 * a * q;
        if (!(a > 0) || disc < 0)
            return false;
        double const root = std::sqrt(disc);
        double const t0 = (-b - root) / (2 * a), t1 = (-b + root) / (2 * a);
        double const t = t0 >= 0 ? t0 : t1;
        return t >= 0 && t <= 1;
    }

    static bool hitTriangles(Sector const& sector, double const* from, double const* to, double* point, double* normal)
    {
        constexpr double eps = 1e-12;
        bool found = false;
        Sector::Map::forEachTriangle([&](unsigned int a, unsigned int b, unsigned int c) {
            if (found)
                return;
            auto const &P = sector.points[a], &Q = sector.points[b], &R = sector.points[c];
            double uvt[3];
            if (!ObjectMath::_oDetTriangleEdgeIntersection(P.position, Q.position, R.position, from, to, uvt))
                return;
            double const u = uvt[0], v = uvt[1], t = uvt[2];
            if (!(t > -eps && t < 1 + eps && u > -eps && v > -eps && u + v < 1 + eps))
                return;
            for (unsigned int i = 0; i < 3; ++i) {
                point[i] = P.position[i] + u * (Q.position[i] - P.position[i]) + v * (R.position[i] - P.position[i]);
                normal[i] = P.normal[i] + u * (Q.normal[i] - P.normal[i]) + v * (R.normal[i] - P.normal[i]);
            }
            found = true;
        });
        return found;
    }

    static bool contains(Sector const& tree, Sector const* sector)
    {
        if (&tree == sector)
            return true;
        if (tree.hasChildren)
            for (Sector const* child : tree.children)
                if (contains(*child, sector))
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

// What the whole sector tree of one planet shares (CFractalMap): the depth,
// the attribute range, the amplitude and the worker pool that generates
// children; and the map of a fixed number of embedded root sectors
// (CFixedFractalMap) from which the sphere map is built.
#pragma once

#include <cstdint>

#include "include/general/system.h"
#include "include/structure/fractal_data.h"
#include "include/structure/fractal_sector.h"

template <class Module, class Norm>
class CFractalMap : public Module::Map {
public:
    using Sector = CFractalSector<Module, Norm>;
    using Data = CFractalData<double>;
    using InterpolatorContext = TFractalInterpolatorContext<Sector, CFractalMap>;

    static constexpr unsigned int MAX_DEPTH = 31;

    // The pool that generates children, shared by every map. Without one,
    // children are generated at once on the requesting thread.
    static void assignPolyCore(System::CThreadFamily* pool) { core = pool; }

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

    unsigned int depth = MAX_DEPTH;
    double amplitude = 0;
    Data minimum;
    Data maximum;

    static inline System::CThreadFamily* core = nullptr;
};

template <class Module, class Norm, unsigned int N>
class CFixedFractalMap : public CFractalMap<Module, Norm> {
public:
    using Sector = CFractalSector<Module, Norm>;
    static constexpr unsigned int ROOTS = N;

    CFixedFractalMap()
    {
        for (Sector& root : roots)
            root.ownerMap = this;
    }
    // Sectors dropped from this map are deleted before the roots they link to.
    ~CFixedFractalMap() { deleteWaste(); }

    // A new depth; the roots' children are dropped.
    void resetTree(unsigned int depth)
    {
        this->depth = depth;
        for (Sector& root : roots)
            root.dropChildren();
    }

    // Deletes the dropped sectors (main thread, while no worker runs).
    static void deleteWaste()
    {
        auto& pipe = Sector::waste_pipe;
        pipe.signalRead();
        for (Sector* sector = nullptr; pipe >> sector;)
            delete sector;
        pipe.exitRead();
    }

    Sector roots[N];
};

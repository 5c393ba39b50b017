// A stand-in for the generated terrain: a planet whose sectors are plain
// triangles of a subdivided icosahedron on a sphere, with the fields and
// operations the trace and the view use of a sector. It counts every sector
// made and deleted, so a test sees leaks, and plants map objects on the
// coarse levels, as the render sectors do.
#pragma once

#include <array>
#include <atomic>
#include <cmath>

#include "client/my_fractal_objects.h"
#include "client/my_fractal_view.h"
#include "include/math/object.h"
#include "include/structure/fractal_map.h"

// Puts a simple sector where CFractalMap expects a generated one. CToyPlanet defines and processes
// its twenty roots at once; from there requestChildren splits a sector into four and hands them to
// the map, and process marks each one generated when it has run. Further requests report whether
// all four are ready, and dropChildren passes them to waste_pipe instead of deleting them. The
// pipe and the counters are static, so all toy planets in a process share them.
struct ToyNorm {};

struct ToyModule {
    struct Map : MyFractalMapView, MyMapObjectLists {};
};

template <>
class CFractalSector<ToyModule, ToyNorm> : public MyFractalNativeLayer {
public:
    using Map = CFractalMap<ToyModule, ToyNorm>;
    struct TCorner {
        double position[3];
    };

    CFractalSector() { created.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the whole subtree. Slots emptied by dropChildren are null, which delete ignores.
    ~CFractalSector()
    {
        for (CFractalSector* child : children)
            delete child;
        deleted.fetch_add(1, std::memory_order_relaxed);
    }
    CFractalSector(CFractalSector const&) = delete;
    CFractalSector& operator=(CFractalSector const&) = delete;

    void define(double const* a, double const* b, double const* c, unsigned int sectorLevel)
    {
        VectorMath::_copy3(a, corners[0].position);
        VectorMath::_copy3(b, corners[1].position);
        VectorMath::_copy3(c, corners[2].position);
        level = sectorLevel;
    }

    TCorner const& getCorner(unsigned int k) const { return corners[k]; }

    // The bounding sphere, and a tree at the centre of each coarse sector.
    void process()
    {
        double centre[3] = {0, 0, 0};
        for (TCorner const& corner : corners)
            VectorMath::_add(centre, corner.position);
        VectorMath::_divide(centre, 3.0);
        VectorMath::_copy3(centre, treeSphere.centre.xyz);
        // Starts from a point, so that include grows the sphere only as far as the corners need.
        treeSphere.radius = 0;
        for (TCorner const& corner : corners)
            treeSphere.include(corner.position);
        if (MyMapObject* kind = ownerMap->getObject(level, 1.5, 0, 0.0)) {
            MyMapObjectReference& tree = emplace_back();
            float up[3], at[3];
            VectorMath::_copy3(centre, at);
            VectorMath::_copy3(centre, up);
            VectorMath::_normalize(up);
            MatrixMath::__makeAxisSystem(at, up, 1, tree.system);
            tree.object = kind;
            tree.layer = this;
        }
        generated = true;
    }

    // The call that makes the children returns true although they are not generated yet; later
    // calls return false until all four are. castCounter restarts at 0, so a caller can tell a
    // fresh request from later ones.
    bool requestChildren(unsigned long long)
    {
        if (hasChildren) {
            for (CFractalSector const* child : children)
                if (!child->isGenerated())
                    return false;
            return true;
        }
        double mid[3][3];
        for (unsigned int k = 0; k < 3; ++k) {
            double const* p = corners[k].position;
            double const* q = corners[(k + 1) % 3].position;
            // Both ends of an edge lie on the sphere, so the midpoint of the chord is below it and
            // is pushed out to the same radius.
            double const radius = VectorMath::_length(p);
            for (unsigned int i = 0; i < 3; ++i)
                mid[k][i] = (p[i] + q[i]) / 2;
            VectorMath::_multiply(mid[k], radius / VectorMath::_length(mid[k]));
        }
        double const* c[3] = {corners[0].position, corners[1].position, corners[2].position};
        // mid[k] lies between corners k and k + 1, with 2 followed by 0. Three children keep one
        // parent corner each in its old slot, the fourth is the middle triangle, and all wind the
        // same way as the parent.
        double const* parts[4][3] = {
            {c[0], mid[0], mid[2]}, {mid[0], c[1], mid[1]}, {mid[2], mid[1], c[2]}, {mid[1], mid[2], mid[0]}};
        for (unsigned int i = 0; i < 4; ++i) {
            children[i] = new CFractalSector;
            // process reads ownerMap, so it must be set before the child is queued.
            children[i]->ownerMap = ownerMap;
            // level is unsigned and 0 - 1 would wrap round, so a sector of level 0 must not be
            // split.
            children[i]->define(parts[i][0], parts[i][1], parts[i][2], level - 1);
        }
        hasChildren = true;
        castCounter = 0;
        Map::enqueueChildren(this);
        requested.fetch_add(4, std::memory_order_relaxed);
        return true;
    }

    void dropChildren()
    {
        if (!hasChildren)
            return;
        for (CFractalSector*& child : children) {
            waste_pipe << child;
            // The pipe has the child now; a pointer left here would be deleted again by the
            // destructor.
            child = nullptr;
        }
        hasChildren = false;
    }

    void resolve() {}

    unsigned int level = 0;
    bool isGenerated() const { return generated; }
    ObjectMath::CAbstractSphere<double> treeSphereNow() const { return treeSphere; }

    bool generated = false;
    bool hasChildren = false;
    std::array<CFractalSector*, 4> children{};
    unsigned int castCounter = 0;
    eCastResult state = CAST_HIDDEN;
    std::uint64_t lastCast = 0;
    ObjectMath::CAbstractSphere<double> treeSphere;
    Map* ownerMap = nullptr;

    static inline CProductionPipe<CFractalSector> waste_pipe;
    // created minus deleted is the number of sectors alive, including roots and those still
    // waiting in waste_pipe.
    static inline std::atomic<long long> created{0};
    static inline std::atomic<long long> deleted{0};
    static inline std::atomic<long long> requested{0};

private:
    std::array<TCorner, 3> corners{};
};

using ToySector = CFractalSector<ToyModule, ToyNorm>;

// Twenty roots on an icosahedron of the given radius.
class CToyPlanet : public CFixedFractalMap<ToyModule, ToyNorm, 20> {
public:
    CToyPlanet(double radius, unsigned int rootLevel)
    {
        double const g = (1 + std::sqrt(5.0)) / 2;
        double const v[12][3] = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                 {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
        static constexpr unsigned char faces[20][3] = {
            {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
            {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
        double points[12][3];
        for (unsigned int i = 0; i < 12; ++i) {
            VectorMath::_copy3(v[i], points[i]);
            // The raw vertices have length sqrt(1 + g * g), about 1.9, and are scaled onto the
            // sphere.
            VectorMath::_multiply(points[i], radius / VectorMath::_length(points[i]));
        }
        depth = rootLevel;
        for (unsigned int f = 0; f < 20; ++f) {
            roots[f].define(points[faces[f][0]], points[faces[f][1]], points[faces[f][2]], rootLevel);
            // process needs ownerMap, which is not set here, so the base class must have filled it
            // in. It runs before a test can insert a kind, so kinds inserted later plant nothing
            // on the roots through this call.
            roots[f].process();
        }
    }
};

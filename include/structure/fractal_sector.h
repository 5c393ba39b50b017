// Terrain sectors: one triangle of a planet's surface as a 561-vertex grid
// (CFractalIndexMap<5>), a node of the planet's sector quad-tree.
//
// CFractalRootSector is the vertex store with its links to the parent and to
// the three sectors across its borders; CFractalSector adds the tree and how
// a sector is generated: the layers of a root at build time, a child from its
// parent and its neighbours on a worker of the pool.
//
// The render part `Module::Sector` is the first base of every sector. What a
// module provides there (hooks, all called with the sector itself):
//   update(map, sector)            rebuild the render arrays from the points
//   updateNormals(sector)          refresh the render arrays' normals
//   defineSphere(sector, sphere)   the sector's own bounding sphere
// and `Module::Map`, the first base of CFractalMap (fractal_map.h).
//
// Generation on several workers at once. Every sector that copies or merges
// a border reads a neighbour created before it (a neighbour's link to a
// younger sector is only set by that younger sector), so the waits form no
// cycle, and the jobs are queued in creation order. Two gates per sector:
// - `semaphore` opens (by 3) once all its points, borders included, are final;
//   readers of its borders enter and leave it.
// - `normalsGate` opens once its own normals are computed; a younger neighbour
//   merges the shared border's normals into it only after that.
// Writes into a neighbour (its link, flag, border normals, render normals)
// and the neighbour's own rebuild of its render arrays hold the neighbour's
// `borderLock`. Child pointers are read and written under one static mutex,
// tree spheres under another. A sector's children copy its normals and shape
// their vertices with them, so while it has children a younger neighbour
// takes the shared border's normals over instead of merging into them.
#pragma once

#include <atomic>
#include <cstdint>

#include "include/general/crc32.h"
#include "include/general/exception.h"
#include "include/general/random.h"
#include "include/general/system.h"
#include "include/math/object.h"
#include "include/math/vector.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_data.h"
#include "include/structure/fractal_index_map.h"
#include "include/structure/fractal_locations.h"
#include "include/structure/fractal_pipe.h"

template <class Module, class Norm = CRadialNorm>
class CFractalSector;
template <class Module, class Norm>
class CFractalMap;

// A link to a sector: for a neighbour, the number of the shared border in
// the neighbour's own grid; for a parent, the child's number in the parent.
template <class Module, class Norm = CRadialNorm>
struct TFractalLink {
    CFractalSector<Module, Norm>* sector = nullptr;
    unsigned char number = 0;
};

template <class Module, class Norm>
TFractalLink<Module, Norm> link(CFractalSector<Module, Norm>* sector, unsigned int number)
{
    return {sector, static_cast<unsigned char>(number)};
}

// The last cast decision of a sector.
enum eCastResult : unsigned char { CAST_HIDDEN = 0, CAST_REFINED = 1, CAST_RENDERED = 2 };

template <class Module, class Norm = CRadialNorm>
class CFractalRootSector : public Module::Sector {
public:
    using Map = CFractalIndexMap<5>;
    using Point = CFractalPoint<double>;
    using Sphere = ObjectMath::CAbstractSphere<double>;
    using Link = TFractalLink<Module, Norm>;
    using Sector = CFractalSector<Module, Norm>;

    static constexpr unsigned int VERTICES = Map::VERTICES;
    static constexpr unsigned int SEGMENTS = Map::SEGMENTS;

    static inline Map const& map = fractalIndexMap();

    CFractalRootSector() : semaphore(0), normalsGate(0) { clearLinkage(); }
    virtual ~CFractalRootSector() { unhook(); }
    CFractalRootSector(CFractalRootSector const&) = delete;
    CFractalRootSector& operator=(CFractalRootSector const&) = delete;

    static Link lnk() { return {}; }

    void clearLinkage()
    {
        for (Link& l : neighbors)
            l = lnk();
    }

    // Stores the links; the neighbour's flag for the shared border becomes
    // the inverse of this sector's, so that linking sectors in order leaves
    // each shared border with exactly one producer: the first.
    void setNeighbors(Link const& l0, Link const& l1, Link const& l2)
    {
        Link const links[3] = {l0, l1, l2};
        for (unsigned int k = 0; k < 3; ++k) {
            neighbors[k] = links[k];
            if (links[k].sector)
                links[k].sector->edgeFlags[links[k].number] = !edgeFlags[k];
        }
    }

    // No neighbour keeps a link to this sector.
    void unhook()
    {
        for (Link& l : neighbors)
            if (l.sector) {
                l.sector->neighbors[l.number] = lnk();
                l.sector->edgeFlags[l.number] = 1;
                l = lnk();
            }
    }

    Point& getVertex(unsigned int x, unsigned int y) { return points[Map::getIndex(x, y)]; }
    Point const& getVertex(unsigned int x, unsigned int y) const { return points[Map::getIndex(x, y)]; }
    Point& getCorner(unsigned int k) { return points[map.borderLines[corner(k)][0]]; }
    Point const& getCorner(unsigned int k) const { return points[map.borderLines[corner(k)][0]]; }
    void setCornerNormal(unsigned int k, double const* normal) { VectorMath::_copy3(normal, getCorner(k).normal); }
    // Point i of border line k.
    Point& borderPoint(unsigned int k, unsigned int i) { return points[map.borderLines[k][i]]; }
    Point const& borderPoint(unsigned int k, unsigned int i) const { return points[map.borderLines[k][i]]; }

    // Normals of all vertices from the grid's triangles, area-weighted.
    void fillAllNormals() { fillNormals(false); }
    // Normals of the generated vertices only; inherited ones keep theirs.
    void fillHalfNormals() { fillNormals(true); }

    // The tree sphere as it is now, for readers on other threads.
    Sphere treeSphereNow() const
    {
        System::CMutexGuard hold(sphereMutex());
        return treeSphere;
    }

    // Generation gate: open (count 3) once the points are final.
    System::CSemaphore semaphore;
    CString name;
    unsigned int castCounter = 0;
    Sphere sphere;
    Sphere treeSphere;
    Link parent;
    Link neighbors[3];
    Point points[VERTICES];
    unsigned char edgeFlags[3] = {1, 1, 1};
    unsigned int level = 0;

protected:
    // Open (count 3) once this sector's own normals are computed.
    System::CSemaphore normalsGate;
    // Held by whoever writes into this sector from outside and by the
    // sector's own rebuild of its render arrays.
    System::CMutex borderLock;

    // Guards every tree sphere.
    static System::CMutex& sphereMutex()
    {
        static System::CMutex mutex;
        return mutex;
    }

    static unsigned int corner(unsigned int k)
    {
        if (k > 2)
            // A corner is grid access like any other vertex.
        throw new CException(Fractal::Location::mapFile, Fractal::Location::getIndexFunction,
                                 Fractal::Location::getIndexLine, CString("no corner ") + CString(k));
        return k;
    }

    // Unit length, unless it is zero: a zero normal stays zero.
    static void normalizeKeepingZero(double* v)
    {
        double const l = VectorMath::_length(v);
        if (l > 0)
            VectorMath::_divide(v, l);
    }

    void addTriangleNormal(unsigned int a, unsigned int b, unsigned int c, double* out) const
    {
        double ab[3], ac[3], n[3];
        VectorMath::_subtract(points[b].position, points[a].position, ab);
        VectorMath::_subtract(points[c].position, points[a].position, ac);
        VectorMath::_cross(ab, ac, n);
        VectorMath::_add(out, n);
    }

private:
    void fillNormals(bool generatedOnly)
    {
        auto const touched = [&](unsigned int v) { return !generatedOnly || map.vertices[v].kind != Fractal::INHERITED; };
        for (unsigned int v = 0; v < VERTICES; ++v)
            if (touched(v))
                VectorMath::_clear(points[v].normal);
        Map::forEachTriangle([&](unsigned int a, unsigned int b, unsigned int c) {
            double n[3] = {0, 0, 0};
            addTriangleNormal(a, b, c, n);
            for (unsigned int v : {a, b, c})
                if (touched(v))
                    VectorMath::_add(points[v].normal, n);
        });
        for (unsigned int v = 0; v < VERTICES; ++v)
            if (touched(v))
                normalizeKeepingZero(points[v].normal);
    }
};

template <class Module, class Norm>
class CFractalSector : public CFractalRootSector<Module, Norm>, public Norm, public CFractalInterpolator {
    using Base = CFractalRootSector<Module, Norm>;

public:
    using typename Base::Link;
    using typename Base::Map;
    using typename Base::Point;
    using typename Base::Sphere;
    using Data = CFractalData<double>;
    using OwnerMap = CFractalMap<Module, Norm>;
    using Base::map;
    using Base::SEGMENTS;

    // A root: the fixed map sets `ownerMap`, the sphere map's build the rest.
    CFractalSector() = default;
    // A child of parent.sector, numbered parent.number there, created at `now`.
    CFractalSector(OwnerMap* owner, Link const& parentLink, Link const& l0, Link const& l1, Link const& l2,
                   std::uint64_t now);
    ~CFractalSector() override;

    // One subdivision layer of a root: step 2^layer, layer 0 .. 4.
    void generateLayer(unsigned int layer, Data const& min, Data const& max, Data const& weight);
    // Generates a child (once; a second caller waits until it is done).
    CFractalSector* process();
    // Creates the four children and queues their generation; whether all
    // four exist and are generated (true right after creating them).
    bool requestChildren(std::uint64_t now);
    // Hands the four children to `waste_pipe`.
    void dropChildren();

    // Neighbour levels, recursively (main thread, after the workers are idle).
    void resolve() { resolve(this->neighbors[0], this->neighbors[1], this->neighbors[2]); }
    void resolve(Link const& l0, Link const& l1, Link const& l2);
    // The child (a + e) mod 3 of the linked sector, as a link with the same
    // border number e; the empty sector when the linked sector has none.
    static Link resolveChild(Link const& l, unsigned int a);
    // As resolveChild, but only into a refined sector's children.
    static Link resolveChildRec(Link const& l, unsigned int a);

    void updateSphere();
    void modifySphere(Sphere const& childTree) { this->treeSphere.include(childTree); }

    void mergeHalfNormals();
    void mergeBorderNormals(bool update);
    void mergeCornerNormals(bool update);

    // Builds the render arrays (the module's update) and marks the sector generated.
    void rebuild();

    bool isGenerated() const { return generated.load(std::memory_order_acquire); }

    unsigned int neighborLevels[3] = {0, 0, 0};
    OwnerMap* ownerMap = nullptr;
    eCastResult state = CAST_HIDDEN;
    CRandom random{0};
    CFractalSector* children[4] = {nullptr, nullptr, nullptr, nullptr};
    std::uint64_t lastCast = 0;
    bool hasChildren = false;
    std::atomic<bool> generated{false};

    // Sectors to be deleted by the main thread.
    static inline CProductionPipe<CFractalSector> waste_pipe;

    // Serialises creating and dropping children: both read or write child
    // pointers of neighbours.
    static System::CMutex& childMutex()
    {
        static System::CMutex mutex;
        return mutex;
    }

private:
    template <class F>
    void walkCornerFan(unsigned int corner, F&& visit);
    void cornerTriangleNormal(unsigned int corner, double* out) const;
    // The average of two points made into a root layer's vertex.
    void makeLayerVertex(unsigned int target, unsigned int a, unsigned int b, Data const& mid, Data const& half,
                         Data const& weight);
    void copyBorderFrom(unsigned int k);
    void mergeBorder(unsigned int k, unsigned int first, unsigned int step, bool rebuildNeighbour, bool gated);

    // Set by the first caller of process().
    std::atomic<bool> claimed{false};
};

// --- implementation -----------------------------------------------------------

template <class Module, class Norm>
CFractalSector<Module, Norm>::CFractalSector(OwnerMap* owner, Link const& parentLink, Link const& l0, Link const& l1,
                                             Link const& l2, std::uint64_t now)
    : ownerMap(owner), lastCast(now)
{
    CFractalSector const& p = *parentLink.sector;
    this->level = p.level - 1;
    this->parent = parentLink;
    Link const links[3] = {l0, l1, l2};
    for (unsigned int k = 0; k < 3; ++k) {
        this->neighbors[k] = links[k];
        this->edgeFlags[k] = links[k].sector != nullptr;
    }
    // The parent's name, each character raised by a step that starts at the
    // child's level and grows by the child number, then the child's digit.
    CString name = p.name;
    char* text = name.c_str();
    unsigned int step = this->level;
    for (unsigned int i = 0; i < name.Length(); ++i) {
        unsigned char const c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) + step);
        text[i] = static_cast<char>(c == 0 ? 1 : c);
        step += parentLink.number;
    }
    name += static_cast<char>('0' + parentLink.number);
    this->name = name;
    random.setSeed(crc32::getChecksum(name.c_str(), name.Length()));
}

template <class Module, class Norm>
CFractalSector<Module, Norm>::~CFractalSector()
{
    if (hasChildren)
        for (CFractalSector*& child : children) {
            delete child;
            child = nullptr;
        }
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::makeLayerVertex(unsigned int target, unsigned int a, unsigned int b,
                                                   Data const& mid, Data const& half, Data const& weight)
{
    Point& v = this->points[target];
    v = (this->points[a] + this->points[b]) / 2;
    Data const average = v.data;
    auto const pull = [&](double m, double h, double w, double avg) {
        return (random.getFloat(-1, 1) * h + m) * w + avg * (1 - w);
    };
    v.data.height = pull(mid.height, half.height, weight.height, average.height);
    v.data.growth = pull(mid.growth, half.growth, weight.growth, average.growth);
    v.data.ground = pull(mid.ground, half.ground, weight.ground, average.ground);
    Norm::get(v.position, v.normal);
    Norm::set(v.position, v.data.height);
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::generateLayer(unsigned int layer, Data const& min, Data const& max,
                                                 Data const& weight)
{
    if (layer >= 5)
        throw new CException(Fractal::Location::templateFile, Fractal::Location::generateLayerFunction,
                             Fractal::Location::layerLine, CString("no layer ") + CString(layer));
    unsigned int const s = 1u << layer;
    Data const mid((min.height + max.height) / 2, (min.growth + max.growth) / 2, (min.ground + max.ground) / 2);
    Data const half((max.height - min.height) / 2, (max.growth - min.growth) / 2, (max.ground - min.ground) / 2);
    auto const at = [](unsigned int x, unsigned int y) { return Map::getIndex(x, y); };
    for (unsigned int y = s; y <= SEGMENTS; y += 2 * s) {
        for (unsigned int x = 2 * s; x <= y; x += 2 * s)
            makeLayerVertex(at(x, y), at(x, y - s), at(x, y + s), mid, half, weight);
        for (unsigned int x = s; x < y; x += 2 * s)
            makeLayerVertex(at(x, y), at(x - s, y - s), at(x + s, y + s), mid, half, weight);
    }
    for (unsigned int y = 2 * s; y < SEGMENTS; y += 2 * s)
        for (unsigned int x = s; x <= y; x += 2 * s)
            makeLayerVertex(at(x, y), at(x - s, y), at(x + s, y), mid, half, weight);
    for (unsigned int k = 0; k < 3; ++k) {
        auto const& line = map.borderLines[k];
        if (!this->edgeFlags[k]) {
            random.advance(3 * (16 / s));
            continue;
        }
        Link const& n = this->neighbors[k];
        for (unsigned int p = s; p < 33 - s; p += 2 * s) {
            makeLayerVertex(line[p], line[p - s], line[p + s], mid, half, weight);
            if (n.sector)
                n.sector->borderPoint(n.number, SEGMENTS - p) = this->points[line[p]];
        }
    }
    generated.store(true, std::memory_order_release);
    this->semaphore.release(3);
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::copyBorderFrom(unsigned int k)
{
    Link const n = this->neighbors[k];
    CFractalSector& other = *n.sector;
    other.semaphore.enter();
    {
        System::CMutexGuard hold(other.borderLock);
        other.neighbors[n.number] = link(this, k);
        other.edgeFlags[n.number] = 0;
    }
    // The neighbour may still be computing the normals of its generated
    // border vertices; those are recomputed here anyway, so only the
    // inherited ones (even positions) take the neighbour's normal.
    for (unsigned int i = 0; i <= SEGMENTS; ++i) {
        Point const& from = other.borderPoint(n.number, SEGMENTS - i);
        Point& to = this->borderPoint(k, i);
        if (i % 2 == 0)
            to = from;
        else {
            VectorMath::_copy3(from.position, to.position);
            to.data = from.data;
        }
    }
    other.semaphore.leave();
}

template <class Module, class Norm>
CFractalSector<Module, Norm>* CFractalSector<Module, Norm>::process()
{
    if (isGenerated())
        return this;
    if (claimed.exchange(true, std::memory_order_acq_rel)) {
        generated.wait(false, std::memory_order_acquire);
        return this;
    }
    if (CFractalSector* p = this->parent.sector) {
        // A neighbour of the parent may be merging normals into its border.
        System::CMutexGuard hold(p->borderLock);
        for (auto const& record : map.childMap)
            this->points[record[0]] = p->points[record[1 + this->parent.number]];
    }
    for (unsigned int k = 0; k < 3; ++k)
        this->edgeFlags[k] = this->neighbors[k].sector != nullptr;
    typename OwnerMap::InterpolatorContext const context{this->level, this, ownerMap};
    unsigned int count = 0;
    for (unsigned int v : map.generationOrder) {
        TFractalVertexInfo const& info = map.vertices[v];
        if (info.border != Fractal::NO_BORDER && this->edgeFlags[info.border]) {
            random.advance(3);
            continue;
        }
        interpolate(this->points[info.parent0], this->points[info.parent1], this->points[v], count++, context);
    }
    // Borders come from the neighbours before the gate opens, so that a
    // reader never sees this sector's borders change.
    for (unsigned int k = 0; k < 3; ++k)
        if (this->edgeFlags[k])
            copyBorderFrom(k);
    this->semaphore.release(3);
    this->fillHalfNormals();
    this->normalsGate.release(3);
    mergeHalfNormals();
    rebuild();
    generated.notify_all();
    updateSphere();
    return this;
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::rebuild()
{
    // Under the lock, so that a neighbour merging normals into this sector
    // either comes first or sees it generated and refreshes the arrays.
    System::CMutexGuard hold(this->borderLock);
    if (ownerMap)
        this->update(*ownerMap, *this);
    generated.store(true, std::memory_order_release);
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::mergeBorder(unsigned int k, unsigned int first, unsigned int step,
                                               bool rebuildNeighbour, bool gated)
{
    Link const n = this->neighbors[k];
    CFractalSector& other = *n.sector;
    if (gated)
        other.normalsGate.enter();
    {
        // Children copy their parent's normals and shape their vertices
        // with them: while the neighbour has children its normals stay as
        // they are, and this side takes them over instead.
        System::CMutexGuard creating(childMutex());
        System::CMutexGuard hold(other.borderLock);
        bool const frozen = other.children[0] != nullptr;
        for (unsigned int j = first; j < SEGMENTS; j += step) {
            double* own = this->borderPoint(k, j).normal;
            double* theirs = other.borderPoint(n.number, SEGMENTS - j).normal;
            if (frozen) {
                VectorMath::_copy3(theirs, own);
                continue;
            }
            VectorMath::_add(own, theirs);
            Base::normalizeKeepingZero(own);
            VectorMath::_copy3(own, theirs);
        }
        if (rebuildNeighbour && other.ownerMap)
            other.update(*other.ownerMap, other);
        else if (gated && !frozen && other.isGenerated())
            other.updateNormals(other);
    }
    if (gated)
        other.normalsGate.leave();
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::mergeHalfNormals()
{
    // Younger neighbours write this sector's links and flags of the borders
    // they share with it.
    bool merge[3];
    {
        System::CMutexGuard hold(this->borderLock);
        for (unsigned int k = 0; k < 3; ++k)
            merge[k] = this->edgeFlags[k] && this->neighbors[k].sector;
    }
    for (unsigned int k = 0; k < 3; ++k)
        if (merge[k])
            mergeBorder(k, 1, 2, false, true);
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::mergeBorderNormals(bool update)
{
    for (unsigned int k = 0; k < 3; ++k)
        if (this->neighbors[k].sector)
            mergeBorder(k, 1, 1, update, false);
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::cornerTriangleNormal(unsigned int corner, double* out) const
{
    auto const& lines = map.borderLines;
    VectorMath::_clear(out);
    this->addTriangleNormal(lines[corner][0], lines[corner][1], lines[(corner + 2) % 3][SEGMENTS - 1], out);
}

template <class Module, class Norm>
template <class F>
void CFractalSector<Module, Norm>::walkCornerFan(unsigned int corner, F&& visit)
{
    // One way round: across the border that ends at the corner.
    CFractalSector* s = this;
    unsigned int across = (corner + 2) % 3;
    for (;;) {
        Link const n = s->neighbors[across];
        if (!n.sector)
            break;
        if (n.sector == this)
            return;
        s = n.sector;
        visit(*s, n.number);
        across = (n.number + 2) % 3;
    }
    // The fan is open: the other way round from this sector, across the
    // border that starts at the corner.
    s = this;
    across = corner;
    for (;;) {
        Link const n = s->neighbors[across];
        if (!n.sector || n.sector == this)
            return;
        s = n.sector;
        unsigned int const c = (n.number + 1) % 3;
        visit(*s, c);
        across = c;
    }
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::mergeCornerNormals(bool update)
{
    for (unsigned int i = 0; i < 3; ++i) {
        double n[3], t[3];
        cornerTriangleNormal(i, n);
        walkCornerFan(i, [&](CFractalSector& s, unsigned int c) {
            s.cornerTriangleNormal(c, t);
            VectorMath::_add(n, t);
        });
        Base::normalizeKeepingZero(n);
        this->setCornerNormal(i, n);
        if (update)
            rebuild();
        walkCornerFan(i, [&](CFractalSector& s, unsigned int c) {
            s.setCornerNormal(c, n);
            if (update)
                s.rebuild();
        });
    }
}

template <class Module, class Norm>
typename CFractalSector<Module, Norm>::Link CFractalSector<Module, Norm>::resolveChild(Link const& l, unsigned int a)
{
    if (!l.sector)
        return Base::lnk();
    return link(l.sector->children[(a + l.number) % 3], l.number);
}

template <class Module, class Norm>
typename CFractalSector<Module, Norm>::Link CFractalSector<Module, Norm>::resolveChildRec(Link const& l,
                                                                                          unsigned int a)
{
    if (l.sector && l.sector->state == CAST_REFINED)
        if (CFractalSector* child = l.sector->children[(a + l.number) % 3])
            return link(child, l.number);
    return l;
}

template <class Module, class Norm>
bool CFractalSector<Module, Norm>::requestChildren(std::uint64_t now)
{
    if (!isGenerated())
        process();
    if (hasChildren) {
        for (CFractalSector const* child : children)
            if (!child->isGenerated())
                return false;
        return true;
    }
    if (!ownerMap)
        throw new CException(Fractal::Location::templateFile, Fractal::Location::requestChildrenFunction,
                             Fractal::Location::noMapLine, "sector without map");
    if (this->level == 0)
        throw new CException(Fractal::Location::templateFile, Fractal::Location::requestChildrenFunction,
                             Fractal::Location::finestLevelLine, "no children below level 0");
    System::CMutexGuard creating(childMutex());
    if (children[0])
        throw new CException(Fractal::Location::templateFile, Fractal::Location::requestChildrenFunction,
                             Fractal::Location::childDefinedLine, "child already defined");
    Link n[3];
    {
        System::CMutexGuard hold(this->borderLock);
        for (unsigned int k = 0; k < 3; ++k)
            n[k] = this->neighbors[k];
    }
    Link const none = Base::lnk();
    children[0] = new CFractalSector(ownerMap, link(this, 0), resolveChild(n[0], 1), none, resolveChild(n[2], 0), now);
    children[1] = new CFractalSector(ownerMap, link(this, 1), resolveChild(n[0], 0), resolveChild(n[1], 1), none, now);
    children[2] = new CFractalSector(ownerMap, link(this, 2), none, resolveChild(n[1], 0), resolveChild(n[2], 1), now);
    children[3] = new CFractalSector(ownerMap, link(this, 3), link(children[2], 0), link(children[0], 1),
                                     link(children[1], 2), now);
    this->castCounter = 0;
    // Queued while creation is still held, so that the pool runs sectors in
    // the order they were created: a sector only ever waits for older ones.
    OwnerMap::enqueueChildren(this);
    hasChildren = true;
    return true;
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::dropChildren()
{
    if (!hasChildren)
        return;
    {
        System::CMutexGuard dropping(childMutex());
        for (CFractalSector*& child : children) {
            waste_pipe << child;
            child = nullptr;
        }
        hasChildren = false;
    }
    updateSphere();
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::resolve(Link const& l0, Link const& l1, Link const& l2)
{
    Link const links[3] = {l0, l1, l2};
    for (unsigned int k = 0; k < 3; ++k)
        neighborLevels[k] = links[k].sector ? links[k].sector->level : this->level;
    if (state != CAST_REFINED || !hasChildren)
        return;
    CFractalSector* const* c = children;
    c[0]->resolve(resolveChildRec(l0, 1), link(c[3], 1), resolveChildRec(l2, 0));
    c[1]->resolve(resolveChildRec(l0, 0), resolveChildRec(l1, 1), link(c[3], 2));
    c[2]->resolve(link(c[3], 0), resolveChildRec(l1, 0), resolveChildRec(l2, 1));
    c[3]->resolve();
}

template <class Module, class Norm>
void CFractalSector<Module, Norm>::updateSphere()
{
    System::CMutexGuard hold(Base::sphereMutex());
    this->defineSphere(*this, this->sphere);
    this->treeSphere = this->sphere;
    if (hasChildren)
        for (CFractalSector const* child : children)
            this->treeSphere.include(child->treeSphere);
    for (CFractalSector* s = this; s->parent.sector; s = s->parent.sector)
        s->parent.sector->modifySphere(s->treeSphere);
}

#include "include/structure/fractal_map.h"

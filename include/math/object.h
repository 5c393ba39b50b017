// Polyhedral objects: meshes of vertices, edges and faces linked by pointers
// into the object's own arrays, the vertex-edge-face adjacency graph built from
// triangle indices, simple bounding volumes, and box, normal and
// segment-triangle functions.
//
// A definition class supplies the per-object data (`Obj`) and the payload of
// each element (`VertexData`, `EdgeData`, `FaceData`); the graph definition
// supplies whole element records of its own.
#pragma once

#include <functional>
#include <memory>

#include "include/general/exception.h"
#include "include/list/alloc.h"
#include "include/math/object_locations.h"
#include "include/math/vector.h"

// The plain mesh of the model files: four values per vertex.
template <class T>
struct SDef {
    struct Obj {};
    struct VertexData {
        T x = 0, y = 0, z = 0, w = 0;
    };
    struct EdgeData {};
    struct FaceData {};
};

// The mesh of a model's physics shell; the shell fills and reads the payloads.
template <class T>
struct SPhDef {
    struct Obj {};
    struct VertexData {
        T normal[3] = {0, 0, 0};
        T surface = 0;
        T position[3] = {0, 0, 0};
        T position2[3] = {0, 0, 0};
        T data[4] = {0, 0, 0, 0};  // the file's values
    };
    struct EdgeData {
        T normal[3] = {0, 0, 0};
        T surface = 0;
    };
    struct FaceData {
        T normal[3] = {0, 0, 0};
        T centre[3] = {0, 0, 0};
        T centre2[3] = {0, 0, 0};
        T data[4] = {0, 0, 0, 0};  // the file's values
    };
};

namespace ObjectMath {

// The adjacency graph over the elements of definition D.
template <class D>
struct TGraphDef {
    struct Obj {
        unsigned int lowest = 0;   // smallest vertex number of the index list
        unsigned int highest = 0;  // largest
    };
};

template <class Def>
struct SObjEdge;
template <class Def>
struct SObjFace;

// Element records. Every element knows its position in its array (`index`);
// links point into the arrays of the same object, null when unset.
template <class Def>
struct SObjVertex : Def::VertexData {
    unsigned int index = 0;
    unsigned char mark = 0;
};

template <class Def>
struct SObjEdge : Def::EdgeData {
    SObjVertex<Def>* vertex[2] = {nullptr, nullptr};
    SObjFace<Def>* face[2] = {nullptr, nullptr};
    unsigned int index = 0;
    unsigned char mark = 0;
};

template <class Def>
struct SObjFace : Def::FaceData {
    SObjVertex<Def>* vertex[3] = {nullptr, nullptr, nullptr};
    unsigned int index = 0;
    unsigned char mark = 0;
};

// Graph vertex: its edges form a list threaded through the edges' `next`.
template <class D>
struct SObjVertex<TGraphDef<D>> : D::VertexData {  // the position data is not set by the graph builder
    SObjEdge<TGraphDef<D>>* first = nullptr;
    SObjEdge<TGraphDef<D>>* last = nullptr;
    unsigned int degree = 0;
    unsigned char mark = 0;
    unsigned int index = 0;  // the vertex number: lowest + position
};

template <class D>
struct SObjEdge<TGraphDef<D>> {
    unsigned char mark = 0;
    SObjEdge* next[2] = {nullptr, nullptr};  // next edge in the list of vertex[0] and of vertex[1]
    SObjVertex<TGraphDef<D>>* vertex[2] = {nullptr, nullptr};
    SObjFace<TGraphDef<D>>* face[2] = {nullptr, nullptr};
    unsigned int index = 0;
};

// Slot j of `neighbour`, `side` and `edge` is the edge between corners j and
// (j + 1) mod 3; `side[j]` is the slot of the same edge in the neighbour.
template <class D>
struct SObjFace<TGraphDef<D>> {
    SObjFace* neighbour[3] = {nullptr, nullptr, nullptr};
    unsigned char side[3] = {0, 0, 0};
    SObjEdge<TGraphDef<D>>* edge[3] = {nullptr, nullptr, nullptr};
    unsigned char mark = 0;
    SObjVertex<TGraphDef<D>>* vertex[3] = {nullptr, nullptr, nullptr};
    unsigned int index = 0;
};

// Import records: the payload followed by 32-bit indices into the arrays.
template <class Def>
struct SObjDataVertex : Def::VertexData {};

template <class Def>
struct SObjDataFace : Def::FaceData {
    unsigned int vertex[3];
};

template <class Def>
struct SObjDataEdge : Def::EdgeData {
    unsigned int vertex[2];
    unsigned int face[2];
};

// The model file's face record has a fourth, unused word.
template <class T>
struct SObjDataFace<SDef<T>> : SDef<T>::FaceData {
    unsigned int vertex[3];
    unsigned int unused;
};

static_assert(sizeof(SObjDataVertex<SDef<float>>) == 16);
static_assert(sizeof(SObjDataFace<SDef<float>>) == 16);
static_assert(sizeof(SObjDataEdge<SDef<float>>) == 16);
static_assert(sizeof(SPhDef<double>::VertexData) == 112);
static_assert(sizeof(SPhDef<double>::EdgeData) == 32);
static_assert(sizeof(SPhDef<double>::FaceData) == 104);

// What an object may carry besides its mesh.
class CObjectAttachment {
public:
    virtual ~CObjectAttachment() = default;
};

namespace detail {

template <class E>
bool outside(E const* link, E const* array, unsigned int count)
{
    std::less<E const*> const before;
    return link == nullptr || before(link, array) || !before(link, array + count);
}

// The link to the element of the same position in a replacing array.
template <class E>
E* relinked(E* link, E const* oldArray, E* newArray, unsigned int newCount)
{
    if (link == nullptr)
        return nullptr;
    auto const position = static_cast<unsigned int>(link - oldArray);
    return position < newCount ? newArray + position : nullptr;
}

}  // namespace detail

template <class Def>
class CObject : public Def::Obj {
public:
    using Vertex = SObjVertex<Def>;
    using Edge = SObjEdge<Def>;
    using Face = SObjFace<Def>;

    CObject() = default;
    CObject(CObject const&) = delete;
    CObject& operator=(CObject const&) = delete;
    virtual ~CObject() { release(); }

    // Imports run vertices, faces, edges. An import with another count than
    // the current one replaces the array; links held by the other arrays then
    // move to the element of the same position in the new array, or become
    // null when it has none.
    void import(SObjDataVertex<Def> const* records, unsigned int count)
    {
        if (count != vertexCount) {
            Vertex* const fresh = AllocTemplates::alloc<Vertex>(count);
            for (Face& face : span(faces, faceCount))
                for (Vertex*& link : face.vertex)
                    link = detail::relinked(link, vertices, fresh, count);
            for (Edge& edge : span(edges, edgeCount))
                for (Vertex*& link : edge.vertex)
                    link = detail::relinked(link, vertices, fresh, count);
            AllocTemplates::deloc(vertices);
            vertices = fresh;
            vertexCount = count;
        }
        for (unsigned int i = 0; i < count; ++i) {
            static_cast<typename Def::VertexData&>(vertices[i]) = records[i];
            vertices[i].index = i;
            vertices[i].mark = 0;
        }
    }

    // A face index not below vertexCount gives a null link. Throws, leaving
    // the object as it was, when faces come before vertices.
    void import(SObjDataFace<Def> const* records, unsigned int count)
    {
        if (count != 0 && vertexCount == 0)
            throwSequenceViolation(Location::importFacesLine);
        if (count != faceCount) {
            Face* const fresh = AllocTemplates::alloc<Face>(count);
            for (Edge& edge : span(edges, edgeCount))
                for (Face*& link : edge.face)
                    link = detail::relinked(link, faces, fresh, count);
            AllocTemplates::deloc(faces);
            faces = fresh;
            faceCount = count;
        }
        for (unsigned int i = 0; i < count; ++i) {
            Face& face = faces[i];
            static_cast<typename Def::FaceData&>(face) = records[i];
            for (unsigned int j = 0; j < 3; ++j)
                face.vertex[j] = link(vertices, vertexCount, records[i].vertex[j]);
            face.index = i;
            face.mark = 0;
        }
    }

    // Vertex and face indices out of range give null links. Throws, leaving
    // the object as it was, when edges come before faces.
    void import(SObjDataEdge<Def> const* records, unsigned int count)
    {
        if (count != 0 && faceCount == 0)
            throwSequenceViolation(Location::importEdgesLine);
        if (count != edgeCount) {
            AllocTemplates::realloc(edges, count);
            edgeCount = count;
        }
        for (unsigned int i = 0; i < count; ++i) {
            Edge& edge = edges[i];
            static_cast<typename Def::EdgeData&>(edge) = records[i];
            for (unsigned int k = 0; k < 2; ++k) {
                edge.vertex[k] = link(vertices, vertexCount, records[i].vertex[k]);
                edge.face[k] = link(faces, faceCount, records[i].face[k]);
            }
            edge.index = i;
            edge.mark = 0;
        }
    }

    void clear()
    {
        release();
        vertexCount = edgeCount = faceCount = 0;
    }

    // Whether the links are consistent; sets `error` to the code of the first
    // failing test: 1 a vertex link outside the vertex array (checked only
    // with checkRange), 2 an element on one vertex twice, 3 an edge without a
    // first face or with a face link outside the face array; 0 when none fails.
    bool valid(bool checkRange)
    {
        error = check(checkRange);
        return error == 0;
    }

    unsigned int vertexCount = 0;
    unsigned int edgeCount = 0;
    unsigned int faceCount = 0;
    Vertex* vertices = nullptr;
    Edge* edges = nullptr;
    Face* faces = nullptr;
    std::unique_ptr<CObjectAttachment> attachment;

    // The code of the last `valid` check.
    static inline int error = 0;

private:
    template <class E>
    struct Span {
        E* first;
        unsigned int count;
        E* begin() const { return first; }
        E* end() const { return first + count; }
    };
    template <class E>
    static Span<E> span(E* array, unsigned int count)
    {
        return {array, array ? count : 0};
    }

    template <class E>
    static E* link(E* array, unsigned int count, unsigned int position)
    {
        return position < count ? array + position : nullptr;
    }

    [[noreturn]] static void throwSequenceViolation(unsigned int line)
    {
        throw new CException(Location::file, Location::importFunction, line,
                             "CObject error: load-sequence-violation");
    }

    void release()
    {
        AllocTemplates::deloc(vertices);
        AllocTemplates::deloc(edges);
        AllocTemplates::deloc(faces);
        vertices = nullptr;
        edges = nullptr;
        faces = nullptr;
        attachment.reset();
    }

    int check(bool checkRange) const
    {
        for (Face const& face : span(faces, faceCount))
            for (unsigned int j = 0; j < 3; ++j) {
                if (checkRange && detail::outside<Vertex>(face.vertex[j], vertices, vertexCount))
                    return 1;
                if (face.vertex[j] == face.vertex[(j + 1) % 3])
                    return 2;
            }
        for (Edge const& edge : span(edges, edgeCount)) {
            for (unsigned int k = 0; k < 2; ++k) {
                if (checkRange && detail::outside<Vertex>(edge.vertex[k], vertices, vertexCount))
                    return 1;
                if (k == 0 && edge.face[0] == nullptr)
                    return 3;
                if (edge.face[k] != nullptr && checkRange && detail::outside<Face>(edge.face[k], faces, faceCount))
                    return 3;
            }
            if (edge.vertex[0] == edge.vertex[1])
                return 2;
        }
        return 0;
    }
};

// 0 or 1 for the end of the edge that is `vertex`, else -1.
template <class Def>
signed char _oIndexOf(SObjEdge<Def> const* edge, SObjVertex<Def> const* vertex)
{
    for (signed char k = 0; k < 2; ++k)
        if (edge->vertex[k] == vertex)
            return k;
    return -1;
}

// The corner 0, 1 or 2 of the face that is `vertex`, else -1.
template <class Def>
signed char _oIndexOf(SObjFace<Def> const* face, SObjVertex<Def> const* vertex)
{
    for (signed char j = 0; j < 3; ++j)
        if (face->vertex[j] == vertex)
            return j;
    return -1;
}

using CGraph = CObject<TGraphDef<SDef<double>>>;

// Builds the adjacency graph of the n / 3 triangles of `indices` (corners
// 3i, 3i + 1, 3i + 2 of triangle i) and checks it; throws a CException* on a
// broken graph, leaving the object empty. Indices beyond the last whole
// triangle are ignored; fewer than three indices give an empty graph, and a
// triangle that repeats a vertex is refused as "object invalid".
void _oMakeGraph(CGraph& object, unsigned int const* indices, unsigned int n);

// --- bounding volumes -------------------------------------------------------

template <class T>
struct CPoint {
    CPoint(T const& x, T const& y, T const& z) : xyz{x, y, z} {}

    operator T*() { return xyz; }
    operator T const*() const { return xyz; }

    T xyz[3];
};

// The centre never moves; including grows the radius.
template <class T>
struct CAbstractSphere {
    explicit CAbstractSphere(T const& radius = 1) : centre(0, 0, 0), radius(radius) {}

    template <class P>
    void include(P const* point)
    {
        grow(distanceTo(point));
    }

    void include(CAbstractSphere const& other) { grow(distanceTo(other.centre.xyz) + other.radius); }

    CPoint<T> centre;
    T radius;

private:
    template <class P>
    T distanceTo(P const* point) const
    {
        T d[3];
        VectorMath::_subtract(point, centre.xyz, d);
        return VectorMath::_length(d);
    }

    void grow(T const& distance)
    {
        if (distance > radius)
            radius = distance;
    }
};

template <class T>
struct CAbstractCylinder {
    explicit CAbstractCylinder(T const& radius = 1) : base(0, 0, 0), axis(0, 1, 0), radius(radius) {}

    CPoint<T> base;
    CPoint<T> axis;
    T radius;
};

// Spheres and cylinders of radius 1; an array is null when its count is 0.
template <class T>
class CAbstractHull {
public:
    explicit CAbstractHull(unsigned int sphereCount = 0, unsigned int cylinderCount = 0)
        : spheres(AllocTemplates::alloc<CAbstractSphere<T>>(sphereCount)),
          sphereCount(sphereCount),
          cylinders(AllocTemplates::alloc<CAbstractCylinder<T>>(cylinderCount)),
          cylinderCount(cylinderCount)
    {
    }
    CAbstractHull(CAbstractHull const&) = delete;
    CAbstractHull& operator=(CAbstractHull const&) = delete;
    virtual ~CAbstractHull()
    {
        AllocTemplates::deloc(spheres);
        AllocTemplates::deloc(cylinders);
    }

    CAbstractSphere<T>* spheres;
    unsigned int sphereCount;
    CAbstractCylinder<T>* cylinders;
    unsigned int cylinderCount;
};

// --- geometric functions -------------------------------------------------------

// Grows the box {minimum x, y, z, maximum x, y, z} to include the point.
template <class P>
void _oDetDimension(P const* point, float* box)
{
    for (unsigned int i = 0; i < 3; ++i) {
        if (point[i] < box[i])
            box[i] = static_cast<float>(point[i]);
        else if (point[i] > box[i + 3])
            box[i + 3] = static_cast<float>(point[i]);
    }
}

// (p1 - p0) x (p2 - p0), not normalised.
template <class T>
void _oTriangleNormal(T const* p0, T const* p1, T const* p2, T* out)
{
    T e1[3], e2[3];
    VectorMath::_subtract(p1, p0, e1);
    VectorMath::_subtract(p2, p0, e2);
    VectorMath::_cross(e1, e2, out);
}

// Where the line through s0 and s1 meets the plane of the triangle: out =
// (u, v, t) with s0 + t (s1 - s0) = p0 + u (p1 - p0) + v (p2 - p0). False when
// the segment is parallel to the plane (or the triangle has no plane); the
// caller decides whether u, v and t lie in range.
template <class T>
bool _oDetTriangleEdgeIntersection(T const* p0, T const* p1, T const* p2, T const* s0, T const* s1, T* out)
{
    T d[3], e1[3], e2[3], n[3], w[3];
    VectorMath::_subtract(s1, s0, d);
    VectorMath::_subtract(p1, p0, e1);
    VectorMath::_subtract(p2, p0, e2);
    VectorMath::_cross(e1, e2, n);
    VectorMath::_subtract(p0, s0, w);
    T const nd = VectorMath::_dot(n, d);
    if (nd == 0)
        return false;
    T const t = VectorMath::_dot(n, w) / nd;
    T q[3], a[3], b[3], r[3];
    VectorMath::_multAdd(s0, d, t, q);
    VectorMath::_cross(n, e1, a);
    VectorMath::_cross(n, e2, b);
    VectorMath::_subtract(q, p0, r);
    T const v = VectorMath::_dot(a, r) / VectorMath::_dot(a, e2);
    T const u = VectorMath::_dot(b, r) / VectorMath::_dot(b, e1);
    VectorMath::_v3(out, u, v, t);
    return true;
}

}  // namespace ObjectMath

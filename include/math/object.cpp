/*
 * Turns a triangle index list into a graph whose vertices, edges and faces point at one another.
 * _oMakeGraph empties the object and calls build, which sets up vertices and faces, then walks the
 * triangles, reusing an edge found in a vertex's list or appending a new one. Edges collect in a
 * temporary list because their number is unknown until the last triangle. adoptEdges copies them
 * into the object and redirects the links before the final checks run.
 */
#include "include/general/link_anchor.h"
#include "include/math/object.h"

#include <algorithm>

#include "include/list/vector.h"
#include "include/math/basic.h"
#include "include/string/str_class.h"

namespace ObjectMath {

namespace {

using GraphDef = TGraphDef<SDef<double>>;
using Vertex = CGraph::Vertex;
using Edge = CGraph::Edge;
using Face = CGraph::Face;

[[noreturn]] void fail(unsigned int line, char const* message)
{
    throw new CException(Location::file, Location::makeGraphFunction, line, message);
}

[[noreturn]] void fail(unsigned int line, CString const& message)
{
    throw new CException(Location::file, Location::makeGraphFunction, line, message);
}

// Appends e to the edge list of v.
void appendToList(Vertex* v, Edge* e, unsigned int line)
{
    if (v->last == nullptr) {
        v->first = v->last = e;
        return;
    }
    // An edge sits in two lists at once, one per end, so the slot to continue from depends on
    // which end v is: for vertex[1] it is next[1].
    signed char const k = _oIndexOf<GraphDef>(v->last, v);
    if (k == -1)
        fail(line, "linkage broken");
    v->last->next[k] = e;
    v->last = e;
}

// The edge from a to b in a's list, or null.
Edge* findEdge(Vertex* a, Vertex const* b, unsigned int triangle, unsigned int corner)
{
    // newEdge enters an edge in the lists of both ends, so a's list alone is enough, whichever way
    // round the edge was created.
    for (Edge* e = a->first; e != nullptr;) {
        signed char const k = _oIndexOf<GraphDef>(e, a);
        if (k == -1)
            fail(Location::edgeExtractionLine, CString("edge-extraction-error for ") + BasicMath::uint2str(triangle) +
                                                   " " + BasicMath::uint2str(corner));
        if (e->vertex[k == 0 ? 1 : 0] == b)
            return e;
        e = e->next[k];
    }
    return nullptr;
}

// Makes `face` and the first face of `e` neighbours across e, which is corner j's edge of `face`.
void joinFaces(Edge* e, Face* face, unsigned int j)
{
    Face* const other = e->face[0];
    // The face that created e stored it in the slot of the corner that became vertex[0], so that
    // corner's position is also the slot. For triangles (0, 1, 2) and (2, 1, 3), edge 1-2 has
    // vertex[0] = 1, corner 1 of the first, giving first.side[1] = 0 and second.side[0] = 1.
    signed char const k0 = _oIndexOf<GraphDef>(other, e->vertex[0]);
    if (k0 == -1)
        fail(Location::brokenIndexLine, "broken index");
    other->neighbour[k0] = face;
    other->side[k0] = static_cast<unsigned char>(j);
    face->side[j] = static_cast<unsigned char>(k0);
    face->neighbour[j] = other;
    e->face[1] = face;
}

Edge* newEdge(CVector<Edge>& list, Vertex* a, Vertex* b, Face* face)
{
    // Vertices, faces and other edges keep this pointer while the list grows, so appending must
    // not move earlier elements.
    Edge* const e = list.append();
    e->vertex[0] = a;
    e->vertex[1] = b;
    e->face[0] = face;
    e->index = list.count() - 1;
    ++a->degree;
    ++b->degree;
    appendToList(a, e, Location::firstLinkageLine);
    appendToList(b, e, Location::secondLinkageLine);
    return e;
}

// Moves the edges from the list into the object's array; every edge link
// then points to the array element of the same number.
void adoptEdges(CGraph& object, CVector<Edge> const& list)
{
    object.edgeCount = list.count();
    object.edges = AllocTemplates::alloc<Edge>(object.edgeCount);
    // Reads the number from the list element, so the list must still be alive; null stays null and
    // keeps marking the end of a vertex's list.
    auto const inArray = [&object](Edge* e) { return e ? object.edges + e->index : nullptr; };
    for (unsigned int i = 0; i < object.edgeCount; ++i) {
        Edge& edge = object.edges[i] = *list[i];
        edge.index = i;
        for (Edge*& next : edge.next)
            next = inArray(next);
    }
    for (unsigned int i = 0; i < object.faceCount; ++i)
        for (Edge*& e : object.faces[i].edge)
            e = inArray(e);
    for (unsigned int i = 0; i < object.vertexCount; ++i) {
        Vertex& v = object.vertices[i];
        if (v.first == nullptr && v.last != nullptr)
            fail(Location::dataShotLine, "data shot");
        v.first = inArray(v.first);
        v.last = inArray(v.last);
    }
}

void checkEdges(CGraph const& object)
{
    for (unsigned int i = 0; i < object.edgeCount; ++i) {
        Edge const& edge = object.edges[i];
        for (unsigned int k = 0; k < 2; ++k) {
            // Null is the regular end of a list, but outside() reports null too, hence the
            // separate test first.
            if (edge.next[k] != nullptr && detail::outside<Edge>(edge.next[k], object.edges, object.edgeCount))
                fail(Location::objectShotLine, "object shot");
            if (edge.next[k] == &edge)
                fail(Location::selfReferenceLine, "selfrefering");
            if (_oIndexOf<GraphDef>(&edge, edge.vertex[k]) == -1)
                fail(Location::vertexLinkageLine, "vertex-linkage shot");
        }
    }
}

void build(CGraph& object, unsigned int const* indices, unsigned int n)
{
    unsigned int const triangles = n / 3;
    auto const [lowest, highest] = std::minmax_element(indices, indices + n);
    // A triangle on one vertex twice would link an edge to itself; a span of
    // all 2^32 numbers has no vertex count.
    for (unsigned int i = 0; i < triangles; ++i) {
        unsigned int const* corner = indices + 3 * i;
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0])
            fail(Location::objectInvalidLine, "object invalid");
    }
    if (*highest - *lowest == 0xFFFFFFFFu)
        fail(Location::objectInvalidLine, "object invalid");

    object.lowest = *lowest;
    object.highest = *highest;
    // Numbers 5 to 8 give 4 vertices, with number 7 at position 2. A number in the range that no
    // triangle uses still gets a vertex, of degree 0.
    object.vertexCount = *highest - *lowest + 1;
    object.faceCount = triangles;
    object.vertices = AllocTemplates::alloc<Vertex>(object.vertexCount);
    object.faces = AllocTemplates::alloc<Face>(object.faceCount);
    for (unsigned int i = 0; i < object.vertexCount; ++i)
        object.vertices[i].index = object.lowest + i;

    CVector<Edge> list;
    for (unsigned int i = 0; i < triangles; ++i) {
        Face* const face = object.faces + i;
        face->index = i;
        // All corners come first because edge j also reads corner (j + 1) % 3.
        for (unsigned int j = 0; j < 3; ++j)
            face->vertex[j] = object.vertices + (indices[3 * i + j] - object.lowest);
        for (unsigned int j = 0; j < 3; ++j) {
            Vertex* const a = face->vertex[j];
            Vertex* const b = face->vertex[(j + 1) % 3];
            Edge* e = findEdge(a, b, i, j);
            if (e != nullptr)
                joinFaces(e, face, j);
            else
                e = newEdge(list, a, b, face);
            face->edge[j] = e;
        }
    }
    // Must precede checkEdges, which tests the links against the bounds of object.edges.
    adoptEdges(object, list);
    checkEdges(object);
    if (!object.valid(true))
        fail(Location::objectInvalidLine, "object invalid");
}

}  // namespace

void _oMakeGraph(CGraph& object, unsigned int const* indices, unsigned int n)
{
    object.clear();
    if (n < 3)
        return;
    try {
        build(object, indices, n);
    } catch (CException*) {
        // Links into the freed edge list must not survive.
        object.clear();
        throw;
    }
}

}  // namespace ObjectMath

/*
 * Checks linked triangle meshes and basic solid geometry against shapes small enough to work out
 * by hand. Index lists go through _oMakeGraph into a CGraph, whose faces, edges and vertices point
 * at each other, and the tests follow those pointers from both ends. The import tests feed records
 * to CObject in the order vertices, faces, edges, then import again to see links follow the new
 * arrays or become null. The remaining tests cover bounding volumes, a triangle normal and the
 * crossing of a segment with a triangle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "include/math/object.h"
#include "tests/support/expect_exception.h"

namespace {

using namespace ObjectMath;

using Mesh = CObject<SDef<float>>;
using Shell = CObject<SPhDef<double>>;

// Vertex 0 is one tip, 1 to 5 the ring around it, 6 to 10 the second ring and 11 the other tip.
// Two faces that share an edge run along it in opposite directions, for example 1 -> 2 in the
// first face and 2 -> 1 in the sixth.
std::vector<unsigned int> icosahedron(unsigned int offset = 0)
{
    std::vector<unsigned int> faces = {0, 1, 2, 0, 2, 3, 0, 3, 4,  0, 4, 5,  0, 5, 1,  2, 1, 6,  3, 2, 7,
                                       4, 3, 8, 5, 4, 9, 1, 5, 10, 2, 6, 7,  3, 7, 8,  4, 8, 9,  5, 9, 10,
                                       1, 10, 6, 7, 6, 11, 8, 7, 11, 9, 8, 11, 10, 9, 11, 6, 10, 11};
    for (unsigned int& i : faces)
        i += offset;
    return faces;
}

// Every face and its neighbours name each other across the same edge.
void expectConsistentNeighbours(CGraph const& graph)
{
    for (unsigned int i = 0; i < graph.faceCount; ++i) {
        CGraph::Face const& face = graph.faces[i];
        for (unsigned int j = 0; j < 3; ++j) {
            CGraph::Face const* other = face.neighbour[j];
            if (other == nullptr)
                continue;
            unsigned int const side = face.side[j];
            // side indexes arrays of three below, so a bad value has to stop the helper here. The
            // calling test still goes on.
            ASSERT_LT(side, 3u);
            EXPECT_EQ(other->neighbour[side], &face) << "face " << i << " slot " << j;
            EXPECT_EQ(other->side[side], j);
            EXPECT_EQ(other->edge[side], face.edge[j]);
            // The shared edge joins the same two vertices, the other way round.
            EXPECT_EQ(other->vertex[side], face.vertex[(j + 1) % 3]);
            // Slot j of a face runs from vertex j to vertex (j + 1) % 3, so slot 2 closes the
            // triangle from vertex 2 back to 0.
            EXPECT_EQ(other->vertex[(side + 1) % 3], face.vertex[j]);
        }
    }
}

// Counts a vertex's edges by following the list threaded through them. An edge lies in the lists
// of both its ends and has one next pointer for each, so the position of v within the edge picks
// the pointer to follow. A broken list gives 0xFFFFFFFF, which matches no expected degree.
unsigned int listLength(CGraph::Vertex const& v)
{
    unsigned int length = 0;
    for (CGraph::Edge const* e = v.first; e != nullptr; ++length) {
        signed char const k = _oIndexOf(e, &v);
        // An edge that does not touch v means the list has strayed into another one. The limit of
        // 100 ends a list that loops back on itself.
        if (k == -1 || length > 100)
            return 0xFFFFFFFF;
        e = e->next[k];
    }
    return length;
}

// The closed shape gives numbers that can be checked by hand: 20 faces have 60 sides, and as two
// faces share each edge, 30 edges remain.
TEST(ObjectGraph, IcosahedronHasTwelveVerticesOfDegreeFive)
{
    CGraph graph;
    std::vector<unsigned int> const indices = icosahedron();
    _oMakeGraph(graph, indices.data(), static_cast<unsigned int>(indices.size()));

    EXPECT_EQ(graph.vertexCount, 12u);
    EXPECT_EQ(graph.edgeCount, 30u);
    EXPECT_EQ(graph.faceCount, 20u);
    EXPECT_EQ(graph.lowest, 0u);
    EXPECT_EQ(graph.highest, 11u);
    for (unsigned int i = 0; i < graph.vertexCount; ++i) {
        EXPECT_EQ(graph.vertices[i].degree, 5u);
        EXPECT_EQ(listLength(graph.vertices[i]), 5u);
        EXPECT_EQ(graph.vertices[i].index, i);
        // The last edge must end the list at this vertex's own end; its other next pointer belongs
        // to the other vertex's list and may go on.
        EXPECT_EQ(graph.vertices[i].last->next[_oIndexOf(graph.vertices[i].last, graph.vertices + i)], nullptr);
    }
    for (unsigned int i = 0; i < graph.faceCount; ++i)
        for (unsigned int j = 0; j < 3; ++j)
            EXPECT_NE(graph.faces[i].neighbour[j], nullptr);
    for (unsigned int i = 0; i < graph.edgeCount; ++i) {
        EXPECT_EQ(graph.edges[i].index, i);
        EXPECT_NE(graph.edges[i].face[1], nullptr);
    }
    expectConsistentNeighbours(graph);
    EXPECT_TRUE(graph.valid(true));
    EXPECT_EQ(CGraph::error, 0);
}

// Six sides with one shared leave five edges. Vertex 1 touches 0, 2 and 3, hence degree 3, while
// vertex 0 touches just 1 and 2.
TEST(ObjectGraph, TwoTrianglesShareOneEdge)
{
    CGraph graph;
    unsigned int const indices[] = {0, 1, 2, 2, 1, 3};
    _oMakeGraph(graph, indices, 6);

    EXPECT_EQ(graph.edgeCount, 5u);
    CGraph::Face const& first = graph.faces[0];
    CGraph::Face const& second = graph.faces[1];
    // first's edge 1 runs 1 -> 2, second's edge 0 runs 2 -> 1.
    EXPECT_EQ(first.neighbour[1], &second);
    // side holds the slot in the neighbour, not in the face itself.
    EXPECT_EQ(first.side[1], 0);
    EXPECT_EQ(second.neighbour[0], &first);
    EXPECT_EQ(second.side[0], 1);
    EXPECT_EQ(first.edge[1], second.edge[0]);
    EXPECT_EQ(first.neighbour[0], nullptr);
    EXPECT_EQ(first.neighbour[2], nullptr);
    EXPECT_EQ(second.neighbour[1], nullptr);
    EXPECT_EQ(graph.vertices[1].degree, 3u);
    EXPECT_EQ(graph.vertices[0].degree, 2u);
    expectConsistentNeighbours(graph);
}

// A vertex's place in the array is its index minus the lowest one used. The first face names 10,
// 11 and 12, so its third corner sits at place 2.
TEST(ObjectGraph, VerticesAreNumberedFromTheLowestIndex)
{
    CGraph graph;
    std::vector<unsigned int> const indices = icosahedron(10);
    _oMakeGraph(graph, indices.data(), static_cast<unsigned int>(indices.size()));
    EXPECT_EQ(graph.lowest, 10u);
    EXPECT_EQ(graph.highest, 21u);
    ASSERT_EQ(graph.vertexCount, 12u);
    EXPECT_EQ(graph.vertices[0].index, 10u);
    EXPECT_EQ(graph.vertices[11].index, 21u);
    EXPECT_EQ(graph.faces[0].vertex[2], graph.vertices + 2);
}

// Five indices hold one whole triangle, and the two left over make no face. The vertex range still
// runs from 0 to 8, which leaves vertices 3 to 8 without edges.
TEST(ObjectGraph, IndicesBeyondTheLastTriangleAndShortListsAreIgnored)
{
    CGraph graph;
    unsigned int const indices[] = {0, 1, 2, 7, 8};
    _oMakeGraph(graph, indices, 5);
    EXPECT_EQ(graph.faceCount, 1u);
    EXPECT_EQ(graph.edgeCount, 3u);
    EXPECT_EQ(graph.vertexCount, 9u);  // the tail still counts for the vertex numbers
    EXPECT_EQ(graph.vertices[8].degree, 0u);

    // The graph is filled at this point, so a list too short for one triangle must also clear what
    // the previous call built.
    _oMakeGraph(graph, indices, 2);
    EXPECT_EQ(graph.faceCount, 0u);
    EXPECT_EQ(graph.vertexCount, 0u);
    EXPECT_EQ(graph.vertices, nullptr);
    _oMakeGraph(graph, nullptr, 0);
    EXPECT_EQ(graph.edges, nullptr);
}

// A triangle that names a vertex twice is refused wherever the pair stands, even in a later
// triangle after a good one. In the last case, highest minus lowest plus one wraps to 0 in 32
// bits.
TEST(ObjectGraph, BrokenIndexListsAreRefusedAndLeaveAnEmptyGraph)
{
    struct {
        std::vector<unsigned int> indices;
    } const cases[] = {
        {{0, 1, 1}},
        {{0, 1, 2, 3, 4, 3}},
        {{5, 6, 5}},
        {{0, 0xFFFFFFFFu, 5}},  // no vertex count for a span of 2^32 numbers
    };
    for (auto const& c : cases) {
        CGraph graph;
        unsigned int const good[] = {0, 1, 2};
        // Starting from a filled graph shows that a refused list also drops the old contents; an
        // empty graph would pass even if nothing were cleared.
        _oMakeGraph(graph, good, 3);
        EXPECT_TRUE(throwsCException(
            [&] { _oMakeGraph(graph, c.indices.data(), static_cast<unsigned int>(c.indices.size())); },
            "object invalid", 541));
        EXPECT_EQ(graph.vertexCount, 0u);
        EXPECT_EQ(graph.faceCount, 0u);
        EXPECT_EQ(graph.edgeCount, 0u);
        EXPECT_EQ(graph.faces, nullptr);
    }
}

// Apart from the intact graph, a case damages one link in a fresh pair of triangles. One code can
// stand for several conditions: 2 covers a repeated vertex in a face and in an edge, 3 a missing
// first face and a second face out of range.
TEST(ObjectGraph, ValidReportsTheFirstFailingTest)
{
    auto const build = [](CGraph& graph) {
        unsigned int const indices[] = {0, 1, 2, 2, 1, 3};
        _oMakeGraph(graph, indices, 6);
    };
    struct {
        char const* what;
        void (*corrupt)(CGraph&);
        bool checkRange;
        bool valid;
        int error;
    } const cases[] = {
        {"intact", [](CGraph&) {}, true, true, 0},
        {"face repeats a vertex", [](CGraph& g) { g.faces[1].vertex[2] = g.faces[1].vertex[0]; }, true, false, 2},
        {"edge without first face", [](CGraph& g) { g.edges[3].face[0] = nullptr; }, true, false, 3},
        {"edge on one vertex", [](CGraph& g) { g.edges[0].vertex[1] = g.edges[0].vertex[0]; }, true, false, 2},
        {"face link outside", [](CGraph& g) { g.faces[0].vertex[0] = nullptr; }, true, false, 1},
        {"face link outside, unchecked", [](CGraph& g) { g.faces[0].vertex[0] = nullptr; }, false, true, 0},
        {"edge face outside", [](CGraph& g) { g.edges[1].face[1] = g.faces + 2; }, true, false, 3},
    };
    for (auto const& c : cases) {
        CGraph graph;
        build(graph);
        c.corrupt(graph);
        // No case expects -1, so a code left over from the case before cannot pass for a new one,
        // and success has to write 0 itself.
        CGraph::error = -1;
        EXPECT_EQ(graph.valid(c.checkRange), c.valid) << c.what;
        EXPECT_EQ(CGraph::error, c.error) << c.what;
    }
}

// The result is the position of the vertex within the element, 0 or 1 for an edge and 0 to 2 for a
// face. Where a miss is possible, -1 must be caught before the result serves as an index, as
// listLength does.
TEST(ObjectGraph, IndexOfFindsEndsAndCorners)
{
    CGraph graph;
    unsigned int const indices[] = {0, 1, 2};
    _oMakeGraph(graph, indices, 3);
    CGraph::Edge const* e = graph.faces[0].edge[1];  // 1 -> 2
    EXPECT_EQ(_oIndexOf(e, graph.vertices + 1), 0);
    EXPECT_EQ(_oIndexOf(e, graph.vertices + 2), 1);
    EXPECT_EQ(_oIndexOf(e, graph.vertices + 0), -1);
    EXPECT_EQ(_oIndexOf(graph.faces, graph.vertices + 2), 2);
    EXPECT_EQ(_oIndexOf(graph.faces, static_cast<CGraph::Vertex const*>(nullptr)), -1);
}

// --- import -------------------------------------------------------------------

struct MeshRecords {
    // Records name their links by array position; import turns these into pointers into the mesh's
    // own arrays.
    std::vector<SObjDataVertex<SDef<float>>> vertices;
    std::vector<SObjDataFace<SDef<float>>> faces;
    std::vector<SObjDataEdge<SDef<float>>> edges;
};

// A quad of two triangles; the last edge names an absent vertex and face.
MeshRecords quad()
{
    MeshRecords r;
    r.vertices = {{{0, 0, 0, 1}}, {{1, 0, 0, 1}}, {{1, 1, 0, 1}}, {{0, 1, 0, 1}}};
    r.faces = {{{}, {0, 1, 2}, 0}, {{}, {0, 2, 3}, 0}};
    r.edges = {{{}, {0, 2}, {0, 1}}, {{}, {3, 9}, {1, 7}}};
    return r;
}

// The order matters: faces need the vertices in place and edges need the faces, or import throws.
void load(Mesh& mesh, MeshRecords const& r)
{
    mesh.import(r.vertices.data(), static_cast<unsigned int>(r.vertices.size()));
    mesh.import(r.faces.data(), static_cast<unsigned int>(r.faces.size()));
    mesh.import(r.edges.data(), static_cast<unsigned int>(r.edges.size()));
}

TEST(ObjectImport, RecordsBecomeNumberedLinkedElements)
{
    Mesh mesh;
    load(mesh, quad());
    ASSERT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.vertices[2].x, 1.0f);
    EXPECT_EQ(mesh.vertices[2].y, 1.0f);
    EXPECT_EQ(mesh.vertices[2].w, 1.0f);
    EXPECT_EQ(mesh.vertices[3].index, 3u);
    EXPECT_EQ(mesh.faces[1].vertex[2], mesh.vertices + 3);
    EXPECT_EQ(mesh.faces[1].index, 1u);
    EXPECT_EQ(mesh.edges[0].vertex[1], mesh.vertices + 2);
    EXPECT_EQ(mesh.edges[0].face[1], mesh.faces + 1);
    // Out-of-range indices give null links, not errors.
    EXPECT_EQ(mesh.edges[1].vertex[1], nullptr);
    EXPECT_EQ(mesh.edges[1].face[1], nullptr);
    // A completed import does not promise a valid mesh, since the null links left by absent
    // indices fail the range check.
    EXPECT_FALSE(mesh.valid(true));
    EXPECT_EQ(Mesh::error, 1);
}

TEST(ObjectImport, ImportOutOfOrderThrowsAndChangesNothing)
{
    MeshRecords const r = quad();
    Mesh mesh;
    EXPECT_TRUE(throwsCException([&] { mesh.import(r.faces.data(), 2); }, "CObject error: load-sequence-violation", 1086));
    EXPECT_EQ(mesh.faceCount, 0u);
    EXPECT_EQ(mesh.faces, nullptr);
    mesh.import(r.vertices.data(), 4);
    EXPECT_TRUE(throwsCException([&] { mesh.import(r.edges.data(), 2); }, "CObject error: load-sequence-violation", 1067));
    EXPECT_EQ(mesh.edgeCount, 0u);
    EXPECT_EQ(mesh.edges, nullptr);

    // Empty imports never throw.
    Mesh empty;
    // A count of 0 leaves nothing to link, so the order rule does not apply.
    empty.import(r.faces.data(), 0);
    empty.import(r.edges.data(), 0);
    EXPECT_EQ(empty.faceCount, 0u);
}

// Links held by faces and edges have to move to the new array by position. Those whose position no
// longer exists must become null, or they would point outside the array.
TEST(ObjectImport, ReimportWithAnotherCountLeavesNoDanglingLinks)
{
    MeshRecords const r = quad();
    Mesh mesh;
    load(mesh, r);

    // Three vertices: links to vertex 3 become null, the others follow the new array.
    mesh.import(r.vertices.data(), 3);
    EXPECT_EQ(mesh.faces[0].vertex[2], mesh.vertices + 2);
    EXPECT_EQ(mesh.faces[1].vertex[2], nullptr);
    EXPECT_EQ(mesh.edges[0].vertex[1], mesh.vertices + 2);
    EXPECT_EQ(mesh.edges[1].vertex[0], nullptr);
    EXPECT_EQ(mesh.faces[0].vertex[1]->x, 1.0f);

    // One face: the edges' links to face 1 become null.
    mesh.import(r.faces.data(), 1);
    EXPECT_EQ(mesh.edges[0].face[0], mesh.faces);
    EXPECT_EQ(mesh.edges[0].face[1], nullptr);
    EXPECT_EQ(mesh.edges[1].face[0], nullptr);

    // No vertices at all: every vertex link is null.
    mesh.import(r.vertices.data(), 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    for (auto* link : mesh.faces[0].vertex)
        EXPECT_EQ(link, nullptr);

    // The same count keeps the array and its links.
    Mesh same;
    load(same, r);
    // The address is kept for comparison: with an equal count the array stays where it is, so
    // pointers into it held elsewhere stay good.
    CObject<SDef<float>>::Vertex* const before = same.vertices;
    same.import(r.vertices.data(), 4);
    EXPECT_EQ(same.vertices, before);
    EXPECT_EQ(same.faces[1].vertex[2], before + 3);
}

TEST(ObjectImport, ShellPayloadsAreCopiedUnchanged)
{
    // One vertex and one face are imported, so position 0 is the only one that exists. Vertex 4
    // and face 1 turn into null links, while the vertex named twice in the face is accepted,
    // unlike in _oMakeGraph.
    SObjDataVertex<SPhDef<double>> vertex;
    for (unsigned int i = 0; i < 4; ++i)
        vertex.data[i] = 0.5 * i;
    vertex.position[1] = 3;
    SObjDataFace<SPhDef<double>> face;
    face.normal[2] = -1;
    face.data[3] = 9;
    face.vertex[0] = 0;
    face.vertex[1] = 0;
    face.vertex[2] = 4;
    SObjDataEdge<SPhDef<double>> edge;
    edge.surface = 0.25;
    edge.vertex[0] = edge.vertex[1] = 0;
    edge.face[0] = 0;
    edge.face[1] = 1;

    Shell shell;
    shell.import(&vertex, 1);
    shell.import(&face, 1);
    shell.import(&edge, 1);
    EXPECT_EQ(shell.vertices[0].data[3], 1.5);
    EXPECT_EQ(shell.vertices[0].position[1], 3.0);
    EXPECT_EQ(shell.faces[0].normal[2], -1.0);
    EXPECT_EQ(shell.faces[0].data[3], 9.0);
    EXPECT_EQ(shell.faces[0].vertex[0], shell.vertices);
    EXPECT_EQ(shell.faces[0].vertex[2], nullptr);
    EXPECT_EQ(shell.edges[0].surface, 0.25);
    EXPECT_EQ(shell.edges[0].face[1], nullptr);

    // clear must drop the attachment as well as the arrays.
    shell.attachment = std::make_unique<CObjectAttachment>();
    shell.clear();
    EXPECT_EQ(shell.vertexCount + shell.faceCount + shell.edgeCount, 0u);
    EXPECT_EQ(shell.vertices, nullptr);
    EXPECT_EQ(shell.attachment, nullptr);
}

// --- bounding volumes and geometry -----------------------------------------------

TEST(BoundingVolumes, SpheresGrowAroundAFixedCentre)
{
    CAbstractSphere<double> sphere(1.0);
    // The distance sqrt(9 + 16 + 0) = 5 replaces the radius of 1. The later point, about 1.73 from
    // the centre, changes nothing.
    double const far[3] = {3, 4, 0};
    sphere.include(far);
    EXPECT_EQ(sphere.radius, 5.0);
    float const inside[3] = {1, 1, 1};
    sphere.include(inside);
    EXPECT_EQ(sphere.radius, 5.0);
    EXPECT_EQ(sphere.centre.xyz[0], 0.0);

    CAbstractSphere<double> unit;
    CAbstractSphere<double> other(1.0);
    // The far side of the other sphere counts: distance 2 plus its radius 1 gives 3. As the centre
    // stays put, the result need not be the smallest covering sphere.
    other.centre = CPoint<double>(2, 0, 0);
    unit.include(other);
    EXPECT_EQ(unit.radius, 3.0);
    CAbstractSphere<double> nested(0.5);
    unit.include(nested);  // already inside
    EXPECT_EQ(unit.radius, 3.0);
    double const* centre = unit.centre;
    EXPECT_EQ(centre[1], 0.0);
}

TEST(BoundingVolumes, HullAndCylinderDefaults)
{
    CAbstractHull<float> hull(2, 3);
    ASSERT_NE(hull.spheres, nullptr);
    ASSERT_NE(hull.cylinders, nullptr);
    EXPECT_EQ(hull.sphereCount, 2u);
    EXPECT_EQ(hull.spheres[1].radius, 1.0f);
    EXPECT_EQ(hull.cylinders[2].radius, 1.0f);
    EXPECT_EQ(hull.cylinders[2].axis.xyz[1], 1.0f);
    EXPECT_EQ(hull.cylinders[2].base.xyz[1], 0.0f);

    CAbstractHull<float> const none(0, 0);
    EXPECT_EQ(none.spheres, nullptr);
    EXPECT_EQ(none.cylinders, nullptr);
}

// The box holds three minima and then three maxima. It begins as a single point at the origin and
// is carried from step to step, so the expected values depend on the order. The first point (1,
// -2, 0) lowers the y minimum to -2 and raises the x maximum to 1.
TEST(BoundingVolumes, DetDimensionGrowsTheBox)
{
    float box[6] = {0, 0, 0, 0, 0, 0};
    struct {
        double point[3];
        float box[6];
    } const steps[] = {
        {{1, -2, 0}, {0, -2, 0, 1, 0, 0}},
        {{0.5, 0.5, 0.5}, {0, -2, 0, 1, 0.5f, 0.5f}},  // inside on x, beyond on y and z
        {{-3, 4, -1}, {-3, -2, -1, 1, 4, 0.5f}},
    };
    for (auto const& s : steps) {
        _oDetDimension(s.point, box);
        for (unsigned int i = 0; i < 6; ++i)
            EXPECT_EQ(box[i], s.box[i]) << i;
    }
    float const floatPoint[3] = {2, 0, 0};
    _oDetDimension(floatPoint, box);
    EXPECT_EQ(box[3], 2.0f);
}

// The cross product of (2, 0, 0) and (0, 3, 0) is (0, 0, 6). Its length is twice the triangle's
// area of 3, which scaling to length 1 would lose.
TEST(Geometry, TriangleNormalIsNotNormalised)
{
    double const p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {0, 3, 0};
    double n[3];
    _oTriangleNormal(p0, p1, p2, n);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 6.0);
}

// A crossing is given as u, v, t, with the point at p0 + u (p1 - p0) + v (p2 - p0) and also at s0
// + t (s1 - s0). The function returns true when the segment's whole line crosses the plane, so
// callers must test the ranges themselves. For a segment from height 2 to height 1 above the
// plane, t is 2 / (2 - 1) = 2, beyond its end.
TEST(Geometry, SegmentAgainstTriangle)
{
    struct Case {
        char const* what;
        double p0[3], p1[3], p2[3];
        double s0[3], s1[3];
        bool found;
        double u, v, t;
        bool hit;  // inside the triangle and on the segment
    };
    // The cases without an answer are a line parallel to the plane, a triangle with no area and a
    // segment with no length.
    Case const cases[] = {
        {"through the middle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 1}, {0.25, 0.25, -1}, true, 0.25, 0.25, 0.5, true},
        {"from below", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.5, -1}, {0.25, 0.5, 3}, true, 0.25, 0.5, 0.25, true},
        {"oblique", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, -1}, true, 0.25, 0.25, 0.5, true},
        {"beside the triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 1, -1}, true, 1, 1, 0.5, false},
        {"negative side", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.5, 0.2, 1}, {-0.5, 0.2, -1}, true, -0.5, 0.2, 0.5, false},
        {"segment ends before the plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 2}, {0.25, 0.25, 1}, true, 0.25, 0.25, 2, false},
        {"plane behind the segment", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, -1}, {0.25, 0.25, -2}, true, 0.25, 0.25, -1, false},
        {"grazing a corner", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, true, 0, 0, 0.5, true},
        {"grazing the long edge", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {0.5, 0.5, -1}, true, 0.5, 0.5, 0.5, true},
        {"ending on the face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 1}, {0.25, 0.25, 0}, true, 0.25, 0.25, 1, true},
        {"lying in the plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0.25, 0}, {2, 0.25, 0}, false, 0, 0, 0, false},
        {"parallel above", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0.25, 1}, {2, 0.25, 1}, false, 0, 0, 0, false},
        {"collinear triangle", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.5, 0, 1}, {0.5, 0, -1}, false, 0, 0, 0, false},
        {"point segment", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 0}, {0.25, 0.25, 0}, false, 0, 0, 0, false},
        {"tilted triangle", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}, true, 1.0 / 3, 1.0 / 3, 1.0 / 3, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker value shows whether out is left alone when no crossing is found.
        double out[3] = {-7, -7, -7};
        bool const found = _oDetTriangleEdgeIntersection(c.p0, c.p1, c.p2, c.s0, c.s1, out);
        ASSERT_EQ(found, c.found);
        if (!found) {
            EXPECT_EQ(out[0], -7.0);
            continue;
        }
        EXPECT_NEAR(out[0], c.u, 1e-12);
        EXPECT_NEAR(out[1], c.v, 1e-12);
        EXPECT_NEAR(out[2], c.t, 1e-12);
        // The tolerance lets touches count as hits despite rounding: a corner gives u = v = 0, the
        // long edge u + v = 1 and a segment ending on the face t = 1.
        double const eps = 1e-12;
        bool const hit = out[0] > -eps && out[1] > -eps && out[0] + out[1] < 1 + eps && out[2] > -eps && out[2] < 1 + eps;
        EXPECT_EQ(hit, c.hit);
        // The plane point seen from both sides.
        for (unsigned int i = 0; i < 3; ++i) {
            // Both formulas must meet in one point, which ties u, v and t together independently
            // of the table.
            double const onSegment = c.s0[i] + out[2] * (c.s1[i] - c.s0[i]);
            double const onTriangle = c.p0[i] + out[0] * (c.p1[i] - c.p0[i]) + out[1] * (c.p2[i] - c.p0[i]);
            EXPECT_NEAR(onSegment, onTriangle, 1e-12);
        }
    }
}

}  // namespace

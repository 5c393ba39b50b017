/*
 * Reads one object of a model tree from the chunk list the reader stands in, derives its hull
 * data, and afterwards answers lookups by name, boxes and radii. Chunks carry no links to each
 * other: what belongs together is found by position, as the next chunk of a given id. Loading runs
 * in a fixed order, with the wheels and their name table ready before the constructs that refer to
 * them, and the children last, each through the same loader. World matrices are a later pass:
 * setSystemRec must have run before a radius is taken, while extractDimensions multiplies its own
 * matrices on the way down.
 */
#include "include/general/link_anchor.h"

#include "include/structure/structure.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "include/list/alloc.h"
#include "include/math/matrix.h"
#include "include/string/str_class.h"
#include "include/structure/structure_instance.h"
#include "include/structure/structure_reader.h"

using namespace StructureReader;

namespace {

// Sizes in bytes as the file stores them. META_SIZE covers 22 doubles, 16 for the local matrix and
// 6 meta values: 22 x 8 = 176.
constexpr unsigned int META_SIZE = 176;
constexpr unsigned int MESH_RECORD = 16;
constexpr unsigned int HULL_VERTEX_RECORD = 32;
constexpr unsigned int HULL_FACE_RECORD = 48;
constexpr unsigned int HULL_EDGE_RECORD = 16;
constexpr unsigned int ACCELERATOR_SIZE = 40;

using Mesh = CVObject<CVStdDef>::Mesh;
using Hull = CVObject<CVStdDef>::Hull;

// The test against 0 is needed because 0 % recordSize is 0 and an empty chunk would pass as whole
// records. With records of 16 bytes, a chunk of 48 holds three and one of 40 is turned down.
bool records(CChunkList const& list, std::size_t i, unsigned int chunkId, unsigned int recordSize)
{
    return list.is(i, chunkId) && list[i].size != 0 && list[i].size % recordSize == 0;
}

// The chunk of that id taken after `after` within [after, limit): the first
// one found there, when it holds whole records; else none.
std::size_t partner(CChunkList const& list, std::size_t after, std::size_t limit, unsigned int chunkId,
                    unsigned int recordSize)
{
    // Only the first chunk of the id is considered: if its size does not fit, the answer is none,
    // even when a well-formed one follows before the limit.
    std::size_t const i = list.findNext(chunkId, after);
    return i < limit && records(list, i, chunkId, recordSize) ? i : none;
}

// Level-of-detail meshes: every "VVTX" of whole records starts one; its
// faces are the first "VFCE" after it and its edges the first "VEDG" after
// those, both before the next mesh's "VVTX" and each taken only when it
// holds whole records. A mesh without faces takes no edges.
void readMeshes(CChunkList const& list, Mesh*& meshes, unsigned int& meshCount)
{
    // The starts are gathered before anything is read, because each mesh needs the position of the
    // next as its limit. A "VVTX" of broken size is no start, so it does not end the range of the
    // mesh before it.
    std::vector<std::size_t> starts;
    for (std::size_t i = list.findNext(id("VVTX")); i != none; i = list.findNext(id("VVTX"), i))
        if (records(list, i, id("VVTX"), MESH_RECORD))
            starts.push_back(i);
    AllocTemplates::alloc(meshes, static_cast<unsigned int>(starts.size()));
    meshCount = static_cast<unsigned int>(starts.size());
    for (std::size_t m = 0; m < starts.size(); ++m) {
        // With starts at 2 and 7 in a list of 10 chunks, mesh 0 searches below 7 and mesh 1 below
        // 10, so a mesh without faces cannot take those of the next level.
        std::size_t const limit = m + 1 < starts.size() ? starts[m + 1] : list.size();
        Mesh& mesh = meshes[m];
        auto const vertices = readRecords<ObjectMath::SObjDataVertex<SDef<float>>>(list, starts[m], MESH_RECORD);
        mesh.import(vertices.data(), static_cast<unsigned int>(vertices.size()));
        std::size_t const faces = partner(list, starts[m], limit, id("VFCE"), MESH_RECORD);
        if (faces == none)
            continue;
        auto const faceRecords = readRecords<ObjectMath::SObjDataFace<SDef<float>>>(list, faces, MESH_RECORD);
        mesh.import(faceRecords.data(), static_cast<unsigned int>(faceRecords.size()));
        std::size_t const edges = partner(list, faces, limit, id("VEDG"), MESH_RECORD);
        if (edges == none)
            continue;
        auto const edgeRecords = readRecords<ObjectMath::SObjDataEdge<SDef<float>>>(list, edges, MESH_RECORD);
        mesh.import(edgeRecords.data(), static_cast<unsigned int>(edgeRecords.size()));
    }
}

// A hull face as stored: two doubles and eight 32-bit values, 2 x 8 + 8 x 4 = 48 bytes. The order
// and width of the fields must follow the file, and the assert below catches a change of the total
// size.
struct SHullFaceRecord {
    double surface;
    double second;
    unsigned int values[3];
    unsigned int unused;
    unsigned int vertex[3];
    unsigned int unused2;
};
static_assert(sizeof(SHullFaceRecord) == HULL_FACE_RECORD);

// A hull edge as stored: readHull takes a as the two vertex numbers and b as the two face numbers.
struct SIndexRecord {
    unsigned int a[2];
    unsigned int b[2];
};

// The first letter of `what` picks the wording: a "face" lacks a vertex, anything else lacks a
// face. readHull counts on this call not returning, since it would go on to use the bad index.
void refuseHull(long long object, char const* what, std::size_t element)
{
    refuse(CString("hull ") + what + " " + CString(static_cast<unsigned int>(element)) + " of object " +
           quoted(object) + " names a missing " + (what[0] == 'f' ? "vertex" : "face"));
}

// The hull: the first "HVTX" of whole records, the next "HFCE" after it and
// the next "HEDG" after that. Its faces must name existing vertices and its
// edges an existing first face, since the derived normals follow them.
void readHull(CChunkList const& list, Hull& hull, long long object)
{
    // Unlike partner, this search passes over chunks of the wrong size and goes on to the next
    // "HVTX".
    std::size_t vertices = list.findNext(id("HVTX"));
    while (vertices != none && !records(list, vertices, id("HVTX"), HULL_VERTEX_RECORD))
        vertices = list.findNext(id("HVTX"), vertices);
    if (vertices == none)
        return;
    auto const points = readRecords<double[4]>(list, vertices, HULL_VERTEX_RECORD);
    std::vector<ObjectMath::SObjDataVertex<SPhDef<double>>> vertexData(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // All four doubles are kept in data; only the first three form the position.
        std::copy(points[i], points[i] + 4, vertexData[i].data);
        std::copy(points[i], points[i] + 3, vertexData[i].position);
        std::copy(points[i], points[i] + 3, vertexData[i].position2);
    }
    hull.import(vertexData.data(), static_cast<unsigned int>(vertexData.size()));

    std::size_t const faces = partner(list, vertices, list.size(), id("HFCE"), HULL_FACE_RECORD);
    if (faces == none)
        return;
    auto const faceRecords = readRecords<SHullFaceRecord>(list, faces, HULL_FACE_RECORD);
    std::vector<ObjectMath::SObjDataFace<SPhDef<double>>> faceData(faceRecords.size());
    for (std::size_t i = 0; i < faceRecords.size(); ++i) {
        SHullFaceRecord const& record = faceRecords[i];
        // Checked before the import because deriveHull follows the corners without a test. With 8
        // points the valid numbers are 0 to 7, and 8 is refused.
        for (unsigned int corner : record.vertex)
            if (corner >= points.size())
                refuseHull(object, "face", i);
        faceData[i].data[0] = record.surface;
        faceData[i].data[1] = record.second;
        // Of the record's three values only the first two are carried over.
        faceData[i].data[2] = record.values[0];
        faceData[i].data[3] = record.values[1];
        std::copy(record.vertex, record.vertex + 3, faceData[i].vertex);
    }
    hull.import(faceData.data(), static_cast<unsigned int>(faceData.size()));

    std::size_t const edges = partner(list, faces, list.size(), id("HEDG"), HULL_EDGE_RECORD);
    if (edges == none)
        return;
    auto const edgeRecords = readRecords<SIndexRecord>(list, edges, HULL_EDGE_RECORD);
    std::vector<ObjectMath::SObjDataEdge<SPhDef<double>>> edgeData(edgeRecords.size());
    for (std::size_t i = 0; i < edgeRecords.size(); ++i) {
        // Only the first face is required: deriveHull reads it without a test, but accepts a null
        // second face as an edge with one face.
        if (edgeRecords[i].b[0] >= faceRecords.size())
            refuseHull(object, "edge", i);
        std::copy(edgeRecords[i].a, edgeRecords[i].a + 2, edgeData[i].vertex);
        std::copy(edgeRecords[i].b, edgeRecords[i].b + 2, edgeData[i].face);
    }
    hull.import(edgeData.data(), static_cast<unsigned int>(edgeData.size()));
}

// Leaves a zero vector as it is, so a degenerate triangle, or opposite normals that cancel out,
// give 0 instead of a division by zero.
void normalizeOrZero(double* v)
{
    double const length = VectorMath::_length(v);
    if (length != 0)
        VectorMath::_divide(v, length);
}

void readAccelerators(CChunkList const& list, SVAccelerator<CVStdDef>*& accelerators, unsigned int& count)
{
    // The first pass only counts, so that the array can be allocated at its final size; chunks of
    // another size are reported and left out.
    count = 0;
    for (std::size_t i = list.findNext(id("ACCL")); i != none; i = list.findNext(id("ACCL"), i)) {
        if (list[i].size == ACCELERATOR_SIZE)
            ++count;
        else
            ErrMessage(CString("warning: Accelerator size-mismatch (should be ") + CString(ACCELERATOR_SIZE) +
                       " but is " + CString(list[i].size) + ")");
    }
    AllocTemplates::alloc(accelerators, count);
    unsigned int next = 0;
    // Applies the same size test as the counting pass, so next cannot run past the array.
    for (std::size_t i = list.findNext(id("ACCL")); i != none; i = list.findNext(id("ACCL"), i))
        if (list[i].size == ACCELERATOR_SIZE)
            list.read(i, static_cast<SVFileAccelerator<CVStdDef>*>(&accelerators[next++]), ACCELERATOR_SIZE);
}

// The "LIST" of each child "OBJ ": the first after it that no animator entry
// (the next "LIST" after an 8-byte "ANIM") and no earlier child has taken.
// Each child's list lies after the one the child before took (what lies
// between was free for that child too), so the search for the next child's
// goes on from there, and once none is left none is left for later ones.
std::vector<std::pair<std::size_t, std::size_t>> childLists(CChunkList const& list)
{
    // In the chunk order OBJ, ANIM, LIST, LIST, OBJ, LIST (positions 0 to 5, names of 8 bytes),
    // the list at 2 is marked as the animator's. The first child then takes 3, and the second,
    // searching after max(4, 3), takes 5.
    std::vector<bool> byAnimator(list.size(), false);
    for (std::size_t i = list.findNext(id("ANIM")); i != none; i = list.findNext(id("ANIM"), i)) {
        std::size_t const traces = list.findNext(id("LIST"), i);
        if (list[i].size == NAME_SIZE && traces != none)
            byAnimator[traces] = true;
    }
    std::vector<std::pair<std::size_t, std::size_t>> children;
    for (std::size_t i = list.findNext(id("OBJ ")); i != none; i = list.findNext(id("OBJ "), i)) {
        if (list[i].size != NAME_SIZE)
            continue;
        // The max matters when objects stand side by side: for OBJ, OBJ, LIST, LIST the first
        // child takes 2, and the second searches after max(1, 2) and takes 3 rather than 2 again.
        std::size_t body = list.findNext(id("LIST"), children.empty() ? i : std::max(i, children.back().second));
        while (body != none && byAnimator[body])
            body = list.findNext(id("LIST"), body);
        if (body == none)
            break;
        children.emplace_back(i, body);
    }
    return children;
}

}  // namespace

CVObject<CVStdDef>::CVObject()
{
    resetPlacement();
}

CVObject<CVStdDef>::~CVObject()
{
    clear();
}

void CVObject<CVStdDef>::resetPlacement()
{
    MatrixMath::__eye4(localSystem);
    MatrixMath::__eye4(absoluteSystem);
    std::fill(metaValues, metaValues + 6, 0.0);
    metaValues[5] = 1.0;
    // Also undoes a link to an instance, whose matrix this pointer may have been aimed at.
    system = absoluteSystem;
}

// Frees the whole subtree, since deleting the children runs their destructors, which clear in
// turn. Pointers and counts are reset together so that a second call finds nothing to free. The
// wheel table goes with the wheels because it points into their array; the object's name stays.
void CVObject<CVStdDef>::clear()
{
    delete[] children;
    children = nullptr;
    childCount = 0;
    hull.clear();
    delete[] accelerators;
    accelerators = nullptr;
    acceleratorCount = 0;
    delete[] wheels;
    wheels = nullptr;
    wheelCount = 0;
    wheelNamed.clear();
    delete[] constructs;
    constructs = nullptr;
    constructCount = 0;
    delete[] meshes;
    meshes = nullptr;
    meshCount = 0;
    resetPlacement();
}

void CVObject<CVStdDef>::loadFromRiff(CVTextureResource& resource, CRiffFile& file)
{
    CChunkList const list(file);
    std::size_t const meta = list.findNext(id("META"));
    // Without a "META" of exactly the expected size the values set by resetPlacement stay: an
    // identity matrix and the default meta values.
    if (list.is(meta, id("META"), META_SIZE)) {
        double values[22];
        list.read(meta, values, META_SIZE);
        std::copy(values, values + 16, localSystem);
        std::copy(values + 16, values + 22, metaValues);
    }
    readMeshes(list, meshes, meshCount);
    readHull(list, hull, name);
    deriveHull();
    readAccelerators(list, accelerators, acceleratorCount);

    CAnimatorEntries entries(list);
    // Wheels: every "WHEL" counts; a short one leaves its later fields 0.
    wheelCount = static_cast<unsigned int>(list.count(id("WHEL")));
    AllocTemplates::alloc(wheels, wheelCount);
    unsigned int next = 0;
    for (std::size_t i = list.findNext(id("WHEL")); i != none; i = list.findNext(id("WHEL"), i)) {
        SVWheel<CVStdDef>& wheel = wheels[next++];
        // Capped at 168 bytes and rounded down to whole 8-byte fields, so no field is half filled:
        // a chunk of 100 bytes gives 96, one of 200 gives 168.
        list.read(i, static_cast<SVWheelRecord*>(&wheel), std::min<unsigned int>(list[i].size, 168) / 8 * 8);
        // A wheel's animators are the next two "ANIM" chunks after it. When there is no first, no
        // second is searched for, as none is not a position to start from.
        std::size_t const first = list.findNext(id("ANIM"), i);
        entries.load(first, wheel.firstAnimator);
        entries.load(first == none ? none : list.findNext(id("ANIM"), first), wheel.secondAnimator);
    }
    // The table must be complete and sealed before the first findWheel, which both the links below
    // and the constructs depend on.
    wheelNamed.clear();
    for (unsigned int w = 0; w < wheelCount; ++w)
        wheelNamed.add(wheels[w].name, wheels + w);
    wheelNamed.seal();
    // Needs a pass of its own, since a wheel may name one that stands later in the file.
    for (unsigned int w = 0; w < wheelCount; ++w) {
        wheels[w].linkedWheelA = findWheel(wheels[w].linkedWheelNameA);
        wheels[w].linkedWheelB = findWheel(wheels[w].linkedWheelNameB);
    }

    // Constructs: every "CNST" counts; a name cut by the chunk's end links nothing.
    constructCount = static_cast<unsigned int>(list.count(id("CNST")));
    AllocTemplates::alloc(constructs, constructCount);
    next = 0;
    for (std::size_t i = list.findNext(id("CNST")); i != none; i = list.findNext(id("CNST"), i)) {
        CVConstruct<CVStdDef>& construct = constructs[next++];
        std::vector<unsigned char> const names = list.data(i);
        // Rounds up, so a cut name still gets a slot: 20 bytes give (20 + 7) / 8 = 3 slots, and
        // the third stays null because 3 x 8 = 24 is more than 20.
        construct.wheelCount = static_cast<unsigned int>((names.size() + NAME_SIZE - 1) / NAME_SIZE);
        AllocTemplates::alloc(construct.wheels, construct.wheelCount);
        for (unsigned int k = 0; k < construct.wheelCount; ++k) {
            construct.wheels[k] = nullptr;
            if ((k + 1) * NAME_SIZE > names.size())
                continue;
            long long wheelName = 0;
            std::memcpy(&wheelName, names.data() + k * NAME_SIZE, NAME_SIZE);
            // Searches this object's wheels only; a wheel of a parent or child is not found by its
            // name here.
            construct.wheels[k] = findWheel(wheelName);
        }
        entries.load(list.findNext(id("ANIM"), i), construct.animator);
    }

    auto const lists = childLists(list);
    childCount = static_cast<unsigned int>(lists.size());
    AllocTemplates::alloc(children, childCount);
    for (unsigned int c = 0; c < childCount; ++c) {
        // The name is set before the child loads, because readHull quotes it when it refuses a
        // hull.
        list.read(lists[c].first, &children[c].name, NAME_SIZE);
        // The child's loader lists the chunks where the reader stands, so body has to live through
        // the call. If the list cannot be entered, the child keeps its name and is otherwise
        // empty.
        CEnteredList const body(list, lists[c].second);
        if (body)
            children[c].loadFromRiff(resource, file);
    }
}

// Fills in the normals, centres and surface values that the file does not hold. Face normals keep
// the length _oTriangleNormal gives them until the last loop, so that length weighs in the vertex
// and edge sums; normalising them earlier would change both results. To be run once per imported
// hull, since it adds to the vertices' normal and surface.
void CVObject<CVStdDef>::deriveHull()
{
    using namespace VectorMath;
    std::vector<unsigned int> facesAt(hull.vertexCount, 0);
    for (unsigned int f = 0; f < hull.faceCount; ++f) {
        Hull::Face& face = hull.faces[f];
        ObjectMath::_oTriangleNormal(face.vertex[0]->position, face.vertex[1]->position, face.vertex[2]->position,
                                     face.normal);
        for (Hull::Vertex* corner : face.vertex) {
            _add(corner->normal, face.normal);
            // Summed here and divided by the number of faces below: a vertex shared by faces of
            // 0.5, 1.0 and 0.3 ends with 1.8 / 3 = 0.6.
            corner->surface += face.data[0];
            ++facesAt[corner->index];
        }
        for (unsigned int k = 0; k < 3; ++k)
            face.centre[k] = (face.vertex[0]->position[k] + face.vertex[1]->position[k] + face.vertex[2]->position[k]) / 3;
        _copy3(face.centre, face.centre2);
    }
    for (unsigned int v = 0; v < hull.vertexCount; ++v)
        if (facesAt[v] != 0) {
            normalizeOrZero(hull.vertices[v].normal);
            hull.vertices[v].surface /= facesAt[v];
        }
    for (unsigned int e = 0; e < hull.edgeCount; ++e) {
        Hull::Edge& edge = hull.edges[e];
        Hull::Face const* a = edge.face[0];
        Hull::Face const* b = edge.face[1];
        _copy3(a->normal, edge.normal);
        edge.surface = a->data[0];
        // An edge between two faces gets the direction of their summed normals and the mean
        // surface, 0.4 and 0.8 giving 0.6; with one face it takes that face's values alone.
        if (b != nullptr) {
            _add(edge.normal, b->normal);
            edge.surface = (a->data[0] + b->data[0]) / 2;
        }
        normalizeOrZero(edge.normal);
    }
    for (unsigned int f = 0; f < hull.faceCount; ++f)
        normalizeOrZero(hull.faces[f].normal);
}

// Compares the children, not this object itself, so a caller holding a root has to check the
// root's own name. If children A and B both contain a C, the one under A is returned.
CVObject<CVStdDef>* CVObject<CVStdDef>::lookupObject(long long const& wanted)
{
    for (unsigned int c = 0; c < childCount; ++c) {
        if (ModelNames::same(children[c].name, wanted))
            return children + c;
        if (CVObject* found = children[c].lookupObject(wanted))
            return found;
    }
    return nullptr;
}

SVWheel<CVStdDef>* CVObject<CVStdDef>::findWheel(long long const& wanted)
{
    return wheelNamed.find(wanted);
}

// Unlike lookupObject, this starts with the object's own records, so a wheel here hides one of the
// same name further down.
SVWheel<CVStdDef>* CVObject<CVStdDef>::lookupWheel(long long const& wanted)
{
    if (SVWheel<CVStdDef>* own = findWheel(wanted))
        return own;
    for (unsigned int c = 0; c < childCount; ++c)
        if (SVWheel<CVStdDef>* found = children[c].lookupWheel(wanted))
            return found;
    return nullptr;
}

SVAccelerator<CVStdDef>* CVObject<CVStdDef>::lookupAccelerator(long long const& wanted)
{
    for (unsigned int a = 0; a < acceleratorCount; ++a)
        if (ModelNames::same(accelerators[a].name, wanted))
            return accelerators + a;
    for (unsigned int c = 0; c < childCount; ++c)
        if (SVAccelerator<CVStdDef>* found = children[c].lookupAccelerator(wanted))
            return found;
    return nullptr;
}

void CVObject<CVStdDef>::setSystemRec(double const* parent)
{
    // Writes absoluteSystem even while system points at an instance, so that instance's matrices
    // are left alone.
    MatrixMath::__transformSystem(parent, localSystem, absoluteSystem);
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].setSystemRec(absoluteSystem);
}

void CVObject<CVStdDef>::linkAnimators(CVStructure<CVStdDef>* structure)
{
    for (unsigned int w = 0; w < wheelCount; ++w) {
        // The second animator goes first, so if neither name links, its failure is the one
        // reported.
        linkAnimator(wheels[w].secondAnimator, structure);
        linkAnimator(wheels[w].firstAnimator, structure);
    }
    for (unsigned int k = 0; k < constructCount; ++k)
        linkAnimator(constructs[k].animator, structure);
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].linkAnimators(structure);
}

// Builds a mirror of this subtree, child c of the instance standing for child c here. Only the
// local matrix is copied; the instance's absoluteSystem is not right until its updatePath has run.
void CVObject<CVStdDef>::toInstance(CVObjectInstance<CVStdDef>& instance)
{
    instance.object = this;
    instance.resize(childCount);
    std::copy(localSystem, localSystem + 16, instance.localSystem);
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].toInstance(instance.children[c]);
}

void CVObject<CVStdDef>::extractDimensions(float* box) const
{
    std::fill(box, box + 6, 0.0f);
    if (meshCount == 0 || meshes[0].vertexCount == 0)
        return;
    CVDimensionParser<float> parser;
    for (unsigned int v = 0; v < meshes[0].vertexCount; ++v) {
        auto const& vertex = meshes[0].vertices[v];
        float const point[3] = {vertex.x, vertex.y, vertex.z};
        parser.parse(point);
    }
    std::copy(parser.box, parser.box + 6, box);
}

bool CVObject<CVStdDef>::extractDimensions(double const* parent, CVDimensionParser<float>& parser) const
{
    double own[16];
    // Computed from the parent passed in, not read from absoluteSystem, so the box does not depend
    // on an earlier setSystemRec.
    MatrixMath::__transformSystem(parent, localSystem, own);
    bool any = false;
    if (meshCount != 0 && meshes[0].vertexCount != 0) {
        CVDimensionParser<float> objectBox;
        for (unsigned int v = 0; v < meshes[0].vertexCount; ++v) {
            auto const& vertex = meshes[0].vertices[v];
            double const local[3] = {vertex.x, vertex.y, vertex.z};
            float point[3];
            MatrixMath::__transform(own, local, point);
            objectBox.parse(point);
        }
        // The lowest and highest corners are enough to widen the shared box by all of this
        // object's points.
        parser.parse(objectBox.box);
        parser.parse(objectBox.box + 3);
        any = true;
    }
    for (unsigned int c = 0; c < childCount; ++c)
        any = children[c].extractDimensions(own, parser) || any;
    return any;
}

// Only ever raises `squared`, so the caller must start it at 0 and one value can be carried
// through the whole tree. Comparing squares saves a root per vertex: from a centre at the origin,
// a vertex at (3, 4, 0) gives 25, and extractAbsoluteRadius returns 5.
void CVObject<CVStdDef>::extractRadiusRec(float const* centre, float& squared) const
{
    if (meshCount != 0)
        for (unsigned int v = 0; v < meshes[0].vertexCount; ++v) {
            auto const& vertex = meshes[0].vertices[v];
            double const local[3] = {vertex.x, vertex.y, vertex.z};
            float point[3];
            MatrixMath::__transform(absoluteSystem, local, point);
            float const dx = point[0] - centre[0], dy = point[1] - centre[1], dz = point[2] - centre[2];
            squared = std::max(squared, dx * dx + dy * dy + dz * dz);
        }
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].extractRadiusRec(centre, squared);
}

float CVObject<CVStdDef>::extractAbsoluteRadius(float const* centre) const
{
    // Stays 0 when neither the object nor its children have a level-0 vertex.
    float squared = 0.0f;
    extractRadiusRec(centre, squared);
    return std::sqrt(squared);
}

template <class T>
void CVDimensionParser<T>::parse(T const* point)
{
    // The first point sets both corners. Widening the initial zeros instead would pull the origin
    // into the box: x values 5 and 7 must give 5 to 7, not 0 to 7.
    if (!taken) {
        std::copy(point, point + 3, box);
        std::copy(point, point + 3, box + 3);
        taken = true;
        return;
    }
    ObjectMath::_oDetDimension(point, box);
}

// The body of parse is visible only in this source file, so other files link against this
// instantiation; another element type would need its own line here.
template class CVDimensionParser<float>;

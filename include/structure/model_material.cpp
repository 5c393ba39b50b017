/*
 * Manages the arrays behind materials and decides when two materials or two pieces of geometry are
 * alike. Each owning class pairs a destructor that frees its arrays with an abandon step that only
 * forgets them, so arrays moved by shallow copy end up with one owner. Materials are matched with
 * a tolerance on colours and then by face images, while geometry is ordered exactly, from render
 * object down to pool and index chunks. Coordinate counts and material equality read the texture
 * pointers that linkTextures sets, so linking comes first.
 */
#include "include/general/link_anchor.h"

#include "include/structure/model_material.h"

#include <cstdint>

#include "include/general/crc32.h"
#include "include/general/exception.h"
#include "include/list/alloc.h"
#include "include/math/basic.h"
#include "include/structure/model_texture.h"
#include "include/structure/structure_locations.h"

namespace {

template <class T>
int threeWay(T const& a, T const& b)
{
    // Compares instead of subtracting: with unsigned counts 1 - 2 would wrap to a large positive
    // number and reverse the order.
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Tests the distance over all four components together, squared on both sides to avoid a root.
// Four differences of half the tolerance each add up to the full tolerance and already fail.
// Closeness does not chain: a near b and b near c does not make a near c.
bool colourClose(float const* a, float const* b)
{
    float squared = 0.0f;
    for (int i = 0; i < 4; ++i)
        squared += (a[i] - b[i]) * (a[i] - b[i]);
    float const tolerance = BasicMath::getError<float>();
    return squared < tolerance * tolerance;
}

bool hasFaces(SVTexture const* texture)
{
    return texture != nullptr && texture->faceCount != 0;
}

bool sameFace(SVFace const* a, SVFace const* b)
{
    // Sizes are compared first so that the byte comparison stays inside both records.
    return a->size == b->size && fastCompare(a->record, b->record, a->size) == 0;
}

}  // namespace

// --- description ---------------------------------------------------------

bool SVLayer::takesCoordinates() const
{
    // A layer whose texture is not linked counts as taking coordinates, so the answer can change
    // once linkTextures finds a cube map.
    return texture == nullptr || !texture->isCube();
}

CVMaterialInfo<CVStdDef>::~CVMaterialInfo()
{
    AllocTemplates::deloc(layers);
}

void CVMaterialInfo<CVStdDef>::resize(unsigned int n)
{
    AllocTemplates::reloc(layers, layerCount, n);
}

unsigned int CVMaterialInfo<CVStdDef>::countCoordLayers() const
{
    unsigned int count = 0;
    // Each bool adds 0 or 1: three layers of which one is a cube map give 2.
    for (unsigned int i = 0; i < layerCount; ++i)
        count += layers[i].takesCoordinates();
    return count;
}

bool CVMaterialInfo<CVStdDef>::similar(CVMaterialInfo const& other) const
{
    // Equal layer counts are settled first because the loop below indexes both arrays with one
    // counter.
    if (layerCount != other.layerCount || alphaTest != other.alphaTest)
        return false;
    if (!colourClose(ambient, other.ambient) || !colourClose(diffuse, other.diffuse) ||
        !colourClose(specular, other.specular) || !colourClose(emission, other.emission))
        return false;
    if (shininess != other.shininess || alphaThreshold != other.alphaThreshold)
        return false;
    for (unsigned int i = 0; i < layerCount; ++i) {
        SVLayer const& a = layers[i];
        SVLayer const& b = other.layers[i];
        if (a.envMode != b.envMode)
            return false;
        // Reflection matters only for cube maps, so a difference in it is ignored when this
        // material's layer has none.
        if (a.texture && a.texture->isCube() && a.reflection != b.reflection)
            return false;
    }
    return true;
}

bool CVMaterialInfo<CVStdDef>::operator==(CVMaterialInfo const& other) const
{
    if (!similar(other))
        return false;
    for (unsigned int i = 0; i < layerCount; ++i) {
        SVTexture const* a = layers[i].texture;
        SVTexture const* b = other.layers[i].texture;
        // With no image on either side there is nothing to prove equal, so a missing or empty
        // texture makes the materials unequal, even a material and itself.
        if (!hasFaces(a) || !hasFaces(b) || a->isCube() != b->isCube())
            return false;
        // A texture that is not a cube map is drawn from face 0 alone, so further faces are not
        // compared; hasFaces has ensured that face 0 exists.
        unsigned int const faces = a->isCube() ? SVTexture::CUBE_FACES : 1;
        for (unsigned int f = 0; f < faces; ++f)
            if (!sameFace(a->faces[f], b->faces[f]))
                return false;
    }
    return true;
}

void CVMaterialInfo<CVStdDef>::abandonLayers()
{
    layers = nullptr;
    layerCount = 0;
}

// --- vertex pools ----------------------------------------------------------

CVVertexPool<CVStdDef>::~CVVertexPool()
{
    AllocTemplates::deloc(data);
}

void CVVertexPool<CVStdDef>::resize(unsigned int vertices, unsigned int normals, unsigned int layers,
                                    unsigned int extras)
{
    // The old length has to be taken before the fields change, because vlen is computed from them.
    // Ten vertices with 3 normal floats and one layer need (3 + 3 + 2) x 10 = 80 floats; a new
    // layout that also needs 80 keeps the array.
    unsigned int held = vlen();
    vertexCount = vertices;
    normalFloats = normals;
    coordLayers = layers;
    extraFloats = extras;
    AllocTemplates::reloc(data, held, vlen());
}

void CVVertexPool<CVStdDef>::updateCRC()
{
    // The checksum is stored, not computed on demand: call this after changing the data and before
    // comparing, since compare reads crc first.
    crc = crc32::getChecksum(data, vlen() * 4);
}

void CVVertexPool<CVStdDef>::abandon()
{
    data = nullptr;
    // A vertex count of zero brings vlen to 0, matching the null data whatever layout fields
    // remain.
    vertexCount = 0;
}

int CVVertexPool<CVStdDef>::compare(CVVertexPool const& other) const
{
    if (int const byCrc = threeWay(crc, other.crc))
        return byCrc;
    if (int const byLength = threeWay(vlen(), other.vlen()))
        return byLength;
    // Equal checksums do not prove equal data, so the bytes decide; the lengths are known to match
    // here.
    return fastCompare(data, other.data, vlen() * 4);
}

// --- index chunks ----------------------------------------------------------

CVIndexChunk<CVStdDef>::~CVIndexChunk()
{
    AllocTemplates::deloc(indices);
    AllocTemplates::deloc(segments);
}

void CVIndexChunk<CVStdDef>::resize(unsigned int newIndices, unsigned int newSegments)
{
    AllocTemplates::reloc(indices, indexCount, newIndices);
    AllocTemplates::reloc(segments, segmentCount, newSegments);
}

void CVIndexChunk<CVStdDef>::abandon()
{
    indices = segments = nullptr;
    indexCount = segmentCount = 0;
}

int CVIndexChunk<CVStdDef>::compare(CVIndexChunk const& other) const
{
    if (int const byIndices = threeWay(indexCount, other.indexCount))
        return byIndices;
    if (int const bySegments = threeWay(segmentCount, other.segmentCount))
        return bySegments;
    // Both counts are equal by now, so one byte length fits both arrays.
    if (int const byIndexBytes = fastCompare(indices, other.indices, indexCount * 4))
        return byIndexBytes;
    return fastCompare(segments, other.segments, segmentCount * 4);
}

// --- render objects --------------------------------------------------------

CVRenderObject<CVStdDef>& CVRenderObject<CVStdDef>::operator=(CVRenderObject const& other)
{
    // Both objects point to the same chunks and pool data until the source is abandoned. The
    // target's own arrays are not freed here, so it should hold none beforehand.
    visualLink = other.visualLink;
    objectName = other.objectName;
    object = other.object;
    chunks = other.chunks;
    chunkCount = other.chunkCount;
    pool = other.pool;
    return *this;
}

CVRenderObject<CVStdDef>::~CVRenderObject()
{
    AllocTemplates::deloc(chunks);
}

void CVRenderObject<CVStdDef>::resize(unsigned int count)
{
    AllocTemplates::reloc(chunks, chunkCount, count);
}

void CVRenderObject<CVStdDef>::abandon()
{
    chunks = nullptr;
    chunkCount = 0;
    // The pool is a member with its own destructor, so it must forget its data as well or the
    // moved vertices would be freed with the source.
    pool.abandon();
}

int CVRenderObject<CVStdDef>::compare(CVRenderObject const& other) const
{
    if (int const byPool = pool.compare(other.pool))
        return byPool;
    if (int const byCount = threeWay(chunkCount, other.chunkCount))
        return byCount;
    // The first differing chunk decides; the counts are equal, so both arrays reach as far as i.
    for (unsigned int i = 0; i < chunkCount; ++i)
        if (int const byChunk = chunks[i].compare(other.chunks[i]))
            return byChunk;
    return 0;
}

// --- geometry and the whole material ------------------------------------------

CVMaterialData<CVStdDef>::~CVMaterialData()
{
    AllocTemplates::deloc(renderObjects);
}

void CVMaterialData<CVStdDef>::resize(unsigned int count)
{
    AllocTemplates::reloc(renderObjects, renderObjectCount, count);
}

void CVMaterialData<CVStdDef>::abandonRenderObjects()
{
    renderObjects = nullptr;
    renderObjectCount = 0;
}

void CVMaterial<CVStdDef>::linkTextures(CVTextureResource* resource)
{
    using namespace StructureLocation;
    // Errors are thrown as pointers to a new CException, so a handler has to catch the pointer
    // type.
    if (resource == nullptr)
        throw new CException(file, linkTexturesFunction, nullResourceLine, "passing NULL is invalid here");
    if (layerCount != 0 && layers == nullptr)
        throw new CException(file, linkTexturesFunction, missingLayersLine, "critical error");
    for (unsigned int i = 0; i < layerCount; ++i) {
        SVLayer& layer = layers[i];
        layer.texture = resource->retrieve(layer.textureName);
        // An unresolved name is no error: the texture stays null and the layer is treated as a
        // plain 2-D one.
        layer.cube = layer.texture != nullptr && layer.texture->isCube();
    }
}

void CVMaterial<CVStdDef>::abandon()
{
    abandonLayers();
    abandonRenderObjects();
}

// Materials: how a structure's objects are shaded (the description: colours,
// shininess, alpha test, texture layers) and the geometry drawn with it
// (render objects: a vertex pool and one index chunk per level of detail).
//
// Records are moved between arrays by a shallow copy (operator=) followed by
// abandon() on the source, which forgets its arrays so that its destructor
// frees nothing. The content order of vertex pools, index chunks and render
// objects is a three-way comparison (compare); operator> and operator< are
// its two halves, valid on their own.
#pragma once

#include "include/structure/structure_types.h"

template <class Def>
class CVObject;
struct SVTexture;
class CVTextureResource;

struct SVLayer {
    unsigned int envMode = 0x2100;  // GL_MODULATE
    bool cube = false;              // linked to a texture of six faces
    bool reflection = false;        // cube textures: reflection instead of normal mapping
    bool clampS = false;
    bool clampT = false;
    long long textureName = 0;
    SVTexture* texture = nullptr;  // not owned; null when the name did not resolve

    // Takes two texture coordinates per vertex: every layer but a cube layer.
    bool takesCoordinates() const;
};

template <class Def>
class CVMaterialInfo;

template <>
class CVMaterialInfo<CVStdDef> : public CVMaterialObject {
public:
    CVMaterialInfo() = default;
    CVMaterialInfo(CVMaterialInfo const&) = delete;
    CVMaterialInfo& operator=(CVMaterialInfo const& other) = default;  // shallow
    virtual ~CVMaterialInfo();

    // A new array of n default layers when n differs from layerCount.
    void resize(unsigned int n);
    // Layers that take texture coordinates: those whose texture is absent or
    // is not a cube map.
    unsigned int countCoordLayers() const;
    bool similar(CVMaterialInfo const& other) const;
    // Similar, with both linked to the same face images, byte for byte.
    bool operator==(CVMaterialInfo const& other) const;

    Reference<CVMaterialObject> visualLink;
    bool alphaTest = false;
    SVLayer* layers = nullptr;
    unsigned int layerCount = 0;
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;  // 0 to 1
    float alphaThreshold = 0.5f;

protected:
    void abandonLayers();
};

template <class Def>
class CVVertexPool;

template <>
class CVVertexPool<CVStdDef> {
public:
    CVVertexPool() = default;
    CVVertexPool(CVVertexPool const&) = delete;
    CVVertexPool& operator=(CVVertexPool const& other) = default;  // shallow
    virtual ~CVVertexPool();

    // Sets the layout; the data array is made anew (contents not kept) only
    // when vlen changes.
    void resize(unsigned int vertices, unsigned int normals, unsigned int layers, unsigned int extras);
    void updateCRC();
    // Floats per vertex: position 3, normal, 2 per texture layer, extras.
    unsigned int vsize() const { return 3 + normalFloats + 2 * coordLayers + extraFloats; }
    unsigned int vlen() const { return vsize() * vertexCount; }
    void abandon();

    // By crc, then vlen, then the data bytes.
    int compare(CVVertexPool const& other) const;
    bool operator>(CVVertexPool const& other) const { return compare(other) > 0; }
    bool operator<(CVVertexPool const& other) const { return compare(other) < 0; }

    float* data = nullptr;
    unsigned int vertexCount = 0;
    unsigned int normalFloats = 0;
    unsigned int coordLayers = 0;
    unsigned int extraFloats = 0;
    unsigned int crc = 0;  // CRC-32 of the vlen x 4 data bytes
};

template <class Def>
class CVIndexChunk;

template <>
class CVIndexChunk<CVStdDef> {
public:
    static constexpr unsigned int keep = 0xFFFFFFFFu;

    CVIndexChunk() = default;
    CVIndexChunk(CVIndexChunk const&) = delete;
    CVIndexChunk& operator=(CVIndexChunk const& other) = default;  // shallow
    virtual ~CVIndexChunk();

    // Each array gets its new count (`keep` leaves it); made anew, contents
    // not kept, only when the count changes.
    void resize(unsigned int indices, unsigned int segments);
    void abandon();

    // By index count, segment count, index bytes, segment bytes.
    int compare(CVIndexChunk const& other) const;
    bool operator>(CVIndexChunk const& other) const { return compare(other) > 0; }
    bool operator<(CVIndexChunk const& other) const { return compare(other) < 0; }

    unsigned int* indices = nullptr;
    unsigned int* segments = nullptr;  // the first a triangle list, the others strips
    unsigned int indexCount = 0;
    unsigned int segmentCount = 0;
};

template <class Def>
class CVRenderObject;

template <>
class CVRenderObject<CVStdDef> {
public:
    CVRenderObject() = default;
    CVRenderObject(CVRenderObject const&) = delete;
    CVRenderObject& operator=(CVRenderObject const& other);  // shallow
    virtual ~CVRenderObject();

    void resize(unsigned int chunks);
    void abandon();

    // By pool, then chunk count, then chunk by chunk; names and links take no part.
    int compare(CVRenderObject const& other) const;
    bool operator>(CVRenderObject const& other) const { return compare(other) > 0; }
    bool operator<(CVRenderObject const& other) const { return compare(other) < 0; }

    Reference<CVMaterialHook> visualLink;
    long long objectName = 0;
    CVObject<CVStdDef>* object = nullptr;  // not owned
    CVIndexChunk<CVStdDef>* chunks = nullptr;
    unsigned int chunkCount = 0;
    CVVertexPool<CVStdDef> pool;
};

template <class Def>
class CVMaterialData;

template <>
class CVMaterialData<CVStdDef> {
public:
    CVMaterialData() = default;
    CVMaterialData(CVMaterialData const&) = delete;
    CVMaterialData& operator=(CVMaterialData const& other) = default;  // shallow
    virtual ~CVMaterialData();

    void resize(unsigned int count);

    Reference<CVMaterialHook> hook;
    CVRenderObject<CVStdDef>* renderObjects = nullptr;
    unsigned int renderObjectCount = 0;
    unsigned int normalFloats = 0;
    unsigned int coordLayers = 0;

protected:
    void abandonRenderObjects();
};

template <class Def>
class CVMaterial;

template <>
class CVMaterial<CVStdDef> : public CVMaterialInfo<CVStdDef>, public CVMaterialData<CVStdDef> {
public:
    CVMaterial() = default;
    CVMaterial& operator=(CVMaterial const& other) = default;  // shallow, both halves

    // Resolves each layer's texture name through the resource.
    void linkTextures(CVTextureResource* resource);
    void abandon();
};

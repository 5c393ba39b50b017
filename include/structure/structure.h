// Loaded models: a structure is a tree of objects (each with its levels of
// detail, its collision hull, wheels, accelerators and constructs), the
// materials that draw them, the textures the file embeds, animators,
// connectors, an info text, a bounding radius and a placement. It is read
// from a model file (".cgs") and placed in the world through instances.
//
// Loading is all or nothing: a file whose content would lead a reader out of
// its arrays (an index drawn past its vertices, segments past their indices,
// a hull element naming a missing one, more faces than a texture holds) or
// whose animation names do not link is refused with a CException naming the
// fault, and a refused or failed load leaves the structure empty.
#pragma once

#include "include/math/object.h"
#include "include/string/str_class.h"
#include "include/structure/model_animation.h"
#include "include/structure/model_material.h"
#include "include/structure/model_names.h"
#include "include/structure/model_texture.h"
#include "include/structure/structure_types.h"

template <class Def>
class CVStructureInstance;
template <class Def>
class CVObjectInstance;

// The box {minimum x, y, z, maximum x, y, z} of the points it was given.
template <class T>
class CVDimensionParser {
public:
    void parse(T const* point);

    T box[6] = {};
    bool taken = false;  // a point was given
};

template <class Def>
class CVObject;

template <>
class CVObject<CVStdDef> : public CVObjectCompatible {
public:
    using Mesh = ObjectMath::CObject<SDef<float>>;
    using Hull = ObjectMath::CObject<SPhDef<double>>;

    CVObject();
    CVObject(CVObject const&) = delete;
    CVObject& operator=(CVObject const&) = delete;
    virtual ~CVObject();

    void clear();
    // Reads an object list (the reader stands in it); the resource passes
    // on to the children.
    void loadFromRiff(CVTextureResource& resource, CRiffFile& file);

    // Depth-first over the children, each child before its own subtree.
    CVObject* lookupObject(long long const& name);
    // This object's wheels only: the first of the name.
    SVWheel<CVStdDef>* findWheel(long long const& name);
    // This object's, then each child's subtree.
    SVWheel<CVStdDef>* lookupWheel(long long const& name);
    SVAccelerator<CVStdDef>* lookupAccelerator(long long const& name);

    // absoluteSystem = parent x localSystem, then the children.
    void setSystemRec(double const* parent);
    void linkAnimators(CVStructure<CVStdDef>* structure);
    void toInstance(CVObjectInstance<CVStdDef>& instance);

    // The box of the level-0 mesh in the object's own coordinates; all 0 without vertices.
    void extractDimensions(float* box) const;
    // Feeds the boxes of this object's and its children's level-0 vertices,
    // taken through parent x localSystem, to the parser; whether any was.
    bool extractDimensions(double const* parent, CVDimensionParser<float>& parser) const;
    // The largest squared distance from `centre` of a level-0 vertex of this
    // object or its children, each through its absoluteSystem.
    void extractRadiusRec(float const* centre, float& squared) const;
    float extractAbsoluteRadius(float const* centre) const;

    Reference<CVObjectCompatible> entityLink;
    unsigned int childCount = 0;
    CVObject* children = nullptr;
    Hull hull;
    Mesh* meshes = nullptr;  // one per level of detail, level 0 the nearest
    unsigned int constructCount = 0;
    unsigned int meshCount = 0;
    CVConstruct<CVStdDef>* constructs = nullptr;
    unsigned int wheelCount = 0;
    unsigned int acceleratorCount = 0;
    SVAccelerator<CVStdDef>* accelerators = nullptr;
    SVWheel<CVStdDef>* wheels = nullptr;
    long long name = 0;
    double localSystem[16];
    double metaValues[6];
    double absoluteSystem[16];
    double* system;  // absoluteSystem, or the linked instance's matrix for this object

private:
    void resetPlacement();
    void deriveHull();

    // The wheels in order, for findWheel; built as they are read.
    CVNameTable<SVWheel<CVStdDef>> wheelNamed;
};

template <class Def>
class CVStructure;

template <>
class CVStructure<CVStdDef> {
public:
    static constexpr unsigned int VERSION = 256;

    CVStructure();
    CVStructure(CVStructure const&) = delete;
    CVStructure& operator=(CVStructure const&) = delete;
    virtual ~CVStructure();

    // Frees objects, materials, animators and connectors; the textures,
    // radius and own placement stay.
    void clear();
    // False, with the structure left as it was, when the file cannot be
    // opened or its "VERS" is not 256; throws (the structure left empty) when
    // its content is refused or a name does not link.
    bool loadFromFile(char const* path);
    void loadFromRiff(CRiffFile& file);
    // Reads the structure from a chunk file standing at its top level; the
    // textures resolve through `resource`, or the structure's own when null.
    void loadEmbedded(CRiffFile& file, CVTextureResource* resource);

    void loadObjects(CRiffFile& file);
    void loadMaterials(CRiffFile& file);
    void loadTextures(CRiffFile& file);
    void loadAnimators(CRiffFile& file);
    void loadConnectors(CRiffFile& file);

    // The whole object tree: the first of the name in depth-first order,
    // each object before its children, its wheels and accelerators in order.
    CVObject<CVStdDef>* lookupObject(long long const& name);
    SVWheel<CVStdDef>* lookupWheel(long long const& name);
    SVAccelerator<CVStdDef>* lookupAccelerator(long long const& name);

    void updateRadius();
    void extractRadius(float& out) const;
    float extractRadiusAround(float const* centre) const;
    // The box of every level-0 vertex in structure coordinates; false (box
    // not to be used) when there is none.
    bool extractDimensions(float* box) const;

    // The caller owns it; the structure must outlive it.
    CVStructureInstance<CVStdDef>* createInstance();

    unsigned int objectCount = 0;
    unsigned int animatorCount = 0;
    unsigned int connectorCount = 0;
    unsigned int materialCount = 0;
    float radius = 0.0f;
    CVObject<CVStdDef>* objects = nullptr;
    CVLocalTexResource textures;
    CVAnimator<CVStdDef>* animators = nullptr;
    SVConnector<CVStdDef>* connectors = nullptr;
    CVMaterial<CVStdDef>* materials = nullptr;
    CString info;
    double* placement;
    double ownPlacement[16];

private:
    // Reads the structure from the top level the reader stands in; with
    // `versioned`, only when its "VERS" holds the version (else false, and
    // the structure is left as it was).
    bool read(CRiffFile& file, CVTextureResource* resource, bool versioned);
    // Both from one list of the top level.
    void readInfo(StructureReader::CChunkList const& list);
    void readBlocks(StructureReader::CChunkList const& list);
    void link(CVTextureResource* resource);
    void linkRenderObjects(CVMaterial<CVStdDef>& material);
    // Fills the tables of the lookups from the objects read.
    void indexNames();
    void indexNames(CVObject<CVStdDef>& object);

    // What the lookups find, built once a load has read its objects.
    CVNameTable<CVObject<CVStdDef>> objectNamed;
    CVNameTable<SVWheel<CVStdDef>> wheelNamed;
    CVNameTable<SVAccelerator<CVStdDef>> acceleratorNamed;
};

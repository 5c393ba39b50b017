// Placements of a loaded structure: each instance holds its own placement
// and, mirroring the structure's object tree, each object's local and world
// matrices for this placement. The structure is shared and unchanged except
// by link(), which points its placement and its objects' systems at one
// instance (how a scenery captures per-instance matrices). The structure
// must outlive its instances.
#pragma once

#include "include/structure/structure_types.h"

template <class Def>
class CVObject;
template <class Def>
class CVStructure;

template <class Def>
class CVObjectInstance;

template <>
class CVObjectInstance<CVStdDef> {
public:
    CVObjectInstance();
    CVObjectInstance(CVObjectInstance const&) = delete;
    CVObjectInstance& operator=(CVObjectInstance const&) = delete;
    virtual ~CVObjectInstance();

    // A new array of default instances when the count changes.
    void resize(unsigned int count);
    // The object's system points at this instance's absoluteSystem; throws
    // "target not found" without an object.
    void linkObjects();
    // absoluteSystem = parent x localSystem, then the children.
    void updatePath(double const* parent);

    CVObjectInstance* children = nullptr;
    unsigned int childCount = 0;
    CVObject<CVStdDef>* object = nullptr;  // not owned
    double localSystem[16];
    double absoluteSystem[16];
};

template <class Def>
class CVStructureInstance;

template <>
class CVStructureInstance<CVStdDef> : public SVInstanceObject {
public:
    CVStructureInstance();
    CVStructureInstance(CVStructureInstance const&) = delete;
    CVStructureInstance& operator=(CVStructureInstance const&) = delete;
    virtual ~CVStructureInstance();

    void resize(unsigned int count);
    // Points the structure's placement and its objects' systems here; throws
    // "target not found" without a structure.
    void link();
    // Recomputes every object's world matrix after `placement` changed.
    void update();

    Reference<SVInstanceObject> instanceLink;
    CVObjectInstance<CVStdDef>* objectInstances = nullptr;
    unsigned int objectInstanceCount = 0;
    CVStructure<CVStdDef>* structure = nullptr;  // not owned
    double placement[16];
};

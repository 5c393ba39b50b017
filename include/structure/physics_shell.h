// The container of a physical simulation of structures: lists of structures
// and two spatial trees that subdivide space. The client keeps one for its
// whole run; nothing adds structures, grows the trees below their roots or
// steps a simulation, so only the shape and the lifetime are built.
#pragma once

#include <memory>

#include "include/list/vector.h"
#include "include/math/vector.h"
#include "include/structure/structure_types.h"

namespace PhysicalSimulation {

// A region of space: two corners.
template <class T>
struct SEnvSpace {
    VectorMath::CVec3<T> low;
    VectorMath::CVec3<T> high;
};

// What a simulated structure would be; nothing makes one.
template <class Def>
class CStructure {
public:
    virtual ~CStructure() = default;
};

template <class Def>
class CStructureSection {
public:
    virtual ~CStructureSection() = default;
};

// The sections a tree node refers to, not owned.
template <class Def>
class TTreeData : public CReferenceVector<CStructureSection<Def>> {
public:
    virtual ~TTreeData() = default;
};

template <class Def>
class CStructTree : public TTreeData<Def> {
public:
    explicit CStructTree(unsigned int depth) : depth(depth) {}
    CStructTree(CStructTree const&) = delete;
    CStructTree& operator=(CStructTree const&) = delete;
    virtual ~CStructTree() = default;

    SEnvSpace<double> space;
    std::unique_ptr<CStructTree> children[8];
    unsigned int depth;
};

template <class Def>
class CPhysicalSpace {
public:
    static constexpr unsigned int ROOT_DEPTH = 4;
    static constexpr unsigned int SCRATCH_BYTES = 262144;

    CPhysicalSpace() = default;
    CPhysicalSpace(CPhysicalSpace const&) = delete;
    CPhysicalSpace& operator=(CPhysicalSpace const&) = delete;

    // Part of the object's shape only: nothing reads it.
    std::unique_ptr<unsigned char[]> scratch{new unsigned char[SCRATCH_BYTES]};
    CVector<CStructure<Def>> structures;
    CVector<CStructure<Def>> movingStructures;
    CStructTree<Def> firstRoot{ROOT_DEPTH};
    CStructTree<Def> secondRoot{ROOT_DEPTH};
    VectorMath::CVec3<double> origin{0.0};
    bool active = false;
};

}  // namespace PhysicalSimulation

/*
 * Keeps one placement's matrices for a structure's object tree. update() starts from placement and
 * hands each freshly computed world matrix down as the parent of the next level, so one pass from
 * the roots suffices. link() aims the structure's placement and its objects' system pointers at
 * the matrices held here; a later update() shows through them without linking again, until another
 * instance is linked.
 */
#include "include/general/link_anchor.h"

#include "include/structure/structure_instance.h"

#include "include/general/exception.h"
#include "include/list/alloc.h"
#include "include/math/matrix.h"
#include "include/structure/structure.h"
#include "include/structure/structure_locations.h"

CVObjectInstance<CVStdDef>::CVObjectInstance()
{
    MatrixMath::__eye4(localSystem);
    MatrixMath::__eye4(absoluteSystem);
}

CVObjectInstance<CVStdDef>::~CVObjectInstance()
{
    AllocTemplates::deloc(children);
}

void CVObjectInstance<CVStdDef>::resize(unsigned int count)
{
    AllocTemplates::reloc(children, childCount, count);
}

void CVObjectInstance<CVStdDef>::linkObjects()
{
    using namespace StructureLocation;
    if (object == nullptr)
        throw new CException(file, linkObjectsFunction, objectTargetInstanceLine, "target not found");
    // Stores the address, not the values, so this instance must outlive its use through the
    // object's system.
    object->system = absoluteSystem;
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].linkObjects();
}

void CVObjectInstance<CVStdDef>::updatePath(double const* parent)
{
    // Comes before the children, which take this absoluteSystem as their parent.
    MatrixMath::__transformSystem(parent, localSystem, absoluteSystem);
    for (unsigned int c = 0; c < childCount; ++c)
        children[c].updatePath(absoluteSystem);
}

CVStructureInstance<CVStdDef>::CVStructureInstance()
{
    MatrixMath::__eye4(placement);
}

CVStructureInstance<CVStdDef>::~CVStructureInstance()
{
    AllocTemplates::deloc(objectInstances);
}

void CVStructureInstance<CVStdDef>::resize(unsigned int count)
{
    AllocTemplates::reloc(objectInstances, objectInstanceCount, count);
}

void CVStructureInstance<CVStdDef>::link()
{
    using namespace StructureLocation;
    if (structure == nullptr)
        throw new CException(file, linkFunction, instanceTargetLine, "target not found");
    structure->placement = placement;
    for (unsigned int o = 0; o < objectInstanceCount; ++o)
        objectInstances[o].linkObjects();
}

void CVStructureInstance<CVStdDef>::update()
{
    for (unsigned int o = 0; o < objectInstanceCount; ++o)
        objectInstances[o].updatePath(placement);
}

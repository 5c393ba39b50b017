// Placements of one structure: each instance's matrices, and linking the
// shared structure to one of them.
#include <gtest/gtest.h>

#include <memory>

#include "include/structure/structure_instance.h"
#include "tests/models/model_test_support.h"
#include "tests/support/expect_exception.h"

using namespace ModelTest;

namespace {

// The fixture loads a box at (1, 0, 0) with a child lid at (0, 2, 0). The child's offset is
// relative to its parent, so the lid stands at (1, 2, 0) in the structure.
class StructureInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelWriter::SModel model = oneBox();
        model.objects[0] = object("box", 1, 0, 0);
        model.objects[0].children.push_back(object("lid", 0, 2, 0));
        // A fatal failure in SetUp keeps the test body from running on a structure that did not
        // load.
        ASSERT_EQ(load(structure, model), "loaded");
    }

    // Instances point back at this member. It outlives those the tests hold in local unique_ptrs,
    // which are gone before the fixture is destroyed.
    CVStructure<CVStdDef> structure;
};

TEST_F(StructureInstanceTest, ChildrenComposeTheirParentsPlacement)
{
    std::unique_ptr<CVStructureInstance<CVStdDef>> instance(structure.createInstance());
    EXPECT_EQ(instance->structure, &structure);
    ASSERT_EQ(instance->objectInstanceCount, 1u);
    CVObjectInstance<CVStdDef>& box = instance->objectInstances[0];
    EXPECT_EQ(box.object, &structure.objects[0]);
    ASSERT_EQ(box.childCount, 1u);
    // This points into the instance's own matrix, so the same pointer shows the new values after
    // update(). Elements 12 to 14 are the translation.
    double const* lid = box.children[0].absoluteSystem;
    EXPECT_EQ(lid[12], 1.0);
    EXPECT_EQ(lid[13], 2.0);
    EXPECT_EQ(lid[14], 0.0);

    instance->placement[12] = 10.0;
    // update() carries the changed placement down the tree: the lid's x becomes 10 + 1 + 0 = 11,
    // while its y stays 2.
    instance->update();
    EXPECT_EQ(lid[12], 11.0);
    EXPECT_EQ(lid[13], 2.0);
    // The structure itself is not moved.
    EXPECT_EQ(structure.objects[0].children[0].absoluteSystem[12], 1.0);
}

TEST_F(StructureInstanceTest, LinkingPointsTheStructureAtTheLastLinkedInstance)
{
    std::unique_ptr<CVStructureInstance<CVStdDef>> a(structure.createInstance());
    std::unique_ptr<CVStructureInstance<CVStdDef>> b(structure.createInstance());
    // Until an instance is linked, the structure uses its own placement.
    EXPECT_EQ(structure.placement, structure.ownPlacement);
    a->link();
    EXPECT_EQ(structure.placement, a->placement);
    b->link();
    EXPECT_EQ(structure.placement, b->placement);
    // These compare addresses, not values: link() repoints objects at every depth to the matrices
    // of the instance, so a linked instance must stay alive while the structure is used through
    // it.
    EXPECT_EQ(structure.objects[0].system, b->objectInstances[0].absoluteSystem);
    EXPECT_EQ(structure.objects[0].children[0].system, b->objectInstances[0].children[0].absoluteSystem);
}

TEST_F(StructureInstanceTest, LinksWithoutTargetsAreRefused)
{
    // Built without createInstance(), this one has no structure to link to.
    CVStructureInstance<CVStdDef> orphan;
    EXPECT_TRUE(throwsCException([&] { orphan.link(); }, "target not found"));
    std::unique_ptr<CVStructureInstance<CVStdDef>> instance(structure.createInstance());
    // Only the nested child loses its object, which shows that link() checks below the top level
    // too.
    instance->objectInstances[0].children[0].object = nullptr;
    EXPECT_TRUE(throwsCException([&] { instance->link(); }, "target not found"));
}

TEST(StructureInstanceEmptyTest, AStructureWithoutObjectsGivesAnEmptyInstance)
{
    CVStructure<CVStdDef> empty;
    std::unique_ptr<CVStructureInstance<CVStdDef>> instance(empty.createInstance());
    EXPECT_EQ(instance->objectInstanceCount, 0u);
    // No objects means a null array, and both update() and link() have to cope with it.
    EXPECT_EQ(instance->objectInstances, nullptr);
    instance->update();
    instance->link();
    // Even with no object to repoint, linking still switches the placement.
    EXPECT_EQ(empty.placement, instance->placement);
}

TEST(StructureInstanceEmptyTest, ResizeMakesTheArrayAnewOnlyForAnotherCount)
{
    CVStructureInstance<CVStdDef> instance;
    instance.resize(2);
    CVObjectInstance<CVStdDef>* const first = instance.objectInstances;
    // An equal count keeps the array, and with it pointers into it; a different count replaces it,
    // and zero leaves null.
    instance.resize(2);
    EXPECT_EQ(instance.objectInstances, first);
    instance.resize(0);
    EXPECT_EQ(instance.objectInstances, nullptr);
    EXPECT_EQ(instance.objectInstanceCount, 0u);
}

}  // namespace

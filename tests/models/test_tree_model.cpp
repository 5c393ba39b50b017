// The client's tree model as the build writes it into the run folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "include/structure/physics_shell.h"
#include "tests/models/model_test_support.h"
#include "tools/tree_content.h"

using namespace ModelTest;

namespace {

// A file that cannot be opened gives an empty vector, because the iterator of a failed stream
// equals the end iterator at once. The comparison with the expected bytes then fails.
std::vector<unsigned char> fileBytes(char const* path)
{
    // Binary mode keeps the bytes as stored, without newline translation on platforms that do it.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TreeModelTest, TheRunFoldersTreeIsTheBuildersAndLoadsBack)
{
    // The model is built afresh here and compared byte for byte, so the builder must give the same
    // result on every run; anything random or dependent on time would break this.
    EXPECT_EQ(fileBytes(GD_RUN_TREE), ModelWriter::bytes(TreeContent::tree()));
    // An empty result from verify means that nothing was found to differ.
    EXPECT_TRUE(TreeContent::verify(TreeContent::tree(), GD_RUN_TREE).empty());
}

TEST(TreeModelTest, TrunkAndCrownWithTwoLevelsAndTheirMaterials)
{
    CVStructure<CVStdDef> tree;
    ASSERT_TRUE(tree.loadFromFile(GD_RUN_TREE));
    ASSERT_EQ(tree.objectCount, 1u);
    CVObject<CVStdDef> const& trunk = tree.objects[0];
    EXPECT_EQ(trunk.name, name("trunk"));
    ASSERT_EQ(trunk.childCount, 1u);
    CVObject<CVStdDef> const& crown = trunk.children[0];
    EXPECT_EQ(crown.name, name("crown"));
    EXPECT_EQ(trunk.meshCount, 2u);
    EXPECT_EQ(crown.meshCount, 2u);
    // Level 0 is the detailed one, so it must have more faces than level 1.
    EXPECT_GT(trunk.meshes[0].faceCount, trunk.meshes[1].faceCount);

    ASSERT_EQ(tree.materialCount, 2u);
    CVMaterial<CVStdDef> const& bark = tree.materials[0];
    CVMaterial<CVStdDef> const& leaves = tree.materials[1];
    EXPECT_FALSE(bark.alphaTest);
    EXPECT_TRUE(leaves.alphaTest);
    EXPECT_EQ(leaves.alphaThreshold, 0.5f);
    // The list holds pointers, so the materials are looked at in place and not copied.
    for (CVMaterial<CVStdDef> const* material : {&bark, &leaves}) {
        ASSERT_EQ(material->layerCount, 1u);
        ASSERT_NE(material->layers[0].texture, nullptr);
        EXPECT_EQ(material->countCoordLayers(), 1u);
        ASSERT_EQ(material->renderObjectCount, 1u);
        // Eight floats to a vertex: 3 for the position, 3 for the normal and 2 for the single
        // coordinate layer checked above.
        EXPECT_EQ(material->renderObjects[0].pool.vsize(), 8u);
        // One chunk for each of the object's two mesh levels.
        EXPECT_EQ(material->renderObjects[0].chunkCount, 2u);
    }
    // Render objects point back at the object they draw: the first material belongs to the trunk,
    // the second to its child.
    EXPECT_EQ(bark.renderObjects[0].object, &trunk);
    EXPECT_EQ(leaves.renderObjects[0].object, &crown);
    // The crown's nearest level: one list, then strips.
    CVIndexChunk<CVStdDef> const& near = leaves.renderObjects[0].chunks[0];
    // Asserted because the next line reads the second segment.
    ASSERT_GT(near.segmentCount, 1u);
    EXPECT_EQ(near.segments[1], 4u);

    // The lower corner fills box[0] to box[2] and the upper corner box[3] to box[5], so box[1] and
    // box[4] are the lowest and highest y.
    float box[6];
    ASSERT_TRUE(tree.extractDimensions(box));
    EXPECT_EQ(box[1], 0.0f);  // rooted at the origin
    EXPECT_GT(box[4], 10.0f);
    EXPECT_LT(box[4], 16.0f);
    // The tree stands on y = 0, so a radius about the origin must reach at least its top; 1e-3
    // allows for rounding.
    EXPECT_GT(tree.radius, box[4] - 1e-3f);
}

TEST(TreeModelTest, TheDenseModelHoldsItsTriangles)
{
    ModelWriter::SModel const dense = TreeContent::denseModel(2000);
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, dense), "loaded");
    // Three indices to a triangle make at least 6000. The builder may round the requested count
    // up, hence "at least" and not "equal".
    EXPECT_GE(structure.materials[0].renderObjects[0].chunks[0].indexCount, 3u * 2000);
    EXPECT_GE(structure.objects[0].meshes[0].faceCount, 2000u);
}

TEST(TreeModelTest, EverySeedLoads)
{
    for (auto const& [seedName, model] : TreeContent::seedModels()) {
        CVStructure<CVStdDef> structure;
        // These are not fatal, so one seed that fails does not hide the ones after it; the name
        // tells which it was.
        EXPECT_EQ(load(structure, model), "loaded") << seedName;
        EXPECT_GT(structure.objectCount, 0u) << seedName;
    }
}

TEST(PhysicsShellTest, TheSpaceHasTwoEmptyRootsOfDepthFour)
{
    auto space = std::make_unique<PhysicalSimulation::CPhysicalSpace<CVStdDef>>();
    EXPECT_EQ(space->structures.count(), 0u);
    EXPECT_EQ(space->movingStructures.count(), 0u);
    // The list holds addresses, as both roots are members of the space and are checked in place.
    for (auto const* root : {&space->firstRoot, &space->secondRoot}) {
        EXPECT_EQ(root->depth, 4u);
        EXPECT_EQ(root->count(), 0u);
        for (auto const& child : root->children)
            EXPECT_EQ(child, nullptr);
    }
    EXPECT_EQ(space->origin.v[2], 0.0);
    EXPECT_FALSE(space->active);
    // A node frees the children it was given.
    space->firstRoot.children[3] = std::make_unique<PhysicalSimulation::CStructTree<CVStdDef>>(3);
    // Depth falls by one at each level: 4 at the root, then 3, then 2. Nothing is asserted; the
    // two nested nodes are released through their unique_ptrs when the space goes out of scope.
    space->firstRoot.children[3]->children[0] = std::make_unique<PhysicalSimulation::CStructTree<CVStdDef>>(2);
}

}  // namespace

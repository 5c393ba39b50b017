// Files whose content does not add up, each the good one-box model with one
// field broken: the loader refuses those that would lead a reader out of its
// arrays (a refused file leaves nothing), drops what the format says to drop,
// and takes the rest.
#include <gtest/gtest.h>

#include <functional>

#include "tests/models/model_test_support.h"
#include "tests/support/test_names.h"

using namespace ModelTest;

namespace {

// One row of the table: a label for the test's name, an edit applied to a fresh one-box model, and
// the exact text that load must return in place of "loaded".
struct SRefusal {
    char const* name;
    std::function<void(ModelWriter::SModel&)> breakIt;
    char const* message;
};

// The reference points into the model's vectors, so it must not be kept across a change that makes
// them grow.
ModelWriter::SRenderObject& firstRenderObject(ModelWriter::SModel& model)
{
    return model.materials[0].renderObjects[0];
}

class ModelRefusalTest : public ::testing::TestWithParam<SRefusal> {};

TEST_P(ModelRefusalTest, RefusesTheFileAndLeavesTheStructureEmpty)
{
    CVStructure<CVStdDef> structure;
    // The good file goes in first so that there is something to clear. Without it, the empty
    // structure below could just be one that was never filled.
    ASSERT_EQ(load(structure, oneBox()), "loaded");
    ASSERT_EQ(structure.objectCount, 1u);

    ModelWriter::SModel broken = oneBox();
    GetParam().breakIt(broken);
    EXPECT_EQ(load(structure, broken), GetParam().message);
    EXPECT_EQ(structure.objectCount, 0u);
    EXPECT_EQ(structure.objects, nullptr);
    EXPECT_EQ(structure.materialCount, 0u);
    EXPECT_EQ(structure.animatorCount, 0u);
    EXPECT_EQ(structure.textures.countEntries(), 0u);
    EXPECT_EQ(structure.radius, 0.0f);
    // The placement has to lead back to the structure's own, not to anything that belonged to the
    // objects of the earlier load.
    EXPECT_EQ(structure.placement, structure.ownPlacement);
}

// Builds a list with one object trace: the target's name at the front of a 48-byte record and
// zeros after it. The name is the only part of the trace that the refusal depends on.
ModelWriter::SChunk animatorTargeting(char const* object)
{
    std::vector<unsigned char> trace = ModelWriter::nameData(object);
    trace.resize(8 + 40, 0);
    return {"LIST", {}, {{"OTRC", trace, {}}}};
}

// The box has 3 vertices, so 0 to 2 are the valid indices. In the wrapping row, 0xFFFFFFFF + 4 is
// 4294967299, which in 32 bits would be 3, exactly the number of indices; the sum has to be formed
// in a wider type to be refused. The messages are compared whole, with names padded to eight
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelRefusalTest,
    ::testing::Values(
        SRefusal{"index beyond the vertex count",
                 [](auto& m) { firstRenderObject(m).levels[0].indices = {0, 1, 3}; },
                 "index 3 of render object 'box     ' is beyond its 3 vertices"},
        SRefusal{"index beyond the vertex count in the second level",
                 [](auto& m) { firstRenderObject(m).levels.push_back({{2, 1, 0, 7, 1, 0}, {3, 3}}); },
                 "index 7 of render object 'box     ' is beyond its 3 vertices"},
        SRefusal{"an index beyond the vertex count within the segments",
                 [](auto& m) { firstRenderObject(m).levels[0] = {{0, 1, 2, 0, 5}, {3, 2}}; },
                 "index 5 of render object 'box     ' is beyond its 3 vertices"},
        SRefusal{"segments past the indices",
                 [](auto& m) { firstRenderObject(m).levels[0].segments = {3, 3}; },
                 "segments of render object 'box     ' cover 6 indices, more than its 3"},
        SRefusal{"segments whose sum wraps in 32 bits",
                 [](auto& m) { firstRenderObject(m).levels[0].segments = {0xFFFFFFFFu, 4}; },
                 "segments of render object 'box     ' cover 4294967299 indices, more than its 3"},
        SRefusal{"a texture of 256 faces",
                 [](auto& m) { m.textures[0].faces.resize(256, m.textures[0].faces[0]); },
                 "texture 0 has 256 faces, more than 255"},
        SRefusal{"a hull face naming a missing vertex",
                 [](auto& m) {
                     // Three hull vertices and one face {0, 1, 3}: the last number is one past the
                     // end. There are no edges, so nothing else can be the cause.
                     m.objects[0].hull = {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 3}}, {}};
                 },
                 "hull face 0 of object 'box     ' names a missing vertex"},
        SRefusal{"a hull edge naming a missing first face",
                 [](auto& m) {
                     // The face is valid here, so the check gets as far as the edge. Its vertices
                     // 0 and 1 exist, but its first face is 1 and the hull has only face 0.
                     m.objects[0].hull = {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}}, {{0, 1, 1, 0}}};
                 },
                 "hull edge 0 of object 'box     ' names a missing face"},
        SRefusal{"an animator aiming at a missing object",
                 [](auto& m) {
                     // The model's one object is "box", so the trace's target is found nowhere. An
                     // animator without its target refuses the whole file, whereas a layer without
                     // its texture still loads.
                     m.blocks.push_back({"ANIMATOR", {{"ANIM", ModelWriter::nameData("sway"), {}}, animatorTargeting("ghost")}});
                 },
                 "bad object-target 'ghost   '"}),
    TestSupport::caseName);

// Where the sizes of a render object do not add up, the file's rule holds:
// that render object is dropped and the rest of the file loads.
struct SDropped {
    char const* name;
    // Takes the render object alone, not the model as in the refusals, so a row cannot disturb the
    // rest of the file.
    std::function<void(ModelWriter::SRenderObject&)> breakIt;
};

class DroppedRenderObjectTest : public ::testing::TestWithParam<SDropped> {};

TEST_P(DroppedRenderObjectTest, DropsOnlyThatRenderObject)
{
    ModelWriter::SModel model = oneBox();
    model.objects.push_back(object("lid"));
    model.materials[0].renderObjects.push_back(renderObject("lid", 3));
    // Only the first render object is broken. The intact "lid" follows it, so finding "lid" at
    // index 0 shows that the array closes up and loading goes on after the drop.
    GetParam().breakIt(model.materials[0].renderObjects[0]);
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    ASSERT_EQ(structure.materials[0].renderObjectCount, 1u);
    EXPECT_EQ(structure.materials[0].renderObjects[0].objectName, name("lid"));
}

// The box's render object has 3 vertices of 8 floats, 24 in all. The first two rows give 23 and
// 25, so the size has to match exactly: too much data is dropped just like too little.
INSTANTIATE_TEST_SUITE_P(
    Table, DroppedRenderObjectTest,
    ::testing::Values(SDropped{"vertices one float short", [](auto& r) { r.vertices.pop_back(); }},
                      SDropped{"vertices one float long", [](auto& r) { r.vertices.push_back(0); }},
                      // 2^30 vertices of 32 bytes wrap to 0 bytes in 32 bits.
                      SDropped{"a vertex count whose size wraps to the empty chunk",
                               [](auto& r) {
                                   r.vertexCount = 0x40000000u;
                                   r.vertices.clear();
                               }},
                      SDropped{"extra floats whose layout wraps",
                               [](auto& r) {
                                   // This is 2^32 - 4, so added to the 8 floats of a vertex it
                                   // comes to 4 in 32 bits, a size that looks ordinary.
                                   r.extraFloats = 0xFFFFFFFCu;
                                   // With no vertices, the data size agrees for any vertex size,
                                   // which leaves the layout itself as the reason to drop. The
                                   // levels go too, because an index into an empty pool would
                                   // refuse the whole file instead.
                                   r.vertexCount = 0;
                                   r.vertices.clear();
                                   r.levels.clear();
                               }}),
    TestSupport::caseName);

// Taken, though not all of it is drawn.

TEST(ModelLoadTest, ALayerNamingNoTextureLoadsWithoutOne)
{
    ModelWriter::SModel model = oneBox();
    model.materials[0].layers[0].texture = "nothing";
    // Copied after the texture's name was changed, so both materials hold the same unlinked layer
    // and can be compared below.
    model.materials.push_back(model.materials[0]);
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    ASSERT_EQ(structure.materialCount, 2u);
    CVMaterial<CVStdDef> const& material = structure.materials[0];
    ASSERT_EQ(material.layerCount, 1u);
    EXPECT_EQ(material.layers[0].texture, nullptr);
    // The name stays on the layer even though no texture was found for it.
    EXPECT_EQ(material.layers[0].textureName, name("nothing"));
    EXPECT_FALSE(material.layers[0].cube);
    // The layer still takes its two coordinates, which the vertices carry.
    EXPECT_EQ(material.countCoordLayers(), 1u);
    ASSERT_EQ(material.renderObjectCount, 1u);
    EXPECT_EQ(material.renderObjects[0].pool.vsize(), 8u);
    // Two unlinked layers are similar but not equal, in either direction, even though one material
    // is a copy of the other.
    EXPECT_TRUE(material.similar(structure.materials[1]));
    EXPECT_FALSE(material == structure.materials[1]);
    EXPECT_FALSE(structure.materials[1] == material);
    EXPECT_EQ(structure.textures.countEntries(), 1u);
}

TEST(ModelLoadTest, SegmentsShortOfTheIndicesKeepTheRest)
{
    ModelWriter::SModel model = oneBox();
    // The indices past the segment name no vertex: they are never drawn.
    firstRenderObject(model).levels[0] = {{0, 1, 2, 7, 8}, {3}};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVIndexChunk<CVStdDef> const& chunk = structure.materials[0].renderObjects[0].chunks[0];
    // The uncovered indices are kept with their values; the array is not cut down to what the
    // segments cover.
    ASSERT_EQ(chunk.indexCount, 5u);
    ASSERT_EQ(chunk.segmentCount, 1u);
    EXPECT_EQ(chunk.segments[0], 3u);
    EXPECT_EQ(chunk.indices[3], 7u);
    EXPECT_EQ(chunk.indices[4], 8u);
}

// The vertices hold the two coordinate layers their "VINF" gives, the
// material one: the file loads as it stands, and a batch refuses the layout
// when it packs it.
TEST(ModelLoadTest, VerticesOfMoreCoordinateLayersThanTheMaterialLoad)
{
    ModelWriter::SModel model = oneBox();
    model.materials[0].coordLayers = 2;
    // A second coordinate layer adds two floats to the 8, so 3 vertices need 30. Without this the
    // data would be too short for its layout and the render object would be dropped.
    firstRenderObject(model).vertices.resize(3 * 10, 0.0f);
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVMaterial<CVStdDef> const& material = structure.materials[0];
    // The first number is the one the file gives, the second is counted from the material's
    // layers. The load leaves them different, and the pool follows the file's number with 10
    // floats a vertex.
    EXPECT_EQ(material.coordLayers, 2u);
    EXPECT_EQ(material.countCoordLayers(), 1u);
    ASSERT_EQ(material.renderObjectCount, 1u);
    EXPECT_EQ(material.renderObjects[0].pool.vsize(), 10u);
}

}  // namespace

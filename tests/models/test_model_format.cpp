// The chunks the model reader looks for, their pairing and skipping rules.
#include <gtest/gtest.h>

#include <cstring>

#include "include/general/crc32.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure_reader.h"
#include "platform/message_box.h"
#include "tests/files/riff_test_support.h"
#include "tests/models/model_test_support.h"

using namespace ModelTest;
using ModelWriter::SChunk;

namespace {

// Goes by the string's length, so zero bytes inside the text are kept.
std::vector<unsigned char> bytesOf(std::string const& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A list has children and no data of its own.
SChunk list(std::vector<SChunk> children)
{
    return {"LIST", {}, std::move(children)};
}

// A top-level object block written by hand, with the given block name.
std::vector<SChunk> objectsBlock(std::string const& blockName)
{
    ModelWriter::SObject const box = object("box");
    ModelWriter::SModel model;
    std::vector<unsigned char> nameBytes = bytesOf(blockName);
    std::vector<float> vertices{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    // Two pairs, one inside the other: the DATA chunk with the block's name and its list, and in
    // that the OBJ chunk with the object's name and its list. The 12 floats are three vertices of
    // four floats each.
    return {chunk("DATA", nameBytes),
            list({chunk("OBJ ", ModelWriter::nameData("box")), list({chunk("VVTX", ModelWriter::dataOf(vertices))})})};
}

TEST(ModelFormatTest, AnotherVersionLoadsNothing)
{
    ModelWriter::SModel model = oneBox();
    // The rest of the model is good and would give one object, so the count of 0 below comes from
    // the version alone. Another version gives false, not an exception.
    model.version = 257;
    CVStructure<CVStdDef> structure;
    EXPECT_EQ(load(structure, model), "false");
    EXPECT_EQ(structure.objectCount, 0u);
}

TEST(ModelFormatTest, MissingFileIsFalse)
{
    CVStructure<CVStdDef> structure;
    EXPECT_FALSE(structure.loadFromFile("/nonexistent/tree.cgs"));
}

// The data is a std::string built with a length, because a plain literal would end at its first
// zero byte.
struct SInfo {
    char const* id;
    std::string data;
    char const* text;
};

TEST(ModelFormatTest, InfoAndIdentificationTexts)
{
    // In INFO a zero byte turns into a line break. IDNT holds texts that each end in a zero, of
    // which the first and the third are kept: "a", "b", "c" gives "a" and "c" on two lines, and in
    // the last case "tail" is the second and is dropped.
    SInfo const cases[] = {{"INFO", std::string("ab\0cd", 5), "ab\ncd"},
                           {"IDNT", std::string("a\0b\0c\0", 6), "a\nc"},
                           {"IDNT", std::string("a\0", 2), "a"},
                           {"IDNT", std::string("a\0tail", 6), "a"}};
    for (SInfo const& c : cases) {
        ModelWriter::SModel model;
        model.extra.push_back(chunk(c.id, bytesOf(c.data)));
        CVStructure<CVStdDef> structure;
        ASSERT_EQ(load(structure, model), "loaded");
        EXPECT_STREQ(structure.info.c_str(), c.text) << c.id;
    }
}

TEST(ModelFormatTest, AnEmptyInfoGivesWayToTheIdentification)
{
    ModelWriter::SModel model;
    // The INFO chunk is there but empty, so it must not keep the IDNT text from being used.
    model.extra = {chunk("INFO", {}), chunk("IDNT", bytesOf(std::string("x\0", 2)))};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    EXPECT_STREQ(structure.info.c_str(), "x");
}

TEST(ModelFormatTest, BlocksAreKnownByTheirWholeName)
{
    // All 8 characters count, the blank at the end included: a zero byte or an "X" in its place
    // makes another name. The length is passed for the second case so that its zero byte reaches
    // the file. An unknown block is passed over and the load still succeeds.
    for (auto const& [blockName, objects] : {std::pair<std::string, unsigned int>{"OBJECTS ", 1},
                                             {std::string("OBJECTS\0", 8), 0}, {"OBJECTSX", 0}}) {
        ModelWriter::SModel model;
        model.extra = objectsBlock(blockName);
        CVStructure<CVStdDef> structure;
        ASSERT_EQ(load(structure, model), "loaded");
        EXPECT_EQ(structure.objectCount, objects) << blockName;
    }
}

TEST(ModelFormatTest, ADataChunkNotDirectlyFollowedByItsListIsSkipped)
{
    ModelWriter::SModel model;
    model.extra = objectsBlock("OBJECTS ");
    // Position 1 lies between the DATA chunk and its list. A single chunk there parts the pair,
    // and the block is left out without an error.
    model.extra.insert(model.extra.begin() + 1, chunk("JUNK", {1, 2}));
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    EXPECT_EQ(structure.objectCount, 0u);
}

TEST(ModelFormatTest, ARepeatedBlockIsNotRead)
{
    ModelWriter::SModel model = oneBox();
    model.extra = objectsBlock("OBJECTS ");
    // Index 1 is the block's list and its first child the OBJ chunk. The second block gets another
    // object name, so that the check of the name shows which of the two blocks was read.
    model.extra[1].children[0] = chunk("OBJ ", ModelWriter::nameData("other"));
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    ASSERT_EQ(structure.objectCount, 1u);
    EXPECT_EQ(structure.objects[0].name, name("box"));
}

TEST(ModelFormatTest, MaterialColoursInFileOrder)
{
    ModelWriter::SModel model = oneBox();
    ModelWriter::SMaterial& paint = model.materials[0];
    paint.flags = 1;
    // The sixteen colour values all differ, so a swapped colour or component would show. They are
    // only copied, which is why the checks below can ask for exact equality.
    paint.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    paint.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
    paint.emission = {0.9f, 1.0f, 1.1f, 1.2f};
    paint.specular = {1.3f, 1.4f, 1.5f, 1.6f};
    paint.shininess = 0.25f;
    paint.alphaThreshold = 0.75f;
    // The two flag bits set here must come out as reflection and clampS, while clampT stays off;
    // the mode passes through as it is.
    paint.layers[0] = {0x2101, 0x2 | 0x4, "paint"};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVMaterial<CVStdDef> const& m = structure.materials[0];
    EXPECT_TRUE(m.alphaTest);
    EXPECT_EQ(m.ambient[1], 0.2f);
    EXPECT_EQ(m.diffuse[3], 0.8f);
    EXPECT_EQ(m.emission[0], 0.9f);
    EXPECT_EQ(m.specular[2], 1.5f);
    EXPECT_EQ(m.shininess, 0.25f);
    EXPECT_EQ(m.alphaThreshold, 0.75f);
    ASSERT_EQ(m.layerCount, 1u);
    EXPECT_EQ(m.layers[0].envMode, 0x2101u);
    EXPECT_TRUE(m.layers[0].reflection);
    EXPECT_TRUE(m.layers[0].clampS);
    EXPECT_FALSE(m.layers[0].clampT);
    // The layer holds a pointer to the entry in the structure's texture table, found by the
    // layer's name.
    EXPECT_EQ(m.layers[0].texture, structure.textures.retrieve(name("paint")));
    EXPECT_EQ(m.normalFloats, 3u);
    EXPECT_EQ(m.coordLayers, 1u);
}

TEST(ModelFormatTest, RenderObjectsLinkAnywhereInTheTreeOrGo)
{
    ModelWriter::SModel model = oneBox();
    ModelWriter::SObject child = object("child");
    child.children.push_back(object("grand"));
    model.objects[0].children.push_back(child);
    auto& objects = model.materials[0].renderObjects;
    // The vertex counts 3, 4 and 5 tell the render objects apart. The one with 4 names no object
    // and is dropped, so the one with 5 moves up to index 1 and the count is 2, not 3.
    objects = {renderObject("grand", 3), renderObject("missing", 4), renderObject("box", 5)};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVMaterial<CVStdDef> const& m = structure.materials[0];
    ASSERT_EQ(m.renderObjectCount, 2u);
    EXPECT_EQ(m.renderObjects[0].objectName, name("grand"));
    // The link reaches an object two levels below the top one.
    EXPECT_EQ(m.renderObjects[0].object, &structure.objects[0].children[0].children[0]);
    EXPECT_EQ(m.renderObjects[1].objectName, name("box"));
    EXPECT_EQ(m.renderObjects[1].pool.vertexCount, 5u);
}

TEST(ModelFormatTest, LevelsOfDetailWithAndWithoutSegments)
{
    ModelWriter::SModel model = oneBox();
    auto& levels = model.materials[0].renderObjects[0].levels;
    // The first two levels give indices without segment lengths; the third splits its 6 indices
    // into two segments of 3.
    levels = {{{0, 1, 2}, {}}, {{2, 1, 0}, {}}, {{0, 1, 2, 0, 1, 2}, {3, 3}}};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVRenderObject<CVStdDef> const& r = structure.materials[0].renderObjects[0];
    ASSERT_EQ(r.chunkCount, 3u);
    for (unsigned int level = 0; level < 2; ++level) {
        // A level without segment lengths gets one segment that covers all of its indices, so code
        // that draws segment by segment needs no special case.
        ASSERT_EQ(r.chunks[level].segmentCount, 1u);
        EXPECT_EQ(r.chunks[level].segments[0], 3u);
    }
    // The second level runs backwards, so its first index shows that it has not been given the
    // indices of the first.
    EXPECT_EQ(r.chunks[1].indices[0], 2u);
    ASSERT_EQ(r.chunks[2].segmentCount, 2u);
    EXPECT_EQ(r.chunks[2].indexCount, 6u);
    // The pool's checksum is there for the scenery's content order.
    EXPECT_EQ(r.pool.crc, crc32::getChecksum(r.pool.data, r.pool.vlen() * 4));
    // Three floats of position, three of normal and two for the one coordinate layer, as oneBox
    // declares in its material.
    EXPECT_EQ(r.pool.vsize(), 8u);
}

TEST(ModelFormatTest, AcceleratorOfAnotherSizeWarnsAndIsSkipped)
{
    ModelWriter::SModel model = oneBox();
    std::vector<unsigned char> good = ModelWriter::nameData("push");
    good.resize(40, 0);
    std::vector<unsigned char> bad = good;
    // Same content with 4 bytes more, so the size alone makes the difference. The surplus is not
    // cut off: the whole record is refused.
    bad.resize(44, 0);
    model.objects[0].extra = {chunk("ACCL", good), chunk("ACCL", bad)};
    // The recorder has to exist before the load, as the warning is given while the file is read.
    Platform::ScopedMessageRecorder recorder;
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    EXPECT_EQ(structure.objects[0].acceleratorCount, 1u);
    // Both records carry the name "push", and the lookup finds the one that was kept.
    EXPECT_EQ(structure.lookupAccelerator(name("push")), structure.objects[0].accelerators);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "warning: Accelerator size-mismatch (should be 40 but is 44)");
}

TEST(ModelFormatTest, EachGoodVertexChunkStartsAMeshThatTakesTheFacesBeforeTheNext)
{
    ModelWriter::SModel model = oneBox();
    ModelWriter::SMesh bare = triangleMesh();
    // The first mesh has vertices and no faces. If faces were not kept to the vertex chunk before
    // them, it could end up with the face of the second.
    bare.faces.clear();
    model.objects[0].meshes = {bare, triangleMesh(2.0f)};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef> const& box = structure.objects[0];
    ASSERT_EQ(box.meshCount, 2u);
    EXPECT_EQ(box.meshes[0].faceCount, 0u);
    EXPECT_EQ(box.meshes[1].faceCount, 1u);
    // The scale of 2 marks the second mesh: its second vertex lies at x = 2 and not at 1.
    EXPECT_EQ(box.meshes[1].vertices[1].x, 2.0f);
    // A face holds pointers into the vertices of its own mesh, so those must stay where they are
    // as long as the face is used.
    EXPECT_EQ(box.meshes[1].faces[0].vertex[2], &box.meshes[1].vertices[2]);
}

TEST(ModelFormatTest, AWrongSizedFaceChunkLeavesTheMeshWithoutFacesAndEdges)
{
    ModelWriter::SModel model = oneBox();
    std::vector<float> const vertices{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    std::vector<unsigned int> const edge{0, 1, 0, 0};
    model.objects[0].meshes.clear();
    // A vertex, a face and an edge take 16 bytes each. The first face chunk has 12, and after it
    // neither the face chunk of the right size nor the edges are taken for this mesh. The last
    // vertex chunk has 20 bytes, not a multiple of 16, and so starts no second mesh.
    model.objects[0].extra = {chunk("VVTX", ModelWriter::dataOf(vertices)), chunk("VFCE", std::vector<unsigned char>(12)),
                              chunk("VFCE", ModelWriter::dataOf(edge)), chunk("VEDG", ModelWriter::dataOf(edge)),
                              chunk("VVTX", std::vector<unsigned char>(20))};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef> const& box = structure.objects[0];
    ASSERT_EQ(box.meshCount, 1u);
    EXPECT_EQ(box.meshes[0].vertexCount, 3u);
    EXPECT_EQ(box.meshes[0].faceCount, 0u);
    EXPECT_EQ(box.meshes[0].edgeCount, 0u);
}

TEST(ModelFormatTest, MeshIndicesOutOfRangeGiveNoLink)
{
    ModelWriter::SModel model = oneBox();
    // The mesh has vertices 0 to 2, so index 9 has nothing to point at. The face is kept with a
    // null pointer in that corner, and code that follows these pointers must expect it.
    model.objects[0].meshes[0].faces = {{0, 1, 9, 0}};
    // An edge is two vertices and then two faces: face 0 exists, face 5 does not.
    model.objects[0].meshes[0].edges = {{0, 1, 0, 5}};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    auto const& mesh = structure.objects[0].meshes[0];
    EXPECT_EQ(mesh.faces[0].vertex[2], nullptr);
    EXPECT_EQ(mesh.edges[0].face[0], &mesh.faces[0]);
    EXPECT_EQ(mesh.edges[0].face[1], nullptr);
}

TEST(ModelFormatTest, AChildTakesTheNextListThatNoAnimatorEntryHolds)
{
    ModelWriter::SModel model = oneBox();
    std::vector<float> const vertices{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    std::vector<unsigned char> wheel = ModelWriter::nameData("wheel");
    wheel.resize(168, 0);
    // Three lists follow the child's OBJ chunk. The first two belong to the animators "spin" and
    // "roll", so the child gets the third, the only one with vertices; its mesh count of 1 below
    // shows that it took the right one.
    model.objects[0].extra = {chunk("OBJ ", ModelWriter::nameData("kid")), chunk("WHEL", wheel),
                              chunk("ANIM", ModelWriter::nameData("spin")), list({}),
                              chunk("ANIM", ModelWriter::nameData("roll")), list({}),
                              list({chunk("VVTX", ModelWriter::dataOf(vertices))})};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef> const& box = structure.objects[0];
    ASSERT_EQ(box.childCount, 1u);
    EXPECT_EQ(box.children[0].name, name("kid"));
    EXPECT_EQ(box.children[0].meshCount, 1u);
    ASSERT_EQ(box.wheelCount, 1u);
    EXPECT_EQ(box.wheels[0].firstAnimator.name, name("spin"));
    EXPECT_EQ(box.wheels[0].secondAnimator.name, name("roll"));
}

TEST(ModelFormatTest, ChildrenAreReadRecursivelyAndPlacedByTheirParents)
{
    ModelWriter::SModel model = oneBox();
    model.objects[0] = object("box", 1, 0, 0);
    model.objects[0].children.push_back(object("child", 0, 2, 0));
    model.objects.push_back(object("far", 0, 0, -5));
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef> const& child = structure.objects[0].children[0];
    // The child's own shift (0, 2, 0) is added to its parent's (1, 0, 0), which gives (1, 2, 0).
    EXPECT_EQ(child.absoluteSystem[12], 1.0);
    EXPECT_EQ(child.absoluteSystem[13], 2.0);
    // After the load the object's system holds the absolute placement too, no longer the one
    // relative to the parent that the file gave.
    EXPECT_EQ(child.system, child.absoluteSystem);

    float box[6];
    ASSERT_TRUE(structure.extractDimensions(box));
    // Lowest corner first, then the highest. The triangle of "box" covers x 1 to 2 and y 0 to 1,
    // that of "child" x 1 to 2 and y 2 to 3, and that of "far" lies at z = -5 from x 0 to 1.
    // Together that is (0, 0, -5) to (2, 3, 0).
    float const expected[6] = {0, 0, -5, 2, 3, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(box[k], expected[k]) << k;
    float const origin[3] = {0, 0, 0};
    EXPECT_EQ(structure.extractRadiusAround(origin), structure.radius);
    // The farthest vertices are those of "far" at (1, 0, -5) and (0, 1, -5), at the root of 26;
    // the farthest of "child", (1, 3, 0), is only at the root of 10.
    EXPECT_FLOAT_EQ(structure.radius, std::sqrt(1.0f + 25.0f));
    float own[6];
    structure.objects[0].extractDimensions(own);
    // An object measures itself in its own coordinates: x runs from 0 to 1 here, although the
    // object is placed at x = 1.
    EXPECT_EQ(own[3], 1.0f);
    EXPECT_EQ(own[0], 0.0f);
}

TEST(ModelFormatTest, AStructureWithoutVerticesHasNoDimensions)
{
    ModelWriter::SModel model;
    model.objects.push_back(object("empty"));
    // The object itself stays; only its vertices are gone, so nothing gives the box a size. A
    // caller must look at the result before using the numbers.
    model.objects[0].meshes.clear();
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    float box[6];
    EXPECT_FALSE(structure.extractDimensions(box));
    EXPECT_EQ(structure.radius, 0.0f);
}

TEST(ModelFormatTest, TexturesTakeTheFacesAfterTheirName)
{
    ModelWriter::SModel model;
    std::vector<unsigned char> shortName(7, 'q');
    // The face with shade 1 has no name before it and is dropped. Faces 2 and 3 go to "a" and 4 to
    // "b". The ID of 7 bytes is too short to be a name and starts no texture, so face 5 also goes
    // to "b". The second "a" becomes a third entry with one empty face.
    model.blocks.push_back({"TEXTURES",
                            {chunk("FACE", smallRecord(1)), chunk("ID  ", ModelWriter::nameData("a")),
                             chunk("FACE", smallRecord(2)), chunk("FACE", smallRecord(3)),
                             chunk("ID  ", ModelWriter::nameData("b")), chunk("FACE", smallRecord(4)),
                             chunk("ID  ", shortName), chunk("FACE", smallRecord(5)),
                             chunk("ID  ", ModelWriter::nameData("a")), chunk("FACE", {})}});
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVLocalTexResource& textures = structure.textures;
    ASSERT_EQ(textures.countEntries(), 3u);
    EXPECT_EQ(textures.entry(0)->faceCount, 2u);
    EXPECT_EQ(textures.entry(1)->faceCount, 2u);
    // Byte 8 of the raw record is the shade that smallRecord was given, which tells which face
    // ended up here.
    EXPECT_EQ(textures.entry(1)->faces[1]->record[8], 5u);
    // Of two entries with the same name the first is found.
    EXPECT_EQ(textures.retrieve(name("a")), textures.entry(0));
    // An empty face chunk still counts as a face, with size 0 and no record, so the pointer must
    // be checked before it is read.
    EXPECT_EQ(textures.entry(2)->faces[0]->size, 0u);
    EXPECT_EQ(textures.entry(2)->faces[0]->record, nullptr);
    EXPECT_EQ(textures.retrieve(name("c")), nullptr);
}

TEST(ModelFormatTest, ALoadReplacesTheTexturesOfTheLastOne)
{
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, oneBox()), "loaded");
    ModelWriter::SModel second = oneBox();
    // Shade 200 instead of the default 100 tells the new texture from the old one of the same
    // name.
    second.textures[0].faces[0] = smallRecord(200);
    ASSERT_EQ(load(structure, second), "loaded");
    ASSERT_EQ(structure.textures.countEntries(), 1u);
    SVTexture const* paint = structure.textures.retrieve(name("paint"));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->faces[0]->record[8], 200u);
    // The material must point at the new texture; a link left from the first load would point at
    // one that has been replaced.
    EXPECT_EQ(structure.materials[0].layers[0].texture, paint);
    // The counts stay at 1, so the second load replaces objects and materials as well and does not
    // add to them.
    EXPECT_EQ(structure.objectCount, 1u);
    EXPECT_EQ(structure.materialCount, 1u);
}

TEST(ModelFormatTest, ConnectorsAreWholeRecordsOfTheFirstChunk)
{
    ModelWriter::SModel model;
    // A record has 72 bytes: 150 bytes hold two of them, and the 6 left over are ignored.
    std::vector<unsigned char> records(150);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<unsigned char>(i);
    // The second chunk is a whole record of its own; if it were read too, the count would be 3.
    model.blocks.push_back({"CONNECTR", {chunk("CNCT", records), chunk("CNCT", std::vector<unsigned char>(72))}});
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    ASSERT_EQ(structure.connectorCount, 2u);
    // Each byte holds its own position in the chunk, so the last byte of the second record is 72 +
    // 71 = 143.
    EXPECT_EQ(structure.connectors[1].bytes[71], 143u);
}

TEST(ModelFormatTest, HullNormalsAreDerivedFromItsFaces)
{
    ModelWriter::SModel model = oneBox();
    // Two faces that share the edge from vertex 0 to vertex 1. An edge lists two vertices and two
    // faces; the second edge names face 7, which does not exist, and so has a face on one side
    // only.
    model.objects[0].hull = {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}},
                             {{0, 2, 1}, {0, 1, 3}},
                             {{0, 1, 0, 1}, {1, 2, 0, 7}}};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    auto const& hull = structure.objects[0].hull;
    ASSERT_EQ(hull.faceCount, 2u);
    EXPECT_DOUBLE_EQ(hull.faces[0].normal[2], -1.0);  // (p2 - p0) x (p1 - p0) side
    EXPECT_DOUBLE_EQ(hull.faces[1].normal[1], -1.0);
    // The centre is the mean of the corners, whose x values are 0, 0 and 1.
    EXPECT_DOUBLE_EQ(hull.faces[0].centre[0], 1.0 / 3);
    // Vertex 0 belongs to both faces, whose normals (0, 0, -1) and (0, -1, 0) add up to (0, -1,
    // -1); at unit length that gives -sqrt(0.5). Vertex 3 belongs to the second face alone and
    // takes its normal unchanged.
    EXPECT_DOUBLE_EQ(hull.vertices[0].normal[1], -std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(hull.vertices[3].normal[1], -1.0);
    EXPECT_DOUBLE_EQ(hull.edges[0].normal[2], -std::sqrt(0.5));
    EXPECT_EQ(hull.edges[1].face[1], nullptr);
    // With no second face the edge has the normal of its only one.
    EXPECT_DOUBLE_EQ(hull.edges[1].normal[2], -1.0);
    EXPECT_EQ(hull.vertices[0].position[0], 0.0);
    EXPECT_EQ(hull.vertices[1].data[0], 1.0);
}

}  // namespace

namespace {

// A leaf whose data the file does not hold is not listed, so no size taken
// from it asks for more than the file holds; a container is, with the
// children whose data the file holds.
TEST(ModelFormatTest, TheChunkListLeavesOutLeavesTheFileDoesNotHold)
{
    using RiffTest::chunk;
    using RiffTest::rawChunk;
    // Both sizes claim too much: the list says 40 bytes and holds 20, and IN02 says 100 bytes and
    // has 2.
    std::string const cutList = rawChunk("LIST", 40, chunk("IN01", "ab") + rawChunk("IN02", 100, "cd"));
    std::string const text = chunk("RIFF", chunk("HELD", "xy") + cutList);
    std::vector<unsigned char> bytes(text.begin(), text.end());
    CRiffFile file;
    ASSERT_TRUE(file.assign(bytes.data(), bytes.size()));
    StructureReader::CChunkList const top(file);
    // The list is kept in spite of its size, since it is a container and its children are judged
    // one by one.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(top.is(0, StructureReader::id("HELD")));
    EXPECT_TRUE(top.is(1, RiffFormat::LIST));
    {
        // The inner chunk list is read from the same file object while the list is entered, so
        // this object has to live until the inner one has been built; the braces mark that
        // stretch.
        StructureReader::CEnteredList const entered(top, 1);
        ASSERT_TRUE(entered);
        StructureReader::CChunkList const inner(file);
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_TRUE(inner.is(0, StructureReader::id("IN01")));
        EXPECT_EQ(inner.data(0), bytesOf("ab"));
    }

    // A leaf cut by the file's end.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 17);
    // The first 17 bytes are the root's header, the header of HELD and one of its two data bytes.
    // The file is still accepted, but its only leaf is not listed.
    ASSERT_TRUE(file.assign(cut.data(), cut.size()));
    EXPECT_EQ(StructureReader::CChunkList(file).size(), 0u);
}

}  // namespace

namespace {

// Loads a file of the version and one data block of that name holding the
// given chunks.
bool loadBlock(CVStructure<CVStdDef>& structure, char const* blockName, std::string const& chunks)
{
    using RiffTest::chunk;
    // The version comes first, then the block's name with its list directly behind it, as the
    // loader pairs them. The block name is written as it is, so callers pass all 8 characters,
    // blanks included.
    std::string const bytes = chunk("RIFF", chunk("VERS", RiffTest::le32(CVStructure<CVStdDef>::VERSION)) +
                                                chunk("DATA", blockName) + chunk("LIST", chunks));
    // The folder lives to the end of the function and so until the load is over.
    TestSupport::ScratchFolder const scratch;
    std::string const path = scratch.path("block.cgs");
    RiffTest::writeFile(path, bytes);
    return structure.loadFromFile(path.c_str());
}

// Counts the given objects and everything below them; an object reached along two ways counts
// twice.
unsigned int objectsIn(CVObject<CVStdDef> const* objects, unsigned int count)
{
    unsigned int total = count;
    for (unsigned int o = 0; o < count; ++o)
        total += objectsIn(objects[o].children, objects[o].childCount);
    return total;
}

// Object lists may overlap, so that a load entering each of them would build
// the objects of a file nested k deep 2^k times over; it reads no more
// headers, and so builds no more objects, than the file has room for (a
// header for every 8 bytes and 64 more, all of them read over 12
// overlapping levels), and a file without overlaps gives its chain of 2k
// objects, each the only child of the one before.
TEST(ModelFormatTest, OverlappingObjectListsBuildNoMoreObjectsThanTheFileHasRoomFor)
{
    // For depth 12 the size is 44 + 12 * 48 = 620 bytes, and the room 620 / 8 + 64 = 141, with the
    // division rounded down. Only the row of 12 overlapping levels uses it all up: 2^12 is 4096,
    // far more than 141.
    struct Row {
        unsigned int depth;
        bool overlapping;
        std::uint64_t fileSize;  // the root, "VERS", "DATA" and the block's "LIST": 44, then 48 a level
        std::uint64_t room;      // fileSize / 8 + 64
        bool exhausts;
    } const rows[] = {{1, false, 92, 75, false},
                      {1, true, 92, 75, false},
                      {12, false, 620, 141, false},
                      {12, true, 620, 141, true},
                      {30, false, 1484, 249, false}};
    for (Row const& row : rows) {
        std::string const lists = RiffTest::overlapChain("OBJ ", row.depth, row.overlapping);
        // Holds the sizes in the table to what overlapChain really writes, as the room is worked
        // out from them.
        ASSERT_EQ(44 + lists.size(), row.fileSize) << row.depth;
        CVStructure<CVStdDef> structure;
        // The counter runs on through the whole thread, so only the difference belongs to this
        // load.
        std::uint64_t const before = CRiffFile::headersReadOnThisThread();
        // Running out of headers does not make the load fail: it ends with the objects built so
        // far.
        ASSERT_TRUE(loadBlock(structure, "OBJECTS ", lists)) << row.depth;
        std::uint64_t const read = CRiffFile::headersReadOnThisThread() - before;
        EXPECT_LE(read, row.room) << row.depth;
        if (row.exhausts) {
            EXPECT_EQ(read, row.room) << row.depth;
        }
        unsigned int const built = objectsIn(structure.objects, structure.objectCount);
        // With overlaps only the upper limit is checked, as the tree built depends on where the
        // reading stopped. The chain below is for files without overlaps.
        if (row.overlapping) {
            EXPECT_LE(built, row.room) << row.depth;
            continue;
        }
        EXPECT_EQ(built, 2 * row.depth);
        CVObject<CVStdDef> const* chain = structure.objects;
        // Each level has two objects, an "a" that holds a "b", and the "b" holds the "a" of the
        // next level. The last "b" has no child, so the loop ends before its children would be
        // followed.
        for (unsigned int j = 1; j <= row.depth; ++j) {
            ASSERT_EQ(chain->name, name(RiffTest::levelText('a', j).c_str())) << j;
            ASSERT_EQ(chain->childCount, 1u) << j;
            chain = chain->children;
            ASSERT_EQ(chain->name, name(RiffTest::levelText('b', j).c_str())) << j;
            ASSERT_EQ(chain->childCount, j < row.depth ? 1u : 0u) << j;
            chain = chain->children;
        }
    }
}

}  // namespace

namespace {

// An animator's traces of all three kinds come from one list of small chunks
// that fills most of the file: each kind gets every trace of its own, as
// when the list is read once.
TEST(ModelFormatTest, AnAnimatorOfManySmallTracesKeepsEveryKind)
{
    using RiffTest::chunk;
    // Each trace takes 16 bytes, 8 of header and 8 of data, so the list is nearly all headers.
    unsigned int const objectTraces = 400;
    std::string traces;
    for (unsigned int t = 0; t < objectTraces; ++t)
        traces += chunk("OTRC", std::string(8, '\0'));
    // The single traces of the other two kinds stand last, behind 400 of the first kind, so a
    // reader that gave up early would miss them.
    traces += chunk("ATRC", std::string(8, '\0')) + chunk("WTRC", std::string(8, '\0'));
    CVStructure<CVStdDef> structure;
    ASSERT_TRUE(loadBlock(structure, "ANIMATOR", chunk("ANIM", "sway    ") + chunk("LIST", traces)));
    ASSERT_EQ(structure.animatorCount, 1u);
    EXPECT_EQ(structure.animators[0].objectTraceCount, objectTraces);
    EXPECT_EQ(structure.animators[0].acceleratorTraceCount, 1u);
    EXPECT_EQ(structure.animators[0].wheelTraceCount, 1u);
}

}  // namespace

namespace {

// Every wheel takes the next two animator entries after it, so wheels in a
// row share theirs, and both entries the one trace list after them: each
// wheel's animators get every trace of it, as when the list is read once.
TEST(ModelFormatTest, WheelsThatShareAnAnimatorListEachGetAllItsTraces)
{
    using RiffTest::chunk;
    unsigned int const wheels = 8;
    unsigned int const traces = 200;
    std::string object;
    // The name's 8 bytes and 160 zeros make the 168 bytes of a whole wheel record.
    for (unsigned int w = 0; w < wheels; ++w)
        object += chunk("WHEL", RiffTest::name8("w" + std::to_string(w)) + std::string(160, '\0'));
    std::string list;
    for (unsigned int t = 0; t < traces; ++t)
        list += chunk("OTRC", std::string(8, '\0'));
    // Only "second" has the list directly behind it. "first" takes the same one, as an animator
    // entry may reach past other entries to its list, unlike a DATA chunk.
    object += chunk("ANIM", "first   ") + chunk("ANIM", "second  ") + chunk("LIST", list);
    CVStructure<CVStdDef> structure;
    ASSERT_TRUE(loadBlock(structure, "OBJECTS ", chunk("OBJ ", "car     ") + chunk("LIST", object)));
    ASSERT_EQ(structure.objectCount, 1u);
    ASSERT_EQ(structure.objects[0].wheelCount, wheels);
    // 8 wheels with 2 animators each see 200 traces, 3200 in all, though the file holds only 200.
    for (unsigned int w = 0; w < wheels; ++w) {
        SVWheel<CVStdDef> const& wheel = structure.objects[0].wheels[w];
        EXPECT_EQ(wheel.firstAnimator.name, name("first")) << w;
        EXPECT_EQ(wheel.firstAnimator.objectTraceCount, traces) << w;
        EXPECT_EQ(wheel.secondAnimator.name, name("second")) << w;
        EXPECT_EQ(wheel.secondAnimator.objectTraceCount, traces) << w;
    }
}

}  // namespace

// Material descriptions and geometry records: comparisons, content order,
// resizing and the moves between arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "include/structure/model_material.h"
#include "include/structure/model_texture.h"
#include "tests/models/model_test_support.h"
#include "tests/support/expect_exception.h"

using namespace ModelTest;

namespace {

// The values count up by one from first, so pools of the same size and start hold equal content
// and a different start changes every float. The checksum is taken last because it has to cover
// the floats just written; comparisons read the stored value.
void fillPool(CVVertexPool<CVStdDef>& pool, unsigned int vertices, float first)
{
    pool.resize(vertices, 3, 1, 0);
    for (unsigned int i = 0; i < pool.vlen(); ++i)
        pool.data[i] = first + static_cast<float>(i);
    pool.updateCRC();
}

// Makes one segment that covers the whole list: {4, 5, 6} gives three indices and a single segment
// of length 3.
void fillChunk(CVIndexChunk<CVStdDef>& chunk, std::vector<unsigned int> const& indices)
{
    chunk.resize(static_cast<unsigned int>(indices.size()), 1);
    std::copy(indices.begin(), indices.end(), chunk.indices);
    chunk.segments[0] = static_cast<unsigned int>(indices.size());
}

// Chunk c holds {0, 1, c}, so chunk 0 is {0, 1, 0} and chunk 1 is {0, 1, 1}. Two objects filled
// with the same chunk count differ in nothing but their name.
void fillRenderObject(CVRenderObject<CVStdDef>& object, unsigned int chunks, long long objectName)
{
    object.objectName = objectName;
    fillPool(object.pool, 3, 0.5f);
    object.resize(chunks);
    for (unsigned int c = 0; c < chunks; ++c)
        fillChunk(object.chunks[c], {0, 1, c});
}

// A texture record with `faces` faces of one shade.
void fillTexture(SVTexture& texture, unsigned int faces, unsigned char shade)
{
    // The vector ends with this function while the tests go on reading the faces, so the helper
    // relies on appendFace keeping bytes of its own.
    std::vector<unsigned char> const record = smallRecord(shade);
    for (unsigned int f = 0; f < faces; ++f)
        texture.appendFace(record.data(), static_cast<unsigned int>(record.size()));
}

TEST(ModelMaterialTest, ColoursAreSimilarWithinTheTolerance)
{
    CVMaterialInfo<CVStdDef> a, b;
    b.diffuse[1] += 1e-7f;
    EXPECT_TRUE(a.similar(b));
    // Set from a's value rather than added to b's, so the earlier step of 1e-7 does not count
    // towards this one. The tolerance lies between the two steps.
    b.diffuse[1] = a.diffuse[1] + 1e-5f;
    EXPECT_FALSE(a.similar(b));
    // Fresh objects for the threshold and the layer count: b already differs in colour and would
    // hide which field decided.
    CVMaterialInfo<CVStdDef> c;
    c.alphaThreshold = 0.6f;
    EXPECT_FALSE(a.similar(c));
    CVMaterialInfo<CVStdDef> d;
    d.resize(1);
    EXPECT_FALSE(a.similar(d));
}

TEST(ModelMaterialTest, UnlinkedLayersAreSimilarButNeverEqual)
{
    // Neither layer has a texture. That is enough for similar, but equality needs linked textures
    // on both sides, so two null pointers do not count as a match. An unlinked layer still counts
    // as one that takes coordinates.
    CVMaterialInfo<CVStdDef> a, b;
    a.resize(1);
    b.resize(1);
    EXPECT_EQ(a.countCoordLayers(), 1u);
    EXPECT_TRUE(a.similar(b));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
}

TEST(ModelMaterialTest, EqualMaterialsShareTheirFaceBytes)
{
    // The first two textures are separate objects with the same bytes, so equality between them
    // can only come from content. The cube repeats the same shade six times: its first face
    // matches too, and the number of faces has to tell it apart.
    SVTexture first, second, other, cube;
    fillTexture(first, 1, 10);
    fillTexture(second, 1, 10);
    fillTexture(other, 1, 11);
    fillTexture(cube, 6, 10);
    CVMaterialInfo<CVStdDef> a, b;
    a.resize(1);
    b.resize(1);
    a.layers[0].texture = &first;
    b.layers[0].texture = &second;
    EXPECT_TRUE(a == b);
    b.layers[0].texture = &other;
    EXPECT_FALSE(a == b);
    b.layers[0].texture = &cube;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b.countCoordLayers(), 0u);
    b.layers[0].reflection = true;
    // Both layers now point at the same cube, which leaves the reflection flag as their only
    // difference.
    a.layers[0].texture = &cube;
    EXPECT_FALSE(a.similar(b));  // cube layers must agree on reflection
}

TEST(ModelMaterialTest, AnyTextureButACubeMapTakesCoordinates)
{
    SVTexture two;
    fillTexture(two, 2, 1);
    CVMaterialInfo<CVStdDef> material;
    material.resize(2);
    // Two faces are neither a plain single image nor the six of a cube. Layer 0 stays unlinked and
    // counts as well, which gives 2.
    material.layers[1].texture = &two;
    EXPECT_EQ(material.countCoordLayers(), 2u);
}

TEST(ModelMaterialTest, LinkingTexturesFindsThemAndRefusesNoResource)
{
    CVLocalTexResource textures;
    CVStructure<CVStdDef> structure;
    ModelWriter::SModel model = oneBox();
    // Six faces make "sky" a cube map, so the load sets the cube flag on the second layer and
    // leaves it off on the first.
    model.textures.push_back({"sky", std::vector<std::vector<unsigned char>>(6, smallRecord())});
    model.materials[0].layers.push_back({0x2100, 0x2, "sky"});
    ASSERT_EQ(load(structure, model), "loaded");
    CVMaterial<CVStdDef>& material = structure.materials[0];
    EXPECT_FALSE(material.layers[0].cube);
    EXPECT_TRUE(material.layers[1].cube);
    EXPECT_TRUE(throwsCException([&] { material.linkTextures(nullptr); }, "passing NULL is invalid here"));
    // This resource is empty. Linking again must clear the old pointer and the cube flag, or the
    // layer would keep referring to a texture of the earlier resource.
    material.linkTextures(&textures);
    EXPECT_EQ(material.layers[1].texture, nullptr);
    EXPECT_FALSE(material.layers[1].cube);
}

TEST(ModelMaterialTest, ContentOrderIgnoresNamesAndCountsChunks)
{
    CVRenderObject<CVStdDef> a, b;
    fillRenderObject(a, 1, name("one"));
    fillRenderObject(b, 1, name("two"));
    EXPECT_EQ(a.compare(b), 0);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a < b);

    CVRenderObject<CVStdDef> c;
    fillRenderObject(c, 2, name("one"));
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(a < c);

    CVRenderObject<CVStdDef> d;
    fillRenderObject(d, 1, name("one"));
    // Chunk 0 was {0, 1, 0} and becomes {0, 1, 2}, with counts and pool unchanged. Which side is
    // greater is left open; only the opposite signs of the two directions are required.
    d.chunks[0].indices[2] = 2;
    EXPECT_NE(a.compare(d), 0);
    EXPECT_EQ(a.compare(d), -d.compare(a));
}

TEST(ModelMaterialTest, PoolsOrderByChecksumFirst)
{
    CVVertexPool<CVStdDef> a, b;
    fillPool(a, 3, 0.0f);
    fillPool(b, 3, 1.0f);
    // The order is checked against whichever checksum is larger, so no checksum value is written
    // down here. Were the two equal, the next lines would say nothing about the checksum coming
    // first.
    ASSERT_NE(a.crc, b.crc);
    EXPECT_EQ(a > b, a.crc > b.crc);
    EXPECT_EQ(a < b, a.crc < b.crc);
    CVVertexPool<CVStdDef> same;
    fillPool(same, 3, 0.0f);
    EXPECT_EQ(a.compare(same), 0);
}

TEST(ModelMaterialTest, IndexChunksKeepAnArrayTheResizeLeaves)
{
    CVIndexChunk<CVStdDef> chunk;
    fillChunk(chunk, {4, 5, 6});
    unsigned int* const indices = chunk.indices;
    // Passing keep leaves the index array and its count as they are while the segments go from one
    // to two; the pointer comparison shows that the array was not allocated again.
    chunk.resize(CVIndexChunk<CVStdDef>::keep, 2);
    EXPECT_EQ(chunk.indices, indices);
    EXPECT_EQ(chunk.indexCount, 3u);
    EXPECT_EQ(chunk.segmentCount, 2u);
    CVIndexChunk<CVStdDef> other;
    fillChunk(other, {4, 5, 7});
    // The last index, 7 against 6, would put other after chunk. The result is negative only
    // because the segment counts, 1 against 2, decide before the indices do.
    EXPECT_TRUE(other.compare(chunk) < 0);  // fewer segments
}

TEST(ModelMaterialTest, MovesLeaveTheSourceOwningNothing)
{
    auto* source = new CVRenderObject<CVStdDef>;
    fillRenderObject(*source, 2, name("one"));
    CVIndexChunk<CVStdDef>* const chunks = source->chunks;
    CVRenderObject<CVStdDef> target;
    target = *source;
    // The assignment hands over the pointers without copying the arrays, so for a moment both
    // objects hold the same chunks. The source has to let go before it is deleted, or the delete
    // would free what the target uses.
    source->abandon();
    delete source;  // frees nothing the target holds
    EXPECT_EQ(target.chunks, chunks);
    EXPECT_EQ(target.chunks[1].indices[2], 1u);
    EXPECT_EQ(target.pool.data[0], 0.5f);

    CVMaterial<CVStdDef> material, moved;
    // Both bases have a resize, so the call names the one it means: the first makes two layers,
    // the second one render object.
    material.CVMaterialInfo<CVStdDef>::resize(2);
    material.CVMaterialData<CVStdDef>::resize(1);
    moved = material;
    material.abandon();
    EXPECT_EQ(material.layers, nullptr);
    EXPECT_EQ(material.renderObjectCount, 0u);
    EXPECT_EQ(moved.layerCount, 2u);
    EXPECT_EQ(moved.renderObjectCount, 1u);
}

TEST(ModelTextureTest, CopiesAreDeepAndUnlinked)
{
    SVTexture texture;
    texture.name = name("bark");
    // The link is set to something other than null so that a clone which copied it would be caught
    // below.
    texture.tableLink = &texture;
    fillTexture(texture, 2, 30);
    // A face without data still counts as a face, and the clone has to carry it over as a null
    // record of size 0.
    texture.appendFace(nullptr, 0);
    std::unique_ptr<SVTexture> copy(cloneTexture(&texture));
    EXPECT_EQ(copy->name, texture.name);
    ASSERT_EQ(copy->faceCount, 3u);
    EXPECT_NE(copy->faces[0]->record, texture.faces[0]->record);
    EXPECT_EQ(std::memcmp(copy->faces[1]->record, texture.faces[1]->record, texture.faces[1]->size), 0);
    EXPECT_EQ(copy->faces[2]->record, nullptr);
    EXPECT_EQ(copy->faces[2]->size, 0u);
    EXPECT_EQ(copy->tableLink, nullptr);

    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, oneBox()), "loaded");
    CVLocalTexResource copied(structure.textures);
    CVLocalTexResource assigned;
    assigned = copied;
    ASSERT_EQ(assigned.countEntries(), 1u);
    EXPECT_NE(assigned.entry(0)->faces[0], structure.textures.entry(0)->faces[0]);
    // The lookup has to lead to the copy's own entry; a name table taken over unchanged would
    // still point into the source.
    EXPECT_EQ(assigned.retrieve(name("paint")), assigned.entry(0));
}

TEST(ModelTextureTest, ATextureHoldsAtMost255Faces)
{
    SVTexture texture;
    fillTexture(texture, 255, 1);
    EXPECT_EQ(texture.faceCount, 255u);
    unsigned char const byte = 0;
    // The 256th face is turned down by the return value, and the count stays at 255.
    EXPECT_FALSE(texture.appendFace(&byte, 1));
    EXPECT_EQ(texture.faceCount, 255u);
}

}  // namespace

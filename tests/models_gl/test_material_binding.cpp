// Binding materials against a real GL context (Xvfb): the colours, alpha
// test, texture units, coordinate generation and texture matrices the GL
// holds afterwards, and the vertex layout left in the render state.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <vector>

#include "include/image/image.h"
#include "include/io/data_table.h"
#include "include/structure/model_material.h"
#include "include/structure/model_texture.h"
#include "include/structure/structure.h"
#include "include/vyn/vyn_archive.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_material.h"
#include "include/vyn/vyn_opengl.h"
#include "tests/support/expect_exception.h"
#include "tests/support/gl_window_test.h"

namespace {

using Vec4 = std::array<float, 4>;

// The -7 fill marks values the GL never wrote: a query that fails leaves the array untouched, and
// the expectation then fails instead of passing on a stray zero. For a parameter of one value,
// such as the shininess, only element 0 is meaningful.
Vec4 materialParameter(GLenum name)
{
    Vec4 value{-7, -7, -7, -7};
    glGetMaterialfv(GL_FRONT, name, value.data());
    return value;
}

// Filled with -7 for the same reason; meant for queries that return one integer, since there is
// room for no more.
GLint integer(GLenum name)
{
    GLint value = -7;
    glGetIntegerv(name, &value);
    return value;
}

class MaterialBindingTest : public TestX11::GLWindowTest {
protected:
    MaterialBindingTest() : GLWindowTest(32, 32, "material test") {}

    // The order matters: the static renderer state is cleared of what an earlier test left, then
    // the extensions are set up for this window, and only after the multitexture group is
    // initialised can its function pointer and unit count be judged.
    void setUpWithContext() override
    {
        VynOpenGL::resetClassState();
        vynExtension.initialize(window);
        vynExtension.init(VynExtensionGroup::MULTITEXTURE);
        // The tests bind two layers at once, so a GL with fewer units skips them instead of
        // failing them.
        if (VynOpenGLPointer::glActiveTexture == nullptr || vynExtension.registry().maxTextureUnits < 2)
            GTEST_SKIP() << "no two texture units";
        image = CImage(4, 4, 3);
        // The last of the 4 x 4 x 3 bytes gets 47 x 5 = 235, so the pattern rises throughout
        // without wrapping at 256.
        for (unsigned int i = 0; i < image.size(); ++i)
            image.getData()[i] = static_cast<unsigned char>(i * 5);
        flat = VynOpenGL::textureObject(&image, 1, VisualEnum::texNearestLinear);
        CImage faces[6];
        for (CImage& face : faces)
            face = image;
        // Six faces make a cube texture, where the single image above makes a flat one.
        cube = VynOpenGL::textureObject(faces, 6, VisualEnum::texNearestLinear);
        ASSERT_FALSE(flat.isEmpty());
        ASSERT_EQ(cube.kind, VynGLTextureObject::kindCube);
    }

    void tearDownWithContext() override
    {
        // The units let go of the textures before the textures themselves are discarded.
        VynOpenGL::unbindAll();
        VynOpenGL::discardObject(flat);
        VynOpenGL::discardObject(cube);
    }

    // Texture enables, bindings, environment and texture matrices belong to the active unit, so a
    // test must select the unit before it asks about it.
    static void selectUnit(unsigned int unit) { VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit); }

    CImage image;
    VynGLTextureObject flat;
    VynGLTextureObject cube;
};

TEST_F(MaterialBindingTest, AConfigurationSetsColoursAlphaTestLayersAndLayout)
{
    VynMaterialConfiguration material(2);
    material.loadDefaults(true, true, true);
    // This replaces the default flags rather than adding to them. Blending, which the defaults
    // switch on, is therefore off below.
    material.flags = VynMaterialConfiguration::alphaTest | VynMaterialConfiguration::applyColours;
    material.ambient[0] = 0.4f;
    material.shininess = 0.5f;
    material.alpha_border = 0.25f;
    material.layer[1].layerFlags = VynMaterialLayer::clampS;
    material.layer[1].envMode = GL_REPLACE;
    // Entry i of the array serves layer i; here both layers use the same texture object.
    VynGLTextureObject const textures[2] = {flat, flat};
    VynOpenGL::bindMaterial(material, textures);

    EXPECT_FLOAT_EQ(materialParameter(GL_AMBIENT)[0], 0.4f);
    EXPECT_FLOAT_EQ(materialParameter(GL_DIFFUSE)[1], 0.8f);
    EXPECT_FLOAT_EQ(materialParameter(GL_SHININESS)[0], 64.0f);  // int(0.5 x 127) + 1
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    for (unsigned int unit = 0; unit < 2; ++unit) {
        selectUnit(unit);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << unit;
        EXPECT_EQ(static_cast<unsigned int>(integer(GL_TEXTURE_BINDING_2D)), flat.getHandle()) << unit;
    }
    // Unit 1 is still active after the loop. The environment mode belongs to that unit, but the
    // wrap modes belong to the texture object, which both layers share, so layer 1's clamp is what
    // must remain on it.
    GLint mode = 0, wrapS = 0, wrapT = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(mode, GL_REPLACE);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_REPEAT);

    VynGLRenderState const& state = VynOpenGL::state;
    // Ten floats to a vertex: position 3, normal 3 and two coordinate pairs. The pairs start at 6
    // and 8, which gives layer 1 its offset.
    EXPECT_EQ(state.vertex_band, 10u);
    EXPECT_EQ(state.layerCount, 2u);
    ASSERT_EQ(state.texcoordCount, 2u);
    EXPECT_EQ(state.texcoord[1].offset, 8u);
    EXPECT_EQ(state.texcoordUnit[1], 1u);

    // A material of one layer leaves the second unit dark.
    VynMaterialConfiguration single(1);
    single.loadDefaults(true, true, true);
    // The array still has two entries; the material's layer count decides how many are used, and
    // units beyond it must be switched off or they would keep texturing.
    VynOpenGL::bindMaterial(single, textures);
    selectUnit(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(VynOpenGL::state.layerCount, 1u);
}

TEST_F(MaterialBindingTest, CubeLayersGenerateCoordinatesThroughTheEnvironmentMatrix)
{
    float const saved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float const moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    // The environment matrix is a global that bindMaterial reads while binding. It is set just
    // before and put back to the identity right after, ahead of the expectations, so that no later
    // test inherits it. Elements 12 to 14 hold the translation (3, 4, 5).
    std::copy(moved, moved + 16, vynEnvironmentMatrix);
    VynMaterialConfiguration material(1);
    material.loadDefaults(true, true, true);
    material.layer[0].layerFlags = VynMaterialLayer::cubeLayer | VynMaterialLayer::reflectionMap |
                                   VynMaterialLayer::loadMatrix | VynMaterialLayer::environmentMatrix;
    VynOpenGL::bindMaterial(material, &cube);
    std::copy(saved, saved + 16, vynEnvironmentMatrix);

    selectUnit(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    GLint generated = 0;
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &generated);
    EXPECT_EQ(generated, GL_REFLECTION_MAP);
    EXPECT_EQ(static_cast<unsigned int>(integer(GL_TEXTURE_BINDING_CUBE_MAP)), cube.getHandle());
    float matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[0], -1.0f);
    EXPECT_FLOAT_EQ(matrix[10], -1.0f);
    // The negation acts on the coordinates first and leaves the translation column alone; in the
    // opposite order this would be -3.
    EXPECT_FLOAT_EQ(matrix[12], 3.0f);  // the view's translation, then the negation
    EXPECT_EQ(VynOpenGL::state.textureMatrix[0], 1u);
    // Generated coordinates take nothing from the vertex, so no coordinate section is recorded.
    EXPECT_EQ(VynOpenGL::state.texcoordCount, 0u);
}

TEST_F(MaterialBindingTest, LayersRefuseTexturesOfTheOtherKind)
{
    VynMaterialConfiguration material(1);
    material.loadDefaults(true, true, true);
    // The layer's flags, not the texture, decide which kind is expected: without cubeLayer a cube
    // texture is refused, and with it a flat one is.
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, &cube); },
                                 "expected 1d or 2d-texture for binding but got cube-texture"));
    material.layer[0].layerFlags = VynMaterialLayer::cubeLayer;
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, &flat); }, "expected cube-texture for binding"));
    VynGLTextureObject const empty;
    // An empty texture does not count as a cube either and meets the same refusal.
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, &empty); }, "expected cube-texture for binding"));
}

TEST_F(MaterialBindingTest, LayoutsThatDoNotFitTheBandAreRefused)
{
    VynMaterialConfiguration material(2);
    material.loadDefaults(true, true, true);
    // Layer 1's pair starts at 8 and ends at 10, one past a band of 9; the message gives both
    // numbers.
    material.vertex_band = 9;
    VynGLTextureObject const textures[2] = {flat, flat};
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); },
                                 "invalid texcoord-section in layer 1 (10/9)"));
    // Each step first mends the previous fault and then adds one of its own, because only one
    // refusal can be seen per call.
    material.vertex_band = 10;
    material.normal.count = 2;
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); }, "invalid normal-component count"));
    material.normal = {3, 3};
    // The pairs are offset and count. A section {6, 5} would also end at 11, past the band of 10,
    // yet the count is what gets reported, so it is checked before the extent.
    material.color = {6, 5};
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); }, "invalid color-component count"));
    // Four components are allowed, but 8 + 4 = 12 runs past the band of 10.
    material.color = {8, 4};
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); }, "invalid color-section (12/10)"));
    // A colour count of 0 means that the vertices carry no colour and is accepted; a position
    // count of 0 is not.
    material.color = {0, 0};
    material.vertex = {0, 0};
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); }, "invalid vertex-component count"));
    material.vertex = {0, 3};
    // A section of 0 to 5 fits the band, so only the count is at fault; GL texture coordinates
    // have at most four components.
    material.layer[0].texcoord = {0, 5};
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindMaterial(material, textures); },
                                 "invalid texcoord-component count in layer 0 (5)"));
}

TEST_F(MaterialBindingTest, AModelMaterialBindsItsCoordinateLayersAndACubeLayer)
{
    SVTexture plane, sky;
    std::vector<unsigned char> const record(16, 0);
    plane.appendFace(record.data(), 16);
    // Six faces for the sky, against one for the plane.
    for (int f = 0; f < 6; ++f)
        sky.appendFace(record.data(), 16);
    CVMaterialInfo<CVStdDef> material;
    material.alphaTest = true;
    material.diffuse[2] = 0.3f;
    material.resize(2);
    material.layers[0].texture = &plane;
    material.layers[0].clampT = true;
    material.layers[1].texture = &sky;
    material.layers[1].cube = true;
    // The renderer's textures are passed separately, in the order of the material's layers.
    VynGLTextureObject const textures[2] = {flat, cube};
    VynOpenGL::bindMaterial(&material, textures, false);

    EXPECT_FLOAT_EQ(materialParameter(GL_DIFFUSE)[2], 0.3f);
    // The least the shininess formula gives: int(0 x 127) + 1.
    EXPECT_FLOAT_EQ(materialParameter(GL_SHININESS)[0], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));  // alpha-tested models still blend
    selectUnit(0);
    GLint wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    selectUnit(1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    GLint generated = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &generated);
    // A cube layer without a reflection flag generates its coordinates from the normal.
    EXPECT_EQ(generated, GL_NORMAL_MAP);
    VynGLRenderState const& state = VynOpenGL::state;
    EXPECT_EQ(state.texcoordCount, 1u);
    // Only the flat layer has coordinates in the vertex: 3 + 3 + 2 = 8. The cube layer adds none,
    // though it still counts among the two layers.
    EXPECT_EQ(state.vertex_band, 8u);
    EXPECT_EQ(state.normal.offset, 3u);
    EXPECT_EQ(state.layerCount, 2u);
}

TEST_F(MaterialBindingTest, AnUndrawnLayerKeepsTheCoordinatesOfTheLayersAfterIt)
{
    CVMaterialInfo<CVStdDef> material;
    material.resize(2);
    // An empty texture leaves layer 0 undrawn; for a model material that is no error.
    VynGLTextureObject const textures[2] = {VynGLTextureObject{}, flat};
    VynOpenGL::bindMaterial(&material, textures, false);
    VynGLRenderState const& state = VynOpenGL::state;
    ASSERT_EQ(state.texcoordCount, 1u);
    // Layer 0's pair still lies in the vertices at 6 and 7, so layer 1 is read from 8 and the band
    // stays 10. The recorded sections are packed, so section 0 belongs to unit 1; a reader must go
    // through texcoordUnit and not take the index for the unit.
    EXPECT_EQ(state.texcoord[0].offset, 8u);
    EXPECT_EQ(state.texcoordUnit[0], 1u);
    EXPECT_EQ(state.vertex_band, 10u);
    selectUnit(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // With true as the last argument the undrawn layer gets its section as well, so section 0 is
    // back at offset 6.
    VynOpenGL::bindMaterial(&material, textures, true);
    EXPECT_EQ(VynOpenGL::state.texcoordCount, 2u);
    EXPECT_EQ(VynOpenGL::state.texcoord[0].offset, 6u);
}

TEST_F(MaterialBindingTest, DiscardingAMaterialObjectReleasesItsTextures)
{
    // The fixture's own textures are already in the table, so the counts are compared with this
    // one and not with zero.
    unsigned int const before = VynOpenGL::texture_table().count;
    VynGLMaterialObject material(2);
    material.loadDefaults(true, true, true);
    CImage other(2, 2, 3);
    material.textures[0] = VynOpenGL::textureObject(&other, 1, VisualEnum::texNearestLinear);
    // Kept now, since discarding clears the material's textures and the name is needed afterwards
    // to ask the GL about it.
    unsigned int const name = material.textures[0].getHandle();
    VynOpenGL::bindMaterial(material);
    EXPECT_EQ(VynOpenGL::texture_table().count, before + 1);
    VynOpenGL::unbindAll();
    VynOpenGL::discardObject(material);
    EXPECT_EQ(material.textures, nullptr);
    EXPECT_EQ(material.layers, 0u);
    EXPECT_EQ(material.layer, nullptr);
    EXPECT_EQ(VynOpenGL::texture_table().count, before);
    EXPECT_FALSE(glIsTexture(name));
    VynOpenGL::discardObject(material);  // nothing more to release
}

TEST_F(MaterialBindingTest, AMaterialObjectIsValidWhileEachLayerHoldsNoTextureOrALiveOne)
{
    // With no layers there is nothing that could be invalid.
    VynGLMaterialObject const bare(0);
    EXPECT_TRUE(VynOpenGL::isValid(bare));
    VynGLMaterialObject material(2);
    EXPECT_TRUE(VynOpenGL::isValid(material));  // two empty layers
    material.textures[1] = flat;
    EXPECT_TRUE(VynOpenGL::isValid(material));

    // A layer naming a texture the GL does not have spoils the whole material.
    CDataModule<unsigned int> unknown;
    // Larger than either known name, and the assertion below confirms that the GL really has no
    // such texture.
    unknown.ident = flat.getHandle() + cube.getHandle() + 1000;
    ASSERT_FALSE(glIsTexture(unknown.ident));
    material.textures[0].entry = &unknown;
    EXPECT_FALSE(VynOpenGL::isValid(material));
    // unknown is declared after material and so is destroyed first; clearing the layers keeps the
    // material from holding a pointer to it. flat stays with the fixture, which discards it.
    material.textures[0] = VynGLTextureObject{};
    material.textures[1] = VynGLTextureObject{};
}

// Configurations are plain data, so this test opens no window.
TEST(MaterialConfigurationTest, DefaultsCopiesAndResizes)
{
    VynMaterialConfiguration material(2);
    EXPECT_EQ(material.vertex_band, 6u);
    EXPECT_EQ(material.alpha_border, 0.5f);
    material.loadDefaults(false, true, true);
    // Each layer adds a pair to the initial 6: 6 + 2 x 2 = 10.
    EXPECT_EQ(material.vertex_band, 10u);
    EXPECT_EQ(material.layer[0].texcoord.offset, 6u);
    EXPECT_EQ(material.layer[1].texcoord.offset, 8u);
    EXPECT_EQ(material.layer[1].envMode, static_cast<unsigned int>(GL_MODULATE));
    EXPECT_EQ(material.ambient[0], 0.0f);  // colours not asked for
    VynMaterialConfiguration copy(material);
    EXPECT_EQ(copy.layers, 2u);
    // The copy has a layer table of its own, so changing or freeing one does not touch the other.
    EXPECT_NE(copy.layer, material.layer);
    EXPECT_EQ(copy.layer[1].texcoord.offset, 8u);
    // Starting from five layers makes the assignment replace a table of another size.
    VynMaterialConfiguration assigned(5);
    assigned = material;
    EXPECT_EQ(assigned.layers, 2u);
    EXPECT_EQ(assigned.vertex_band, 10u);
    VynMaterialLayer* const table = assigned.layer;
    // An equal count keeps the table; only a different one replaces it, and zero leaves null.
    assigned.resize(2);
    EXPECT_EQ(assigned.layer, table);
    assigned.resize(0);
    EXPECT_EQ(assigned.layer, nullptr);
}

}  // namespace

namespace {

class ModelTextureUploadTest : public TestX11::GLWindowTest {
protected:
    ModelTextureUploadTest() : GLWindowTest(32, 32, "model texture test") {}
};

TEST_F(ModelTextureUploadTest, TheTreesTexturesReachTheRendererThroughTheTable)
{
    CVStructure<CVStdDef> tree;
    ASSERT_TRUE(tree.loadFromFile(GD_RUN_TREE));
    VynTextureTable<VynOpenGL, SVTexture> table;
    SVTexture* bark = tree.materials[0].layers[0].texture;
    ASSERT_NE(bark, nullptr);
    VynGLTextureObject const texture = table.retrieve(bark);
    ASSERT_FALSE(texture.isEmpty());
    EXPECT_EQ(texture.kind, VynGLTextureObject::kind2D);
    EXPECT_EQ(bark->tableLink, &table);
    // One 128 x 128 image of 3 bytes a pixel, 49152 bytes in all.
    EXPECT_EQ(VynOpenGL::resolveObjectSize(texture), 128u * 128u * 3u);
    // Each retrieve adds a reference and must be matched by a discard. The count goes 1, 2, 1, 0,
    // and the last discard removes the entry and clears the texture's link to it.
    table.retrieve(bark);
    EXPECT_EQ(table.references(bark), 2);
    table.discard(bark);
    table.discard(bark);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(bark->link, nullptr);
}

}  // namespace

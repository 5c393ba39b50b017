// Binding model materials on the fake driver: which layers read texture
// coordinates from the vertex, where, and the stride that holds them.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "engine_fixture.h"
#include "include/io/data_table.h"
#include "include/structure/model_material.h"
#include "include/structure/model_texture.h"
#include "include/vyn/vyn_opengl.h"

namespace {

// SetUp prepares a plane texture, a six-faced sky and one texture object that has an entry. The
// tests describe a material by its layer kinds, and expectCoordinates binds it and compares the
// shared render state with the expected arrays.
class ModelMaterialTest : public EngineTest {
protected:
    // A layer is empty when its texture object has no entry; the material itself still names a
    // texture and says whether it is a cube.
    enum eLayer { planeLayer, emptyPlaneLayer, emptyCubeLayer };

    struct Coordinates {
        unsigned int offset;
        unsigned int unit;
    };

    void SetUp() override
    {
        EngineTest::SetUp();
        // Set before the context opens, and enough for the three layers of the longest material
        // here.
        gl.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        openContext();
        std::vector<unsigned char> const record(16, 0);
        plane.appendFace(record.data(), 16);
        for (int f = 0; f < 6; ++f)
            sky.appendFace(record.data(), 16);
        planeEntry.ident = 5;
        planeTexture.entry = &planeEntry;
    }

    // Binds a material of these layers, empty ones kept, and expects these
    // coordinate arrays, every one of them inside the vertex.
    void expectCoordinates(std::vector<eLayer> const& kinds, std::vector<Coordinates> const& expected,
                           unsigned int band, char const* what)
    {
        CVMaterialInfo<CVStdDef> material;
        material.resize(static_cast<unsigned int>(kinds.size()));
        std::vector<VynGLTextureObject> textures(kinds.size());
        for (unsigned int i = 0; i < kinds.size(); ++i) {
            SVLayer& layer = material.layers[i];
            layer.texture = kinds[i] == emptyCubeLayer ? &sky : &plane;
            layer.cube = kinds[i] == emptyCubeLayer;
            if (kinds[i] == planeLayer)
                textures[i] = planeTexture;
        }
        VynOpenGL::bindMaterial(&material, textures.data(), true);

        VynGLRenderState const& state = VynOpenGL::state;
        EXPECT_EQ(state.vertex_band, band) << what;
        // Empty layers count here too, so this can exceed texcoordCount.
        EXPECT_EQ(state.layerCount, kinds.size()) << what;
        ASSERT_EQ(state.texcoordCount, expected.size()) << what;
        for (unsigned int i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(state.texcoord[i].offset, expected[i].offset) << what << ", entry " << i;
            EXPECT_EQ(state.texcoord[i].count, 2u) << what << ", entry " << i;
            EXPECT_EQ(state.texcoordUnit[i], expected[i].unit) << what << ", entry " << i;
            // A pair at offset 8 needs a stride of at least 10; a smaller one would let it run
            // into the next vertex.
            EXPECT_LE(state.texcoord[i].offset + state.texcoord[i].count, state.vertex_band) << what << ", entry " << i;
        }
    }

    SVTexture plane;
    SVTexture sky;
    CDataModule<unsigned int> planeEntry;
    VynGLTextureObject planeTexture;
};

TEST_F(ModelMaterialTest, AKeptCubeLayerWithoutItsTextureReadsNoCoordinates)
{
    // The vertex takes 6 before any coordinates, and a plane layer adds 2 while an empty cube
    // layer adds none. The offset grows with the plane layers but the unit follows the layer's
    // position: plane, cube, plane gives offsets 6 and 8 on units 0 and 2, and a stride of 10.
    expectCoordinates({planeLayer, emptyCubeLayer}, {{6, 0}}, 8, "cube layer last");
    expectCoordinates({emptyCubeLayer, planeLayer}, {{6, 1}}, 8, "cube layer first");
    expectCoordinates({emptyCubeLayer}, {}, 6, "cube layer alone");
    expectCoordinates({planeLayer, emptyCubeLayer, planeLayer}, {{6, 0}, {8, 2}}, 10, "cube layer between");
}

TEST_F(ModelMaterialTest, AKeptPlaneLayerWithoutItsTextureKeepsItsCoordinates)
{
    // Unlike the cube, an empty plane layer keeps its pair, so both orders give 6 + 2 + 2 = 10.
    expectCoordinates({emptyPlaneLayer, planeLayer}, {{6, 0}, {8, 1}}, 10, "empty plane layer first");
    expectCoordinates({planeLayer, emptyPlaneLayer}, {{6, 0}, {8, 1}}, 10, "empty plane layer last");
}

}  // namespace

// Our tree drawn through the scenery with the real renderer (Xvfb): trunk and
// leaves where the placement puts them, nothing of an instance out of view,
// and a trunk whose texture is missing from the file drawn untextured.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_scenery.h"
#include "tests/support/gl_window_test.h"
#include "tests/support/scratch_folder.h"
#include "tools/tree_content.h"

namespace {

// Renders a tree into a small window with the real GL renderer and judges the result by the
// colours read back. The set-up loads the renderer and the tree, fixes the camera and creates the
// scenery; a test embeds instances, calls frame() to draw and read the pixels, and counts those
// that pass a colour test within a rectangle. Rows count from the bottom, as glReadPixels delivers
// them, so larger y is higher in the picture.
constexpr int side = 128;

using Scenery = VynScenery<CVStdDef, VynOpenGL>;

struct Pixels {
    std::vector<unsigned char> rgba = std::vector<unsigned char>(side * side * 4);

    // Four bytes a pixel, row after row: x = 2, y = 1 starts at byte (128 + 2) * 4 = 520.
    unsigned char const* at(int x, int y) const { return rgba.data() + (y * side + x) * 4; }

    // Pixels in the rows and columns given that pass the test.
    template <class Test>
    int count(int x0, int x1, int y0, int y1, Test test) const
    {
        int n = 0;
        // The upper bounds are left out, so 0 to side covers a whole row or column.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

bool bark(unsigned char const* p)
{
    // Red must lead blue by more than 20, so the black background and a white, untextured trunk
    // both fail.
    return p[0] > 40 && p[0] > p[2] + 20 && p[0] >= p[1];
}

bool leaf(unsigned char const* p)
{
    // Green must be strictly the largest, which rules out grey and white.
    return p[1] > 40 && p[1] > p[0] && p[1] > p[2];
}

class TreeSceneryTest : public TestX11::GLWindowTest {
protected:
    TreeSceneryTest() : GLWindowTest(side, side, "tree scenery test") {}

    void setUpWithContext() override
    {
        loadRenderer(VynExtensionGroup::MULTITEXTURE | VynExtensionGroup::VERTEX_BUFFER_OBJECT);
        ASSERT_TRUE(tree.loadFromFile(GD_RUN_FOLDER "/tree.cgs"));
        // The eye 20 units in front of the tree's middle, looking at it.
        camera.make(1.0f, 1.0, 1000.0, 60);
        camera.locate(0, 7, 20);
        glViewport(0, 0, side, side);
        // Lighting would shade the colours that the pixel tests rely on.
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        // Trunk and leaves are in different batches; the depth test makes the nearer one win
        // whatever the order of drawing.
        glEnable(GL_DEPTH_TEST);
        VynOpenGL::loadProjection(camera.projection);
        VynOpenGL::loadModelview(camera.modelview);
        scenery = std::make_unique<Scenery>();
    }

    void tearDownWithContext() override
    {
        // The scenery goes first, while the GL context is current and the instances it refers to
        // still exist.
        scenery.reset();
        instances.clear();
        // This state is static and would otherwise carry over into the next test, describing
        // bindings that no longer hold.
        VynOpenGL::state = VynGLRenderState{};
        VynOpenGLPointer::reset();
    }

    CVStructureInstance<CVStdDef>& instance(double x, double z)
    {
        instances.emplace_back(tree.createInstance());
        // Only x and z are written; the rest of the matrix stays as createInstance left it.
        double* p = instances.back()->placement;
        p[12] = x;
        p[14] = z;
        instances.back()->update();
        return *instances.back();
    }

    Pixels frame()
    {
        // Cleared to black, so a pixel with a colour sum above 0 was drawn by the scenery.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scenery->render(camera, 1000.0f);
        Pixels pixels;
        glFinish();
        // A row is 128 * 4 = 512 bytes, a multiple of GL's default pack alignment of 4, so no
        // padding is written between rows.
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
        return pixels;
    }

    CVStructure<CVStdDef> tree;
    std::vector<std::unique_ptr<CVStructureInstance<CVStdDef>>> instances;
    VynCamera<float> camera;
    // Declared last and so destroyed first, before the instances and the tree.
    std::unique_ptr<Scenery> scenery;
};

TEST_F(TreeSceneryTest, TrunkBelowLeavesWhereThePlacementPutsThem)
{
    scenery->embed(&instance(0, 0), structureDistance);
    const Pixels pixels = frame();
    // The trunk stands in the middle column from the ground up; the crown above it.
    const int centre = side / 2;
    // The eye is at height 7 and looks level, so row 64 shows that height. Rows 32 to 55 lie below
    // it on the trunk, and columns 58 to 69 are the middle of the picture.
    EXPECT_GT(pixels.count(centre - 6, centre + 6, side / 4, side / 2 - 8, bark), 20) << "no trunk";
    EXPECT_GT(pixels.count(0, side, side / 2 + 8, side, leaf), 100) << "no leaves";
    EXPECT_EQ(pixels.count(0, side / 8, 0, side / 8, [](unsigned char const* p) { return p[0] + p[1] + p[2] > 0; }), 0)
        << "the corner stays empty";
}

TEST_F(TreeSceneryTest, AnInstanceOutOfViewIsNotDrawn)
{
    scenery->embed(&instance(0, 0), structureDistance);
    const Pixels alone = frame();
    auto& aside = instance(-200, 0);
    scenery->embed(&aside, structureDistance);
    const Pixels both = frame();
    // The frames must agree byte for byte: the second tree may not change a single pixel.
    EXPECT_EQ(both.rgba, alone.rgba);
    auto trunk = scenery->objectEntities.find(aside.objectInstances[0].absoluteSystem);
    ASSERT_NE(trunk, scenery->objectEntities.end());
    // GL would clip the tree anyway; this shows that the scenery itself decided not to draw it.
    EXPECT_FALSE(trunk->second->visible);

    // Moved into view, the same instance shows.
    aside.placement[12] = 8;
    aside.update();
    const Pixels moved = frame();
    EXPECT_GT(moved.count(side / 2 + 10, side, 0, side, leaf), 50);
}

TEST_F(TreeSceneryTest, ALayerWithoutItsTextureDrawsUntextured)
{
    ModelWriter::SModel model = TreeContent::tree();
    // The name matches no texture in the saved model, so loading succeeds and leaves the layer's
    // texture null.
    model.materials[0].layers[0].texture = "nothing";  // the bark's
    TestSupport::ScratchFolder const scratch;
    std::string const file = scratch.path("untextured.cgs");
    ASSERT_TRUE(ModelWriter::save(model, file.c_str()));
    // Loads over the tree from the set-up, before any instance of it is made or embedded.
    ASSERT_TRUE(tree.loadFromFile(file.c_str()));
    ASSERT_EQ(tree.materials[0].layers[0].texture, nullptr);

    scenery->embed(&instance(0, 0), structureDistance);
    const Pixels pixels = frame();
    const int centre = side / 2;
    auto const plain = [](unsigned char const* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    EXPECT_GT(pixels.count(centre - 6, centre + 6, side / 4, side / 2 - 8, plain), 20) << "no plain trunk";
    // Plain pixels have red close to blue and fail the bark test, so a count above 0 would mean
    // that a bark texture was still in use.
    EXPECT_EQ(pixels.count(0, side, 0, side, bark), 0) << "bark without its texture";
    EXPECT_GT(pixels.count(0, side, side / 2 + 8, side, leaf), 100) << "no leaves";
}

}  // namespace

// Occlusion queries and the state report against a real GL context (Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/vyn/vyn_frame_state.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_query.h"
#include "include/vyn/vyn_state_report.h"
#include "include/vyn/vyn_texture.h"
#include "platform/x11/x11_system.h"
#include "tests/support/gl_window_test.h"
#include "tests/support/expect_exception.h"

using namespace Platform;

namespace {

// Runs the renderer's static calls in a 64 by 64 window and checks the results against what GL
// itself reports. The tests cover occlusion queries, buffer handles, matrix loading, the end of a
// multitextured pass and the text reports on state and extensions. Set-up loads the extension
// entry points first, and tests that need an optional one skip when it is absent. The renderer's
// bookkeeping sits in the static VynOpenGL::state, which is shared between tests, so what one test
// changes there must be put back.
class RendererGLTest : public TestX11::GLWindowTest {
protected:
    RendererGLTest() : GLWindowTest(64, 64, "renderer test") {}

    void setUpWithContext() override
    {
        // The extension registry is set up with the window before init asks for groups. The tests
        // check the pointers in VynOpenGLPointer for null before using optional calls.
        vynExtension.initialize(window);
        vynExtension.init(VynExtensionGroup::MULTITEXTURE | VynExtensionGroup::OCCLUSION_QUERY |
                          VynExtensionGroup::VERTEX_BUFFER_OBJECT);
        glViewport(0, 0, 64, 64);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // An ASSERT that fails between queryBegin and queryEnd leaves the test early. Clearing the
    // flag keeps query mode from leaking into the next test.
    void tearDownWithContext() override { VynOpenGL::state.queryMode = false; }
};

TEST_F(RendererGLTest, QuerySeesVisibleAndHiddenQuads)
{
    if (!vynExtension.available("GL_ARB_occlusion_query"))
        GTEST_SKIP() << "no occlusion queries";
    // A quarter of the window, front and back face both drawn.
    const float low[3] = {-1.0f, -1.0f, 0.5f}, high[3] = {0.0f, 0.0f, 0.5f};
    // Both corners have z = 0.5, so the box is flat. With identity matrices it covers x and y from
    // -1 to 0, which is 32 by 32 of the 64 by 64 pixels.
    VynGLQueryObject box = VynOpenGL::queryObject(low, high);
    ASSERT_FALSE(box.isEmpty());

    // An occluder nearer than the box over the window's right half only.
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    // x = -0.5 falls on column (-0.5 + 1) / 2 * 64 = 16, so columns 16 to 63 are covered. z = -0.5
    // gives depth 0.25, nearer than the box at 0.75.
    glVertex3f(-0.5f, -1.0f, -0.5f);
    glVertex3f(1.0f, -1.0f, -0.5f);
    glVertex3f(1.0f, 1.0f, -0.5f);
    glVertex3f(-0.5f, 1.0f, -0.5f);
    glEnd();

    // With false the occluder makes no difference: the whole 32 by 32 area counts, once for the
    // front and once for the back face, 2048 samples in all.
    ASSERT_TRUE(VynOpenGL::queryBegin(false));
    VynOpenGL::castQuery(box);
    VynOpenGL::queryEnd();
    EXPECT_EQ(VynOpenGL::resolveObjectSize(box), 2u * 32u * 32u);
    EXPECT_TRUE(VynOpenGL::isValid(box));

    // With true the depth buffer counts. Columns 0 to 15 of the box stay clear of the occluder,
    // which leaves 16 * 32 pixels for each of the two faces, or 1024.
    ASSERT_TRUE(VynOpenGL::queryBegin(true));
    VynOpenGL::castQuery(box);
    VynOpenGL::queryEnd();
    EXPECT_EQ(VynOpenGL::getContent(box), 2u * 16u * 32u);  // the left half of the quarter shows

    VynGLQueryObject hidden = VynOpenGL::queryObject();
    // The first point has depth 0.95 behind the occluder's 0.25 and yields no sample. The second,
    // at column 8, lies left of the occluder as well as nearer, and yields one.
    const float behind[3] = {0.5f, 0.5f, 0.9f}, inFront[3] = {-0.75f, 0.5f, -0.9f};
    ASSERT_TRUE(VynOpenGL::queryBegin(true));
    VynOpenGL::castPointQuery(hidden, behind);
    VynOpenGL::queryEnd();
    EXPECT_EQ(VynOpenGL::resolveObjectSize(hidden), 0u);
    ASSERT_TRUE(VynOpenGL::queryBegin(true));
    VynOpenGL::castPointQuery(hidden, inFront);
    VynOpenGL::queryEnd();
    EXPECT_EQ(VynOpenGL::resolveObjectSize(hidden), 1u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));  // the attributes came back

    // queryEnd has closed the last query pass, so a cast now must throw rather than draw.
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::castPointQuery(hidden, behind); },
                                 "trying to cast query outside query-mode"));
    VynOpenGL::discardObject(box);
    VynOpenGL::discardObject(hidden);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(hidden.isEmpty());
}

TEST_F(RendererGLTest, BufferHandlesAreReleasedOnce)
{
    if (!VynOpenGLPointer::glGenBuffers)
        GTEST_SKIP() << "no buffer objects";
    VynGLVertexObject vertices;
    VynGLIndexObject indices;
    // An empty handle is valid but has nothing to release, hence true here and false from
    // discardObject.
    EXPECT_TRUE(VynOpenGL::isValid(vertices));
    EXPECT_FALSE(VynOpenGL::discardObject(vertices));
    VynOpenGLPointer::glGenBuffers(1, &vertices.glName);
    VynOpenGLPointer::glGenBuffers(1, &indices.glName);
    // glGenBuffers just reserves names; a name becomes a buffer object when it is first bound.
    // Both are therefore bound once, then unbound, before their validity is checked.
    VynOpenGLPointer::glBindBuffer(GL_ARRAY_BUFFER, vertices.glName);
    VynOpenGLPointer::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.glName);
    VynOpenGLPointer::glBindBuffer(GL_ARRAY_BUFFER, 0);
    VynOpenGLPointer::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    EXPECT_TRUE(VynOpenGL::isValid(vertices));
    EXPECT_TRUE(VynOpenGL::isValid(indices));
    // The copy carries the same buffer name and takes no share in its ownership, so discarding the
    // original leaves it naming nothing.
    const VynGLVertexObject copy = vertices;
    EXPECT_TRUE(VynOpenGL::discardObject(vertices));
    EXPECT_TRUE(vertices.isEmpty());
    EXPECT_FALSE(VynOpenGL::isValid(copy));  // a copy names the deleted buffer
    EXPECT_TRUE(VynOpenGL::discardObject(indices));
    // The first discard emptied the handle, so a repeat finds nothing to delete and returns false.
    EXPECT_FALSE(VynOpenGL::discardObject(indices));
}

TEST_F(RendererGLTest, MatricesFromViews)
{
    // Column-major order puts the translation 1, 2, 3 in elements 12 to 14. The differing values
    // on the diagonal would reveal a transposed or partly loaded matrix.
    const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    VynOpenGL::loadProjection(projection);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Loading a projection must hand back modelview mode, or matrix calls that follow would change
    // the projection.
    EXPECT_EQ(mode, GL_MODELVIEW);
    float read[16];
    glGetFloatv(GL_PROJECTION_MATRIX, read);
    EXPECT_EQ(std::vector<float>(read, read + 16), std::vector<float>(projection, projection + 16));

    const double placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // The modelview starts as identity, so the translation 5, 6, 7 shows up unchanged in elements
    // 12 to 14. exitSubSystem then brings the earlier matrix back, so the two calls must come in
    // pairs.
    VynOpenGL::enterSubSystem(placed);
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    EXPECT_FLOAT_EQ(read[12], 5.0f);
    EXPECT_FLOAT_EQ(read[14], 7.0f);
    VynOpenGL::exitSubSystem();
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    EXPECT_FLOAT_EQ(read[12], 0.0f);
    EXPECT_EQ(glType<float>(), unsigned(GL_FLOAT));
}

TEST_F(RendererGLTest, UnbindAllEndsATwoLayerPass)
{
    if (!VynOpenGLPointer::glActiveTexture)
        GTEST_SKIP() << "no multitexturing";
    for (unsigned int unit = 0; unit < 2; ++unit) {
        VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
        glMatrixMode(GL_TEXTURE);
        // The scale makes element 0 of the texture matrix 2, so reading 1 afterwards shows a real
        // reset on that unit.
        glScalef(2.0f, 2.0f, 2.0f);
        glMatrixMode(GL_MODELVIEW);
        // The test fills in the bookkeeping by hand, here and in layerCount, as if a two-layer
        // pass had just been drawn; unbindAll must clear both GL's state and these records.
        VynOpenGL::state.textureMatrix[unit] = 2;
    }
    VynOpenGL::state.layerCount = 2;
    VynOpenGL::unbindAll();
    for (unsigned int unit = 0; unit < 2; ++unit) {
        VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        float matrix[16];
        glGetFloatv(GL_TEXTURE_MATRIX, matrix);
        EXPECT_FLOAT_EQ(matrix[0], 1.0f) << unit;
        EXPECT_EQ(VynOpenGL::state.textureMatrix[unit], 0u);
    }
    // The loop leaves unit 1 active, so unit 0 is selected again for the calls that follow.
    VynOpenGLPointer::glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(VynOpenGL::state.layerCount, 0u);
    // unbindAll leaves blending switched on, though nothing in this test enabled it.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(VynOpenGL::useTexture(VynGLTextureObject{}, false));  // allowed again
}

TEST_F(RendererGLTest, StateReport)
{
    // Each switch named in the expected text is set here, so the report doesn't depend on
    // defaults. Lighting alone is on, to show both words.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_LIGHTING);
    const float vertices[8] = {};
    glVertexPointer(2, GL_FLOAT, 8, vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, nullptr);

    const int units = vynExtension.registry().maxTextureUnits;
    const std::string report = VynOpenGL::renderState().c_str();
    char address[32];
    // The width of 8 is a minimum: short addresses are padded with zeros and longer 64-bit ones
    // are written in full.
    std::snprintf(address, sizeof address, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(vertices)));
    const std::string fixed = "OpenGL state:\n AlphaTest: disabled\n DepthTest: disabled\n FaceCull: disabled\n"
                              " Lighting: enabled\n Blend: disabled\n VertexArray: (num: 2; stride: 8; type: GL_FLOAT; pntr: 0x" +
                              std::string(address) + ")\n ColorArray: disabled\n"
                              " NormalArray: (num: 3; stride: 0; type: GL_FLOAT; pntr: 0x00000000)\n";
    // The comparison stops at the fixed part because the text after it depends on the number of
    // texture units.
    EXPECT_EQ(report.substr(0, fixed.size()), fixed);
    if (VynOpenGLPointer::glActiveTexture) {
        ASSERT_GT(units, 0);
        EXPECT_NE(report.find("  Layer 0\n   Texture: disabled\n   CoordArray: disabled\n"), std::string::npos);
        // Layers count from 0, so with 4 units Layer 3 appears and Layer 4 doesn't. The newline in
        // the pattern keeps Layer 1 from matching Layer 10.
        EXPECT_NE(report.find("  Layer " + std::to_string(units - 1) + "\n"), std::string::npos);
        EXPECT_EQ(report.find("  Layer " + std::to_string(units) + "\n"), std::string::npos);
    }
    // The vertex pointer refers to a local array, so the array is switched off before that storage
    // goes away.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

TEST_F(RendererGLTest, ArraysWritePointersWithEightDigitsAtLeast)
{
    const float colours[4] = {};
    char full[32];
    std::snprintf(full, sizeof full, "%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(colours)));
    ASSERT_GT(std::string(full).size(), 8u);  // a 64-bit address
    struct Case {
        void const* pointer;
        std::string digits;
    };
    // The cases are null, a short value that needs padding, one of exactly eight digits with its
    // top bit set, and a longer real address. Sign extension of the third would show as leading
    // Fs.
    const Case cases[] = {{nullptr, "00000000"},
                          {reinterpret_cast<void const*>(0xABC), "00000ABC"},
                          {reinterpret_cast<void const*>(0x89ABCDEF), "89ABCDEF"},
                          {colours, full}};
    glEnableClientState(GL_COLOR_ARRAY);
    for (const Case& c : cases) {
        // GL merely stores the pointer here. Nothing is drawn, so the made-up addresses are never
        // read.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, c.pointer);
        EXPECT_EQ(std::string(resolveArray(GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_TYPE,
                                           GL_COLOR_ARRAY_POINTER)
                                  .c_str()),
                  "(num: 4; stride: 0; type: GL_UNSIGNED_BYTE; pntr: 0x" + c.digits + ")");
    }
    glDisableClientState(GL_COLOR_ARRAY);
}

TEST_F(RendererGLTest, ExtensionListsNameThePresentExtensions)
{
    VynExtCont const& present = vynExtension.registry().glExtensions;
    // Without this check an empty list would let the loop pass with nothing compared.
    ASSERT_GT(present.count(), 0u);
    const std::string wrapped = present.listExtensions(" ", 60).c_str();
    const std::string columns = present.listColumns(" ", 3).c_str();
    for (unsigned int i = 0; i < present.count(); ++i) {
        // The search proves that each name is present somewhere in the text, not its order or
        // layout.
        EXPECT_NE(wrapped.find(present[i].c_str()), std::string::npos);
        EXPECT_NE(columns.find(present[i].c_str()), std::string::npos);
    }
}

}  // namespace

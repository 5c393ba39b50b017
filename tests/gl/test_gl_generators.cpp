// The primitives' display lists against a real GL context (Xvfb): each list,
// lit and textured, draws the same pixels as a list of the captured geometry
// sent call by call, so the GL emitter sends what the shapes describe.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <vector>

#include "include/image/primitive_shapes.h"
#include "include/vyn/gl_generators.h"
#include "tests/support/gl_window_test.h"

namespace {

using namespace PrimitiveShapes;

// Compares display lists pixel by pixel with the geometry they should hold. cases() pairs a
// generator with the shape function of the same primitive; the main test calls the generator's
// list and reads the pixels, then captures the shape, draws it through replay() and reads again.
// view() has to come before each of the two drawings, because it clears the buffers and resets the
// matrices and current attributes. The other tests cover the sky box's second list, side effects
// of compiling and the direction of normals.
constexpr int generatorSide = 64;

// compile returns the name of a new display list, which the test deletes; shape sends the same
// primitive to an emitter. Both need the same arguments, or the pixels differ through no fault of
// the generator.
struct Case {
    char const* name;
    std::function<unsigned int()> compile;
    std::function<void(CPrimitiveEmitter&)> shape;
    float extent;  // the view spans -extent .. extent
};

double heights[3 * 4] = {0, 0.5, 0.2, 0.1, 0.4, 0.9, 0.3, 0.6, 0.2, 0.1, 0.8, 0.4};

std::vector<Case> const& cases()
{
    static std::vector<Case> const all = {
        {"sky box sides", [] { return gl_SkyBox(); }, skyBoxSides, 1.5f},
        {"texture cube", [] { return gl_TextureCube(1.5f); }, [](auto& e) { textureCube(e, 1.5f); }, 1.5f},
        {"cube", [] { return gl_Cube(1.5f); }, [](auto& e) { cube(e, 1.5f); }, 1.5f},
        {"cross", [] { return gl_Cross(1); }, [](auto& e) { cross(e, 1); }, 1.2f},
        {"simple cross", [] { return gl_SimpleCross(2); }, [](auto& e) { simpleCross(e, 2); }, 1.2f},
        {"grid", [] { return gl_Grid(4, 2, 4); }, [](auto& e) { grid(e, 4, 2, 4); }, 3},
        {"grid system", [] { return gl_GridSystem(4, 2, 4); }, [](auto& e) { gridSystem(e, 4, 2, 4); }, 3},
        {"ground", [] { return gl_Ground(heights, 3, 4, -1, -1, 1, 1); },
         [](auto& e) { ground(e, heights, 3, 4, -1, -1, 1, 1); }, 1.5f},
        {"circle", [] { return gl_Circle(1, 12, 1); }, [](auto& e) { circle(e, 1, 12, 1); }, 1.2f},
        {"filled circle", [] { return gl_FilledCircle(1, 12); }, [](auto& e) { filledCircle(e, 1, 12); }, 1.2f},
        {"cylinder", [] { return gl_Cylinder(-1, 1, 0.8f, 10); }, [](auto& e) { cylinder(e, -1, 1, 0.8f, 10); }, 1.5f},
        {"cylinder side", [] { return gl_CylinderSide(0.8f, -1, 1, 10); },
         [](auto& e) { cylinderSide(e, 0.8f, -1, 1, 10); }, 1.5f},
        {"cone segment", [] { return gl_ConeSegment(0.4f, 0.2f, 1.2f, 0, 0.6f, 8); },
         [](auto& e) { coneSegment(e, 0.4f, 0.2f, 1.2f, 0, 0.6f, 8); }, 1.5f},
        {"arrow", [] { return gl_Arrow(1, 0.3f, 8, 0); }, [](auto& e) { arrow(e, 1, 0.3f, 8, 0); }, 1.2f},
        {"wire octahedron", [] { return gl_WireEightSided(1); }, [](auto& e) { wireEightSided(e, 1); }, 1.2f},
        {"wire box", [] { return gl_WireBox(1.5f); }, [](auto& e) { wireBox(e, 1.5f); }, 1.5f},
        {"massive depth arrow", [] { return gl_MassiveDepthArrow(0.1f, 1.5f); },
         [](auto& e) { massiveDepthArrow(e, 0.1f, 1.5f); }, 1.6f},
        {"wired depth arrow", [] { return gl_WiredDepthArrow(0.1f, 1.5f); },
         [](auto& e) { wiredDepthArrow(e, 0.1f, 1.5f); }, 1.6f},
        {"capped cursor", [] { return gl_CappedCursor(1, 0.4f); }, [](auto& e) { cappedCursor(e, 1, 0.4f); }, 1.6f},
        {"geo sphere", [] { return gl_GeoSphere(1, 16); }, [](auto& e) { geoSphere(e, 1, 16); }, 1.2f},
        {"sphere side", [] { return gl_SphereSide(1, 4); }, [](auto& e) { sphereSide(e, 1, 4); }, 1.2f},
        {"sphere", [] { return gl_Sphere(1, 5); }, [](auto& e) { sphere(e, 1, 5); }, 1.2f},
        {"cube-coordinate sphere", [] { return gl_CubeCoordSphere(1, 5); },
         [](auto& e) { cubeCoordSphere(e, 1, 5); }, 1.2f},
        {"texture sphere", [] { return gl_TextureSphere(1, 5); }, [](auto& e) { textureSphere(e, 1, 5); }, 1.2f},
        {"hull", [] { return gl_GeoHull(1, 75); }, [](auto& e) { geoHull(e, 1, 75); }, 1.2f},
    };
    return all;
}

// The capture sent again call by call, with the GL's own modes, into a list
// of its own: the GL may split quads that are not flat differently in lists
// and in immediate mode, so the two sides compare lists.
void replay(CPrimitiveCapture const& c)
{
    GLuint const list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    // Indexed by p.kind, so the order here has to follow the numbering of the kinds in the
    // capture.
    GLenum const modes[] = {GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_POLYGON};
    for (CPrimitiveCapture::Primitive const& p : c.primitives) {
        glBegin(modes[p.kind]);
        for (CPrimitiveCapture::Vertex const& v : p.vertices) {
            // Without captured normals none is sent, and the (0, 0, 1) set by view() lights the
            // shape, as it does for a list that holds no normals.
            if (c.normalCalls)
                glNormal3fv(v.normal);
            if (v.texCoordSize == 2)
                glTexCoord2fv(v.texCoord);
            else if (v.texCoordSize == 3)
                glTexCoord3fv(v.texCoord);
            // The capture holds doubles; positions not marked precise are narrowed to float, so
            // the replay sends them with float precision.
            if (v.positionSize == 2)
                glVertex2d(v.position[0], v.position[1]);
            else if (v.precise)
                glVertex3dv(v.position);
            else
                glVertex3f(static_cast<float>(v.position[0]), static_cast<float>(v.position[1]),
                           static_cast<float>(v.position[2]));
        }
        glEnd();
    }
    glEndList();
    glCallList(list);
    glDeleteLists(list, 1);
}

class GLGenerators : public TestX11::GLWindowTest {
protected:
    GLGenerators() : GLWindowTest(generatorSide, generatorSide, "primitives test") {}

    void setUpWithContext() override
    {
        glViewport(0, 0, generatorSide, generatorSide);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        // One light towards the viewer, so normals change the shading, and a
        // texture of four texels, so texture coordinates change it too.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        float const towardsViewer[4] = {0.3f, 0.4f, 1, 0};
        // With w = 0 this is a direction. GL transforms it by the modelview current at this call,
        // so the turns view() makes later do not move the light along with the shape.
        glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
        unsigned char const texels[] = {255, 64, 64, 255, 64, 255, 64, 255, 64, 64, 255, 255, 255, 255, 255, 255};
        texture = nearestTexture(2, 2, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Multiplies the lit colour by the texel, so a wrong normal and a wrong texture coordinate
        // can both show in a pixel.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
    }
    void tearDownWithContext() override
    {
        if (texture)
            glDeleteTextures(1, &texture);
    }

    // A view of -extent .. extent, turned so that three sides of a solid
    // show; the current normal and texture coordinate reset as for a list
    // called at any time.
    static void view(float extent)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The depth range is four times the extent so that turning cuts nothing off: a corner at
        // (e, e, e) stays about 1.73 e from the centre at whatever angle.
        glOrtho(-extent, extent, -extent, extent, -4 * extent, 4 * extent);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(25, 1, 0, 0);
        glRotatef(-35, 0, 1, 0);
        glNormal3f(0, 0, 1);
        glTexCoord4f(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static std::vector<unsigned char> pixels()
    {
        glFinish();
        // 64 * 64 * 4 = 16384 bytes, bottom row first. A row of 256 bytes is a multiple of four,
        // so the default pack alignment adds no padding.
        std::vector<unsigned char> out(generatorSide * generatorSide * 4);
        glReadPixels(0, 0, generatorSide, generatorSide, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // Counts the pixels with some red, green or blue. Alpha is left out because the clear sets it
    // to 1 everywhere; a surface shaded fully black is not counted either.
    static unsigned drawn(std::vector<unsigned char> const& image)
    {
        unsigned count = 0;
        for (size_t i = 0; i < image.size(); i += 4)
            count += image[i] || image[i + 1] || image[i + 2];
        return count;
    }

    GLuint texture = 0;
};

TEST_F(GLGenerators, EachListDrawsItsCapturedGeometry)
{
    for (Case const& c : cases()) {
        unsigned int const list = c.compile();
        ASSERT_NE(list, 0u) << c.name;
        EXPECT_TRUE(glIsList(list)) << c.name;
        view(c.extent);
        glCallList(list);
        std::vector<unsigned char> const fromList = pixels();

        CPrimitiveCapture captured;
        c.shape(captured);
        view(c.extent);
        replay(captured);
        std::vector<unsigned char> const fromCapture = pixels();

        // Two empty images would be equal too, so the list has to leave more than 20 pixels.
        EXPECT_GT(drawn(fromList), 20u) << c.name << " draws something";
        EXPECT_TRUE(fromList == fromCapture) << c.name << ": " << drawn(fromList) << " and " << drawn(fromCapture)
                                             << " pixels drawn";
        glDeleteLists(list, 1);
        // glGetError clears the flag it returns, so asking in each round ties an error to the
        // case's name.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

// gl_SkyBox returns the first of two consecutive names: the sides in list, the top in list + 1.
// Hence two lists are deleted at the end.
TEST_F(GLGenerators, SkyBoxHasItsTopInTheNextList)
{
    unsigned int const list = gl_SkyBox();
    ASSERT_TRUE(glIsList(list));
    ASSERT_TRUE(glIsList(list + 1));
    glDisable(GL_DEPTH_TEST);
    view(1.5f);
    glCallList(list + 1);
    std::vector<unsigned char> const fromList = pixels();
    CPrimitiveCapture top;
    skyBoxTop(top);
    view(1.5f);
    replay(top);
    EXPECT_GT(drawn(fromList), 20u);
    EXPECT_TRUE(fromList == pixels());
    glDeleteLists(list, 2);
}

TEST_F(GLGenerators, CompilingDrawsNothingAndLeavesTheMatrixStack)
{
    // Clears the window to black, so that anything drawn while compiling is counted at the end,
    // and loads a turned modelview, so that a generator resetting the matrix is noticed.
    view(1.2f);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    unsigned int const cross = gl_Cross(1);
    unsigned int const sphere = gl_Sphere(1, 5);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    // Compared exactly: a push and pop brings back the same values, while undoing a turn with the
    // opposite turn could leave rounding errors.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(drawn(pixels()), 0u);
    glDeleteLists(cross, 1);
    glDeleteLists(sphere, 1);
}

TEST_F(GLGenerators, SphereNormalsFaceOutwards)
{
    // Lit from the viewer: the centre of the disc is bright, its rim dark.
    glDisable(GL_TEXTURE_2D);
    float const straightOn[4] = {0, 0, 1, 0};
    unsigned int const list = gl_GeoHull(1, 75);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.2, 1.2, -1.2, 1.2, -4, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Sent while the modelview is the identity, so the light shines straight along the view.
    glLightfv(GL_LIGHT0, GL_POSITION, straightOn);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(list);
    std::vector<unsigned char> const image = pixels();
    auto const red = [&](int x, int y) { return image[(y * generatorSide + x) * 4]; };
    // Normals turned inwards would point away from the light, which clamps the diffuse part to
    // zero and leaves the centre dark.
    EXPECT_GT(red(generatorSide / 2, generatorSide / 2), 150);
    // 2.4 units span 64 pixels, so a radius of 1 is about 26.7 pixels. The centre of pixel 57 lies
    // 25.5 from the middle, 25.5 / 26.7 = 0.96, where an outward normal has z = 0.29 or so: well
    // under half the diffuse light of the centre.
    EXPECT_LT(red(generatorSide / 2 + 25, generatorSide / 2), red(generatorSide / 2, generatorSide / 2) / 2);
    // About 43 pixels from the middle, outside the disc, so the clear colour remains.
    EXPECT_EQ(red(1, 1), 0);
    glDeleteLists(list, 1);
}

}  // namespace

// A window of 64 x 64 pixels showing the unit square, with the renderer's
// extension groups loaded as a test asks (all it uses by default).
#pragma once

#include <GL/gl.h>

#include <array>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "tests/support/gl_window_test.h"

namespace GpuTest {

inline constexpr unsigned int allGroups =
    VynExtensionGroup::MULTITEXTURE | VynExtensionGroup::VERTEX_BUFFER_OBJECT | VynExtensionGroup::SHADER_OBJECTS;

// The colour at a window pixel, read from the back buffer.
inline std::array<unsigned char, 4> pixel(int x, int y)
{
    std::array<unsigned char, 4> rgba{};
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

class GpuGLTest : public TestX11::GLWindowTest {
protected:
    explicit GpuGLTest(unsigned int groups = allGroups) : GLWindowTest(64, 64, "gpu test"), groups(groups) {}

    void setUpWithContext() override
    {
        loadRenderer(groups);
        viewUnitSquare();
    }

    void tearDownWithContext() override
    {
        VynOpenGL::unbindAll();
        VynOpenGL::state = VynGLRenderState{};
        VynOpenGLPointer::reset();
    }

    unsigned int const groups;
};

}  // namespace GpuTest

/*
 * Returns the fixed-function GL state to a known base after a material and loads the matrices for
 * views and placed objects. VynOpenGL::state records the layers and texture matrices in use;
 * unbindAll reads it to know what to undo and then clears it. The matrix functions work on
 * whichever matrix is selected, so code here that switches the mode goes back to the modelview
 * before it returns.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_frame_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_opengl.h"

void VynGLFrameState::unbindAll()
{
    VynGLRenderState& state = VynOpenGL::state;
    if (VynOpenGLPointer::glBindBuffer) {
        VynOpenGLPointer::glBindBuffer(GL_ARRAY_BUFFER, 0);
        VynOpenGLPointer::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // The server and client unit must move together, as the enables below belong to one and the
    // coordinate array to the other. Without both entry points the loop stays on the current unit.
    const bool units = VynOpenGLPointer::glActiveTexture && VynOpenGLPointer::glClientActiveTexture;
    const unsigned int layers = std::min(state.layerCount, VYN_MAX_TEXTURE_LAYERS);
    for (unsigned int unit = 0; unit < layers; ++unit) {
        if (units) {
            VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit);
            VynOpenGLPointer::glClientActiveTexture(GL_TEXTURE0 + unit);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        for (GLenum capability : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                                  GL_TEXTURE_GEN_R, GL_TEXTURE_CUBE_MAP})
            glDisable(capability);
        // The flag spares untouched units the mode switch. The modelview is selected again at
        // once, since later matrix calls do not select it themselves.
        if (state.textureMatrix[unit] != 0) {
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            state.textureMatrix[unit] = 0;
        }
    }
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    state.texcoordCount = 0;
    // Cleared only after the loop, which takes its range from this count. Zero also tells
    // VynGLGeometry::render that no material pass is open.
    state.layerCount = 0;
    if (units) {
        VynOpenGLPointer::glActiveTexture(GL_TEXTURE0);
        VynOpenGLPointer::glClientActiveTexture(GL_TEXTURE0);
    }
    // These are GL's initial material values, except the shininess, which GL starts at 0.
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f}, shininess = 1.0f;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
}

template <class T>
void VynGLFrameState::loadModelview(T const* matrix)
{
    glLoadMatrix(matrix);
    // GL transforms a light position by the modelview current when the position is sent, so a new
    // view leaves the old ones stale. With lighting off, the flag puts off the resend.
    if (VynOpenGL::state.lighting)
        VynOpenGL::updateLightPositions();
    else
        VynOpenGL::state.lightsMoved = true;
}

template <class T>
void VynGLFrameState::loadProjection(T const* matrix)
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrix(matrix);
    glMatrixMode(GL_MODELVIEW);
}

template <class T>
void VynGLFrameState::enterSubSystem(T const* matrix)
{
    // The product is current * matrix, so systems nest. Each call needs its own exitSubSystem, or
    // the matrix stack grows and later objects are drawn in the wrong system.
    glPushMatrix();
    glMultMatrix(matrix);
}

void VynGLFrameState::exitSubSystem()
{
    glPopMatrix();
}

// A false mask also keeps glClear from clearing the depth buffer, so turn writing on again before
// a clear.
void VynGLFrameState::depthMask(bool write)
{
    glDepthMask(write ? GL_TRUE : GL_FALSE);
}

// The template bodies are visible only here, so callers can link just these types. A double view
// would first need a glLoadMatrix<double>.
template void VynGLFrameState::loadModelview<float>(float const*);
template void VynGLFrameState::loadProjection<float>(float const*);
template void VynGLFrameState::enterSubSystem<float>(float const*);
template void VynGLFrameState::enterSubSystem<double>(double const*);

void glFillMode()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void glMaterial(unsigned int face, unsigned int name, float const* values)
{
    glMaterialfv(face, name, values);
}

template <>
void glLoadMatrix<float>(float const* matrix)
{
    glLoadMatrixf(matrix);
}

template <>
void glMultMatrix<float>(float const* matrix)
{
    glMultMatrixf(matrix);
}

template <>
void glMultMatrix<double>(double const* matrix)
{
    glMultMatrixd(matrix);
}

template <>
unsigned int glType<float>()
{
    return GL_FLOAT;
}

template <>
unsigned int glType<unsigned int>()
{
    return GL_UNSIGNED_INT;
}

void glWhite(float alpha)
{
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
}

/*
 * Draws single lines, triangles and quads through the fixed-function OpenGL calls. The public
 * overloads differ only in vertex type, vertex count and whether texturing is switched off, and
 * they all end in one template that opens a primitive, sends its vertices and closes it. What a
 * vertex sends is chosen at compile time from the fields its type has. Nothing is stored here, but
 * the GL state that a call changes stays changed afterwards.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_immediate.h"

#include <GL/gl.h>

namespace {

// glVertex4fv completes the vertex with whatever colour, normal and texture coordinate are
// current, so the position has to go last. An attribute the type lacks keeps the value GL already
// had.
template <class Vertex>
void send(Vertex const& v)
{
    if constexpr (requires { v.color; })
        glColor4fv(v.color);
    if constexpr (requires { v.normal; })
        glNormal3fv(v.normal);
    if constexpr (requires { v.texcoord; })
        glTexCoord2fv(v.texcoord);
    glVertex4fv(v.position);
}

enum class eTexturing { keep, disable };

// GL accepts no glDisable between glBegin and glEnd, so texturing is settled first. The comma fold
// sends the vertices strictly in argument order, which fixes the outline and the winding of the
// face.
template <class... Vertex>
void draw(GLenum mode, eTexturing texturing, Vertex const&... vertices)
{
    if (texturing == eTexturing::disable)
        glDisable(GL_TEXTURE_2D);
    glBegin(mode);
    (send(vertices), ...);
    glEnd();
}

}  // namespace

void VynGLImmediate::segment(VynColorVertex const& a, VynColorVertex const& b)
{
    // Lines leave texturing as the caller set it.
    draw(GL_LINES, eTexturing::keep, a, b);
}

void VynGLImmediate::segment(VynVertex const& a, VynVertex const& b)
{
    draw(GL_LINES, eTexturing::keep, a, b);
}

void VynGLImmediate::face(VynTextureVertex const& a, VynTextureVertex const& b, VynTextureVertex const& c,
                          VynTextureVertex const& d)
{
    draw(GL_QUADS, eTexturing::keep, a, b, c, d);
}

void VynGLImmediate::face(VynTextureVertex const& a, VynTextureVertex const& b, VynTextureVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::keep, a, b, c);
}

void VynGLImmediate::face(VynColorTextureVertex const& a, VynColorTextureVertex const& b,
                          VynColorTextureVertex const& c, VynColorTextureVertex const& d)
{
    draw(GL_QUADS, eTexturing::keep, a, b, c, d);
}

void VynGLImmediate::face(VynColorTextureVertex const& a, VynColorTextureVertex const& b,
                          VynColorTextureVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::keep, a, b, c);
}

void VynGLImmediate::face(VynNormalTextureVertex const& a, VynNormalTextureVertex const& b,
                          VynNormalTextureVertex const& c, VynNormalTextureVertex const& d)
{
    draw(GL_QUADS, eTexturing::keep, a, b, c, d);
}

void VynGLImmediate::face(VynNormalTextureVertex const& a, VynNormalTextureVertex const& b,
                          VynNormalTextureVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::keep, a, b, c);
}

void VynGLImmediate::face(VynNormalVertex const& a, VynNormalVertex const& b, VynNormalVertex const& c,
                          VynNormalVertex const& d)
{
    draw(GL_QUADS, eTexturing::keep, a, b, c, d);
}

void VynGLImmediate::face(VynNormalVertex const& a, VynNormalVertex const& b, VynNormalVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::disable, a, b, c);
}

void VynGLImmediate::face(VynColorVertex const& a, VynColorVertex const& b, VynColorVertex const& c,
                          VynColorVertex const& d)
{
    draw(GL_QUADS, eTexturing::disable, a, b, c, d);
}

void VynGLImmediate::face(VynColorVertex const& a, VynColorVertex const& b, VynColorVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::disable, a, b, c);
}

void VynGLImmediate::face(VynVertex const& a, VynVertex const& b, VynVertex const& c, VynVertex const& d)
{
    draw(GL_QUADS, eTexturing::disable, a, b, c, d);
}

void VynGLImmediate::face(VynVertex const& a, VynVertex const& b, VynVertex const& c)
{
    draw(GL_TRIANGLES, eTexturing::disable, a, b, c);
}

/*
 * Turns the PrimitiveShapes routines, which send their output to a CPrimitiveEmitter, into GL
 * commands recorded in display lists. A generator wraps its arguments in a lambda for newList,
 * which reserves a list name and passes both to compile; compile opens the list, runs the lambda
 * on a VynGLEmitter and closes the list. Nothing is kept here between calls, but a GL context must
 * be current on the calling thread and no other list may be open, since glNewList does not nest.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/gl_generators.h"

#include <GL/gl.h>

#include "include/image/primitive_shapes.h"

namespace {

// Sends the shapes' calls to the GL as they come.
class VynGLEmitter : public CPrimitiveEmitter {
public:
    void begin(ePrimitive primitive) override
    {
        // Indexed by the value of ePrimitive, so the order here must match that enumeration: value
        // 0 gives GL_LINES, value 3 GL_TRIANGLES, value 6 GL_POLYGON. A new enumerator needs its
        // entry at the same position, as the index is not checked.
        static constexpr GLenum modes[] = {GL_LINES,          GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                                           GL_TRIANGLE_STRIP, GL_QUADS,     GL_POLYGON};
        glBegin(modes[primitive]);
    }
    void end() override { glEnd(); }
    // Normals and texture coordinates are current GL state, taken up by the vertices that follow,
    // so a shape has to send them before the vertex they belong to.
    void normal3(float x, float y, float z) override { glNormal3f(x, y, z); }
    void texCoord2(float s, float t) override { glTexCoord2f(s, t); }
    void texCoord3(float s, float t, float r) override { glTexCoord3f(s, t, r); }
    void vertex2(float x, float y) override { glVertex2f(x, y); }
    void vertex3(float x, float y, float z) override { glVertex3f(x, y, z); }
    void vertex3d(double x, double y, double z) override { glVertex3d(x, y, z); }
};

// Compiles what shape sends into the list `list`.
template <class Shape>
void compile(GLuint list, Shape shape)
{
    VynGLEmitter emitter;
    glNewList(list, GL_COMPILE);
    // The shape runs to its end here, between glNewList and glEndList, so the emitter on the stack
    // and whatever the lambda captured need to live no longer than this call.
    shape(emitter);
    glEndList();
}

template <class Shape>
unsigned int newList(Shape shape)
{
    GLuint const list = glGenLists(1);
    compile(list, shape);
    return list;
}

}  // namespace

using namespace PrimitiveShapes;

unsigned int gl_SkyBox()
{
    // glGenLists(2) reserves a contiguous range and returns its first name: with 5 returned, the
    // sides go into 5 and the top into 6. Both names have to be deleted, as with glDeleteLists(5,
    // 2).
    GLuint const list = glGenLists(2);
    compile(list, [](CPrimitiveEmitter& e) { skyBoxSides(e); });
    compile(list + 1, [](CPrimitiveEmitter& e) { skyBoxTop(e); });
    return list;
}

unsigned int gl_TextureCube(float size)
{
    return newList([=](CPrimitiveEmitter& e) { textureCube(e, size); });
}

unsigned int gl_Cube(float size)
{
    return newList([=](CPrimitiveEmitter& e) { cube(e, size); });
}

// The only primitive that touches other state: the current matrix is pushed
// around the compilation.
unsigned int gl_Cross(float size)
{
    // Push and pop stand outside the glNewList/glEndList pair, so they run at once and are not
    // recorded: they guard the matrix while the list is built, not when it is drawn.
    glPushMatrix();
    unsigned int const list = newList([=](CPrimitiveEmitter& e) { cross(e, size); });
    glPopMatrix();
    return list;
}

unsigned int gl_SimpleCross(float size)
{
    return newList([=](CPrimitiveEmitter& e) { simpleCross(e, size); });
}

unsigned int gl_Grid(unsigned int xCount, unsigned int yCount, unsigned int zCount)
{
    return newList([=](CPrimitiveEmitter& e) { grid(e, xCount, yCount, zCount); });
}

unsigned int gl_GridSystem(unsigned int xCount, unsigned int yCount, unsigned int zCount)
{
    return newList([=](CPrimitiveEmitter& e) { gridSystem(e, xCount, yCount, zCount); });
}

unsigned int gl_Ground(double* heights, unsigned int rows, unsigned int columns, double xStart, double zStart,
                       double xEnd, double zEnd)
{
    // The lambda copies the pointer, not the heights. The array has to stay valid during this
    // call; the list then holds the vertex values themselves, so later changes to the array do not
    // show in it.
    return newList(
        [=](CPrimitiveEmitter& e) { ground(e, heights, rows, columns, xStart, zStart, xEnd, zEnd); });
}

unsigned int gl_Circle(float radius, unsigned int count, unsigned char axis)
{
    return newList([=](CPrimitiveEmitter& e) { circle(e, radius, count, axis); });
}

unsigned int gl_FilledCircle(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { filledCircle(e, radius, count); });
}

unsigned int gl_Cylinder(float y0, float y1, float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { cylinder(e, y0, y1, radius, count); });
}

// The radius comes first here but third in gl_Cylinder; as all three are floats, a mixed-up order
// compiles without complaint.
unsigned int gl_CylinderSide(float radius, float y0, float y1, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { cylinderSide(e, radius, y0, y1, count); });
}

unsigned int gl_ConeSegment(float opening, float near, float far, float turnStart, float turnEnd, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { coneSegment(e, opening, near, far, turnStart, turnEnd, count); });
}

unsigned int gl_Arrow(float length, float radius, unsigned int count, unsigned char axis)
{
    return newList([=](CPrimitiveEmitter& e) { arrow(e, length, radius, count, axis); });
}

unsigned int gl_WireEightSided(float size)
{
    return newList([=](CPrimitiveEmitter& e) { wireEightSided(e, size); });
}

unsigned int gl_WireBox(float size)
{
    return newList([=](CPrimitiveEmitter& e) { wireBox(e, size); });
}

unsigned int gl_MassiveDepthArrow(float width, float length)
{
    return newList([=](CPrimitiveEmitter& e) { massiveDepthArrow(e, width, length); });
}

unsigned int gl_WiredDepthArrow(float width, float length)
{
    return newList([=](CPrimitiveEmitter& e) { wiredDepthArrow(e, width, length); });
}

unsigned int gl_CappedCursor(float distance, float size)
{
    return newList([=](CPrimitiveEmitter& e) { cappedCursor(e, distance, size); });
}

unsigned int gl_GeoSphere(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { geoSphere(e, radius, count); });
}

unsigned int gl_SphereSide(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { sphereSide(e, radius, count); });
}

unsigned int gl_Sphere(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { sphere(e, radius, count); });
}

unsigned int gl_CubeCoordSphere(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { cubeCoordSphere(e, radius, count); });
}

unsigned int gl_TextureSphere(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { textureSphere(e, radius, count); });
}

unsigned int gl_GeoHull(float radius, unsigned int count)
{
    return newList([=](CPrimitiveEmitter& e) { geoHull(e, radius, count); });
}

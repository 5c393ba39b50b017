/*
 * Records drawing calls as data: attribute calls update the running vertex `current`, and each
 * vertex call inside a primitive appends a copy of it, with its own position, to the primitive
 * last begun. Misplaced calls are counted, and a misplaced vertex is also dropped.
 */
#include "include/general/link_anchor.h"
#include "include/image/primitive_emitter.h"

void CPrimitiveCapture::begin(ePrimitive primitive)
{
    if (inPrimitive)
        ++misplacedCalls;
    // A begin inside an open primitive still starts a new one; the earlier one keeps its vertices.
    primitives.push_back(Primitive{primitive, {}});
    inPrimitive = true;
}

void CPrimitiveCapture::end()
{
    if (!inPrimitive)
        ++misplacedCalls;
    inPrimitive = false;
}

void CPrimitiveCapture::normal3(float x, float y, float z)
{
    ++normalCalls;
    current.normal[0] = x;
    current.normal[1] = y;
    current.normal[2] = z;
}

void CPrimitiveCapture::texCoord2(float s, float t)
{
    texCoord3(s, t, 0);
    // This must follow texCoord3, which sets the size to 3.
    current.texCoordSize = 2;
}

void CPrimitiveCapture::texCoord3(float s, float t, float r)
{
    ++texCoordCalls;
    current.texCoord[0] = s;
    current.texCoord[1] = t;
    current.texCoord[2] = r;
    current.texCoordSize = 3;
}

void CPrimitiveCapture::vertex2(float x, float y)
{
    add(x, y, 0, 2, false);
}

void CPrimitiveCapture::vertex3(float x, float y, float z)
{
    add(x, y, z, 3, false);
}

void CPrimitiveCapture::vertex3d(double x, double y, double z)
{
    add(x, y, z, 3, true);
}

void CPrimitiveCapture::add(double x, double y, double z, unsigned char size, bool precise)
{
    if (!inPrimitive) {
        ++misplacedCalls;
        return;
    }
    Vertex v = current;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.positionSize = size;
    v.precise = precise;
    primitives.back().vertices.push_back(v);
}

unsigned int CPrimitiveCapture::vertexCount() const
{
    unsigned int count = 0;
    for (Primitive const& p : primitives)
        count += static_cast<unsigned int>(p.vertices.size());
    return count;
}

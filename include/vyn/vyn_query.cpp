/*
 * Counts the samples a shape puts on screen, and gives texts and sizes for GL codes. A shape is
 * compiled into a display list that shares a handle with a query name; between queryBegin and
 * queryEnd a cast replays the list inside a samples-passed query, and resolveObjectSize fetches
 * the count afterwards. These steps share the queryMode flag in VynOpenGL::state: queryBegin sets
 * it, a cast throws without it, and queryEnd clears it. Names and lists are made and deleted under
 * the visual interface's mutex.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_query.h"

#include <GL/gl.h>

#include "include/general/exception.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_query_locations.h"
#include "platform/message_box.h"

namespace {

constexpr GLenum samplesPassed = 0x8914;

// Lists the six faces as 24 quad corners, m being the minimum and M the maximum. In query mode
// culling and depth writes are off, so faces don't hide each other: without a depth test, a box
// covering 100 pixels seen from outside counts about 200 samples, one for its near and one for its
// far side.
void compileBox(float const* m, float const* M)
{
    const float corners[24][3] = {
        {m[0], m[1], m[2]}, {m[0], m[1], M[2]}, {m[0], M[1], M[2]}, {m[0], M[1], m[2]},
        {M[0], m[1], M[2]}, {M[0], m[1], m[2]}, {M[0], M[1], m[2]}, {M[0], M[1], M[2]},
        {m[0], M[1], m[2]}, {m[0], M[1], M[2]}, {M[0], M[1], M[2]}, {M[0], M[1], m[2]},
        {m[0], m[1], M[2]}, {m[0], m[1], m[2]}, {M[0], m[1], m[2]}, {M[0], m[1], M[2]},
        {m[0], m[1], M[2]}, {M[0], m[1], M[2]}, {M[0], M[1], M[2]}, {m[0], M[1], M[2]},
        {M[0], m[1], m[2]}, {m[0], m[1], m[2]}, {m[0], M[1], m[2]}, {M[0], M[1], m[2]},
    };
    glBegin(GL_QUADS);
    for (auto const& c : corners)
        glVertex3fv(c);
    glEnd();
}

// Gives the handle its names and compiles `shape` into its list.
template <class Shape>
bool compile(VynGLQueryObject& query, Shape shape)
{
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    // Names the handle already holds are reused, so compiling into it again replaces the old shape
    // instead of leaking a list.
    if (query.list == 0)
        query.list = glGenLists(1);
    if (query.query == 0)
        VynOpenGLPointer::glGenQueries(1, &query.query);
    // GL_COMPILE records without drawing, so no query mode is needed here. The vertex values are
    // copied into the list, and the caller's arrays may go away afterwards.
    glNewList(query.list, GL_COMPILE);
    shape();
    glEndList();
    return true;
}

// Throws a pointer to a heap-allocated exception, so handlers must catch CException*. Both kinds
// of cast report the same function name and line.
void requireQueryMode()
{
    if (!VynOpenGL::state.queryMode)
        throw new CException(VynQueryLocation::file, VynQueryLocation::castFunction,
                             VynQueryLocation::outsideQueryModeLine, "trying to cast query outside query-mode");
}

}  // namespace

bool VynGLQueries::loaded()
{
    // glIsQuery isn't required here, which is why isValid tests that pointer itself.
    return VynOpenGLPointer::glGenQueries && VynOpenGLPointer::glBeginQuery && VynOpenGLPointer::glEndQuery &&
           VynOpenGLPointer::glGetQueryObjectuiv && VynOpenGLPointer::glDeleteQueries;
}

VynGLQueryObject VynGLQueries::queryObject()
{
    VynGLQueryObject query;
    if (!loaded())
        return query;
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    VynOpenGLPointer::glGenQueries(1, &query.query);
    return query;
}

bool VynGLQueries::queryObject(VynGLQueryObject& query, float const* point)
{
    if (!loaded() || !point)
        return false;
    return compile(query, [&] {
        glBegin(GL_POINTS);
        glVertex3fv(point);
        glEnd();
    });
}

bool VynGLQueries::queryObject(VynGLQueryObject& query, float const* minimum, float const* maximum)
{
    if (!loaded() || !minimum || !maximum)
        return false;
    return compile(query, [&] { compileBox(minimum, maximum); });
}

VynGLQueryObject VynGLQueries::queryObject(float const* point)
{
    VynGLQueryObject query;
    queryObject(query, point);
    return query;
}

VynGLQueryObject VynGLQueries::queryObject(float const* minimum, float const* maximum)
{
    VynGLQueryObject query;
    queryObject(query, minimum, maximum);
    return query;
}

bool VynGLQueries::isValid(VynGLQueryObject const& query)
{
    // A zero name counts as valid, so an empty handle passes. A query name that was generated but
    // never cast does not: GL makes the query object at the first glBeginQuery, and glIsQuery
    // answers false until then.
    const bool list = query.list == 0 || glIsList(query.list);
    const bool name = query.query == 0 || (VynOpenGLPointer::glIsQuery && VynOpenGLPointer::glIsQuery(query.query));
    return list && name;
}

void VynGLQueries::discardObject(VynGLQueryObject& query)
{
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    if (query.list != 0)
        glDeleteLists(query.list, 1);
    if (query.query != 0 && VynOpenGLPointer::glDeleteQueries)
        VynOpenGLPointer::glDeleteQueries(1, &query.query);
    // Zeroed names make a second discard harmless and let a later queryObject call give the handle
    // new ones.
    query.list = 0;
    query.query = 0;
}

bool VynGLQueries::queryBegin(bool depthTest)
{
    // The flag records whether attributes were pushed. Without query support it stays false, so
    // queryEnd won't pop a stack entry that queryBegin never made.
    VynOpenGL::state.queryMode = loaded();
    if (!VynOpenGL::state.queryMode)
        return false;
    // Must come before the state changes below: these three groups hold the enables, the colour
    // mask and the depth mask, which queryEnd restores with one pop.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    for (GLenum capability : {GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                              GL_TEXTURE_CUBE_MAP, GL_BLEND})
        glDisable(capability);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    return true;
}

void VynGLQueries::queryEnd()
{
    if (!VynOpenGL::state.queryMode)
        return;
    glPopAttrib();
    VynOpenGL::state.queryMode = false;
}

void VynGLQueries::castQuery(VynGLQueryObject const& query)
{
    requireQueryMode();
    VynOpenGLPointer::glBeginQuery(samplesPassed, query.query);
    glCallList(query.list);
    VynOpenGLPointer::glEndQuery(samplesPassed);
}

void VynGLQueries::castPointQuery(VynGLQueryObject const& query, float const* point)
{
    requireQueryMode();
    VynOpenGLPointer::glBeginQuery(samplesPassed, query.query);
    // A null point still runs the query, only with nothing drawn, so the handle's result becomes 0
    // instead of keeping the count of an earlier cast.
    if (point) {
        glBegin(GL_POINTS);
        glVertex3fv(point);
        glEnd();
    }
    VynOpenGLPointer::glEndQuery(samplesPassed);
}

unsigned int VynGLQueries::resolveObjectSize(VynGLQueryObject const& query)
{
    if (query.query == 0 || !loaded())
        return 0;
    // Starts at 0 because GL leaves the output untouched when the call fails.
    GLuint samples = 0;
    VynOpenGLPointer::glGetQueryObjectuiv(query.query, GL_QUERY_RESULT, &samples);
    return samples;
}

unsigned int VynGLQueries::getContent(VynGLQueryObject const& query)
{
    return resolveObjectSize(query);
}

// Bounded: without a context glGetError may answer anything.
void glDrainErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

CString glGetErrorName(unsigned int error)
{
    switch (error) {
    case 0: return "No Error";
    case 0x500: return "Invalid Enumeration";
    case 0x501: return "Invalid Value";
    case 0x502: return "Invalid Operation";
    case 0x503: return "Stack-Overflow";
    case 0x504: return "Stack-Underflow";
    case 0x505: return "Out Of Memory";
    default: return "Unknown Error";
    }
}

void glPrintError()
{
    // Takes a single error from GL; further queued ones need further calls.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        Platform::showMessageBox(glGetErrorName(error).c_str(), "GL_ERROR");
}

CString getTypeName(unsigned int type)
{
    switch (type) {
    case 0x1400: return "GL_BYTE";
    case 0x1401: return "GL_UNSIGNED_BYTE";
    case 0x1402: return "GL_SHORT";
    case 0x1403: return "GL_UNSIGNED_SHORT";
    case 0x1404: return "GL_INT";
    case 0x1405: return "GL_UNSIGNED_INT";
    case 0x1406: return "GL_FLOAT";
    case 0x140A: return "GL_DOUBLE";
    default: return "GL_UNKNOWN";
    }
}

unsigned int glFormatSize(unsigned int format)
{
    // The result is in bits, not bytes: 0x8050 gives 15, so multiply by the number of texels
    // before dividing by 8. A format not listed gives 0, which callers must not divide by.
    switch (format) {
    case 0x803B: case 0x803F: case 0x804A:
        return 4;
    case 0x2A10: case 0x803C: case 0x8040: case 0x8043: case 0x8044: case 0x8049: case 0x804B: case 0x8055:
        return 8;
    case 0x803D: case 0x8041: case 0x804C: case 0x804F:
        return 12;
    case 0x8050:
        return 15;
    case 0x803E: case 0x8042: case 0x8045: case 0x8046: case 0x804D: case 0x8056: case 0x8057:
        return 16;
    case 0x8047: case 0x8051:
        return 24;
    case 0x8052:
        return 30;
    case 0x8048: case 0x8058: case 0x8059:
        return 32;
    case 0x8053:
        return 36;
    case 0x8054: case 0x805A:
        return 48;
    case 0x805B:
        return 64;
    default:
        return 0;
    }
}

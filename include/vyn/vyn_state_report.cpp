/*
 * Asks GL for its current state and writes the answers as text, and lays out lists of extension
 * names. vynRenderState puts its report together from word and resolveArray, first for the general
 * state and then unit by unit. It needs a current context and moves the texture unit selection
 * while it runs. The two list functions work on the names alone and make no GL calls.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_state_report.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "include/vyn/vyn_query.h"

namespace {

// Pointers are written with 8 digits at least; a longer address in full.
constexpr unsigned char pointerDigits = 8;

CString word(GLenum capability)
{
    return glIsEnabled(capability) ? "enabled" : "disabled";
}

// GL keeps two selections: the active unit decides which texture enables are read, the client unit
// which coordinate array. Both pointers must be loaded, which vynRenderState tests beforehand.
void selectActiveAndClientUnit(unsigned int unit)
{
    VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit);
    VynOpenGLPointer::glClientActiveTexture(GL_TEXTURE0 + unit);
}

}  // namespace

CString resolveArray(unsigned int capability, unsigned int sizeQuery, unsigned int strideQuery,
                     unsigned int typeQuery, unsigned int pointerQuery)
{
    if (!glIsEnabled(capability))
        return "disabled";
    // The size keeps its 3 when there is no size query, as for normals.
    GLint size = 3, stride = 0, type = 0;
    if (sizeQuery != 0)
        glGetIntegerv(sizeQuery, &size);
    glGetIntegerv(strideQuery, &stride);
    glGetIntegerv(typeQuery, &type);
    void* pointer = nullptr;
    glGetPointerv(pointerQuery, &pointer);
    // Going through the unsigned type keeps a high 32-bit address from being sign-extended into 16
    // digits.
    const auto address = static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer));
    return CString("(num: ") + IntToStr(size) + "; stride: " + IntToStr(stride) + "; type: " +
           getTypeName(static_cast<unsigned int>(type)) + "; pntr: 0x" + IntToHex(address, pointerDigits) + ")";
}

CString vynRenderState(int textureUnits)
{
    CString text("OpenGL state:\n AlphaTest: ");
    text += word(GL_ALPHA_TEST);
    text += "\n DepthTest: ";
    text += word(GL_DEPTH_TEST);
    text += "\n FaceCull: ";
    text += word(GL_CULL_FACE);
    text += "\n Lighting: ";
    text += word(GL_LIGHTING);
    text += "\n Blend: ";
    text += word(GL_BLEND);
    text += "\n VertexArray: ";
    text += resolveArray(GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_TYPE,
                         GL_VERTEX_ARRAY_POINTER);
    text += "\n ColorArray: ";
    text += resolveArray(GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_TYPE,
                         GL_COLOR_ARRAY_POINTER);
    text += "\n NormalArray: ";
    text += resolveArray(GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_POINTER);
    text += "\n";
    if (!VynOpenGLPointer::glActiveTexture || !VynOpenGLPointer::glClientActiveTexture)
        return text;
    for (int unit = 0; unit < textureUnits; ++unit) {
        selectActiveAndClientUnit(static_cast<unsigned int>(unit));
        text += CString("  Layer ") + IntToStr(unit) + "\n   Texture: ";
        text += glIsEnabled(GL_TEXTURE_2D) ? "2D" : glIsEnabled(GL_TEXTURE_CUBE_MAP) ? "CUBE" : "disabled";
        text += "\n   CoordArray: ";
        text += resolveArray(GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_STRIDE,
                             GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_POINTER);
        text += "\n";
    }
    // Leaves unit 0 selected, whatever was selected before the report.
    selectActiveAndClientUnit(0);
    return text;
}

CString vynListExtensions(VynExtCont const& names, CString const& prefix, unsigned int width)
{
    CString text(prefix);
    unsigned int running = 0;
    for (unsigned int i = 0; i < names.count(); ++i) {
        const unsigned int length = names[i].Length();
        // The 2 counts the separator, and the prefix is not counted. With width 10 and
        // three-letter names, the second gives 3 + 5 + 2 = 10 and stays, the third gives 15 and
        // wraps.
        if (width != 0 && length + running + 2 > width) {
            text += "\n";
            text += prefix;
            running = 0;
        }
        text += names[i];
        if (i + 1 < names.count())
            text += ", ";
        running += length + 2;
    }
    return text;
}

CString vynListColumns(VynExtCont const& names, CString const& prefix, unsigned char columns)
{
    const unsigned int count = names.count();
    const unsigned int perColumn = std::max<unsigned int>(columns, 1);
    // Rounds up, so that rows * perColumn covers the names: 7 names in 3 columns need (7 + 2) / 3
    // = 3 rows, holding 0 3 6, then 1 4, then 2 5.
    const unsigned int rows = (count + perColumn - 1) / perColumn;
    std::vector<unsigned int> widths(perColumn, 0);
    // With no names rows is 0, but the loop body, and so the division, is not reached. The 2 is
    // the gap between columns.
    for (unsigned int i = 0; i < count; ++i)
        widths[i / rows] = std::max(widths[i / rows], names[i].Length() + 2);
    CString text;
    for (unsigned int r = 0; r < rows; ++r) {
        text += prefix;
        // The last column may be short, so the index is tested before the name is read.
        for (unsigned int c = 0; c < perColumn && r + c * rows < count; ++c) {
            CString const& name = names[r + c * rows];
            text += name;
            for (unsigned int pad = name.Length(); pad < widths[c]; ++pad)
                text += ' ';
        }
        text += "\n";
    }
    return text;
}

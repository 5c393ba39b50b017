/*
 * Draws text with one display list per character code, so the bytes of a string are themselves the
 * list numbers to call. With a GL context current, make comes first; then begin, any writes and
 * end follow in that order, because end pops the matrix and list base that begin pushed. A glyph's
 * list also moves the matrix one cell on, which places the next character.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_font.h"

#include <GL/gl.h>

#include <cstring>

#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "include/vyn/vyn_text_locations.h"

static_assert(VynGLTextureFont::glyphCount == 95);

VynGLTextureFont::~VynGLTextureFont()
{
    if (listBase != 0)
        glDeleteLists(listBase, 256);
}

void VynGLTextureFont::make(unsigned int fontTexture)
{
    texture = fontTexture;
    if (listBase != 0)
        return;
    listBase = glGenLists(256);
    for (unsigned int i = 0; i < glyphCount; ++i) {
        unsigned char const c = static_cast<unsigned char>(glyphs[i]);
        // The byte is the offset from the base: 'a' (97) compiles into listBase + 97. Codes
        // without a glyph keep empty lists, which draw nothing and do not advance.
        unsigned int const list = listBase + c;
        if (list < listBase || list > listBase + 255) {
            CString message = CString("font creation error for character ") + CString(static_cast<char>(c)) +
                              " (" + CString(static_cast<unsigned int>(c)) + ")";
            throw new CException(VynTextLocation::fontFile, VynTextLocation::makeFunction,
                                 VynTextLocation::makeLine, message);
        }
        float const k = static_cast<float>(i % glyphColumns);
        float const r = static_cast<float>(i / glyphColumns);
        float const s0 = k / 15.8f, s1 = (k + 1) / 15.8f;
        // Rows count down from the top of the texture. 'q' is glyph 16, so k = 1 and r = 1: s runs
        // from 0.063 to 0.127 and t from 0.707 to 0.822.
        float const t0 = 1 - (r + 1.3f) / 7.85f, t1 = 1 - (r + 0.4f) / 7.85f;
        glNewList(list, GL_COMPILE);
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2f(0, 0);
        glTexCoord2f(s1, t0);
        glVertex2f(0.5f, 0);
        glTexCoord2f(s1, t1);
        glVertex2f(0.5f, 1);
        glTexCoord2f(s0, t1);
        glVertex2f(0, 1);
        glEnd();
        glTranslatef(0.5f, 0, 0);
        glEndList();
    }
}

float VynGLTextureFont::getWidth(char const* text)
{
    return text ? static_cast<float>(std::strlen(text)) * 0.5f : 0.0f;
}

void VynGLTextureFont::begin(VynFontState const& state) const
{
    glPushMatrix();
    glTranslatef(state.originX, state.originY, 0);
    glScalef(state.scaleX, state.scaleY, 1);
    glTranslatef(0, -1.0f - static_cast<float>(state.line), 0);
    glColor4fv(&state.colour.red);
    // Saves the list base only; the colour, the texture enable and the texture binding stay
    // changed after end.
    glPushAttrib(GL_LIST_BIT);
    glListBase(listBase);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void VynGLTextureFont::alterColor(VynFontColor const& colour)
{
    glColor4fv(&colour.red);
}

void VynGLTextureFont::write(char const* text) const
{
    // A null text writes nothing, like the empty one.
    write(text, text ? static_cast<unsigned int>(std::strlen(text)) : 0);
}

void VynGLTextureFont::write(char const* text, unsigned int n) const
{
    if (n > 0)
        glCallLists(static_cast<GLsizei>(n), GL_UNSIGNED_BYTE, text);
}

void VynGLTextureFont::end()
{
    glPopAttrib();
    glPopMatrix();
}

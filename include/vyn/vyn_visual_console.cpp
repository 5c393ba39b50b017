/*
 * Draws with immediate-mode GL a white textured quad with its own alpha at each corner, and a
 * vertical white line; texture, blending and matrices stay as the caller set them.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_visual_console.h"

#include <GL/gl.h>

void vynConsoleQuad(BasicMath::TFloatRect const& rect, float const* alphas)
{
    // Each row is x, y, s, t, and row k takes alphas[k].
    float const corners[4][4] = {{rect.left, rect.top, 0, 0},
                                 {rect.right, rect.top, 1, 0},
                                 {rect.right, rect.bottom, 1, 1},
                                 {rect.left, rect.bottom, 0, 1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glColor4f(1, 1, 1, alphas[k]);
        glTexCoord2f(corners[k][2], corners[k][3]);
        glVertex2f(corners[k][0], corners[k][1]);
    }
    glEnd();
}

void vynConsoleCaret(float x, float lower, float upper, float alpha)
{
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_LINES);
    glVertex2f(x, lower);
    glVertex2f(x, upper);
    glEnd();
}

// The heads-up display.
#include "include/general/link_anchor.h"
#include "client/env_hud.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "client/env_console.h"
#include "client/env_environment.h"
#include "include/image/image.h"
#include "include/image/img_generators.h"

namespace HUD {

bool sun_hidden = false;
// Starts at 0, so a sun in view from the first frame fades in instead of appearing at full
// strength.
float sun_visibility = 0;

namespace {

using VynConsoleIdent::body;
using VynConsoleIdent::foot;
using VynConsoleIdent::head;

constexpr unsigned int SPRITE_SIZE = 128;

// Every archive texture the display holds, given back at shut-down.
std::vector<VynGLTextureObject> held;

// Callers need not keep the returned object for release: the copy in `held` is what releaseDisplay
// discards, and it skips empty ones.
VynGLTextureObject fetch(char const* name)
{
    held.push_back(vyn.archive.getTexture(name));
    return held.back();
}

// The glyph lists belong to the context: they go with it.
void releaseFont(VynGLTextureFont& font)
{
    if (font.listBase)
        glDeleteLists(font.listBase, 256);
    // Zero marks a font without lists, so a second release deletes nothing.
    font.listBase = 0;
}
// Glare strength changes per second.
constexpr float FADE_RATE = 5;

void unitQuad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
}

// The point a fraction `t` of the way from p to the screen centre c.
void towardsCentre(float const* p, float const* c, float t, float* out)
{
    for (int k = 0; k < 2; ++k)
        out[k] = p[k] + (c[k] - p[k]) * t;
}

// Expects p already in the unit square and additive blending set by render.
void drawGlare(float const* p)
{
    float const c[2] = {0.5f, 0.5f};
    float colour[3] = {1, 0.95f, 0.9f};
    constexpr float glowSize = 0.35f, flareSize = 0.3f;
    // The flares strengthen with the sun's distance from the centre: none at the centre, and in a
    // corner at full visibility k is 2 * 0.707 = 1.41, so the first flare's alpha is 0.3 * 1.41 =
    // 0.42.
    float const k = 2 * sun_visibility * std::hypot(c[0] - p[0], c[1] - p[1]);
    // Water takes red first, then green, and leaves blue: at depth value 1.25 red is -0.25, which
    // GL clamps to 0, and green is 0.325.
    colour[0] -= Env::underwater;
    colour[1] -= 0.5f * Env::underwater;
    // At 0.5 the streak's alpha below is 2 * 0.5 - 1 = 0, so under water only the round glow
    // remains. The cap is written to the shared strength, so after surfacing the streak fades in
    // from there.
    if (Env::underwater != 0 && sun_visibility > 0.5f)
        sun_visibility = 0.5f;
    VynOpenGL::useTexture(glow, false);
    glColor4f(colour[0], colour[1], colour[2], 2 * sun_visibility);
    drawSprite(p, 0.75f * glowSize);
    // The wide, flat streak joins only in the upper half of the fade: at 0.75 the round glow is
    // already at full alpha and the streak at 0.5; below 0.5 its alpha is negative and clamps to
    // 0.
    glColor4f(colour[0], colour[1], colour[2], 2 * sun_visibility - 1);
    drawSprite(p, 0.75f * glowSize, 10, 0.2f);
    glColor4f(1, 1, 1, sun_visibility / 4);
    drawSprite(c, glowSize / 3);
    VynOpenGL::useTexture(flare, false);
    struct SFlare {
        float red, green, blue, strength, along, size;
    };
    // An `along` above 1 passes the centre to the far side: for a sun at x = 0.9, 1.5 gives 0.9 -
    // 0.4 * 1.5 = 0.3.
    constexpr SFlare flares[] = {{0.6f, 0.7f, 1, 0.3f, 1.5f, 0.75f * flareSize},
                                 {1, 1, 0.6f, 0.1f, 0.66f, flareSize / 4},
                                 {1, 0.8f, 0.7f, 0.2f, 0.33f, flareSize / 3}};
    for (SFlare const& f : flares) {
        float at[2];
        towardsCentre(p, c, f.along, at);
        glColor4f(f.red, f.green, f.blue, f.strength * k);
        drawSprite(at, f.size);
    }
}

}  // namespace

// Sizes shrink as the window grows, so the console keeps its size in pixels: at 2048 x 1536 both
// factors are 0.5, and the region is 0.2 wide and 0.25 high with its upper edge still at 1.
SConsoleLayout consoleLayout(int width, int height)
{
    float const sx = 1024.0f / static_cast<float>(width);
    // The height may come in negative, as bottom minus top does when the top is the larger value.
    float const sy = std::fabs(768.0f / static_cast<float>(height));
    return SConsoleLayout{{0, 1 - 0.5f * sy, 0.4f * sx, 0.5f * sy},
                          {0.015f * sx, 0.02f * sy},
                          {0.38f * sx, 0},
                          {0, -0.46f * sy}};
}

void createDisplay()
{
    CImage sprite(SPRITE_SIZE, SPRITE_SIZE, 4);
    igExtRadial(sprite, CGColor(1, 1, 1, 1), CGColor(1, 1, 1, 0));
    glow = VynOpenGL::textureObject(&sprite, 1, VisualEnum::texTrilinear);
    // The ring overwrites the image that held the glow, so the glow's texture has to be made
    // before this.
    igRing(sprite, 0.3f, CGColor(1, 1, 1, 0), CGColor(1, 1, 1, 1), CGColor(1, 1, 1, 0), CGColor(1, 1, 1, 0), true);
    flare = VynOpenGL::textureObject(&sprite, 1, VisualEnum::texTrilinear);
    aspect.make(0, 0, 1, 1, -1, 1);
    aspect.build();

    console.getFont().make(fetch("text").getHandle());
    textout.make(fetch("text").getHandle());
    RECT const& window = vyn.windowLocation();
    SConsoleLayout const layout = consoleLayout(window.right - window.left, window.bottom - window.top);
    console.setFinalRegion(layout.region[0], layout.region[1], layout.region[2], layout.region[3]);
    console.setFontSize(layout.fontSize[0], layout.fontSize[1]);
    console.setTextures(head, fetch("head"), fetch("head_li"));
    console.setTexture(body, fetch("body"));
    console.setTextures(foot, fetch("foot"), fetch("foot_li"));
    console.setPrimaryTranslation(layout.primary[0], layout.primary[1], head | body | foot);
    // The head is left out, so it stays in place while body and foot move by 0.46 of the region's
    // 0.5 height.
    console.setSecondaryTranslation(layout.secondary[0], layout.secondary[1], body | foot);
    console.setRelativeTextureArea(head, 0, 0.85f, 1, 1);
    console.setRelativeTextureArea(body, 0, 0, 1, 1);
    console.setRelativeTextureArea(foot, 0, 0, 1, 0.15f);
    console.setRelativeTextArea(body, 0.01f, 0.05f, 0.94f, 0.95f);
    console.setState(false);
}

void create()
{
    createDisplay();
    createCommandSet();
}

void releaseDisplay()
{
    // These two are generated, not fetched, so `held` does not contain them.
    for (VynGLTextureObject* sprite : {&glow, &flare})
        if (!sprite->isEmpty())
            VynOpenGL::discardObject(*sprite);
    for (VynGLTextureObject& texture : held)
        if (!texture.isEmpty())
            VynOpenGL::discardObject(texture);
    held.clear();
    // The console would otherwise keep referring to the textures discarded above.
    for (unsigned int section : {head, body, foot})
        console.setTextures(section, VynGLTextureObject{}, VynGLTextureObject{});
    releaseFont(console.getFont());
    releaseFont(textout);
}

void drawSprite(float const* centre, float size)
{
    drawSprite(centre, size, 1, 1);
}

void drawSprite(float const* centre, float size, float scaleX, float scaleY)
{
    float const h = size / 2 * scaleY;
    // Dividing by the pixel aspect keeps the sprite square on screen: at 1.5, a size of 0.3 gives
    // half-extents of 0.1 across and 0.15 up.
    float const w = size / 2 / vyn.pixelAspect * scaleX;
    unitQuad(centre[0] - w, centre[1] - h, centre[0] + w, centre[1] + h);
}

CString frameRateText(float delta)
{
    // A first frame of no measurable time has an infinite rate.
    return CString(1 / delta);
}

void render()
{
    if (!Env::light || !vyn.getGLContext())
        return;
    vyn.pick(aspect);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Additive blending lets glare and flares only brighten the picture behind them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);

    float p[2] = {0, 0};
    // A hidden sun is still projected until its strength reaches 0, so that the glare fades out
    // instead of vanishing.
    bool const seen = (!sun_hidden || sun_visibility != 0) && Env::aspect.vectorToScreen(Env::light->position, p);
    bool const visible = seen && p[0] >= -1 && p[0] <= 1 && p[1] >= -1 && p[1] <= 1;
    // Maps -1 .. 1 to 0 .. 1 for the display's view; the range test above needs the values from
    // before this step.
    for (float& v : p)
        v = v / 2 + 0.5f;
    float const step = FADE_RATE * vynTiming.delta;
    // Runs even with the sun off screen, so the strength stays current. At 0.02 seconds a frame
    // the step is 0.1, a full fade in ten frames; the clamp absorbs a long frame.
    sun_visibility = BasicMath::clamped(sun_visibility + (sun_hidden ? -step : step), 0.0f, 1.0f);
    if (visible)
        drawGlare(p);

    // Text and console need ordinary blending, since added light could not darken what lies behind
    // them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    textout.locate(0, 0.8f);
    textout.setScale(0.02f, 0.04f);
    textout.line(0);
    textout.print(frameRateText(vynTiming.delta));
    textout.line(1);
    textout.print(CString(Env::height_above_ground));
    console.render();
}

}  // namespace HUD

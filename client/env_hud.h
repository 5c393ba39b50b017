// The heads-up display: the sun's glare and lens flares, faded by the sun's
// occlusion query, the frame-rate and height lines, and the console, drawn
// over the planets in the unit square of `HUD::aspect` ((0, 0) lower left).
#pragma once

#include "client/env_client.h"

namespace HUD {

// The sun point failed its occlusion query in the last frame.
extern bool sun_hidden;
// The glare's strength, 0 .. 1, following the query at 5 per second.
extern float sun_visibility;

// The display, then the console's command set.
void create();
// The display's resources: the glare sprites, the view, the fonts and the
// console's layout for the window's size (the first part of HUD::create).
void createDisplay();
// Gives every GL object of the display back (main thread, context alive).
void releaseDisplay();
void render();

// A textured square of side `size` (a fraction of the screen height) centred
// on `centre`; the stretched form scales it by scaleX across and scaleY up.
void drawSprite(float const* centre, float size);
void drawSprite(float const* centre, float size, float scaleX, float scaleY);

// Line 0 of the display: the last frame's rate, 1 / delta, unsmoothed, as
// the text of a float.
CString frameRateText(float delta);

// The console layout for a window of width x height pixels (designed for
// 1024 x 768 and scaled to the window).
struct SConsoleLayout {
    float region[4];  // x, y, width, height
    float fontSize[2];
    float primary[2];
    float secondary[2];
};
SConsoleLayout consoleLayout(int width, int height);

}  // namespace HUD

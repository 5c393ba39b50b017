// The fade ramps of the terrain's see-through layers: four 64 x 1 white
// textures whose alpha rises through 128 at the middle, steepest in ramp 0.
// The vegetation layer has one set (MyFractalMap::transparency), the cloud
// layer its own (MyFractalClouds). GL is the renderer (VynOpenGL in the
// client): textureObject and discardObject on VynGLTextureObject handles.
// Main thread, while the context exists.
#pragma once

#include <array>

#include "client/my_fractal_frame.h"
#include "include/image/image.h"
#include "include/vyn/vyn_texture.h"

using TFadeRamps = std::array<VynGLTextureObject, RAMP_COUNT>;

// Makes the ramps of the set that are still missing.
template <class GL>
void makeFadeRamps(TFadeRamps& ramps)
{
    for (unsigned int i = 0; i < RAMP_COUNT; ++i) {
        if (!ramps[i].isEmpty())
            continue;
        CImage ramp(RAMP_WIDTH, 1, 4);
        for (unsigned int j = 0; j < RAMP_WIDTH; ++j)
            ramp.set(j, 0, 255, 255, 255, rampAlpha(i, j));
        GL::textureObject(ramps[i], &ramp, 1, VisualEnum::texTrilinear);
    }
}

// Gives the set's ramps back; makeFadeRamps may make them again.
template <class GL>
void releaseFadeRamps(TFadeRamps& ramps)
{
    for (VynGLTextureObject& ramp : ramps)
        if (!ramp.isEmpty())
            GL::discardObject(ramp);
}

// The cloud layer's fade ramps; nothing else of the cloud layer is here.
template <class GL>
struct MyFractalClouds {
    // Once, with a context: later calls find the ramps made.
    static void initTextures() { makeFadeRamps<GL>(transparency); }
    static void releaseTextures() { releaseFadeRamps<GL>(transparency); }

    static inline TFadeRamps transparency;
};

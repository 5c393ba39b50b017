// The client's terrain module on a planet built as the client builds one,
// with the renderer stand-in: real sectors, generation and render arrays,
// no GL context.
#pragma once

#include "client/my_fractal_module.h"
#include "include/structure/fractal_sphere_map.h"
#include "tests/terrain_run/fake_gl.h"

using RealPlanet = CSphereMap<MyFractalModule<CFakeGL, void>>;
using RealSector = RealPlanet::Sector;

inline constexpr double PLANET_RADIUS = 400000;
inline constexpr double PLANET_HEIGHT_RANGE = 8000;

// Heights of radius -+ half the range, ground 0 .. 0.72, growth 0 .. 1,
// weight 0.08; the sea at the mean radius.
inline void buildRealPlanet(RealPlanet& planet, char const* name, unsigned int depth = 13)
{
    CFractalData<double> const min(PLANET_RADIUS - PLANET_HEIGHT_RANGE / 2, 0, 0);
    CFractalData<double> const max(PLANET_RADIUS + PLANET_HEIGHT_RANGE / 2, 1, 2 * 0.6 * 0.6);
    planet.waterLevel = static_cast<float>(PLANET_RADIUS);
    planet.treeLift = 1.0f;
    planet.build(min, max, CFractalData<double>(0.08), depth, name);
}

// Where a terrain vertex looks up its colour in the planet's colour-map
// texture, and how dense the vegetation grows there.
#pragma once

#include <cmath>

#include "include/math/basic.h"
#include "include/math/vector.h"
#include "include/structure/fractal_data.h"

struct MyColorMap {
    // map: its `waterLevel` and the heights of its `minimum` and `maximum`;
    // direction: the vertex's unit direction from the planet centre. Writes
    // the colour-map coordinates u, v into uv and returns the vegetation
    // density, 0 .. 1.
    template <class Map>
    static double apply(Map const& map, CFractalPoint<double> const& point, double const* direction, float* uv);
};

template <class Map>
double MyColorMap::apply(Map const& map, CFractalPoint<double> const& point, double const* direction, float* uv)
{
    using BasicMath::clamped;
    double const h = point.data.height;
    double const w = map.waterLevel;
    double const hmin = map.minimum.height, hmax = map.maximum.height;
    double const ground = point.data.ground;
    // Height above the water relative to the whole height range.
    double const e = (h - w) / (hmax - hmin);
    double const flat = std::pow(VectorMath::_dot(direction, point.normal), 6);
    double const c = clamped((1 - e) * flat, 0, 1);
    uv[0] = static_cast<float>(clamped(ground * c, 0, 1));
    uv[1] = static_cast<float>(e > 0 ? clamped(0.25 + 0.75 * (1 - c), 0, 1) : clamped(e + 0.25, 0, 1));
    // Vegetation fades in over the lowest sixtieth of the land. With the
    // water at or above the highest ground there is no land to grow on.
    double const land = hmax - w;
    if (!(land > 0))
        return 0;
    return clamped((h - w) / land * 60, 0, 1) * BasicMath::linearStep(ground * c, 0.1, 0.7) *
           std::pow(point.data.growth, 0.4);
}

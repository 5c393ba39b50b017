// The client's terrain module: what every sector and every planet map of
// the client adds to the fractal map library. Sectors carry render arrays
// (MyFractalRenderSector); a planet map is a view of the terrain with the
// index patterns, its map-object kinds, the water level and the lift of the
// vegetation layer.
#pragma once

#include "client/my_fractal_objects.h"
#include "client/my_fractal_patterns.h"
#include "client/my_fractal_sector.h"
#include "client/my_fractal_view.h"

template <class GL, class Config>
struct MyFractalModule {
    using Sector = MyFractalRenderSector<GL>;

    struct Map : MyFractalMapView, MyFractalMapPatterns<GL, 5>, MyMapObjectLists {
        // The radius of the water sphere.
        float waterLevel = 10.0f;
        // How far the vegetation layer floats above the ground.
        float treeLift = 1.0f;
    };
};

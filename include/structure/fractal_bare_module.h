// A module without rendering: sectors and maps with no render arrays, for
// building and generating terrain where nothing is drawn (tools, tests,
// benchmarks). Its sectors' own bounding spheres come from their points.
#pragma once

#include "include/math/object.h"
#include "include/math/vector.h"
#include "include/structure/fractal_index_map.h"

struct CFractalBareModule {
    struct Sector {
        template <class Map, class S>
        void update(Map const&, S const&)
        {
        }
        template <class S>
        void updateNormals(S const&)
        {
        }
        // Centred on the corners' centroid, holding every fourth row and column.
        template <class S>
        bool defineSphere(S const& sector, ObjectMath::CAbstractSphere<double>& sphere) const
        {
            VectorMath::_center(sector.getCorner(0).position, sector.getCorner(1).position,
                                sector.getCorner(2).position, sphere.centre.xyz);
            sphere.radius = 0;
            for (unsigned int y = 0; y <= 32; y += 4)
                for (unsigned int x = 0; x <= y; x += 4)
                    sphere.include(sector.getVertex(x, y).position);
            return true;
        }
    };
    struct Map {};
};

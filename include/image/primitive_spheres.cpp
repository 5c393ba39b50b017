#include "include/general/link_anchor.h"

#include <algorithm>
#include <cmath>

#include "include/image/primitive_shapes.h"
#include "include/math/vector.h"

namespace PrimitiveShapes {

namespace {

// A point of the cube [-1, 1]^3 pushed out onto the sphere: its unit
// direction, the vertex at the radius, and the longitude-latitude texture
// coordinate of the texture sphere.
struct SSpherePoint {
    float normal[3];
    float vertex[3];
    float s;
    float t;
};

SSpherePoint pushOut(float const* p, float radius)
{
    SSpherePoint out{};
    float const length = static_cast<float>(std::sqrt(static_cast<double>(p[0]) * p[0] +
                                                      static_cast<double>(p[1]) * p[1] +
                                                      static_cast<double>(p[2]) * p[2]));
    for (unsigned i = 0; i < 3; ++i) {
        out.normal[i] = p[i] / length;
        out.vertex[i] = out.normal[i] * radius;
    }
    double const x = out.normal[0], y = out.normal[1], z = out.normal[2];
    out.s = static_cast<float>(VectorMath::_angleOne(x, z));
    out.t = static_cast<float>(std::atan2(y, std::sqrt(x * x + z * z)) / PI + 0.5);
    return out;
}

enum class eSphereCoords { none, cubeMap, longitude };

void emitPoint(CPrimitiveEmitter& e, SSpherePoint const& p, eSphereCoords coords)
{
    if (coords == eSphereCoords::longitude)
        e.texCoord2(p.s, p.t);
    e.normal3(p.normal);
    if (coords == eSphereCoords::cubeMap)
        e.texCoord3(p.normal[0], p.normal[1], p.normal[2]);
    e.vertex3(p.vertex);
}

// A quad of the texture sphere that spans more than half a turn in s
// straddles the seam: its corners near s = 0, and those of its mirror, go
// above 1 instead of wrapping back across the texture.
void mendSeam(SSpherePoint* positive, SSpherePoint* negative)
{
    auto const bySeam = [](SSpherePoint const& a, SSpherePoint const& b) { return a.s < b.s; };
    auto const [low, high] = std::minmax_element(positive, positive + 4, bySeam);
    if (!(high->s - low->s > 0.5f))
        return;
    for (SSpherePoint* quad : {positive, negative})
        for (unsigned i = 0; i < 4; ++i)
            if (quad[i].s < 0.25f)
                quad[i].s += 1;
}

// Each face of the cube divided into (count - 1)^2 cells; each cell of a
// positive face is emitted with its mirror on the opposite face, whose
// winding is reversed so both face outwards.
void cubeSphere(CPrimitiveEmitter& e, float radius, unsigned int count, eSphereCoords coords)
{
    if (count < 2)
        return;
    float const k = static_cast<float>(count - 1);
    e.begin(CPrimitiveEmitter::QUADS);
    for (unsigned a = 0; a < 3; ++a) {
        unsigned const u = (a + 1) % 3, v = (a + 2) % 3;
        for (unsigned c = 1; c < count; ++c)
            for (unsigned r = 1; r < count; ++r) {
                float const m0 = 1 - 2 * static_cast<float>(c - 1) / k, m1 = 1 - 2 * static_cast<float>(c) / k;
                float const w0 = 1 - 2 * static_cast<float>(r - 1) / k, w1 = 1 - 2 * static_cast<float>(r) / k;
                float const corners[4][2] = {{m0, w0}, {m1, w0}, {m1, w1}, {m0, w1}};
                SSpherePoint positive[4], negative[4];
                for (unsigned i = 0; i < 4; ++i) {
                    float p[3];
                    p[u] = corners[i][0];
                    p[v] = corners[i][1];
                    p[a] = 1;
                    positive[i] = pushOut(p, radius);
                    p[a] = -1;
                    negative[i] = pushOut(p, radius);
                }
                if (coords == eSphereCoords::longitude)
                    mendSeam(positive, negative);
                for (unsigned i = 0; i < 4; ++i)
                    emitPoint(e, positive[i], coords);
                for (unsigned i = 4; i-- > 0;)
                    emitPoint(e, negative[i], coords);
            }
    }
    e.end();
}

}  // namespace

void sphere(CPrimitiveEmitter& e, float radius, unsigned int count)
{
    cubeSphere(e, radius, count, eSphereCoords::none);
}

void cubeCoordSphere(CPrimitiveEmitter& e, float radius, unsigned int count)
{
    cubeSphere(e, radius, count, eSphereCoords::cubeMap);
}

void textureSphere(CPrimitiveEmitter& e, float radius, unsigned int count)
{
    cubeSphere(e, radius, count, eSphereCoords::longitude);
}

// The face y = +1 only, two triangles per cell; the texture coordinates
// divide the grid indices by count, so they end at (count - 1) / count.
void sphereSide(CPrimitiveEmitter& e, float radius, unsigned int count)
{
    if (count < 2)
        return;
    float const k = static_cast<float>(count - 1), n = static_cast<float>(count);
    e.begin(CPrimitiveEmitter::TRIANGLES);
    for (unsigned c = 1; c < count; ++c)
        for (unsigned r = 1; r < count; ++r) {
            float const f0 = 1 - 2 * static_cast<float>(c - 1) / k, f1 = 1 - 2 * static_cast<float>(c) / k;
            float const g0 = 1 - 2 * static_cast<float>(r - 1) / k, g1 = 1 - 2 * static_cast<float>(r) / k;
            struct Corner {
                float p[3];
                unsigned column, row;
            };
            Corner const q[4] = {{{f0, 1, g0}, c - 1, r - 1}, {{f1, 1, g0}, c, r - 1},
                                 {{f1, 1, g1}, c, r},         {{f0, 1, g1}, c - 1, r}};
            for (unsigned i : {1, 0, 2, 0, 3, 2}) {
                SSpherePoint const p = pushOut(q[i].p, radius);
                e.texCoord2(static_cast<float>(q[i].column) / n, static_cast<float>(q[i].row) / n);
                e.normal3(p.normal);
                e.vertex3(p.vertex);
            }
        }
    e.end();
}

// A latitude-longitude sphere with its poles on z: one triangle strip per
// slice from the south pole northwards, the row at longitude L0 first in each
// pair. Rows step 90 / (count / 4) degrees from -90; the top row reaches the
// pole only when count mod 4 is 2 or 3.
void geoHull(CPrimitiveEmitter& e, float radius, unsigned int count)
{
    if (count < 4 || radius == 0 || !std::isfinite(radius))
        return;
    float const slices = static_cast<float>(count);
    unsigned const rows = count / 2;
    float const q = static_cast<float>(count / 4);
    double const toRadians = PI / 180;
    for (unsigned i = 0; i < count; ++i) {
        float const u[2] = {static_cast<float>(i) / slices, static_cast<float>(i + 1) / slices};
        double const longitude[2] = {static_cast<float>(u[0] * 360 + 90) * toRadians,
                                     static_cast<float>(u[1] * 360 + 90) * toRadians};
        e.begin(CPrimitiveEmitter::TRIANGLE_STRIP);
        for (unsigned j = 0; j < rows; ++j) {
            double const latitude = (static_cast<float>(j) - q) * 90.0 / q * toRadians;
            float const t = static_cast<float>(static_cast<double>(j) / (rows - 1));
            float const z = static_cast<float>(radius * std::sin(latitude));
            float const c = static_cast<float>(radius * std::cos(latitude));
            for (unsigned side = 0; side < 2; ++side) {
                float const x = static_cast<float>(std::cos(longitude[side]) * c);
                float const y = static_cast<float>(std::sin(longitude[side]) * c);
                e.texCoord2(1 - u[side], t);
                e.normal3(x / radius, y / radius, z / radius);
                e.vertex3(x, y, z);
            }
        }
        e.end();
    }
}

}  // namespace PrimitiveShapes

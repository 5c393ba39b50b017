// The value types of the terrain and the two small policies from which it is
// generated: the attributes of a vertex, the vertex itself, how the height
// ties to the position on a sphere (CRadialNorm) and how a child sector makes
// a vertex between two parent vertices (CFractalInterpolator).
#pragma once

#include <cmath>

#include "include/general/random.h"
#include "include/math/basic.h"
#include "include/math/vector.h"

// The three attributes of a terrain vertex.
template <class T>
struct CFractalData {
    CFractalData() = default;
    explicit CFractalData(T const& all) : height(all), ground(all), growth(all) {}
    // Note the order: the third stored member comes second.
    CFractalData(T const& height, T const& growth, T const& ground) : height(height), ground(ground), growth(growth) {}

    CFractalData operator+(CFractalData const& o) const { return {height + o.height, growth + o.growth, ground + o.ground}; }
    CFractalData operator-(CFractalData const& o) const { return {height - o.height, growth - o.growth, ground - o.ground}; }
    CFractalData operator/(int divisor) const { return {height / divisor, growth / divisor, ground / divisor}; }

    T height = 0;  // distance from the planet centre
    T ground = 0;  // non-negative; colour-map column, vegetation gate, object kinds
    T growth = 0;  // 0 .. 1; vegetation density
};

// A terrain vertex: nine values, copied between sectors as whole records.
template <class T>
struct CFractalPoint {
    CFractalPoint() : position{}, normal{} {}
    CFractalPoint(T const* position_, T const* normal_, CFractalData<T> const& data) : data(data)
    {
        VectorMath::_copy3(position_, position);
        VectorMath::_copy3(normal_, normal);
    }

    CFractalPoint operator+(CFractalPoint const& o) const
    {
        CFractalPoint r;
        VectorMath::_add(position, o.position, r.position);
        VectorMath::_add(normal, o.normal, r.normal);
        r.data = data + o.data;
        return r;
    }
    CFractalPoint operator/(int divisor) const
    {
        CFractalPoint r;
        for (unsigned int i = 0; i < 3; ++i) {
            r.position[i] = position[i] / divisor;
            r.normal[i] = normal[i] / divisor;
        }
        r.data = data / divisor;
        return r;
    }

    T position[3];
    T normal[3];
    CFractalData<T> data;
};

static_assert(sizeof(CFractalPoint<double>) == 72, "sectors copy vertices as 72-byte records");

// Height and position on a sphere around the origin: the height is the
// distance from the centre.
struct CRadialNorm {
    static double get(double const* position) { return VectorMath::_length(position); }
    // The unit direction of the position; (1, 0, 0) for a zero vector.
    static void get(double const* position, double* out)
    {
        VectorMath::_copy3(position, out);
        VectorMath::_normalize0(out);
    }
    template <class T>
    static void set(T* position, T const& value)
    {
        VectorMath::_setLen(position, value);
    }
};

// What the interpolator needs of its caller: the level being generated, the
// sector (its generator) and the map (depth and attribute range).
template <class Sector, class Map>
struct TFractalInterpolatorContext {
    unsigned int level;
    Sector* sector;
    Map const* map;
};

struct CFractalInterpolator {
    // Length of a tangent handle, relative to the distance of the parents.
    static constexpr double HANDLE = 0.35;

    // Fills out from its parents p0 and p1 with exactly three draws from the
    // context sector's generator (ground, growth, height), so skipping a
    // vertex is the same as advancing the generator by three. `count` is not
    // used. The normal is left to the caller.
    template <class Context>
    static void interpolate(CFractalPoint<double> const& p0, CFractalPoint<double> const& p1, CFractalPoint<double>& out,
                            unsigned int count, Context const& context);

    // The handle at p: the tangent p.normal x (p.normal x d) scaled to
    // `length`; a zero tangent stays zero instead of turning into NaN.
    static void handle(CFractalPoint<double> const& p, double const* d, double length, double* out);
};

template <class Context>
void CFractalInterpolator::interpolate(CFractalPoint<double> const& p0, CFractalPoint<double> const& p1,
                                       CFractalPoint<double>& out, unsigned int, Context const& context)
{
    CRandom& random = context.sector->random;
    double d[3];
    VectorMath::_subtract(p1.position, p0.position, d);
    double const dist = VectorMath::_length(d);
    double h0[3], h1[3];
    handle(p0, d, -HANDLE * dist, h0);
    handle(p1, d, HANDLE * dist, h1);
    VectorMath::_add(h0, p0.position);
    VectorMath::_add(h1, p1.position);
    VectorMath::_resolveNURBS(p0.position, h0, h1, p1.position, 0.5, out.position);
    out.data.height = VectorMath::_length(out.position);

    out.data.ground = random.getFloat(-1, 1) * (0.1 * std::fabs(p0.data.ground - p1.data.ground)) +
                      (p0.data.ground + p1.data.ground) / 2;
    double const growthRange = (context.map->maximum.growth - context.map->minimum.growth) / 2;
    out.data.growth = BasicMath::clamped((p0.data.growth + p1.data.growth) / 2 + random.getFloat(-1, 1) * growthRange * 0.4,
                                         0, 1);
    // The coarsest levels are smooth; below them the roughness follows the
    // parents' height difference, in real arithmetic throughout.
    unsigned int const smoothBelow = context.map->depth - 2u;
    double const h = smoothBelow > context.level
                         ? std::fabs(p0.data.height - p1.data.height) * (context.level + 1.0) / 3.0 + 0.2 * dist
                         : 0.3 * dist;
    out.data.height += random.getFloat(-1, 1) * 0.1 * h;
    CRadialNorm::set(out.position, out.data.height);
}

inline void CFractalInterpolator::handle(CFractalPoint<double> const& p, double const* d, double length, double* out)
{
    double side[3];
    VectorMath::_cross(p.normal, d, side);
    VectorMath::_cross(p.normal, side, out);
    double const l = VectorMath::_length(out);
    if (l > 0)
        VectorMath::_multiply(out, length / l);
}

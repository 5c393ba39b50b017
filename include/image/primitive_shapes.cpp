/*
 * Describes each shape as a run of begin, attribute and vertex calls on the emitter passed in,
 * keeping nothing between calls. The small helpers line and texturedQuad only send vertices, so
 * their caller must already have opened a primitive of the matching kind, while cubeFaces opens
 * and closes its own. Attributes are sent ahead of the vertex they belong to, because a vertex
 * takes the values last given. The round shapes return before begin when their count is too small,
 * so they then emit nothing at all.
 */
#include "include/general/link_anchor.h"
#include "include/image/primitive_shapes.h"

#include <cmath>
#include <utility>

namespace PrimitiveShapes {

namespace {

using E = CPrimitiveEmitter;

struct STexturedCorner {
    float x, y, z, s, t;
};

void texturedQuad(E& e, STexturedCorner const (&corners)[4])
{
    for (STexturedCorner const& c : corners) {
        e.texCoord2(c.s, c.t);
        e.vertex3(c.x, c.y, c.z);
    }
}

// Needs an open LINES primitive, in which every two vertices form a separate stroke.
void line(E& e, float x0, float y0, float z0, float x1, float y1, float z1)
{
    e.vertex3(x0, y0, z0);
    e.vertex3(x1, y1, z1);
}

void line(E& e, float const* a, float const* b)
{
    e.vertex3(a);
    e.vertex3(b);
}

// The corners of the square face of the cube [-h, h]^3 whose outward normal
// is +axis (sign 1) or -axis (sign -1), counter-clockwise seen from outside.
void cubeFace(unsigned axis, float sign, float h, float (&out)[4][3])
{
    // Taking the two following axes cyclically keeps u, v and axis right-handed: for axis 1 they
    // are z and x, and z cross x is +y. The order in `square` is therefore counter-clockwise seen
    // from the positive side.
    unsigned const u = (axis + 1) % 3, v = (axis + 2) % 3;
    float const square[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (unsigned i = 0; i < 4; ++i) {
        // For a negative face the order becomes 0, 3, 2, 1: same first corner, opposite winding.
        unsigned const k = sign > 0 ? i : (4 - i) % 4;
        out[i][axis] = sign * h;
        out[i][u] = square[k][0];
        out[i][v] = square[k][1];
    }
}

// The six faces in the order -z, +z, -y, +y, -x, +x, each with its normal.
template <class Attributes>
void cubeFaces(E& e, float size, Attributes attributes)
{
    struct Face {
        unsigned axis;
        float sign;
    };
    Face const faces[6] = {{2, -1}, {2, 1}, {1, -1}, {1, 1}, {0, -1}, {0, 1}};
    e.begin(E::QUADS);
    for (Face const& f : faces) {
        float corners[4][3];
        cubeFace(f.axis, f.sign, size / 2, corners);
        float n[3] = {0, 0, 0};
        n[f.axis] = f.sign;
        for (unsigned i = 0; i < 4; ++i) {
            e.normal3(n);
            // The callback runs before the vertex is sent, so the texture coordinate it sets
            // applies to this corner.
            attributes(i, corners[i]);
            e.vertex3(corners[i]);
        }
    }
    e.end();
}

// Dashes of length 0.03 every 0.2 along the line at `across` on one axis of
// the plane y = 0, running along the other axis from -extent / 2.
void dashedLine(E& e, bool alongZ, float across, unsigned int extent)
{
    // The count is converted before the minus sign, since negating the unsigned value would wrap.
    float const start = -static_cast<float>(extent) / 2;
    // Five dashes per unit: an extent of 4 gives 20 dashes, starting at -2 and ending with the one
    // from 1.8 to 1.83. Each start is computed from k, so rounding does not add up along the line.
    for (unsigned k = 0; k < 5 * extent; ++k) {
        float const a = start + 0.2f * static_cast<float>(k), b = a + 0.03f;
        if (alongZ)
            line(e, across, 0, a, across, 0, b);
        else
            line(e, a, 0, across, b, 0, across);
    }
}

// An axis from -count / 2 to count / 2 + overshoot along `axis`, with an
// arrow head of half-width 0.1 ending 0.1 before the tip: two strokes in the
// plane y = 0 for x and z, four round the y axis.
void gridAxis(E& e, unsigned axis, unsigned int count, float overshoot)
{
    // With count 10 and overshoot 0.5 the axis runs from -5 to 5.5, and its head strokes end at
    // 5.4.
    float const half = static_cast<float>(count) / 2;
    float from[3] = {0, 0, 0}, tip[3] = {0, 0, 0};
    from[axis] = -half;
    tip[axis] = half + overshoot;
    line(e, from, tip);
    float const back = tip[axis] - 0.1f;
    // The x and z axes use just the first number of the first two rows, +0.1 and -0.1. The y axis
    // uses all four rows as x and z offsets.
    float const strokes[4][2] = {{0.1f, 0.1f}, {-0.1f, -0.1f}, {0.1f, -0.1f}, {-0.1f, 0.1f}};
    // The x axis spreads its head along z, and the z axis along x, which keeps both heads in the
    // plane y = 0.
    unsigned const sideways = axis == 0 ? 2 : 0;
    for (unsigned i = 0; i < (axis == 1 ? 4u : 2u); ++i) {
        float head[3] = {0, 0, 0};
        head[axis] = back;
        if (axis == 1) {
            head[0] = strokes[i][0];
            head[2] = strokes[i][1];
        } else {
            head[sideways] = strokes[i][0];
        }
        line(e, tip, head);
    }
}

// The point at `along` on one axis and (a, b) on the two after it.
void axisPoint(unsigned axis, float along, float a, float b, float* out)
{
    out[axis] = along;
    out[(axis + 1) % 3] = a;
    out[(axis + 2) % 3] = b;
}

}  // namespace

// Four walls of the cube from -1 to 1, in the order +z, -z, +x, -x. They are wound
// counter-clockwise as seen from inside, where the viewer stands, so changing a corner order would
// turn a wall away under face culling.
void skyBoxSides(E& e)
{
    // The upper edge of each wall samples the texture at 0.98, a little short of its border.
    float const top = 0.98f;
    STexturedCorner const faces[4][4] = {
        {{1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, top}, {1, 1, 1, 0, top}},
        {{-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}, {1, 1, -1, 1, top}, {-1, 1, -1, 0, top}},
        {{1, -1, -1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, top}, {1, 1, -1, 0, top}},
        {{-1, -1, 1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, top}, {-1, 1, 1, 0, top}},
    };
    e.begin(E::QUADS);
    for (auto const& face : faces)
        texturedQuad(e, face);
    e.end();
}

void skyBoxTop(E& e)
{
    // Also wound counter-clockwise seen from inside, that is from below. The texture coordinates
    // stay slightly within 0 to 1 on every edge.
    STexturedCorner const face[4] = {
        {-1, 1, -1, 0.01f, 0.01f}, {1, 1, -1, 0.99f, 0.01f}, {1, 1, 1, 0.99f, 0.999f}, {-1, 1, 1, 0.01f, 0.999f}};
    e.begin(E::QUADS);
    texturedQuad(e, face);
    e.end();
}

void cube(E& e, float size)
{
    // Coordinates follow the order in which corners are sent, not fixed axes: because negative
    // faces reverse that order, s runs along the second in-plane axis there and along the first on
    // positive faces.
    float const texture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    cubeFaces(e, size, [&](unsigned i, float const*) { e.texCoord2(texture[i][0], texture[i][1]); });
}

void textureCube(E& e, float size)
{
    // The coordinate is twice the corner's position, so it points from the centre to the corner; a
    // cube of size 1 gives -1 or 1 in each component.
    cubeFaces(e, size, [&](unsigned, float const* p) { e.texCoord3(2 * p[0], 2 * p[1], 2 * p[2]); });
}

void simpleCross(E& e, float size)
{
    float const h = size / 2;
    e.begin(E::LINES);
    line(e, -h, 0, 0, h, 0, 0);
    line(e, 0, -h, 0, 0, h, 0);
    line(e, 0, 0, -h, 0, 0, h);
    e.end();
}

void cross(E& e, float size)
{
    // The six strokes start at h and end at size, leaving the middle of the cross open. For size 4
    // they run from 2 to 4.
    float const h = size / 2, w = size / 4;
    e.begin(E::LINES);
    for (unsigned axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            float inner[3] = {0, 0, 0}, outer[3] = {0, 0, 0};
            inner[axis] = sign * h;
            outer[axis] = sign * size;
            line(e, inner, outer);
        }
    auto const wireTriangle = [&](float const (&p)[3][3]) {
        for (unsigned i = 0; i < 3; ++i)
            line(e, p[i], p[(i + 1) % 3]);
    };
    // Two right-angled triangles lying in the plane y = 0, with the right angle at (g, 0, g).
    for (float g : {h, -h})
        wireTriangle({{g, 0, 0}, {0, 0, g}, {g, 0, g}});
    // Two upright triangles, one the other's half turn about the y axis. For size 4 the first has
    // its vertical edge at (1, ±2, -1) and its point at (2, 0, -2).
    wireTriangle({{w, h, -w}, {w, -h, -w}, {h, 0, -h}});
    wireTriangle({{-w, h, w}, {-w, -h, w}, {-h, 0, h}});
    e.end();
}

// Coordinates in real arithmetic, so odd counts stay centred; the line
// skipped is the one at the whole index count / 2.
void grid(E& e, unsigned int xCount, unsigned int yCount, unsigned int zCount)
{
    float const hx = static_cast<float>(xCount) / 2, hy = static_cast<float>(yCount) / 2,
                hz = static_cast<float>(zCount) / 2;
    e.begin(E::LINES);
    // With xCount 4 the dashed lines fall at -1 and 1, and the one at 0 is left to the axis drawn
    // below. The first and last index are left out because the solid border covers them.
    for (unsigned i = 1; i < xCount; ++i)
        if (i != xCount / 2)
            dashedLine(e, true, static_cast<float>(i) - hx, zCount);
    for (unsigned i = 1; i < zCount; ++i)
        if (i != zCount / 2)
            dashedLine(e, false, static_cast<float>(i) - hz, xCount);
    line(e, -hx, 0, -hz, hx, 0, -hz);
    line(e, hx, 0, -hz, hx, 0, hz);
    line(e, hx, 0, hz, -hx, 0, hz);
    line(e, -hx, 0, hz, -hx, 0, -hz);
    gridAxis(e, 2, zCount, 0.5f);
    gridAxis(e, 0, xCount, 0.5f);
    // Here the y axis stops at half its count, while x and z reach 0.5 further.
    gridAxis(e, 1, yCount, 0);
    float const s = 0.05f;
    // Small squares of side 0.1 round the y axis mark its inner steps.
    for (unsigned i = 1; i < yCount; ++i)
        if (i != yCount / 2) {
            float const y = static_cast<float>(i) - hy;
            line(e, -s, y, -s, s, y, -s);
            line(e, s, y, -s, s, y, s);
            line(e, s, y, s, -s, y, s);
            line(e, -s, y, s, -s, y, -s);
        }
    e.end();
}

// The three axes alone, without lines or border; unlike in grid, the y axis overshoots by 0.5 too.
void gridSystem(E& e, unsigned int xCount, unsigned int yCount, unsigned int zCount)
{
    e.begin(E::LINES);
    gridAxis(e, 2, zCount, 0.5f);
    gridAxis(e, 0, xCount, 0.5f);
    gridAxis(e, 1, yCount, 0.5f);
    e.end();
}

// Heights are stored row by row, with rows running along x and columns along z. Three rows from x
// = 0 to 10 lie at 0, 5 and 10.
void ground(E& e, double const* heights, unsigned int rows, unsigned int columns, double xStart, double zStart,
            double xEnd, double zEnd)
{
    // A quad needs two rows and two columns; this also keeps the divisors below from being zero.
    if (!heights || rows < 2 || columns < 2)
        return;
    // Held as doubles so that the divisions by them below are not whole-number divisions.
    double const lastRow = rows - 1, lastColumn = columns - 1;
    e.begin(E::QUADS);
    for (unsigned i = 0; i + 1 < rows; ++i)
        for (unsigned j = 0; j + 1 < columns; ++j) {
            // Going along z first and then x winds the quad counter-clockwise seen from above,
            // provided both end coordinates exceed their starts.
            unsigned const corners[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            for (auto const& [ci, cj] : corners) {
                e.texCoord2(static_cast<float>(ci / lastRow), static_cast<float>(cj / lastColumn));
                e.vertex3d(xStart + (xEnd - xStart) * ci / lastRow, heights[static_cast<size_t>(ci) * columns + cj],
                           zStart + (zEnd - zStart) * cj / lastColumn);
            }
        }
    e.end();
}

void circle(E& e, float radius, unsigned int count, unsigned char axis)
{
    // The axis is used as an index into a three-element point, so values above 2 are refused.
    if (count < 1 || axis > 2)
        return;
    e.begin(E::LINE_LOOP);
    for (unsigned i = 0; i < count; ++i) {
        double const angle = i * TWO_PI / count;
        float p[3];
        // The loop starts on the second axis after `axis`, as the sine is 0 there. LINE_LOOP joins
        // the last point to the first, so the start is not repeated.
        axisPoint(axis, 0, static_cast<float>(radius * std::sin(angle)), static_cast<float>(radius * std::cos(angle)),
                  p);
        e.vertex3(p);
    }
    e.end();
}

void filledCircle(E& e, float radius, unsigned int count)
{
    if (count < 1)
        return;
    float const step = static_cast<float>(TWO_PI / count);
    e.begin(E::POLYGON);
    for (unsigned i = 0; i < count; ++i) {
        double const angle = static_cast<double>(i) * step;
        e.vertex3(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)), 0);
    }
    e.end();
}

void geoSphere(E& e, float radius, unsigned int count)
{
    if (count < 1)
        return;
    // Only three great circles, in the planes z = 0, y = 0 and x = 0. The first uses vertex2,
    // which leaves z at 0.
    for (unsigned loop = 0; loop < 3; ++loop) {
        e.begin(E::LINE_LOOP);
        for (unsigned i = 0; i < count; ++i) {
            double const angle = i * TWO_PI / count;
            float const c = static_cast<float>(radius * std::cos(angle)), s = static_cast<float>(radius * std::sin(angle));
            if (loop == 0)
                e.vertex2(c, s);
            else if (loop == 1)
                e.vertex3(c, 0, s);
            else
                e.vertex3(0, c, s);
        }
        e.end();
    }
}

// The caps: at y0 the angles run backwards, at y1 forwards; no normals.
void cylinder(E& e, float y0, float y1, float radius, unsigned int count)
{
    // The windings face outward when y0 is the greater height and inward when y1 is, so swapping
    // the two turns the whole surface over.
    if (count < 1)
        return;
    float const step = static_cast<float>(TWO_PI / count);
    auto const point = [&](double angle, float y) {
        e.vertex3(static_cast<float>(radius * std::cos(angle)), y, static_cast<float>(radius * std::sin(angle)));
    };
    e.begin(E::POLYGON);
    for (unsigned i = 0; i < count; ++i)
        point(-static_cast<double>(i) * step, y0);
    e.end();
    e.begin(E::POLYGON);
    for (unsigned i = 0; i < count; ++i)
        point(static_cast<double>(i) * step, y1);
    e.end();
    e.begin(E::QUADS);
    for (unsigned i = 0; i < count; ++i) {
        // The last quad ends at count * step, which meets the first one's angle up to rounding.
        double const a = static_cast<double>(i) * step, b = static_cast<double>(i + 1) * step;
        point(a, y1);
        point(a, y0);
        point(b, y0);
        point(b, y1);
    }
    e.end();
}

void cylinderSide(E& e, float radius, float y0, float y1, unsigned int count)
{
    if (count < 1)
        return;
    e.begin(E::TRIANGLE_STRIP);
    // One column more than count: the last repeats the first position but with s = 1 instead of 0,
    // so the texture goes round once without running backwards in the final segment. With count 4,
    // s takes 0, 0.25, 0.5, 0.75 and 1.
    for (unsigned i = 0; i <= count; ++i) {
        float const s = static_cast<float>(i) / static_cast<float>(count);
        // The quarter turn back puts the texture seam at z = -radius.
        float const angle = static_cast<float>(i * TWO_PI / count - PI / 2);
        float const x = static_cast<float>(radius * std::cos(angle)), z = static_cast<float>(radius * std::sin(angle));
        e.texCoord2(s, 0);
        e.vertex3(x, y0, z);
        e.texCoord2(s, 1);
        e.vertex3(x, y1, z);
    }
    e.end();
}

// The apex is at the origin and the cone opens along +x. `near` and `far` are distances along the
// slant, and the two turns are fractions of a full circle.
void coneSegment(E& e, float opening, float near, float far, float turnStart, float turnEnd, unsigned int count)
{
    // Below two steps, the division by count - 1 would fail or leave nothing to span.
    if (count < 2)
        return;
    // Opening counts in quarter turns from the axis: 0.5 gives 45 degrees, and 1 gives a flat
    // ring.
    double const alpha = opening * PI / 2;
    double const first = TWO_PI * turnStart, last = TWO_PI * turnEnd;
    auto const point = [&](float d, double turn) {
        e.vertex3(static_cast<float>(d * std::cos(alpha)), static_cast<float>(d * std::sin(alpha) * std::cos(turn)),
                  static_cast<float>(d * std::sin(alpha) * std::sin(turn)));
    };
    e.begin(E::TRIANGLE_STRIP);
    for (unsigned i = 0; i < count; ++i) {
        // Both ends are included, so count is the number of edges, not of segments: 5 over a full
        // turn gives 0, 90, 180, 270 and 360 degrees.
        double const turn = first + i * (last - first) / (count - 1);
        point(far, turn);
        point(near, turn);
    }
    e.end();
}

void arrow(E& e, float length, float radius, unsigned int count, unsigned char axis)
{
    if (count < 1 || axis > 2)
        return;
    float origin[3] = {0, 0, 0}, tip[3], centre[3];
    axisPoint(axis, length, 0, 0, tip);
    // The head is as long as it is wide at the base, 2 * radius: length 1 and radius 0.1 put the
    // base at 0.8.
    float const base = length - 2 * radius;
    axisPoint(axis, base, 0, 0, centre);
    e.begin(E::LINES);
    line(e, origin, tip);
    e.end();
    auto const rim = [&](unsigned j, float* out) {
        double const angle = j * TWO_PI / count;
        axisPoint(axis, base, static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)),
                  out);
    };
    e.begin(E::TRIANGLES);
    for (unsigned j = 0; j < count; ++j) {
        float a[3], b[3];
        rim(j, a);
        rim(j + 1, b);
        // Each step sends one facet of the cone and one of the disc that closes its base.
        e.vertex3(tip);
        e.vertex3(b);
        e.vertex3(a);
        e.vertex3(centre);
        e.vertex3(a);
        e.vertex3(b);
    }
    e.end();
}

// The equator as one closed strip, then the edges to both poles.
void wireEightSided(E& e, float size)
{
    // The first point is repeated because a LINE_STRIP does not close itself; the loop over the
    // poles therefore uses just the first four entries.
    float const equator[5][3] = {{size, 0, 0}, {0, 0, size}, {-size, 0, 0}, {0, 0, -size}, {size, 0, 0}};
    e.begin(E::LINE_STRIP);
    for (auto const& p : equator)
        e.vertex3(p);
    e.end();
    e.begin(E::LINES);
    for (float pole : {size, -size})
        for (unsigned i = 0; i < 4; ++i) {
            e.vertex3(0, pole, 0);
            e.vertex3(equator[i]);
        }
    e.end();
}

// A closed path over eight of the edges, then the four it misses.
void wireBox(E& e, float size)
{
    float const h = size / 2;
    float const path[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                              {-h, h, h},   {h, h, h},   {h, -h, h}, {-h, -h, h}};
    e.begin(E::LINE_LOOP);
    for (auto const& p : path)
        e.vertex3(p);
    e.end();
    e.begin(E::LINES);
    // The pairs are indices into path: 0 and 3 join (-h, -h, -h) to (-h, h, -h). Reordering path
    // means choosing these pairs again.
    for (auto const& [a, b] : {std::pair{0, 3}, std::pair{1, 6}, std::pair{2, 5}, std::pair{4, 7}})
        line(e, path[a], path[b]);
    e.end();
}

namespace {

// The arrow's outline in the plane of x and z, for a half width w and length
// l: the bar, then the barb on the +x side, the head's end, the -x barb.
struct SArrowOutline {
    // For w = 5 and l = 100 the foot is at 75, the back at 46, the front at 71 and the end at 100,
    // with the barbs reaching 15 to each side. The back lies behind the foot, so the barbs sweep
    // backwards.
    SArrowOutline(float w, float l)
        : barbFoot(0.75f * l), barbBack(0.46f * l), barbFront(0.71f * l), end(l), bar(w), reach(3 * w)
    {
    }
    float barbFoot, barbBack, barbFront, end, bar, reach;
};

}  // namespace

// Quads wound counter-clockwise seen from outside; the bar is open at z = 0.
void massiveDepthArrow(E& e, float width, float length)
{
    // The width serves as a half width: the bar spans -width to width in both x and y.
    SArrowOutline const o(width, length);
    float const w = width;
    auto const quad = [&](float const (&p)[4][3]) {
        for (auto const& v : p)
            e.vertex3(v);
    };
    e.begin(E::QUADS);
    quad({{-w, w, 0}, {-w, w, o.end}, {w, w, o.end}, {w, w, 0}});
    quad({{-w, -w, 0}, {w, -w, 0}, {w, -w, o.end}, {-w, -w, o.end}});
    // The bar's side walls stop at the barb foot, since the barbs take over from there, while its
    // top and bottom run on to the end.
    quad({{w, -w, 0}, {w, w, 0}, {w, w, o.barbFoot}, {w, -w, o.barbFoot}});
    quad({{-w, -w, 0}, {-w, -w, o.barbFoot}, {-w, w, o.barbFoot}, {-w, w, 0}});
    quad({{-w, -w, o.end}, {w, -w, o.end}, {w, w, o.end}, {-w, w, o.end}});
    for (float side : {1.0f, -1.0f}) {
        // The barb's corners in the order foot, back, front, end: clockwise
        // seen from +y on the +x side, so there its top takes them backwards.
        float const x[4] = {side * o.bar, side * o.reach, side * o.reach, side * o.bar};
        float const z[4] = {o.barbFoot, o.barbBack, o.barbFront, o.end};
        auto const flat = [&](float y, bool backwards) {
            for (unsigned i = 0; i < 4; ++i) {
                unsigned const k = backwards ? 3 - i : i;
                e.vertex3(x[k], y, z[k]);
            }
        };
        flat(w, side > 0);
        flat(-w, side < 0);
        // Only three of the outline's four edges get a wall; the fourth, from the end back to the
        // foot, borders the inside of the bar.
        for (unsigned i = 0; i < 3; ++i) {
            // Swapping the ends on the +x side makes up for the mirrored outline, so both barbs'
            // walls face outward.
            unsigned const a = side > 0 ? i + 1 : i, b = side > 0 ? i : i + 1;
            quad({{x[a], -w, z[a]}, {x[b], -w, z[b]}, {x[b], w, z[b]}, {x[a], w, z[a]}});
        }
    }
    e.end();
}

void wiredDepthArrow(E& e, float width, float length)
{
    SArrowOutline const o(width, length);
    float const w = width;
    // The outline runs from the +x foot round the end to the -x foot. It stays open between the
    // feet, where the bar joins, so its 8 points give 7 segments.
    float const head[8][2] = {{o.bar, o.barbFoot},   {o.reach, o.barbBack},   {o.reach, o.barbFront},
                              {o.bar, o.end},        {-o.bar, o.end},         {-o.reach, o.barbFront},
                              {-o.reach, o.barbBack}, {-o.bar, o.barbFoot}};
    e.begin(E::LINES);
    float const square[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
    for (unsigned i = 0; i < 4; ++i) {
        // The bar's four long edges, and with the next line the square that closes it at z = 0.
        line(e, square[i][0], square[i][1], 0, square[i][0], square[i][1], o.barbFoot);
        line(e, square[i][0], square[i][1], 0, square[(i + 1) % 4][0], square[(i + 1) % 4][1], 0);
    }
    for (float y : {w, -w})
        for (unsigned i = 0; i + 1 < 8; ++i)
            line(e, head[i][0], y, head[i][1], head[i + 1][0], y, head[i + 1][1]);
    // Upright edges join the two outlines at points 1 to 6; the two feet, 0 and 7, get none.
    for (unsigned i = 1; i + 1 < 8; ++i)
        line(e, head[i][0], -w, head[i][1], head[i][0], w, head[i][1]);
    e.end();
}

// One diamond per face of the cube of half-size distance, outward.
void cappedCursor(E& e, float distance, float size)
{
    float const diamond[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
    for (unsigned axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            e.begin(E::QUADS);
            for (unsigned i = 0; i < 4; ++i) {
                // Reversing the corners on negative faces keeps the diamond counter-clockwise seen
                // from outside. Here size is the distance from the diamond's centre to a corner.
                unsigned const k = sign > 0 ? i : 3 - i;
                float p[3];
                axisPoint(axis, sign * distance, diamond[k][0], diamond[k][1], p);
                e.vertex3(p);
            }
            e.end();
        }
}

}  // namespace PrimitiveShapes

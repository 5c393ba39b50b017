#include "include/general/link_anchor.h"

#include "client/my_fractal_frame.h"

#include <algorithm>
#include <cmath>

#include "include/math/matrix.h"
#include "include/math/vector.h"

namespace {

// The frame's axes follow the eye's direction u: x is tilted about the
// turn from the old z to u, so the frame does not spin about u.
void turnFrame(double* x, double* z, double const* u)
{
    double t[3];
    VectorMath::_add(u, z, t);
    double const tu = VectorMath::_dot(t, u);
    // The eye crossed to the opposite side in one frame: no turn is defined,
    // so x is only laid into the new plane.
    double const scale = tu > 1e-12 ? -VectorMath::_dot(x, u) / tu : -VectorMath::_dot(x, u);
    double const* along = tu > 1e-12 ? t : u;
    for (unsigned int i = 0; i < 3; ++i)
        x[i] += along[i] * scale;
    VectorMath::_copy3(u, z);
}

// M with its first three rows divided by s.
void scaled(double const* m, double s, float* out)
{
    for (unsigned int c = 0; c < 4; ++c) {
        for (unsigned int r = 0; r < 3; ++r)
            out[4 * c + r] = static_cast<float>(m[4 * c + r] / s);
        out[4 * c + 3] = static_cast<float>(m[4 * c + 3]);
    }
}

// M with column 3 moved by a times column 0 plus b times column 1, then scaled.
void drifted(double const* m, double a, double b, double s, float* out)
{
    double moved[16];
    VectorMath::_copyV(m, moved);
    for (unsigned int r = 0; r < 3; ++r)
        moved[12 + r] += m[r] * a + m[4 + r] * b;
    scaled(moved, s, out);
}

}  // namespace

TTerrainTextureMatrices followEye(TTextureFrame frame, float const* eye, TTextureScales const& scales, double tau)
{
    double e[3], u[3], x[3], z[3], origin[3];
    VectorMath::_copy3(eye, e);
    VectorMath::_copy3(eye, u);
    VectorMath::_normalize0(u);
    VectorMath::_copy3(frame.x, x);
    VectorMath::_copy3(frame.z, z);
    VectorMath::_copy3(frame.origin, origin);

    double const lift = (VectorMath::_dot(e, u) - VectorMath::_dot(origin, u)) / VectorMath::_dot(u);
    for (unsigned int i = 0; i < 3; ++i)
        origin[i] += u[i] * lift;
    turnFrame(x, z, u);
    double y[3];
    VectorMath::_cross(x, u, y);
    VectorMath::_normalize0(x);
    VectorMath::_normalize0(y);

    double system[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, origin[0], origin[1], origin[2], 1};
    double m[16];
    MatrixMath::__invertSystem(system, m);
    double local[3];
    MatrixMath::__transform(m, e, local);

    double const step = scales.gridStep;
    double const snapX = std::trunc(local[0] / step) * step;
    double const snapY = std::trunc(local[1] / step) * step;
    for (unsigned int i = 0; i < 3; ++i)
        origin[i] += x[i] * snapX + y[i] * snapY;

    VectorMath::_copy3(x, frame.x);
    VectorMath::_copy3(y, frame.y);
    VectorMath::_copy3(z, frame.z);
    VectorMath::_copy3(origin, frame.origin);

    TTerrainTextureMatrices out;
    scaled(m, scales.detailScale, out.detail);
    scaled(m, scales.gridStep, out.coarse);
    double const s0 = scales.waterSpeed[0] * tau, s1 = scales.waterSpeed[1] * tau;
    drifted(m, s0, 0, scales.waterScale[0] * 1.01, out.water[0]);
    drifted(m, -0.5 * s0, 0.5 * s0, scales.waterScale[0], out.water[1]);
    drifted(m, -s1, 0, scales.waterScale[1] * 1.01, out.water[2]);
    drifted(m, 0.5 * s1, 0.5 * s1, scales.waterScale[1], out.water[3]);
    return out;
}

unsigned char rampAlpha(unsigned int ramp, unsigned int j)
{
    double const alpha = (static_cast<double>(j) - 32) * 10 / (0.5 * ramp + 1) + 128;
    return static_cast<unsigned char>(std::clamp(alpha, 0.0, 255.0));
}

unsigned int rampForLevel(unsigned int depth, unsigned int level) { return 3 - std::min(depth - level, 3u); }

TLevelRange drawnLevels(unsigned int minRenderedLevel, unsigned int depth)
{
    // The passes count levels in 8 bits: "nothing rendered" (all bits set)
    // starts past every depth.
    unsigned int const first = minRenderedLevel & 0xFF;
    return {first, std::min(depth, first + 6)};
}

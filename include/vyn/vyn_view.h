// A view: the matrices through which the scenery, the terrain and the client
// see the world (modelview and projection with their inverses), the eye
// position and the viewport rectangle. It yields its view volume and projects
// directions to the screen. The perspective cameras derive from it in
// vyn_camera.h; the orthographic view of the screen overlays is here.
//
// Matrices are 4 x 4, column-major, translation in elements 12 to 14.
#pragma once

#include <cmath>

#include "include/math/basic.h"
#include "include/math/matrix.h"
#include "include/vyn/vyn_visual_volume.h"

template <class T>
class VynAspect {
public:
    VynAspect()
    {
        MatrixMath::__eye4(modelview);
        MatrixMath::__eye4(inverseModelview);
        MatrixMath::__eye4(projection);
        MatrixMath::__eye4(inverseProjection);
        VectorMath::_clear(position);
    }

    // Fills the shared volume and returns it; each call overwrites it, so it
    // is read before the next call (main thread only). A view whose matrices
    // give no finite corners yields an empty volume, one that sees nothing.
    VynVisualVolume<T> const* resolveVolume() const
    {
        static constexpr T clip[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        for (unsigned i = 0; i < 8; ++i) {
            T const point[4] = {clip[i][0], clip[i][1], clip[i][2], 1};
            T q[4];
            MatrixMath::__mult441(inverseProjection, point, q);
            if (q[3] != 0)
                VectorMath::_divide(q, q[3]);
            MatrixMath::__transform(inverseModelview, q, result.corners[i]);
        }
        result.updateNormals();
        return &result;
    }

    // Projects the direction v (not a point) to normalised device x and y.
    // False with out untouched when the direction projects to no point (w
    // near 0, or not a number); otherwise whether it lies in front of the eye.
    bool vectorToScreen(T const* v, T* out) const
    {
        T e[4];
        MatrixMath::__rotate(modelview, v, e);
        e[3] = 1;
        T c[4];
        MatrixMath::__mult441(projection, e, c);
        if (!(BasicMath::vabs(c[3]) >= BasicMath::getError<T>()))
            return false;
        out[0] = c[0] / c[3];
        out[1] = c[1] / c[3];
        return c[3] >= 0;
    }

    T modelview[16];
    T inverseModelview[16];
    T projection[16];
    T inverseProjection[16];
    T position[3];
    BasicMath::TFloatRect viewport{0, 0, 1, 1};

    inline static VynVisualVolume<T> result;

protected:
    // Stores a projection and its inverse, unless the projection is not
    // finite or not invertible: then both stay as they were and the result is
    // false.
    bool setProjection(T const* candidate)
    {
        for (unsigned i = 0; i < 16; ++i)
            if (!std::isfinite(candidate[i]))
                return false;
        T inverse[16];
        if (!MatrixMath::__invertMatrix4(candidate, inverse))
            return false;
        for (T const e : inverse)
            if (!std::isfinite(e))
                return false;
        VectorMath::_copyV(candidate, projection);
        VectorMath::_copyV(inverse, inverseProjection);
        return true;
    }
};

// The orthographic view of screen overlays, placed by position and the
// view-to-world rotation `orientation` (3 x 3, column-major).
template <class T>
class VynParallelAspect : public VynAspect<T> {
public:
    VynParallelAspect() { MatrixMath::__eye<T, 3u>(orientation); }

    // The projection of glOrtho over the box left .. right, bottom .. top,
    // near .. far, computed in real arithmetic. False, with the projection
    // unchanged, for a box of no extent on some axis.
    bool make(int left, int bottom, int right, int top, int near, int far)
    {
        double const l = left, b = bottom, r = right, t = top, n = near, f = far;
        if (l == r || b == t || n == f)
            return false;
        T const candidate[16] = {
            T(2 / (r - l)),        0,                     0,                     0,  // column 0
            0,                     T(2 / (t - b)),        0,                     0,  // column 1
            0,                     0,                     T(-2 / (f - n)),       0,  // column 2
            T(-(r + l) / (r - l)), T(-(t + b) / (t - b)), T(-(f + n) / (f - n)), 1,  // column 3
        };
        return this->setProjection(candidate);
    }

    void build()
    {
        for (unsigned c = 0; c < 3; ++c)
            VectorMath::_copy3(orientation + 3 * c, this->inverseModelview + 4 * c);
        VectorMath::_copy3(this->position, this->inverseModelview + 12);
        MatrixMath::__invertSystem(this->inverseModelview, this->modelview);
    }

    T orientation[9];
};

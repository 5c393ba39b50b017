// The perspective cameras: one placed by position and rotation, and one
// turned by three angles (degrees about x, y and z).
#pragma once

#include <cmath>

#include "include/vyn/vyn_view.h"

template <class T>
class VynCamera : public VynAspect<T> {
public:
    VynCamera()
    {
        VectorMath::_clear(viewOffset);
        MatrixMath::__eye<T, 3u>(viewRotation);
        MatrixMath::__eye<T, 3u>(orientation);
    }

    // modelview from viewRotation, position and viewOffset, and its inverse.
    void build()
    {
        for (unsigned c = 0; c < 3; ++c) {
            VectorMath::_copy3(viewRotation + 3 * c, this->modelview + 4 * c);
            this->modelview[4 * c + 3] = 0;
        }
        T turned[3];
        MatrixMath::__mult331(viewRotation, this->position, turned);
        VectorMath::_subtract(viewOffset, turned, this->modelview + 12);
        this->modelview[15] = 1;
        MatrixMath::__invertSystem(this->modelview, this->inverseModelview);
    }

    // The perspective projection for the viewport's aspect times stretch, the
    // depth range near .. far and a vertical field of view in degrees. Every
    // form computes in real arithmetic (integer depths give no integer
    // quotients). Planes behind the eye and fields of view past 180 degrees
    // give the formula's matrix like any other. False, with fieldOfView and
    // the projection unchanged, only where that matrix has no inverse: a
    // plane at the eye, near = far, a field of view whose tangent is 0 or
    // infinite (a multiple of 180 degrees), a viewport or stretch without
    // extent, or input that is not a number.
    bool make(float stretch, double near, double far, int fov) { return perspective(stretch, near, far, fov); }
    bool make(float stretch, float near, float far, int fov) { return perspective(stretch, near, far, fov); }
    bool make(float stretch, int near, int far, int fov) { return perspective(stretch, near, far, fov); }

    void locate(int const& x, int const& y, int const& z)
    {
        VectorMath::_v3(this->position, x, y, z);
        build();
    }

    // Moves the camera by v given in view axes; the matrices follow without
    // a build().
    void translate(T const* v)
    {
        T w[3];
        MatrixMath::__rotate(this->inverseModelview, v, w);
        VectorMath::_add(this->position, w);
        VectorMath::_add(this->inverseModelview + 12, w);
        VectorMath::_subtract(this->modelview + 12, v);
    }

    T viewOffset[3];
    T fieldOfView = 90;
    T viewRotation[9];  // world to view: the upper 3 x 3 of modelview
    T orientation[9];   // view to world, for callers that move along the view axes

private:
    bool perspective(float stretch, double near, double far, int fov)
    {
        if (near == 0 || far == 0 || near == far || fov % 180 == 0)
            return false;
        double const f = 1 / std::tan(fov * 3.141592653589793 / 360);
        float const across = 1 / this->viewport.aspect() / stretch;
        T const sx = static_cast<T>(across * f);
        T const depth = static_cast<T>((near + far) / (near - far));
        T const shift = static_cast<T>(2 * near * far / (near - far));
        T const candidate[16] = {
            sx, 0, 0, 0,                  // column 0
            0, static_cast<T>(f), 0, 0,   // column 1
            0, 0, depth, -1,              // column 2
            0, 0, shift, 0,               // column 3
        };
        if (!this->setProjection(candidate))
            return false;
        fieldOfView = static_cast<T>(fov);
        return true;
    }
};

template <class T>
class VynAngularCamera : public VynCamera<T> {
public:
    VynAngularCamera() { VectorMath::_clear(angles); }

    // orientation = A(y) (B(x) C(z)), viewRotation its transpose, then the
    // camera's build().
    void build()
    {
        double const toRadians = 3.141592653589793 / 180;
        double const x = angles[0] * toRadians, y = angles[1] * toRadians, z = angles[2] * toRadians;
        T const cx = BasicMath::vcos(x), sx = BasicMath::vsin(x);
        T const cy = BasicMath::vcos(y), sy = BasicMath::vsin(y);
        T const cz = BasicMath::vcos(z), sz = BasicMath::vsin(z);
        T const a[9] = {cy, 0, -sy, 0, 1, 0, sy, 0, cy};
        T const b[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
        T const c[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
        T bc[9];
        MatrixMath::__mult3(b, c, bc);
        MatrixMath::__mult3(a, bc, this->orientation);
        MatrixMath::__transpose<T, T, 3u>(this->orientation, this->viewRotation);
        VynCamera<T>::build();
    }

    void alterAngles(float dx, float dy, int dz)
    {
        angles[0] += dx;
        angles[1] += dy;
        angles[2] += static_cast<T>(dz);
        build();
    }

    T angles[3];
};

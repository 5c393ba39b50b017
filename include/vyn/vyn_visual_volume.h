// The volume a view sees: eight corners and the six outward plane normals,
// with the sphere test the culling of the scenery and the terrain asks for.
//
// Corners 0 to 3 lie on the near plane, 4 to 7 on the far plane, each set in
// the clip-space order (-1, -1), (1, -1), (1, 1), (-1, 1). Normals: near, far,
// bottom, right, top, left, each pointing out of the volume.
#pragma once

#include <cmath>

#include "include/math/vector.h"

template <class T>
struct VynVisualVolume {
    enum : unsigned char { NEAR_PLANE, FAR_PLANE, BOTTOM_PLANE, RIGHT_PLANE, TOP_PLANE, LEFT_PLANE };

    // out = (b - a) x (c - a) at unit length; a zero vector stays zero.
    static void defNormal(T const* a, T const* b, T const* c, T* out)
    {
        T ab[3];
        T ac[3];
        VectorMath::_subtract(b, a, ab);
        VectorMath::_subtract(c, a, ac);
        VectorMath::_cross(ab, ac, out);
        T const length = VectorMath::_length(out);
        if (length > 0)
            VectorMath::_divide(out, length);
    }

    // The normals from the corners. A volume whose corners are not finite or
    // span a face without area is empty: it sees nothing, rather than letting
    // NaN or zero normals pass every sphere.
    void updateNormals()
    {
        defNormal(corners[0], corners[1], corners[2], normals[NEAR_PLANE]);
        defNormal(corners[7], corners[6], corners[5], normals[FAR_PLANE]);
        defNormal(corners[0], corners[4], corners[1], normals[BOTTOM_PLANE]);
        defNormal(corners[1], corners[5], corners[2], normals[RIGHT_PLANE]);
        defNormal(corners[2], corners[6], corners[3], normals[TOP_PLANE]);
        defNormal(corners[3], corners[7], corners[4], normals[LEFT_PLANE]);
        empty = false;
        for (T const* n : normals)
            if (!std::isfinite(n[0] + n[1] + n[2]) || VectorMath::_dot(n) == 0)
                empty = true;
        // Planes in the order bottom, right, top, left, near, far, each with
        // the offset of a corner that lies on it, for the sphere test.
        static constexpr unsigned char plane[6] = {BOTTOM_PLANE, RIGHT_PLANE, TOP_PLANE,
                                                   LEFT_PLANE,   NEAR_PLANE,  FAR_PLANE};
        static constexpr unsigned char point[6] = {0, 1, 2, 3, 0, 4};
        for (unsigned i = 0; i < 6; ++i) {
            VectorMath::_copy3(normals[plane[i]], planes[i]);
            planes[i][3] = VectorMath::_dot(corners[point[i]], normals[plane[i]]);
        }
    }

    // True when the sphere lies at least partly on the inner side of all six
    // planes. A sphere that only touches a plane from outside (distance equal
    // to the radius) is not visible; a NaN centre or radius is never visible.
    bool visible(float const* centre, float radius) const { return test(centre, radius); }
    bool visible(double const* centre, double radius) const { return test(centre, radius); }

    T corners[8][3] = {};
    T normals[6][3] = {};
    // Set by updateNormals. The sphere test reads the planes updateNormals
    // derives, so it is called whenever the corners change; a volume that was
    // never filled sees nothing.
    bool empty = true;

private:
    // d = normal . centre - normal . plane point, the plane point's part
    // computed once.
    template <class C>
    bool test(C const* centre, C radius) const
    {
        if (empty)
            return false;
        for (T const* p : planes) {
            C const d = VectorMath::_dot(centre, p) - p[3];
            if (!(d < radius))
                return false;
        }
        return true;
    }

    T planes[6][4] = {};
};

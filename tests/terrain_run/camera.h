// Cameras for the terrain tests: placed at an eye, looking at a point.
#pragma once

#include <cmath>

#include "include/math/matrix.h"
#include "include/math/vector.h"
#include "include/vyn/vyn_camera.h"

// Turns `camera` to look from `eye` at `target`, its up as near to `up` as
// the view allows, and places it at `eye` (its matrices are left to build).
inline void lookAt(VynCamera<float>& camera, float const* eye, float const* target, float const* up)
{
    float forward[3], right[3], upright[3];
    VectorMath::_subtract(target, eye, forward);
    VectorMath::_normalize(forward);
    VectorMath::_cross(forward, up, right);
    VectorMath::_normalize(right);
    VectorMath::_cross(right, forward, upright);
    for (unsigned int c = 0; c < 3; ++c) {
        camera.viewRotation[3 * c + 0] = right[c];
        camera.viewRotation[3 * c + 1] = upright[c];
        camera.viewRotation[3 * c + 2] = -forward[c];
    }
    MatrixMath::__transpose<float, float, 3u>(camera.viewRotation, camera.orientation);
    VectorMath::_copy3(eye, camera.position);
}

inline VynCamera<float> cameraAt(float const* eye, float const* target, float farPlane = 20000.0f, float nearPlane = 0.1f)
{
    VynCamera<float> camera;
    float forward[3];
    VectorMath::_subtract(target, eye, forward);
    VectorMath::_normalize(forward);
    float const helper[3] = {std::abs(forward[1]) > 0.9f ? 1.0f : 0.0f, std::abs(forward[1]) > 0.9f ? 0.0f : 1.0f, 0};
    lookAt(camera, eye, target, helper);
    camera.make(1.0f, static_cast<double>(nearPlane), static_cast<double>(farPlane), 60);
    camera.build();
    return camera;
}

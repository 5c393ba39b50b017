// Cameras for the terrain tests: placed at an eye, looking at a point.
#pragma once

#include "include/math/vector.h"
#include "include/vyn/vyn_camera.h"

inline VynCamera<float> cameraAt(float const* eye, float const* target, float farPlane = 20000.0f, float nearPlane = 0.1f)
{
    VynCamera<float> camera;
    float forward[3], right[3], up[3];
    VectorMath::_subtract(target, eye, forward);
    VectorMath::_normalize(forward);
    float const helper[3] = {std::abs(forward[1]) > 0.9f ? 1.0f : 0.0f, std::abs(forward[1]) > 0.9f ? 0.0f : 1.0f, 0};
    VectorMath::_cross(forward, helper, right);
    VectorMath::_normalize(right);
    VectorMath::_cross(right, forward, up);
    for (unsigned int c = 0; c < 3; ++c) {
        camera.viewRotation[3 * c + 0] = right[c];
        camera.viewRotation[3 * c + 1] = up[c];
        camera.viewRotation[3 * c + 2] = -forward[c];
    }
    VectorMath::_copy3(eye, camera.position);
    camera.make(1.0f, static_cast<double>(nearPlane), static_cast<double>(farPlane), 60);
    camera.build();
    return camera;
}

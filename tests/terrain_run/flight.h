// The scripted flight: 10 seconds (60 frames per second unless told) around a planet
// with its roots at level 13. It approaches from orbit to a few units above
// the ground, flies low along the surface, turns to the sky and back. Time
// and frame length are injected, so every run is the same.
#pragma once

#include <algorithm>
#include <cmath>

#include "include/general/timer.h"
#include "tests/terrain_run/camera.h"

inline constexpr unsigned int FLIGHT_DEPTH = 13;
inline constexpr unsigned int TREE_POOL = 300;

// The planet's size and the flight's height above its ground, and the
// speed of the low flight (units per second).
struct TFlightScale {
    double radius;
    double ground;
    double altitude;
    double speed;
};

class CScriptedFlight {
public:
    explicit CScriptedFlight(TFlightScale const& scale, unsigned int fps = 60) : fps(fps), scale(scale) {}

    unsigned int frames() const { return 10 * fps; }

    // Frame i: places the camera and traces, as the landscape pass does.
    template <class Planet>
    void fly(Planet& planet, unsigned int i) const
    {
        place(planet, i);
        trace(planet, i);
    }

    // The camera of frame i, over the ground below.
    template <class Planet>
    void place(Planet& planet, unsigned int i) const
    {
        double const t = static_cast<double>(i) / fps;
        float eye[3], target[3];
        pose(t, groundBelow(planet, t), eye, target);
        planet.setCamera(cameraAt(eye, target), 1.0f / fps);
    }

    // The trace of frame i.
    template <class Planet>
    void trace(Planet& planet, unsigned int i) const
    {
        planet.begin();
        planet.trace(ticksAt(static_cast<double>(i) / fps), 60.0f);
    }

    // One more frame, from high above, seeing none of the planet.
    template <class Planet>
    void lookAway(Planet& planet) const
    {
        float const eye[3] = {0, 0, float(6 * scale.radius)}, target[3] = {0, 0, float(12 * scale.radius)};
        planet.setCamera(cameraAt(eye, target), 1.0f / fps);
        planet.begin();
        planet.trace(ticksAt(frames() / double(fps)), 60.0f);
    }

private:
    // The angle flown along the great circle at time t.
    double flown(double t) const { return std::clamp(t - 3, 0.0, 3.0) * scale.speed / scale.radius; }
    static void upAt(double angle, double* up)
    {
        up[0] = std::sin(angle);
        up[1] = 0;
        up[2] = std::cos(angle);
    }

    // The height of the ground under the flight path where the planet has
    // ground to hit (a ray down to the centre); else the scale's ground.
    template <class Planet>
    double groundBelow(Planet& planet, double t) const
    {
        if constexpr (requires { planet.roots[0].points[0].position; }) {
            double up[3], from[3], point[3], normal[3];
            double const centre[3] = {0, 0, 0};
            upAt(flown(t), up);
            VectorMath::_multiply(up, 2 * scale.radius, from);
            if (planet.detectCollision(from, centre, point, normal))
                return VectorMath::_length(point);
        }
        return scale.ground;
    }

    unsigned int fps;
    TFlightScale scale;

    static unsigned long long ticksAt(double seconds)
    {
        return static_cast<unsigned long long>(seconds * timer.getTicksPerSecond());
    }

    // 0-3 s down from four radii above the ground to the flight's altitude,
    // 3-6 s low flight, 6-7.5 s turning up to the sky, 7.5-10 s back down.
    void pose(double t, double ground, float* eye, float* target) const
    {
        double const low = ground + scale.altitude;
        double height, angle = 0, pitch = -0.5;  // pitch: looking 0.5 rad below the horizon
        if (t < 3) {
            double const s = t / 3;
            height = low + 4 * scale.radius * std::pow(1 - s, 3);
            pitch = -1.5;
        } else {
            height = low;
            angle = flown(t);
            if (t >= 6 && t < 7.5)
                pitch = -0.5 + (t - 6) / 1.5 * 2.0;
            else if (t >= 7.5)
                pitch = 1.5 - std::min((t - 7.5) / 1.0, 1.0) * 2.0;
        }
        // Along the great circle in the x-z plane; forward is the direction of flight.
        double up[3];
        upAt(angle, up);
        double const forward[3] = {std::cos(angle), 0, -std::sin(angle)};
        for (unsigned int k = 0; k < 3; ++k) {
            eye[k] = static_cast<float>(up[k] * height);
            target[k] = static_cast<float>(eye[k] + (forward[k] * std::cos(pitch) + up[k] * std::sin(pitch)) * 10);
        }
    }
};

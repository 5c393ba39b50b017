// The scripted flight: 10 seconds at 60 frames per second around a planet
// of radius 1000 with its roots at level 13. It approaches from orbit to a
// few units above the ground, flies low along the surface, turns to the sky
// and back. Time and frame length are injected, so every run is the same.
#pragma once

#include <cmath>

#include "include/general/timer.h"
#include "tests/terrain_run/camera.h"
#include "tests/terrain_run/toy_planet.h"

inline constexpr double FLIGHT_RADIUS = 1000;
inline constexpr unsigned int FLIGHT_DEPTH = 13;
inline constexpr unsigned int TREE_POOL = 300;

class CScriptedFlight {
public:
    static constexpr unsigned int FPS = 60;

    unsigned int frames() const { return 10 * FPS; }

    // Frame i: places the camera and traces, as the landscape pass does.
    void fly(CFixedFractalMap<ToyModule, ToyNorm, 20>& planet, unsigned int i) const
    {
        double const t = static_cast<double>(i) / FPS;
        float eye[3], target[3];
        pose(t, eye, target);
        planet.setCamera(cameraAt(eye, target), 1.0f / FPS);
        planet.begin();
        planet.trace(ticksAt(t), 60.0f);
    }

    // One more frame, from high above, seeing none of the planet.
    void lookAway(CFixedFractalMap<ToyModule, ToyNorm, 20>& planet) const
    {
        float const eye[3] = {0, 0, 6000}, target[3] = {0, 0, 12000};
        planet.setCamera(cameraAt(eye, target), 1.0f / FPS);
        planet.begin();
        planet.trace(ticksAt(frames() / double(FPS)), 60.0f);
    }

private:
    static unsigned long long ticksAt(double seconds)
    {
        return static_cast<unsigned long long>(seconds * timer.getTicksPerSecond());
    }

    // 0-3 s down from 5000 to 1 above the ground, 3-6 s low flight over 10
    // degrees of the surface, 6-7.5 s turning up to the sky, 7.5-10 s back down.
    static void pose(double t, float* eye, float* target)
    {
        double const altitude = 1;
        double height, angle = 0, pitch = -0.5;  // pitch: looking 0.5 rad below the horizon
        if (t < 3) {
            double const s = t / 3;
            height = FLIGHT_RADIUS + altitude + (4000 - altitude) * std::pow(1 - s, 3);
            pitch = -1.5;
        } else {
            height = FLIGHT_RADIUS + altitude;
            angle = std::min(t - 3, 3.0) / 3 * (3.141592653589793 / 18);
            if (t >= 6 && t < 7.5)
                pitch = -0.5 + (t - 6) / 1.5 * 2.0;
            else if (t >= 7.5)
                pitch = 1.5 - std::min((t - 7.5) / 1.0, 1.0) * 2.0;
        }
        // Along the great circle in the x-z plane; forward is the direction of flight.
        double const up[3] = {std::sin(angle), 0, std::cos(angle)};
        double const forward[3] = {std::cos(angle), 0, -std::sin(angle)};
        for (unsigned int k = 0; k < 3; ++k) {
            eye[k] = static_cast<float>(up[k] * height);
            target[k] = static_cast<float>(eye[k] + (forward[k] * std::cos(pitch) + up[k] * std::sin(pitch)) * 10);
        }
    }
};

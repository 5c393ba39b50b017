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
// speed of the low flight (units per second). The flight keeps its height
// above `sea` (a distance from the centre) where the ground lies below it,
// and comes down at `start`, an angle along its great circle.
struct TFlightScale {
    double radius;
    double ground;
    double altitude;
    double speed;
    double sea = 0;
    double start = 0;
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

    float frameSeconds() const { return 1.0f / static_cast<float>(fps); }

    // The eye of frame i, over the ground below, and a point it looks at.
    template <class Planet>
    void view(Planet& planet, unsigned int i, float* eye, float* target) const
    {
        double const t = static_cast<double>(i) / fps;
        pose(t, groundBelow(planet, t), eye, target);
    }

    // The camera of frame i.
    template <class Planet>
    void place(Planet& planet, unsigned int i) const
    {
        float eye[3], target[3];
        view(planet, i, eye, target);
        planet.setCamera(cameraAt(eye, target), frameSeconds());
    }

    // The trace of frame i.
    template <class Planet>
    void trace(Planet& planet, unsigned int i) const
    {
        planet.begin();
        planet.trace(ticksAt(static_cast<double>(i) / fps), 60.0f);
    }

    // The angle nearest to `start` on the great circle, within a radian of
    // it, where the ground of the low flight (as far as the planet has
    // generated it) stands above the sea throughout; `start` when none does.
    template <class Planet>
    double landfall(Planet& planet) const
    {
        double const stretch = 3 * scale.speed / scale.radius;
        for (double away = 0; away < 1; away += stretch)
            for (double const angle : {scale.start + away, scale.start - away})
                if (dryAlong(planet, angle, stretch))
                    return angle;
        return scale.start;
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
    // The angle on the great circle at time t.
    double flown(double t) const { return scale.start + std::clamp(t - 3, 0.0, 3.0) * scale.speed / scale.radius; }
    static void upAt(double angle, double* up)
    {
        up[0] = std::sin(angle);
        up[1] = 0;
        up[2] = std::cos(angle);
    }

    // The height of the ground under the flight path where the planet has
    // ground to hit (a ray down to the centre); else the scale's ground. The
    // sea covers what lies below it.
    template <class Planet>
    double groundBelow(Planet& planet, double t) const
    {
        if constexpr (requires { planet.roots[0].points[0].position; }) {
            double up[3], from[3], point[3], normal[3];
            double const centre[3] = {0, 0, 0};
            upAt(flown(t), up);
            VectorMath::_multiply(up, 2 * scale.radius, from);
            if (planet.detectCollision(from, centre, point, normal))
                return std::max(VectorMath::_length(point), scale.sea);
        }
        return scale.ground;
    }

    // True when the ground from `angle` on over `stretch` (and as much
    // before and after) stands above the sea; false without ground to hit.
    template <class Planet>
    bool dryAlong(Planet& planet, double angle, double stretch) const
    {
        for (double a = angle - stretch; a <= angle + 2 * stretch; a += stretch / 2) {
            double up[3], from[3], point[3], normal[3];
            double const centre[3] = {0, 0, 0};
            upAt(a, up);
            VectorMath::_multiply(up, 2 * scale.radius, from);
            if (!planet.detectCollision(from, centre, point, normal) || VectorMath::_length(point) <= scale.sea)
                return false;
        }
        return true;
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
        double height, angle = scale.start, pitch = -0.5;  // pitch: looking 0.5 rad below the horizon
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

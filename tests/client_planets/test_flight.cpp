// Flight through the client's own frame procedure, around planet "7" and
// without a display: the keys held in a frame move the camera along its own
// axes at 2 (height + 1) units a second, and however long the frames, the
// camera stays finite, its height stays one the heads-up display writes, and
// flying back from as far as it gets brings the planet into view again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "client/env_client.h"
#include "client/env_environment.h"
#include "client/env_planet.h"
#include "include/math/vector.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_timing.h"

namespace {

// Where Env::create puts the camera: on the planet's z axis, looking down it.
constexpr float START[3] = {0, 0, 1000000};

class Flight : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A square window's stretch, for the cameras' projections.
        vyn.pixelAspect = 1;
        planet = new Env::CPlanet(Env::LOCAL_PLANET_NAME);
        Env::planets.append(planet);
        place(START, 0);
    }

    void TearDown() override
    {
        for (unsigned char& state : vynKeyboard.keyState)
            state = 0;
        Env::planets.clear();
        Env::closest = nullptr;
        Env::aspect = VynAngularCamera<float>{};
        vyn.pixelAspect = 0;
        vynTiming.delta = 0;
    }

    // The camera at `position`, turned by `pitch` degrees about its x axis,
    // after a frame without keys has found the ground below it.
    static void place(float const* position, float pitch)
    {
        Env::aspect = VynAngularCamera<float>{};
        Env::aspect.angles[0] = pitch;
        VectorMath::_copy3(position, Env::aspect.position);
        Env::aspect.build();
        frame(0.01f, {});
    }

    // One frame of `seconds` with `keys` held down, through the client's own
    // frame procedure.
    static void frame(float seconds, std::initializer_list<unsigned char> keys)
    {
        vynTiming.delta = seconds;
        for (unsigned char key : keys)
            vynKeyboard.keyState[key] = 1;
        EXPECT_TRUE(System::loop());
        for (unsigned char key : keys)
            vynKeyboard.keyState[key] = 0;
    }

    // The camera `over` units over the ground below the start (0: at the
    // start), turned by `pitch`.
    static void placeOver(float over, float pitch)
    {
        place(START, 0);
        if (over == 0) {
            place(START, pitch);
            return;
        }
        float low[3];
        upward(low);
        VectorMath::_multiply(low, over);
        VectorMath::_add(low, Env::ground_position);
        place(low, pitch);
    }

    // Away from the planet's centre, at the origin, through the camera.
    static void upward(float* out)
    {
        VectorMath::_copy3(Env::aspect.position, out);
        VectorMath::_normalize(out);
    }

    static float groundDistance() { return VectorMath::_distance(Env::aspect.position, Env::ground_position); }

    static bool finite(float const* v, unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
            if (!std::isfinite(v[i]))
                return false;
        return true;
    }

    // The heads-up display writes the height as a number: not "exceeded"
    // (outside the 32-bit range) or "NAN".
    static bool heightIsWritten()
    {
        std::string const text = CString(Env::height_above_ground).c_str();
        return text != "exceeded" && text != "NAN";
    }

    // The camera's world position, its matrices and the frame's depth range
    // are all numbers.
    static bool cameraIsFinite()
    {
        return finite(Env::aspect.position, 3) && finite(Env::aspect.modelview, 16) &&
               finite(Env::aspect.inverseModelview, 16) && std::isfinite(Env::znear) && std::isfinite(Env::zfar);
    }

    bool planetInView() const
    {
        double const centre[3] = {0, 0, 0};
        return planet->volume.visible(centre, planet->radius);
    }

    Env::CPlanet* planet = nullptr;
};

// Each key moves along its own axis of the camera (-z forward, +x right, +y
// up), as far as 2 (height + 1) units a second take it in the frame, high
// over the ground and low; two keys together move as far along their
// diagonal.
TEST_F(Flight, KeysMoveAlongTheCameraAxesAsFastAsTheCameraIsHigh)
{
    struct Case {
        std::initializer_list<unsigned char> keys;
        float direction[3];
    };
    float const d = std::sqrt(0.5f);
    for (float const over : {0.0f, 17.0f})
        for (Case const& c : {Case{{'W'}, {0, 0, -1}}, Case{{'S'}, {0, 0, 1}}, Case{{'A'}, {-1, 0, 0}},
                              Case{{'D'}, {1, 0, 0}}, Case{{'E'}, {0, 1, 0}}, Case{{'C'}, {0, -1, 0}},
                              Case{{'W', 'D'}, {d, 0, -d}}}) {
            placeOver(over, 0);
            float const height = groundDistance();
            if (over == 0) {
                ASSERT_GT(height, 100000);
                ASSERT_LT(height, 300000);
            } else {
                ASSERT_NEAR(height, over, 0.1f);
            }
            float before[3];
            VectorMath::_copy3(Env::aspect.position, before);
            float const seconds = 0.5f;
            frame(seconds, c.keys);
            float const step = seconds * 2 * (height + 1);
            // A few steps of float positions near the planet's radius besides.
            float const tolerance = std::max(step * 1e-5f, 0.125f);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(Env::aspect.position[k], before[k] + c.direction[k] * step, tolerance)
                    << "over " << over << ", key " << *c.keys.begin() << ", axis " << k;
        }
}

TEST_F(Flight, WithoutPlanetsTheCameraFliesTwoUnitsASecond)
{
    Env::planets.clear();
    Env::closest = nullptr;
    frame(0.5f, {'W'});
    EXPECT_FLOAT_EQ(Env::aspect.position[2], START[2] - 1);
    EXPECT_EQ(Env::closest, nullptr);
}

// Frames of seconds fly the camera away by a factor each; it stops where a
// step would leave the arithmetic's range, and frames of a quarter second,
// as a software renderer draws them, bring it back down to the ground.
TEST_F(Flight, FlyingAwayWithLongFramesStaysFiniteAndFlyingBackFindsThePlanet)
{
    struct Case {
        char const* what;
        // Over the ground below the start (0: at the start), turned about the x axis.
        float over, pitch;
        unsigned char away, back;
        float awaySeconds;
    };
    for (Case const& c : {Case{"backwards, looking at the planet", 0, 0, 'S', 'W', 2},
                          Case{"up, looking at the horizon", 0, -90, 'E', 'C', 5},
                          Case{"forward, from 17 units over the ground, a little above the horizon", 17, -95, 'W',
                               'S', 2},
                          Case{"backwards, frames of a thousand seconds", 0, 0, 'S', 'W', 1000}}) {
        SCOPED_TRACE(c.what);
        placeOver(c.over, c.pitch);
        float up[3];
        upward(up);
        if (c.pitch != 0) {
            // The camera's axes in the world: +y up, -z forward.
            float const* const cameraUp = Env::aspect.orientation + 3;
            float const* const back = Env::aspect.orientation + 6;
            ASSERT_LT(-VectorMath::_dot(back, up), 0.2f) << "looks too high over the horizon";
            ASSERT_GT(-VectorMath::_dot(back, up), -1e-6f) << "looks below the horizon";
            ASSERT_GT(VectorMath::_dot(cameraUp, up), 0.98f) << "the camera's up is not the planet's";
        }
        float farthest = 0;
        for (int i = 0; i < 200; ++i) {
            frame(c.awaySeconds, {c.away});
            ASSERT_TRUE(cameraIsFinite()) << "frame " << i << " away";
            ASSERT_TRUE(heightIsWritten()) << "frame " << i << " away: " << CString(Env::height_above_ground).c_str();
            farthest = std::max(farthest, Env::height_above_ground);
        }
        EXPECT_GT(farthest, 1e8f) << "the camera did not fly far";
        int frames = 0;
        while (frames < 200 && Env::height_above_ground > 1000) {
            frame(0.25f, {c.back});
            ASSERT_TRUE(cameraIsFinite()) << "frame " << frames << " back";
            ++frames;
        }
        EXPECT_LE(Env::height_above_ground, 1000) << "after " << frames << " frames back";
        EXPECT_TRUE(planetInView());
    }
}

}  // namespace

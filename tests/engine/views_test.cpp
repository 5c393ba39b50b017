// Views and cameras: their matrices and inverses, the view volume and its
// sphere test, and the projection of directions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "include/vyn/vyn_camera.h"

namespace {

using Volume = VynVisualVolume<float>;

void expectIdentityProduct(float const* a, float const* b, char const* what)
{
    float product[16];
    MatrixMath::__mult4(a, b, product);
    // In a 4 by 4 matrix stored as 16 numbers the diagonal sits at 0, 5, 10 and 15, the multiples
    // of 5.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << what << " element " << i;
}

void expectNear3(float const* actual, float x, float y, float z, float tolerance, char const* what)
{
    EXPECT_NEAR(actual[0], x, tolerance) << what;
    EXPECT_NEAR(actual[1], y, tolerance) << what;
    EXPECT_NEAR(actual[2], z, tolerance) << what;
}

TEST(VynCamera, PerspectiveFormsComputeInRealArithmetic)
{
    // Integer depths must not give integer quotients: (1 + 100) / (1 - 100)
    // would be -1 and 2 * 1 * 1000000 would overflow.
    VynCamera<float> fromInts, fromFloats, fromDoubles;
    ASSERT_TRUE(fromInts.make(1, 1, 100, 90));
    ASSERT_TRUE(fromFloats.make(1, 1.0f, 100.0f, 90));
    ASSERT_TRUE(fromDoubles.make(1, 1.0, 100.0, 90));
    for (VynCamera<float> const* camera : {&fromInts, &fromFloats, &fromDoubles}) {
        // With near 1, far 100 and 90 degrees, f is 1 / tan(45 degrees) = 1, the depth term is 101
        // / -99 and the shift 2 * 100 / -99. Element 11 puts -z into w, which gives the
        // perspective division.
        float const* p = camera->projection;
        EXPECT_NEAR(p[0], 1, 1e-6);
        EXPECT_NEAR(p[5], 1, 1e-6);
        EXPECT_NEAR(p[10], -101.0 / 99, 1e-6);
        EXPECT_NEAR(p[14], -200.0 / 99, 1e-6);
        EXPECT_EQ(p[11], -1);
        EXPECT_EQ(p[15], 0);
        EXPECT_EQ(camera->fieldOfView, 90);
        expectIdentityProduct(camera->projection, camera->inverseProjection, "projection");
    }

    // The client's camera: near 1, far 1000000, 45 degrees.
    VynCamera<float> client;
    ASSERT_TRUE(client.make(1, 1, 1000000, 45));
    EXPECT_NEAR(client.projection[5], 1 / std::tan(3.141592653589793 / 8), 1e-5);
    EXPECT_NEAR(client.projection[10], -1000001.0 / 999999, 1e-6);
    EXPECT_NEAR(client.projection[14], -2000000.0 / 999999, 1e-6);
}

TEST(VynCamera, StretchAndViewportAspectScaleX)
{
    VynCamera<float> camera;
    ASSERT_TRUE(camera.make(2, 1, 100, 90));
    // Stretch divides the x scale only: 1 / 2 here, with y unchanged.
    EXPECT_NEAR(camera.projection[0], 0.5, 1e-6);
    EXPECT_NEAR(camera.projection[5], 1, 1e-6);

    // A viewport twice as wide as high has the same effect on x as a stretch of 2.
    camera.viewport = BasicMath::TFloatRect(0, 0, 4, 2);
    ASSERT_TRUE(camera.make(1, 1, 100, 90));
    EXPECT_NEAR(camera.projection[0], 0.5, 1e-6);
}

TEST(VynCamera, PlanesBehindTheEyeAndWideFieldsOfViewSetTheFormulasMatrix)
{
    // Columns (sx, 0, 0, 0), (0, f, 0, 0), (0, 0, (n + f') / (n - f'), -1),
    // (0, 0, 2 n f' / (n - f'), 0) with f = 1 / tan(fov pi / 360) and sx = f
    // on the unit viewport, worked out by hand for each case.
    struct Case {
        char const* what;
        double near, far;
        int fov;
        double f, depth, shift;
    };
    // For the negative near the depth term is (-1 + 10) / (-1 - 10) and the shift 2 * -1 * 10 /
    // -11 = 20 / 11. With near = -far the sum is 0, so the depth term vanishes and the shift is
    // -50 / -10 = 5. At 270 degrees the half angle is 135, whose tangent is -1, so both scales
    // turn negative.
    Case const cases[] = {
        {"negative near", -1, 10, 90, 1, 9.0 / -11, 20.0 / 11},
        {"negative far", 1, -10, 90, 1, -9.0 / 11, -20.0 / 11},
        {"both behind the eye", -1, -100, 90, 1, -101.0 / 99, 200.0 / 99},
        {"near = -far", -5, 5, 90, 1, 0, 5},
        {"fov 270", 1, 100, 270, -1, -101.0 / 99, -200.0 / 99},
        {"fov 240", 1, 100, 240, -1 / std::sqrt(3.0), -101.0 / 99, -200.0 / 99},
        {"fov -90", 1, 100, -90, -1, -101.0 / 99, -200.0 / 99},
    };
    for (Case const& c : cases) {
        VynCamera<float> camera;
        ASSERT_TRUE(camera.make(1, c.near, c.far, c.fov)) << c.what;
        // The matrix is stored column by column, so the -1 is the last element of the third
        // column, at index 11.
        double const expected[16] = {c.f, 0, 0, 0, 0, c.f, 0, 0, 0, 0, c.depth, -1, 0, 0, c.shift, 0};
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_NEAR(camera.projection[i], expected[i], 1e-6) << c.what << " element " << i;
        EXPECT_EQ(camera.fieldOfView, c.fov) << c.what;
        expectIdentityProduct(camera.projection, camera.inverseProjection, c.what);
    }
}

TEST(VynCamera, DegenerateInputIsRefusedAndChangesNothing)
{
    struct Case {
        char const* what;
        BasicMath::TFloatRect viewport;
        float stretch;
        double near, far;
        int fov;
    };
    BasicMath::TFloatRect const unit(0, 0, 1, 1);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // These inputs would make the matrix infinite, undefined or impossible to invert: near = far
    // divides by 0, a plane at 0 makes the shift 0, and the half angles 0, 90 and 180 degrees have
    // a tangent of 0 or without bound. A side or stretch of 0 spoils the x scale.
    Case const cases[] = {
        {"near = far", unit, 1, 10, 10, 90},
        {"near 0", unit, 1, 0, 10, 90},
        {"far 0", unit, 1, -10, 0, 90},
        {"NaN far", unit, 1, 1, nan, 90},
        {"fov 0", unit, 1, 1, 10, 0},
        {"fov 180", unit, 1, 1, 10, 180},
        {"fov 360", unit, 1, 1, 10, 360},
        {"stretch 0", unit, 0, 1, 10, 90},
        {"zero-width viewport", BasicMath::TFloatRect(0, 0, 0, 1), 1, 1, 10, 90},
        {"zero-height viewport", BasicMath::TFloatRect(0, 0, 1, 0), 1, 1, 10, 90},
        {"empty viewport", BasicMath::TFloatRect(0, 0, 0, 0), 1, 1, 10, 90},
    };
    for (Case const& c : cases) {
        VynCamera<float> camera;
        // A good matrix is set first, so that the checks below can tell an untouched camera from
        // one left half changed.
        ASSERT_TRUE(camera.make(1, 1, 100, 60));
        float const before = camera.projection[0];
        camera.viewport = c.viewport;
        EXPECT_FALSE(camera.make(c.stretch, c.near, c.far, c.fov)) << c.what;
        EXPECT_EQ(camera.projection[0], before) << c.what;
        EXPECT_EQ(camera.fieldOfView, 60) << c.what;
        expectIdentityProduct(camera.projection, camera.inverseProjection, c.what);
    }
}

TEST(VynCamera, LocateAndTranslateInViewAxes)
{
    VynCamera<float> camera;
    camera.locate(0, 0, 5);
    // The modelview moves the world opposite to the camera, so an eye at z 5 gives a translation
    // of -5 in elements 12 to 14.
    expectNear3(camera.modelview + 12, 0, 0, -5, 0, "located");
    float const forward[3] = {0, 0, 1};
    // The step goes along the camera's own axes. This camera is not turned, so they match the
    // world's and z goes from 5 to 6.
    camera.translate(forward);
    expectNear3(camera.modelview + 12, 0, 0, -6, 0, "translated");
    expectNear3(camera.position, 0, 0, 6, 0, "position");
    expectNear3(camera.inverseModelview + 12, 0, 0, 6, 0, "inverse");
    expectIdentityProduct(camera.modelview, camera.inverseModelview, "modelview");
}

TEST(VynAngularCamera, AnglesGiveOrientationAndInverses)
{
    VynAngularCamera<float> camera;
    // A quarter turn about y sends the x axis to -z and the z axis to x. The orientation holds the
    // turned axes as columns of three.
    camera.alterAngles(0, 90, 0);
    float const* o = camera.orientation;
    expectNear3(o, 0, 0, -1, 1e-6f, "column 0");
    expectNear3(o + 3, 0, 1, 0, 1e-6f, "column 1");
    expectNear3(o + 6, 1, 0, 0, 1e-6f, "column 2");

    // Any turn and place: modelview and its rigid inverse multiply to identity,
    // and the view rotation is the transpose of the orientation.
    camera.alterAngles(-30, 17, 55);
    VectorMath::_v3(camera.position, 3, -7, 11);
    camera.viewOffset[2] = -2;
    // Position and view offset are written directly, so the matrices stay out of date until
    // build().
    camera.build();
    expectIdentityProduct(camera.modelview, camera.inverseModelview, "modelview");
    // Row and column are swapped on one side. The comparison is exact because a transpose only
    // moves values.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned r = 0; r < 3; ++r)
            EXPECT_EQ(camera.viewRotation[3 * c + r], camera.orientation[3 * r + c]);
    // The eye (position) maps to the view offset.
    float eye[3];
    MatrixMath::__transform(camera.modelview, camera.position, eye);
    expectNear3(eye, 0, 0, -2, 1e-5f, "eye in view space");
}

TEST(VynParallelAspect, OrthographicInRealArithmetic)
{
    VynParallelAspect<float> view;
    ASSERT_TRUE(view.make(0, 0, 1, 1, -1, 1));
    float const left[4] = {0, 0, 0, 1}, right[4] = {1, 0, 0, 1};
    float out[4];
    MatrixMath::__mult441(view.projection, left, out);
    EXPECT_EQ(out[0], -1);
    MatrixMath::__mult441(view.projection, right, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(view.projection[14], 0);

    // 2 / 3 and -(3 + 0) / 3 with integers would be 0 and -1.
    ASSERT_TRUE(view.make(0, 0, 3, 6, 1, 4));
    // Width 3 and height 6 give 2 / 3 and 2 / 6; the depth from 1 to 4 gives -2 / 3 and -(4 + 1) /
    // 3.
    EXPECT_NEAR(view.projection[0], 2.0 / 3, 1e-7);
    EXPECT_NEAR(view.projection[5], 2.0 / 6, 1e-7);
    EXPECT_NEAR(view.projection[10], -2.0 / 3, 1e-7);
    EXPECT_NEAR(view.projection[14], -5.0 / 3, 1e-7);
    expectIdentityProduct(view.projection, view.inverseProjection, "projection");

    float const before = view.projection[0];
    // Zero width, zero height and zero depth in turn are refused, and the projection stays as it
    // was.
    EXPECT_FALSE(view.make(2, 0, 2, 1, 0, 1));
    EXPECT_FALSE(view.make(0, 1, 2, 1, 0, 1));
    EXPECT_FALSE(view.make(0, 0, 2, 1, 3, 3));
    EXPECT_EQ(view.projection[0], before);

    VectorMath::_v3(view.position, 4, 5, 6);
    float const quarterTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // x axis to +y, y axis to -x
    VectorMath::_copy(quarterTurn, view.orientation, 9);
    // build() takes position and orientation as they stand, so it must come after both writes.
    view.build();
    expectIdentityProduct(view.modelview, view.inverseModelview, "modelview");
    expectNear3(view.inverseModelview + 12, 4, 5, 6, 0, "placed");
}

// The camera at the origin looking down -z with near 1, far 100 and 90
// degrees: the near face spans -1 .. 1, the far face -100 .. 100.
class PerspectiveVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.make(1, 1, 100, 90));
        camera.build();
        // The volume is worked out from the camera's matrices, so it is resolved last. The test
        // does not own the pointer and never deletes it.
        volume = camera.resolveVolume();
    }

    VynCamera<float> camera;
    Volume const* volume = nullptr;
};

TEST_F(PerspectiveVolume, CornersAndOutwardNormals)
{
    EXPECT_FALSE(volume->empty);
    // Corners 0 to 3 go round the near face from the lower left, and 4 to 7 repeat that order on
    // the far face. At 90 degrees the half width equals the depth, which gives the factor of 100.
    float const near[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (unsigned i = 0; i < 4; ++i) {
        expectNear3(volume->corners[i], near[i][0], near[i][1], -1, 1e-4f, "near corner");
        expectNear3(volume->corners[4 + i], 100 * near[i][0], 100 * near[i][1], -100, 2e-2f, "far corner");
    }
    // The side planes lean at 45 degrees, so each of their outward normals has two parts of size
    // sqrt(0.5).
    float const h = std::sqrt(0.5f);
    expectNear3(volume->normals[Volume::NEAR_PLANE], 0, 0, 1, 1e-5f, "near");
    expectNear3(volume->normals[Volume::FAR_PLANE], 0, 0, -1, 1e-5f, "far");
    expectNear3(volume->normals[Volume::BOTTOM_PLANE], 0, -h, h, 1e-5f, "bottom");
    expectNear3(volume->normals[Volume::RIGHT_PLANE], h, 0, h, 1e-5f, "right");
    expectNear3(volume->normals[Volume::TOP_PLANE], 0, h, h, 1e-5f, "top");
    expectNear3(volume->normals[Volume::LEFT_PLANE], -h, 0, h, 1e-5f, "left");
}

TEST_F(PerspectiveVolume, SpheresInsideOutsideAndStraddling)
{
    // Side planes at 45 degrees: a centre at depth 10 is sqrt(0.5) (x - 10)
    // outside the right plane.
    float const s = std::sqrt(2.0f);
    struct Case {
        char const* what;
        float centre[3];
        float radius;
        bool visible;
    };
    // For outside right the distance is sqrt(0.5) * 1.1 * sqrt(2) = 1.1, more than the radius of
    // 1; for straddling right it is 0.9. The sphere past the far corner is centred on the planes
    // of the right and top sides but lies 3 beyond the far plane. A NaN counts as not visible.
    Case const cases[] = {
        {"inside", {0, 0, -50}, 1, true},
        {"beyond far", {0, 0, -102}, 1, false},
        {"straddling far", {0, 0, -100.5f}, 1, true},
        {"behind the eye", {0, 0, 0.5f}, 1, false},
        {"straddling near", {0, 0, -0.5f}, 1, true},
        {"outside right", {10 + 1.1f * s, 0, -10}, 1, false},
        {"straddling right", {10 + 0.9f * s, 0, -10}, 1, true},
        {"outside left", {-10 - 1.1f * s, 0, -10}, 1, false},
        {"straddling left", {-10 - 0.9f * s, 0, -10}, 1, true},
        {"outside top", {0, 10 + 1.1f * s, -10}, 1, false},
        {"straddling top", {0, 10 + 0.9f * s, -10}, 1, true},
        {"outside bottom", {0, -10 - 1.1f * s, -10}, 1, false},
        {"straddling bottom", {0, -10 - 0.9f * s, -10}, 1, true},
        {"on the far top-right corner", {100, 100, -100}, 1, true},
        {"beyond the far top-right corner", {103, 103, -103}, 1, false},
        {"enclosing the whole volume", {0, 0, -50}, 500, true},
        {"NaN centre", {std::nanf(""), 0, -50}, 1, false},
        {"NaN radius", {0, 0, -50}, std::nanf(""), false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(volume->visible(c.centre, c.radius), c.visible) << c.what;
        double const centre[3] = {c.centre[0], c.centre[1], c.centre[2]};
        EXPECT_EQ(volume->visible(centre, double(c.radius)), c.visible) << c.what << " (double)";
    }
}

TEST_F(PerspectiveVolume, FollowsTheCamera)
{
    // Turned to look along -x from (10, 0, 0).
    VynAngularCamera<float> turned;
    ASSERT_TRUE(turned.make(1, 1, 100, 90));
    VectorMath::_v3(turned.position, 10, 0, 0);
    // The position is written first and no separate build() follows: alterAngles() and
    // resolveVolume() together must bring the volume up to date.
    turned.alterAngles(0, 90, 0);
    Volume const* v = turned.resolveVolume();
    // The point aside is 10 ahead but 30 to the side, where the volume reaches only 10 to each
    // side.
    float const ahead[3] = {0, 0, 0}, behind[3] = {20, 0, 0}, aside[3] = {0, 0, 30};
    EXPECT_TRUE(v->visible(ahead, 1.0f));
    EXPECT_FALSE(v->visible(behind, 1.0f));
    EXPECT_FALSE(v->visible(aside, 1.0f));
    // The near corner (-1, -1, -1) in view space turns to (-1, -1, 1) and moves with the position
    // to (9, -1, 1).
    expectNear3(v->corners[0], 9, -1, 1, 1e-4f, "near corner 0");
}

// An orthographic box x, y in -2 .. 2, depth -1 .. 1 (z 1 .. -1), whose
// corners and normals are exact: a sphere touching a plane from outside has
// a distance equal to its radius and is not visible.
TEST(VynVisualVolume, TouchingAPlaneFromOutsideIsNotVisible)
{
    VynParallelAspect<float> view;
    ASSERT_TRUE(view.make(-2, -2, 2, 2, -1, 1));
    view.build();
    Volume const* volume = view.resolveVolume();
    struct Plane {
        char const* what;
        float outward[3];
        float onPlane[3];
    };
    Plane const planes[] = {{"near", {0, 0, 1}, {0, 0, 1}},    {"far", {0, 0, -1}, {0, 0, -1}},
                            {"bottom", {0, -1, 0}, {0, -2, 0}}, {"right", {1, 0, 0}, {2, 0, 0}},
                            {"top", {0, 1, 0}, {0, 2, 0}},     {"left", {-1, 0, 0}, {-2, 0, 0}}};
    float const radius = 0.5f;
    for (Plane const& p : planes) {
        // The row number serves as the plane's index, so the table must keep the volume's order of
        // planes.
        expectNear3(volume->normals[&p - planes], p.outward[0], p.outward[1], p.outward[2], 0, p.what);
        struct Offset {
            float distance;
            bool visible;
        };
        // The distances are 0.75, 0.5, 0.25 and -0.5. They are exact in binary, so the second one
        // really tests the limit: a distance equal to the radius counts as outside.
        for (Offset const o : {Offset{radius + 0.25f, false}, Offset{radius, false}, Offset{radius - 0.25f, true},
                               Offset{-radius, true}}) {
            float centre[3];
            VectorMath::_multAdd(p.onPlane, p.outward, o.distance, centre);
            EXPECT_EQ(volume->visible(centre, radius), o.visible) << p.what << " at " << o.distance;
        }
    }
}

TEST(VynVisualVolume, DegenerateViewSeesNothing)
{
    float const centre[3] = {0, 0, -5};
    // Never filled.
    Volume unfilled;
    EXPECT_FALSE(unfilled.visible(centre, 1.0f));

    // A projection set by hand without a usable inverse: the corners collapse
    // or are not finite, and the volume is empty rather than passing all.
    struct Case {
        char const* what;
        float value;
    };
    for (Case const c : {Case{"zero", 0.0f}, Case{"NaN", std::nanf("")}}) {
        VynCamera<float> camera;
        for (float& e : camera.inverseProjection)
            e = c.value;
        Volume const* volume = camera.resolveVolume();
        EXPECT_TRUE(volume->empty) << c.what;
        EXPECT_FALSE(volume->visible(centre, 1.0f)) << c.what;
        // A radius this large would outweigh ordinary plane distances, so it takes the empty state
        // to refuse it.
        EXPECT_FALSE(volume->visible(centre, 1e30f)) << c.what;
    }

    // A filled volume hands over to the next resolve: no state is left behind.
    VynCamera<float> good;
    ASSERT_TRUE(good.make(1, 1, 100, 90));
    EXPECT_TRUE(good.resolveVolume()->visible(centre, 1.0f));
}

TEST(VynVisualVolume, DefNormalKeepsAZeroVectorZero)
{
    float const a[3] = {1, 1, 1}, b[3] = {2, 2, 2}, c[3] = {3, 3, 3};
    float out[3] = {7, 7, 7};
    // Three points on a line have a cross product of zero length; dividing by that length would
    // give NaN.
    Volume::defNormal(a, b, c, out);
    expectNear3(out, 0, 0, 0, 0, "collinear");
    float const x[3] = {2, 1, 1}, y[3] = {1, 4, 1};
    // The edges (1, 0, 0) and (0, 3, 0) have the cross product (0, 0, 3), which is scaled to (0,
    // 0, 1).
    Volume::defNormal(a, x, y, out);
    expectNear3(out, 0, 0, 1, 0, "unit");
}

TEST(VynAspect, VectorToScreen)
{
    VynAngularCamera<float> camera;
    ASSERT_TRUE(camera.make(1, 1, 100, 90));
    camera.build();
    struct Case {
        char const* what;
        float direction[3];
        bool result;
        // Kept apart from the result, because a direction behind the camera is refused yet still
        // gets a point.
        bool written;
        float x, y;
    };
    // The divisor is -z: for (0, 0.5, -1) it is 1 and y comes out as 0.5. For (1, 0, 0) it is 0,
    // so no point exists and the output is left alone.
    Case const cases[] = {
        {"ahead", {0, 0, -1}, true, true, 0, 0},
        {"behind", {0, 0, 1}, false, true, 0, 0},
        {"to the right edge", {1, 0, -1}, true, true, 1, 0},
        {"half up", {0, 0.5f, -1}, true, true, 0, 0.5f},
        {"sideways: no point", {1, 0, 0}, false, false, 0, 0},
        {"NaN: no point", {std::nanf(""), 0, -1}, false, false, 0, 0},
    };
    for (Case const& c : cases) {
        // No expected point has a 42 in it, so the value shows whether out was written.
        float out[2] = {42, 42};
        EXPECT_EQ(camera.vectorToScreen(c.direction, out), c.result) << c.what;
        if (c.written) {
            EXPECT_NEAR(out[0], c.x, 1e-6) << c.what;
            EXPECT_NEAR(out[1], c.y, 1e-6) << c.what;
        } else {
            EXPECT_EQ(out[0], 42) << c.what;
            EXPECT_EQ(out[1], 42) << c.what;
        }
    }

    // A direction turns with the camera and ignores its position.
    VectorMath::_v3(camera.position, 50, 50, 50);
    camera.alterAngles(0, 90, 0);
    float const west[3] = {-1, 0, 0};
    float out[2];
    // After the quarter turn the camera looks along -x, so west lands in the middle of the screen.
    // The position of 50 would shift the point if it were taken into account.
    EXPECT_TRUE(camera.vectorToScreen(west, out));
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 0, 1e-6);
}

}  // namespace

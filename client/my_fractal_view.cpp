/*
 * Carries the world camera into one planet's coordinates and keeps the state that sectors are
 * tested against. setSystem has to come before setCamera, which works with the inverse it leaves.
 * begin resets the counters that cast then changes from several threads. speedLead and placeObject
 * read the motion, eye and volume of the latest setCamera.
 */
#include "include/general/link_anchor.h"

#include "client/my_fractal_view.h"

#include "include/vyn/vyn_timing.h"

MyFractalMapView::MyFractalMapView()
{
    MatrixMath::__eye4(viewProjection);
    MatrixMath::__eye4(system);
    MatrixMath::__eye4(inverseSystem);
}

void MyFractalMapView::begin()
{
    renderedCount = 0;
    minRenderedLevel = ~0u;
}

void MyFractalMapView::setSystem(float const* matrix)
{
    VectorMath::_copyV(matrix, system);
    updateInvert();
}

// Code that writes the public system directly must call this too, or setCamera works with a stale
// inverse.
void MyFractalMapView::updateInvert() { MatrixMath::__invertSystem(system, inverseSystem); }

void MyFractalMapView::resolveESX(float* out) const
{
    float world[3];
    MatrixMath::__rotate(system, frameX, world);
    MatrixMath::__rotate(modelview, world, out);
}

void MyFractalMapView::resolveESY(float* out) const
{
    float world[3];
    MatrixMath::__rotate(system, frameY, world);
    MatrixMath::__rotate(modelview, world, out);
}

void MyFractalMapView::setCamera(VynCamera<float> const& camera) { setCamera(camera, vynTiming.delta); }

void MyFractalMapView::setCamera(VynCamera<float> const& camera, float frameSeconds)
{
    float previous[3];
    // Saved before the assignment overwrites position with the world one, so the movement is
    // measured in planet coordinates.
    VectorMath::_copy3(position, previous);
    static_cast<VynCamera<float>&>(*this) = camera;

    float carried[16];
    // Eye space to world, then to planet; its inverse is the planet's modelview.
    MatrixMath::__mult4(inverseSystem, camera.inverseModelview, carried);
    VectorMath::_copyV(carried, inverseModelview);
    MatrixMath::__invertSystem(carried, modelview);
    MatrixMath::__transform(inverseSystem, camera.position, position);

    float moved[3];
    VectorMath::_subtract(position, previous, moved);
    float const current = frameSeconds > 0 ? VectorMath::_length(moved) / frameSeconds : 0;
    // A standing eye keeps its last direction; the divisor below equals the length of moved, so
    // motion stays a unit vector.
    if (current > 1e-6f) {
        VectorMath::_copy3(moved, motion);
        VectorMath::_divide(motion, frameSeconds * current);
    }
    // A rise is averaged, 10 to 20 giving 15; a fall decays gradually, 10 leaving about 0.32 after
    // half a second at rest.
    if (current > speed)
        speed = 0.5f * speed + 0.5f * current;
    else
        speed = std::max(current, speed * std::pow(0.001f, frameSeconds));

    VectorMath::_copy3(position, eye);
    MatrixMath::__mult4(projection, modelview, viewProjection);
    volume = *resolveVolume();
}

double MyFractalMapView::speedLead(double const* d, double dist) const
{
    if (!(dist > 0))
        return 0;
    // The cosine between motion and d: dead ahead or behind adds nothing, while sideways at speed
    // 20 adds 7.
    double const along = VectorMath::_dot(motion, d) / dist;
    return std::max(0.0, 1 - std::abs(along)) * speed * SPEED_LEAD;
}

void MyFractalMapView::placeObject(MyMapObjectReference const& reference)
{
    MyMapObject* const object = reference.object;
    if (!object)
        throw new CException(MyFractal::Location::file, MyFractal::Location::castFunction,
                             MyFractal::Location::noObjectLine, "object origin not defined");
    if (VectorMath::_distance(reference.system + 12, eye) > OBJECT_DISTANCE)
        return;
    float centre[3];
    MatrixMath::__transform(reference.system, object->centre, centre);
    if (!volume.visible(centre, object->radius))
        return;
    object->handOut(reference.system);
}

void MyFractalMapView::lowerMinRenderedLevel(unsigned int level)
{
    unsigned int seen = minRenderedLevel.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop also ends once another thread has stored a level
    // as low.
    while (level < seen && !minRenderedLevel.compare_exchange_weak(seen, level, std::memory_order_relaxed)) {
    }
}

// The camera as one planet's terrain sees it: the client's camera carried
// into the planet's coordinates, with the eye's smoothed speed and direction
// of motion, the view volume and the level-of-detail decision per sector.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

#include "client/my_fractal_locations.h"
#include "client/my_fractal_objects.h"
#include "client/my_fractal_statistics.h"
#include "include/general/exception.h"
#include "include/math/matrix.h"
#include "include/math/vector.h"
#include "include/structure/fractal_sector.h"
#include "include/vyn/vyn_camera.h"

class MyFractalMapView : public VynCamera<float> {
public:
    // Map objects are placed only this near to the eye.
    static constexpr float OBJECT_DISTANCE = 100.0f;
    // A sector seen sideways to the motion counts as this many seconds of travel farther.
    static constexpr float SPEED_LEAD = 0.35f;

    MyFractalMapView();

    void begin();
    void setSystem(float const* matrix);
    void updateInvert();
    float const* getSystem() const { return system; }
    float const* origin() const { return system + 12; }
    // frameX, respectively frameY, as a direction in eye space.
    void resolveESX(float* out) const;
    void resolveESY(float* out) const;

    // Takes over the world camera for this frame; the frame lasted
    // `frameSeconds` (the engine timing's delta for the client).
    void setCamera(VynCamera<float> const& camera, float frameSeconds);
    void setCamera(VynCamera<float> const& camera);

    // The decision for one sector (any worker). Places the sector's map
    // objects near the eye on the coarse levels on the way.
    template <class Sector>
    eCastResult cast(Sector& sector)
    {
        // Generating workers grow the tree spheres of their ancestors.
        ObjectMath::CAbstractSphere<double> const tree = sector.treeSphereNow();
        double const* centre = tree.centre.xyz;
        double d[3];
        VectorMath::_subtract(centre, eye, d);
        double const dist = VectorMath::_length(d);
        if (!volume.visible(centre, tree.radius))
            return CAST_HIDDEN;
        double const lead = speedLead(d, dist);
        if (sector.level <= 3)
            placeObjects(sector);
        // Level 0 has no children; deciding so here also counts it as drawn.
        if (sector.level > 0 && sector.level > minRefineLevel && refines(sector, dist + lead))
            return CAST_REFINED;
        renderedCount.fetch_add(1, std::memory_order_relaxed);
        if (sector.level <= 2)
            sector.dropChildren();
        lowerMinRenderedLevel(sector.level);
        MyStatistics::rendered.fetch_add(1, std::memory_order_relaxed);
        return CAST_RENDERED;
    }

    // max(level / 5 * lodFactor, 0.9): how many half edges away a sector of
    // that level splits.
    float refineFactor(unsigned int level) const { return std::max(level / 5.0f * lodFactor, 0.9f); }

    float speed = 0;
    float motion[3] = {1, 0, 0};
    // The finest level drawn this frame; all bits set when none was.
    std::atomic<unsigned int> minRenderedLevel{~0u};
    float eye[3] = {0, 0, 0};
    float viewProjection[16];
    float frameX[3] = {1, 0, 0};
    float frameY[3] = {0, 1, 0};
    float frameZ[3] = {0, 0, 1};
    float frameOrigin[3] = {0, 0, 0};
    // The planet in world coordinates; translation in elements 12 .. 14.
    float system[16];
    float minRefineLevel = 0;
    float lodFactor = 1.0f;
    float inverseSystem[16];
    std::atomic<unsigned int> renderedCount{0};
    VynVisualVolume<float> volume;

private:
    // (1 - |motion . dir|) * speed * 0.35, for the direction d of length dist.
    double speedLead(double const* d, double dist) const;

    template <class Sector>
    bool refines(Sector const& sector, double distance) const
    {
        double edge[3];
        VectorMath::_subtract(sector.getCorner(0).position, sector.getCorner(1).position, edge);
        double const halfEdge = VectorMath::_length(edge) / 2;
        return refineFactor(sector.level) * halfEdge * 1.5 > distance;
    }

    template <class Sector>
    void placeObjects(Sector const& sector)
    {
        MyFractalNativeLayer const& layer = sector;
        for (MyMapObjectReference const& reference : layer)
            placeObject(reference);
    }
    void placeObject(MyMapObjectReference const& reference);

    void lowerMinRenderedLevel(unsigned int level);
};

// The render part of every terrain sector: its 561 double vertices as three
// interleaved float arrays, sized for direct upload and drawn through the
// shared index patterns:
//   landscape  position, normal, colour-map u v, sphere s t   (10 floats)
//   water      position on the water sphere, normal            (6 floats)
//   trees      position lifted by treeLift, normal, density    (7 floats)
// It also plants the sector's map objects once, and uploads the arrays as
// vertex objects when they changed. GL is the renderer (VynOpenGL in the
// client): vertexObject and discardObject on VynGLVertexObject handles.
//
// Threads: update and updateNormals run where the sector is generated (a
// worker), upload and destruction on the main thread, which alone touches GL.
#pragma once

#include <cmath>

#include "client/my_fractal_color_map.h"
#include "client/my_fractal_objects.h"
#include "client/my_fractal_statistics.h"
#include "include/math/matrix.h"
#include "include/math/object.h"
#include "include/math/vector.h"
#include "include/structure/fractal_index_map.h"
#include "include/vyn/vyn_objects.h"

template <class GL>
class MyFractalRenderSector : public MyFractalNativeLayer {
public:
    using Renderer = GL;
    static constexpr unsigned int VERTICES = CFractalIndexMap<5>::VERTICES;
    static constexpr unsigned int LANDSCAPE_BAND = 10;
    static constexpr unsigned int WATER_BAND = 6;
    static constexpr unsigned int TREE_BAND = 7;
    static constexpr long long LANDSCAPE_BYTES = VERTICES * LANDSCAPE_BAND * sizeof(float);  // 22,440
    static constexpr long long WATER_BYTES = VERTICES * WATER_BAND * sizeof(float);          // 13,464
    static constexpr long long TREE_BYTES = VERTICES * TREE_BAND * sizeof(float);            // 15,708
    // Map objects are planted on sectors below this level (unless the view
    // refines nothing up to a coarser one).
    static constexpr unsigned int OBJECT_LEVELS = 4;

    // The numbering of the sector's grid, shared with the root sectors and
    // the index patterns.
    static inline CFractalIndexMap<5> const& map = fractalIndexMap();

    MyFractalRenderSector()
    {
        MyStatistics::sectors.fetch_add(1, std::memory_order_relaxed);
        MyStatistics::made.fetch_add(1, std::memory_order_relaxed);
    }
    virtual ~MyFractalRenderSector()
    {
        MyStatistics::sectors.fetch_sub(1, std::memory_order_relaxed);
        discard(landscapeObject, LANDSCAPE_BYTES);
        discard(waterObject, WATER_BYTES);
        discard(treeObject, TREE_BYTES);
    }
    MyFractalRenderSector(MyFractalRenderSector const&) = delete;
    MyFractalRenderSector& operator=(MyFractalRenderSector const&) = delete;

    // Rebuilds the three arrays from the sector's points; plants the map
    // objects the first time. Planet: its water level, tree lift, height
    // range, object kinds and view.
    template <class Planet, class S>
    void update(Planet const& planet, S const& sector);

    // The points' normals into the landscape array.
    template <class S>
    void updateNormals(S const& sector)
    {
        for (unsigned int i = 0; i < VERTICES; ++i)
            VectorMath::_copy3(sector.points[i].normal, landscape + i * LANDSCAPE_BAND + 3);
        dirty = true;
    }

    // Centred on the corners' centroid, holding the landscape positions of
    // every fourth row and column, and their water positions where flooded.
    template <class S>
    bool defineSphere(S const& sector, ObjectMath::CAbstractSphere<double>& sphere) const;

    // Uploads the arrays (water and trees only where there are any). An
    // upload that fails leaves its handle empty, and the passes then draw
    // from the array itself, so nothing stale is drawn and no retry is due.
    void upload();

    float landscape[VERTICES * LANDSCAPE_BAND];
    float water[VERTICES * WATER_BAND];
    float trees[VERTICES * TREE_BAND];
    unsigned char waterFlags[VERTICES];
    VynGLVertexObject landscapeObject;
    VynGLVertexObject waterObject;
    VynGLVertexObject treeObject;
    bool hasWater = false;
    bool hasTrees = false;
    bool objectsPlaced = false;
    bool dirty = false;

private:
    // The level below which objects are planted, given the view's minRefineLevel.
    static unsigned int objectLevelLimit(float minRefineLevel)
    {
        return minRefineLevel >= OBJECT_LEVELS ? static_cast<unsigned int>(minRefineLevel) + 1 : OBJECT_LEVELS;
    }

    // s: around the y axis as a fraction of a turn; t: latitude, 0 .. 1.
    static void sphereCoordinates(double const* p, double* st)
    {
        st[0] = VectorMath::_angleOne(p[0], p[2]);
        st[1] = std::atan2(p[1], std::sqrt(p[0] * p[0] + p[2] * p[2])) / 3.141592653589793 + 0.5;
    }

    // Uploads `floats` into object when `wanted`, else releases it, keeping
    // the vram count.
    static void refresh(VynGLVertexObject& object, float const* floats, unsigned int count, bool wanted, long long bytes)
    {
        bool const had = !object.isEmpty();
        bool const holds = wanted && GL::vertexObject(object, floats, count);
        if (holds && !had)
            MyStatistics::vram.fetch_add(bytes, std::memory_order_relaxed);
        if (!holds && had) {
            MyStatistics::vram.fetch_sub(bytes, std::memory_order_relaxed);
            GL::discardObject(object);
        }
    }

    static void discard(VynGLVertexObject& object, long long bytes)
    {
        if (object.isEmpty())
            return;
        MyStatistics::vram.fetch_sub(bytes, std::memory_order_relaxed);
        GL::discardObject(object);
    }
};

template <class GL>
template <class Planet, class S>
void MyFractalRenderSector<GL>::update(Planet const& planet, S const& sector)
{
    bool const plant = !objectsPlaced && sector.level < objectLevelLimit(planet.minRefineLevel);
    bool flooded = false, vegetated = false;
    double firstS = 0;
    for (unsigned int i = 0; i < VERTICES; ++i) {
        auto const& p = sector.points[i];
        double dir[3];
        VectorMath::_copy3(p.position, dir);
        VectorMath::_normalize0(dir);

        float* l = landscape + i * LANDSCAPE_BAND;
        float* t = trees + i * TREE_BAND;
        float* w = water + i * WATER_BAND;
        VectorMath::_copy3(p.position, l);
        for (unsigned int k = 0; k < 3; ++k)
            t[k] = static_cast<float>(p.position[k] + dir[k] * planet.treeLift);
        VectorMath::_copy3(p.normal, l + 3);
        VectorMath::_copy3(p.normal, t + 3);

        double const density = MyColorMap::apply(planet, p, dir, l + 6);
        t[6] = static_cast<float>(density);
        vegetated |= !(density == 0);

        double st[2];
        sphereCoordinates(p.position, st);
        if (i == 0)
            firstS = st[0];
        else if (std::abs(firstS - st[0]) > 0.6)
            st[0] += firstS > st[0] ? 1 : -1;
        l[8] = static_cast<float>(st[0]);
        l[9] = static_cast<float>(st[1]);

        for (unsigned int k = 0; k < 3; ++k)
            w[k] = static_cast<float>(dir[k] * planet.waterLevel);
        VectorMath::_copy3(dir, w + 3);
        waterFlags[i] = planet.waterLevel >= p.data.height;
        flooded |= waterFlags[i] != 0;

        if (plant && map.vertices[i].parent0 != -1)
            if (MyMapObject* kind = planet.getObject(sector.level, p.data.ground, p.data.height, density > 0.5 ? 0.0 : 1.0)) {
                MyMapObjectReference& reference = emplace_back();
                MatrixMath::__makeAxisSystem(p.position, dir, 1, reference.system);
                reference.object = kind;
                reference.layer = this;
            }
    }
    objectsPlaced = true;
    hasWater = flooded;
    hasTrees = vegetated;
    dirty = true;
}

template <class GL>
template <class S>
bool MyFractalRenderSector<GL>::defineSphere(S const&, ObjectMath::CAbstractSphere<double>& sphere) const
{
    double corners[3][3];
    for (unsigned int k = 0; k < 3; ++k)
        VectorMath::_copy3(landscape + map.borderLines[k][0] * LANDSCAPE_BAND, corners[k]);
    VectorMath::_center(corners[0], corners[1], corners[2], sphere.centre.xyz);
    sphere.radius = 0;
    for (unsigned int y = 0; y <= CFractalIndexMap<5>::SEGMENTS; y += 4)
        for (unsigned int x = 0; x <= y; x += 4) {
            unsigned int const i = CFractalIndexMap<5>::getIndex(x, y);
            sphere.include(landscape + i * LANDSCAPE_BAND);
            if (waterFlags[i])
                sphere.include(water + i * WATER_BAND);
        }
    return true;
}

template <class GL>
void MyFractalRenderSector<GL>::upload()
{
    refresh(landscapeObject, landscape, VERTICES * LANDSCAPE_BAND, true, LANDSCAPE_BYTES);
    refresh(waterObject, water, VERTICES * WATER_BAND, hasWater, WATER_BYTES);
    refresh(treeObject, trees, VERTICES * TREE_BAND, hasTrees, TREE_BYTES);
    dirty = false;
}

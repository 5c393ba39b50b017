// The planet terrain as the client draws it: the sphere map with its three
// materials and textures, and four passes per frame, in this order:
//   renderLandscape  runs the frame's trace, moves the texture frame, draws the ground
//   renderWater      the water sphere over the flooded sectors
//   renderObjects    hides the map objects no placement took, draws the scenery
//   renderTreeLayer  the vegetation layer: blended over the drawn levels, then
//                    alpha-tested over levels 0 .. 3
// Each pass binds its material and the shared index patterns once and then
// only switches vertex arrays and index ranges. Sectors upload lazily, on the
// first pass that draws them after a change. Main thread only.
//
// GL is the renderer (VynOpenGL in the client); the passes use its material
// binding, vertex and index binding, draws and sub-systems.
#pragma once

#include "client/my_fractal_frame.h"
#include "client/my_fractal_module.h"
#include "client/my_fractal_patterns.h"
#include "client/my_fractal_ramps.h"
#include "client/my_fractal_scenery.h"
#include "client/my_fractal_statistics.h"
#include "include/general/exception.h"
#include "include/general/timer.h"
#include "include/vyn/vyn_material.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_texture.h"
#include "include/structure/fractal_sphere_map.h"
#include "include/vyn/vyn_timing.h"

namespace MyFractalRender {
inline constexpr char const* file = "my_fractal.tpl";
inline TCodeLocation const landscapePass{file, "renderLandscape", 927};
inline TCodeLocation const waterPass{file, "renderWater", 1048};
inline TCodeLocation const blendedTreePass{file, "renderTreeLayer", 965};
inline TCodeLocation const testedTreePass{file, "renderTreeLayer", 988};
// Levels the alpha-tested vegetation pass draws, whatever was rendered.
inline constexpr unsigned int TESTED_TREE_LEVELS = 4;
// How long a subtree may go unseen at the roots, in seconds; halved per level.
inline constexpr float TRACE_TIMEOUT = 60.0f;
}  // namespace MyFractalRender

template <class Base>
class MyFractalMap : public Base {
public:
    using Sector = typename Base::Sector;
    using GL = typename Sector::Renderer;
    using Patterns = MyFractalMapPatterns<GL, 5>;

    MyFractalMap();

    // The vegetation ramps (once, main thread, with a context), and giving
    // them back while the context exists.
    static void initTextures() { makeFadeRamps<GL>(transparency); }
    static void releaseTextures() { releaseFadeRamps<GL>(transparency); }

    // Adds a map-object kind for sectors of `level`: the model in `file`
    // with a pool of `poolSize` instances in the scenery; p5 is its weight.
    // Null, adding nothing, when the model cannot be loaded or there is no
    // scenery.
    MyMapObject* insertNativeObject(char const* file, unsigned int level, float p1, float p2, float p3, float p4,
                                    float p5, unsigned int poolSize);

    void renderLandscape();
    void renderWater();
    void renderObjects();
    void renderTreeLayer();

    float detailMatrix[16];
    float coarseMatrix[16];
    float waterMatrix[4][16];
    float objectRange = 100.0f;
    TTextureScales scales;
    VynGLTextureObject landscapeTextures[5];
    VynGLTextureObject waterTextures[2];
    VynGLTextureObject treeTextures[2];
    VynMaterialConfiguration landscapeMaterial{3};
    VynMaterialConfiguration waterMaterial{4};
    VynMaterialConfiguration treeMaterial{3};

    static inline TFadeRamps transparency;
    // The scenery every planet's map objects live in; the client sets it at
    // start-up and clears it before destroying it.
    static inline MyScenery* scenery = nullptr;

private:
    // Draws the sectors of the levels in range whose `has` is set, from the
    // array `which` with `band` floats per vertex.
    template <class Has, class Array>
    void drawLevels(TLevelRange levels, Has has, Array which, unsigned int band, VynGLTextureObject const* textures,
                    VynMaterialConfiguration const& material, TCodeLocation const& where, bool rampPerLevel);
    void drawSector(Sector& sector, float* vertices, VynGLVertexObject const& object, unsigned int band,
                    TCodeLocation const& where);
    TLevelRange renderedLevels() const { return drawnLevels(this->minRenderedLevel, this->depth); }

    static void layer(VynMaterialConfiguration& material, unsigned int i, unsigned short offset, unsigned short count,
                      unsigned int flags, float* matrix);
};

template <class Base>
MyFractalMap<Base>::MyFractalMap()
{
    constexpr unsigned int clampST = VynMaterialLayer::clampS | VynMaterialLayer::clampT;
    constexpr unsigned int transform = VynMaterialLayer::loadMatrix;
    for (VynMaterialConfiguration* m : {&landscapeMaterial, &waterMaterial, &treeMaterial})
        m->loadDefaults(true, true, false);
    landscapeMaterial.vertex_band = 10;
    layer(landscapeMaterial, 0, 6, 2, clampST, nullptr);
    layer(landscapeMaterial, 1, 0, 3, transform, detailMatrix);
    layer(landscapeMaterial, 2, 8, 2, 0, nullptr);

    waterMaterial.vertex_band = 6;
    waterMaterial.flags = VynMaterialConfiguration::applyColours;
    for (float& c : waterMaterial.specular)
        c = 1;
    waterMaterial.shininess = 0.25f;
    for (unsigned int i = 0; i < 4; ++i)
        layer(waterMaterial, i, 0, 3, transform, waterMatrix[i]);

    treeMaterial.vertex_band = 7;
    treeMaterial.flags = VynMaterialConfiguration::applyColours;
    treeMaterial.shininess = 0.5f;
    treeMaterial.alpha_border = 0.5f;
    layer(treeMaterial, 0, 0, 3, transform, detailMatrix);
    layer(treeMaterial, 1, 0, 3, transform, coarseMatrix);
    layer(treeMaterial, 2, 6, 1, clampST, nullptr);
}

template <class Base>
void MyFractalMap<Base>::layer(VynMaterialConfiguration& material, unsigned int i, unsigned short offset,
                               unsigned short count, unsigned int flags, float* matrix)
{
    VynMaterialLayer& l = material.layer[i];
    l.texcoord = {offset, count};
    l.layerFlags = flags;
    // Every layer modulates, the water's too: its mode is left to us.
    l.envMode = 0x2100;
    l.matrix = matrix;
}

template <class Base>
MyMapObject* MyFractalMap<Base>::insertNativeObject(char const* file, unsigned int level, float p1, float p2,
                                                    float p3, float p4, float p5, unsigned int poolSize)
{
    if (!scenery)
        return nullptr;
    float const placement[5] = {p1, p2, p3, p4, p5};
    std::unique_ptr<MyMapObject> object = loadMapObject(*scenery, file, placement, poolSize);
    return object ? this->insert(level, std::move(object)) : nullptr;
}

template <class Base>
void MyFractalMap<Base>::renderLandscape()
{
    MyStatistics::rendered = 0;
    this->minRenderedLevel = ~0u;
    // The casts move instances; the batches are rebuilt once, when drawn.
    if (scenery)
        scenery->lock();
    unsigned long long const traceStart = CTimer::now();
    this->trace(traceStart, MyFractalRender::TRACE_TIMEOUT);
    MyStatistics::traceTicks = CTimer::now() - traceStart;
    if (scenery)
        scenery->unlock();

    TTerrainTextureMatrices const m =
        followEye({this->frameX, this->frameY, this->frameZ, this->frameOrigin}, this->eye, scales, vynTiming.clock);
    VectorMath::_copyV(m.detail, detailMatrix);
    VectorMath::_copyV(m.coarse, coarseMatrix);
    for (unsigned int i = 0; i < 4; ++i)
        VectorMath::_copyV(m.water[i], waterMatrix[i]);

    GL::enterSubSystem(this->system);
    Patterns::bindPatterns();
    drawLevels(
        renderedLevels(), [](Sector const&) { return true; },
        [](Sector& s) { return std::pair<float*, VynGLVertexObject const*>{s.landscape, &s.landscapeObject}; },
        Sector::LANDSCAPE_BAND, landscapeTextures, landscapeMaterial, MyFractalRender::landscapePass, false);
    GL::unbindAll();
    GL::exitSubSystem();
}

template <class Base>
void MyFractalMap<Base>::renderWater()
{
    VynGLTextureObject const textures[4] = {waterTextures[0], waterTextures[0], waterTextures[1], waterTextures[1]};
    GL::enterSubSystem(this->system);
    Patterns::bindPatterns();
    drawLevels(
        renderedLevels(), [](Sector const& s) { return s.hasWater; },
        [](Sector& s) { return std::pair<float*, VynGLVertexObject const*>{s.water, &s.waterObject}; },
        Sector::WATER_BAND, textures, waterMaterial, MyFractalRender::waterPass, false);
    GL::unbindAll();
    GL::exitSubSystem();
}

template <class Base>
void MyFractalMap<Base>::renderObjects()
{
    this->releaseUnused();
    if (!scenery)
        return;
    // The placements are in planet coordinates.
    GL::enterSubSystem(this->system);
    scenery->render(*this, objectRange);
    GL::exitSubSystem();
}

template <class Base>
void MyFractalMap<Base>::renderTreeLayer()
{
    auto const has = [](Sector const& s) { return s.hasTrees; };
    auto const trees = [](Sector& s) { return std::pair<float*, VynGLVertexObject const*>{s.trees, &s.treeObject}; };
    VynGLTextureObject textures[3] = {treeTextures[0], treeTextures[1], transparency[RAMP_COUNT - 1]};
    GL::enterSubSystem(this->system);
    treeMaterial.flags &= ~VynMaterialConfiguration::alphaTest;
    GL::depthMask(false);
    Patterns::bindPatterns();
    drawLevels(renderedLevels(), has, trees, Sector::TREE_BAND, textures, treeMaterial,
               MyFractalRender::blendedTreePass, true);
    GL::depthMask(true);
    treeMaterial.flags |= VynMaterialConfiguration::alphaTest;
    textures[2] = transparency[RAMP_COUNT - 1];
    drawLevels(TLevelRange{0, MyFractalRender::TESTED_TREE_LEVELS - 1}, has, trees, Sector::TREE_BAND, textures,
               treeMaterial, MyFractalRender::testedTreePass, false);
    GL::unbindAll();
    GL::exitSubSystem();
}

template <class Base>
template <class Has, class Array>
void MyFractalMap<Base>::drawLevels(TLevelRange levels, Has has, Array which, unsigned int band,
                                    VynGLTextureObject const* textures, VynMaterialConfiguration const& material,
                                    TCodeLocation const& where, bool rampPerLevel)
{
    VynGLTextureObject perLevel[3] = {textures[0], textures[1], textures[2]};
    if (!rampPerLevel)
        GL::bindMaterial(material, textures);
    for (unsigned int l = levels.first; l <= levels.last && l < TFractalRenderLists<Sector>::LEVELS; ++l) {
        if (rampPerLevel) {
            perLevel[2] = transparency[rampForLevel(this->depth, l)];
            GL::bindMaterial(material, perLevel);
        }
        for (unsigned int i = 0; i < this->renderCount[l]; ++i) {
            Sector& sector = *this->renderList[l][i];
            if (!has(sector))
                continue;
            if (sector.dirty)
                sector.upload();
            auto const [vertices, object] = which(sector);
            drawSector(sector, vertices, *object, band, where);
        }
    }
}

template <class Base>
void MyFractalMap<Base>::drawSector(Sector& sector, float* vertices, VynGLVertexObject const& object,
                                    unsigned int band, TCodeLocation const& where)
{
    GL::bindVertices(vertices, Sector::VERTICES * band, object, band, where);
    Patterns::drawPattern(Patterns::getPattern(sector));
}

// The planet terrain under the name the client derives its planets from.
template <class GL, class Config>
using MySphereMap = MyFractalMap<CSphereMap<MyFractalModule<GL, Config>>>;

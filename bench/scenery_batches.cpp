// The frame cost of 300 instances of our tree through one scenery (culled,
// one batch per material, the geometry stored once), beside the same
// instances each in a scenery of its own (every instance binds its
// materials and its own buffers). Their ratio is what batching saves. A
// 128 x 128 window of the X display in DISPLAY (llvmpipe under Xvfb in the
// project's runs); a grid of 20 x 15 trees in front of the eye, some of them
// outside the view.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/gl_window.h"
#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_scenery.h"

namespace {

using Scenery = VynScenery<CVStdDef, VynOpenGL>;

struct Forest {
    Forest()
    {
        if (!tree.loadFromFile(GD_RUN_FOLDER "/tree.cgs"))
            return;
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 20; ++column) {
                instances.emplace_back(tree.createInstance());
                double* p = instances.back()->placement;
                p[12] = (column - 10) * 6.0;
                p[14] = -10.0 - row * 8.0;
                instances.back()->update();
            }
        camera.make(1.0f, 1.0, 1000.0, 60);
        camera.locate(0, 8, 10);
        loaded = true;
    }

    void frame(std::vector<std::unique_ptr<Scenery>>& sceneries)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VynOpenGL::loadProjection(camera.projection);
        VynOpenGL::loadModelview(camera.modelview);
        for (auto& scenery : sceneries)
            scenery->render(camera, 1000.0f);
        glFinish();
    }

    CVStructure<CVStdDef> tree;
    std::vector<std::unique_ptr<CVStructureInstance<CVStdDef>>> instances;
    VynCamera<float> camera;
    bool loaded = false;
};

void run(benchmark::State& state, bool batched)
{
    if (!BenchGL::openContext(128, 128)) {
        state.SkipWithError("no display");
        return;
    }
    glEnable(GL_DEPTH_TEST);
    Forest forest;
    if (!forest.loaded) {
        state.SkipWithError("no tree.cgs in the run folder");
        return;
    }
    std::vector<std::unique_ptr<Scenery>> sceneries;
    for (auto& instance : forest.instances) {
        if (sceneries.empty() || !batched)
            sceneries.push_back(std::make_unique<Scenery>());
        sceneries.back()->embed(instance.get(), structureDistance);
    }
    forest.frame(sceneries);  // the driver's first use of every buffer
    for (auto _ : state)
        forest.frame(sceneries);
    state.SetItemsProcessed(state.iterations());
    state.counters["instances"] = double(forest.instances.size());
    sceneries.clear();
}

void BM_BatchedScenery(benchmark::State& state)
{
    run(state, true);
}

// The reference: every instance on its own.
void BM_EachInstanceOnItsOwn(benchmark::State& state)
{
    run(state, false);
}

BENCHMARK(BM_BatchedScenery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EachInstanceOnItsOwn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

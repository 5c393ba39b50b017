// A map-object kind's pool in the shared scenery: the loaded model, its
// instances, each embedded hidden, and their structure entities. Showing an
// instance moves it to a placement and sets its entity visible; hiding sets
// it back. Withdrawing takes every instance and the model out of the
// scenery, so a deleted planet leaves no entry behind.
#pragma once

#include <memory>
#include <vector>

#include "client/my_fractal_objects.h"
#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_scenery.h"

using MyScenery = VynScenery<CVStdDef, VynOpenGL>;

class MySceneryInstances : public MyMapObjectInstances {
public:
    // `poolSize` instances of the model, embedded hidden (main thread).
    MySceneryInstances(MyScenery& scenery, std::unique_ptr<CVStructure<CVStdDef>> model, unsigned int poolSize);
    ~MySceneryInstances() override;

    void show(unsigned int i, float const* system) override;
    void hide(unsigned int i) override;
    void withdraw() override;

private:
    MyScenery& scenery;
    std::unique_ptr<CVStructure<CVStdDef>> model;
    std::vector<std::unique_ptr<CVStructureInstance<CVStdDef>>> instances;
    std::vector<VynStructureEntity<CVStdDef>*> entities;
    bool embedded = true;
};

// Loads the kind's model from `file` and makes its pool of `poolSize`
// instances in the scenery; null when the model cannot be loaded.
std::unique_ptr<MyMapObject> loadMapObject(MyScenery& scenery, char const* file, float const (&placement)[5],
                                           unsigned int poolSize);

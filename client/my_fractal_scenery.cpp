/*
 * Loads a model and embeds a whole pool of its instances in the scenery up front, all hidden. From
 * then on, showing or hiding one only changes its entity's status, plus its placement when shown.
 * The pool owns the model and the instances, while the scenery is only referenced and must outlive
 * it.
 */
#include "include/general/link_anchor.h"

#include "client/my_fractal_scenery.h"

#include "include/math/vector.h"

MySceneryInstances::MySceneryInstances(MyScenery& scenery, std::unique_ptr<CVStructure<CVStdDef>> model,
                                       unsigned int poolSize)
    : scenery(scenery), model(std::move(model))
{
    // One rebuild of the batches for the whole pool.
    scenery.lock();
    for (unsigned int i = 0; i < poolSize; ++i) {
        // The parameter of the same name was moved from above, so the member must be named through
        // this.
        instances.emplace_back(this->model->createInstance());
        entities.push_back(scenery.embed(instances.back().get(), structureHidden));
    }
    scenery.unlock();
}

MySceneryInstances::~MySceneryInstances() { withdraw(); }

void MySceneryInstances::show(unsigned int i, float const* system)
{
    VectorMath::_copyV(system, instances[i]->placement);
    instances[i]->update();
    entities[i]->status = structureAlways;
}

void MySceneryInstances::hide(unsigned int i) { entities[i]->status = structureHidden; }

void MySceneryInstances::withdraw()
{
    // MyMapObject's destructor withdraws first and this class's destructor again; the flag makes
    // the second call do nothing.
    if (!embedded)
        return;
    for (auto const& instance : instances)
        scenery.remove(instance.get());
    scenery.remove(*model);
    embedded = false;
}

std::unique_ptr<MyMapObject> loadMapObject(MyScenery& scenery, char const* file, float const (&placement)[5],
                                           unsigned int poolSize)
{
    auto model = std::make_unique<CVStructure<CVStdDef>>();
    try {
        if (!model->loadFromFile(file))
            return nullptr;
    } catch (CException* refused) {
        // The exception is thrown as a pointer, so the handler has to free it.
        delete refused;
        return nullptr;
    }
    float box[6] = {0, 0, 0, 0, 0, 0};
    float centre[3] = {0, 0, 0};
    if (model->extractDimensions(box))
        VectorMath::_center(box, box + 3, centre);
    // Measured around the box centre, or the model's origin if it gives no box, and before the
    // model moves into the pool.
    float const radius = model->extractRadiusAround(centre);
    auto instances = std::make_unique<MySceneryInstances>(scenery, std::move(model), poolSize);
    auto object = std::make_unique<MyMapObject>(placement, std::move(instances), poolSize);
    VectorMath::_copy3(centre, object->centre);
    object->radius = radius;
    return object;
}

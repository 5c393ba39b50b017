// The scenery: the scene into which placed models are embedded and from
// which they are drawn each frame.
//
// Embedding an instance records one structure entity (its placement and
// level-of-detail state) and one object entity per object (its world matrix
// and box), and merges the structure's materials into render batches, one per
// distinct material. Rendering picks a level per structure entity from its
// distance, culls each object entity's box against the view, and draws batch
// by batch.
//
// Every public operation holds the scenery's mutex for its whole length
// (released however it ends). While lockCount is above 0 merging leaves the
// batches' buffers as they are; the next render uploads them. Instances and
// structures leave the scenery by remove(), which takes every entity, batch
// entry and back-link of theirs with them; an instance or structure must be
// removed before it is deleted.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "include/general/system.h"
#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "include/vyn/vyn_view.h"
#include "include/vyn/vyn_scenery_decisions.h"
#include "include/vyn/vyn_visual.h"

template <class Def>
struct VynStructureEntity : SVInstanceObject {
    VynStructureEntity(CVStructure<Def>* structure, eStructureStatus status)
        : structure(structure), placement(structure->placement), status(status), radius(structure->radius)
    {
        rescale();
    }

    void rescale()
    {
        scale = VynSceneryDecisions::meanAxisLength(placement);
        scaledRadius = radius * scale;
    }

    CVStructure<Def>* structure;  // not owned
    double const* placement;      // the key: the linked instance's placement
    unsigned int lod = 0;         // VynSceneryDecisions::hiddenLevel: not drawn
    // Changed by callers at any time, from any thread.
    std::atomic<eStructureStatus> status;
    float radius;
    float scaledRadius = 0;
    float lodFactor = 10.0f;
    float scale = 1;
};

template <class Def>
struct VynObjectEntity : CVObjectCompatible {
    VynObjectEntity(CVObject<Def>* object, VynStructureEntity<Def>* structureEntity)
        : structureEntity(structureEntity), object(object), system(object->system), meshCount(object->meshCount),
          name(object->name)
    {
        object->extractDimensions(box);
        rescale();
        updateCage();
    }

    void rescale() { scale = VynSceneryDecisions::meanAxisLength(system); }
    void updateCage() { VynSceneryDecisions::cageCorners(box, cage); }

    VynStructureEntity<Def>* structureEntity;
    CVObject<Def>* object;  // not owned
    double const* system;   // the key: the object's matrix in the linked instance
    unsigned int meshCount;
    unsigned int lod = 0;
    long long name;
    bool visible = false;
    float box[6] = {};
    float cage[8][4] = {};
    float scale = 1;
    std::set<VynVisualObject<Def>*> drawnBy;  // the visual objects that list this entity
};

template <class Def, class Renderer>
class VynScenery : public Signature {
public:
    using Batch = VynVisual<Def, Renderer>;
    using Table = VynTextureTable<Renderer>;
    using StructureEntity = VynStructureEntity<Def>;
    using ObjectEntity = VynObjectEntity<Def>;

    // With no table the scenery uses its own.
    explicit VynScenery(Table* table = nullptr) : table(table ? table : &ownTable) {}
    VynScenery(VynScenery const&) = delete;
    VynScenery& operator=(VynScenery const&) = delete;
    virtual ~VynScenery() { clear(); }

    // Links the instance (its placement and objects' systems become the
    // structure's) and embeds the structure with the status; an instance
    // embedded before keeps its entity and status.
    StructureEntity* embed(CVStructureInstance<Def>* instance, eStructureStatus status)
    {
        System::CMutexGuard guard(mutex);
        instance->link();
        return embedStructure(*instance->structure, status);
    }

    StructureEntity* embed(CVStructure<Def>& structure, eStructureStatus status, bool takeMutex)
    {
        if (!takeMutex)
            return embedStructure(structure, status);
        System::CMutexGuard guard(mutex);
        return embedStructure(structure, status);
    }

    Batch* embed(CVMaterial<Def>& material, bool takeMutex)
    {
        if (!takeMutex)
            return embedMaterial(material);
        System::CMutexGuard guard(mutex);
        return embedMaterial(material);
    }

    // Takes the instance's entities out of the scenery; false when it holds none.
    bool remove(CVStructureInstance<Def>* instance)
    {
        System::CMutexGuard guard(mutex);
        auto found = structureEntities.find(instance->placement);
        if (found == structureEntities.end())
            return false;
        dropStructureEntity(found);
        return true;
    }

    // Takes every instance of the structure, and its geometry and materials, out of the scenery.
    void remove(CVStructure<Def>& structure)
    {
        System::CMutexGuard guard(mutex);
        for (auto it = structureEntities.begin(); it != structureEntities.end();)
            it = it->second->structure == &structure ? dropStructureEntity(it) : std::next(it);
        for (unsigned int i = 0; i < structure.materialCount; ++i) {
            CVMaterial<Def>& material = structure.materials[i];
            Batch* batch = batchOf(material);
            if (batch && batch->forget(material))
                batches.erase(std::find_if(batches.begin(), batches.end(),
                                           [&](auto const& b) { return b.get() == batch; }));
        }
    }

    void lock()
    {
        System::CMutexGuard guard(mutex);
        ++lockCount;
    }

    void unlock()
    {
        System::CMutexGuard guard(mutex);
        if (lockCount > 0)
            --lockCount;
    }

    // Every batch and entity goes; the own table keeps nothing.
    void clear()
    {
        System::CMutexGuard guard(mutex);
        batches.clear();
        for (auto const& [system, entity] : objectEntities)
            resetEntityLink(*entity);
        objectEntities.clear();
        structureEntities.clear();
    }

    // Draws what the view sees up to `maximumDistance`.
    void render(VynAspect<float>& view, float const& maximumDistance)
    {
        System::CMutexGuard guard(mutex);
        decide(view, maximumDistance);
        for (auto& batch : batches) {
            if (batch->dirty && lockCount == 0)
                batch->rebuild();
            batch->render();
        }
        Renderer::unbindAll();
    }

    // The level and visibility of every entity as render() chooses them, without drawing.
    void decide(VynAspect<float> const& view, float maximumDistance)
    {
        System::CMutexGuard guard(mutex);
        for (auto& [placement, entity] : structureEntities) {
            double p[3];
            for (int row = 0; row < 3; ++row)
                p[row] = view.modelview[row] * placement[12] + view.modelview[4 + row] * placement[13] +
                         view.modelview[8 + row] * placement[14] + view.modelview[12 + row];
            entity->lod = VynSceneryDecisions::levelOfDetail(
                {entity->status.load(std::memory_order_relaxed), float(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])),
                 entity->scaledRadius, entity->scale, entity->lodFactor, maximumDistance});
        }
        double pv[16];
        multiply(view.projection, view.modelview, pv);
        for (auto& [system, entity] : objectEntities) {
            entity->lod = entity->structureEntity->lod;
            entity->visible = entity->lod < entity->meshCount;
            if (entity->visible && entity->structureEntity->status.load(std::memory_order_relaxed) != structureAlways) {
                double clip[16];
                multiply(pv, system, clip);
                entity->visible = VynSceneryDecisions::cageVisible(clip, entity->cage);
            }
        }
    }

    unsigned int lockCount = 0;
    System::CMutex mutex;
    std::map<double const*, std::unique_ptr<StructureEntity>> structureEntities;  // by placement
    std::map<double const*, std::unique_ptr<ObjectEntity>> objectEntities;        // by system
    std::vector<std::unique_ptr<Batch>> batches;                                  // in creation order
    Table ownTable;
    Table* table;

private:
    StructureEntity* embedStructure(CVStructure<Def>& structure, eStructureStatus status)
    {
        auto& entity = structureEntities[structure.placement];
        if (!entity)
            entity = std::make_unique<StructureEntity>(&structure, status);
        for (unsigned int i = 0; i < structure.objectCount; ++i)
            importEntities(structure.objects[i], entity.get());
        for (unsigned int i = 0; i < structure.materialCount; ++i)
            embedMaterial(structure.materials[i]);
        return entity.get();
    }

    void importEntities(CVObject<Def>& object, StructureEntity* structureEntity)
    {
        auto& entity = objectEntities[object.system];
        if (!entity) {
            entity = std::make_unique<ObjectEntity>(&object, structureEntity);
            object.entityLink.owner = this;
            object.entityLink.linked = entity.get();
        }
        for (unsigned int i = 0; i < object.childCount; ++i)
            importEntities(object.children[i], structureEntity);
    }

    Batch* embedMaterial(CVMaterial<Def>& material)
    {
        const bool rebuild = lockCount == 0;
        const auto entityOf = [this](CVObject<Def>* object) { return entityOfObject(object); };
        if (Batch* batch = batchOf(material)) {
            batch->merge(material, rebuild, entityOf);
            return batch;
        }
        for (auto& batch : batches)
            if (batch->similar(material))
                return mergeInto(*batch, material, rebuild, entityOf);
        auto made = std::make_unique<Batch>(material, table);
        for (auto& batch : batches)
            if (batch->similar(made.get())) {
                made.reset();  // with its textures, before the material links to the batch found
                return mergeInto(*batch, material, rebuild, entityOf);
            }
        Batch& batch = *batches.emplace_back(std::move(made));
        return mergeInto(batch, material, rebuild, entityOf);
    }

    template <class EntityOf>
    Batch* mergeInto(Batch& batch, CVMaterial<Def>& material, bool rebuild, EntityOf const& entityOf)
    {
        material.visualLink.owner = this;
        material.visualLink.linked = &batch;
        batch.merge(material, rebuild, entityOf);
        return &batch;
    }

    // The batch the material's back-link names, when it is one of this scenery's.
    Batch* batchOf(CVMaterial<Def> const& material) const
    {
        if (material.visualLink.owner != this)
            return nullptr;
        for (auto const& batch : batches)
            if (batch.get() == material.visualLink.linked)
                return batch.get();
        return nullptr;
    }

    // The live entity of the object in its current system; its back-link is not trusted.
    ObjectEntity* entityOfObject(CVObject<Def>* object) const
    {
        if (!object)
            return nullptr;
        auto found = objectEntities.find(object->system);
        return found != objectEntities.end() && found->second->object == object ? found->second.get() : nullptr;
    }

    // Drops the structure entity and its object entities from every list and batch.
    auto dropStructureEntity(typename decltype(structureEntities)::iterator it)
    {
        StructureEntity* gone = it->second.get();
        for (auto o = objectEntities.begin(); o != objectEntities.end();) {
            ObjectEntity& entity = *o->second;
            if (entity.structureEntity != gone) {
                ++o;
                continue;
            }
            for (VynVisualObject<Def>* visual : entity.drawnBy)
                visual->entities.erase(&entity);
            resetEntityLink(entity);
            o = objectEntities.erase(o);
        }
        return structureEntities.erase(it);
    }

    void resetEntityLink(ObjectEntity& entity)
    {
        if (entity.object->entityLink.linked == &entity)
            entity.object->entityLink.reset();
    }

    // out = a x b, column-major; b of doubles or floats.
    template <class A, class B>
    static void multiply(A const* a, B const* b, double* out)
    {
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += double(a[k * 4 + row]) * double(b[column * 4 + k]);
                out[column * 4 + row] = sum;
            }
    }
};

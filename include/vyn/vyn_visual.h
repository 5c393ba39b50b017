// Render batches of the scenery: everything drawn with one material. A batch
// keeps one visual object per distinct piece of geometry (render objects
// equal in content share one), packs all of them into one vertex and one
// index buffer, and draws each once for every visible object entity that
// uses it, with that entity's matrix and level of detail.
//
// Packing (pack) is plain memory work, apart from the upload (rebuild), so
// that the layout is checked without a context. The renderer is a template
// argument for the same reason: tests draw through one that only records.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "include/general/exception.h"
#include "include/structure/model_material.h"
#include "include/structure/structure.h"
#include "include/vyn/vyn_archive.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_scenery_decisions.h"
#include "include/vyn/vyn_scenery_locations.h"

template <class Def>
struct VynStructureEntity;
template <class Def>
struct VynObjectEntity;

// One distinct piece of geometry of a batch and the object entities that draw it.
template <class Def>
struct VynVisualObject : CVMaterialHook {
    explicit VynVisualObject(CVRenderObject<Def>& renderObject) : renderObject(&renderObject)
    {
        sharers.push_back(&renderObject);
        for (unsigned int i = 0; i < renderObject.chunkCount; ++i)
            indexTotal += renderObject.chunks[i].indexCount;
        chunkOffsets.assign(renderObject.chunkCount, 0);
    }

    std::set<VynObjectEntity<Def>*> entities;  // by address, no duplicates
    CVRenderObject<Def>* renderObject;         // whose data fill the buffers
    std::vector<CVRenderObject<Def>*> sharers;  // every render object merged here, renderObject first
    unsigned int indexTotal = 0;
    std::vector<unsigned int> chunkOffsets;  // per level: where its indices start in the batch
};

// The batch's geometry in memory, as it is uploaded.
struct VynRenderBuffer {
    std::vector<float> floats;
    std::vector<unsigned int> indices;
};

template <class Def, class Renderer>
class VynVisual : public CVMaterialObject, public Signature {
public:
    using Object = VynVisualObject<Def>;
    using Table = VynTextureTable<Renderer>;

    // An empty batch for the material; its layers' textures come from `table`.
    VynVisual(CVMaterial<Def>& material, Table* table) : table(table)
    {
        adopt(material);
        materials.push_back(&material);
    }

    VynVisual(VynVisual const&) = delete;
    VynVisual& operator=(VynVisual const&) = delete;

    // Every render object and material forgets the batch; textures and buffers go back.
    virtual ~VynVisual()
    {
        for (auto& object : objects) {
            for (CVRenderObject<Def>* r : object->sharers)
                r->visualLink.reset();
            for (VynObjectEntity<Def>* entity : object->entities)
                entity->drawnBy.erase(object.get());
        }
        for (CVMaterial<Def>* m : materials)
            m->visualLink.reset();
        releaseTextures();
        Renderer::discardObject(vertexObject);
        Renderer::discardObject(indexObject);
    }

    // The material's render objects join the batch, each drawn for the
    // object entity of its object (entityOf: the scenery's live entity of an
    // object, or null). Throws "bad merge" for a material that is not like
    // the batch's, "invalid entity-link" for a render object whose object
    // has no entity.
    template <class EntityOf>
    void merge(CVMaterial<Def>& m, bool rebuildNow, EntityOf const& entityOf)
    {
        if (!objects.empty() && !similar(m))
            throw new CException(VynSceneryLocation::file, VynSceneryLocation::mergeFunction,
                                 VynSceneryLocation::badMergeLine, "bad merge");
        if (std::find(materials.begin(), materials.end(), &m) == materials.end())
            materials.push_back(&m);
        for (unsigned int i = 0; i < m.renderObjectCount; ++i)
            mergeRenderObject(m.renderObjects[i], entityOf(m.renderObjects[i].object));
        dirty = true;
        if (rebuildNow)
            rebuild();
    }

    // Another batch draws alike: similar materials, the same layers and the same textures.
    bool similar(VynVisual const* other) const
    {
        if (!material->similar(*other->material) || material->layerCount != other->material->layerCount)
            return false;
        for (unsigned int i = 0; i < material->layerCount; ++i) {
            SVLayer const& a = material->layers[i];
            SVLayer const& b = other->material->layers[i];
            const bool cube = a.texture && a.texture->isCube();
            if (a.envMode != b.envMode || (a.texture == nullptr) != (b.texture == nullptr) ||
                cube != (b.texture && b.texture->isCube()) || (cube && a.reflection != b.reflection) ||
                textures[i] != other->textures[i])
                return false;
        }
        return true;
    }
    bool similar(CVMaterial<Def> const& m) const { return m == *material; }

    // Lays out every visual object in the buffer: no GL call.
    void pack()
    {
        unsigned int floats = 0, indices = 0;
        for (auto const& object : objects) {
            floats += object->renderObject->pool.vertexCount * stride();
            indices += object->indexTotal;
        }
        buffer.floats.assign(floats, 0.0f);
        buffer.indices.assign(indices, 0);
        unsigned int vertexBase = 0, indexPos = 0;
        for (auto& object : objects)
            write(*object, vertexBase, indexPos);
    }

    // Packs and uploads.
    void rebuild()
    {
        pack();
        Renderer::vertexObject(vertexObject, buffer.floats.data(), unsigned(buffer.floats.size()));
        Renderer::indexObject(indexObject, buffer.indices.data(), unsigned(buffer.indices.size()));
        dirty = false;
    }

    // Draws every visual object for each of its visible entities.
    void render()
    {
        Renderer::template bindMaterial<Def>(material, textures.data(), false);
        if (normalFloats == 0)
            return;
        static const TCodeLocation location(VynSceneryLocation::file, VynSceneryLocation::renderFunction,
                                            VynSceneryLocation::renderLine);
        Renderer::bindVertices(buffer.floats.data(), unsigned(buffer.floats.size()), vertexObject, stride(), location);
        Renderer::bindIndices(buffer.indices.data(), unsigned(buffer.indices.size()), indexObject);
        for (auto const& object : objects) {
            CVRenderObject<Def> const& r = *object->renderObject;
            if (r.chunkCount == 0)
                continue;
            for (VynObjectEntity<Def>* entity : object->entities) {
                if (!entity->visible)
                    continue;
                const unsigned int level = std::min(entity->lod, r.chunkCount - 1);
                drawChunk(r.chunks[level], object->chunkOffsets[level], entity->system);
            }
        }
    }

    // Forgets a render object that is going away: its visual object moves on
    // to another render object of the same content or, without one, leaves.
    void forget(CVRenderObject<Def>& r)
    {
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            auto& sharers = (*it)->sharers;
            auto found = std::find(sharers.begin(), sharers.end(), &r);
            if (found == sharers.end())
                continue;
            sharers.erase(found);
            r.visualLink.reset();
            if (sharers.empty()) {
                for (VynObjectEntity<Def>* entity : (*it)->entities)
                    entity->drawnBy.erase(it->get());
                objects.erase(it);
            }
            else
                (*it)->renderObject = sharers.front();
            dirty = true;
            return;
        }
    }

    // Forgets a material that is going away (its render objects first); true
    // when no material is left and the batch is to go. The batch's textures
    // then come from the material that stays.
    bool forget(CVMaterial<Def>& m)
    {
        for (unsigned int i = 0; i < m.renderObjectCount; ++i)
            forget(m.renderObjects[i]);
        materials.erase(std::remove(materials.begin(), materials.end(), &m), materials.end());
        m.visualLink.reset();
        if (materials.empty())
            return true;
        if (material == &m) {
            adopt(*materials.front());
            releaseTextures(&m);
        }
        return false;
    }

    CVMaterial<Def>* material = nullptr;  // the one the batch draws with
    unsigned int normalFloats = 0;
    unsigned int coordLayers = 0;
    VynRenderBuffer buffer;
    Table* table;
    std::vector<VynGLTextureObject> textures;  // one per layer
    VynGLIndexObject indexObject;
    VynGLVertexObject vertexObject;
    std::vector<std::unique_ptr<Object>> objects;  // by render-object content
    std::vector<CVMaterial<Def>*> materials;       // every material merged, `material` among them
    bool dirty = false;                            // the buffers lag behind the geometry

    unsigned int stride() const { return 3 + normalFloats + 2 * coordLayers; }

private:
    void adopt(CVMaterial<Def>& m)
    {
        material = &m;
        coordLayers = m.countCoordLayers();
        textures.assign(m.layerCount, VynGLTextureObject());
        for (unsigned int i = 0; i < m.layerCount; ++i)
            textures[i] = table->retrieve(m.layers[i].texture);
    }

    // What retrieve registered goes back: records without faces were not.
    void releaseTextures(CVMaterial<Def>* from = nullptr)
    {
        CVMaterial<Def>* m = from ? from : material;
        for (unsigned int i = 0; i < m->layerCount; ++i)
            if (m->layers[i].texture && m->layers[i].texture->faceCount > 0)
                table->discard(m->layers[i].texture);
    }

    void mergeRenderObject(CVRenderObject<Def>& r, VynObjectEntity<Def>* entity)
    {
        if (!entity)
            throw new CException(VynSceneryLocation::file, VynSceneryLocation::mergeFunction,
                                 VynSceneryLocation::entityLinkLine, "invalid entity-link");
        Object* object = r.visualLink.owner == this ? lookup(r, r.visualLink.template linkedAs<Object>()) : nullptr;
        if (!object)
            object = lookup(r, nullptr);
        if (!object)
            object = objects.insert(position(r), std::make_unique<Object>(r))->get();
        else if (std::find(object->sharers.begin(), object->sharers.end(), &r) == object->sharers.end())
            object->sharers.push_back(&r);
        r.visualLink.owner = this;
        r.visualLink.linked = object;
        object->entities.insert(entity);
        entity->drawnBy.insert(object);
        if (normalFloats == 0)
            normalFloats = r.pool.normalFloats;
    }

    // The visual object of the batch whose render object equals `r` in
    // content: `hint` when it is one of this batch's and matches.
    Object* lookup(CVRenderObject<Def> const& r, Object* hint)
    {
        if (hint) {
            for (auto const& o : objects)
                if (o.get() == hint)
                    return hint->renderObject->compare(r) == 0 ? hint : nullptr;
            return nullptr;
        }
        auto at = position(r);
        return at != objects.end() && (*at)->renderObject->compare(r) == 0 ? at->get() : nullptr;
    }

    // The first visual object whose content is not below `r`'s.
    auto position(CVRenderObject<Def> const& r)
    {
        return std::lower_bound(objects.begin(), objects.end(), &r,
                                [](auto const& o, CVRenderObject<Def> const* key) { return o->renderObject->compare(*key) < 0; });
    }

    // Appends the object's chunks and vertices; throws "vsize mismatch" when
    // its vertices do not have the batch's layout.
    void write(Object& object, unsigned int& vertexBase, unsigned int& indexPos)
    {
        CVRenderObject<Def> const& r = *object.renderObject;
        CVVertexPool<Def> const& pool = r.pool;
        const unsigned int size = pool.vsize() - pool.extraFloats;
        if (size != stride())
            throw new CException(VynSceneryLocation::file, VynSceneryLocation::writeFunction,
                                 VynSceneryLocation::vsizeLine,
                                 CString("vsize mismatch (should be ") + CString(stride()) + " but is " +
                                     CString(size) + ")");
        for (unsigned int i = 0; i < r.chunkCount; ++i) {
            CVIndexChunk<Def> const& chunk = r.chunks[i];
            object.chunkOffsets[i] = indexPos;
            for (unsigned int k = 0; k < chunk.indexCount; ++k)
                buffer.indices[indexPos + k] = chunk.indices[k] + vertexBase;
            indexPos += chunk.indexCount;
        }
        float* out = buffer.floats.data() + std::size_t(stride()) * vertexBase;
        for (unsigned int v = 0; v < pool.vertexCount; ++v)
            std::copy_n(pool.data + std::size_t(v) * pool.vsize(), stride(), out + std::size_t(v) * stride());
        vertexBase += pool.vertexCount;
    }

    // The chunk's first segment as triangles, the others as strips, in the entity's system.
    static void drawChunk(CVIndexChunk<Def> const& chunk, unsigned int first, double const* system)
    {
        Renderer::template enterSubSystem<double>(system);
        unsigned int length = chunk.segmentCount ? chunk.segments[0] : chunk.indexCount;
        Renderer::render(first, length);
        for (unsigned int s = 1; s < chunk.segmentCount; ++s) {
            first += length;
            length = chunk.segments[s];
            Renderer::renderStrip(first, length);
        }
        Renderer::exitSubSystem();
    }
};

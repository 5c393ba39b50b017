// The scenery over our tree model with a renderer that only records: entities
// and batches as instances come and go, levels and culling at placements,
// the layout of the batches' buffers, the draws, and the deferred rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "include/structure/model_writer.h"
#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_scenery.h"
#include "tests/scenery/recording_renderer.h"
#include "tests/support/expect_exception.h"

namespace {

using SceneryTest::RecordingRenderer;
using Scenery = VynScenery<CVStdDef, RecordingRenderer>;
using Instance = CVStructureInstance<CVStdDef>;

// Drives the scenery with instances of one tree and compares its entities, batches and draws with
// what the test knows to be embedded. The fixture loads the tree and owns the instances; a test
// embeds them, then calls decide or render and looks at the entities or at the recorded draws.
// Object entities are found by the address of an object instance's absoluteSystem, which ties the
// instances, the scenery's map and the recorded matrices together. A placement is written in full
// before update is called on it.
void place(Instance& instance, double x, double y, double z)
{
    std::fill(instance.placement, instance.placement + 16, 0.0);
    instance.placement[0] = instance.placement[5] = instance.placement[10] = instance.placement[15] = 1;
    instance.placement[12] = x;
    instance.placement[13] = y;
    instance.placement[14] = z;
    instance.update();
}

// The object systems of an instance, by object.
void systemsOf(CVObjectInstance<CVStdDef>& instance, std::map<CVObject<CVStdDef>*, double const*>& out)
{
    // The address is kept because objectEntities is keyed by it; two instances at the same place
    // still have different keys.
    out[instance.object] = instance.absoluteSystem;
    for (unsigned int i = 0; i < instance.childCount; ++i)
        systemsOf(instance.children[i], out);
}

class SceneryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is static, so draws and uploads of an earlier test would otherwise be
        // counted in this one.
        RecordingRenderer::reset();
        ASSERT_TRUE(tree.loadFromFile(GD_RUN_FOLDER "/tree.cgs"));
        ASSERT_EQ(tree.materialCount, 2u);
        camera.make(1.0f, 1.0, 1000.0, 90);
        camera.locate(0, 0, 0);
    }

    Instance& instance(double x, double y, double z)
    {
        // The vector holds pointers, so references returned earlier stay valid when it grows.
        instances.emplace_back(tree.createInstance());
        place(*instances.back(), x, y, z);
        return *instances.back();
    }

    // Every batch's visual objects list exactly the object entities of the
    // live instances whose objects draw with them; no other entity exists.
    void expectExactly(Scenery& scenery, std::set<Instance*> const& live)
    {
        // Built from the instances alone, without asking the scenery, so that the comparison below
        // is independent of its bookkeeping.
        std::map<Instance*, std::map<CVObject<CVStdDef>*, double const*>> systems;
        for (Instance* i : live)
            for (unsigned int k = 0; k < i->objectInstanceCount; ++k)
                systemsOf(i->objectInstances[k], systems[i]);
        EXPECT_EQ(scenery.structureEntities.size(), live.size());
        std::size_t objects = 0;
        for (auto const& [i, bySystem] : systems)
            objects += bySystem.size();
        // One entity per object of each live instance, children included: a larger count means
        // that a removed instance left something behind.
        EXPECT_EQ(scenery.objectEntities.size(), objects);
        for (auto const& batch : scenery.batches)
            for (auto const& visual : batch->objects) {
                std::set<VynObjectEntity<CVStdDef>*> expected;
                for (CVRenderObject<CVStdDef>* r : visual->sharers)
                    for (auto const& [i, bySystem] : systems) {
                        // The render object names its object, and the object picks the matrix
                        // address within this instance; at() throws if the instance lacks that
                        // object.
                        auto entity = scenery.objectEntities.find(bySystem.at(r->object));
                        ASSERT_NE(entity, scenery.objectEntities.end());
                        expected.insert(entity->second.get());
                    }
                // Comparing whole sets catches a stale entity as well as a missing one.
                EXPECT_EQ(visual->entities, expected);
                for (auto* entity : visual->entities)
                    EXPECT_TRUE(entity->drawnBy.count(visual.get()));
            }
    }

    // Declared before the instances, so it is destroyed after them; a scenery local to a test body
    // is gone before either.
    CVStructure<CVStdDef> tree;
    std::vector<std::unique_ptr<Instance>> instances;
    VynCamera<float> camera;
};

TEST_F(SceneryFixture, InstancesShareBatchesAndGeometry)
{
    Scenery scenery;
    Instance& a = instance(0, 0, -30);
    Instance& b = instance(5, 0, -30);
    VynStructureEntity<CVStdDef>* first = scenery.embed(&a, structureDistance);
    scenery.embed(&b, structureAlways);
    EXPECT_EQ(scenery.embed(&a, structureHidden), first) << "the same instance twice: one entity";
    EXPECT_EQ(first->status, structureDistance) << "and its first status";
    ASSERT_EQ(scenery.batches.size(), 2u) << "one batch per material";
    for (auto const& batch : scenery.batches) {
        ASSERT_EQ(batch->objects.size(), 1u);
        EXPECT_EQ(batch->objects[0]->entities.size(), 2u);
        const CVVertexPool<CVStdDef>& pool = batch->objects[0]->renderObject->pool;
        // With two instances embedded, a copy per instance would give twice this number of floats.
        EXPECT_EQ(batch->buffer.floats.size(), pool.vertexCount * batch->stride()) << "one copy of the vertices";
    }
    expectExactly(scenery, {&a, &b});
}

TEST_F(SceneryFixture, LevelsAndCullingFollowThePlacements)
{
    struct Case {
        double x, z;
        eStructureStatus status;
        bool trunkVisible;
    };
    // The camera is at the origin and looks down -z, so z = 30 lies behind it. The second and
    // third cases differ only in status: structureAlways keeps the trunk visible where
    // structureDistance has it culled. The last case lies ahead but 900 away, past the 500 given
    // to decide.
    const std::vector<Case> cases{
        {0, -30, structureDistance, true},   {0, 30, structureDistance, false},  {0, 30, structureAlways, true},
        {200, -30, structureDistance, false}, {0, -30, structureHidden, false}, {0, -900, structureDistance, false},
    };
    Scenery scenery;
    std::vector<VynStructureEntity<CVStdDef>*> entities;
    for (Case const& c : cases)
        entities.push_back(scenery.embed(&instance(c.x, 0, c.z), c.status));
    scenery.decide(camera, 500.0f);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // instance() appends in the order of the cases, so index i names the same tree in both
        // lists.
        auto trunk = scenery.objectEntities.find(instances[i]->objectInstances[0].absoluteSystem);
        ASSERT_NE(trunk, scenery.objectEntities.end());
        EXPECT_EQ(trunk->second->visible, cases[i].trunkVisible);
    }
    EXPECT_EQ(entities[5]->lod, VynSceneryDecisions::hiddenLevel) << "past the maximum distance";
    EXPECT_LT(entities[0]->lod, 2u);
}

TEST_F(SceneryFixture, DrawsEachVisibleEntityWithItsMatrixAndLevel)
{
    Scenery scenery;
    Instance& near = instance(0, 0, -12);
    Instance& behind = instance(0, 0, 40);
    scenery.embed(&near, structureDistance);
    scenery.embed(&behind, structureDistance);
    // No decide call comes first: render makes the decisions for this camera itself.
    scenery.render(camera, 1000.0f);
    std::set<double const*> drawnIn;
    for (auto const& draw : RecordingRenderer::draws)
        drawnIn.insert(draw.system);
    EXPECT_TRUE(drawnIn.count(near.objectInstances[0].absoluteSystem));
    EXPECT_FALSE(drawnIn.count(behind.objectInstances[0].absoluteSystem)) << "culled";

    // A level past the chunks draws the last chunk; segments after the first are strips.
    auto& batch = *scenery.batches[1];
    auto& visual = *batch.objects[0];
    CVRenderObject<CVStdDef>& r = *visual.renderObject;
    // The set is ordered by address, so this may be either instance; the checks below hold for
    // both.
    auto entity = *visual.entities.begin();
    // With the others hidden, the recorded draws all belong to the one entity switched on next.
    for (auto& [p, e] : scenery.objectEntities)
        e->visible = false;
    entity->visible = true;
    entity->lod = 5;
    RecordingRenderer::reset();
    // Rendering the batch directly keeps the visibility and level set by hand, which
    // scenery.render would decide anew.
    batch.render();
    CVIndexChunk<CVStdDef> const& last = r.chunks[r.chunkCount - 1];
    ASSERT_FALSE(RecordingRenderer::draws.empty());
    // The range starts at the chunk's offset within the batch's shared index buffer, not at 0 of
    // its own list.
    EXPECT_EQ(RecordingRenderer::draws[0].first, visual.chunkOffsets[r.chunkCount - 1]);
    EXPECT_FALSE(RecordingRenderer::draws[0].strip);
    // A chunk with a segmentCount of 0 is still one draw, hence the lower bound of 1.
    EXPECT_EQ(RecordingRenderer::draws.size(), std::max(1u, last.segmentCount));
    unsigned int drawn = 0;
    for (auto const& draw : RecordingRenderer::draws)
        drawn += draw.count;
    // The segments together must cover the chunk's indices: a skipped or repeated one changes the
    // sum.
    EXPECT_EQ(drawn, last.indexCount);
}

TEST_F(SceneryFixture, ChurnKeepsEveryBatchExact)
{
    Scenery scenery;
    std::vector<Instance*> pool;
    for (int i = 0; i < 64; ++i)
        pool.push_back(&instance(i % 8 * 3.0, 0, -10.0 - i));
    std::set<Instance*> live;
    // A fixed seed, and a generator whose sequence the standard defines, make a failing step
    // repeatable.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        // A drawn instance is toggled: removed if it is embedded, embedded if not.
        Instance* i = pool[random() % pool.size()];
        if (live.count(i)) {
            EXPECT_TRUE(scenery.remove(i));
            live.erase(i);
        } else {
            scenery.embed(i, structureDistance);
            live.insert(i);
        }
        // Checks fall on steps 0, 250 and so on to 2750. The render between them lets the batches
        // be rebuilt, so later changes meet packed batches and not only fresh ones.
        if (step % 250 == 0) {
            expectExactly(scenery, live);
            scenery.render(camera, 1000.0f);
        }
    }
    // Covers the steps after 2750, which the loop did not check.
    expectExactly(scenery, live);
    for (Instance* i : live)
        EXPECT_TRUE(scenery.remove(i));
    // Removing an instance that is not embedded reports false and changes nothing.
    EXPECT_FALSE(scenery.remove(pool[0]));
    expectExactly(scenery, {});
    // Drops the draws of the renders in the loop, so that an empty list speaks for the last render
    // alone.
    RecordingRenderer::reset();
    scenery.render(camera, 1000.0f);
    EXPECT_TRUE(RecordingRenderer::draws.empty());
}

TEST_F(SceneryFixture, RemovingTheStructureTakesItsBatchesAndLinks)
{
    // The count is static and may not start at 0, so the test looks for a return to this value.
    const int textures = RecordingRenderer::liveTextures;
    Scenery scenery;
    Instance& a = instance(0, 0, -20);
    scenery.embed(&a, structureDistance);
    scenery.embed(&instance(3, 0, -20), structureDistance);
    EXPECT_GT(RecordingRenderer::liveTextures, textures);
    scenery.remove(tree);
    EXPECT_TRUE(scenery.batches.empty());
    EXPECT_TRUE(scenery.objectEntities.empty());
    EXPECT_TRUE(scenery.structureEntities.empty());
    EXPECT_EQ(RecordingRenderer::liveTextures, textures) << "textures given back";
    EXPECT_EQ(scenery.ownTable.count(), 0u);
    // The tree outlives its batches here, so a link left in its materials or objects would point
    // at something destroyed.
    for (unsigned int i = 0; i < tree.materialCount; ++i)
        EXPECT_TRUE(tree.materials[i].visualLink.isEmpty());
    EXPECT_TRUE(tree.objects[0].entityLink.isEmpty());
    // The instance itself was not destroyed with its entity and can be embedded again.
    scenery.embed(&a, structureDistance);  // embeds afresh
    expectExactly(scenery, {&a});
}

TEST_F(SceneryFixture, TheRebuildWaitsWhileLocked)
{
    Scenery scenery;
    scenery.lock();
    // Embedding leaves the batches waiting for a rebuild; the upload comes with the first render
    // after the lock is released.
    scenery.embed(&instance(0, 0, -20), structureDistance);
    EXPECT_EQ(RecordingRenderer::uploads, 0);
    scenery.render(camera, 1000.0f);
    EXPECT_EQ(RecordingRenderer::uploads, 0) << "still locked";
    scenery.unlock();
    // The count goes 1, 0, 0: a surplus unlock must not wrap the counter, or the rebuild would
    // stay blocked.
    scenery.unlock();  // not below 0
    EXPECT_EQ(scenery.lockCount, 0u);
    scenery.render(camera, 1000.0f);
    EXPECT_EQ(RecordingRenderer::uploads, 2) << "one upload per batch";
    scenery.render(camera, 1000.0f);
    // Nothing changed since the last render, so the buffers are kept and the count stays at 2.
    EXPECT_EQ(RecordingRenderer::uploads, 2);
}

TEST_F(SceneryFixture, AMismatchedVertexLayoutIsRefused)
{
    Scenery scenery;
    scenery.embed(&instance(0, 0, -20), structureDistance);
    auto& batch = *scenery.batches[0];
    // Makes the batch's own sum of floats per vertex one less than the pool's vsize. For a vsize
    // of 8 the message would say that it should be 7 but is 8.
    batch.normalFloats = 2;
    const unsigned int size = batch.objects[0]->renderObject->pool.vsize();
    EXPECT_TRUE(throwsCException([&] { batch.pack(); },
                                 "vsize mismatch (should be " + std::to_string(size - 1) + " but is " +
                                     std::to_string(size) + ")"));
}

TEST_F(SceneryFixture, OperationsFromSeveralThreadsAreSerialised)
{
    Scenery scenery;
    std::vector<Instance*> mine[2];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 20; ++i)
            mine[t].push_back(&instance(i, t * 3.0, -20));
    std::atomic<bool> done{false};
    // Reads the entities over and over while the workers add and remove them.
    std::thread renderer([&] {
        while (!done)
            scenery.decide(camera, 1000.0f);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                scenery.lock();
                // From the second round on, the odd-numbered instances are still embedded and keep
                // their entities, while the even-numbered ones are embedded afresh.
                for (Instance* i : mine[t])
                    scenery.embed(i, structureDistance);
                for (std::size_t k = 0; k < mine[t].size(); k += 2)
                    scenery.remove(mine[t][k]);
                scenery.unlock();
            }
        });
    for (auto& w : workers)
        w.join();
    // Set after the workers are joined, so the deciding thread runs beside their whole work;
    // without it that thread's loop would not end.
    done = true;
    renderer.join();
    // The odd indices of both lists remain: 10 of 20 from each worker, 20 instances in all.
    std::set<Instance*> live;
    for (auto& list : mine)
        for (std::size_t k = 1; k < list.size(); k += 2)
            live.insert(list[k]);
    expectExactly(scenery, live);
}

}  // namespace

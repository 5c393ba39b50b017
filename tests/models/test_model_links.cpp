// What a load's links cost: every name a file mentions is found among the
// records it names through a table sorted once, so the name comparisons of a
// load grow as m log m in its m records and references, whatever the names
// are; and the record found is the one a walk in search order finds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "include/structure/model_names.h"
#include "tests/models/model_test_support.h"
#include "tests/support/test_names.h"
#include "tools/tree_content.h"

using namespace ModelTest;
using ModelWriter::SChunk;
using ModelWriter::SModel;
using ModelWriter::SObject;

namespace {

SObject objectNamed(char const* objectName)
{
    SObject object;
    object.name = objectName;
    return object;
}

// The records the links search and the references they resolve: objects,
// wheels (a wheel's two links with it), accelerators and textures; traces,
// render objects and texture layers.
std::size_t namesAndReferences(std::vector<SObject> const& objects)
{
    std::size_t count = 0;
    for (SObject const& object : objects) {
        count += 1 + namesAndReferences(object.children);
        for (SChunk const& chunk : object.extra)
            count += chunk.id == "WHEL" ? 3 : 1;
    }
    return count;
}

std::size_t namesAndReferences(SModel const& model)
{
    std::size_t count = namesAndReferences(model.objects) + model.textures.size();
    for (ModelWriter::SMaterial const& material : model.materials)
        count += material.renderObjects.size() + material.layers.size();
    for (auto const& [blockName, chunks] : model.blocks)
        for (SChunk const& chunk : chunks)
            count += chunk.children.size();
    return count;
}

// A sort of the m names, one or two comparisons a step, and a binary search
// per reference: a small multiple of m log2 m. A search per reference among
// the records compares names about m² / 8 times on these shapes, half of m
// references naming the records from the last to the first.
constexpr double COMPARISONS_PER_M_LOG_M = 4;

struct SLinkShape {
    char const* name;
    SModel (*make)(std::size_t size);
    // That the loaded structure holds the links of the shape's first and
    // last references, which name the last and the first record.
    void (*check)(CVStructure<CVStdDef>& structure);
};

CVObject<CVStdDef>& shapeObject(CVStructure<CVStdDef>& structure)
{
    return structure.objects[0];
}

// The references name the records from the last to the first.
template <class Reference, class Record, class Linked>
void expectReversed(Reference const* references, unsigned int count, Record const* records, unsigned int recordCount,
                    Linked linked)
{
    ASSERT_EQ(count, recordCount);
    EXPECT_EQ(linked(references[0]), records + recordCount - 1);
    EXPECT_EQ(linked(references[count - 1]), records);
}

auto const targetOf = [](auto const& trace) { return trace.target; };

SLinkShape const LINK_SHAPES[] = {
    {"object traces", TreeContent::tracedObjects,
     [](CVStructure<CVStdDef>& structure) {
         CVAnimator<CVStdDef> const& animator = structure.animators[0];
         expectReversed(animator.objectTraces, animator.objectTraceCount, structure.objects, structure.objectCount,
                        targetOf);
     }},
    {"render objects", TreeContent::renderedObjects,
     [](CVStructure<CVStdDef>& structure) {
         CVMaterial<CVStdDef> const& material = structure.materials[0];
         expectReversed(material.renderObjects, material.renderObjectCount, structure.objects, structure.objectCount,
                        [](CVRenderObject<CVStdDef> const& object) { return object.object; });
     }},
    {"wheel traces", TreeContent::tracedWheels,
     [](CVStructure<CVStdDef>& structure) {
         CVAnimator<CVStdDef> const& animator = structure.animators[0];
         expectReversed(animator.wheelTraces, animator.wheelTraceCount, shapeObject(structure).wheels,
                        shapeObject(structure).wheelCount, targetOf);
     }},
    {"accelerator traces", TreeContent::tracedAccelerators,
     [](CVStructure<CVStdDef>& structure) {
         CVAnimator<CVStdDef> const& animator = structure.animators[0];
         expectReversed(animator.acceleratorTraces, animator.acceleratorTraceCount, shapeObject(structure).accelerators,
                        shapeObject(structure).acceleratorCount, targetOf);
     }},
    {"texture layers", TreeContent::layeredTextures,
     [](CVStructure<CVStdDef>& structure) {
         CVMaterial<CVStdDef> const& material = structure.materials[0];
         expectReversed(material.layers, material.layerCount, structure.textures.entry(0),
                        structure.textures.countEntries(), [](SVLayer const& layer) { return layer.texture; });
     }},
    // Names that a table hashing a name as itself puts into one bucket.
    {"wheels linked by colliding names", TreeContent::collidingWheels,
     [](CVStructure<CVStdDef>& structure) {
         CVObject<CVStdDef>& object = shapeObject(structure);
         unsigned int const last = object.wheelCount - 1;
         ASSERT_GT(object.wheelCount, 2u);
         EXPECT_EQ(object.wheels[0].linkedWheelA, object.wheels + 1);
         EXPECT_EQ(object.wheels[0].linkedWheelB, object.wheels + 2);
         EXPECT_EQ(object.wheels[last].linkedWheelA, object.wheels);
         EXPECT_EQ(object.wheels[last].linkedWheelB, object.wheels + 1);
         EXPECT_EQ(object.findWheel(object.wheels[last].name), object.wheels + last);
     }},
};

void PrintTo(SLinkShape const& shape, std::ostream* out)
{
    *out << shape.name;
}

class LinkCost : public ::testing::TestWithParam<SLinkShape> {};

TEST_P(LinkCost, GrowsAsMLogM)
{
    SLinkShape const& shape = GetParam();
    for (std::size_t size : {std::size_t{256} * 1024, std::size_t{2048} * 1024}) {
        SModel const model = shape.make(size);
        auto const m = static_cast<double>(namesAndReferences(model));
        CVStructure<CVStdDef> structure;
        std::uint64_t const before = ModelNames::comparisonsOnThisThread();
        ASSERT_EQ(load(structure, model), "loaded") << size;
        std::uint64_t const comparisons = ModelNames::comparisonsOnThisThread() - before;
        EXPECT_LE(static_cast<double>(comparisons), COMPARISONS_PER_M_LOG_M * m * std::log2(m))
            << size << " bytes, " << m << " names and references";
        shape.check(structure);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LinkCost, ::testing::ValuesIn(LINK_SHAPES), TestSupport::caseName);

// Records of one name anywhere in the tree: each lookup finds the first in
// its search order, depth first with each object before its children, an
// object's own wheels and accelerators before its children's.
TEST(ModelLinks, TheFirstRecordOfANameInSearchOrderIsFound)
{
    std::vector<unsigned char> wheel = ModelWriter::nameData("twin");
    wheel.resize(168, 0);
    std::vector<unsigned char> accelerator = ModelWriter::nameData("twin");
    accelerator.resize(40, 0);
    SObject grandchild = objectNamed("twin");
    grandchild.extra = {chunk("WHEL", wheel), chunk("ACCL", accelerator)};
    SObject child = objectNamed("child");
    child.children = {grandchild};
    SObject first = objectNamed("first");
    first.children = {child};
    SObject second = objectNamed("twin");
    second.extra = {chunk("WHEL", wheel), chunk("WHEL", wheel), chunk("ACCL", accelerator)};
    SModel model;
    model.objects = {first, second};

    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef>* const deep = &structure.objects[0].children[0].children[0];
    EXPECT_EQ(structure.lookupObject(name("twin")), deep);
    EXPECT_EQ(structure.lookupWheel(name("twin")), deep->wheels);
    EXPECT_EQ(structure.lookupAccelerator(name("twin")), deep->accelerators);
    EXPECT_EQ(structure.objects[1].findWheel(name("twin")), structure.objects[1].wheels);
    EXPECT_EQ(structure.lookupObject(name("Twin")), nullptr);
    EXPECT_EQ(structure.lookupObject(name("second")), nullptr);
}

// A wheel record of that name whose two links name "twin" and "other".
ModelWriter::SChunk wheelChunk(char const* wheelName)
{
    std::vector<unsigned char> record = ModelWriter::nameData(wheelName);
    for (char const* linked : {"twin", "other"}) {
        std::vector<unsigned char> const linkedName = ModelWriter::nameData(linked);
        record.insert(record.end(), linkedName.begin(), linkedName.end());
    }
    record.resize(168, 0);
    return chunk("WHEL", record);
}

ModelWriter::SChunk acceleratorChunk(char const* acceleratorName)
{
    std::vector<unsigned char> record = ModelWriter::nameData(acceleratorName);
    record.resize(40, 0);
    return chunk("ACCL", record);
}

struct SRecordCount {
    char const* name;
    unsigned int count;
};

void PrintTo(SRecordCount const& records, std::ostream* out)
{
    *out << records.count << " a name";
}

class ManyRecordsOfAName : public ::testing::TestWithParam<SRecordCount> {};

// However many records share a name, each table keeps them in search order,
// so the first of the name is found. "lead" holds an "alpha" wheel and
// accelerator and then n pairs of "twin" and "other", and 2n children
// "twin", "other", ...; after it come n objects "twin" of two "twin" wheels
// and a "twin" accelerator each.
TEST_P(ManyRecordsOfAName, TheFirstInSearchOrderIsFound)
{
    unsigned int const n = GetParam().count;
    SObject lead = objectNamed("lead");
    lead.extra = {wheelChunk("alpha"), acceleratorChunk("alpha")};
    for (unsigned int k = 0; k < n; ++k)
        for (char const* recordName : {"twin", "other"}) {
            lead.extra.push_back(wheelChunk(recordName));
            lead.extra.push_back(acceleratorChunk(recordName));
            lead.children.push_back(objectNamed(recordName));
        }
    SModel model;
    model.objects = {lead};
    for (unsigned int k = 0; k < n; ++k) {
        SObject twin = objectNamed("twin");
        twin.extra = {wheelChunk("twin"), wheelChunk("twin"), acceleratorChunk("twin")};
        model.objects.push_back(twin);
    }

    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef>& first = structure.objects[0];
    ASSERT_EQ(first.wheelCount, 2 * n + 1);
    ASSERT_EQ(first.acceleratorCount, 2 * n + 1);
    ASSERT_EQ(first.childCount, 2 * n);
    EXPECT_EQ(structure.lookupObject(name("twin")), first.children);
    EXPECT_EQ(structure.lookupObject(name("other")), first.children + 1);
    EXPECT_EQ(structure.lookupWheel(name("twin")), first.wheels + 1);
    EXPECT_EQ(structure.lookupWheel(name("other")), first.wheels + 2);
    EXPECT_EQ(structure.lookupAccelerator(name("twin")), first.accelerators + 1);
    EXPECT_EQ(structure.lookupAccelerator(name("other")), first.accelerators + 2);
    EXPECT_EQ(first.findWheel(name("twin")), first.wheels + 1);
    EXPECT_EQ(first.findWheel(name("other")), first.wheels + 2);
    for (unsigned int w = 0; w < first.wheelCount; ++w) {
        EXPECT_EQ(first.wheels[w].linkedWheelA, first.wheels + 1) << "wheel " << w;
        EXPECT_EQ(first.wheels[w].linkedWheelB, first.wheels + 2) << "wheel " << w;
    }
    for (unsigned int o = 1; o <= n; ++o)
        EXPECT_EQ(structure.objects[o].findWheel(name("twin")), structure.objects[o].wheels) << "object " << o;
}

// A small table may be sorted by insertion, which keeps equal names in
// order by itself; the larger counts need the order of adding as second key.
INSTANTIATE_TEST_SUITE_P(Table, ManyRecordsOfAName,
                         ::testing::Values(SRecordCount{"one", 1}, SRecordCount{"eight", 8},
                                           SRecordCount{"seventeen", 17}, SRecordCount{"forty", 40},
                                           SRecordCount{"three hundred", 300}),
                         TestSupport::caseName);

}  // namespace

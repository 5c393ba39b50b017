// A model file whose chunks do not overlap is read whole: the load reads each
// chunk header once, so what it reads stays within what the file's size has
// room for however many lists it enters, takes and returns to. Families of
// files our own writer makes, at many sizes, each read back whole.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/models/model_test_support.h"
#include "tests/support/test_names.h"
#include "tools/tree_content.h"

using namespace ModelTest;
using ModelWriter::SChunk;
using ModelWriter::SModel;

namespace {

// The index is written in plain decimal without padding, so numbered('a', 12) gives "a12". Under
// one letter no two indices share a name, which lets a check by name catch parts read back in the
// wrong order.
std::string numbered(char letter, unsigned int i)
{
    // std::to_string makes a string first, so + joins the letter to it; letter + i alone would be
    // integer arithmetic.
    return letter + std::to_string(i);
}

// One row of the table: the same k goes to make and to check, so the check knows how many parts
// the file was written with.
struct SFamily {
    char const* name;
    SModel (*make)(unsigned int k);
    // The k parts of the family, each as written.
    std::function<void(CVStructure<CVStdDef>& structure, unsigned int k)> check;
};

// An ASSERT inside a check leaves only that lambda. The checks rely on this to compare a count
// before they index the array it belongs to.
SFamily const FAMILIES[] = {
    {"animators with empty trace lists", TreeContent::animatorsOfEmptyLists,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         ASSERT_EQ(structure.animatorCount, k);
         for (unsigned int i = 0; i < k; ++i) {
             EXPECT_EQ(structure.animators[i].name, name(numbered('a', i).c_str())) << i;
             // A trace list with nothing in it must still leave its mark on the animator that held
             // it.
             EXPECT_TRUE(structure.animators[i].traceList) << i;
         }
     }},
    {"lists of a chunk no reader knows, then an animator", TreeContent::unknownListsThenAnimator,
     [](CVStructure<CVStdDef>& structure, unsigned int) {
         // k is unused here: however many unknown lists come first, they add no material, and the
         // one animator after them must still be reached.
         EXPECT_EQ(structure.materialCount, 0u);
         ASSERT_EQ(structure.animatorCount, 1u);
         EXPECT_EQ(structure.animators[0].name, name("last"));
     }},
    {"animators of one trace", TreeContent::animatorsOfOneTrace,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         ASSERT_EQ(structure.animatorCount, k);
         for (unsigned int i = 0; i < k; ++i) {
             ASSERT_EQ(structure.animators[i].objectTraceCount, 1u) << i;
             // Arrays compare as the address of their first element, so each trace must point at
             // object 0 of this very structure.
             EXPECT_EQ(structure.animators[i].objectTraces[0].target, structure.objects) << i;
         }
     }},
    {"constructs of one wheel with their animators", TreeContent::constructsWithAnimators,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         CVObject<CVStdDef>& body = structure.objects[0];
         ASSERT_EQ(body.constructCount, k);
         for (unsigned int i = 0; i < k; ++i) {
             ASSERT_EQ(body.constructs[i].wheelCount, 1u) << i;
             // A construct refers to its wheel by pointer; all k constructs share the body's first
             // wheel instead of holding copies.
             EXPECT_EQ(body.constructs[i].wheels[0], body.wheels) << i;
             EXPECT_EQ(body.constructs[i].animator.name, name(numbered('c', i).c_str())) << i;
             ASSERT_EQ(body.constructs[i].animator.objectTraceCount, 1u) << i;
             EXPECT_EQ(body.constructs[i].animator.objectTraces[0].target, &body) << i;
         }
     }},
    {"wheels with their two animators, then child objects", TreeContent::wheelsWithAnimators,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         CVObject<CVStdDef>& body = structure.objects[0];
         ASSERT_EQ(body.wheelCount, k);
         // Both counts are asserted up front because the one loop below indexes wheels and
         // children alike.
         ASSERT_EQ(body.childCount, k);
         for (unsigned int i = 0; i < k; ++i) {
             EXPECT_EQ(body.wheels[i].firstAnimator.name, name(numbered('f', i).c_str())) << i;
             EXPECT_EQ(body.wheels[i].secondAnimator.name, name(numbered('s', i).c_str())) << i;
             EXPECT_EQ(body.wheels[i].secondAnimator.objectTraceCount, 1u) << i;
             // Three letters keep the parts apart: for i = 2 the names are "f2", "s2" and "k2", so
             // a swapped animator or child shows.
             EXPECT_EQ(body.children[i].name, name(numbered('k', i).c_str())) << i;
         }
     }},
    {"objects of one child each", TreeContent::objectsOfOneChild,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         ASSERT_EQ(structure.objectCount, k);
         for (unsigned int i = 0; i < k; ++i) {
             ASSERT_EQ(structure.objects[i].childCount, 1u) << i;
             EXPECT_EQ(structure.objects[i].children[0].name, name(numbered('k', i).c_str())) << i;
         }
     }},
    {"materials of one render object each, and textures", TreeContent::materialsWithTextures,
     [](CVStructure<CVStdDef>& structure, unsigned int k) {
         ASSERT_EQ(structure.materialCount, k);
         ASSERT_EQ(structure.textures.countEntries(), k);
         for (unsigned int i = 0; i < k; ++i) {
             EXPECT_EQ(structure.materials[i].renderObjectCount, 1u) << i;
             // Materials and textures must keep the same order, since material i has to point at
             // table entry i.
             EXPECT_EQ(structure.materials[i].layers[0].texture, structure.textures.entry(i)) << i;
         }
     }},
};

class AWellFormedFamily : public ::testing::TestWithParam<SFamily> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SFamily; without it a failing case would be printed as raw bytes.
void PrintTo(SFamily const& family, std::ostream* out)
{
    *out << family.name;
}

TEST_P(AWellFormedFamily, IsReadWholeAtEverySize)
{
    SFamily const& family = GetParam();
    // Besides small and large counts, the sizes sit on both sides of 64 and include the neighbours
    // 84 and 85, so an error at just one count is not stepped over.
    for (unsigned int k : {1u, 2u, 3u, 7u, 20u, 62u, 63u, 64u, 65u, 84u, 85u, 128u, 300u, 1000u, 4000u}) {
        // The trace adds k to failures reported inside check, whose messages carry only the index.
        SCOPED_TRACE(k);
        CVStructure<CVStdDef> structure;
        // This must be fatal, as the checks index arrays that only a finished load fills.
        ASSERT_EQ(load(structure, family.make(k)), "loaded");
        family.check(structure, k);
    }
}

// The family names hold spaces and commas, which GoogleTest does not take in test names, so
// caseName supplies the suffix.
INSTANTIATE_TEST_SUITE_P(Table, AWellFormedFamily, ::testing::ValuesIn(FAMILIES), TestSupport::caseName);

}  // namespace

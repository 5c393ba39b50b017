// Animators, wheels, constructs and accelerators: how they are read and
// linked by name through the structure.
#include <gtest/gtest.h>

#include "tests/models/model_test_support.h"

using namespace ModelTest;
using ModelWriter::SChunk;

namespace {

// The record is the target's name with the numbers of the steps right behind it, so the count of
// steps follows from the length alone. An empty list of steps still leaves a name to look up.
SChunk trace(char const* id, char const* target, std::vector<double> const& steps)
{
    std::vector<unsigned char> data = ModelWriter::nameData(target);
    std::vector<unsigned char> const values = ModelWriter::dataOf(steps);
    data.insert(data.end(), values.begin(), values.end());
    return chunk(id, data);
}

// The record must be exactly 40 bytes: the loader skips an accelerator of another size with a
// warning.
std::vector<unsigned char> accelerator(char const* acceleratorName)
{
    std::vector<unsigned char> record = ModelWriter::nameData(acceleratorName);
    record.resize(40, 0);
    return record;
}

// The two partner names follow the wheel's own name in the order A, B, and the rest of the 168
// bytes is zero.
std::vector<unsigned char> wheel(char const* wheelName, char const* linkA = "", char const* linkB = "")
{
    std::vector<unsigned char> record = ModelWriter::nameData(wheelName);
    for (char const* link : {linkA, linkB}) {
        std::vector<unsigned char> const linked = ModelWriter::nameData(link);
        record.insert(record.end(), linked.begin(), linked.end());
    }
    record.resize(168, 0);
    return record;
}

// A structure of one object "box" with a child "kid" holding wheel "hub",
// both with an accelerator, and a top-level animator of the given traces.
ModelWriter::SModel withAnimator(std::vector<SChunk> traces)
{
    // "hub" and "boost" lie on the child and "push" on its parent, so that a test can tell a
    // search of the whole tree from one of a single object.
    ModelWriter::SModel model = oneBox();
    ModelWriter::SObject kid = object("kid");
    kid.extra = {chunk("WHEL", wheel("hub")), chunk("ACCL", accelerator("boost"))};
    model.objects[0].children.push_back(kid);
    model.objects[0].extra = {chunk("ACCL", accelerator("push"))};
    // The ANIM chunk gives the animator its name and the LIST behind it the traces; the two
    // together are one animator.
    model.blocks.push_back({"ANIMATOR", {chunk("ANIM", ModelWriter::nameData("sway")), {"LIST", {}, std::move(traces)}}});
    return model;
}

TEST(ModelAnimationTest, StepsRunOneAfterTheOther)
{
    // Durations 1, 2 and 0.5 with four values each.
    ModelWriter::SModel const model = withAnimator(
        {trace("OTRC", "kid", {1, 1, 2, 3, 4, 2, 5, 6, 7, 8, 0.5, 9, 10, 11, 12}), trace("ATRC", "push", {1, 2, 3})});
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    ASSERT_EQ(structure.animatorCount, 1u);
    CVAnimator<CVStdDef> const& sway = structure.animators[0];
    EXPECT_EQ(sway.name, name("sway"));
    ASSERT_EQ(sway.objectTraceCount, 1u);
    SVObjectTrace const& path = sway.objectTraces[0];
    ASSERT_EQ(path.stepCount, 3u);
    // Each step starts where the one before it ended: the durations 1, 2 and 0.5 add up to the
    // ends 1, 3 and 3.5. These numbers are exact in binary, so plain equality will do.
    double const bounds[3][2] = {{0, 1}, {1, 3}, {3, 3.5}};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(path.steps[s].start, bounds[s][0]);
        EXPECT_EQ(path.steps[s].end, bounds[s][1]);
    }
    EXPECT_EQ(path.steps[2].values[3], 12.0);
    // The link points into the structure's own array of children, not at a copy of the object.
    EXPECT_EQ(path.target, &structure.objects[0].children[0]);

    // 8 + 16 + 6 bytes: one whole step.
    ASSERT_EQ(sway.acceleratorTraceCount, 1u);
    EXPECT_EQ(sway.acceleratorTraces[0].stepCount, 1u);
    EXPECT_EQ(sway.acceleratorTraces[0].target, structure.objects[0].accelerators);
}

TEST(ModelAnimationTest, TargetsAreSearchedThroughTheWholeTree)
{
    ModelWriter::SModel const model =
        withAnimator({trace("WTRC", "hub", {1, 0, 0}), trace("ATRC", "boost", {1, 0})});
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef>& kid = structure.objects[0].children[0];
    EXPECT_EQ(structure.animators[0].wheelTraces[0].target, kid.wheels);
    EXPECT_EQ(structure.animators[0].acceleratorTraces[0].target, kid.accelerators);
    // lookupWheel goes down the tree from the structure, while findWheel in the next check does
    // not reach the wheel of the child.
    EXPECT_EQ(structure.lookupWheel(name("hub")), kid.wheels);
    EXPECT_EQ(structure.objects[0].findWheel(name("hub")), nullptr);
}

TEST(ModelAnimationTest, MissingTargetsRefuseTheModel)
{
    struct SCase {
        SChunk trace;
        char const* message;
    };
    // The traces have no steps, yet their targets are still looked up. The message shows the name
    // padded with blanks to 8 characters, and "box" fails although an object has that name,
    // because a wheel trace looks among wheels only.
    SCase const cases[] = {{trace("OTRC", "ghost", {}), "bad object-target 'ghost   '"},
                           {trace("ATRC", "nozzle", {}), "bad accelerator-target 'nozzle  '"},
                           {trace("WTRC", "box", {}), "bad wheel-target 'box     '"}};
    for (SCase const& c : cases) {
        CVStructure<CVStdDef> structure;
        EXPECT_EQ(load(structure, withAnimator({c.trace})), c.message);
        // After the exception the structure holds no objects, although the file's object block was
        // good.
        EXPECT_EQ(structure.objectCount, 0u);
    }
}

TEST(ModelAnimationTest, ATraceTooShortForItsTargetIsNotLinked)
{
    // Three bytes cannot hold the 8 of a name. The trace stays in the list without a name or a
    // link, and the load goes on, unlike with a whole name that is not found.
    ModelWriter::SModel const model = withAnimator({chunk("OTRC", {1, 2, 3})});
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    SVObjectTrace const& stub = structure.animators[0].objectTraces[0];
    EXPECT_EQ(stub.stepCount, 0u);
    EXPECT_EQ(stub.targetName, 0);
    EXPECT_EQ(stub.target, nullptr);
}

TEST(ModelAnimationTest, WheelsLinkTheirPartnersOnTheSameObject)
{
    ModelWriter::SModel model = withAnimator({});
    std::vector<unsigned char> shortWheel = ModelWriter::nameData("stub");
    // 20 bytes are the name, 8 bytes for the first partner's name and only 4 of the 8 for the
    // second's.
    shortWheel.resize(20, 0xFF);
    std::vector<unsigned char> names = ModelWriter::nameData("front");
    for (char const* other : {"hub", "back"}) {
        std::vector<unsigned char> const more = ModelWriter::nameData(other);
        names.insert(names.end(), more.begin(), more.end());
    }
    // Three names and 4 bytes more: the cut fourth name still counts as a wheel of the construct,
    // but one without a link.
    names.resize(names.size() + 4, 0);
    // The order of these chunks is what the test is about, since wheels and the construct find
    // their animators by what comes after them.
    model.objects[0].extra = {chunk("WHEL", wheel("front", "back", "hub")),
                              chunk("ANIM", ModelWriter::nameData("spin")),
                              {"LIST", {}, {trace("WTRC", "back", {1, 0, 0})}},
                              chunk("WHEL", wheel("back", "front")),
                              chunk("WHEL", shortWheel),
                              chunk("CNST", names),
                              chunk("ANIM", ModelWriter::nameData("drive")),
                              {"LIST", {}, {}}};
    CVStructure<CVStdDef> structure;
    ASSERT_EQ(load(structure, model), "loaded");
    CVObject<CVStdDef>& box = structure.objects[0];
    ASSERT_EQ(box.wheelCount, 3u);
    SVWheel<CVStdDef>& front = box.wheels[0];
    SVWheel<CVStdDef>& back = box.wheels[1];
    EXPECT_EQ(front.linkedWheelA, &back);
    EXPECT_EQ(front.linkedWheelB, nullptr);  // "hub" is the child's
    EXPECT_EQ(back.linkedWheelA, &front);
    // A wheel's animators are the next two entries after it.
    EXPECT_EQ(front.firstAnimator.name, name("spin"));
    EXPECT_EQ(front.firstAnimator.wheelTraces[0].target, &back);
    EXPECT_EQ(front.secondAnimator.name, name("drive"));
    // Only "drive" comes after this wheel, as "spin" stands before it, so its second animator
    // stays empty.
    EXPECT_EQ(back.firstAnimator.name, name("drive"));
    EXPECT_EQ(back.secondAnimator.name, 0);
    // A short record keeps what it holds and zeros after it.
    EXPECT_EQ(box.wheels[2].name, name("stub"));
    // The first partner's name is whole and keeps its 0xFF bytes; the 4 bytes left over do not
    // make a second name, which stays 0.
    EXPECT_EQ(box.wheels[2].linkedWheelNameA, static_cast<long long>(0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(box.wheels[2].linkedWheelNameB, 0);

    ASSERT_EQ(box.constructCount, 1u);
    CVConstruct<CVStdDef> const& construct = box.constructs[0];
    ASSERT_EQ(construct.wheelCount, 4u);
    EXPECT_EQ(construct.wheels[0], &front);
    // "hub" belongs to the child, so its place is kept with a null pointer and the later wheels do
    // not move up.
    EXPECT_EQ(construct.wheels[1], nullptr);
    EXPECT_EQ(construct.wheels[2], &back);
    EXPECT_EQ(construct.wheels[3], nullptr);
    // The construct takes the animator entry after it, not the earlier "spin".
    EXPECT_EQ(construct.animator.name, name("drive"));
}

}  // namespace

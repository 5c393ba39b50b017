// Map objects: the roulette among the kinds of a level, the hand-out of a
// kind's pool and the release of what a frame did not take.
#include <gtest/gtest.h>

#include "tests/support/test_names.h"
#include "tests/terrain_run/fake_scenery.h"

namespace {

// Exercises kinds of map objects against a scenery that counts and shows their instances. A kind
// is inserted into the list of a level, getObject picks one by ground and selector, and handOut
// places instances from its pool until releaseUnused ends the frame. Lists own their kinds, and a
// deleted kind takes its instances out of the scenery, so each test declares the scenery first to
// let it outlive them.
struct TRouletteCase {
    char const* name;
    std::vector<float> weights;  // the kinds of level 1, in list order
    double ground;
    double selector;
    int chosen;  // index into weights, -1 for none
};

class Roulette : public ::testing::TestWithParam<TRouletteCase> {};

TEST_P(Roulette, ChoosesTheKindWhoseShareExceedsWhatIsLeftOfTheSelector)
{
    TRouletteCase const& c = GetParam();
    CFakeScenery scenery;
    MyMapObjectLists lists;
    std::vector<MyMapObject*> kinds;
    for (float weight : c.weights) {
        float const placement[5] = {0.5f, 0.15f, 1, 1, weight};
        // The list takes ownership; the raw pointer it returns stays usable for the comparison
        // only while lists lives.
        kinds.push_back(lists.insert(1, std::make_unique<MyMapObject>(placement, scenery.embed(1), 1)));
    }
    MyMapObject const* expected = c.chosen < 0 ? nullptr : kinds[c.chosen];
    EXPECT_EQ(lists.getObject(1, c.ground, 0, c.selector), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Roulette,
    ::testing::Values(TRouletteCase{"ground 0 places nothing", {0.5f}, 0, 0, -1},
                      TRouletteCase{"selector 0 takes the first weighted kind", {0.5f}, 1.5, 0, 0},
                      TRouletteCase{"selector 1 takes none", {0.5f}, 1.5, 1, -1},
                      TRouletteCase{"a light kind below total 1 keeps its share", {0.5f}, 1, 0.6, -1},
                      TRouletteCase{"zero weight is skipped", {0, 0.5f}, 1, 0, 1},
                      TRouletteCase{"second share", {0.5f, 0.5f}, 2, 0.7, 1},
                      TRouletteCase{"first share", {0.5f, 0.5f}, 2, 0.3, 0}),
    TestSupport::caseName);

TEST(MapObjectLists, LevelsPastTheListsChooseNothingAndInsertionCapsAtThree)
{
    CFakeScenery scenery;
    MyMapObjectLists lists;
    float const placement[5] = {0, 0, 0, 0, 1};
    // Insertion moves level 7 down to list 3, but a lookup is not capped: level 4 finds nothing
    // rather than this kind.
    MyMapObject* kind = lists.insert(7, std::make_unique<MyMapObject>(placement, scenery.embed(1), 1));
    EXPECT_EQ(lists.objectLists[3].size(), 1u);
    EXPECT_EQ(lists.getObject(3, 1, 0, 0), kind);
    EXPECT_EQ(lists.getObject(4, 1, 0, 0), nullptr);
}

TEST(MapObject, HandsOutEachInstanceOnceAFrameAndHidesWhatTheNextFrameLeft)
{
    CFakeScenery scenery;
    float const placement[5] = {0, 0, 0, 0, 1};
    MyMapObject kind(placement, scenery.embed(2), 2);
    float system[16] = {};
    for (float depth : {1.0f, 2.0f, 3.0f}) {
        // Element 14 serves as a tag that shownDepths reads back, telling the instances apart.
        system[14] = depth;
        // The pool holds two, so the third request of the frame is refused.
        EXPECT_EQ(kind.handOut(system), depth < 3);
    }
    EXPECT_EQ(scenery.shownDepths(), (std::multiset<float>{1, 2}));
    kind.releaseUnused();
    EXPECT_EQ(scenery.shown(), 2u);  // both were taken in that frame

    system[14] = 4;
    kind.handOut(system);
    // Only one instance was taken since the last release, so the other is hidden and depth 4 alone
    // remains.
    kind.releaseUnused();
    EXPECT_EQ(scenery.shownDepths(), (std::multiset<float>{4}));
    kind.releaseUnused();
    EXPECT_EQ(scenery.shown(), 0u);
}

TEST(MapObject, DeletingAKindTakesItsInstancesOutOfTheScenery)
{
    CFakeScenery scenery;
    float const placement[5] = {0, 0, 0, 0, 1};
    // Held outside the lists, so its 3 entries must survive when the 300 of the other kind go.
    auto other = std::make_unique<MyMapObject>(placement, scenery.embed(3), 3);
    {
        MyMapObjectLists lists;
        lists.insert(0, std::make_unique<MyMapObject>(placement, scenery.embed(300), 300));
        EXPECT_EQ(scenery.entries(), 303u);
    }
    EXPECT_EQ(scenery.entries(), 3u);
}

}  // namespace

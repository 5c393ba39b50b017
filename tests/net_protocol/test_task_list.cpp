#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "include/io/net_task.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

constexpr unsigned int NO_LIMIT = LIST_CAPACITY;

// An incoming list with a generous budget, and helpers that store whole messages.
struct IncomingList : ::testing::Test {
    // For a datagram of fragment `index` of the message.
    CNetTask* locate(unsigned short id, unsigned int size, unsigned short index = 0)
    {
        return list.locate(id, size, fragmentLength(size, index), now, NO_LIMIT, budget, MODE_UNRELIABLE).task;
    }
    // Stores every fragment of a message of `size` bytes filled with `fill`.
    void storeAll(unsigned short id, unsigned int size, unsigned char fill = 0x5A)
    {
        std::vector<unsigned char> bytes(size, fill);
        for (unsigned short i = 0; i < fragmentCount(size); ++i) {
            CNetTask* task = locate(id, size, i);
            ASSERT_NE(nullptr, task);
            ASSERT_EQ(CNetTask::STORED,
                      task->insert(i, bytes.data() + std::size_t{i} * FRAGMENT_SIZE, fragmentLength(size, i), now));
        }
    }
    // Ids of the messages getFinished hands out now.
    std::vector<unsigned int> delivered(bool ordered)
    {
        std::vector<unsigned int> sizes;
        while (CTransferItem* item = list.getFinished(ordered)) {
            sizes.push_back(item->size);
            delete item;
        }
        return sizes;
    }

    CNetTaskList list;
    CNetBudget budget{1 << 24};
    unsigned long long now = 10000000;
};

TEST_F(IncomingList, AGapHoldsNoTaskUntilADatagramOfItsIdArrives)
{
    CNetTask* three = locate(3, 10);
    ASSERT_NE(nullptr, three);
    EXPECT_EQ(3, three->getId());
    ASSERT_EQ(4u, list.elements());
    for (unsigned short p = 0; p < 3; ++p)
        EXPECT_EQ(nullptr, list.at(p));
    EXPECT_EQ(three, list.at(3));
    CNetTask* one = locate(1, 20000);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(one, list.at(1));
    EXPECT_EQ(1, one->getId());
    EXPECT_EQ(3, one->getFragmentCount());
    EXPECT_EQ(nullptr, list.at(0));
    EXPECT_EQ(4u, list.elements());
}

TEST_F(IncomingList, AGapOf8192IsAcceptedAndOneMoreIsNot)
{
    EXPECT_EQ(nullptr, locate(8193, 1));
    EXPECT_EQ(0u, list.elements());
    EXPECT_NE(nullptr, locate(8192, 1));
    EXPECT_EQ(8193u, list.elements());
}

TEST_F(IncomingList, IdsJustBehindTheBaseAreOld)
{
    storeAll(0, 1);
    ASSERT_EQ(1u, delivered(true).size());
    ASSERT_EQ(1, list.getBaseId());
    CNetTaskList::TLocated const located = list.locate(0, 1, 1, now, NO_LIMIT, budget, MODE_UNRELIABLE);
    EXPECT_EQ(nullptr, located.task);
    EXPECT_TRUE(located.old);
    auto const old = [&](unsigned short id) { return list.locate(id, 1, 1, now, NO_LIMIT, budget, MODE_UNRELIABLE).old; };
    // Only id 0 has left the list: an id further behind is one it never
    // passed, where a sender that lost more than half the ids has got to.
    EXPECT_FALSE(old(static_cast<unsigned short>(1 - ID_HALF_RANGE)));
    EXPECT_FALSE(old(static_cast<unsigned short>(1 + ID_HALF_RANGE - 1)));
}

TEST_F(IncomingList, IdsUpToHalfTheRangeBehindTheBaseAreOldOnceTheListPassedThem)
{
    for (unsigned int id = 0; id < ID_HALF_RANGE + 1000; ++id) {
        storeAll(static_cast<unsigned short>(id), 1);
        ASSERT_EQ(1u, delivered(true).size());
    }
    unsigned short const base = list.getBaseId();
    auto const old = [&](unsigned short id) { return list.locate(id, 1, 1, now, NO_LIMIT, budget, MODE_UNRELIABLE).old; };
    EXPECT_TRUE(old(static_cast<unsigned short>(base - 1)));
    EXPECT_TRUE(old(static_cast<unsigned short>(base - 15000)));
    EXPECT_TRUE(old(static_cast<unsigned short>(base - ID_HALF_RANGE)));
    EXPECT_FALSE(old(static_cast<unsigned short>(base + ID_HALF_RANGE - 1)));
    EXPECT_EQ(0u, list.elements());
}

// The sender lost more than the window: a stray id, then one as far beyond
// the list's end as the stray, and the list starts again at the stray.
struct ResumedList : IncomingList {
    static constexpr unsigned short STRAY = 65530;

    void SetUp() override
    {
        ASSERT_EQ(nullptr, locate(STRAY, 1));
        ASSERT_NE(nullptr, locate(STRAY + 1, 1));
    }
};

TEST_F(ResumedList, StartsAtTheStrayIdItself)
{
    EXPECT_EQ(STRAY, list.getBaseId());
    ASSERT_EQ(2u, list.elements());
    EXPECT_EQ(nullptr, list.at(0));
    // The stray's message, arriving late, is still to come.
    CNetTask const* stray = locate(STRAY, 1);
    ASSERT_NE(nullptr, stray);
    EXPECT_EQ(STRAY, stray->getId());
}

TEST_F(ResumedList, TakesAnIdJustPastTheWrapAsNear)
{
    CNetTask const* task = locate(2, 1);
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(2, task->getId());
    // 65,530 and 65,531, the gaps 65,532 to 1, and 2.
    EXPECT_EQ(9u, list.elements());
    EXPECT_EQ(task, list.at(8));
}

TEST_F(IncomingList, AnEmptyMessageSeenFirstAsAGapIsDelivered)
{
    storeAll(1, 7);
    storeAll(0, 0);
    EXPECT_EQ((std::vector<unsigned int>{0, 7}), delivered(true));
    EXPECT_EQ(0u, list.elements());
}

TEST_F(IncomingList, OrderedDeliveryWaitsForAnIncompleteHeadUnorderedDoesNot)
{
    ASSERT_NE(nullptr, locate(0, 20000));  // incomplete
    storeAll(1, 5);
    EXPECT_TRUE(delivered(true).empty());
    EXPECT_EQ((std::vector<unsigned int>{5}), delivered(false));
    EXPECT_EQ(2u, list.elements());  // the delivered one waits behind the head
}

TEST_F(IncomingList, ASizeThatDisagreesWithTheTaskIsRefused)
{
    ASSERT_NE(nullptr, locate(0, 20000));
    EXPECT_EQ(nullptr, locate(0, 20001));
    EXPECT_EQ(nullptr, locate(0, 0));
}

TEST_F(IncomingList, StaleUnreliableMessagesAreDroppedAfterOneSecond)
{
    ASSERT_NE(nullptr, locate(0, 20000));
    list.timeOutClose(now + STALE_DELAY, false);
    EXPECT_EQ(1u, list.elements());
    list.timeOutClose(now + STALE_DELAY + 1, false);
    EXPECT_EQ(0u, list.elements());
    EXPECT_EQ(1, list.getBaseId());
}

TEST_F(IncomingList, AReadingOlderThanTheTaskIsNoAge)
{
    ASSERT_NE(nullptr, locate(0, 20000));
    list.timeOutClose(now - 5 * STALE_DELAY, false);
    EXPECT_EQ(1u, list.elements());
}

TEST_F(IncomingList, StaleTasksBehindTheHeadAreClosedAndLeaveAtTheHead)
{
    storeAll(0, 20000 - 1 + 1);  // complete head stays
    ASSERT_NE(nullptr, locate(1, 20000));
    list.timeOutClose(now + 2 * STALE_DELAY, false);
    ASSERT_EQ(2u, list.elements());
    EXPECT_TRUE(list.at(1)->isClosed());
    EXPECT_EQ((std::vector<unsigned int>{20000}), delivered(false));
    EXPECT_EQ(0u, list.elements());
}

TEST_F(IncomingList, AnOrderedListGivesUpAGapAtItsHeadAtOnce)
{
    storeAll(2, 3);
    list.timeOutClose(now, true);
    EXPECT_EQ(2, list.getBaseId());
    EXPECT_EQ((std::vector<unsigned int>{3}), delivered(true));
}

TEST_F(IncomingList, BuffersBeyondTheBudgetAreRefusedExceptAtTheHead)
{
    CNetBudget small(12000);
    EXPECT_NE(nullptr, list.locate(1, 8000, 8000, now, NO_LIMIT, small, MODE_UNRELIABLE).task);
    EXPECT_EQ(nullptr, list.locate(2, 8000, 8000, now, NO_LIMIT, small, MODE_UNRELIABLE).task);
    EXPECT_EQ(3u - 1, list.elements());
    // The head is the message the others wait for: always taken.
    EXPECT_NE(nullptr, list.locate(0, 8000, 8000, now, NO_LIMIT, small, MODE_UNRELIABLE).task);
    EXPECT_EQ(16000u, small.inUse());
    list.reset();
    EXPECT_EQ(0u, small.inUse());
}

// The node's cap takes what fits under its limit; a head of an ordered list
// gets past the limit whatever its size, but only while nothing else taken
// past it is still held; what it holds takes none of the room within.
TEST(NodeMemoryCap, AHeadGetsPastTheLimitOnlyWhileNothingTakenPastItIsHeld)
{
    CNetMemoryCap cap(30000);
    EXPECT_EQ(CNetMemoryCap::TAKEN, cap.take(20000, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(20000, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, cap.take(20000, true));
    EXPECT_EQ(40000u, cap.inUse());
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(10001, true));
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(10001, false));
    EXPECT_EQ(3u, cap.refusals());
    EXPECT_EQ(CNetMemoryCap::TAKEN, cap.take(10000, false));
    // Emptier within while the one past it is held: a head that fits is
    // taken, one that does not waits.
    cap.give(30000, false);
    EXPECT_EQ(CNetMemoryCap::TAKEN, cap.take(10000, true));
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(20001, true));
    // The one past it gone, the next may pass.
    cap.give(20000, true);
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, cap.take(40000, true));
    EXPECT_EQ(50000u, cap.inUse());
}

// Lowered below what is held, the limit takes nothing within it, yet one head
// still gets past it: what is held may be waiting for that head.
TEST(NodeMemoryCap, ALimitLoweredBelowWhatIsHeldStillLetsOneHeadPast)
{
    CNetMemoryCap cap(50000);
    EXPECT_EQ(CNetMemoryCap::TAKEN, cap.take(40000, false));
    cap.setLimit(10000);
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(1, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, cap.take(20000, true));
    EXPECT_EQ(CNetMemoryCap::REFUSED, cap.take(1, true));
    EXPECT_EQ(60000u, cap.inUse());
}

struct OrderedHeadCase {
    char const* name;
    unsigned char mode;
    std::size_t held;
    // An unreliable ordered list that holds nothing gives up the gap before
    // a later message at once: the head never comes after it.
    bool headLeft = false;
};

class HeadAtTheNodesCap : public ::testing::TestWithParam<OrderedHeadCase> {};

// A later message fills the node's cap; the head gets past the cap in an
// ordered list, whose later messages wait for it, and in a reliable one,
// whose messages wait for the room that only a completion frees; not in an
// unreliable unordered one, which waits for nothing.
TEST_P(HeadAtTheNodesCap, GetsPastItInAnOrderedOrAReliableList)
{
    OrderedHeadCase const& c = GetParam();
    auto const cap = std::make_shared<CNetMemoryCap>(12000);
    CNetBudget budget(1 << 24, cap);
    CNetTaskList list;
    unsigned long long const now = 10000000;
    ASSERT_NE(nullptr, list.locate(1, 8000, 8000, now, NO_LIMIT, budget, c.mode).task);
    EXPECT_EQ(nullptr, list.locate(2, 8000, 8000, now, NO_LIMIT, budget, c.mode).task);
    CNetTaskList::TLocated const head = list.locate(0, 8000, 8000, now, NO_LIMIT, budget, c.mode);
    EXPECT_EQ(c.mode != MODE_UNRELIABLE && !c.headLeft, head.task != nullptr);
    EXPECT_EQ(c.headLeft, head.old);
    EXPECT_EQ(c.held, cap->inUse());
    EXPECT_EQ(c.held, budget.inUse());
    list.reset();
    EXPECT_EQ(0u, cap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, HeadAtTheNodesCap,
                         // An unreliable list is charged the run of its gap too: of
                         // the id before the head, or in an ordered one of the
                         // message refused, which it gives up as a lost one.
                         ::testing::Values(OrderedHeadCase{"reliable ordered", MODE_RELIABLE_ORDERED, 16000},
                                           OrderedHeadCase{"unreliable ordered", MODE_ORDERED,
                                                           8000 + CNetTaskList::RUN_UPKEEP, true},
                                           OrderedHeadCase{"reliable unordered", MODE_RELIABLE, 16000},
                                           OrderedHeadCase{"unreliable unordered", MODE_UNRELIABLE,
                                                           8000 + CNetTaskList::RUN_UPKEEP}),
                         TestSupport::caseName);

struct RefusedMessageCase {
    char const* name;
    // The one message the node's cap lets past its limit belongs to another
    // list (and is delivered before the cleanup), or is this list's head,
    // which arrived incomplete.
    bool pastHeldElsewhere;
    unsigned short refusedId;
    unsigned long long cleanupAfter;
};

class RefusedInAnUnreliableOrderedList : public ::testing::TestWithParam<RefusedMessageCase> {};

// A message of an unreliable ordered list that the node's cap refuses is, to
// the list, one that never came: a gap, given up at once at the head, and
// behind an incomplete head once that head is abandoned a second after its
// last fragment. The next message is then the head and gets past the cap.
TEST_P(RefusedInAnUnreliableOrderedList, IsAGapThatTheListGivesUp)
{
    RefusedMessageCase const& c = GetParam();
    constexpr unsigned int SIZE = 20000;
    constexpr std::size_t CAP = 10000;
    // What a message pays for its first fragment: its bytes and three flags.
    constexpr std::size_t FIRST_CHARGE = FRAGMENT_SIZE + 3;
    auto const cap = std::make_shared<CNetMemoryCap>(CAP);
    CNetBudget budget(1 << 24, cap);
    CNetTaskList list;
    unsigned long long const now = 10000000;
    std::vector<unsigned char> const bytes(FRAGMENT_SIZE, 3);
    if (c.pastHeldElsewhere) {
        // What is past the cap takes none of the room within it.
        ASSERT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, cap->take(SIZE, true));
        ASSERT_EQ(CNetMemoryCap::TAKEN, cap->take(CAP, false));
    } else {
        CNetTask* head = list.locate(0, SIZE, FRAGMENT_SIZE, now, NO_LIMIT, budget, MODE_ORDERED).task;
        ASSERT_NE(nullptr, head);
        ASSERT_EQ(CNetTask::STORED, head->insert(0, bytes.data(), FRAGMENT_SIZE, now));
    }
    EXPECT_EQ(nullptr, list.locate(c.refusedId, SIZE, FRAGMENT_SIZE, now, NO_LIMIT, budget, MODE_ORDERED).task);
    if (c.pastHeldElsewhere) {
        cap->give(SIZE, true);
        cap->give(CAP, false);
    }

    list.timeOutClose(now + c.cleanupAfter, true);
    auto const next = static_cast<unsigned short>(c.refusedId + 1);
    EXPECT_EQ(next, list.getBaseId());
    EXPECT_EQ(0u, list.elements());
    CNetTask* task =
        list.locate(next, SIZE, FRAGMENT_SIZE, now + c.cleanupAfter, NO_LIMIT, budget, MODE_ORDERED).task;
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(next, task->getId());
    EXPECT_EQ(FIRST_CHARGE, cap->inUse());
    list.reset();
    EXPECT_EQ(0u, cap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedInAnUnreliableOrderedList,
                         ::testing::Values(RefusedMessageCase{"at the head", true, 0, 0},
                                           RefusedMessageCase{"behind an abandoned head", false, 1, STALE_DELAY + 1},
                                           RefusedMessageCase{"further behind an abandoned head", false, 5,
                                                              STALE_DELAY + 1}),
                         TestSupport::caseName);

TEST_F(IncomingList, TheTaskCapBoundsPlaceholders)
{
    EXPECT_EQ(nullptr, list.locate(100, 1, 1, now, 100, budget, MODE_UNRELIABLE).task);
    EXPECT_NE(nullptr, list.locate(99, 1, 1, now, 100, budget, MODE_UNRELIABLE).task);
    EXPECT_EQ(100u, list.elements());
}

TEST_F(IncomingList, DeliveryReturnsTheBudget)
{
    storeAll(0, 20000);
    EXPECT_EQ(20000u, budget.inUse());
    CTransferItem* item = list.getFinished(true);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(0u, budget.inUse());
    EXPECT_EQ(0x5A, item->data[19999]);
    delete item;
}

struct InsertCase {
    char const* name;
    unsigned int size;
    unsigned short index;
    unsigned int length;
    CNetTask::eStore result;
};

class FragmentInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(FragmentInsert, OnlyAFragmentOfExactlyItsShareIsStored)
{
    InsertCase const& c = GetParam();
    CNetTask task(0, c.size, 0, nullptr);
    std::vector<unsigned char> bytes(FRAGMENT_SIZE + 10, 1);
    EXPECT_EQ(c.result, task.insert(c.index, bytes.data(), c.length, 5));
    EXPECT_EQ(c.result == CNetTask::STORED ? 1 : 0, task.getDoneCount());
}

INSTANTIATE_TEST_SUITE_P(Table, FragmentInsert,
                         ::testing::Values(InsertCase{"inner fragment", 20000, 0, 8184, CNetTask::STORED},
                                           InsertCase{"last fragment", 20000, 2, 3632, CNetTask::STORED},
                                           InsertCase{"empty message", 0, 0, 0, CNetTask::STORED},
                                           InsertCase{"index past the count", 20000, 3, 0, CNetTask::REFUSED},
                                           InsertCase{"short inner fragment", 20000, 1, 8183, CNetTask::REFUSED},
                                           InsertCase{"short last fragment", 20000, 2, 3631, CNetTask::REFUSED},
                                           InsertCase{"long last fragment", 20000, 2, 3633, CNetTask::REFUSED},
                                           InsertCase{"payload for an empty message", 0, 0, 1, CNetTask::REFUSED}),
                         TestSupport::caseName);

TEST(NetTask, ARepeatedFragmentIsADuplicate)
{
    CNetTask task(0, 20000, 0, nullptr);
    std::vector<unsigned char> bytes(FRAGMENT_SIZE, 1);
    ASSERT_EQ(CNetTask::STORED, task.insert(1, bytes.data(), FRAGMENT_SIZE, 5));
    bytes.assign(FRAGMENT_SIZE, 2);
    EXPECT_EQ(CNetTask::DUPLICATE, task.insert(1, bytes.data(), FRAGMENT_SIZE, 6));
    EXPECT_EQ(1, task.getDoneCount());
    EXPECT_EQ(5u, task.getTime());
}

TEST(NetTask, AClosedTaskStoresNothing)
{
    CNetTask abandoned(0, 10, 0, nullptr);
    abandoned.abandon();
    unsigned char bytes[10] = {};
    EXPECT_EQ(CNetTask::REFUSED, abandoned.insert(0, bytes, 10, 1));
}

struct OutgoingList : ::testing::Test {
    std::atomic<unsigned long long> clock{0};
    NetTest::CFakeNetHost host{clock};
    CNetName peer{0x7F000001, 4000};
    CNetTaskList list;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(20000, 7);
};

TEST_F(OutgoingList, AnAcknowledgedTaskBehindTheHeadWaitsForIt)
{
    ASSERT_EQ(0, list.append(1, bytes.data(), 1, 0, NO_LIMIT));
    ASSERT_EQ(1, list.append(1, bytes.data(), 1, 0, NO_LIMIT));
    list.confirm(1, 0);
    EXPECT_EQ(2u, list.elements());
    EXPECT_TRUE(list.at(1)->isClosed());
    list.confirm(0, 0);
    EXPECT_EQ(0u, list.elements());
    EXPECT_EQ(2, list.getBaseId());
}

// Ids run on past 65535 to 0: with the base id at 65534, an acknowledgement
// of id 1 is of the fourth message held, near, not far behind the base; it is
// taken at once, and only the two before it wait.
TEST_F(OutgoingList, TakesAnAcknowledgementJustPastTheIdWrapAsNear)
{
    for (unsigned int id = 0; id < 0xFFFE; ++id) {
        ASSERT_TRUE(list.append(1, bytes.data(), 1, 0, NO_LIMIT));
        ASSERT_TRUE(list.confirm(static_cast<unsigned short>(id), 0));
    }
    ASSERT_EQ(0xFFFE, list.getBaseId());
    for (unsigned short const id : {0xFFFE, 0xFFFF, 0, 1})
        ASSERT_EQ(id, list.append(1, bytes.data(), 1, 0, NO_LIMIT));
    EXPECT_TRUE(list.confirm(1, 0));
    EXPECT_TRUE(list.at(3)->isClosed());
    EXPECT_TRUE(list.confirm(0, 0));
    std::vector<int> open;
    for (unsigned short position = 0; position < list.elements(); ++position)
        if (!list.at(position)->isClosed())
            open.push_back(list.at(position)->getId());
    EXPECT_EQ((std::vector<int>{0xFFFE, 0xFFFF}), open);
}

// A list of 64 messages takes a ring of 64 slots. As they leave, the ring
// halves each time they fall to a quarter of it, and at no other time: at 16
// to 32 slots, at 8 to 16.
TEST_F(OutgoingList, HalvesItsRingAtAQuarterOfItsSlots)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    constexpr unsigned short MESSAGES = 64;
    {
        // The mark of a message done with is made once, before measuring.
        CNetTaskList warm;
        ASSERT_TRUE(warm.append(1, bytes.data(), 1, 0, NO_LIMIT));
        warm.confirm(0, 0);
    }
    for (unsigned short id = 0; id < MESSAGES; ++id)
        ASSERT_EQ(id, list.append(1, bytes.data(), 1, 0, NO_LIMIT));
    std::map<unsigned int, std::size_t> resized;
    for (unsigned short id = 0; list.elements() > 5; ++id) {
        std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] { list.confirm(id, 0); });
        ASSERT_TRUE(usage.has_value());
        ASSERT_EQ(MESSAGES - id - 1u, list.elements());
        if (usage->total)
            resized[list.elements()] = usage->largest;
    }
    EXPECT_EQ((std::map<unsigned int, std::size_t>{{8, 16 * sizeof(void*)}, {16, 32 * sizeof(void*)}}), resized);
}

// Only an acknowledgement that marks a fragment not marked before, of a
// message the list holds, is progress.
TEST_F(OutgoingList, AcknowledgementsForUnknownIdsOrFragmentsChangeNothingAndAreNoProgress)
{
    ASSERT_TRUE(list.append(1, bytes.data(), 20000, 0, NO_LIMIT));
    EXPECT_FALSE(list.confirm(1, 0));
    EXPECT_FALSE(list.confirm(0, 3));
    EXPECT_FALSE(list.confirm(0xFFFF, 0));
    EXPECT_EQ(0, list.at(0)->getDoneCount());
    EXPECT_TRUE(list.confirm(0, 2));
    EXPECT_FALSE(list.confirm(0, 2));
    EXPECT_EQ(1, list.at(0)->getDoneCount());
    ASSERT_EQ(1, list.append(1, bytes.data(), 1, 0, NO_LIMIT));
    EXPECT_TRUE(list.confirm(1, 0));
    // Done with, it waits behind the head, and then leaves with it.
    EXPECT_FALSE(list.confirm(1, 0));
    EXPECT_TRUE(list.confirm(0, 0));
    EXPECT_TRUE(list.confirm(0, 1));
    EXPECT_EQ(0u, list.elements());
    EXPECT_FALSE(list.confirm(0, 1));
}

TEST_F(OutgoingList, AFullListRefusesWithoutTakingAnId)
{
    ASSERT_EQ(0, list.append(1, bytes.data(), 1, 0, 2));
    ASSERT_EQ(1, list.append(1, bytes.data(), 1, 0, 2));
    EXPECT_FALSE(list.append(1, bytes.data(), 1, 0, 2).has_value());
    list.confirm(0, 0);
    EXPECT_EQ(2, list.append(1, bytes.data(), 1, 0, 2));
}

}  // namespace

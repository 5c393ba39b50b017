// An unreliable list files the gaps that arrived together as one run, and
// each run holds a node of its own, charged to the connection's budget. A
// message that arrives inside a run splits it in two: the list then holds one
// run more, charged before the message is kept, so a peer that fills every
// other id of a long run pays for the runs it makes. A message at either end
// of a run only shortens it.
#include <gtest/gtest.h>

#include <cstddef>

#include "include/io/net_task.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace GapRunChargesTest {

constexpr unsigned int NO_LIMIT = LIST_CAPACITY;
// The messages are a few bytes each, charged the least.
constexpr unsigned int SIZE = 16;
// An incomplete head and a message behind it, with the run of gaps
// between them: ids 1 to 9.
constexpr unsigned short HEAD = 0;
constexpr unsigned short LAST = 10;

struct TFillCase {
    char const* name;
    unsigned char mode;
    unsigned short id;
    // The runs that the list holds more once the message is kept.
    std::size_t runsAdded;
};

// A list of `mode` holding the head, the run and the message behind it,
// charged to a budget of `limit` bytes (the budget first: the list gives
// back to it as it goes).
struct CListWithARun {
    CListWithARun(std::size_t limit, unsigned char mode) : budget(limit), mode(mode)
    {
        EXPECT_NE(nullptr, locate(HEAD));
        EXPECT_NE(nullptr, locate(LAST));
    }
    CNetTask* locate(unsigned short id)
    {
        return list.locate(id, SIZE, SIZE, NOW, NO_LIMIT, budget, mode).task;
    }

    static constexpr unsigned long long NOW = 10000000;
    CNetBudget budget;
    CNetTaskList list;
    unsigned char mode;
};

// What the list holds before the fill, whatever the budget's limit.
std::size_t heldBefore(unsigned char mode)
{
    CListWithARun const unlimited(std::size_t{1} << 24, mode);
    return unlimited.budget.inUse();
}

class AMessageInARunOfGaps : public ::testing::TestWithParam<TFillCase> {};

TEST_P(AMessageInARunOfGaps, IsChargedTheRunsItAddsBeforeItIsKept)
{
    TFillCase const& c = GetParam();
    std::size_t const before = heldBefore(c.mode);
    std::size_t const due = messageCharge(SIZE, SIZE) + c.runsAdded * CNetTaskList::RUN_UPKEEP;

    // Room for the message and its runs: kept, and all of it charged.
    CListWithARun roomy(before + due, c.mode);
    ASSERT_EQ(before, roomy.budget.inUse());
    EXPECT_NE(nullptr, roomy.locate(c.id));
    EXPECT_EQ(before + due, roomy.budget.inUse());

    // A byte less: refused, and nothing more held.
    CListWithARun tight(before + due - 1, c.mode);
    EXPECT_EQ(nullptr, tight.locate(c.id));
    EXPECT_EQ(before, tight.budget.inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, AMessageInARunOfGaps,
                         ::testing::Values(TFillCase{"unordered_first_of_the_run", MODE_UNRELIABLE, 1, 0},
                                           TFillCase{"unordered_inside_the_run", MODE_UNRELIABLE, 5, 1},
                                           TFillCase{"unordered_last_of_the_run", MODE_UNRELIABLE, 9, 0},
                                           TFillCase{"ordered_first_of_the_run", MODE_ORDERED, 1, 0},
                                           TFillCase{"ordered_inside_the_run", MODE_ORDERED, 2, 1},
                                           TFillCase{"ordered_last_of_the_run", MODE_ORDERED, 9, 0}),
                         TestSupport::caseName);

}  // namespace GapRunChargesTest

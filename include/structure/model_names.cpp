/*
 * Compares names while counting the comparisons separately for each thread.
 */
#include "include/general/link_anchor.h"

#include "include/structure/model_names.h"

namespace ModelNames {

namespace {

// Not reset here, so the cost of one load is the difference between two readings.
thread_local std::uint64_t comparisons = 0;

}  // namespace

std::uint64_t comparisonsOnThisThread()
{
    return comparisons;
}

bool same(long long a, long long b)
{
    ++comparisons;
    return a == b;
}

bool before(long long a, long long b)
{
    ++comparisons;
    return a < b;
}

}  // namespace ModelNames

// The bytes that this program holds through new, at this moment.
#pragma once

#include <cstddef>

namespace CostTest {

std::size_t heldBytes();

}  // namespace CostTest

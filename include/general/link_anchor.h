// Included first by every source file: stores the link anchor's result in a
// file-local dummy during static initialisation.
#pragma once

#include "include/general/entry.h"

namespace {
[[maybe_unused]] int __local_link_dummy__ = rootCallMeToLinkMe();
}

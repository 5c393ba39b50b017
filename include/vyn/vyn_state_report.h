// Diagnostic texts of the renderer: the fixed-function state with its client
// arrays and texture units, and extension name lists laid out as text.
#pragma once

#include "include/vyn/vyn_extension.h"

// One client array: "disabled" or "(num: …; stride: …; type: …; pntr: 0x…)".
// A `sizeQuery` of 0 is an array without a size (always 3 components).
CString resolveArray(unsigned int capability, unsigned int sizeQuery, unsigned int strideQuery,
                     unsigned int typeQuery, unsigned int pointerQuery);
// The state report over `textureUnits` units (none without multitexturing).
CString vynRenderState(int textureUnits);
// The names behind `prefix`, ", "-separated, wrapped before `width` (0: one line).
CString vynListExtensions(VynExtCont const& names, CString const& prefix, unsigned int width);
// The names in `columns` columns (0 counts as 1), column by column.
CString vynListColumns(VynExtCont const& names, CString const& prefix, unsigned char columns);

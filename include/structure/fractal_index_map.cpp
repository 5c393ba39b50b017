#include "include/general/link_anchor.h"
#include "include/structure/fractal_index_map.h"

CFractalIndexMap<5> const& fractalIndexMap()
{
    // Built on first use rather than as a namespace-scope object, so that its
    // users in other files never see it before it is built.
    static CFractalIndexMap<5> const map;
    return map;
}

#include "include/general/link_anchor.h"
#include "include/structure/fractal_sphere_map.h"

#include "include/structure/fractal_bare_module.h"

// The module without rendering, built once here so that every header of the
// library is compiled with the library.
template class CSphereMap<CFractalBareModule>;
template class CFractalSector<CFractalBareModule>;

#include "include/general/link_anchor.h"
#include "include/vyn/vyn_camera.h"

// The views the engine and the client use, compiled once here.
template struct VynVisualVolume<float>;
template class VynAspect<float>;
template class VynParallelAspect<float>;
template class VynCamera<float>;
template class VynAngularCamera<float>;

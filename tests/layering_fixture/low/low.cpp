// Own headers by both paths, system and unknown headers, a commented include.
#include "low/low.h"
#include "low_detail.h"
#include <vector>
#include "generated_elsewhere.h"
// #include "top/top.h"
  #  include "loose/loose.h"

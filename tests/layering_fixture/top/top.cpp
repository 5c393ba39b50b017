// Through mid, top links low.
#include "top/top.h"
#include "low/low.h"
#include "fake/fake.h"

#include "mid/mid.h"
#include "../top/top.h"

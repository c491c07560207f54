#include "UT_Simd.h"

bool UTsimdEnabled = false;

#include "UT_VectorTypes.h"

half UThalfFromFloatOutsideNormal(float f)
{
    // Both zeros give +0; the half library keeps the sign.
    if (f == 0)
        return half(half::FromBits, 0);
    return half(half::FromBits, imath_float_to_half(f));
}

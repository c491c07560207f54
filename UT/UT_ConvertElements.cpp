#include "UT_ConvertElements.h"

#include "UT_ConvertArray.h"

namespace
{
size_t utCountOf(int64_t count)
{
    return count > 0 ? size_t(count) : 0;
}
} // namespace

void UTconvertDoublesToFloats(float* dst, const double* src, int64_t count)
{
    UTconvertArray(dst, src, utCountOf(count));
}

void UTconvertFloatsToDoubles(double* dst, const float* src, int64_t count)
{
    UTconvertArray(dst, src, utCountOf(count));
}

int64_t UTconvertInt32ToInt64(int64_t* dst, const int32_t* src, int64_t count)
{
    UTconvertArray(dst, src, utCountOf(count));
    return int64_t(utCountOf(count));
}

int64_t UTconvertInt64ToInt32(int32_t* dst, const int64_t* src, int64_t count)
{
    UTconvertArray(dst, src, utCountOf(count));
    return int64_t(utCountOf(count));
}

void UTconvertHalvesToFloats(float* dst, const uint16_t* src, int64_t count)
{
    // The patterns are the storage of halves.
    UTconvertArray(dst, reinterpret_cast<const Imath::half*>(src), utCountOf(count));
}

#include "UT_NumberText.h"

#include "UT_NumberWrite.h"

int32_t UTwriteDecimal(char* out, uint64_t v)
{
    int32_t n = int32_t(UTwriteInteger(out, 20, v, 10, 0, 0));
    out[n] = '\0';
    return n;
}

int32_t UTwriteDecimal(char* out, int64_t v)
{
    int32_t n = int32_t(UTwriteInteger(out, 21, v, 10, 0, 0));
    out[n] = '\0';
    return n;
}

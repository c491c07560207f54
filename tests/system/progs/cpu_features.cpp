// Prints what the processor probe and the SIMD switch decided in this process, one "name=value"
// line each (numbers in hexadecimal), for tests that run it under different switches.
#include <UT/UT_CpuFeatures.h>
#include <UT/UT_ProcessEnv.h>
#include <simd/UT_Simd.h>

#include <cstdio>

int main()
{
    int32_t kind = -1, features = -1, overridden = -1;
    UTdetectCpuFeatures(&kind, &features);
    UTdetectCpuFeaturesWithOverrides(nullptr, &overridden);
    printf("kind=%x\nfeatures=%x\noverrides=%x\nsimd=%x\n", kind, features, overridden,
           UTsimdEnabled ? 1 : 0);
    printf("extended=%x\nsse=%x\navx=%x\nminimum=%x\n", UTcpuExtendedAllowed(), UTcpuSseAllowed(),
           UTcpuAvxAllowed(), UTcpuMeetsMinimum());

    // The switches are read once: changing them now changes nothing.
    UTsetEnv("QUILLON_DISABLE_MMX", "1");
    UTsetEnv("QUILLON_DISABLE_SSE", "1");
    UTsetEnv("QUILLON_DISABLE_AVX", "1");
    int32_t again = -1;
    UTdetectCpuFeatures(&kind, &again);
    printf("again=%x\nkind_again=%x\nsse_again=%x\n", again, kind, UTcpuSseAllowed());
    return 0;
}

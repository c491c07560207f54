/*
 * Holds the process-wide SIMD flag and raises it from the processor's feature bits; the probe
 * itself never lowers it.
 */
#include "UT_Simd.h"

#include <UT/UT_CpuFeatures.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdio>

bool UTsimdEnabled = false;

void UTsimdDetectSSE()
{
    int32_t features;
    UTdetectCpuFeatures(nullptr, &features);
    if (features & UT_CPU_SSE2)
    {
        UTsimdEnabled = true;
        return;
    }
    // A flag that was already set survives a failed probe, and nothing is printed.
    if (UTsimdEnabled)
        return;
    // Read from the process environment itself, like the processor switches.
    const char* verbose = UTgetEnv("QUILLON_VERBOSE_ERROR");
    if (verbose && verbose[0] != '0')
        fputs("Disabling SSE vector functions.\n", stderr);
}

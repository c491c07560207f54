/// The processor's instruction-set extensions, as one bit set.
///
/// The processor is identified once per process (the start-up does it before main); every later
/// call reads the cached answer. Environment switches withhold extensions from the whole process:
/// a switch counts as set when the variable exists and its decimal value is not 0, and each is
/// read once, on first use.
///
///     int32_t kind, features;
///     UTdetectCpuFeatures(&kind, &features);   // kind is UT_CPU_AMD64
///     if (features & UT_CPU_SSE2) ...           // the SIMD kernels key on this bit
///     UTcpuFeatureName(UT_CPU_AVX2);            // "avx2"
///
/// Switches (QUILLON_DISABLE_...): MMX or XMMX withhold every bit except mmx, cmov, fpcmov and ht;
/// SSE withholds sse, sse2, sse3, ssse3, sse4.1 and sse4.2 (not the avx bits); AVX withholds the
/// avx bits; 3DNOW withholds 3dnow.
#pragma once

#include <cstdint>

/// Feature bits.
enum UT_CpuFeature : int32_t
{
    UT_CPU_MMX = 0x1,
    UT_CPU_XMMX = 0x2, ///< the MMX extensions (AMD's extended MMX, or those that come with SSE)
    UT_CPU_SSE = 0x4,
    UT_CPU_SSE2 = 0x8,
    UT_CPU_CMOV = 0x10,
    UT_CPU_FPCMOV = 0x20, ///< floating-point conditional moves: an FPU with cmov
    UT_CPU_HT = 0x40,     ///< always reported
    UT_CPU_3DNOW = 0x80,
    UT_CPU_ALTIVEC = 0x100, ///< never reported on this platform
    UT_CPU_SSE3 = 0x200,
    UT_CPU_SSSE3 = 0x400,
    UT_CPU_SSE4_1 = 0x800,
    UT_CPU_SSE4_2 = 0x1000,
    UT_CPU_AVX = 0x2000,
    UT_CPU_AVX2 = 0x4000,
    UT_CPU_AVX512KNL = 0x8000,  ///< AVX-512 F, CD, ER and PF (with AVX2)
    UT_CPU_AVX512SKX = 0x10000, ///< AVX-512 F, CD, DQ, BW and VL (with AVX2)
};

/// Processor kinds. This system always reports UT_CPU_AMD64.
enum UT_CpuKind : int32_t
{
    UT_CPU_INTEL = 0,
    UT_CPU_ALPHA = 1,
    UT_CPU_MIPS = 2,
    UT_CPU_IA32 = 3,
    UT_CPU_SPARC = 4,
    UT_CPU_IA64 = 5,
    UT_CPU_PPC64 = 6,
    UT_CPU_AMD64 = 7,
    UT_CPU_ARM64 = 8,
};

/// The processor kind and its feature bits, less those the QUILLON_DISABLE_ switches of the
/// process environment withhold. Identifies the processor on the first call only. Either
/// pointer may be null.
void UTdetectCpuFeatures(int32_t* kind, int32_t* features);

/// UTdetectCpuFeatures, then clears bits by the environment control's settings (creating the
/// control when it does not exist yet), first match only: QUILLON_DISABLE_MMX clears mmx, xmmx
/// and sse; else QUILLON_DISABLE_XMMX clears xmmx and sse; else QUILLON_DISABLE_SSE clears sse.
void UTdetectCpuFeaturesWithOverrides(int32_t* kind, int32_t* features);

/// The name of one feature bit ("sse4.1"), or null for any value that is not exactly one bit.
const char* UTcpuFeatureName(int32_t bit);

/// The name of a processor kind ("AMD64"), or "unknown".
const char* UTcpuKindName(int32_t kind);

/// Neither QUILLON_DISABLE_MMX nor QUILLON_DISABLE_XMMX is set.
bool UTcpuExtendedAllowed();

/// UTcpuExtendedAllowed and QUILLON_DISABLE_SSE is not set.
bool UTcpuSseAllowed();

/// UTcpuExtendedAllowed and QUILLON_DISABLE_AVX is not set (whatever the SSE switch says).
bool UTcpuAvxAllowed();

/// True when SSE is switched off, or when the processor itself reports SSE4.1.
bool UTcpuMeetsMinimum();

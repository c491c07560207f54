#include "UT_CpuFeatures.h"

#include "UT_EnvControl.h"
#include "UT_ProcessEnv.h"

#include <atomic>
#include <cstdlib>

#include <cpuid.h>

namespace
{
/// The identification registers the feature bits come from; 0 where the leaf does not exist.
struct ut_CpuidRegisters
{
    uint32_t edx1 = 0; ///< leaf 1
    uint32_t ecx1 = 0;
    uint32_t edx81 = 0; ///< leaf 0x80000001
    uint32_t ecx81 = 0;
    uint32_t ebx7 = 0; ///< leaf 7, sub-leaf 0
};

ut_CpuidRegisters utReadCpuid()
{
    ut_CpuidRegisters r;
    uint32_t a, b, c, d;
    const uint32_t basic = __get_cpuid_max(0, nullptr);
    if (basic >= 1)
    {
        __cpuid(1, a, b, c, d);
        r.edx1 = d;
        r.ecx1 = c;
    }
    if (basic >= 7)
    {
        __cpuid_count(7, 0, a, b, c, d);
        r.ebx7 = b;
    }
    if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000001)
    {
        __cpuid(0x80000001, a, b, c, d);
        r.edx81 = d;
        r.ecx81 = c;
    }
    return r;
}

/// The processor's registers, read on first use.
const ut_CpuidRegisters& utCpuid()
{
    static const ut_CpuidRegisters theRegisters = utReadCpuid();
    return theRegisters;
}

constexpr bool utBit(uint32_t reg, int bit)
{
    return (reg >> bit) & 1;
}

constexpr bool utAllBits(uint32_t reg, uint32_t mask)
{
    return (reg & mask) == mask;
}

constexpr uint32_t utMask(std::initializer_list<int> bits)
{
    uint32_t mask = 0;
    for (int bit : bits)
        mask |= uint32_t(1) << bit;
    return mask;
}

/// A switch of the process environment: set when it exists and its decimal value is not 0.
bool utSwitchSet(const char* name)
{
    const char* value = UTgetEnv(name);
    return value && std::strtol(value, nullptr, 10) != 0;
}

// The cached answers: -1 until first read, then 0 or 1. Written at start-up, read afterwards.
std::atomic<int32_t> theExtendedAllowed{-1};
std::atomic<int32_t> theSseAllowed{-1};
std::atomic<int32_t> theAvxAllowed{-1};
std::atomic<int32_t> the3dnowAllowed{-1};

/// Reads a cached answer, computing it first when it is not known yet.
template <typename F> bool utCachedAnswer(std::atomic<int32_t>& cache, F compute)
{
    int32_t answer = cache.load(std::memory_order_relaxed);
    if (answer < 0)
    {
        answer = compute() ? 1 : 0;
        cache.store(answer, std::memory_order_relaxed);
    }
    return answer != 0;
}

bool utCpu3dnowAllowed()
{
    return utCachedAnswer(
        the3dnowAllowed,
        [] { return UTcpuExtendedAllowed() && !utSwitchSet("QUILLON_DISABLE_3DNOW"); });
}

/// The feature set, -1 until the first detection.
std::atomic<int32_t> theFeatures{-1};

/// The feature bits of the registers under the switches.
int32_t utFeaturesOf(const ut_CpuidRegisters& r)
{
    int32_t features = 0;
    if (utBit(r.edx1, 23))
    {
        features |= UT_CPU_MMX;
        // AMD reports the MMX extensions in leaf 0x80000001; SSE brings them as well.
        if (UTcpuExtendedAllowed() && (utBit(r.edx81, 22) || utBit(r.edx1, 25)))
            features |= UT_CPU_XMMX;
        const bool sse = UTcpuSseAllowed();
        if (sse && utBit(r.edx1, 25))
            features |= UT_CPU_SSE;
        if (sse && utBit(r.edx1, 26))
            features |= UT_CPU_SSE2;
        if (utCpu3dnowAllowed() && utBit(r.edx81, 31))
            features |= UT_CPU_3DNOW;
        if (sse)
        {
            if (utBit(r.ecx1, 0))
                features |= UT_CPU_SSE3;
            if (utBit(r.ecx1, 9))
                features |= UT_CPU_SSSE3;
            if (utBit(r.ecx1, 19))
                features |= UT_CPU_SSE4_1;
            if (utBit(r.ecx1, 20))
                features |= UT_CPU_SSE4_2;
        }
        // The operating system's support of the wide registers is not tested.
        if (UTcpuAvxAllowed())
        {
            if (utBit(r.ecx1, 28))
                features |= UT_CPU_AVX;
            if (utBit(r.ebx7, 5))
                features |= UT_CPU_AVX2;
            if (utAllBits(r.ebx7, utMask({5, 16, 26, 27, 28})))
                features |= UT_CPU_AVX512KNL;
            if (utAllBits(r.ebx7, utMask({5, 16, 17, 28, 30, 31})))
                features |= UT_CPU_AVX512SKX;
        }
    }
    if (utBit(r.edx1, 15))
        features |= UT_CPU_CMOV;
    // fcmov needs the floating-point unit (bit 0) as well as cmov.
    if (utBit(r.edx1, 15) && utBit(r.edx1, 0))
        features |= UT_CPU_FPCMOV;
    features |= UT_CPU_HT;
    return features;
}
} // namespace

void UTdetectCpuFeatures(int32_t* kind, int32_t* features)
{
    int32_t detected = theFeatures.load(std::memory_order_relaxed);
    if (detected < 0)
    {
        detected = utFeaturesOf(utCpuid());
        theFeatures.store(detected, std::memory_order_relaxed);
    }
    if (kind)
        *kind = UT_CPU_AMD64;
    if (features)
        *features = detected;
}

void UTdetectCpuFeaturesWithOverrides(int32_t* kind, int32_t* features)
{
    int32_t detected;
    UTdetectCpuFeatures(kind, &detected);
    if (UT_EnvControl::getInt(ENV_QUILLON_DISABLE_MMX))
        detected &= ~(UT_CPU_MMX | UT_CPU_XMMX | UT_CPU_SSE);
    else if (UT_EnvControl::getInt(ENV_QUILLON_DISABLE_XMMX))
        detected &= ~(UT_CPU_XMMX | UT_CPU_SSE);
    else if (UT_EnvControl::getInt(ENV_QUILLON_DISABLE_SSE))
        detected &= ~UT_CPU_SSE;
    if (features)
        *features = detected;
}

const char* UTcpuFeatureName(int32_t bit)
{
    switch (bit)
    {
    case UT_CPU_MMX:
        return "mmx";
    case UT_CPU_XMMX:
        return "xmmx";
    case UT_CPU_SSE:
        return "sse";
    case UT_CPU_SSE2:
        return "sse2";
    case UT_CPU_CMOV:
        return "cmov";
    case UT_CPU_FPCMOV:
        return "fpcmov";
    case UT_CPU_HT:
        return "ht";
    case UT_CPU_3DNOW:
        return "3dnow";
    case UT_CPU_ALTIVEC:
        return "altivec";
    case UT_CPU_SSE3:
        return "sse3";
    case UT_CPU_SSSE3:
        return "ssse3";
    case UT_CPU_SSE4_1:
        return "sse4.1";
    case UT_CPU_SSE4_2:
        return "sse4.2";
    case UT_CPU_AVX:
        return "avx";
    case UT_CPU_AVX2:
        return "avx2";
    case UT_CPU_AVX512KNL:
        return "avx512knl";
    case UT_CPU_AVX512SKX:
        return "avx512skx";
    default:
        return nullptr;
    }
}

const char* UTcpuKindName(int32_t kind)
{
    switch (kind)
    {
    case UT_CPU_INTEL:
        return "Intel";
    case UT_CPU_ALPHA:
        return "Alpha";
    case UT_CPU_MIPS:
        return "MIPS";
    case UT_CPU_IA32:
        return "IA32";
    case UT_CPU_SPARC:
        return "Sparc";
    case UT_CPU_IA64:
        return "IA64";
    case UT_CPU_PPC64:
        return "PPC64";
    case UT_CPU_AMD64:
        return "AMD64";
    case UT_CPU_ARM64:
        return "ARM64";
    default:
        return "unknown";
    }
}

bool UTcpuExtendedAllowed()
{
    // The MMX switch is read first; when it forbids, the XMMX switch is not read at all.
    return utCachedAnswer(
        theExtendedAllowed,
        [] { return !utSwitchSet("QUILLON_DISABLE_MMX") && !utSwitchSet("QUILLON_DISABLE_XMMX"); });
}

bool UTcpuSseAllowed()
{
    return utCachedAnswer(
        theSseAllowed,
        [] { return UTcpuExtendedAllowed() && !utSwitchSet("QUILLON_DISABLE_SSE"); });
}

bool UTcpuAvxAllowed()
{
    return utCachedAnswer(
        theAvxAllowed,
        [] { return UTcpuExtendedAllowed() && !utSwitchSet("QUILLON_DISABLE_AVX"); });
}

bool UTcpuMeetsMinimum()
{
    return !UTcpuSseAllowed() || utBit(utCpuid().ecx1, 19);
}

/// The SIMD switch and the conventions that every SIMD kernel follows.
///
/// The kernels (UT_SimdArith.h and its siblings) have a 4-wide SSE form. Whether the processor
/// allows it is decided once, during start-up, before main; the kernels never test the switch
/// themselves. Every caller does, in a small wrapper:
///
///     if (UTsimdEnabled)
///         UTsimdFill(d, value, n);
///     else
///         for (int64_t i = 0; i < n; ++i) d[i] = value;
///
/// The plain loop computes the kernel's one-by-one formula for i = 0 .. n-1 in ascending order
/// and does nothing for n <= 0. Every kernel with a 4-wide form has that loop beside it as its
/// serial form (UTsimdAdd and UTsimdAddSerial), and UTsimdRun makes the choice in one call:
///
///     UTsimdRun(UTsimdAdd, UTsimdAddSerial, d, a, b, n);
///
/// Alignment shape of a kernel over 32-bit elements. When the phases (UTsimdPhase) of all its
/// arrays are equal: the first min(phase, n) elements one by one, then the n % 4 last elements
/// one by one from the last downwards, then the whole groups of four in ascending order with one
/// 4-wide operation each, on 16-byte-aligned data. When the phases differ: one plain ascending
/// loop. A count of 0 or less does nothing.
#pragma once

#include <cstdint>

/// True when the processor-specific (4-wide) kernels may run. 0 at load; the start-up probe
/// sets it when the processor has SSE2, and nothing sets it back. It is written only during
/// start-up and read without synchronisation afterwards.
extern bool UTsimdEnabled;

/// The start-up probe, run once by the library's start-up before main: sets UTsimdEnabled when
/// the processor features (UTdetectCpuFeatures, with its QUILLON_DISABLE_ switches) hold sse2.
/// Otherwise, while the flag is still 0 and QUILLON_VERBOSE_ERROR is set to a value that does
/// not begin with the digit 0 (the empty value included), prints
/// "Disabling SSE vector functions.\n" to standard error.
void UTsimdDetectSSE();

/// The number of 32-bit elements before p reaches a 16-byte boundary (0 to 3): ((-p) >> 2) & 3
/// on the address as an unsigned number. p must be aligned to 4 bytes.
inline int UTsimdPhase(const void* p)
{
    return int((-reinterpret_cast<uintptr_t>(p) >> 2) & 3);
}

/// The caller's wrapper: kernel(args...) when UTsimdEnabled is set, otherwise serial(args...),
/// the kernel's plain loop.
template <typename Kernel, typename Serial, typename... Args>
inline auto UTsimdRun(Kernel kernel, Serial serial, Args... args)
{
    return UTsimdEnabled ? kernel(args...) : serial(args...);
}

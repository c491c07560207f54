// The two LAPACKs the dense benchmarks compare with, opened by path at run time: both define the
// same symbols, so neither is linked, and each keeps its symbols apart from the other's.
#pragma once

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace denseBench
{
#ifdef QUILLON_REFERENCE_LAPACK
/// The reference LAPACK over the reference BLAS, or null when either does not open.
inline void* referenceLapackLibrary()
{
    // The reference BLAS goes first, so that LAPACK's libblas.so.3 is it and not the system's
    // choice (which may be OpenBLAS).
    static void* const library = dlopen(QUILLON_REFERENCE_BLAS, RTLD_NOW | RTLD_LOCAL)
                                     ? dlopen(QUILLON_REFERENCE_LAPACK, RTLD_NOW | RTLD_LOCAL)
                                     : nullptr;
    return library;
}
#endif

#ifdef QUILLON_OPENBLAS
/// OpenBLAS with its LAPACK, or null when it does not open.
inline void* openBlasLibrary()
{
    static void* const library = dlopen(QUILLON_OPENBLAS, RTLD_NOW | RTLD_LOCAL);
    return library;
}
#endif

/// OpenBLAS's control of its thread count; null in a LAPACK that has none.
using SetThreads = void (*)(int);

/// The functions a benchmark needs of one library, looked up once: Lapack is made from the
/// library's handle (null when it did not open).
#ifdef QUILLON_REFERENCE_LAPACK
template <typename Lapack> const Lapack& referenceLapack()
{
    static const Lapack lapack(referenceLapackLibrary());
    return lapack;
}
#endif

#ifdef QUILLON_OPENBLAS
template <typename Lapack> const Lapack& openBlas()
{
    static const Lapack lapack(openBlasLibrary());
    return lapack;
}
#endif

/// Whether the library has what the benchmark calls (the benchmark is skipped when not); it
/// then runs on the given number of threads where it can be told.
template <typename Lapack> bool ready(benchmark::State& state, const Lapack& lapack, int threads = 1)
{
    if (!lapack.usable())
    {
        state.SkipWithError("library not found");
        return false;
    }
    if (lapack.setThreads)
        lapack.setThreads(threads);
    return true;
}
} // namespace denseBench

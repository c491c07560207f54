// The two LAPACKs the dense benchmarks compare with, opened by path at run time: both define the
// same symbols, so neither is linked, and each keeps its symbols apart from the other's.
#pragma once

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
} // namespace denseBench

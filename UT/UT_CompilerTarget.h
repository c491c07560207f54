// Sections of a source file compiled for more processor features than the rest of the build,
// for kernels that run only once the processor is known to have them:
//
//     UT_TARGET_BEGIN("avx2")
//     void sumQuadsAVX2(...) { ... }      // every function here, lambdas included
//     UT_TARGET_END
//
// GCC takes its target pragma; clang ignores that pragma and takes an attribute applied to
// every function of the section instead.
#pragma once

#define UT_TARGET_PRAGMA(...) _Pragma(#__VA_ARGS__)

#if defined(__clang__)
#define UT_TARGET_BEGIN(features) \
    UT_TARGET_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define UT_TARGET_END UT_TARGET_PRAGMA(clang attribute pop)
#else
#define UT_TARGET_BEGIN(features) UT_TARGET_PRAGMA(GCC push_options) UT_TARGET_PRAGMA(GCC target(features))
#define UT_TARGET_END UT_TARGET_PRAGMA(GCC pop_options)
#endif

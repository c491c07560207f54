/*
 * Forwards allocation and release to one heap chosen at compile time; both functions test the same
 * macro, so a block returns to the allocator that made it.
 */
#include "UT_Allocate.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UT_ALLOCATE_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UT_ALLOCATE_FROM_MALLOC 1
#endif
#endif

#if UT_ALLOCATE_FROM_MALLOC
#include <cstdlib>
#else
#include <tbb/scalable_allocator.h>
#endif

void* UTallocate(size_t n) noexcept
{
#if UT_ALLOCATE_FROM_MALLOC
    // malloc(0) may return null, which callers would read as out of memory, so n = 0 asks for 1
    // byte.
    return std::malloc(n ? n : 1);
#else
    return scalable_malloc(n ? n : 1);
#endif
}

void UTdeallocate(void* block) noexcept
{
#if UT_ALLOCATE_FROM_MALLOC
    std::free(block);
#else
    scalable_free(block);
#endif
}

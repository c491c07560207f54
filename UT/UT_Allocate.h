/// UTallocate and UTdeallocate: blocks from the scalable allocator.
///
/// Objects that are created and destroyed singly and often (the entries of option dictionaries)
/// take their blocks from here instead of the runtime heap: the scalable allocator serves small
/// blocks from per-thread pools, so allocation and release cost a few loads and stores.
///
///     void* block = UTallocate(48);
///     ...
///     UTdeallocate(block);
///
/// Builds under a sanitizer take the blocks from malloc instead, so that the sanitizer sees
/// every block and its lifetime.
#pragma once

#include <cstddef>

/// A block of n bytes (n = 0 gives a unique block), aligned for every fundamental type; null
/// when memory runs out.
void* UTallocate(size_t n) noexcept;

/// Gives back a block from UTallocate; null does nothing.
void UTdeallocate(void* block) noexcept;

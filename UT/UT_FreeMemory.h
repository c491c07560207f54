/// UTfreeMemory: gives heap blocks back.
///
/// Text and containers change owner as blocks of the runtime library's heap (malloc, calloc,
/// realloc); whoever ends up owning such a block gives it back through this one function.
///
///     char* text = static_cast<char*>(malloc(n));
///     ...
///     UTfreeMemory(text);
#pragma once

/// Gives a block obtained from malloc, calloc or realloc back to the heap (free).
/// A null pointer does nothing.
void UTfreeMemory(void* block) noexcept;

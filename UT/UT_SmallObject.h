/// UT_SmallObject: the allocation operators of a family of small, polymorphic objects.
///
/// A class derives from UT_SmallObject<itself, ...> to have its objects, and those of every
/// class derived from it, allocated singly through UTallocate (the scalable allocator) rather
/// than the runtime heap:
///
///     class UT_OptionEntry
///         : public UT_SmallObject<UT_OptionEntry, 1, 1024, 1, 128, UT_SmallObjectDefaultSuperClass>
///     { ... };
///     UT_OptionEntry* entry = new UT_OptionEntryImpl<double, 2>(0.5);   // from UTallocate
///
/// The numeric arguments describe the pool such a family would be served from (thread safety,
/// chunk size, alignment, largest object); the scalable allocator pools small blocks itself,
/// so no pool of our own stands behind them and they only name the family's intent.
#pragma once

#include "UT_Allocate.h"

#include <cstddef>
#include <new>

/// The default root of a UT_SmallObject family: nothing.
class UT_SmallObjectDefaultSuperClass
{
};

template <typename CLASS, int THREADSAFE, int CHUNKSIZE, int ALIGNMENT, int MAXSIZE,
          typename SUPER = UT_SmallObjectDefaultSuperClass>
class UT_SmallObject : public SUPER
{
public:
    static void* operator new(size_t n)
    {
        if (void* block = UTallocate(n))
            return block;
        throw std::bad_alloc();
    }
    static void operator delete(void* block) noexcept { UTdeallocate(block); }

    /// Construction in storage the caller provides (hidden by the forms above otherwise).
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

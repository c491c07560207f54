/// The binding to the optional task-scheduler companion library.
///
/// The companion library "libTBBPROXY.so" offers task-arena and allocator-control entry points.
/// UT_TBBProxy binds to it on first use and puts a local fallback in place of every entry point
/// it cannot find, so that everything keeps working without it; each missing entry point is
/// reported once on standard error:
///
///     UT_TBBProxy: WARNING: Failed to bind to TBB - TBBPROXY_CreateTaskArena()
///
/// The memory caches use the allocation command to make the scalable allocator give its cached
/// memory back after a reduction:
///
///     UTreleaseAllocatorMemory();      // the companion's command 0, or 4 (no effect) without it
///
/// This is not the task scheduler's own malloc replacement, which can only be loaded with the
/// program.
#pragma once

class UT_TBBProxy
{
public:
    using CreateTaskArena = void* (*)(int maxConcurrency);
    using DestroyTaskArena = void (*)(void* arena);
    using ArenaFunction = int (*)(void* data);
    using TaskArenaExecute = int (*)(void* arena, ArenaFunction function, void* data);
    using ScalableAllocationCommand = int (*)(int command, void* parameter);
    using InitializeTaskArena = void (*)(void* arena);

    /// Loads the companion library when the task scheduler is recent enough for it (interface
    /// version 7001 or later) and binds the five entry points, warning for each one it falls back.
    UT_TBBProxy();

    UT_TBBProxy(const UT_TBBProxy&) = delete;
    UT_TBBProxy& operator=(const UT_TBBProxy&) = delete;

    /// Whether the companion library was loaded (some entry points may still be fallbacks).
    bool isLoaded() const { return myLibrary != nullptr; }

    /// The entry points, in the library's order. Fallbacks: no arena (null); nothing;
    /// function(data) called directly; 4 (no effect); nothing.
    CreateTaskArena createTaskArena;
    DestroyTaskArena destroyTaskArena;
    TaskArenaExecute taskArenaExecute;
    ScalableAllocationCommand scalableAllocationCommand;
    InitializeTaskArena initializeTaskArena;

private:
    void* myLibrary = nullptr;
};

/// The process-wide binding, made on first use.
UT_TBBProxy* UTtbbProxy();

/// The allocator's command 0, which releases all its cached buffers; returns its result.
int UTreleaseAllocatorMemory();

/// Sequential thread indices and the record of the main thread.
///
/// Every thread that asks gets a small index of its own: 1 for the first thread that asks, then
/// 2, 3, ... in the order of first use, never reused while the process lives. Per-thread tables
/// (UT_PerThreadTable.h) are addressed by it, so the first 32 threads find their slots without a
/// lookup.
///
///     int32_t me = UTgetThreadIndex();         // 1 or more; assigned on the first call
///     if (UTgetMainThreadIndex() == me) ...    // the first thread that asked for the main thread
///
/// The index lives in a thread-local slot that the loader provides with every thread, so no
/// start-up step is needed before the first call.
#pragma once

#include <cstdint>

/// The calling thread's index, 0 until the thread first asks. Initial-exec storage keeps the
/// read to one instruction; the library is always loaded with the program.
extern constinit thread_local int32_t theUTthreadIndex __attribute__((tls_model("initial-exec")));

/// Hands the calling thread the next index and stores it in its slot. Out of line: runs once
/// per thread.
int32_t UTassignThreadIndex();

/// The calling thread's index (1 or more), assigned on its first call.
inline int32_t UTgetThreadIndex()
{
    const int32_t index = theUTthreadIndex;
    return index >= 1 ? index : UTassignThreadIndex();
}

/// The operating-system thread id of the main thread. The first thread that asks for the main
/// thread (here, through UTgetMainThreadIndex, or by creating a library thread) is recorded as
/// the main thread; the record never changes afterwards.
int32_t UTgetMainThreadId();

/// The thread index of the main thread, recording the caller as the main thread when no thread
/// has been recorded yet.
int32_t UTgetMainThreadIndex();

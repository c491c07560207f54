/// The operating-system id of the calling thread.
///
/// Locks record their holder by this id, so it is read on every lock. The kernel's thread id is
/// fetched once per thread and cached in thread-local storage; a forked child forgets the cached
/// id of its parent thread.
///
///     if (owner == UTgetCurrentThreadId()) ...
#pragma once

#include <cstdint>

/// The calling thread's cached id, 0 until the thread first asks. Initial-exec storage keeps the
/// read to one instruction; the library is always loaded with the program.
extern thread_local int32_t theUTcurrentThreadId __attribute__((tls_model("initial-exec")));

/// Fetches the calling thread's id from the kernel and caches it. Out of line: runs once per thread.
int32_t UTfetchCurrentThreadId();

/// The operating-system id of the calling thread (never 0).
inline int32_t UTgetCurrentThreadId()
{
    const int32_t id = theUTcurrentThreadId;
    return id ? id : UTfetchCurrentThreadId();
}

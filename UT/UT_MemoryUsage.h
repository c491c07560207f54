/// How much memory the process uses.
///
///     uint64_t now = UTgetMemoryUsage();         // bytes in use now
///     uint64_t most = UTgetPeakMemoryUsage();    // the most the process has used
///
/// Linux: the memory use is the process's committed private memory, its private (anonymous)
/// pages in memory from /proc/self/statm (resident less shared) plus its swapped-out pages
/// (VmSwap of /proc/self/status). The peak is the high-water mark of the resident set (VmHWM
/// of /proc/self/status), the nearest peak the system keeps. Both are 0 when they cannot be
/// read.
#pragma once

#include <cstdint>

/// The process's memory use in bytes, 0 when it cannot be had.
uint64_t UTgetMemoryUsage();

/// The process's peak memory use in bytes, 0 when it cannot be had.
uint64_t UTgetPeakMemoryUsage();

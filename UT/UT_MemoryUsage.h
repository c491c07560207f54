/// How much memory the process uses.
///
///     uint64_t now = UTgetMemoryUsage();         // bytes in use now
///     uint64_t most = UTgetPeakMemoryUsage();    // the most the process has used
///
/// Linux: the resident set of the process (VmRSS) and its high-water mark (VmHWM), read from
/// /proc/self/status. Both are 0 when they cannot be read.
#pragma once

#include <cstdint>

/// The process's memory use in bytes, 0 when it cannot be had.
uint64_t UTgetMemoryUsage();

/// The process's peak memory use in bytes, 0 when it cannot be had.
uint64_t UTgetPeakMemoryUsage();

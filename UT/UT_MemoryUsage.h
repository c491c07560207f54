/// How much memory the process uses.
///
///     uint64_t now = UTgetMemoryUsage();         // bytes in use now
///     uint64_t most = UTgetPeakMemoryUsage();    // the most the process has used
///     UTprintMemoryUsage(std::cerr, false);      // "Memory:  1.50 MB of 3.00 MB arena size. VM Size: 1.20 GB"
///
/// Linux: the memory use is the process's committed private memory, its private (anonymous)
/// pages in memory from /proc/self/statm (resident less shared) plus its swapped-out pages
/// (VmSwap of /proc/self/status). The peak is the high-water mark of the resident set (VmHWM
/// of /proc/self/status), the nearest peak the system keeps, and the virtual address space in
/// use is VmSize of /proc/self/status. Each is 0 when it cannot be read.
#pragma once

#include <cstdint>
#include <iosfwd>

class UT_TextBuffer;

/// The process's memory use in bytes, 0 when it cannot be had.
uint64_t UTgetMemoryUsage();

/// The process's peak memory use in bytes, 0 when it cannot be had.
uint64_t UTgetPeakMemoryUsage();

/// The virtual address space the process has in use, in bytes; 0 when it cannot be had.
uint64_t UTgetVirtualMemoryUsage();

/// Writes the memory line of the process and a newline.
void UTprintMemoryUsage(std::ostream& os, bool exactBytes);

/// Replaces the buffer's text with the memory line of the process (no newline).
void UTmemoryUsageText(UT_TextBuffer& out, bool exactBytes);

/// Replaces the buffer's text with the memory line of these figures: "Memory:  <current>",
/// " of <peak> arena size" only when peak differs from current, then ". VM Size: <virtual>".
/// Exact bytes write "<n> bytes", otherwise the sized form of UTmemorySizeText ("1.50 MB").
void UTmemoryUsageText(UT_TextBuffer& out, uint64_t current, uint64_t peak, uint64_t virtualSize,
                       bool exactBytes);

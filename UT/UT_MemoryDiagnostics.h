/// Memory diagnostics and the element fill.
///
///     UTdumpCrtHeap();                   // the runtime heap's status line, on standard output
///     UTprintHeapTotals(std::cerr);      // "CRT Heap:" with the bytes in use
///     UTdumpMemoryMap(&someVariable);    // the address space up to 0x7FFF0000
///     UTfillElements(pixels, &rgb, 3, count);
///
/// The heap figures come from the C library's allocator statistics (mallinfo2), which give
/// totals but no walk block by block: the dumps print what the statistics hold. The memory map
/// is read from /proc/self/maps, each region classed as Windows classes address space:
///  - state: MEM_COMMIT for a mapping with any access, MEM_RESERVE for one without access
///    (guard areas, reserved ranges), MEM_FREE for the gaps between mappings;
///  - type: MEM_IMAGE for the mappings of executable files (every mapping of a file that is
///    mapped executable somewhere, and the kernel's [vdso]), MEM_MAPPED for other file
///    mappings, MEM_PRIVATE for anonymous memory (heap, stacks, [vvar] included).
/// On this platform most of a process's mappings lie above 0x7FFF0000, where the map ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

/// Prints the runtime heap's status with printf: "OK - empty heap\n" when the allocator holds
/// no memory, else "OK - end of heap. %4.4zX used bytes in %zu entries\n" with the bytes in
/// use (small blocks and mapped blocks) and the number of blocks the allocator counts (its free
/// chunks and its mapped blocks).
void UTdumpCrtHeap();

/// Writes "CRT Heap:\n", "-> Allocated:     " the bytes in use " bytes\n", "-> Num Allocated: "
/// the number of blocks the allocator counts as allocated by themselves (its mapped blocks)
/// "\n", and "-> Total:         " the bytes in use again " bytes\n". Returns the stream.
std::ostream& UTprintHeapTotals(std::ostream& stream);

/// Prints the map of the address space with printf from the region holding address up to
/// 0x7FFF0000, runs of regions with equal state and type merged: "Dumping memory %p - %p\n",
/// one line per run ("%zX - %zX " first and last byte, the state word and for committed and
/// reserved runs the type word), then "\nMax Region Size: %zu (%zx) bytes\n" with the largest
/// free run. "Can't query %p\n" when the address lies outside the process's address space.
void UTdumpMemoryMap(const void* address);

/// Writes count copies of the elementSize bytes at element one after another at destination.
/// Every copy equals the element as it was before the call, also when the element lies inside
/// the destination. Nothing for a count of 0 or less or an element size of 0.
void UTfillElements(void* destination, const void* element, size_t elementSize, int64_t count);

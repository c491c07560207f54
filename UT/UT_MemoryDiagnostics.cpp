/*
 * Reports on the process's heap and address space, and fills memory with copies of an element. The
 * two heap reports each take one snapshot of the allocator statistics and print from it. The map
 * dump first turns the whole address space into a list of adjoining regions, then walks it from
 * the region holding the address, merging equal neighbours into runs. The fill picks its method by
 * element size: a byte fill, a word loop for 2, 4 and 8 bytes, or copying in doubling steps.
 */
#include "UT_MemoryDiagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
/// The memory map ends here: 2 GiB less 64 KiB.
constexpr uintptr_t theMapEnd = 0x7FFF0000u;
/// The end of the user address space on x86-64 (47-bit addresses).
constexpr uintptr_t theAddressSpaceEnd = uintptr_t(1) << 47;

enum utRegionState
{
    UT_MEM_COMMIT,
    UT_MEM_RESERVE,
    UT_MEM_FREE,
};

enum utRegionType
{
    UT_MEM_NONE,
    UT_MEM_PRIVATE,
    UT_MEM_MAPPED,
    UT_MEM_IMAGE,
};

// The half-open range [base, base + size). Free regions carry UT_MEM_NONE and mappings one of the
// other types.
struct utRegion
{
    uintptr_t base;
    uintptr_t size;
    utRegionState state;
    utRegionType type;
};

/// The process's mappings in address order, classed, with the gaps between them (and below
/// the first and above the last, up to the end of the address space) as free regions.
std::vector<utRegion> utReadRegions()
{
    struct Mapping
    {
        uintptr_t start, end;
        bool access, executable;
        std::string path;
    };
    std::vector<Mapping> mappings;
    // Must be complete before any mapping is classed: a library's read-only mapping can precede
    // its executable one and still has to count as image.
    std::set<std::string> executableFiles;
    if (FILE* maps = std::fopen("/proc/self/maps", "r"))
    {
        char line[4096 + 128];
        while (std::fgets(line, sizeof(line), maps))
        {
            unsigned long start = 0, end = 0;
            char perms[8] = {};
            int pathAt = 0;
            // The result counts only start, end and perms; suppressed fields and %n add nothing.
            // For an anonymous mapping nothing follows the skipped blanks, so the path comes out
            // empty.
            if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3)
                continue;
            // [vsyscall] lies in the kernel's half, outside the process's address space.
            if (end > theAddressSpaceEnd)
                continue;
            std::string path = pathAt > 0 ? line + pathAt : "";
            while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
                path.pop_back();
            const bool access = perms[0] == 'r' || perms[1] == 'w' || perms[2] == 'x';
            const bool executable = perms[2] == 'x';
            if (executable && !path.empty() && path[0] == '/')
                executableFiles.insert(path);
            mappings.push_back({start, end, access, executable, path});
        }
        std::fclose(maps);
    }

    std::vector<utRegion> regions;
    uintptr_t next = 0;
    for (const Mapping& m : mappings)
    {
        // A mapping ending at 0x3000 followed by one starting at 0x5000 gives a free region with
        // base 0x3000 and size 0x2000.
        if (m.start > next)
            regions.push_back({next, m.start - next, UT_MEM_FREE, UT_MEM_NONE});
        utRegionType type = UT_MEM_PRIVATE;
        if (!m.path.empty() && m.path[0] == '/')
            type = executableFiles.count(m.path) ? UT_MEM_IMAGE : UT_MEM_MAPPED;
        else if (m.path == "[vdso]")
            type = UT_MEM_IMAGE;
        regions.push_back({m.start, m.end - m.start, m.access ? UT_MEM_COMMIT : UT_MEM_RESERVE,
                           type});
        next = m.end;
    }
    // If the maps file cannot be opened, next is still 0 and the whole address space becomes one
    // free region.
    if (next < theAddressSpaceEnd)
        regions.push_back({next, theAddressSpaceEnd - next, UT_MEM_FREE, UT_MEM_NONE});
    return regions;
}

const char* utStateWord(utRegionState state)
{
    switch (state)
    {
    case UT_MEM_COMMIT: return "MEM_COMMIT ";
    case UT_MEM_RESERVE: return "MEM_RESERVE ";
    case UT_MEM_FREE: return "MEM_FREE ";
    }
    return "UNKNOWN ";
}

const char* utTypeWord(utRegionType type)
{
    switch (type)
    {
    case UT_MEM_PRIVATE: return "MEM_PRIVATE ";
    case UT_MEM_MAPPED: return "MEM_MAPPED ";
    case UT_MEM_IMAGE: return "MEM_IMAGE ";
    case UT_MEM_NONE: break;
    }
    return "UNKNOWN ";
}

void utPrintRun(const utRegion& run)
{
    // The end shown is the last byte inside: base 0x1000 with size 0x2000 prints as 1000 - 2FFF.
    std::printf("%zX - %zX ", static_cast<size_t>(run.base),
                static_cast<size_t>(run.base + run.size - 1));
    std::fputs(utStateWord(run.state), stdout);
    if (run.state != UT_MEM_FREE)
        std::fputs(utTypeWord(run.type), stdout);
}

/// Bytes in use: small blocks and mapped blocks.
size_t utBytesInUse(const struct mallinfo2& info)
{
    return info.uordblks + info.hblkhd;
}

/// Fills by doubling: the first copy is in place, each step copies what is written so far.
void utFillByDoubling(unsigned char* out, size_t total, size_t elementSize)
{
    // done stays a multiple of elementSize until the last step, and step never exceeds done, so
    // source and target cannot overlap. With elementSize 3 and total 15, done goes 3, 6, 12, 15.
    size_t done = elementSize;
    while (done < total)
    {
        const size_t step = std::min(done, total - done);
        std::memcpy(out + done, out, step);
        done += step;
    }
}

// Copying through memcpy lets destination and element have any alignment.
template <typename T>
void utFillWords(void* destination, const void* element, int64_t count)
{
    T value;
    std::memcpy(&value, element, sizeof(T));
    auto* out = static_cast<unsigned char*>(destination);
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(out + i * sizeof(T), &value, sizeof(T));
}
} // namespace

void UTdumpCrtHeap()
{
    const struct mallinfo2 info = mallinfo2();
    if (info.arena == 0 && info.hblks == 0)
    {
        std::fputs("OK - empty heap\n", stdout);
        return;
    }
    // The precision pads small figures to four hex digits: 31 bytes print as 001F.
    std::printf("OK - end of heap. %4.4zX used bytes in %zu entries\n", utBytesInUse(info),
                static_cast<size_t>(info.ordblks + info.smblks + info.hblks));
}

std::ostream& UTprintHeapTotals(std::ostream& stream)
{
    const struct mallinfo2 info = mallinfo2();
    const size_t bytes = utBytesInUse(info);
    stream << "CRT Heap:\n"
           << "-> Allocated:     " << bytes << " bytes\n"
           << "-> Num Allocated: " << info.hblks << "\n"
           << "-> Total:         " << bytes << " bytes\n";
    return stream;
}

void UTdumpMemoryMap(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const std::vector<utRegion> regions = utReadRegions();
    auto first = std::find_if(regions.begin(), regions.end(), [at](const utRegion& r) {
        // The first test keeps the unsigned subtraction from wrapping.
        return at >= r.base && at - r.base < r.size;
    });
    if (first == regions.end())
    {
        std::printf("Can't query %p\n", address);
        return;
    }
    std::printf("Dumping memory %p - %p\n", reinterpret_cast<void*>(first->base),
                reinterpret_cast<void*>(theMapEnd));

    utRegion run = *first;
    uintptr_t largestFree = 0;
    auto close = [&](const utRegion& done) {
        if (done.state == UT_MEM_FREE)
            largestFree = std::max(largestFree, done.size);
    };
    // Only a region's base is tested, so one that starts below theMapEnd counts with its full
    // size. If the first region already lies above it, that region alone is printed.
    for (auto r = first + 1; r != regions.end() && r->base < theMapEnd; ++r)
    {
        // Adding sizes is enough because the regions adjoin: 0x1000 bytes at 0x4000 and 0x2000 at
        // 0x5000 become 0x3000 at 0x4000.
        if (r->state == run.state && r->type == run.type)
        {
            run.size += r->size;
            continue;
        }
        utPrintRun(run);
        std::fputc('\n', stdout);
        close(run);
        run = *r;
    }
    // The loop prints a run only when a different one follows, so the last is still pending here.
    // The next printf's leading newline ends its line.
    utPrintRun(run);
    close(run);
    std::printf("\nMax Region Size: %zu (%zx) bytes\n", static_cast<size_t>(largestFree),
                static_cast<size_t>(largestFree));
}

void UTfillElements(void* destination, const void* element, size_t elementSize, int64_t count)
{
    // A negative count must stop here, since the conversions to size_t below would make it huge.
    if (count <= 0 || elementSize == 0)
        return;
    switch (elementSize)
    {
    case 1: std::memset(destination, *static_cast<const unsigned char*>(element), count); return;
    // The value is read before the first store, so an element inside the destination is safe.
    case 2: utFillWords<uint16_t>(destination, element, count); return;
    case 4: utFillWords<uint32_t>(destination, element, count); return;
    case 8: utFillWords<uint64_t>(destination, element, count); return;
    default: break;
    }
    auto* out = static_cast<unsigned char*>(destination);
    const size_t total = elementSize * static_cast<size_t>(count);
    // The element is moved to the first position before anything else is written (memmove:
    // it may overlap that position); the doubling then copies only from what is written.
    std::memmove(out, element, elementSize);
    // For a count of 1 total equals elementSize, and nothing more is copied.
    utFillByDoubling(out, total, elementSize);
}

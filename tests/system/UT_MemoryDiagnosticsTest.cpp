/*
 * Checks the element fill and the text reports on memory regions and the heap. The fill tests
 * compare whole buffers, including the bytes around the destination and a source that lies within
 * it. The report tests pass a dump function to captureStdout and match the text it prints, exactly
 * where the test controls the memory and loosely where the process decides. Blocks and mappings
 * made by a test must stay alive until the report about them has been taken.
 */
#include "UT/UT_MemoryDiagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

TEST(UT_MemoryDiagnostics, FillRepeatsTheElementForEverySize)
{
    for (size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 100})
    {
        for (int64_t count : {0, 1, 2, 5, 33})
        {
            std::vector<uint8_t> element(size);
            // The element bytes run from 0x10 up to at most 0x10 + 99 = 0x73, so they never equal
            // the 0xEE guard value and a stray write shows up.
            for (size_t i = 0; i < size; ++i)
                element[i] = static_cast<uint8_t>(0x10 + i);
            // One byte of offset makes the destination unaligned on every other pass.
            for (size_t offset : {0, 1})
            {
                // Eight guard bytes follow the filled area, and with offset 1 one more precedes
                // it. For a count of 0 the whole buffer is guard and must stay untouched.
                std::vector<uint8_t> buffer(offset + size * static_cast<size_t>(count) + 8, 0xEE);
                UTfillElements(buffer.data() + offset, element.data(), size, count);
                for (int64_t c = 0; c < count; ++c)
                    EXPECT_EQ(std::memcmp(buffer.data() + offset + c * size, element.data(), size), 0)
                        << "size " << size << " copy " << c;
                for (size_t i = offset + size * static_cast<size_t>(count); i < buffer.size(); ++i)
                    EXPECT_EQ(buffer[i], 0xEE) << "written past the end, size " << size;
                if (offset)
                {
                    EXPECT_EQ(buffer[0], 0xEE) << "written before the start";
                }
            }
        }
    }

    // Size 3 times 5 on an aligned destination: 15 bytes repeating the element.
    alignas(4) uint8_t out[16] = {};
    const uint8_t rgb[3] = {1, 2, 3};
    UTfillElements(out, rgb, 3, 5);
    // The sixteenth byte keeps its zero, which shows that a fill working in wider units still
    // stops after 15 bytes.
    const uint8_t expected[16] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);
}

TEST(UT_MemoryDiagnostics, AnElementInsideTheDestinationIsCopiedFirst)
{
    for (size_t size : {1, 2, 3, 4, 6, 8, 12, 16, 20})
    {
        const int64_t count = 6;
        // The first, a middle and the last of the six places, so the source is overwritten at
        // different moments of the fill.
        for (int64_t at : {0, 2, 5})
        {
            std::vector<uint8_t> buffer(size * count);
            for (size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = static_cast<uint8_t>(i + 1);
            // Kept apart because the fill writes over its own source. For size 4 at place 2 the
            // source is bytes 8 to 11, holding 9, 10, 11, 12, and all six copies must read the
            // same.
            const std::vector<uint8_t> element(buffer.begin() + at * size,
                                               buffer.begin() + (at + 1) * size);
            UTfillElements(buffer.data(), buffer.data() + at * size, size, count);
            for (int64_t c = 0; c < count; ++c)
                EXPECT_EQ(std::memcmp(buffer.data() + c * size, element.data(), size), 0)
                    << "size " << size << " element at " << at << " copy " << c;
        }
    }
}

namespace
{
std::string captureStdout(void (*dump)(const void*), const void* address)
{
    testing::internal::CaptureStdout();
    dump(address);
    // Pushes out what stdio still buffers, so that the captured text is complete.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(UT_MemoryDiagnostics, MapMergesLikeRegionsBelowTheEnd)
{
    // Four pages at a fixed low address: three accessible ones with different protections
    // make one committed private run, the inaccessible fourth a reserved one.
    const long page = sysconf(_SC_PAGESIZE);
    void* wanted = reinterpret_cast<void*>(uintptr_t(0x20000000));
    void* block = mmap(wanted, 4 * page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // One comparison covers both a failed call and a mapping placed elsewhere.
    if (block != wanted)
        GTEST_SKIP() << "the address 0x20000000 is taken in this process";
    auto* bytes = static_cast<char*>(block);
    // Page 1 becomes read-only and page 3 inaccessible, while pages 0 and 2 stay writable. The
    // first three therefore differ in protection but must still be reported as one run.
    ASSERT_EQ(mprotect(bytes + page, page, PROT_READ), 0);
    ASSERT_EQ(mprotect(bytes + 3 * page, page, PROT_NONE), 0);

    // The address is 10 bytes into the first page, yet the report has to begin at the start of the
    // block.
    const std::string map = captureStdout(UTdumpMemoryMap, bytes + 10);
    munmap(block, 4 * page);

    char head[160];
    // With 4096-byte pages the committed run is 20000000 - 20002FFF and the reserved one 20003000
    // - 20003FFF; the printed ends are inclusive, hence the minus one.
    std::snprintf(head, sizeof(head),
                  "Dumping memory %p - %p\n20000000 - %zX MEM_COMMIT MEM_PRIVATE \n%zX - %zX "
                  "MEM_RESERVE MEM_PRIVATE \n",
                  block, reinterpret_cast<void*>(uintptr_t(0x7FFF0000)),
                  size_t(0x20000000 + 3 * page - 1), size_t(0x20000000 + 3 * page),
                  size_t(0x20000000 + 4 * page - 1));
    // Only the beginning is compared, since what follows the block depends on the process.
    EXPECT_EQ(map.substr(0, std::strlen(head)), head) << map;
    const size_t last = map.rfind("\nMax Region Size: ");
    ASSERT_NE(last, std::string::npos) << map;
    size_t decimal = 0, hex = 0;
    ASSERT_EQ(std::sscanf(map.c_str() + last, "\nMax Region Size: %zu (%zx) bytes\n", &decimal, &hex), 2);
    EXPECT_EQ(decimal, hex);
    EXPECT_GT(decimal, 0u) << "the free space after the pages";
}

TEST(UT_MemoryDiagnostics, MapFromAboveTheEndShowsOneRun)
{
    int local = 0;
    const std::string map = captureStdout(UTdumpMemoryMap, &local);
    // The stack lies far above 0x7FFF0000: the header, its own run and no free run.
    char head[64];
    std::snprintf(head, sizeof(head), " - %p\n", reinterpret_cast<void*>(uintptr_t(0x7FFF0000)));
    EXPECT_NE(map.find(head), std::string::npos) << map;
    EXPECT_NE(map.find("MEM_COMMIT MEM_PRIVATE \nMax Region Size: 0 (0) bytes\n"), std::string::npos)
        << map;
    // Three line ends: the header, the single run and the maximum size.
    EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 3) << map;

    EXPECT_EQ(captureStdout(UTdumpMemoryMap, reinterpret_cast<void*>(uintptr_t(1) << 60)),
              "Can't query 0x1000000000000000\n");
}

TEST(UT_MemoryDiagnostics, HeapFiguresFromTheAllocator)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(new char[1000]);
    std::ostringstream totals;
    EXPECT_EQ(&UTprintHeapTotals(totals), &totals);
    size_t allocated = 0, count = 0, total = 0;
    ASSERT_EQ(std::sscanf(totals.str().c_str(),
                          "CRT Heap:\n-> Allocated:     %zu bytes\n-> Num Allocated: %zu\n"
                          "-> Total:         %zu bytes\n",
                          &allocated, &count, &total),
              3)
        << totals.str();
    EXPECT_EQ(allocated, total);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The 64 blocks are still allocated, so at least 64000 bytes must be counted. The check is
    // left out where a sanitizer replaces the allocator.
    EXPECT_GE(allocated, 64u * 1000u);
#endif

    // The lambda adapts a function without parameters to the signature captureStdout takes; the
    // address is unused.
    const std::string heap = captureStdout([](const void*) { UTdumpCrtHeap(); }, nullptr);
    EXPECT_EQ(heap.rfind("OK - ", 0), 0u) << heap;
    for (char* block : blocks)
        delete[] block;
}

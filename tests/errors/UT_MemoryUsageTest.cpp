// Tests of the memory figures and the memory line: the line's forms with given figures, and
// the process's own figures against /proc/self/status.

#include <UT/UT_MemoryUsage.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
constexpr uint64_t MiB = 1024 * 1024;

TEST(UT_MemoryUsage, LineForms)
{
    struct Case
    {
        uint64_t current, peak, virtualSize;
        bool exact;
        const char* line;
    };
    const Case cases[] = {
        // Equal current and peak hide the arena piece.
        {1536, 1536, 3 * MiB, true, "Memory:  1536 bytes. VM Size: 3145728 bytes"},
        {1536, 1536, 3 * MiB, false, "Memory:  1.50 KB. VM Size: 3.00 MB"},
        {MiB, 2 * MiB, 5ull << 30, true,
         "Memory:  1048576 bytes of 2097152 bytes arena size. VM Size: 5368709120 bytes"},
        {MiB, 2 * MiB, 5ull << 30, false, "Memory:  1.00 MB of 2.00 MB arena size. VM Size: 5.00 GB"},
        // Figures that cannot be had are 0.
        {0, 0, 0, true, "Memory:  0 bytes. VM Size: 0 bytes"},
        {0, 0, 4096, false, "Memory:  0.00 KB. VM Size: 4.00 KB"},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer out;
        out.append("old text", 8); // replaced, not appended to
        UTmemoryUsageText(out, c.current, c.peak, c.virtualSize, c.exact);
        EXPECT_STREQ(out.c_str(), c.line);
    }
}

/// A "Name:  N kB" figure of /proc/self/status in bytes.
uint64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoull(line.substr(prefix.size())) * 1024;
    return 0;
}

TEST(UT_MemoryUsage, FiguresAgreeWithTheSystem)
{
    // Touch 32 MiB of private memory so the figures are well above noise.
    const size_t size = 32 * MiB;
    char* block = new char[size];
    std::memset(block, 1, size);

    const uint64_t anon = statusBytes("RssAnon") + statusBytes("VmSwap");
    const uint64_t current = UTgetMemoryUsage();
    EXPECT_GE(current, size);
    // Private resident pages of statm are anonymous plus private file pages: near RssAnon.
    EXPECT_GE(current + 8 * MiB, anon);
    EXPECT_LE(current, anon + 64 * MiB);
    // The high-water mark only grows, so it lies between the readings before and after.
    const uint64_t peakBefore = statusBytes("VmHWM");
    const uint64_t peak = UTgetPeakMemoryUsage();
    EXPECT_LE(peakBefore, peak);
    EXPECT_LE(peak, statusBytes("VmHWM"));
    EXPECT_GE(peak, size);
    const uint64_t vm = statusBytes("VmSize");
    EXPECT_GE(UTgetVirtualMemoryUsage() + 8 * MiB, vm);
    EXPECT_LE(UTgetVirtualMemoryUsage(), vm + 8 * MiB);
    EXPECT_GE(UTgetVirtualMemoryUsage(), current);

    // The process's own line: exact figures, printed with a newline, text without one.
    UT_TextBuffer text;
    UTmemoryUsageText(text, true);
    unsigned long long a = 0, b = 0, c = 0;
    const bool arena = std::sscanf(text.c_str(), "Memory:  %llu bytes of %llu bytes arena size. VM Size: %llu bytes",
                                   &a, &b, &c) == 3;
    EXPECT_TRUE(arena || std::sscanf(text.c_str(), "Memory:  %llu bytes. VM Size: %llu bytes", &a, &c) == 2)
        << text.c_str();
    EXPECT_GE(a, size);
    EXPECT_GE(c, a);
    EXPECT_EQ(std::strchr(text.c_str(), '\n'), nullptr);

    std::ostringstream os;
    UTprintMemoryUsage(os, false);
    const std::string line = os.str();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.rfind("Memory:  ", 0), 0u);
    EXPECT_NE(line.find(". VM Size: "), std::string::npos);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    delete[] block;
}
} // namespace

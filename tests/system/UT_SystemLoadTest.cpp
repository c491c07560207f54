// The load sampler: its rules on counters written by the test (in a fresh process, where the
// first sample starts the series), and its figures against /proc/meminfo and /proc/stat.
#include "ChildRun.h"
#include "TestFolder.h"

#include <UT/UT_SystemLoad.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
/// A stat text of two processors with the given busy and idle ticks each, under its aggregate.
std::string statText(uint64_t busy0, uint64_t idle0, uint64_t busy1, uint64_t idle1)
{
    // Busy time is spread over user, system and steal; idle over idle and iowait.
    auto line = [](const std::string& name, uint64_t busy, uint64_t idle) {
        return name + " " + std::to_string(busy - busy / 2 - 1) + " 0 " + std::to_string(busy / 2) + " " +
               std::to_string(idle - 3) + " 3 0 0 1 0 0\n";
    };
    return line("cpu ", busy0 + busy1, idle0 + idle1) + line("cpu0", busy0, idle0) +
           line("cpu1", busy1, idle1) + "intr 1 2 3\nctxt 99\n";
}

/// Busy and elapsed ticks averaged over the processors of /proc/stat, as the sampler counts
/// them.
struct Times
{
    double busy = 0, elapsed = 0;
};

Times readProcStat()
{
    std::ifstream in("/proc/stat");
    std::string line;
    Times t;
    int processors = 0;
    while (std::getline(in, line))
    {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(line.find(' ')));
        uint64_t value;
        for (int column = 0; column < 8 && fields >> value; ++column)
        {
            t.elapsed += static_cast<double>(value);
            if (column != 3 && column != 4)
                t.busy += static_cast<double>(value);
        }
        ++processors;
    }
    t.busy /= processors;
    t.elapsed /= processors;
    return t;
}

uint64_t meminfoField(const std::string& name)
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value)
    {
        if (key == name + ":")
            return value;
        in.ignore(1000, '\n');
    }
    return 0;
}
} // namespace

TEST(UT_SystemLoad, RulesOfTheSeries)
{
    TestFolder folder;
    folder.writeFile("meminfo", "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    600 kB\n"
                                "CommitLimit:     800 kB\nCommitted_AS:    300 kB\n");
    folder.writeFile("a", statText(100, 900, 300, 700));
    folder.writeFile("b", statText(120, 980, 330, 770));  // +20 and +30 busy of 100 each: 0.25
    folder.writeFile("nocpu", "intr 1\nctxt 2\n");
    folder.writeFile("c", statText(170, 1030, 380, 820));  // +50 of 100: 0.5
    folder.writeFile("d", statText(190, 1030, 400, 820));  // +20 busy of +20 elapsed: 1
    folder.writeFile("g", statText(180, 1140, 390, 930));  // busy went back: -10 of 100
    folder.writeFile("h", "cpu  40 0 10 50 0 0 0 0 0 0\n"); // no processor lines
    const ChildResult r = runChild(QUILLON_PROG_SYSTEM_LOAD_CHILD,
                                   {folder.path("meminfo"), "-", folder.path("a"), folder.path("a"),
                                    folder.path("b"), folder.path("missing"), folder.path("nocpu"),
                                    folder.path("c"), folder.path("d"), folder.path("g")});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string memory = " 1000 600 800 500\n";
    EXPECT_EQ(r.output, "Linux 1" + memory +          // memory only: the new record's load
                            "Linux 0.5" + memory +    // the first load sample
                            "Linux 0.5" + memory +    // no tick since: unchanged
                            "Linux 0.25" + memory +   // averaged over both processors
                            "Linux 0.5" + memory +    // unreadable
                            "Linux 0.31415927" + memory + // no processor lines
                            "Linux 0.5" + memory +    // from b: the two above left the series
                            "Linux 1" + memory +      // exactly busy
                            "Linux -0.1" + memory);   // counters that went back

    // Above 1 is reported as 1; the aggregate line stands in for missing processor lines, and
    // meminfo without MemAvailable gives MemFree; more committed than allowed leaves 0.
    folder.writeFile("old", "MemTotal: 50 kB\nMemFree: 20 kB\nCommitLimit: 10 kB\nCommitted_AS: 30 kB\n");
    folder.writeFile("h2", "cpu  90 0 20 20 0 0 0 0 0 0\n"); // 60 busy of 30
    const ChildResult more = runChild(QUILLON_PROG_SYSTEM_LOAD_CHILD,
                                      {folder.path("old"), folder.path("h"), folder.path("h2")});
    ASSERT_TRUE(more.exited(0)) << more.describe();
    EXPECT_EQ(more.output, "Linux 0.5 50 20 10 0\nLinux 1 50 20 10 0\n");
}

TEST(UT_SystemLoad, AgreesWithProc)
{
    UT_SystemLoad memory;
    EXPECT_STREQ(memory.osName(), "");
    EXPECT_EQ(memory.cpuLoad(), 1.0f);
    memory.sample(true);
    EXPECT_STREQ(memory.osName(), "Linux");
    EXPECT_EQ(memory.cpuLoad(), 1.0f) << "a memory-only sample leaves the load";
    EXPECT_EQ(memory.totalPhysical(), meminfoField("MemTotal"));
    EXPECT_EQ(memory.totalPageFile(), meminfoField("CommitLimit"));
    EXPECT_GT(memory.freePhysical(), 0u);
    EXPECT_LE(memory.freePhysical(), memory.totalPhysical());
    EXPECT_NEAR(static_cast<double>(memory.freePhysical()), static_cast<double>(meminfoField("MemAvailable")),
                0.1 * static_cast<double>(memory.totalPhysical()));

    // The figure between two samples lies between what the counters did over the shortest and
    // the longest span that could have separated them.
    UT_SystemLoad load;
    const Times a = readProcStat();
    load.sample(false);
    const Times b = readProcStat();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    volatile uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until)
        spin = spin + 1;
    const Times c = readProcStat();
    load.sample(false);
    const Times d = readProcStat();
    ASSERT_GT(c.elapsed, b.elapsed) << "no tick in 150 ms";
    const double low = (c.busy - b.busy) / (d.elapsed - a.elapsed);
    const double high = (d.busy - a.busy) / (c.elapsed - b.elapsed);
    EXPECT_GE(load.cpuLoad(), static_cast<float>(std::min(low, 1.0)) - 1e-4f);
    EXPECT_LE(load.cpuLoad(), static_cast<float>(std::min(high, 1.0)) + 1e-4f);
    EXPECT_GE(load.cpuLoad(), 0.0f);
}

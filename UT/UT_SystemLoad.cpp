#include "UT_SystemLoad.h"

#include "UT_RecursiveSRWLock.h"
#include "UT_SysInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace
{
/// The process-wide load series: the elapsed and busy times of the previous load sample, in
/// 100-nanosecond units (-1: no sample yet).
constinit UT_RecursiveSRWLock theSeriesLock;
int64_t thePreviousTime = -1;
int64_t thePreviousBusy = 0;

struct utFileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using utFile = std::unique_ptr<FILE, utFileCloser>;

/// Calls take(line) for every line of the file; false when it cannot be opened.
template <typename Take>
bool utForEachLine(const char* path, Take take)
{
    utFile file(path ? std::fopen(path, "re") : nullptr);
    if (!file)
        return false;
    char* line = nullptr;
    size_t room = 0;
    while (getline(&line, &room, file.get()) >= 0)
        take(line);
    std::free(line);
    return true;
}

/// The value of a "Name:  123 kB" line of meminfo, when the line names the field.
bool utMeminfoValue(const char* line, const char* name, uint64_t& value)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(line, name, length) != 0 || line[length] != ':')
        return false;
    value = std::strtoull(line + length + 1, nullptr, 10);
    return true;
}

/// The times of the processors, in clock ticks.
struct utProcessorTimes
{
    bool anyLine = false;         ///< a line of the "cpu" kind was seen
    int64_t instances = 0;        ///< lines of single processors ("cpuN")
    uint64_t busy = 0, elapsed = 0;
    uint64_t totalBusy = 0, totalElapsed = 0; ///< the aggregate "cpu" line
};

/// Adds one "cpu..." line: the columns user, nice, system, idle, iowait, irq, softirq and
/// steal (the guest columns are inside user and nice already).
void utAddProcessorLine(const char* line, utProcessorTimes& times)
{
    if (std::strncmp(line, "cpu", 3) != 0)
        return;
    times.anyLine = true;
    const bool single = line[3] >= '0' && line[3] <= '9';
    const char* p = line + 3;
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    uint64_t busy = 0, elapsed = 0;
    for (int column = 0; column < 8; ++column)
    {
        char* end = nullptr;
        const uint64_t value = std::strtoull(p, &end, 10);
        if (end == p)
            break;
        p = end;
        elapsed += value;
        if (column != 3 && column != 4)
            busy += value;
    }
    if (single)
    {
        ++times.instances;
        times.busy += busy;
        times.elapsed += elapsed;
        return;
    }
    times.totalBusy += busy;
    times.totalElapsed += elapsed;
}
} // namespace

void UT_SystemLoad::sample(bool memoryOnly)
{
    sampleFrom(memoryOnly, "/proc/meminfo", "/proc/stat");
}

void UT_SystemLoad::sampleFrom(bool memoryOnly, const char* meminfoPath, const char* statPath)
{
    myOSName = UT_OS_FAMILY_NAME;
    sampleMemory(meminfoPath);
    if (!memoryOnly)
        sampleLoad(statPath);
}

void UT_SystemLoad::sampleMemory(const char* meminfoPath)
{
    uint64_t total = 0, available = 0, memFree = 0, commitLimit = 0, committed = 0;
    bool haveAvailable = false;
    utForEachLine(meminfoPath, [&](const char* line) {
        utMeminfoValue(line, "MemTotal", total);
        haveAvailable |= utMeminfoValue(line, "MemAvailable", available);
        utMeminfoValue(line, "MemFree", memFree);
        utMeminfoValue(line, "CommitLimit", commitLimit);
        utMeminfoValue(line, "Committed_AS", committed);
    });
    myTotalPhysical = total;
    myFreePhysical = haveAvailable ? available : memFree;
    myTotalPageFile = commitLimit;
    myFreePageFile = commitLimit > committed ? commitLimit - committed : 0;
}

void UT_SystemLoad::sampleLoad(const char* statPath)
{
    utProcessorTimes times;
    if (!utForEachLine(statPath, [&](const char* line) { utAddProcessorLine(line, times); }))
    {
        myCpuLoad = theUnknownLoad;
        return;
    }
    if (!times.anyLine)
    {
        myCpuLoad = theNoProcessorLoad;
        return;
    }
    if (times.instances == 0)
    {
        times.instances = 1;
        times.busy = times.totalBusy;
        times.elapsed = times.totalElapsed;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const int64_t unitsPerTick = 10000000 / (ticksPerSecond > 0 ? ticksPerSecond : 100);
    const int64_t busy = static_cast<int64_t>(times.busy) * unitsPerTick / times.instances;
    const int64_t now = static_cast<int64_t>(times.elapsed) * unitsPerTick / times.instances;

    UT_RecursiveLockScope scope(theSeriesLock);
    if (thePreviousTime == -1)
        myCpuLoad = theUnknownLoad;
    else if (now != thePreviousTime)
    {
        const double load = static_cast<double>(busy - thePreviousBusy) /
                            static_cast<double>(now - thePreviousTime);
        myCpuLoad = load > 1.0 ? 1.0f : static_cast<float>(load);
    }
    thePreviousTime = now;
    thePreviousBusy = busy;
}

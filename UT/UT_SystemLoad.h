/// UT_SystemLoad: the machine's memory figures and, when asked, how busy its processors are.
///
///     UT_SystemLoad load;
///     load.sample(true);                               // memory only
///     if (load.freePhysical() / 2 > neededKiB) ...     // the buffer may stay in memory
///
/// Memory comes from /proc/meminfo, in KiB: the physical memory (MemTotal) and what is
/// available of it (MemAvailable; MemFree on kernels without it), and in place of a page file
/// the commit limit (CommitLimit) and what is left of it (CommitLimit - Committed_AS, 0 when
/// more is committed). Figures the file does not hold are 0.
///
/// The processor load comes from the time counters of /proc/stat. Each processor's line is
/// one instance; its busy time is every column but idle and iowait, its elapsed time all of
/// them. Busy and elapsed times, in 100-nanosecond units, are summed over the processors and
/// divided by their count (the aggregate "cpu" line stands in when no processor has a line of
/// its own). The load is the change of the busy time over the change of the elapsed time since
/// the previous load sample of the process:
///  - the first load sample of the process reports 0.5;
///  - when the elapsed time has not moved (no tick since the previous sample), the record's
///    load stays as it was;
///  - a figure above 1 is reported as 1; one below 0 (counters that went back) as it is;
///  - counters that cannot be read give 0.5, and a text without processor lines gives
///    0.31415927; neither moves the series on.
/// The series is one per process, fed by the samples of every record, under a lock.
#pragma once

#include <cstdint>

class UT_SystemLoad
{
public:
    /// The load of a sample that could not read the counters, and of the first sample.
    static constexpr float theUnknownLoad = 0.5f;
    /// The load of a sample whose counters hold no processor.
    static constexpr float theNoProcessorLoad = 0.31415927f;

    /// Figures 0, no OS name (""), load 1.0.
    UT_SystemLoad() = default;

    /// Fills the memory figures and the OS name, then, unless memoryOnly, the load.
    void sample(bool memoryOnly);

    /// As sample, with the figures read from the given files in the formats of /proc/meminfo
    /// and /proc/stat.
    void sampleFrom(bool memoryOnly, const char* meminfoPath, const char* statPath);

    /// KiB of physical memory, and of it available.
    uint64_t totalPhysical() const { return myTotalPhysical; }
    uint64_t freePhysical() const { return myFreePhysical; }
    /// KiB that may be committed, and of it not committed.
    uint64_t totalPageFile() const { return myTotalPageFile; }
    uint64_t freePageFile() const { return myFreePageFile; }
    /// The operating-system family after a sample ("Linux"), "" before.
    const char* osName() const { return myOSName; }
    /// The processors' load in [0, 1] (below 0 when the counters went back), 1.0 before a load
    /// sample.
    float cpuLoad() const { return myCpuLoad; }

private:
    void sampleMemory(const char* meminfoPath);
    void sampleLoad(const char* statPath);

    uint64_t myTotalPhysical = 0;
    uint64_t myFreePhysical = 0;
    uint64_t myTotalPageFile = 0;
    uint64_t myFreePageFile = 0;
    const char* myOSName = "";
    float myCpuLoad = 1.0f;
};

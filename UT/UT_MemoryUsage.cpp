#include "UT_MemoryUsage.h"

#include "UT_TextBuffer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <unistd.h>

namespace
{
/// The value of one "Name:   123 kB" line of /proc/self/status, in bytes; 0 when absent.
uint64_t utProcessCounter(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    const size_t length = std::strlen(field);
    uint64_t bytes = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), status))
    {
        unsigned long long kilobytes = 0;
        if (std::strncmp(line, field, length) == 0 && line[length] == ':' &&
            std::sscanf(line + length + 1, "%llu", &kilobytes) == 1)
        {
            bytes = static_cast<uint64_t>(kilobytes) * 1024;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

/// The private bytes in memory: resident less shared pages of /proc/self/statm, the process's
/// anonymous pages (what it has committed of its own and touched). False when the file cannot
/// be read.
bool utPrivateResident(uint64_t& bytes)
{
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return false;
    unsigned long long size = 0, resident = 0, shared = 0;
    const bool read = std::fscanf(statm, "%llu %llu %llu", &size, &resident, &shared) == 3;
    std::fclose(statm);
    if (!read || shared > resident)
        return false;
    const long page = sysconf(_SC_PAGESIZE);
    bytes = static_cast<uint64_t>(resident - shared) * static_cast<uint64_t>(page > 0 ? page : 4096);
    return true;
}

/// The common body of the current and the peak figure.
uint64_t ut_getProcessMemoryCounter(bool peak)
{
    if (peak)
        return utProcessCounter("VmHWM");
    // The committed private memory: private pages in memory (statm) and those swapped out.
    uint64_t resident = 0;
    return utPrivateResident(resident) ? resident + utProcessCounter("VmSwap") : 0;
}

void utAppendFigure(UT_TextBuffer& out, uint64_t bytes, bool exactBytes)
{
    const int64_t value = bytes > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    if (exactBytes)
        out.appendPrintf("%" PRId64 " bytes", value);
    else
        out.appendMemorySize(value);
}
} // namespace

uint64_t UTgetMemoryUsage()
{
    return ut_getProcessMemoryCounter(false);
}

uint64_t UTgetPeakMemoryUsage()
{
    return ut_getProcessMemoryCounter(true);
}

uint64_t UTgetVirtualMemoryUsage()
{
    return utProcessCounter("VmSize");
}

void UTmemoryUsageText(UT_TextBuffer& out, uint64_t current, uint64_t peak, uint64_t virtualSize,
                       bool exactBytes)
{
    out.clear();
    out.append("Memory:  ", 9);
    utAppendFigure(out, current, exactBytes);
    if (current != peak)
    {
        out.append(" of ", 4);
        utAppendFigure(out, peak, exactBytes);
        out.append(" arena size", 11);
    }
    out.append(". VM Size: ", 11);
    utAppendFigure(out, virtualSize, exactBytes);
}

void UTmemoryUsageText(UT_TextBuffer& out, bool exactBytes)
{
    const uint64_t current = ut_getProcessMemoryCounter(false);
    const uint64_t peak = ut_getProcessMemoryCounter(true);
    UTmemoryUsageText(out, current, peak, UTgetVirtualMemoryUsage(), exactBytes);
}

void UTprintMemoryUsage(std::ostream& os, bool exactBytes)
{
    UT_TextBuffer line;
    UTmemoryUsageText(line, exactBytes);
    os << line.c_str() << '\n';
}

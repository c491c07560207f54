#include "UT_MemoryUsage.h"

#include <cstdio>
#include <cstring>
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
} // namespace

// The committed private memory of the process: its private pages in memory (statm) and those
// swapped out (VmSwap of /proc/self/status).
uint64_t UTgetMemoryUsage()
{
    uint64_t resident = 0;
    return utPrivateResident(resident) ? resident + utProcessCounter("VmSwap") : 0;
}

uint64_t UTgetPeakMemoryUsage()
{
    return utProcessCounter("VmHWM");
}

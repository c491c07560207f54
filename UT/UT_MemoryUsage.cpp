#include "UT_MemoryUsage.h"

#include <cstdio>
#include <cstring>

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
} // namespace

uint64_t UTgetMemoryUsage()
{
    return utProcessCounter("VmRSS");
}

uint64_t UTgetPeakMemoryUsage()
{
    return utProcessCounter("VmHWM");
}

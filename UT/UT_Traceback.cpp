#include "UT_Traceback.h"

#include "UT_TextBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>

bool UTtracebackProcess(UT_TextBuffer& out, int pid, bool markers)
{
    if (markers)
        out.append("-- TRACEBACK BEGIN --\n", 22);
    char folder[64];
    std::snprintf(folder, sizeof(folder), "/proc/%d/task", pid);
    DIR* tasks = pid > 0 ? opendir(folder) : nullptr;
    if (tasks)
    {
        while (const dirent* entry = readdir(tasks))
        {
            char* end = nullptr;
            const unsigned long id = std::strtoul(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0')
                out.appendPrintf("OTHER THREAD %lu\n", id);
        }
        closedir(tasks);
    }
    if (markers)
        out.append("-- TRACEBACK END --\n", 20);
    return tasks != nullptr;
}

// Takes load samples in a fresh process, so that the first one starts the series. Arguments:
// a meminfo file, then one stat file per sample into one record ("-" for a memory-only
// sample). Prints a line per sample: the OS name, the load and the four memory figures.
#include <UT/UT_SystemLoad.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    UT_SystemLoad load;
    for (int i = 2; i < argc; ++i)
    {
        const bool memoryOnly = std::strcmp(argv[i], "-") == 0;
        load.sampleFrom(memoryOnly, argv[1], argv[i]);
        std::printf("%s %.8g %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", load.osName(),
                    load.cpuLoad(), load.totalPhysical(), load.freePhysical(),
                    load.totalPageFile(), load.freePageFile());
    }
    return 0;
}

// Prints the temporary folders this process settles on, one per line: the effective folder,
// the system-based default and the exported TEMP variable. The first line is asked first, so
// that the effective folder is built before the default is asked for by itself.
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_TempFile.h>

#include <cstdio>

int main()
{
    std::printf("%s\n", UTtempDirectory());
    std::printf("%s\n", UTdefaultTempDirectory());
    const char* exported = UTgetEnv("TEMP");
    std::printf("%s\n", exported ? exported : "(unset)");
    return 0;
}

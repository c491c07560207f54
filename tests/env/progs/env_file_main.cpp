// Reads the main environment file (twice: the second call must read nothing) and prints the
// variable named by the first argument, or "-" when it is unset.
#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdio>

int main(int argc, char** argv)
{
    UT_EnvControl::loadMainEnvironmentFile();
    if (argc > 1)
        UTunsetEnv(argv[1]);
    UT_EnvControl::loadMainEnvironmentFile();
    UT_EnvControl::loadEnvironmentFiles();
    const char* value = argc > 2 ? UTgetEnv(argv[2]) : nullptr;
    std::printf("%s\n", value ? value : "-");
    return 0;
}

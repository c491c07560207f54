// The start-up has read the main environment file already: every further read must read
// nothing. Removes the variable named by the first argument, reads the files again and prints
// the variable named by the second, or "-" when it is unset.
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

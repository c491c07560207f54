// Runs the process environment start-up and prints what it left behind, one line per
// variable: "NAME=value", or "NAME" alone when it is not set. With the argument "again" it edits
// QROOT and QLN and runs the start-up a second time before printing. The last line names the
// library the process loaded ("library=PATH").
#include <UT/UT_ProcessEnv.h>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

int main(int argc, char** argv)
{
    UTstartupProcessEnvironment();
    if (argc > 1 && std::strcmp(argv[1], "again") == 0)
    {
        UTsetEnv("QROOT", "/elsewhere");
        UTunsetEnv("QLN");
        UTstartupProcessEnvironment();
    }

    const char* names[] = {"QUILLON_VERSION", "QROOT",   "QLN",  "QLNB", "QLNQLN",
                           "QLNQLNC",         "QLNQLNP", "QLNT", "QLNTB", "PATH",
                           "PYTHONSTARTUP"};
    for (const char* name : names)
    {
        const char* value = UTgetEnv(name);
        if (value)
            std::printf("%s=%s\n", name, value);
        else
            std::printf("%s\n", name);
    }

    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&UTstartupProcessEnvironment), &info) && info.dli_fname)
        std::printf("library=%s\n", info.dli_fname);
    return 0;
}

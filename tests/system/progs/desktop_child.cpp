// Child program for the desktop tests: runs one desktop operation in a process whose
// environment the test chose, with standard error joined to standard output.
//
//   desktop_child script TEXT   prints "code=<UTrunScript(TEXT, true)>"
#include "UT/UT_Desktop.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    dup2(1, 2);
    if (argc == 3 && std::strcmp(argv[1], "script") == 0)
    {
        std::printf("code=%d\n", UTrunScript(argv[2], true));
        return 0;
    }
    std::fprintf(stderr, "usage: desktop_child script TEXT\n");
    return 2;
}

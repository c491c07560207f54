// A child program for the tests of unique pipes' names. Modes:
//   make N END   makes N unique pipes, closing each descriptor at once; writes "pid=<its id>",
//                "folder=<the pipes' folder>" and "ready" lines, then ends as END says:
//                "return" (from main), "exit" (UTexitProcess), "_exit" (no exit handler runs) or
//                "wait" (waits to be killed)
//   fork         makes a unique pipe, then a copy of itself with fork that ends through the
//                runtime's exit; writes "kept=1" when the pipe's name is still there after that
#include <UT/UT_Exit.h>
#include <UT/UT_NamedPipe.h>
#include <UT/UT_PipeProcess.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool namePresent(const char* name)
{
    UT_MutableString path;
    struct stat st;
    return UT_NamedPipe::fifoPath(name, path) && lstat(path.c_str(), &st) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "make" && argc > 3)
    {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i)
        {
            char name[256];
            const int fd = UTcreateUniquePipe(name);
            if (fd < 0)
                return 3;
            close(fd);
        }
        std::printf("pid=%d\nfolder=%s\nready\n", static_cast<int>(getpid()),
                    UT_NamedPipe::folder());
        std::fflush(stdout);
        const std::string end = argv[3];
        if (end == "exit")
            UTexitProcess(0);
        if (end == "_exit")
            _exit(0);
        if (end == "wait")
            for (;;)
                pause();
        return 0;
    }
    if (mode == "fork")
    {
        char name[256];
        const int fd = UTcreateUniquePipe(name);
        if (fd < 0)
            return 3;
        std::fflush(stdout);
        const pid_t copy = fork();
        if (copy < 0)
            return 3;
        if (copy == 0)
            std::exit(0);
        int status = 0;
        if (waitpid(copy, &status, 0) != copy || !WIFEXITED(status))
            return 3;
        std::printf("kept=%d\n", namePresent(name) ? 1 : 0);
        close(fd);
        return 0;
    }
    return 2;
}

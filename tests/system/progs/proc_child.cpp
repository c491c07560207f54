// A child program for the child-process and pipe-process tests. Modes:
//   exit N            exits with N
//   sleep MS          sleeps, then exits 0
//   tree N FILE       appends its id to FILE, starts "tree N-1 FILE" when N > 0, then waits
//                     to be killed
//   sigmask [FILE]    writes the SigBlk line of its status (to FILE, else standard output)
//   args WORDS...     writes every word as "[word]" on standard output
//   cat               copies standard input to standard output, then exits 0
//   flood N           writes N bytes of 'x' on standard output, then exits 0
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace
{
void appendLine(const char* path, const std::string& line)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        std::exit(3);
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::exit(3);
    close(fd);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc > 2)
    {
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "tree" && argc > 3)
    {
        const int depth = std::atoi(argv[2]);
        appendLine(argv[3], std::to_string(getpid()) + "\n");
        if (depth > 0)
        {
            std::string next = std::to_string(depth - 1);
            char* words[] = {argv[0], argv[1], next.data(), argv[3], nullptr};
            pid_t pid;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, words, environ) != 0)
                return 3;
        }
        for (;;)
            pause();
    }
    if (mode == "sigmask")
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        std::string found;
        while (status && std::fgets(line, sizeof(line), status))
            if (std::strncmp(line, "SigBlk:", 7) == 0)
                found = line;
        if (status)
            std::fclose(status);
        if (argc > 2)
            appendLine(argv[2], found);
        else
            std::fputs(found.c_str(), stdout);
        return 0;
    }
    if (mode == "args")
    {
        for (int i = 2; i < argc; ++i)
            std::printf("[%s]", argv[i]);
        return 0;
    }
    if (mode == "cat")
    {
        char chunk[4096];
        for (ssize_t n; (n = read(0, chunk, sizeof(chunk))) > 0;)
            if (write(1, chunk, static_cast<size_t>(n)) != n)
                return 4;
        return 0;
    }
    if (mode == "flood" && argc > 2)
    {
        long left = std::atol(argv[2]);
        char chunk[4096];
        std::memset(chunk, 'x', sizeof(chunk));
        while (left > 0)
        {
            const long n = left < 4096 ? left : 4096;
            if (write(1, chunk, static_cast<size_t>(n)) != n)
                return 4;
            left -= n;
        }
        return 0;
    }
    return 2;
}

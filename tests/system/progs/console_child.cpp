// Child program for the console set-up: closes some standard descriptors, runs the set-up,
// writes, and reports on a duplicate of its original standard output.
//
//   console_child FDS MODE
// FDS names the descriptors to close ("-" for none, "2", "12"). MODE "streams" writes one line
// to standard output and one to standard error; "lines" writes 300 numbered lines to standard
// output; "zeros" writes a text with zero bytes in it and a line after it; "fork" writes a line,
// forks a copy that writes one and ends through UTexitProcess, and writes a line after it. The
// report: "flags=<hex> own=<0|1> window=<0|1>", with "fork" then "copy=<ended|hung|other>",
// then (with a window) "lines=<n>" and "text=<the window's text with CR LF as '|'>", and after
// UTshutdownConsole whether writes to the descriptors the window had still work ("after=ok").
#include "UT/UT_Console.h"
#include "UT/UT_Exit.h"
#include "UT/UT_TextBuffer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
/// Waits until the window's text holds needle (the reader takes the pipe's text in on its own
/// thread); gives up after five seconds.
std::string awaitText(UT_Console* window, const char* needle)
{
    UT_TextBuffer text;
    for (int i = 0; i < 500; ++i)
    {
        window->copyText(text);
        if (std::strstr(text.c_str(), needle))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string shown;
    for (const char* c = text.c_str(); *c; ++c)
    {
        if (c[0] == '\r' && c[1] == '\n')
        {
            shown += '|';
            ++c;
        }
        else
            shown += *c;
    }
    return shown;
}

/// Forks a copy that writes a line into the window and ends through the exit path, which
/// shuts the console down; an alarm ends a copy that hangs.
const char* forkCopy()
{
    std::fflush(stdout);
    const pid_t copy = fork();
    if (copy < 0)
        return "other";
    if (copy == 0)
    {
        alarm(10);
        std::fputs("from the copy\n", stdout);
        UTexitProcess(0);
    }
    int status = 0;
    while (waitpid(copy, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "hung";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ended" : "other";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // No controlling terminal, so that the window is what the set-up falls back to.
    setsid();
    const int report = dup(1);
    FILE* out = fdopen(report, "w");
    for (const char* fd = argv[1]; *fd && *fd != '-'; ++fd)
        close(*fd - '0');

    UTsetupConsole();
    const bool lines = std::strcmp(argv[2], "lines") == 0;
    const bool zeros = std::strcmp(argv[2], "zeros") == 0;
    const bool forks = std::strcmp(argv[2], "fork") == 0;
    const char* copy = nullptr;
    if (forks)
    {
        std::fputs("before the copy\n", stdout);
        copy = forkCopy();
        std::fputs("after the copy\n", stdout);
    }
    else if (zeros)
    {
        std::fwrite("before\0after\n\0", 1, 15, stdout);
        std::fputs("to std\n", stdout);
    }
    else if (lines)
        for (int i = 0; i < 300; ++i)
            std::printf("line %d\n", i);
    else
    {
        std::fputs("to stdout\n", stdout);
        std::fputs("to stderr\n", stderr);
    }
    std::fflush(stdout);

    UT_Console* window = UTgetConsoleWindow();
    std::fprintf(out, "flags=%x own=%d window=%d\n", UTchildProcessCreationFlags(),
                 UThasOwnConsole() ? 1 : 0, window ? 1 : 0);
    if (copy)
        std::fprintf(out, "copy=%s\n", copy);
    if (window)
    {
        const std::string text =
            awaitText(window, lines ? "line 299" : forks ? "after the copy" : "to std");
        std::fprintf(out, "lines=%lld\ntext=%s\n", static_cast<long long>(window->lineCount()),
                     text.c_str());
        UTshutdownConsole();
        // The descriptors that were closed now lead nowhere, without SIGPIPE.
        bool written = true;
        for (const char* fd = argv[1]; *fd && *fd != '-'; ++fd)
            written = written && write(*fd - '0', "x", 1) == 1;
        std::fprintf(out, "after=%s\n", written ? "ok" : "failed");
    }
    std::fclose(out);
    return 0;
}

/*
 * Checks stack traces as text: of the calling thread, of all threads of the process, of another
 * process and of a signal context, and also the category switch and the stack sizes. Helpers cut a
 * trace into lines and pick the frames below one thread's header, which the tests then match
 * against the functions that were running. Functions that have to show up as frames are marked
 * noinline. Tests that need parked threads or a second process wait until these report, take the
 * trace, and only then release or kill them.
 */
#include "UT/UT_Traceback.h"
#include "UT/UT_TextBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// posix_spawn does not search PATH, so this has to name the program file itself.
const char* const theChild = QUILLON_PROG_TRACEBACK_CHILD;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by a newline counts as a line: "a\nb" gives just "a", and an empty text
    // gives no lines.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

/// The frame lines of the section that starts with header.
std::vector<std::string> sectionFrames(const std::string& text, const std::string& header)
{
    std::vector<std::string> frames;
    bool inside = false;
    for (const std::string& line : linesOf(text))
    {
        // Any header or marker line ends the section before it, so one thread's frames never run
        // into the next and "-- TRACEBACK END --" is not taken for a frame.
        const bool isHeader = line.rfind("CURRENT THREAD ", 0) == 0 ||
                              line.rfind("OTHER THREAD ", 0) == 0 || line.rfind("-- ", 0) == 0;
        if (isHeader)
        {
            // The whole line has to match, so the header of thread 12 does not open the section of
            // thread 123. A header that does not occur gives an empty list.
            inside = line == header;
            continue;
        }
        if (inside)
            frames.push_back(line);
    }
    return frames;
}

std::string threadHeader(const char* kind, long tid)
{
    return std::string(kind) + " THREAD " + std::to_string(tid);
}

long threadId()
{
    // The kernel's thread number, which the headers print, not the pthread_t of pthread_self.
    return syscall(SYS_gettid);
}

__attribute__((noinline)) std::string tracebackFromHere(const UT_Traceback& trace, bool markers,
                                                        const char* title)
{
    UT_TextBuffer text;
    // The null context asks for the caller's own stack, so buildTraceback is frame 0 and this
    // function frame 1.
    trace.buildTraceback(text, nullptr, title, markers);
    return std::string(text.c_str()) + ""; // not a tail call: this frame stays
}

__attribute__((noinline)) std::string deepTraceback(const UT_Traceback& trace, int depth)
{
    // Appending the empty string leaves work after the call, so the recursion cannot become a
    // jump. Depth 200 thus puts 201 frames of this function on the stack.
    if (depth > 0)
        return deepTraceback(trace, depth - 1) + "";
    return tracebackFromHere(trace, false, nullptr);
}
} // namespace

TEST(UT_Traceback, OwnThreadWithMarkersTitleAndSourceLines)
{
    UT_Traceback trace(stderr);
    EXPECT_EQ(trace.frameLimit(), 127);
    EXPECT_EQ(trace.flags(), 0);

    const std::string bare = tracebackFromHere(trace, false, nullptr);
    // rfind from position 0 can match only at the very start, so 0 means "begins with" and npos
    // means it does not.
    EXPECT_EQ(bare.rfind("CURRENT THREAD " + std::to_string(threadId()) + "\n", 0), 0u) << bare;

    const std::string full = tracebackFromHere(trace, true, "the test");
    const std::string head = "-- TRACEBACK BEGIN --\nTraceback from the test\nCURRENT THREAD " +
                             std::to_string(threadId()) + "\n";
    EXPECT_EQ(full.rfind(head, 0), 0u) << full;
    // The end marker with its newline is 20 characters long.
    EXPECT_EQ(full.substr(full.size() - 20), "-- TRACEBACK END --\n");

    // The caller's frame: its source file and line, its name and its module.
    const std::vector<std::string> frames =
        sectionFrames(full, threadHeader("CURRENT", threadId()));
    // buildTraceback, tracebackFromHere and the test body make three. The ASSERT also guards the
    // indexing below.
    ASSERT_GE(frames.size(), 3u) << full;
    EXPECT_NE(frames[0].find("[UT_Traceback::buildTraceback("), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find("libquillon_ut.so"), std::string::npos) << frames[0];
    // A frame reads as file name without folder, line in parentheses, function in brackets, then
    // the full path of the module.
    const std::regex caller(R"(^UT_TracebackTest\.cpp\(\d+\) \[.*tracebackFromHere\(.*\] /.*test_system$)");
    EXPECT_TRUE(std::regex_match(frames[1], caller)) << frames[1];
}

TEST(UT_Traceback, FrameLimitAndAddresses)
{
    UT_Traceback trace(stderr);
    const std::string deep = deepTraceback(trace, 200);
    EXPECT_EQ(sectionFrames(deep, threadHeader("CURRENT", threadId())).size(), 127u);

    trace.setFrameLimit(5);
    trace.setFlags(UT_Traceback::theAddressesFlag);
    // 21 recursive calls are far more than the limit of 5, so the five nearest frames remain.
    const std::string few = deepTraceback(trace, 20);
    const std::vector<std::string> frames = sectionFrames(few, threadHeader("CURRENT", threadId()));
    ASSERT_EQ(frames.size(), 5u) << few;
    const std::regex withLine(R"(^0x[0-9a-f]{8,} [^ ]+\(\d+\) \[.*)");
    for (const std::string& frame : frames)
        EXPECT_TRUE(std::regex_match(frame, withLine)) << frame;
}

namespace
{
// Has to become true before the siblings are joined, or the joins would wait forever.
std::atomic<bool> theRelease{false};
std::atomic<int> theParked{0};

__attribute__((noinline)) void parkedSibling(std::atomic<long>* tid)
{
    // The id is stored before the count goes up, so whoever sees a count of 2 can read both ids.
    tid->store(threadId());
    theParked.fetch_add(1);
    while (!theRelease.load())
        usleep(1000);
}
} // namespace

TEST(UT_Traceback, EveryThreadOfTheProcess)
{
    // Both are globals and keep their values when the test is repeated in one process: a leftover
    // true would let the siblings leave at once, and a leftover 2 would end the wait too early.
    theRelease = false;
    theParked = 0;
    std::atomic<long> first{0}, second{0};
    std::thread a(parkedSibling, &first), b(parkedSibling, &second);
    while (theParked.load() < 2)
        usleep(1000);

    UT_Traceback trace(stderr);
    trace.setFlags(UT_Traceback::theAllThreadsFlag);
    const std::string text = tracebackFromHere(trace, true, nullptr);
    // Released and joined before the checks, because a failing ASSERT returns from the test and
    // destroying a joinable std::thread ends the program.
    theRelease = true;
    a.join();
    b.join();

    // The calling thread first, then each sibling in its own section, parked where it waits.
    EXPECT_EQ(text.find("CURRENT THREAD "), std::string("-- TRACEBACK BEGIN --\n").size()) << text;
    EXPECT_LT(text.find("CURRENT THREAD "), text.find("OTHER THREAD ")) << text;
    for (long tid : {first.load(), second.load()})
    {
        const std::vector<std::string> frames = sectionFrames(text, threadHeader("OTHER", tid));
        ASSERT_FALSE(frames.empty()) << tid << "\n" << text;
        bool parked = false;
        // The thread sleeps in a call made by parkedSibling, so the name is looked for in the
        // whole section and not just in the top frame.
        for (const std::string& frame : frames)
            parked = parked || frame.find("parkedSibling(") != std::string::npos;
        EXPECT_TRUE(parked) << text;
        EXPECT_EQ(frames[0].find("utCaptureHandler"), std::string::npos) << "the handler is not shown";
    }
    EXPECT_EQ(text.find(threadHeader("OTHER", threadId()) + "\n"), std::string::npos)
        << "the caller is not traced twice";
}

TEST(UT_Traceback, AnotherProcessThreadByThread)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(theChild), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, theChild, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end left open, fgets would never see the end of the pipe if the
    // child died without writing, and would block.
    close(fds[1]);
    char line[128] = {};
    FILE* out = fdopen(fds[0], "r");
    // Blocks until the child reports, for example "ready 4000 4001", the ids of its main and
    // second threads.
    ASSERT_TRUE(std::fgets(line, sizeof(line), out));
    long mainId = 0, secondId = 0;
    ASSERT_EQ(std::sscanf(line, "ready %ld %ld", &mainId, &secondId), 2) << line;

    UT_TextBuffer text;
    EXPECT_TRUE(UTtracebackProcess(text, pid, true));
    kill(pid, SIGKILL);
    // Reaping the child makes its pid vanish. As a zombie it would still exist, and the pid is
    // used below as one without a process.
    waitpid(pid, nullptr, 0);
    std::fclose(out);
    const std::string trace = text.c_str();

    EXPECT_EQ(trace.rfind("-- TRACEBACK BEGIN --\nOTHER THREAD " + std::to_string(mainId) + "\n", 0), 0u)
        << trace;
    EXPECT_EQ(trace.substr(trace.size() - 20), "-- TRACEBACK END --\n");
    const std::vector<std::string> mainFrames = sectionFrames(trace, threadHeader("OTHER", mainId));
    // The child's main thread is deeper than the bound, so the count is exact, and one less than
    // the 127 of a thread tracing itself.
    EXPECT_EQ(mainFrames.size(), 126u) << "deeper than the bound";
    int parked = 0;
    for (const std::string& frame : mainFrames)
        parked += frame.rfind("traceback_child.cpp(", 0) == 0 &&
                  frame.find("parkMainThread(int)") != std::string::npos;
    EXPECT_GT(parked, 100) << trace;
    const std::vector<std::string> secondFrames = sectionFrames(trace, threadHeader("OTHER", secondId));
    bool second = false;
    for (const std::string& frame : secondFrames)
        second = second || frame.find("parkSecondThread()") != std::string::npos;
    EXPECT_TRUE(second) << trace;
    // A frame with an address begins with 0x, so any such line after the first would be found
    // here.
    EXPECT_EQ(trace.find("\n0x"), std::string::npos) << "no addresses";

    // A process that does not exist: the markers and false.
    UT_TextBuffer gone;
    EXPECT_FALSE(UTtracebackProcess(gone, pid, false));
    EXPECT_EQ(std::string(gone.c_str()).rfind("SymInitialize returned error: ", 0), 0u) << gone.c_str();
}

namespace
{
std::string theSignalTrace;

void tracingHandler(int, siginfo_t*, void* context)
{
    UT_Traceback trace(stderr);
    UT_TextBuffer text;
    // The context holds the registers of the interrupted code, so the walk starts there and not in
    // the handler.
    trace.buildTraceback(text, static_cast<const ucontext_t*>(context), nullptr, false);
    theSignalTrace = text.c_str();
}

__attribute__((noinline)) void raiseFromHere()
{
    raise(SIGUSR2);
    theSignalTrace += ""; // not a tail call
}
} // namespace

TEST(UT_Traceback, AContextTraceStartsWhereTheSignalArrived)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "reading symbols allocates, which the thread sanitizer reports inside any "
                    "signal handler; the trace from a context is for handlers of faults";
#endif
    struct sigaction action = {}, old = {};
    action.sa_sigaction = tracingHandler;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGUSR2, &action, &old);
    raiseFromHere();
    // The old action is back in place before the checks.
    sigaction(SIGUSR2, &old, nullptr);

    EXPECT_EQ(theSignalTrace.find("tracingHandler"), std::string::npos) << theSignalTrace;
    EXPECT_NE(theSignalTrace.find("raiseFromHere()"), std::string::npos) << theSignalTrace;
}

TEST(UT_Traceback, CategoriesGateTheTraceback)
{
    // The position in this file shows whether anything was printed: it stays where it was when the
    // category is off.
    FILE* sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    UT_Traceback trace(sink);
    trace.printTracebackIfEnabled("cache", "off", true);
    EXPECT_EQ(std::ftell(sink), 0);

    UT_Traceback::enableCategory("cache", true);
    EXPECT_TRUE(UT_Traceback::isCategoryEnabled("cache"));
    trace.printTracebackIfEnabled("cache", "on", true);
    const long printed = std::ftell(sink);
    EXPECT_GT(printed, 0);

    UT_Traceback::enableCategory("cache", false);
    trace.printTracebackIfEnabled("cache", "off again", true);
    EXPECT_EQ(std::ftell(sink), printed);
    // A stream open for update needs a repositioning call between writing and reading.
    std::rewind(sink);
    char head[64] = {};
    ASSERT_TRUE(std::fgets(head, sizeof(head), sink));
    // The second read overwrites the begin marker with the title line.
    ASSERT_TRUE(std::fgets(head, sizeof(head), sink));
    EXPECT_STREQ(head, "Traceback from on\n");
    std::fclose(sink);
}

TEST(UT_Traceback, StackSizes)
{
    const int64_t extent = UTstackExtent();
    const int64_t committed = UTstackCommittedSize();
    EXPECT_GT(committed, 0);
    EXPECT_LT(committed, extent);
    EXPECT_EQ(committed % sysconf(_SC_PAGESIZE), 0);

    // A thread with a stack of a known size.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    int64_t threadExtent = 0;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void* out) -> void* {
                                 *static_cast<int64_t*>(out) = UTstackExtent();
                                 return nullptr;
                             },
                             &threadExtent),
              0);
    // The thread writes threadExtent through its argument, so the value may be read only after the
    // join.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // Accepts 1048575 to 1114112 bytes for the 1048576 asked for, which leaves room for rounding
    // and additions by the C library.
    EXPECT_GE(threadExtent, (1 << 20) - 1);
    EXPECT_LE(threadExtent, (1 << 20) + 65536);
}

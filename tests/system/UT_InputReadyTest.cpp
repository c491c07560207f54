// Tests of input readiness on pipes, regular files and a terminal (a pseudo-terminal), and of
// the waits with their time-outs in hundredths of a second.

#include "TestFolder.h"

#include <UT/UT_Clock.h>
#include <UT/UT_InputReady.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
double secondsSince(const UT_TimeVal& start)
{
    UT_TimeVal now;
    UTcurrentTimeval(&now);
    return UTtimevalDifference(now, start);
}
} // namespace

TEST(UT_InputReady, Pipes)
{
    TestPipe empty;
    EXPECT_FALSE(UTisInputReady(empty.reader()));

    TestPipe bytes;
    ASSERT_EQ(write(bytes.writer(), "x", 1), 1);
    EXPECT_TRUE(UTisInputReady(bytes.reader()));

    // The writer has gone: a read returns the end at once.
    TestPipe closed;
    closed.closeWriter();
    EXPECT_TRUE(UTisInputReady(closed.reader()));
}

TEST(UT_InputReady, FilesAndDescriptorsThatCannotBeAsked)
{
    TestFolder folder;
    folder.writeFile("empty", "");
    const int file = open(folder.path("empty").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(UTisInputReady(file));
    close(file);
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    EXPECT_TRUE(UTisInputReady(null));
    close(null);
    EXPECT_TRUE(UTisInputReady(-1));
    EXPECT_TRUE(UThasStandardInput());
}

TEST(UT_InputReady, Terminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_FALSE(UTisInputReady(terminal));
    UTwaitForInput(2, terminal);
    EXPECT_FALSE(UTisInputReady(terminal));

    // A typed line is ready, and a wait returns for it long before its time is up.
    ASSERT_EQ(write(master, "ls\n", 3), 3);
    UT_TimeVal start;
    UTcurrentTimeval(&start);
    UTwaitForInput(3000, terminal);
    EXPECT_LT(secondsSince(start), 20.0);
    EXPECT_TRUE(UTisInputReady(terminal));
    close(terminal);
    close(master);
}

TEST(UT_InputReady, Waits)
{
    // An empty pipe: the wait lasts its time-out and the pipe is still not ready.
    TestPipe empty;
    UT_TimeVal start;
    UTcurrentTimeval(&start);
    UTwaitForInput(20, empty.reader());
    EXPECT_GE(secondsSince(start), 0.19);
    EXPECT_FALSE(UTisInputReady(empty.reader()));

    // Bytes that arrive during a long wait end it; so does a writer that goes away.
    TestPipe later;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(later.writer(), "x", 1), 1);
    });
    UTcurrentTimeval(&start);
    UTwaitForInput(3000, later.reader());
    EXPECT_LT(secondsSince(start), 20.0);
    EXPECT_TRUE(UTisInputReady(later.reader()));
    writer.join();

    TestPipe gone;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone.closeWriter();
    });
    UTcurrentTimeval(&start);
    UTwaitForInput(3000, gone.reader());
    EXPECT_LT(secondsSince(start), 20.0);
    closer.join();

    // A file is ready at once; a time-out of 0 or less does not wait at all, whatever the pipe.
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    UTcurrentTimeval(&start);
    UTwaitForInput(3000, null);
    close(null);
    UTwaitForInput(0, empty.reader());
    UTwaitForInput(-5, empty.reader());
    EXPECT_LT(secondsSince(start), 20.0);
}

// Standard input without a descriptor, and standard input from a pipe, in child processes.
TEST(UT_InputReady, StandardInput)
{
    const pid_t closedInput = fork();
    ASSERT_GE(closedInput, 0);
    if (closedInput == 0)
    {
        close(0);
        _exit(UThasStandardInput() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(closedInput, &status, 0), closedInput);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    TestPipe input;
    const pid_t piped = fork();
    ASSERT_GE(piped, 0);
    if (piped == 0)
    {
        dup2(input.reader(), 0);
        const bool before = UTisInputReady();
        if (write(input.writer(), "ab", 2) != 2)
            _exit(3);
        UTwaitForInput(3000);
        // The first test made the stream unbuffered: one byte read leaves the other in the pipe.
        const bool after = UTisInputReady() && std::getchar() == 'a' && UTisInputReady(0);
        _exit(!before && after ? 0 : 1);
    }
    ASSERT_EQ(waitpid(piped, &status, 0), piped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

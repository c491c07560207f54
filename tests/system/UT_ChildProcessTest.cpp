#include <UT/UT_ChildProcess.h>

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
/// What the calling code writes to standard error while fn runs.
template <typename Fn>
std::string captureStandardError(Fn fn)
{
    FILE* capture = tmpfile();
    fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    rewind(capture);
    std::string text;
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), capture)) > 0;)
        text.append(chunk, n);
    fclose(capture);
    return text;
}

bool waitUntilGone(int pid)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (!UTisProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

TEST(UT_ChildProcess, StartWaitAndExitCodes)
{
    const char* exits3[] = {"sh", "-c", "exit 3", nullptr};
    int pid = UTstartProcess(exits3, false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UTwaitForProcess(pid), 3);
    EXPECT_EQ(UTwaitForProcess(pid), 0); // collected: no such process any more

    const char* killsItself[] = {"sh", "-c", "kill -TERM $$", nullptr};
    pid = UTstartProcess(killsItself, false);
    int code = -5;
    EXPECT_TRUE(UTwaitForProcess(pid, code));
    EXPECT_EQ(code, 128 + SIGTERM);

    // Running until it ends: then its code once, and the id is forgotten.
    const char* shortLived[] = {"sh", "-c", "sleep 0.2; exit 4", nullptr};
    pid = UTstartProcess(shortLived, false);
    code = -5;
    EXPECT_TRUE(UTisRunning(pid, &code));
    EXPECT_TRUE(UTisProcessAlive(pid));
    while (UTisRunning(pid, &code))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(code, 4);
    code = -5;
    EXPECT_FALSE(UTisRunning(pid, &code));
    EXPECT_EQ(code, -5);
    EXPECT_FALSE(UTisRunning(-1, nullptr));
    EXPECT_EQ(UTgetProcessId(), getpid());
}

TEST(UT_ChildProcess, AProgramThatCannotStart)
{
    const char* missing[] = {"quillon-no-such-program", "a b", nullptr};
    int pid = 0;
    const std::string err = captureStandardError([&] { pid = UTstartProcess(missing, false); });
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(err, "Failed to run quillon-no-such-program with error 2: No such file or directory\n"
                   "Argument list:\n   0: quillon-no-such-program\n   1: a b\n");
    const char* none[] = {nullptr};
    EXPECT_EQ(UTstartProcess(none, false), -1);
}

TEST(UT_ChildProcess, KillingAProcessAndItsTree)
{
    const char* sleeper[] = {"sleep", "30", nullptr};
    const int pid = UTstartProcess(sleeper, false);
    ASSERT_GT(pid, 0);
    UTkillProcess(pid, false);
    EXPECT_FALSE(UTisProcessAlive(pid)); // killed and reaped at once
    EXPECT_FALSE(UTisRunning(pid, nullptr));

    // Three generations: the shell, its shell, and that one's sleep, each printing its id.
    TestFolder folder;
    const std::string ids = folder.path("ids");
    const std::string script = "echo $$ >> " + ids + "; sh -c 'echo $$ >> " + ids + "; sleep 30 & echo $! >> " + ids +
                               "; wait' & wait";
    const char* tree[] = {"sh", "-c", script.c_str(), nullptr};
    const int root = UTstartProcess(tree, false);
    ASSERT_GT(root, 0);
    std::string text;
    for (int i = 0; i < 2000 && std::count(text.begin(), text.end(), '\n') < 3; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        text = readTestFile(ids);
    }
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    UTkillProcess(root, true);
    size_t start = 0;
    for (int n = 0; n < 3; ++n)
    {
        const size_t end = text.find('\n', start);
        const int id = std::stoi(text.substr(start, end - start));
        EXPECT_TRUE(waitUntilGone(id)) << "process " << id << " of generation " << n;
        start = end + 1;
    }
}

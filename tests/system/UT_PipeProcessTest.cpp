/*
 * Tests streams to and from child processes, redirected starts and uniquely named pipes. Most
 * tests build a command from a helper program and its arguments, open it as a FILE*, move bytes
 * through it and take the child's exit code from UTclosePipeProcess. Open streams and running
 * children belong to the whole process, so a test has to close what it opens: others fill the
 * table of streams or expect to find a single child. The tests of unique pipes run their makers as
 * separate programs in a private folder, because they look at the names that remain after a
 * process has ended.
 */
#include <UT/UT_ChildProcess.h>
#include <UT/UT_NamedPipe.h>
#include <UT/UT_PipeProcess.h>
#include <UT/UT_ShellCommand.h>
#include <UT/UT_SignalPlatform.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../support/ProcessState.h"
#include "../support/TimerSignals.h"
#include "ChildRun.h"
#include "Eventually.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// The path goes unquoted into command lines that are split into words or handed to csh, so it must
// hold no spaces or shell characters.
const std::string theChild = QUILLON_PROG_PROC_CHILD;

std::string readStream(FILE* stream)
{
    std::string text;
    char chunk[4096];
    // fread returns 0 at the end of the stream and also on an error; a caller that must tell them
    // apart asks ferror afterwards.
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), stream)) > 0;)
        text.append(chunk, n);
    return text;
}

std::string fileText(const std::string& path)
{
    // A file that cannot be opened gives "", so comparing with a text that is not empty also
    // proves that the file exists.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const theUniquePipeChild = QUILLON_PROG_UNIQUE_PIPE_CHILD;

/// Runs the unique pipes' child program with its pipes' folder inside folder.
ChildResult runUniquePipeChild(const TestFolder& folder, const std::vector<std::string>& args,
                               int signal = 0)
{
    return runChild(theUniquePipeChild, args, {"TMPDIR=" + folder.root()}, signal,
                    {"XDG_RUNTIME_DIR"});
}

/// The value of a "name=value" line of a child's output; "" when there is none.
std::string outputValue(const std::string& output, const std::string& name)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
    return "";
}

/// The names in a folder, without "." and "..".
std::set<std::string> folderEntries(const std::string& path)
{
    std::set<std::string> names;
    // A folder that cannot be opened gives the same empty set as an empty one.
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return names;
    // Each name is copied into the set at once, because the next readdir may overwrite the entry.
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    closedir(dir);
    return names;
}

/// How many unique pipes' names of the process with that id the folder holds.
int uniquePipeNamesOf(const std::string& folder, const std::string& pid)
{
    const std::string stem = "QuillonUTWritePipe";
    const std::string suffix = "_" + pid;
    int count = 0;
    // A name counts when it begins with the stem and ends with the suffix. The underscore belongs
    // to the suffix, so for process 42 "QuillonUTWritePipe7_42" counts and
    // "QuillonUTWritePipe7_142" does not.
    for (const std::string& name : folderEntries(folder))
        count += name.rfind(stem, 0) == 0 && name.size() > suffix.size() &&
                 name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return count;
}

// Finds the child's process id, which the stream functions do not hand out. Children that have
// ended but are not yet collected (state Z) are skipped; without a running child the result is -1.
int onlyRunningChild()
{
    int found = -1;
    for (const support::ChildProcess& child : support::childProcesses())
        if (child.state != 'Z')
        {
            EXPECT_EQ(found, -1) << "more than one child runs";
            found = child.pid;
        }
    return found;
}
} // namespace

TEST(UT_PipeProcess, ReadModeGivesTheOutputAndTheExitCode)
{
    struct Case
    {
        std::string command;
        std::string output;
        int code;
    };
    const Case cases[] = {
        {theChild + " args a 'b c'", "[a][b c]", 0},
        {theChild + " exit 3", "", 3},
        // Through the shell: a pipeline, and a list whose exit decides the code.
        {theChild + " args hi! | " + theChild + " cat", "[hi!]", 0},
        {theChild + " args x ; exit 5", "[x]", 5},
        {"cd /", "", 0},
        {"cd /nonexistent-folder", "", 1},
    };
    for (const Case& c : cases)
    {
        FILE* stream = UTopenPipeProcess(c.command.c_str(), "r");
        ASSERT_NE(stream, nullptr) << c.command;
        // The output is read to its end before the close, so the child is never cut off while it
        // still writes.
        EXPECT_EQ(readStream(stream), c.output) << c.command;
        EXPECT_EQ(UTclosePipeProcess(stream, true), c.code) << c.command;
    }
}

TEST(UT_PipeProcess, WordsGoToTheProgramAsTheShellWouldPassThem)
{
    // Commands that need no shell run without one; their words must be those csh makes.
    setenv("UTPIPE_VALUE", "two words", 1);
    const char* const arguments[] = {
        "plain",          "'single quoted'", "\"double quoted\"", "'it\"s'",   "a\\ b",
        "a\\\"b",         "'a\\b'",          "'tail\\'",          "\"$HOME\"", "$UTPIPE_VALUE",
        "${UTPIPE_VALUE}x", "a\"b c\"d",      "'' x",              "\"\" y",    "a # comment",
    };
    for (const char* argument : arguments)
    {
        const std::string command = theChild + " args " + argument;
        UT_TextBuffer line;
        // Success here means that the command needs no shell. Otherwise both sides of the
        // comparison below would come from csh and prove nothing.
        ASSERT_TRUE(UTtranslateShellCommand(line, command.c_str())) << command;
        FILE* stream = UTopenPipeProcess(command.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        const std::string direct = readStream(stream);
        EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
        // With -f csh reads no startup file, so the user's own settings cannot change the words.
        // The variable set above reaches both children through the inherited environment.
        const oracle::Result csh = oracle::run({"/bin/csh", "-f", "-c", command});
        ASSERT_TRUE(csh.exited(0)) << command;
        EXPECT_EQ(direct, csh.output) << command;
    }
    unsetenv("UTPIPE_VALUE");
}

TEST(UT_PipeProcess, TheShellGetsTheCommandWhole)
{
    // The quote after a backslash and the command's own quotes reach csh unchanged.
    struct Case
    {
        std::string command;
        std::string output;
    };
    const Case cases[] = {
        {theChild + " args a\\\"b | " + theChild + " cat", "[a\"b]"},
        {theChild + " args 'x\"y' \"p q\" | " + theChild + " cat", "[x\"y][p q]"},
        {theChild + " args 'end\\' | " + theChild + " cat", "[end\\]"},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer line;
        ASSERT_FALSE(UTtranslateShellCommand(line, c.command.c_str())) << "runs through csh";
        FILE* stream = UTopenPipeProcess(c.command.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(readStream(stream), c.output) << c.command;
        EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    }
}

TEST(UT_PipeProcess, WriteModeFeedsTheChild)
{
    TestFolder folder;
    const std::string out = folder.path("out");
    // The redirection is the shell's work, and "wb" has to be accepted like "w". The close waits
    // for the child, so the file is complete when it is read below.
    FILE* stream = UTopenPipeProcess((theChild + " cat > " + out).c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("hello\nworld\n", stream);
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    EXPECT_EQ(fileText(out), "hello\nworld\n");

    // The child's standard output has no reader; it goes to /dev/null, so writing a lot of it
    // does not kill the child.
    stream = UTopenPipeProcess((theChild + " flood 1000000").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);

    // A child that has stopped reading makes the writes fail; the writer lives on.
    stream = UTopenPipeProcess((theChild + " exit 0").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // Gives the child time to end, so that the pipe has lost its reader before the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 1 << 17 is 131072 bytes, twice the 65536 that a Linux pipe holds by default. The block
    // cannot disappear into the pipe's buffer even if the child is slow to end.
    const std::string block(1 << 17, 'x');
    std::fwrite(block.data(), 1, block.size(), stream);
    std::fflush(stream);
    // The failure has to show as the stream's error flag and not as a SIGPIPE, which would end the
    // test program. The close still reports the child's own code, 0.
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
}

TEST(UT_PipeProcess, AFailedWriteReadsNothingPastTheCallersBytes)
{
    // The bytes end right before a page that cannot be read.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = 32 * page;
    // Maps one page more than the data needs and then bars access to it. With pages of 4096 bytes
    // the data takes 32 * 4096 = 131072 bytes, and reading a single byte beyond them faults at
    // once.
    void* area =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(area) + size, page, PROT_NONE), 0);
    std::memset(area, 'x', size);
    FILE* stream = UTopenPipeProcess((theChild + " exit 0").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // More than the pipe holds, for a child that never reads: the write fails once it has gone.
    EXPECT_LT(std::fwrite(area, 1, size, stream), size);
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    munmap(area, size + page);
}

TEST(UT_PipeProcess, OutputCanGoToAFile)
{
    TestFolder folder;
    const std::string out = folder.path("copy");
    // The old text has 19 bytes and the new one 3, so a file that was not truncated would still
    // show the rest of the old text.
    folder.writeFile("copy", "old text that goes\n");
    FILE* stream = UTopenPipeProcessToFile((theChild + " cat").c_str(), out.c_str());
    ASSERT_NE(stream, nullptr);
    std::fputs("abc", stream);
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    EXPECT_EQ(fileText(out), "abc");

    // Both an output file that cannot be created and a program that does not exist must give no
    // stream at all, not a stream whose child fails later.
    EXPECT_EQ(UTopenPipeProcessToFile((theChild + " cat").c_str(), folder.path("no/such/file").c_str()), nullptr);
    EXPECT_EQ(UTopenPipeProcessToFile("/nonexistent/program", out.c_str()), nullptr);
}

TEST(UT_PipeProcess, StreamsGoOnThroughSignals)
{
    // Every blocking call of this thread may end with EINTR meanwhile: the streams still carry
    // every byte, and the close still waits for the child's own end.
    TestFolder folder;
    const std::string copy = folder.path("copy");
    // 1 << 20 is 1048576 bytes, 16 times the default capacity of a Linux pipe. The write therefore
    // has to wait for the child again and again, which gives the signals blocking calls to
    // interrupt.
    const std::string block(1 << 20, 'y');
    struct Case
    {
        std::string command;
        const char* mode;
        size_t length; ///< the bytes read, or written
    };
    // The second case runs through the shell, the first does not. The sleeping child writes
    // nothing, so there the signals meet a read that waits for the end of the stream.
    const Case cases[] = {
        {theChild + " flood 600000", "r", 600000},
        {theChild + " flood 600000 | " + theChild + " cat", "r", 600000},
        {theChild + " sleep 50", "r", 0},
        {theChild + " cat > " + copy, "w", block.size()},
    };
    // The timer runs until the end of the test, so it also covers the opens and closes in the
    // loop.
    support::TimerSignals signals;
    for (const Case& c : cases)
    {
        FILE* stream = UTopenPipeProcess(c.command.c_str(), c.mode);
        ASSERT_NE(stream, nullptr) << c.command;
        if (*c.mode == 'r')
        {
            const std::string text = readStream(stream);
            EXPECT_EQ(text.size(), c.length) << c.command;
            // The flood consists of x alone; another character would mean damaged data even where
            // the length is right.
            EXPECT_EQ(text.find_first_not_of('x'), std::string::npos) << c.command;
            EXPECT_FALSE(std::ferror(stream)) << c.command;
        }
        else
            EXPECT_EQ(std::fwrite(block.data(), 1, c.length, stream), c.length) << c.command;
        EXPECT_EQ(UTclosePipeProcess(stream, true), 0) << c.command;
    }
    EXPECT_EQ(fileText(copy), block);
    // Without a handled signal the checks above would have passed without testing anything.
    EXPECT_GT(signals.handled(), 0);
}

TEST(UT_PipeProcess, AnOutputFifoOpensThroughSignals)
{
    // Opening a FIFO for writing waits for its reader, which comes once some signals have
    // arrived during that wait.
    TestFolder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    support::TimerSignals signals;
    // Set right before the open below, so the reader starts counting signals when the main thread
    // is about to wait there.
    std::atomic<bool> opening{false};
    std::string received;
    std::thread reader(
        [&]
        {
            while (!opening.load())
                std::this_thread::yield();
            const long before = signals.handled();
            // Fifty more signals have to arrive before the FIFO gets its reader, so an open that
            // gives up at the first one fails here.
            eventually([&] { return signals.handled() >= before + 50; });
            const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            char chunk[256];
            // read returns 0 once the last writing end is closed, which ends the loop; a failed
            // open skips it.
            for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof(chunk))) > 0;)
                received.append(chunk, static_cast<size_t>(n));
            if (fd >= 0)
                close(fd);
        });
    opening.store(true);
    FILE* stream = UTopenPipeProcessToFile((theChild + " cat").c_str(), fifo.c_str());
    EXPECT_NE(stream, nullptr) << "the open gave up at a signal";
    if (stream)
    {
        std::fputs("through the fifo", stream);
        EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    }
    else
    {
        // The reader's open waits for a writer.
        int fd;
        // If the tested open failed, the reader thread would block in its own open and the join
        // below would never return. Opening and closing the writing end releases it with an empty
        // stream. The timer still fires, hence the retry on EINTR.
        while ((fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR)
        {
        }
        if (fd >= 0)
            close(fd);
    }
    reader.join();
    EXPECT_EQ(received, stream ? "through the fifo" : "");
}

TEST(UT_PipeProcess, BadModesAndUnknownStreamsStartNothing)
{
    TestFolder folder;
    const std::string marker = folder.path("started");
    const std::string command = theChild + " sigmask " + marker;
    for (const char* mode : {"rw", "wr+", "", "b", "a"})
        EXPECT_EQ(UTopenPipeProcess(command.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(UTopenPipeProcess(command.c_str(), nullptr), nullptr);
    // A child started by mistake gets time to leave its marker, so the check below does not pass
    // merely by being early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "no child ran";

    EXPECT_EQ(UTopenPipeProcess("/nonexistent/program", "r"), nullptr);
    // A stream that the library did not open gives -1, as does a null one.
    EXPECT_EQ(UTclosePipeProcess(stdout, true), -1);
    EXPECT_EQ(UTclosePipeProcess(nullptr, true), -1);
}

TEST(UT_PipeProcess, SixtyFourStreamsAtATime)
{
    TestFolder folder;
    std::vector<FILE*> streams;
    // Each cat waits for input that does not come, so every place in the table stays taken until
    // the closes below.
    for (int i = 0; i < theMaxPipeProcesses; ++i)
    {
        streams.push_back(UTopenPipeProcess((theChild + " cat").c_str(), "w"));
        ASSERT_NE(streams.back(), nullptr) << i;
    }
    const std::string marker = folder.path("started");
    EXPECT_EQ(UTopenPipeProcess((theChild + " sigmask " + marker).c_str(), "r"), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "the 65th child was never started";
    // A cat ends when the last copy of its pipe's writing end is closed. If the children started
    // later had inherited that end, the first of these waiting closes would never return. The
    // closes also free the places, as the open after them shows.
    for (FILE* stream : streams)
        EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    FILE* stream = UTopenPipeProcess((theChild + " exit 0").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
}

TEST(UT_PipeProcess, ClosingWithoutWaitingLeavesNoZombie)
{
    FILE* stream = UTopenPipeProcess((theChild + " sleep 100").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    const int pid = onlyRunningChild();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UTclosePipeProcess(stream, false), 259) << "still running";
    // True only while the child has ended and is not yet collected. A child that has vanished from
    // the list gives false, so the test also fails if something else collects it first.
    const auto ended = [pid]
    {
        for (const support::ChildProcess& child : support::childProcesses())
            if (child.pid == pid)
                return child.state == 'Z';
        return false;
    };
    // Polls for at most 5000 * 2 ms, about 10 s, so a child that never ends cannot hang the test.
    for (int i = 0; i < 5000 && !ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ended());
    // The next open or close collects it.
    EXPECT_EQ(UTclosePipeProcess(stdout, true), -1);
    // The close above returned -1 for a stream it does not know and must still have collected the
    // ended child.
    EXPECT_TRUE(support::childProcesses().empty());
}

TEST(UT_PipeProcess, AKilledChildReportsOne)
{
    FILE* stream = UTopenPipeProcess((theChild + " sleep 20000").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    // The id has to be taken before the kill, while the child still counts as running.
    const int pid = onlyRunningChild();
    ASSERT_GT(pid, 0);
    UTkillProcess(pid, false);
    // The child had no exit code of its own, and the close reports 1 for it whatever the signal
    // was.
    EXPECT_EQ(UTclosePipeProcess(stream, true), 1);
    EXPECT_TRUE(support::childProcesses().empty());
}

TEST(UT_PipeProcess, ChildrenStartWithoutTheLibrarysBlockedSignals)
{
    // The block lasts in the thread that asked for it: this one gets its own mask back.
    support::SignalMask mask;
    UTblockAsynchronousSignals();
    FILE* stream = UTopenPipeProcess((theChild + " sigmask").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    std::istringstream status(readStream(stream));
    EXPECT_EQ(UTclosePipeProcess(stream, true), 0);
    std::string label, hex;
    // The child prints a label and then its mask of blocked signals in hexadecimal.
    ASSERT_TRUE(status >> label >> hex);
    const unsigned long long blocked = std::stoull(hex, nullptr, 16);
    // Signal n has bit n - 1 in the mask: SIGHUP, number 1, is tested with 0x1 and SIGTERM, number
    // 15, with 0x4000.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        EXPECT_EQ(blocked & (1ull << (signal - 1)), 0u) << "signal " << signal;
}

TEST(UT_PipeProcess, RedirectedStartsTakeGivenOrNewPipes)
{
    TestFolder folder;
    const std::string path = folder.path("out");
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    int in = -1;
    // The descriptor in file is valid, so the child writes to it; in holds -1, so a new pipe is
    // made and its writing end is stored there.
    const int pid = UTstartRedirectedProcess((theChild + " cat").c_str(), &in, &file, nullptr);
    ASSERT_GT(pid, 0);
    // The descriptor given to the start is still the caller's to close.
    close(file);
    ASSERT_GE(in, 0) << "the writing end of a new pipe";
    ASSERT_EQ(write(in, "through", 7), 7);
    // cat ends at the end of its input, so the writing end must be closed before the wait, which
    // would otherwise never return.
    close(in);
    EXPECT_EQ(UTwaitForProcess(pid), 0);
    EXPECT_EQ(fileText(path), "through");

    int out = -1, err = -1;
    // After a failed start both variables still hold -1, so the caller has no descriptors to
    // close.
    EXPECT_EQ(UTstartRedirectedProcess("/nonexistent/program", nullptr, &out, &err), -1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(err, -1);
}

TEST(UT_PipeProcess, UniquePipesHaveNewNames)
{
    char first[256], second[256];
    const int a = UTcreateUniquePipe(first);
    const int b = UTcreateUniquePipe(second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::string prefix = "//./pipe/QuillonUTWritePipe";
    const std::string suffix = "_" + std::to_string(getpid());
    for (const std::string& name : {std::string(first), std::string(second)})
    {
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
        // The suffix carries this process's id: for process 42 each name ends in "_42". This is
        // the part by which a later process can tell whose pipe it was.
        EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
    }
    EXPECT_STRNE(first, second);

    UT_MutableString path;
    ASSERT_TRUE(UT_NamedPipe::fifoPath(first, path));
    struct stat st;
    // lstat does not follow links, so a symbolic link to a FIFO would not pass the type check.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The mask keeps the set-id and sticky bits besides the permissions, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    int handle;
    UT_NamedPipe reader(&handle);
    // The client end takes the bare name, so the pointer is moved past the prefix.
    ASSERT_TRUE(reader.openClientEnd(first + std::strlen(UT_NamedPipe::thePrefix)));
    ASSERT_EQ(write(a, "by name", 7), 7);
    // The array is zeroed and larger than the 7 bytes expected, so the text read is terminated for
    // the comparison.
    char text[16] = {};
    EXPECT_EQ(reader.readNonBlocking(text, sizeof(text)), 7);
    EXPECT_STREQ(text, "by name");
    close(a);
    close(b);
    // Closing a descriptor leaves the FIFO's name in the file system, so the names are removed
    // separately.
    unlink(path.c_str());
    ASSERT_TRUE(UT_NamedPipe::fifoPath(second, path));
    unlink(path.c_str());
}

TEST(UT_PipeProcess, UniquePipeNamesGoWithTheProcessThatMadeThem)
{
    // However the process that made them ends: through its exit path, which removes them, or
    // without, when the next pipe made by another process of the user removes them.
    struct Case
    {
        // The maker's last argument, which tells it how to end.
        const char* end;
        // The signal that ends a waiting maker, or 0 where it ends by itself.
        int signal;
        // Decides what is expected right after the maker's end: no names if its exit path ran, all
        // 2000 if not.
        bool exitPathRuns;
    };
    // _exit skips the exit handlers, and SIGKILL gives the process no chance to run anything; in
    // both cases the names stay behind.
    const Case cases[] = {
        {"return", 0, true},
        {"exit", 0, true},
        {"_exit", 0, false},
        {"wait", SIGKILL, false},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case keeps names left by one from being counted in the next.
        TestFolder folder;
        const ChildResult maker = runUniquePipeChild(folder, {"make", "2000", c.end}, c.signal);
        ASSERT_TRUE(c.signal ? maker.killedBy(c.signal) : maker.exited(0))
            << c.end << ": " << maker.describe();
        const std::string pid = outputValue(maker.output, "pid");
        const std::string pipes = outputValue(maker.output, "folder");
        ASSERT_FALSE(pid.empty()) << maker.describe();
        // The pipes must lie inside the test's own folder; otherwise the program would be working
        // in the user's real one.
        ASSERT_EQ(pipes.rfind(folder.root() + "/", 0), 0u) << pipes;
        EXPECT_EQ(uniquePipeNamesOf(pipes, pid), c.exitPathRuns ? 0 : 2000)
            << c.end << ": as the maker ended";

        // Making one pipe is enough to clear all 2000 names of the ended maker. This process then
        // returns normally, so its own name goes too and the folder ends up empty.
        const ChildResult next = runUniquePipeChild(folder, {"make", "1", "return"});
        ASSERT_TRUE(next.exited(0)) << next.describe();
        EXPECT_EQ(uniquePipeNamesOf(pipes, pid), 0)
            << c.end << ": after another process made a pipe";
        EXPECT_EQ(folderEntries(pipes).size(), 0u)
            << c.end << ": the other process's name went with it";
    }
}

TEST(UT_PipeProcess, OnlyTheUsersFifosOfEndedProcessesAreRemoved)
{
    TestFolder folder;
    const ChildResult ended = runUniquePipeChild(folder, {"make", "3", "_exit"});
    ASSERT_TRUE(ended.exited(0)) << ended.describe();
    const std::string dead = outputValue(ended.output, "pid");
    const std::string pipes = outputValue(ended.output, "folder");
    ASSERT_FALSE(dead.empty()) << ended.describe();
    ASSERT_EQ(pipes.rfind(folder.root() + "/", 0), 0u) << pipes;
    // The starting point: three FIFOs that may be removed, next to which the names to be kept are
    // placed.
    ASSERT_EQ(uniquePipeNamesOf(pipes, dead), 3);

    // What stays: a FIFO of a process that runs (this one), entries of the ended process that
    // are not its FIFOs, and names that are not unique pipes' names.
    const std::string target = folder.path("outside");
    // The link made below points to a real FIFO. A check that followed links would take it for a
    // FIFO of the ended process and remove it.
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    const std::string stem = "QuillonUTWritePipe";
    const std::string file = stem + "8_" + dead;
    const std::string link = stem + "9_" + dead;
    std::set<std::string> kept = {file, link};
    // Each name misses the pattern by one detail. If the ended process is 42, the first belongs to
    // a running process, "10_42x" has a letter after the id, "+11_42" has a sign that a lenient
    // number parser would accept, and the last has another stem.
    for (const std::string& name :
         {stem + "7_" + std::to_string(getpid()), stem + "10_" + dead + "x", stem + "+11_" + dead,
          "OtherPipe12_" + dead})
    {
        ASSERT_EQ(mkfifo((pipes + "/" + name).c_str(), 0600), 0) << name;
        kept.insert(name);
    }
    // writeFile takes a path relative to the test folder, so the root and its slash are cut off:
    // with root /tmp/t, "/tmp/t/p" becomes "p". The check above that pipes begins with the root
    // makes this cut valid.
    folder.writeFile(pipes.substr(folder.root().size() + 1) + "/" + file, "a file", 0600);
    ASSERT_EQ(symlink(target.c_str(), (pipes + "/" + link).c_str()), 0);
    if (geteuid() == 0)
    {
        // Another user's FIFO: only root can put one in the user's private folder.
        const std::string other = stem + "13_" + dead;
        ASSERT_EQ(mkfifo((pipes + "/" + other).c_str(), 0600), 0);
        ASSERT_EQ(chown((pipes + "/" + other).c_str(), 65534, 65534), 0);
        // Expected to stay, although its name fits the pattern and its process has ended: the
        // owner decides.
        kept.insert(other);
    }

    const ChildResult next = runUniquePipeChild(folder, {"make", "1", "return"});
    ASSERT_TRUE(next.exited(0)) << next.describe();
    // The ended process's three FIFOs and the other process's own went; nothing else did.
    EXPECT_EQ(folderEntries(pipes), kept);
}

TEST(UT_PipeProcess, AForkedCopyLeavesItsParentsNamesAlone)
{
    // The copy inherits the list of names its parent made, and ends through the exit path.
    TestFolder folder;
    const ChildResult result = runUniquePipeChild(folder, {"fork"});
    ASSERT_TRUE(result.exited(0)) << result.describe();
    // A missing line would give "" and fail as well, so the test cannot pass without the program's
    // own report.
    EXPECT_EQ(outputValue(result.output, "kept"), "1");
}

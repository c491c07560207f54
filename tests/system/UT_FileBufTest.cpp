// Tests of the file buffer's open-mode table on real files, its temporary files and sparse
// marking, reopening, and FIFOs read and written through signals. The stream-level behaviour
// (positions, buffering, close failures) is tested with UT_OFStream in the strings suite.

#include "../support/TimerSignals.h"
#include "TestFolder.h"

#include <UT/UT_FileBuf.h>
#include <UT/UT_OFStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{
using std::ios_base;

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

/// A buffer that lets the test call its protected stream-buffer operations.
class OpenBuf : public UT_FileBuf
{
public:
    using UT_FileBuf::sync;
};
} // namespace

// Every accepted open mode gives its fopen mode, and the file opened by it behaves so: what the
// descriptor may do, whether the old contents survive, and where writes land. The binary bit
// of the mode never decides; only the file type 1 does.
TEST(UT_FileBuf, ModeTableOnRealFiles)
{
    struct Case
    {
        ios_base::openmode mode;
        const char* text;
        const char* binary;
        int access;        // O_ACCMODE of the descriptor
        bool append;       // O_APPEND
        const char* after; // the file after writing "XY" to one that held "abcd"
    };
    const ios_base::openmode in = ios_base::in, out = ios_base::out, app = ios_base::app,
                             trunc = ios_base::trunc, ate = ios_base::ate, bin = ios_base::binary;
    const Case cases[] = {
        {in, "r", "rb", O_RDONLY, false, "abcd"},
        {in | bin, "r", "rb", O_RDONLY, false, "abcd"},
        {out, "w", "wb", O_WRONLY, false, "XY"},
        {out | trunc, "w", "wb", O_WRONLY, false, "XY"},
        {out | ate, "w", "wb", O_WRONLY, false, "XY"}, // truncates, then seeks to the end
        {out | app, "a", "ab", O_WRONLY, true, "abcdXY"},
        {app, "a", "ab", O_WRONLY, true, "abcdXY"},
        {app | bin, "a", "ab", O_WRONLY, true, "abcdXY"},
        {in | out, "r+", "r+b", O_RDWR, false, "XYcd"},
        {in | out | ate, "r+", "r+b", O_RDWR, false, "abcdXY"},
        {in | out | trunc, "w+", "w+b", O_RDWR, false, "XY"},
        {in | out | app, "a+", "a+b", O_RDWR, true, "abcdXY"},
        {in | app, "a+", "a+b", O_RDWR, true, "abcdXY"},
    };
    TestFolder folder;
    const std::string path = folder.path("file");
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.text) + " mode " + std::to_string(int(c.mode));
        EXPECT_STREQ(UT_FileBuf::fopenMode(c.mode, 0), c.text) << label;
        EXPECT_STREQ(UT_FileBuf::fopenMode(c.mode, 1), c.binary) << label;
        EXPECT_STREQ(UT_FileBuf::fopenMode(c.mode, 2), c.text) << label;

        unlink(path.c_str());
        folder.writeFile("file", "abcd");
        UT_FileBuf buffer;
        FILE* file = buffer.open(path.c_str(), c.mode, 1);
        ASSERT_NE(file, nullptr) << label;
        const int flags = fcntl(fileno(file), F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, c.access) << label;
        EXPECT_EQ((flags & O_APPEND) != 0, c.append) << label;
        if (c.access != O_RDONLY)
        {
            EXPECT_EQ(buffer.sputn("XY", 2), 2) << label;
        }
        EXPECT_EQ(buffer.close(), &buffer) << label;
        EXPECT_EQ(readTestFile(path), c.after) << label;
    }
}

// Combinations outside the table fail before the file system is touched: a missing file is
// not created and an existing one is not truncated.
TEST(UT_FileBuf, RefusedModesTouchNothing)
{
    const ios_base::openmode refused[] = {
        ios_base::trunc,
        ios_base::in | ios_base::trunc,
        ios_base::trunc | ios_base::app,
        ios_base::out | ios_base::trunc | ios_base::app,
        ios_base::in | ios_base::out | ios_base::trunc | ios_base::app,
        ios_base::openmode(0),
        ios_base::ate,
        ios_base::binary,
        ios_base::out | ios_base::openmode(1 << 12), // a bit outside the standard ones
#ifdef __GLIBCXX__
        ios_base::out | ios_base::__noreplace, // the library's no-replace bit
        ios_base::app | ios_base::__noreplace,
#endif
    };
    TestFolder folder;
    folder.writeFile("kept", "abcd");
    for (const ios_base::openmode mode : refused)
    {
        EXPECT_EQ(UT_FileBuf::fopenMode(mode, 1), nullptr) << int(mode);
        UT_FileBuf buffer;
        EXPECT_EQ(buffer.open(folder.path("missing").c_str(), mode, 1), nullptr) << int(mode);
        EXPECT_FALSE(exists(folder.path("missing"))) << int(mode);
        EXPECT_EQ(buffer.open(folder.path("kept").c_str(), mode, 0), nullptr) << int(mode);
        EXPECT_EQ(readTestFile(folder.path("kept")), "abcd") << int(mode);
    }
    // Reading needs the file: "r" and "r+" fail on a missing one, with the system's reason.
    for (const ios_base::openmode mode : {ios_base::in, ios_base::in | ios_base::out})
    {
        UT_FileBuf buffer;
        errno = 0;
        EXPECT_EQ(buffer.open(folder.path("missing").c_str(), mode, 1), nullptr);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(exists(folder.path("missing")));
    }
}

// A failed reopen leaves the buffer without a file: the old one is closed and its writes are
// on the disk.
TEST(UT_FileBuf, FailedReopenLeavesItClosed)
{
    TestFolder folder;
    const std::string path = folder.path("first");
    OpenBuf buffer;
    ASSERT_NE(buffer.open(path.c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.sputn("kept", 4), 4);
    EXPECT_EQ(buffer.open(folder.path("none/x").c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(readTestFile(path), "kept");
    EXPECT_EQ(buffer.sync(), -1);
    EXPECT_EQ(buffer.close(), nullptr);
}

// An unreadable file fails to open with EACCES, for a user whom permissions stop.
TEST(UT_FileBuf, UnreadableFileFailsWithItsReason)
{
    TestFolder folder;
    folder.writeFile("secret", "abcd", 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string path = folder.path("secret");
    expectAsUnprivilegedUser(
        [&]
        {
            UT_FileBuf buffer;
            errno = 0;
            return buffer.open(path.c_str(), ios_base::in, 1) == nullptr && errno == EACCES &&
                   buffer.open(path.c_str(), ios_base::app, 1) == nullptr && errno == EACCES;
        });
}

// The temporary file is open for reading and writing, has no name on the disk, and replaces a
// file held before.
TEST(UT_FileBuf, TemporaryFile)
{
    TestFolder folder;
    UT_FileBuf buffer;
    ASSERT_NE(buffer.open(folder.path("before").c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.sputn("old", 3), 3);

    FILE* file = buffer.openTemporary();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readTestFile(folder.path("before")), "old"); // closed, so written out
    struct stat status;
    ASSERT_EQ(fstat(fileno(file), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(status.st_mode & 077, 0u);

    EXPECT_EQ(buffer.sputn("scratch", 7), 7);
    EXPECT_EQ(std::streamoff(buffer.pubseekoff(0, ios_base::beg)), 0);
    char back[8] = {};
    EXPECT_EQ(buffer.sgetn(back, 7), 7);
    EXPECT_STREQ(back, "scratch");
    EXPECT_TRUE(buffer.setSparse());
    EXPECT_EQ(buffer.close(), &buffer);
}

TEST(UT_FileBuf, SparseNeedsARegularFile)
{
    TestFolder folder;
    UT_FileBuf buffer;
    EXPECT_FALSE(buffer.setSparse());
    ASSERT_NE(buffer.open(folder.path("data").c_str(), ios_base::out, 1), nullptr);
    EXPECT_TRUE(buffer.setSparse());
    // A hole after the end takes no blocks.
    EXPECT_EQ(std::streamoff(buffer.pubseekoff(64 << 20, ios_base::beg)), 64 << 20);
    EXPECT_EQ(buffer.sputn("x", 1), 1);
    EXPECT_EQ(buffer.close(), &buffer);
    struct stat status;
    ASSERT_EQ(stat(folder.path("data").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, (64 << 20) + 1);
    EXPECT_LT(status.st_blocks * 512, 1 << 20);

    ASSERT_NE(buffer.open("/dev/null", ios_base::out, 1), nullptr);
    EXPECT_FALSE(buffer.setSparse());
}

TEST(UT_FileBuf, ATerminalIsWrittenALineAtATime)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal";
    const std::string name = ptsname(master);
    struct termios settings;
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    cfmakeraw(&settings); // bytes pass as they are
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
    UT_FileBuf buffer;
    ASSERT_NE(buffer.open(name.c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.sputn("one\ntwo", 7), 7);
    // What reaches the terminal's other side, waiting (up to 2 s each) for up to want bytes.
    const auto arrived = [master](size_t want, int milliseconds = 2000)
    {
        std::string got;
        pollfd ready = {master, POLLIN, 0};
        char bytes[64];
        while (got.size() < want && poll(&ready, 1, milliseconds) == 1)
        {
            const ssize_t n = read(master, bytes, std::min(sizeof(bytes), want - got.size()));
            if (n <= 0)
                break;
            got.append(bytes, size_t(n));
        }
        return got;
    };
    EXPECT_EQ(arrived(4), "one\n") << "a whole line goes at once";
    EXPECT_EQ(arrived(1, 0), "") << "the rest waits for its line's end";
    EXPECT_EQ(buffer.close(), &buffer);
    EXPECT_EQ(arrived(3), "two");
    close(slave);
    close(master);
}

// The other end of the FIFO goes slowly, so that the buffer's reads and writes wait again and
// again while signals come: every byte arrives, and the stream reports no failure.
TEST(UT_FileBuf, FifoReadsAndWritesGoOnThroughSignals)
{
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    TestFolder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool writing : {true, false})
    {
        const char* const what = writing ? "written" : "read";
        // An end open for both keeps the opens from waiting, until the buffer has its own.
        const int keeper = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        const int other = open(fifo.c_str(), (writing ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        ASSERT_GE(keeper, 0);
        ASSERT_GE(other, 0);
        // The thread's end reads or writes 4096 bytes at a time; a writer whose reader has gone
        // fails instead of raising SIGPIPE.
        std::string got;
        const auto slowly = [&]
        {
            close(keeper);
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            char block[4096];
            for (size_t at = 0; writing || at < text.size(); at += sizeof(block), usleep(200))
            {
                const size_t piece =
                    std::min(sizeof(block), text.size() - std::min(at, text.size()));
                const ssize_t n = writing ? read(other, block, sizeof(block))
                                          : write(other, text.data() + at, piece);
                if (n <= 0)
                    break;
                if (writing)
                    got.append(block, size_t(n));
            }
            close(other);
        };
        bool reportedWhole = false;
        long signals;
        {
            support::TimerSignals timer;
            if (writing)
            {
                UT_OFStream os(fifo.c_str(), ios_base::out, 1);
                std::thread reader(slowly);
                for (size_t at = 0; at < text.size(); at += 1000)
                    os.write(text.data() + at, std::min<std::streamsize>(1000, text.size() - at));
                reportedWhole = os.closeWritten();
                reader.join();
            }
            else
            {
                UT_FileBuf buffer;
                const bool opened = buffer.open(fifo.c_str(), ios_base::in, 1) != nullptr;
                std::thread writer(slowly);
                char block[5000];
                for (std::streamsize n; opened && (n = buffer.sgetn(block, sizeof(block))) > 0;)
                    got.append(block, size_t(n));
                reportedWhole = opened && buffer.close() == &buffer;
                writer.join();
            }
            signals = timer.handled();
        }
        EXPECT_GT(signals, 0) << what;
        EXPECT_TRUE(reportedWhole) << what;
        EXPECT_EQ(got.size(), text.size()) << what;
        EXPECT_TRUE(got == text) << what;
    }
}

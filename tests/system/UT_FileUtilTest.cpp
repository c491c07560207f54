// Tests of the file and directory utilities on real files in a private folder: removal, folder
// creation, copies and moves, tree copy and removal (never through a link), sizes and times,
// file locks between processes, and the message and size texts.

#include "../support/ProcessState.h"
#include "../support/TimerSignals.h"
#include "TestFolder.h"

#include <UT/UT_FileUtil.h>
#include <UT/UT_IStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string linkTarget(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof(target));
    return n < 0 ? "(no link)" : std::string(target, static_cast<size_t>(n));
}

/// The tree the walks are tried on:
///   tree/a.txt  tree/sub/b.txt  tree/sub/deep/c.txt  tree/empty/
///   tree/out -> outside (a folder beside the tree)   tree/file -> outside/keep.txt
///   tree/loop -> tree (a cycle)
/// with outside/keep.txt and outside/inner/more.txt.
void makeTree(const TestFolder& folder)
{
    folder.makeFolder("tree");
    folder.makeFolder("tree/sub");
    folder.makeFolder("tree/sub/deep");
    folder.makeFolder("tree/empty");
    folder.writeFile("tree/a.txt", "a");
    folder.writeFile("tree/sub/b.txt", "bb");
    folder.writeFile("tree/sub/deep/c.txt", "ccc");
    folder.makeFolder("outside");
    folder.makeFolder("outside/inner");
    folder.writeFile("outside/keep.txt", "keep");
    folder.writeFile("outside/inner/more.txt", "more");
    folder.makeLink(folder.path("outside"), "tree/out");
    folder.makeLink(folder.path("outside/keep.txt"), "tree/file");
    folder.makeLink(folder.path("tree"), "tree/loop");
}

void expectOutsideUntouched(const TestFolder& folder)
{
    EXPECT_EQ(readTestFile(folder.path("outside/keep.txt")), "keep");
    EXPECT_EQ(readTestFile(folder.path("outside/inner/more.txt")), "more");
}

/// Waits for a byte on fd for at most milliseconds; the byte, or -1 when none came.
int readByte(int fd, int milliseconds)
{
    pollfd p = {fd, POLLIN, 0};
    char c;
    if (poll(&p, 1, milliseconds) != 1 || read(fd, &c, 1) != 1)
        return -1;
    return c;
}

int waitForChild(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

// --- Removal and opening ------------------------------------------------------------------------

TEST(UT_FileUtil, RemovePathAndDirectory)
{
    TestFolder folder;
    folder.writeFile("file", "x");
    folder.makeFolder("empty");
    folder.makeFolder("full");
    folder.writeFile("full/x", "x");
    folder.makeLink(folder.path("full"), "link");

    EXPECT_EQ(UTremovePath(folder.path("file").c_str()), 0);
    EXPECT_FALSE(exists(folder.path("file")));
    EXPECT_EQ(UTremovePath(folder.path("empty").c_str()), 0);
    EXPECT_FALSE(exists(folder.path("empty")));
    EXPECT_EQ(UTremovePath(folder.path("link").c_str()), 0); // the link, not its folder
    EXPECT_FALSE(exists(folder.path("link")));
    EXPECT_TRUE(exists(folder.path("full/x")));

    errno = 0;
    EXPECT_EQ(UTremovePath(folder.path("full").c_str()), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(UTremovePath(folder.path("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(UTremoveFile(folder.path("full/x").c_str()), 0);
    EXPECT_EQ(UTremoveDirectory(folder.path("full").c_str()), 0);

    folder.writeFile("plain", "x");
    EXPECT_EQ(UTremoveDirectory(folder.path("plain").c_str()), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(exists(folder.path("plain")));

    // A link to a folder goes as a folder would, and only the link goes; links to a file or to
    // nothing are no folders.
    folder.makeFolder("target");
    folder.writeFile("target/x", "x");
    folder.makeLink(folder.path("target"), "toFolder");
    folder.makeLink(folder.path("plain"), "toFile");
    folder.makeLink(folder.path("nothing"), "dangling");
    EXPECT_EQ(UTremoveDirectory(folder.path("toFolder").c_str()), 0);
    EXPECT_FALSE(exists(folder.path("toFolder")));
    EXPECT_TRUE(exists(folder.path("target/x")));
    for (const char* name : {"toFile", "dangling", "plain/"})
    {
        errno = 0;
        EXPECT_EQ(UTremoveDirectory(folder.path(name).c_str()), -1) << name;
        EXPECT_EQ(errno, ENOTDIR) << name;
    }
    EXPECT_TRUE(exists(folder.path("toFile")));
    EXPECT_TRUE(exists(folder.path("dangling")));

    // Null and empty paths fail at once and leave errno alone.
    errno = 1234;
    EXPECT_EQ(UTremovePath(nullptr), -1);
    EXPECT_EQ(UTremovePath(""), -1);
    EXPECT_EQ(UTremoveDirectory(""), -1);
    EXPECT_EQ(UTfopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(UTfopen("", "rb"), nullptr);
    EXPECT_EQ(UTfopen(folder.path("plain").c_str(), ""), nullptr);
    EXPECT_EQ(UTfopen(folder.path("plain").c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, 1234);
    EXPECT_EQ(UTfopen(folder.path("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(UT_FileUtil, RemovalRefusedByPermissions)
{
    TestFolder folder;
    folder.makeFolder("locked", 0555);
    ASSERT_EQ(chmod(folder.path("locked").c_str(), 0755), 0);
    folder.writeFile("locked/x", "x");
    ASSERT_EQ(chmod(folder.path("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string file = folder.path("locked/x");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return UTremovePath(file.c_str()) == -1 && errno == EACCES;
        });
    EXPECT_TRUE(exists(file));
}

// --- Folders ----------------------------------------------------------------------------------

TEST(UT_FileUtil, MakeDirectoryPathCreatesEveryMissingParent)
{
    TestFolder folder;
    const std::string nested = folder.path("a/b/c");
    EXPECT_TRUE(UTmakeDirectoryPath(nested.c_str(), 0777, false));
    EXPECT_TRUE(isFolder(folder.path("a")));
    EXPECT_TRUE(isFolder(folder.path("a/b")));
    EXPECT_TRUE(isFolder(nested));
    EXPECT_TRUE(UTmakeDirectoryPath(nested.c_str(), 0777, false)); // already there

    // A trailing separator and doubled ones; a ':' inside a later name is an ordinary character.
    EXPECT_TRUE(UTmakeDirectoryPath(folder.path("d//e/").c_str(), 0777, false));
    EXPECT_TRUE(isFolder(folder.path("d/e")));
    EXPECT_TRUE(UTmakeDirectoryPath(folder.path("x/p:q/r").c_str(), 0777, false));
    EXPECT_TRUE(isFolder(folder.path("x/p:q/r")));

    // Relative paths are created below the current folder.
    {
        support::CurrentDirectory here(folder.root());
        EXPECT_TRUE(UTmakeDirectoryPath("rel/one", 0777, false));
    }
    EXPECT_TRUE(isFolder(folder.path("rel/one")));

    // applyMode sets exactly the mode on every folder it creates.
    EXPECT_TRUE(UTmakeDirectoryPath(folder.path("m/n").c_str(), 0750, true));
    struct stat status;
    ASSERT_EQ(stat(folder.path("m").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    ASSERT_EQ(stat(folder.path("m/n").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_TRUE(UTmakeDirectory(folder.path("single").c_str(), 0700, true));
    ASSERT_EQ(stat(folder.path("single").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A folder reached through a link counts as a folder.
    folder.makeLink(folder.path("a"), "to_a");
    EXPECT_TRUE(UTmakeDirectoryPath(folder.path("to_a/b/new").c_str(), 0777, false));
    EXPECT_TRUE(isFolder(folder.path("a/b/new")));
}

TEST(UT_FileUtil, MakeDirectoryPathFailures)
{
    TestFolder folder;
    folder.writeFile("file", "x");
    errno = 0;
    EXPECT_FALSE(UTmakeDirectoryPath(folder.path("file").c_str(), 0777, false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(UTmakeDirectory(folder.path("file").c_str(), 0777, false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(UTmakeDirectoryPath(folder.path("file/below").c_str(), 0777, false));
    EXPECT_FALSE(exists(folder.path("file/below")));
    EXPECT_FALSE(UTmakeDirectory(folder.path("none/below").c_str(), 0777, false));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(UTmakeDirectoryPath("", 0777, false));
    EXPECT_FALSE(UTmakeDirectoryPath(nullptr, 0777, false));
    EXPECT_FALSE(UTmakeDirectory(nullptr, 0777, false));
    EXPECT_TRUE(UTmakeDirectoryPath("/", 0777, false));
    EXPECT_TRUE(UTmakeDirectoryPath("///", 0777, false));

    folder.makeFolder("locked", 0555);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string refused = folder.path("locked/a/b");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return !UTmakeDirectoryPath(refused.c_str(), 0777, false) && errno == EACCES;
        });
    EXPECT_FALSE(exists(folder.path("locked/a")));
}

// --- Copying and moving files -------------------------------------------------------------------

TEST(UT_FileUtil, CopyFileAcrossFoldersKeepsBytesModeAndTime)
{
    TestFolder folder;
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    folder.makeFolder("from");
    folder.makeFolder("to");
    folder.writeFile("from/data", bytes, 0640);
    folder.setTimes("from/data", 1000000000, 1200000000);

    EXPECT_EQ(UTcopyFile(folder.path("from/data").c_str(), folder.path("to/data").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("to/data")), bytes);
    struct stat status;
    ASSERT_EQ(stat(folder.path("to/data").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtime, 1200000000);
    EXPECT_EQ(readTestFile(folder.path("from/data")), bytes);

    // An empty source gives an empty destination.
    folder.writeFile("from/empty", "");
    EXPECT_EQ(UTcopyFile(folder.path("from/empty").c_str(), folder.path("to/empty").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("to/empty")), "");

    // Files of /proc claim to be empty; their text is copied all the same.
    EXPECT_EQ(UTcopyFile("/proc/version", folder.path("to/version").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("to/version")), readTestFile("/proc/version"));
    EXPECT_NE(readTestFile(folder.path("to/version")), "");
}

TEST(UT_FileUtil, CopyFileReplacesAnExistingDestination)
{
    TestFolder folder;
    folder.writeFile("short", "new");
    folder.writeFile("long", "an older and longer text");
    folder.makeLink(folder.path("long"), "alias");
    EXPECT_EQ(UTcopyFile(folder.path("short").c_str(), folder.path("long").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("long")), "new");
    // Through a link, the file it leads to is replaced.
    folder.writeFile("other", "other");
    EXPECT_EQ(UTcopyFile(folder.path("other").c_str(), folder.path("alias").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("long")), "other");
}

TEST(UT_FileUtil, CopyFileFailures)
{
    TestFolder folder;
    folder.writeFile("data", "precious");
    folder.makeFolder("dir");
    ASSERT_EQ(link(folder.path("data").c_str(), folder.path("hard").c_str()), 0);
    struct Case
    {
        const char* name;
        std::string source;
        std::string destination;
        int error;
    };
    const Case cases[] = {
        {"missing source", folder.path("missing"), folder.path("copy"), ENOENT},
        {"folder as source", folder.path("dir"), folder.path("copy"), EISDIR},
        {"folder as destination", folder.path("data"), folder.path("dir"), EISDIR},
        {"missing folder", folder.path("data"), folder.path("none/copy"), ENOENT},
        {"onto itself", folder.path("data"), folder.path("data"), EINVAL},
        {"onto a hard link", folder.path("data"), folder.path("hard"), EINVAL},
        {"empty source", "", folder.path("copy"), ENOENT},
        {"empty destination", folder.path("data"), "", ENOENT},
    };
    for (const Case& c : cases)
    {
        errno = 0;
        EXPECT_EQ(UTcopyFile(c.source.c_str(), c.destination.c_str()), -1) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    EXPECT_FALSE(exists(folder.path("copy")));
    EXPECT_EQ(readTestFile(folder.path("data")), "precious");
    EXPECT_EQ(UTcopyFile(nullptr, folder.path("copy").c_str()), -1);
}

TEST(UT_FileUtil, OpensAndCopiesOfAFifoGoOnThroughSignals)
{
    // Each call waits in the open of a FIFO until a thread opens the other end, which it does
    // only once signals have come meanwhile: the open must go on through them. A writing end
    // opened for reading as well never waits, nor does a reading end that does not block.
    TestFolder folder;
    const std::string text = "a line through the FIFO\n";
    folder.writeFile("source", text);
    struct Case
    {
        const char* what;
        bool writesTheFifo;
        /// What the call read out of the FIFO, or "(failed)".
        std::function<std::string(const std::string& fifo)> call;
    };
    const auto readAll = [](FILE* file)
    {
        std::string got(4096, '\0');
        got.resize(UTfreadThroughSignals(got.data(), got.size(), file));
        std::fclose(file);
        return got;
    };
    const Case cases[] = {
        {"open to read", false,
         [&](const std::string& fifo)
         {
             FILE* file = UTfopen(fifo.c_str(), "rb");
             return file ? readAll(file) : std::string("(failed)");
         }},
        {"input stream by name", false,
         [&](const std::string& fifo)
         {
             UT_IFStream in;
             if (!in.open(fifo.c_str()))
                 return std::string("(failed)");
             std::string got(4096, '\0');
             got.resize(size_t(std::max<int64_t>(in.readBytes(got.data(), int64_t(got.size())), 0)));
             return got;
         }},
        {"copy from the FIFO", false,
         [&](const std::string& fifo)
         {
             const std::string copy = folder.path("copy");
             UTremovePath(copy.c_str());
             return UTcopyFile(fifo.c_str(), copy.c_str()) == 0 ? readTestFile(copy) : "(failed)";
         }},
        {"open to write", true,
         [&](const std::string& fifo)
         {
             FILE* file = UTfopen(fifo.c_str(), "wb");
             if (!file)
                 return "(failed)";
             const bool written = std::fputs(text.c_str(), file) >= 0;
             return std::fclose(file) == 0 && written ? "" : "(failed)";
         }},
        {"copy into the FIFO", true,
         [&](const std::string& fifo)
         {
             const bool copied = UTcopyFile(folder.path("source").c_str(), fifo.c_str()) == 0;
             return copied ? "" : "(failed)";
         }},
    };
    for (const Case& c : cases)
    {
        const std::string fifo = folder.path("fifo");
        UTremovePath(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string got;
        int reader = -1;
        long signalsMet;
        {
            support::TimerSignals signals;
            std::thread other(
                [&]
                {
                    signals.awaitMore(20);
                    if (c.writesTheFifo)
                    {
                        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                        return;
                    }
                    // Opened for reading as well, the end keeps the FIFO and its text alive
                    // while the call's open, cut short by a signal, has not begun again: closed
                    // at once, it would leave that open waiting for good for another writer.
                    // It is closed once the call has read the text, which then meets the end.
                    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
                    EXPECT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
                    int unread = 1;
                    for (int waited = 0; waited < 400000 && unread > 0; ++waited)
                        if (ioctl(writer, FIONREAD, &unread) != 0)
                            break;
                        else if (unread > 0)
                            usleep(50);
                    close(writer);
                });
            got = c.call(fifo);
            other.join();
            signalsMet = signals.handled();
        }
        if (c.writesTheFifo && got.empty())
        {
            char bytes[4096];
            const ssize_t n = read(reader, bytes, sizeof(bytes));
            got.assign(bytes, n > 0 ? size_t(n) : 0);
        }
        if (reader >= 0)
            close(reader);
        EXPECT_GT(signalsMet, 0) << c.what;
        EXPECT_EQ(got, text) << c.what;
    }
}

TEST(UT_FileUtil, LineReadsThroughSignalsAnswerAsFgets)
{
    // Without signals the line read gives what fgets gives, call for call: lines cut at the
    // size, an empty line, a last line without its break, the end, and sizes 1 and 0.
    const std::string input = "ab\nthe longer line\n\nlast";
    for (const int size : {0, 1, 2, 5, 64})
    {
        FILE* ours = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        FILE* theirs = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        for (int call = 0; call < 30; ++call)
        {
            char mine[64], expected[64];
            const char* got = UTfgetsThroughSignals(mine, size, ours);
            const char* want = std::fgets(expected, size, theirs);
            ASSERT_EQ(got != nullptr, want != nullptr) << "size " << size << ", call " << call;
            if (got)
            {
                EXPECT_STREQ(mine, expected) << "size " << size << ", call " << call;
            }
        }
        std::fclose(ours);
        std::fclose(theirs);
    }
}

TEST(UT_FileUtil, DescriptorStreamsReadWriteAndSeek)
{
    TestFolder folder;
    const std::string path = folder.path("data");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    FILE* file = UTfdopenThroughSignals(fd, "w+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fileno(file), -1);
    EXPECT_EQ(std::fputs("abcdef", file), 1);
    ASSERT_EQ(std::fseek(file, 2, SEEK_SET), 0);
    char back[8] = {};
    EXPECT_EQ(UTfreadThroughSignals(back, sizeof(back) - 1, file), 4u);
    EXPECT_STREQ(back, "cdef");
    EXPECT_EQ(std::ftell(file), 6);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(readTestFile(path), "abcdef");
    EXPECT_EQ(UTfdopenThroughSignals(-1, "r"), nullptr);
}

// What permissions refuse: an unreadable source creates nothing, and a destination that may
// not be written is left as it was (the stream copy is refused since it exists).
TEST(UT_FileUtil, CopyFileRefusedByPermissions)
{
    TestFolder folder;
    folder.writeFile("secret", "secret", 0);
    folder.writeFile("source", "new", 0644);
    folder.writeFile("readonly", "old", 0444);
    ASSERT_EQ(chmod(folder.root().c_str(), 0777), 0);
    const std::string secret = folder.path("secret"), source = folder.path("source"),
                      readonlyFile = folder.path("readonly"), copy = folder.path("copy");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            if (UTcopyFile(secret.c_str(), copy.c_str()) != -1 || errno != EACCES ||
                access(copy.c_str(), F_OK) == 0)
                return false;
            errno = 0;
            return UTcopyFile(source.c_str(), readonlyFile.c_str()) == -1 && errno == EACCES;
        });
    EXPECT_EQ(readTestFile(readonlyFile), "old");
}

TEST(UT_FileUtil, CopyFileToStream)
{
    TestFolder folder;
    std::string bytes(10000, 'z');
    bytes[0] = '\0';
    bytes[4096] = '\n';
    folder.writeFile("data", bytes);
    folder.writeFile("empty", "");

    std::ostringstream stream;
    stream << "head:";
    EXPECT_EQ(UTcopyFileToStream(folder.path("data").c_str(), stream), 0);
    EXPECT_EQ(stream.str(), "head:" + bytes);
    EXPECT_EQ(UTcopyFileToStream(folder.path("empty").c_str(), stream), 0);
    EXPECT_EQ(stream.str(), "head:" + bytes);

    errno = 0;
    EXPECT_EQ(UTcopyFileToStream(folder.path("missing").c_str(), stream), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(UTcopyFileToStream(nullptr, stream), -1);
    EXPECT_EQ(errno, ENOENT);

    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    errno = 0;
    EXPECT_EQ(UTcopyFileToStream(folder.path("data").c_str(), failed), -1);
    EXPECT_EQ(errno, EIO);

    folder.writeFile("secret", "secret", 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string secret = folder.path("secret");
    expectAsUnprivilegedUser(
        [&]
        {
            std::ostringstream out;
            errno = 0;
            return UTcopyFileToStream(secret.c_str(), out) == -1 && errno == EACCES &&
                   out.str().empty();
        });
}

TEST(UT_FileUtil, MoveFile)
{
    TestFolder folder;
    folder.makeFolder("from");
    folder.makeFolder("to");
    folder.writeFile("from/a", "a");
    folder.writeFile("from/b", "b");
    folder.writeFile("to/b", "old b");

    EXPECT_EQ(UTmoveFile(folder.path("from/a").c_str(), folder.path("to/a").c_str()), 0);
    EXPECT_FALSE(exists(folder.path("from/a")));
    EXPECT_EQ(readTestFile(folder.path("to/a")), "a");
    EXPECT_EQ(UTmoveFile(folder.path("from/b").c_str(), folder.path("to/b").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("to/b")), "b");
    EXPECT_FALSE(exists(folder.path("from/b")));

    // A folder moves as a whole within one file system.
    folder.writeFile("from/c", "c");
    EXPECT_EQ(UTmoveFile(folder.path("from").c_str(), folder.path("moved").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("moved/c")), "c");

    errno = 0;
    EXPECT_EQ(UTmoveFile(folder.path("missing").c_str(), folder.path("to/x").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(exists(folder.path("to/x")));
    // A file cannot replace a folder, nor a folder a file: both stay as they were.
    EXPECT_EQ(UTmoveFile(folder.path("to/a").c_str(), folder.path("moved").c_str()), -1);
    EXPECT_EQ(UTmoveFile(folder.path("moved").c_str(), folder.path("to/a").c_str()), -1);
    EXPECT_EQ(readTestFile(folder.path("to/a")), "a");
    EXPECT_EQ(readTestFile(folder.path("moved/c")), "c");
}

// Between two file systems the file is copied and the source removed afterwards.
TEST(UT_FileUtil, MoveFileAcrossFileSystems)
{
    TestFolder folder;
    struct stat here, there;
    const std::string shm = "/dev/shm/ut_filemove_" + std::to_string(getpid());
    if (stat(folder.root().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || mkdir(shm.c_str(), 0700) != 0)
        GTEST_SKIP() << "no second file system to move to";
    folder.writeFile("file", "crossing", 0640);
    folder.setTimes("file", 1000000000, 1100000000);
    const std::string target = shm + "/file";
    const int result = UTmoveFile(folder.path("file").c_str(), target.c_str());
    const std::string moved = readTestFile(target);
    struct stat status = {};
    stat(target.c_str(), &status);
    unlink(target.c_str());
    // A folder cannot cross: it stays where it was.
    folder.makeFolder("dir");
    const std::string targetDir = shm + "/dir";
    const int folderResult = UTmoveFile(folder.path("dir").c_str(), targetDir.c_str());
    rmdir(targetDir.c_str());
    rmdir(shm.c_str());

    EXPECT_EQ(result, 0);
    EXPECT_EQ(moved, "crossing");
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtime, 1100000000);
    EXPECT_FALSE(exists(folder.path("file")));
    EXPECT_EQ(folderResult, -1);
    EXPECT_TRUE(isFolder(folder.path("dir")));
}

// --- Trees ------------------------------------------------------------------------------------

// Removing a tree removes the links inside it, never what they lead to, and ends even though
// one of them leads back into the tree.
TEST(UT_FileUtil, RemoveTreeLeavesLinkedFoldersAlone)
{
    TestFolder folder;
    makeTree(folder);
    EXPECT_EQ(UTremoveDirectoryTree(folder.path("tree").c_str(), 1), 0);
    EXPECT_FALSE(exists(folder.path("tree")));
    expectOutsideUntouched(folder);
}

TEST(UT_FileUtil, RemoveTreeEdgeCases)
{
    TestFolder folder;
    makeTree(folder);
    // Not recursive: a folder with something in it stays whole.
    errno = 0;
    EXPECT_EQ(UTremoveDirectoryTree(folder.path("tree").c_str(), 0), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_TRUE(exists(folder.path("tree/a.txt")));
    EXPECT_EQ(UTremoveDirectoryTree(folder.path("tree/empty").c_str(), 0), 0);

    // A link named as the tree, with or without trailing separators, is not entered: the link
    // itself is removed as the folder it stands for.
    for (const char* name : {"alias", "alias/", "alias//"})
    {
        folder.makeLink(folder.path("outside"), "alias");
        EXPECT_EQ(UTremoveDirectoryTree(folder.path(name).c_str(), 1), 0) << name;
        EXPECT_FALSE(exists(folder.path("alias"))) << name;
        expectOutsideUntouched(folder);
    }
    // A link to a file is no folder.
    folder.makeLink(folder.path("outside/keep.txt"), "fileLink");
    errno = 0;
    EXPECT_EQ(UTremoveDirectoryTree(folder.path("fileLink").c_str(), 1), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(exists(folder.path("fileLink")));
    expectOutsideUntouched(folder);

    // Null and empty paths touch nothing (an empty path would name the root for a listing).
    EXPECT_EQ(UTremoveDirectoryTree("", 1), -1);
    EXPECT_EQ(UTremoveDirectoryTree(nullptr, 1), -1);
    errno = 0;
    EXPECT_EQ(UTremoveDirectoryTree(folder.path("missing").c_str(), 1), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A part that cannot be removed stays; the rest goes, and the result is that of the folder.
TEST(UT_FileUtil, RemoveTreeGoesOnAfterFailures)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to remove as a user other than the owner of the locked part";
    TestFolder folder;
    folder.makeFolder("tree", 0777);
    folder.makeFolder("tree/locked");
    folder.writeFile("tree/locked/stays", "x");
    ASSERT_EQ(chmod(folder.path("tree/locked").c_str(), 0555), 0);
    folder.makeFolder("tree/free", 0777);
    folder.writeFile("tree/free/goes", "x", 0666);
    ASSERT_EQ(chmod(folder.root().c_str(), 0777), 0);
    ASSERT_EQ(chown(folder.path("tree/free").c_str(), 65534, 65534), 0);
    const std::string tree = folder.path("tree");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return UTremoveDirectoryTree(tree.c_str(), 1) == -1 && errno == ENOTEMPTY;
        });
    EXPECT_TRUE(exists(folder.path("tree/locked/stays")));
    EXPECT_FALSE(exists(folder.path("tree/free")));
}

TEST(UT_FileUtil, CopyTreeCopiesLinksAsLinks)
{
    TestFolder folder;
    makeTree(folder);
    EXPECT_EQ(UTcopyDirectory(folder.path("tree").c_str(), folder.path("copy/of/tree").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("copy/of/tree/a.txt")), "a");
    EXPECT_EQ(readTestFile(folder.path("copy/of/tree/sub/b.txt")), "bb");
    EXPECT_EQ(readTestFile(folder.path("copy/of/tree/sub/deep/c.txt")), "ccc");
    EXPECT_TRUE(isFolder(folder.path("copy/of/tree/empty")));
    EXPECT_EQ(linkTarget(folder.path("copy/of/tree/out")), folder.path("outside"));
    EXPECT_EQ(linkTarget(folder.path("copy/of/tree/file")), folder.path("outside/keep.txt"));
    EXPECT_EQ(linkTarget(folder.path("copy/of/tree/loop")), folder.path("tree"));

    // Again onto the copy: files and links are replaced.
    folder.writeFile("tree/sub/b.txt.new", "new");
    ASSERT_EQ(
        rename(folder.path("tree/sub/b.txt.new").c_str(), folder.path("tree/sub/b.txt").c_str()),
        0);
    EXPECT_EQ(UTcopyDirectory(folder.path("tree").c_str(), folder.path("copy/of/tree").c_str()), 0);
    EXPECT_EQ(readTestFile(folder.path("copy/of/tree/sub/b.txt")), "new");
    EXPECT_EQ(linkTarget(folder.path("copy/of/tree/out")), folder.path("outside"));
    expectOutsideUntouched(folder);
}

TEST(UT_FileUtil, CopyTreeIntoItselfEnds)
{
    TestFolder folder;
    folder.makeFolder("tree");
    folder.writeFile("tree/a", "a");
    EXPECT_EQ(UTcopyDirectory(folder.path("tree").c_str(), folder.path("tree/inner/copy").c_str()),
              0);
    EXPECT_EQ(readTestFile(folder.path("tree/inner/copy/a")), "a");
    EXPECT_TRUE(isFolder(folder.path("tree/inner/copy/inner")));
    EXPECT_FALSE(exists(folder.path("tree/inner/copy/inner/copy")));
}

// A failed entry does not stop the copy; the first failure is the result.
TEST(UT_FileUtil, CopyTreeGoesOnAfterAFailedEntry)
{
    TestFolder folder;
    folder.makeFolder("tree");
    folder.writeFile("tree/1", "1");
    folder.writeFile("tree/secret", "s", 0);
    folder.makeFolder("tree/sub");
    folder.writeFile("tree/sub/2", "2");
    folder.makeFolder("copy", 0777);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string tree = folder.path("tree"), copy = folder.path("copy");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return UTcopyDirectory(tree.c_str(), copy.c_str()) == -1 && errno == EACCES;
        });
    EXPECT_EQ(readTestFile(folder.path("copy/1")), "1");
    EXPECT_EQ(readTestFile(folder.path("copy/sub/2")), "2");
    EXPECT_FALSE(exists(folder.path("copy/secret")));

    errno = 0;
    EXPECT_EQ(UTcopyDirectory(folder.path("missing").c_str(), folder.path("x").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(exists(folder.path("x")));
}

// --- Sizes and times --------------------------------------------------------------------------

TEST(UT_FileUtil, SizesAndTimes)
{
    TestFolder folder;
    folder.writeFile("five", "12345");
    folder.setTimes("five", 1000, 1300000000);
    folder.makeLink(folder.path("five"), "link");
    EXPECT_EQ(UTfileSize(folder.path("five").c_str()), 5);
    EXPECT_EQ(UTfileSize(folder.path("link").c_str()), 5);
    EXPECT_EQ(UTfileModificationTime(folder.path("five").c_str()), 1300000000);
    errno = 0;
    EXPECT_EQ(UTfileSize(folder.path("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(UTfileModificationTime(folder.path("missing").c_str()), -1);
    EXPECT_EQ(UTfileSize(""), -1);
    EXPECT_EQ(UTfileModificationTime(nullptr), -1);
}

// The newest time below a folder; links count with their own time and are not entered, so a
// newer file behind a link, and a link back into the tree, change nothing.
TEST(UT_FileUtil, NewestModificationTime)
{
    TestFolder folder;
    makeTree(folder);
    const struct
    {
        const char* name;
        time_t time;
    } times[] = {
        {"outside/keep.txt", 1900000000},
        {"outside/inner/more.txt", 1900000000},
        {"outside", 1900000000},
        {"tree/out", 1000},
        {"tree/file", 1000},
        {"tree/loop", 1000},
        {"tree/a.txt", 1100000000},
        {"tree/sub/deep/c.txt", 1500000000},
        {"tree/sub/b.txt", 1200000000},
        {"tree/sub/deep", 1000},
        {"tree/sub", 1000},
        {"tree/empty", 1000},
        {"tree", 1000},
    };
    for (const auto& t : times)
        folder.setTimes(t.name, t.time, t.time);
    EXPECT_EQ(UTnewestModificationTime(folder.path("tree").c_str()), 1500000000);
    EXPECT_EQ(UTnewestModificationTime(folder.path("tree/sub/b.txt").c_str()), 1200000000);
    folder.setTimes("tree/loop", 1600000000, 1600000000);
    EXPECT_EQ(UTnewestModificationTime(folder.path("tree").c_str()), 1600000000);

    errno = 0;
    EXPECT_EQ(UTnewestModificationTime(folder.path("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(UTnewestModificationTime(""), -1);
    EXPECT_EQ(UTnewestModificationTime(nullptr), -1);
}

// A folder that cannot be listed ends no walk: the newest time counts it with its own time, and
// the copy goes on without it and reports why.
TEST(UT_FileUtil, WalksPassUnreadableFolders)
{
    TestFolder folder;
    folder.makeFolder("tree");
    folder.writeFile("tree/seen", "s");
    folder.makeFolder("tree/locked");
    folder.writeFile("tree/locked/hidden", "h");
    folder.makeFolder("copy", 0777);
    folder.setTimes("tree/locked/hidden", 1900000000, 1900000000);
    folder.setTimes("tree/seen", 1300000000, 1300000000);
    folder.setTimes("tree/locked", 1200000000, 1200000000);
    folder.setTimes("tree", 1000, 1000);
    ASSERT_EQ(chmod(folder.path("tree/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
    const std::string tree = folder.path("tree"), copy = folder.path("copy");
    expectAsUnprivilegedUser(
        [&]
        {
            if (UTnewestModificationTime(tree.c_str()) != 1300000000)
                return false;
            errno = 0;
            return UTcopyDirectory(tree.c_str(), copy.c_str()) == -1 && errno == EACCES;
        });
    EXPECT_EQ(readTestFile(folder.path("copy/seen")), "s");
    EXPECT_FALSE(exists(folder.path("copy/locked/hidden")));
}

// --- Locks ------------------------------------------------------------------------------------

// An exclusive lock held here is seen by another process, which opens the file itself: it can
// take no lock on the first 0xFFFFFFFF bytes while the lock lasts, may lock beyond them, and
// its waiting lock is granted once the lock is released.
TEST(UT_FileUtil, ExclusiveLockSeenFromAnotherProcess)
{
    TestFolder folder;
    folder.writeFile("locked", "data");
    const std::string path = folder.path("locked");
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(UTlockFile(fd));
    ASSERT_TRUE(UTlockFileExclusive(fd)); // the same lock again

    TestPipe report;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int own = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0xFFFFFFFE;
        probe.l_len = 1;
        const bool refused = fcntl(own, F_OFD_SETLK, &probe) != 0 && errno == EAGAIN;
        probe.l_type = F_WRLCK;
        probe.l_start = 0xFFFFFFFF;
        const bool beyond = fcntl(own, F_OFD_SETLK, &probe) == 0;
        probe.l_type = F_UNLCK;
        fcntl(own, F_OFD_SETLK, &probe);
        const char seen = refused && beyond ? 'y' : 'n';
        if (write(report.fds[1], &seen, 1) != 1)
            _exit(3);
        const char granted = UTlockFileShared(own) ? 'g' : 'f';
        if (write(report.fds[1], &granted, 1) != 1)
            _exit(3);
        _exit(0);
    }
    EXPECT_EQ(readByte(report.fds[0], 5000), 'y');
    EXPECT_EQ(readByte(report.fds[0], 100), -1); // still waiting
    EXPECT_TRUE(UTunlockFile(fd));
    EXPECT_EQ(readByte(report.fds[0], 5000), 'g');
    EXPECT_EQ(waitForChild(child), 0);
    close(fd);
}

// Shared locks admit other shared locks and keep exclusive ones out.
TEST(UT_FileUtil, SharedLockAdmitsReaders)
{
    TestFolder folder;
    folder.writeFile("shared", "data");
    const std::string path = folder.path("shared");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(UTlockFileShared(fd));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int own = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_len = 1;
        const bool writerKeptOut = fcntl(own, F_OFD_SETLK, &probe) != 0 && errno == EAGAIN;
        _exit(writerKeptOut && UTlockFileShared(own) && UTunlockFile(own) ? 0 : 1);
    }
    EXPECT_EQ(waitForChild(child), 0);
    EXPECT_TRUE(UTunlockFile(fd));
    EXPECT_TRUE(UTunlockFile(fd)); // nothing held: still fine

    // An exclusive lock needs a descriptor open for writing; a closed one fails.
    errno = 0;
    EXPECT_FALSE(UTlockFile(fd));
    EXPECT_EQ(errno, EBADF);
    close(fd);
    EXPECT_FALSE(UTlockFileShared(fd));
    EXPECT_FALSE(UTunlockFile(-1));
    EXPECT_EQ(errno, EBADF);
}

// --- Other ----------------------------------------------------------------------------------

TEST(UT_FileUtil, MemorySizeTextUnitBoundaries)
{
    const struct
    {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 KB"},
        {100, "0.10 KB"},
        {0xFFFFF, "1024.00 KB"},
        {0x100000, "1.00 MB"},
        {0x3FFFFFFF, "1024.00 MB"},
        {0x40000000, "1.00 GB"},
        {0xFFFFFFFFFF, "1024.00 GB"},
        {0x3FFFFFFFFFFFF, "1024.00 TB"},
        {0x4000000000000, "1.00 PB"},
        {INT64_MAX, "8192.00 PB"},
        {-0x100000, "1.00 MB"},
        {INT64_MIN, "8192.00 PB"}, // its magnitude does not fit a signed count
    };
    for (const auto& c : cases)
    {
        char text[32];
        UTmemorySizeText(text, c.bytes, 0);
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
    char text[32];
    UTmemorySizeText(text, 0x100000, 12);
    EXPECT_STREQ(text, "        1.00 MB");
    char small[6];
    UTmemorySizeText(small, 0xFFFFF, 0); // cut, never overrun
    EXPECT_STREQ(small, "1024.");
}

TEST(UT_FileUtil, PrintFileMessage)
{
    const struct
    {
        int severity;
        const char* text;
    } cases[] = {
        {0, "File Message: \nsaved\n"}, {1, "File Warning: \nsaved\n"},
        {2, "File Error: \nsaved\n"},   {3, "File FATAL ERROR: \nsaved\n"},
        {4, "File UNKNOWN: \nsaved\n"}, {-1, "File UNKNOWN: \nsaved\n"},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        UTprintFileMessage(nullptr, "saved", c.severity);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text) << c.severity;
    }
}

TEST(UT_FileUtil, LimitsAndUnsupported)
{
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(UTmaxOpenFiles(),
              limit.rlim_cur > INT_MAX ? INT_MAX : static_cast<int>(limit.rlim_cur));
    errno = 0;
    EXPECT_EQ(UTreportUnsupported(), -1);
    EXPECT_EQ(errno, EINVAL);
}

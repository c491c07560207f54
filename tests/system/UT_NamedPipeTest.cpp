/*
 * Exercises pipes with both ends held in one process, so that what one end writes can be read back
 * and compared at once. Each pipe object is tied to an int owned by the test, and the checks read
 * that int to follow the object's opening and closing. Named pipes are made by a server end before
 * a client end opens them, while createPair joins two ends without a name. Reads do not block, and
 * threads come in only where a write or a flush has to wait for the other end.
 */
#include <UT/UT_NamedPipe.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// The process id keeps test runs side by side apart. The same tag gives the same name again within
// one process, so each test brings its own tag.
std::string uniqueName(const char* tag)
{
    return std::string("np-test-") + tag + "-" + std::to_string(getpid());
}

std::string fifoPath(const std::string& name)
{
    UT_MutableString path;
    EXPECT_TRUE(UT_NamedPipe::fifoPath(name.c_str(), path));
    return path.c_str();
}

// Stops at the first read that gives 0 or less, so it returns what is waiting now and cannot tell
// an empty pipe from an ended one.
std::string readAll(UT_NamedPipe& end)
{
    std::string text;
    char chunk[64];
    for (int n; (n = end.readNonBlocking(chunk, sizeof(chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}
} // namespace

TEST(UT_NamedPipe, ServerEndWritesAndClientEndReads)
{
    // The 7 is there to be overwritten: construction has to store -1 through the pointer. The ints
    // are declared before the pipes and so outlive them.
    int writeHandle = 7, readHandle = 7;
    UT_NamedPipe writer(&writeHandle), reader(&readHandle);
    EXPECT_EQ(writeHandle, -1) << "construction marks the slot closed";
    EXPECT_FALSE(writer.isOpen());

    const std::string name = uniqueName("rw");
    ASSERT_TRUE(writer.createServerEnd(name.c_str(), true));
    ASSERT_TRUE(reader.openClientEnd(name.c_str()));
    EXPECT_EQ(writer.handle(), writeHandle);
    EXPECT_TRUE(writer.isServerEnd());
    EXPECT_FALSE(reader.isServerEnd());
    EXPECT_EQ(std::string(reader.name()), "//./pipe/" + name);

    char chunk[16];
    // A read gives 0 both when nothing waits and when the writer has gone; only this flag tells
    // the two apart.
    bool ended = false;
    EXPECT_FALSE(reader.hasData());
    EXPECT_EQ(reader.readNonBlocking(chunk, sizeof(chunk), &ended), 0) << "nothing waits";
    EXPECT_FALSE(ended);
    EXPECT_EQ(writer.write("hello", 5), 5);
    EXPECT_TRUE(reader.hasData());
    // Each end does only its own direction.
    EXPECT_EQ(writer.readNonBlocking(chunk, sizeof(chunk)), 0);
    EXPECT_EQ(reader.write("x", 1), 0);
    EXPECT_EQ(readAll(reader), "hello");

    writer.close();
    EXPECT_EQ(writeHandle, -1);
    EXPECT_FALSE(writer.isOpen());
    int otherHandle;
    UT_NamedPipe late(&otherHandle);
    EXPECT_FALSE(late.openClientEnd(name.c_str())) << "the name goes with the server end";
}

TEST(UT_NamedPipe, PipesArePrivateToTheUser)
{
    const char* folder = UT_NamedPipe::folder();
    ASSERT_NE(folder, nullptr);
    struct stat st;
    // lstat does not follow links, so a symbolic link to some directory would fail the next check.
    ASSERT_EQ(lstat(folder, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 also covers the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    // A name that looks like a path stays inside the folder.
    const std::string name = "/tmp/np-test-stream-" + std::to_string(getpid()) + "-out";
    int handle;
    UT_NamedPipe writer(&handle);
    ASSERT_TRUE(writer.createServerEnd(name.c_str(), true));
    const std::string path = fifoPath(name);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(path.rfind(std::string(folder) + "/", 0), 0u) << path;
    EXPECT_NE(lstat(name.c_str(), &st), 0) << "nothing is made at the literal path";
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    UT_MutableString refused;
    // The last text is just the prefix that name() reports, so it holds no name. The dots would
    // mean the folder itself or its parent.
    for (const char* bad : {"", ".", "..", "//./pipe/"})
        EXPECT_FALSE(UT_NamedPipe::fifoPath(bad, refused)) << '"' << bad << '"';

    // A pipe that others could open is not used.
    const std::string open = uniqueName("open");
    const std::string openPath = fifoPath(open);
    // mkfifo fails if the name exists, for example left by an earlier run with the same process
    // id.
    unlink(openPath.c_str());
    ASSERT_EQ(mkfifo(openPath.c_str(), 0600), 0);
    // The umask cuts down the mode given to mkfifo, so the open mode has to be set by chmod.
    ASSERT_EQ(chmod(openPath.c_str(), 0666), 0);
    int readerHandle;
    UT_NamedPipe reader(&readerHandle);
    EXPECT_FALSE(reader.openClientEnd(open.c_str()));
    unlink(openPath.c_str());
}

TEST(UT_NamedPipe, ANewServerEndReplacesTheNameOnly)
{
    const std::string name = uniqueName("replace");
    int h1, h2, h3, h4;
    UT_NamedPipe first(&h1), firstReader(&h2), second(&h3), secondReader(&h4);
    ASSERT_TRUE(first.createServerEnd(name.c_str(), true));
    ASSERT_TRUE(firstReader.openClientEnd(name.c_str()));
    ASSERT_TRUE(second.createServerEnd(name.c_str(), true));
    ASSERT_TRUE(secondReader.openClientEnd(name.c_str()));

    // Two pipes now stand behind one name, and each reader stays with the one it opened.
    EXPECT_EQ(first.write("one", 3), 3);
    EXPECT_EQ(second.write("two", 3), 3);
    EXPECT_EQ(readAll(firstReader), "one");
    EXPECT_EQ(readAll(secondReader), "two");

    // The first server end's close leaves the second's name alone.
    first.close();
    int h5;
    UT_NamedPipe thirdReader(&h5);
    EXPECT_TRUE(thirdReader.openClientEnd(name.c_str()));
    second.close();
    EXPECT_FALSE(thirdReader.openClientEnd(name.c_str()));
}

TEST(UT_NamedPipe, APairEndsAndNeverRaisesSigpipe)
{
    int writeHandle, readHandle;
    UT_NamedPipe writer(&writeHandle), reader(&readHandle);
    // With false the server end does not block. The filling loop below needs this, since nobody
    // reads while it runs.
    ASSERT_TRUE(UT_NamedPipe::createPair(writer, reader, false));
    EXPECT_STREQ(writer.name(), "");
    // Without close-on-exec a started program could inherit the write end, and the reader would
    // then not see the pipe end.
    EXPECT_EQ(fcntl(writeHandle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(fcntl(readHandle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    EXPECT_EQ(writer.write("abc", 3), 3);
    EXPECT_EQ(readAll(reader), "abc");

    // A non-blocking server end writes what fits and then nothing.
    const std::string block(1 << 16, 'x');
    int total = 0;
    for (int n; (n = writer.write(block.data(), static_cast<int>(block.size()))) > 0;)
        total += n;
    EXPECT_GT(total, 0);
    EXPECT_LE(total, 1 << 20);
    // The pipe must be empty before the writer closes, or the next read would return old bytes
    // instead of the end.
    while (!readAll(reader).empty())
    {
    }

    writer.close();
    bool ended = false;
    char chunk[8];
    EXPECT_EQ(reader.readNonBlocking(chunk, sizeof(chunk), &ended), 0);
    EXPECT_TRUE(ended);

    // Writing into a pipe whose reader has gone fails; the process lives on.
    ASSERT_TRUE(UT_NamedPipe::createPair(writer, reader, true));
    reader.close();
    // The method reports failure as 0, the free function as -1 with errno, which is checked before
    // another call can change it.
    EXPECT_EQ(writer.write("abc", 3), 0);
    EXPECT_EQ(UTwriteWithoutSignal(writeHandle, "abc", 3), -1);
    EXPECT_EQ(errno, EPIPE);

    // The reader goes while the writer waits for room: part of the bytes were written.
    ASSERT_TRUE(UT_NamedPipe::createPair(writer, reader, true));
    // Only this thread uses the reader until the join; the pause gives the main thread time to
    // fill the pipe and wait.
    std::thread closer([&reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader.close();
    });
    // 1 << 18 is 262144 bytes, more than the usual 65536 of a Linux pipe, so the write cannot
    // finish without a reader.
    const std::string more(1 << 18, 'x');
    EXPECT_LT(UTwriteWithoutSignal(writeHandle, more.data(), static_cast<int64_t>(more.size())),
              static_cast<int64_t>(more.size()));
    closer.join();

    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left pending";
}

TEST(UT_NamedPipe, FlushWaitsUntilTheReaderHasEverything)
{
    int writeHandle, readHandle;
    UT_NamedPipe writer(&writeHandle), reader(&readHandle);
    ASSERT_TRUE(UT_NamedPipe::createPair(writer, reader, true));
    ASSERT_EQ(writer.write("0123456789", 10), 10);

    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        writer.flush();
        flushed = true;
    });
    // The pause gives flush a chance to return too early. If the thread starts late, the flag is
    // still false and the check holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(flushed.load()) << "ten bytes are still unread";
    EXPECT_EQ(readAll(reader), "0123456789");
    flusher.join();
    EXPECT_TRUE(flushed.load());

    // Nobody left to read: flush returns at once.
    ASSERT_EQ(writer.write("x", 1), 1);
    reader.close();
    writer.flush();
}

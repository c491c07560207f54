/*
 * Tests how text written into a pipe becomes log entries. An AttachedSource ties a CollectingSink
 * to a named log source, and a Capture connects a fresh pipe to that source. Bytes reach the sink
 * in one of two ways: a test calls deliverChunk itself on an inactive capture, which posts on the
 * calling thread, or it writes to the pipe and the shared reader thread posts later, so the test
 * must wait with waitFor. The reader is one thread for the whole process, so a test that leaves a
 * capture registered would disturb the lifetime checks of the others.
 */
#include <UT/UT_PipeCapture.h>
#include <UT/UT_ThreadIndex.h>

#include "ChildRun.h"
#include "Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/// Keeps what it receives.
class CollectingSink : public UT_UniversalLogSink
{
public:
    // Runs on the thread that posts the entry, often the pipe reader, while the test thread waits
    // or copies; hence the lock around the vector and the wake-up for waitFor.
    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        std::lock_guard<std::mutex> scope(myLock);
        myEntries.push_back(entry);
        myChanged.notify_all();
    }

    // The texts are copied under the lock, so the caller can walk the result while the reader goes
    // on adding entries.
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> scope(myLock);
        std::vector<std::string> texts;
        for (const UT_UniversalLogEntry& entry : myEntries)
            texts.emplace_back(entry.message.c_str());
        return texts;
    }

    std::vector<UT_UniversalLogEntry> entries()
    {
        std::lock_guard<std::mutex> scope(myLock);
        return myEntries;
    }

    /// Waits (up to 10 s) until n entries have arrived.
    bool waitFor(size_t n)
    {
        // The count runs from the sink's creation, not from the previous call: after waitFor(1),
        // the next single line is awaited with waitFor(2). Entries that came before the call count
        // too, and a timeout returns false.
        std::unique_lock<std::mutex> scope(myLock);
        return myChanged.wait_for(scope, std::chrono::seconds(10), [&] { return myEntries.size() >= n; });
    }

private:
    std::mutex myLock;
    std::condition_variable myChanged;
    std::vector<UT_UniversalLogEntry> myEntries;
};

/// A source name of this test with a sink attached; the source lives while the object does.
class AttachedSource
{
public:
    explicit AttachedSource(const char* name) : myName(name)
    {
        // The factory is registered first, so that the name can already yield a source when the
        // sink is attached to it.
        UT_UniversalLogSource::registerSourceFactory(myName, [] { return new UT_UniversalLogSource; });
        EXPECT_TRUE(UT_UniversalLogSource::attachSink(myName, &sink));
    }
    // The destructor's body runs before the members are destroyed, so the sink is detached while
    // it still exists.
    ~AttachedSource() { UT_UniversalLogSource::detachSink(myName, &sink); }

    UT_UniversalLogSource* source() const { return UT_UniversalLogSource::findSource(myName); }

    CollectingSink sink;

private:
    UT_StringHolder myName;
};

/// A registered capture on an unnamed pipe, owned by the source, unregistered at the end.
struct Capture
{
    explicit Capture(UT_UniversalLogSource* owner, bool active = true)
    {
        EXPECT_TRUE(UT_NamedPipe::createPair(capture->writeEnd(), capture->readEnd(), true));
        capture->setSourceName("Test Capture");
        capture->setOwner(owner);
        capture->setActive(active);
    }
    ~Capture()
    {
        // Unregistering comes before the delete, so the reader no longer holds the capture when
        // its memory goes. Some tests have unregistered it themselves by then, so this call has to
        // accept a capture that is already out.
        UTunregisterPipeCapture(capture);
        delete capture;
    }
    void write(const std::string& text) const
    {
        ASSERT_EQ(::write(capture->writeHandle(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // This initializer runs before the constructor's body, which already uses the object.
    UT_PipeCapture* capture = new UT_PipeCapture;
};

/// The threads of this process named as the pipe reader names itself.
int readerThreads()
{
    int count = 0;
    // If the folder cannot be opened, the loop does not run and the count is 0.
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = tasks ? readdir(tasks) : nullptr)
    {
        // A thread may end between the listing and this open; getline then fails and the thread is
        // not counted. The kernel keeps at most 15 characters of a thread's name, so the 12 of
        // "UTpipeReader" are compared whole.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "UTpipeReader")
            ++count;
    }
    if (tasks)
        closedir(tasks);
    return count;
}
} // namespace

TEST(UT_PipeCapture, ChunksAreCutIntoLines)
{
    struct Case
    {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        const char* pending;
    };
    // In "x\r\ny\rz\n\n" the \r ends "x", the \n after it ends an empty line that is dropped, the
    // next \r ends "y" and the first \n after "z" ends "z"; "w" from the second chunk stays
    // pending.
    const Case cases[] = {
        {{"a\nb", "c\n"}, {"a", "bc"}, ""},
        {{"a\n", "\nb\n"}, {"a", "b"}, ""},
        // Text without a line break waits for one; a chunk that starts with one ends it.
        {{"abc", "def\n"}, {"abcdef"}, ""},
        {{"abc", "\ndef\n"}, {"abc", "def"}, ""},
        {{"a", "b", "c"}, {}, "abc"},
        {{"x", "\r\n"}, {"x"}, ""},
        // Empty lines make no entry; carriage returns end lines as line feeds do.
        {{"\r\n\r\n\n"}, {}, ""},
        {{"x\r\ny\rz\n\n", "w"}, {"x", "y", "z"}, "w"},
        {{"one\ntwo", "\n", "three"}, {"one", "two"}, "three"},
    };
    AttachedSource source("PipeCapture Lines");
    int echoFds[2];
    ASSERT_EQ(pipe(echoFds), 0);
    // Without this, a missing echo would make the read below block for ever instead of failing.
    fcntl(echoFds[0], F_SETFL, O_NONBLOCK);
    // One sink serves every case, so each compares just the messages after this index. Text left
    // pending must not be posted when its capture goes: "abc" would otherwise turn up among the
    // lines of the next case.
    size_t seen = 0;
    for (const Case& c : cases)
    {
        // Not active: the reader leaves it alone, so the chunks arrive exactly as given.
        Capture capture(source.source(), false);
        capture.capture->setEchoDescriptor(echoFds[1]);
        std::string all;
        for (const std::string& chunk : c.chunks)
        {
            capture.capture->deliverChunk(chunk.data(), static_cast<int64_t>(chunk.size()));
            all += chunk;
        }
        std::vector<std::string> messages = source.sink.messages();
        EXPECT_EQ(std::vector<std::string>(messages.begin() + seen, messages.end()), c.lines) << all;
        seen = messages.size();
        EXPECT_STREQ(capture.capture->pendingLine(), c.pending);

        // The echo gets every byte unchanged.
        std::string echoed(all.size() + 1, '\0');
        // The buffer has room for one byte more than was sent, so a surplus echoed byte would
        // change the count.
        EXPECT_EQ(read(echoFds[0], echoed.data(), echoed.size()), static_cast<ssize_t>(all.size()));
        echoed.resize(all.size());
        EXPECT_EQ(echoed, all);
    }
    close(echoFds[0]);
    close(echoFds[1]);
}

TEST(UT_PipeCapture, APendingLineIsBounded)
{
    AttachedSource source("PipeCapture Bound");
    Capture capture(source.source(), false);
    const std::string chunk(UT_PipeCapture::theChunkSize, 'x');
    // Delivers as many whole chunks as fit the bound: with a chunk of 4 and a bound of 12, n takes
    // 0, 4 and 8. The expected first message needs the bound to be a multiple of the chunk size.
    // The "y" then no longer fits and begins a line of its own.
    for (int64_t n = 0; n + UT_PipeCapture::theChunkSize <= UT_PipeCapture::theMaxPendingLine; n += chunk.size())
        capture.capture->deliverChunk(chunk.data(), static_cast<int64_t>(chunk.size()));
    capture.capture->deliverChunk("y\n", 2);
    const std::vector<std::string> messages = source.sink.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::string(UT_PipeCapture::theMaxPendingLine, 'x'));
    EXPECT_EQ(messages[1], "y");
}

TEST(UT_PipeCapture, TheReaderPostsEntriesOfTheCapture)
{
    AttachedSource source("PipeCapture Reader");
    UT_UniversalLogExtInfoRef info = UT_UniversalLogExtInfoRef::create();
    info->extpid = 4242;
    const double before = UT_UniversalLogEntry::currentTime();
    {
        Capture capture(source.source());
        capture.capture->setProcessInfo(info);
        // "thr" has no line break, so it stays pending until the second write completes it to
        // "three", even if the reader takes the two writes separately.
        capture.write("one\ntwo\nthr");
        capture.write("ee\n");
        // The wait is inside the block because the capture is unregistered at its end and is no
        // longer read afterwards.
        ASSERT_TRUE(source.sink.waitFor(3));
    }
    const double after = UT_UniversalLogEntry::currentTime();
    const std::vector<UT_UniversalLogEntry> entries = source.sink.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(entries[0].message.c_str()), "one");
    EXPECT_EQ(std::string(entries[1].message.c_str()), "two");
    EXPECT_EQ(std::string(entries[2].message.c_str()), "three");
    for (const UT_UniversalLogEntry& entry : entries)
    {
        EXPECT_EQ(std::string(entry.sourcename.c_str()), "Test Capture");
        EXPECT_EQ(entry.extinfo.get(), info.get());
        EXPECT_EQ(entry.threadid, entries[0].threadid) << "all from the one reader thread";
        EXPECT_NE(entry.threadid, UTgetThreadIndex());
        EXPECT_GE(entry.time, before);
        EXPECT_LE(entry.time, after);
        EXPECT_EQ(entry.errorseverity, 0);
        EXPECT_TRUE(entry.location.isDefault());
    }
    // Seconds since 1970, near the wall clock.
    EXPECT_NEAR(entries[0].time, static_cast<double>(::time(nullptr)), 5.0);
}

TEST(UT_PipeCapture, AnInactiveCaptureIsNotRead)
{
    AttachedSource source("PipeCapture Inactive");
    Capture capture(source.source(), false);
    // The writer fills the pipe and then can write no more: nothing takes its bytes.
    const int fd = capture.capture->writeHandle();
    // A full pipe now fails with EAGAIN, which ends the loop below; a blocking write would hang,
    // as nothing reads. The other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int lines = 0;
    // Writes this short go into a pipe whole or not at all, so the pipe holds exactly this number
    // of complete lines.
    while (::write(fd, "line\n", 5) == 5)
        ++lines;
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(lines * 5, UT_PipeCapture::theChunkSize);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(source.sink.messages().empty());

    // Activation must also make the reader take the bytes that were already waiting, since nothing
    // is written after it.
    capture.capture->setActive(true);
    ASSERT_TRUE(source.sink.waitFor(static_cast<size_t>(lines)));
    EXPECT_EQ(source.sink.messages().size(), static_cast<size_t>(lines));
}

TEST(UT_PipeCapture, TheReaderRunsWhileCapturesAreRegistered)
{
    // Holds only if no earlier test has left a capture registered.
    ASSERT_FALSE(UTisPipeReaderRunning());
    EXPECT_EQ(readerThreads(), 0);
    AttachedSource source("PipeCapture Lifetime");
    {
        Capture first(source.source());
        Capture second(source.source());
        EXPECT_TRUE(UTisPipeReaderRunning());
        EXPECT_TRUE(eventually([] { return readerThreads() == 1; })) << "one reader serves both";
        UTunregisterPipeCapture(first.capture);
        EXPECT_TRUE(UTisPipeReaderRunning());
        second.write("still read\n");
        ASSERT_TRUE(source.sink.waitFor(1));
    }
    // Both captures are unregistered by now. The thread count is checked without eventually, so
    // the last unregistration must not return before the thread has ended.
    EXPECT_FALSE(UTisPipeReaderRunning());
    EXPECT_EQ(readerThreads(), 0) << "its thread has ended";

    Capture again(source.source());
    EXPECT_TRUE(UTisPipeReaderRunning());
    again.write("again\n");
    ASSERT_TRUE(source.sink.waitFor(2));
    EXPECT_EQ(source.sink.messages().back(), "again");
}

TEST(UT_PipeCapture, CapturesComeAndGoWhileWritersWrite)
{
    // Writers keep writing while their captures are unregistered one by one under them.
    AttachedSource source("PipeCapture Churn");
    constexpr int theCaptures = 6;
    std::vector<Capture*> captures;
    for (int i = 0; i < theCaptures; ++i)
        captures.push_back(new Capture(source.source()));
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (Capture* capture : captures)
    {
        const int fd = capture->capture->writeHandle();
        // Once a capture is unregistered its pipe fills up. A blocking writer would then stay in
        // write, never see the stop flag and hang the join.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        writers.emplace_back([fd, &stop] {
            while (!stop.load())
                if (::write(fd, "a line of text\npart", 19) < 0)
                    std::this_thread::yield();
        });
    }
    ASSERT_TRUE(source.sink.waitFor(100));
    for (Capture* capture : captures)
    {
        // The captures are only unregistered here: the writers still use their descriptors, so the
        // objects are deleted after the join.
        UTunregisterPipeCapture(capture->capture);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(UTisPipeReaderRunning());
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    for (Capture* capture : captures)
        delete capture;
    // Each write is 19 bytes and goes in whole, so the first line of a pipe is "a line of text"
    // and later ones begin with the "part" of the write before. Another text would mean lost bytes
    // or captures mixed up.
    for (const std::string& message : source.sink.messages())
        ASSERT_TRUE(message == "a line of text" || message == "parta line of text") << message;
}

TEST(UT_PipeCapture, TheExitPathStopsTheReader)
{
    for (const char* mode : {"exit", "return"})
    {
        const ChildResult result = runChild(QUILLON_PROG_CAPTURE_CHILD, {mode});
        EXPECT_TRUE(result.exited(0)) << mode << ": " << result.describe();
        EXPECT_EQ(result.output, "captured line\ndone\n") << mode;
    }
}

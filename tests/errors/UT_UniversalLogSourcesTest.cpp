/*
 * Tests log sources that turn output into entries: the process's own standard streams, generic
 * posts, child processes and a flooding thread. A test connects a KeepingSink to a source by name,
 * causes some output and compares the entries the sink kept. Pipe text arrives on another thread,
 * so the tests poll for the last expected message or file tail before they compare whole lists.
 * RedirectedDescriptor puts a temporary file under descriptor 1 or 2 before a sink connects, so
 * the bytes passed on to the earlier output can be read back.
 */
#include <UT/UT_UniversalLogSources.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
/// Keeps the entries it receives; they arrive on the pipe reader's thread.
class KeepingSink : public UT_UniversalLogSink
{
public:
    // Entries past the limit are dropped, so a flooding source cannot grow the list without bound.
    explicit KeepingSink(size_t limit = 100000) : myLimit(limit) {}
    // Detaching has to happen here: by the time the base class destructor runs, the lock and the
    // list are gone, while another thread could still be delivering into them.
    ~KeepingSink() override { disconnectFromAllSources(); }

    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        std::lock_guard<std::mutex> scope(myLock);
        if (myEntries.size() < myLimit)
            myEntries.push_back(entry);
    }

    // Returns a copy made under the lock, so a caller can index or walk it while the reader's
    // thread keeps appending.
    std::vector<UT_UniversalLogEntry> entries()
    {
        std::lock_guard<std::mutex> scope(myLock);
        return myEntries;
    }
    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        // entries() takes the lock itself and std::mutex is not recursive, so this method must not
        // hold it here.
        for (const UT_UniversalLogEntry& entry : entries())
            out.emplace_back(entry.message.c_str());
        return out;
    }
    /// Waits (up to 10 s) until the last entry has the message.
    bool waitForMessage(const char* message)
    {
        // Only the last entry is compared, so the message must be the final one the test causes;
        // one followed quickly by another could slip by between two polls.
        for (int i = 0; i < 10000; ++i)
        {
            {
                // The inner block frees the lock before the sleep, otherwise the delivering thread
                // would be held up for most of the wait.
                std::lock_guard<std::mutex> scope(myLock);
                if (!myEntries.empty() && myEntries.back().message == message)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool waitForCount(size_t n)
    {
        for (int i = 0; i < 10000 && entries().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return entries().size() >= n;
    }

private:
    std::mutex myLock;
    std::vector<UT_UniversalLogEntry> myEntries;
    size_t myLimit;
};

void writeText(int fd, const char* text)
{
    // A short write fails too. A fatal assertion leaves only this function, so the calling test
    // runs on after a failure here.
    ASSERT_EQ(write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
}

std::string fdTarget(int fd)
{
    char path[64], target[512];
    // On Linux this link reads "pipe:[...]" for a pipe and gives the path for a file, which shows
    // what a descriptor currently points at.
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure (-1) gives an empty string.
    const ssize_t n = readlink(path, target, sizeof(target) - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string fileText(FILE* file)
{
    std::string text;
    char chunk[4096];
    // pread takes its own offset and leaves the file's alone. The redirected descriptor shares
    // that offset with the file, so a seek here would change where the next captured bytes land.
    for (off_t at = 0;;)
    {
        const ssize_t n = pread(fileno(file), chunk, sizeof(chunk), at);
        if (n <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(n));
        at += n;
    }
}

/// Waits (up to 10 s) until the file's text ends with tail.
bool waitForFileTail(FILE* file, const std::string& tail)
{
    for (int i = 0; i < 10000; ++i)
    {
        const std::string text = fileText(file);
        // The size check must come first: with a text shorter than the tail the unsigned
        // subtraction would wrap round.
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/// Points a descriptor at a temporary file for the test, as its "earlier output".
class RedirectedDescriptor
{
public:
    explicit RedirectedDescriptor(int fd) : myFd(fd)
    {
        // Text still buffered belongs to the real output, so it has to leave before the descriptor
        // changes.
        std::fflush(fd == 1 ? stdout : stderr);
        mySaved = dup(fd);
        myFile = std::tmpfile();
        dup2(fileno(myFile), fd);
    }
    ~RedirectedDescriptor()
    {
        // The same in reverse: what the test left in the buffer goes to the temporary file, not to
        // the real output restored on the next line.
        std::fflush(myFd == 1 ? stdout : stderr);
        dup2(mySaved, myFd);
        close(mySaved);
        std::fclose(myFile);
    }
    FILE* file() const { return myFile; }

private:
    int myFd;
    int mySaved;
    FILE* myFile;
};
} // namespace

TEST(UT_UniversalLogSources, StandardStreamsAreCapturedLineByLine)
{
    for (int fd : {1, 2})
    {
        const char* name = fd == 1 ? "Standard Output" : "Standard Error";
        SCOPED_TRACE(name);
        // Declared before the sink and so destroyed after it, even when an assertion returns
        // early: the sink detaches first, and only then does the real descriptor come back.
        RedirectedDescriptor earlier(fd);
        const std::string before = fdTarget(fd);
        KeepingSink sink;
        sink.connectToSource(name);
        ASSERT_NE(UT_UniversalLogSource::findSource(name), nullptr);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(fdTarget(fd).rfind("pipe:", 0), 0u) << fdTarget(fd);
        EXPECT_FALSE(UT_UniversalLogGenericSource::isActive(name)) << "not a generic name";

        writeText(fd, "a\nb\n");
        ASSERT_TRUE(sink.waitForMessage("b"));
        EXPECT_EQ(sink.messages(), (std::vector<std::string>{"a", "b"}));
        const UT_UniversalLogEntry first = sink.entries()[0];
        EXPECT_EQ(first.sourcename, name);
        EXPECT_FALSE(first.extinfo);
        EXPECT_EQ(first.errorseverity, 0);

        // A line is finished only by its break; empty lines make no entry.
        writeText(fd, "abc");
        // Seeing "abc" in the file proves it was read on its own, so "def" comes in a later read
        // and the two halves have to be joined. Without the wait both could arrive as one piece.
        ASSERT_TRUE(waitForFileTail(earlier.file(), "abc"));
        writeText(fd, "def\n");
        writeText(fd, "ghi");
        ASSERT_TRUE(waitForFileTail(earlier.file(), "ghi"));
        // The leading break finishes the waiting "ghi", and "jkl" is finished by its own break, so
        // one write yields two entries.
        writeText(fd, "\njkl\n");
        writeText(fd, "\r\n\r\n");
        ASSERT_TRUE(waitForFileTail(earlier.file(), "\r\n\r\n"));
        // The empty lines give no entry to wait for. "end" comes after them, so a wrongly made
        // empty entry would already stand before it in the list. Its "\r" must not be part of the
        // message.
        writeText(fd, "end\r\n");
        ASSERT_TRUE(sink.waitForMessage("end"));
        EXPECT_EQ(sink.messages(), (std::vector<std::string>{"a", "b", "abcdef", "ghi", "jkl", "end"}));

        // The unfinished last line is lost to the log but not to the earlier output; after the
        // detach the descriptor writes there directly.
        writeText(fd, "no break");
        sink.disconnectFromSource(name);
        EXPECT_EQ(UT_UniversalLogSource::findSource(name), nullptr);
        EXPECT_EQ(fdTarget(fd), before);
        writeText(fd, "after\n");
        // This reads the file once without polling, so the detach must have passed on "no break"
        // before it returned, ahead of "after".
        EXPECT_EQ(fileText(earlier.file()), "a\nb\nabcdef\nghi\njkl\n\r\n\r\nend\r\nno breakafter\n");
        EXPECT_EQ(sink.messages().size(), 6u);
    }
}

TEST(UT_UniversalLogSources, TheStandardOutputStreamStillReachesItsOutput)
{
    // The runtime's stream writes through the captured descriptor unbuffered.
    RedirectedDescriptor earlier(1);
    KeepingSink sink;
    sink.connectToSource("Standard Output");
    std::printf("from printf %d\n", 42);
    ASSERT_TRUE(sink.waitForMessage("from printf 42"));
    sink.disconnectFromSource("Standard Output");
    std::printf("later\n");
    // The flush makes the check independent of how stdout is buffered after the detach.
    std::fflush(stdout);
    EXPECT_EQ(fileText(earlier.file()), "from printf 42\nlater\n");
}

TEST(UT_UniversalLogSources, GenericPostsGoUnderTheirName)
{
    UT_UniversalLogEntry entry("Someone", "hello", "context", 3, 2);
    EXPECT_FALSE(UT_UniversalLogGenericSource::isActive());
    UT_UniversalLogGenericSource::post(entry); // no sink: delivers nothing
    {
        KeepingSink sink;
        sink.connectToSource("Generic Logging");
        EXPECT_TRUE(UT_UniversalLogGenericSource::isActive());
        EXPECT_TRUE(UT_UniversalLogGenericSource::isActive("Generic Logging"));
        UT_UniversalLogGenericSource::post(entry);
        UT_UniversalLogGenericSource::post(entry, "Python Logging"); // not listened to
        // No polling as with the pipes: the entry is expected as soon as post returns.
        ASSERT_EQ(sink.entries().size(), 1u);
        const UT_UniversalLogEntry got = sink.entries()[0];
        EXPECT_EQ(got.sourcename, "Generic Logging");
        EXPECT_EQ(got.message, "hello");
        EXPECT_EQ(got.sourcecontext, "context");
        EXPECT_EQ(got.errorseverity, 3);
        EXPECT_EQ(entry.sourcename, "Someone") << "the post copies the entry";
    }
    EXPECT_FALSE(UT_UniversalLogGenericSource::isActive());

    // A new name is registered by its first post and can be listened to from then on.
    const UT_StringHolder name("UniversalLog Test Generic");
    // Holds only while nothing earlier in the process has used this name, so it must stay unique
    // to this test.
    EXPECT_FALSE(UT_UniversalLogSource::isSourceRegistered(name));
    UT_UniversalLogGenericSource::post(entry, name);
    EXPECT_TRUE(UT_UniversalLogSource::isSourceRegistered(name));
    KeepingSink sink;
    sink.connectToSource(name);
    UT_UniversalLogGenericSource::post(entry, name);
    ASSERT_EQ(sink.entries().size(), 1u);
    EXPECT_EQ(sink.entries()[0].sourcename, name);

    // A name of another kind never takes generic posts.
    class PlainSource : public UT_UniversalLogSource
    {
    };
    const UT_StringHolder plain("UniversalLog Test Plain");
    UT_UniversalLogSource::registerSourceFactory(plain, []() -> UT_UniversalLogSource* { return new PlainSource; });
    KeepingSink other;
    // The sink makes the source live, so the results below come from its kind and not from its
    // absence.
    other.connectToSource(plain);
    UT_UniversalLogGenericSource::post(entry, plain);
    EXPECT_FALSE(UT_UniversalLogGenericSource::isActive(plain));
    EXPECT_TRUE(other.entries().empty());
}

TEST(UT_UniversalLogSources, GenericPostsRaceRegistrationsAndSinks)
{
    // Posts, first registrations and attaches of generic names on several threads at once:
    // the locks are always taken in one order, so this ends (and TSan stays quiet).
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                // Name and role both follow from i + t, and 7 and 3 share no factor, so each name
                // is used in both roles: the sum 6 gives name 6 with a sink, the sum 13 gives name
                // 6 without one.
                const std::string name = "UniversalLog Race " + std::to_string((i + t) % 7);
                UT_UniversalLogEntry entry;
                entry.message = "x";
                if ((i + t) % 3 == 0)
                {
                    // The sink lasts one round, so its destructor detaches while other threads may
                    // be posting under the same name.
                    KeepingSink sink;
                    sink.connectToSource(name.c_str());
                    UT_UniversalLogGenericSource::post(entry, name.c_str());
                }
                else
                {
                    UT_UniversalLogGenericSource::post(entry, name.c_str());
                    UT_UniversalLogGenericSource::isActive(name.c_str());
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each thread passes the sum 13, where 13 % 7 = 6 and 13 % 3 = 1, so a plain post under name 6
    // is certain before the joins end.
    EXPECT_TRUE(UT_UniversalLogSource::isSourceRegistered("UniversalLog Race 6"));
}

TEST(UT_UniversalLogSources, ChildProcessOutputBecomesEntries)
{
    EXPECT_EQ(UT_UniversalLogSubprocessSource::createCapture(nullptr), nullptr) << "nobody listens";
    KeepingSink sink;
    sink.connectToSource("External Render Processes");

    UT_UniversalLogSubprocessCapture* first = UT_UniversalLogSubprocessSource::createCapture(nullptr);
    UT_UniversalLogSubprocessCapture* second = UT_UniversalLogSubprocessSource::createCapture(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string a = first->capture().pipeName(), b = second->capture().pipeName();
    const std::string prefix = "/tmp/UniversalLogSubprocess-" + std::to_string(getpid()) + "-";
    ASSERT_EQ(a.rfind(prefix, 0), 0u) << a;
    ASSERT_EQ(b.rfind(prefix, 0), 0u) << b;
    // The names end in a running number. Only the step of one is checked, since earlier captures
    // in the process may have advanced it.
    EXPECT_EQ(std::stoi(b.substr(prefix.size())), std::stoi(a.substr(prefix.size())) + 1);
    EXPECT_EQ(access(a.c_str(), F_OK), -1) << "no file is made under the name";
    delete second;

    // A real child writes into the capture's stream as its standard output.
    ASSERT_NE(first->writeStream(), nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The action runs in the child, so the test's own standard output is untouched.
    posix_spawn_file_actions_adddup2(&actions, fileno(first->writeStream()), 1);
    const char* argv[] = {"/bin/sh", "-c", "echo from-child; echo second", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The pid is known only after the spawn, when the child may already have written. The first
    // entry must carry the pid all the same, so early text has to wait for this call.
    first->activate(pid, "job-7");
    int status = 0;
    // The child's end does not mean its text has been read, hence the wait that follows.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(sink.waitForMessage("second"));
    const std::vector<UT_UniversalLogEntry> entries = sink.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "from-child");
    EXPECT_EQ(entries[0].sourcename, "External Render Processes");
    ASSERT_TRUE(entries[0].extinfo);
    EXPECT_EQ(entries[0].extinfo->extpid, pid);
    EXPECT_EQ(entries[0].extinfo->extidentifier, "job-7");
    EXPECT_EQ(entries[0].extinfo.get(), entries[1].extinfo.get()) << "one record per capture";
    std::fclose(first->writeStream());
    delete first;
}

TEST(UT_UniversalLogSources, ARedirectedStreamGoesThroughTheCapture)
{
    KeepingSink sink;
    sink.connectToSource("External Render Processes");
    FILE* stream = std::tmpfile();
    UT_UniversalLogSubprocessCapture* capture = UT_UniversalLogSubprocessSource::createCapture(stream);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->redirectedStream(), stream);
    capture->activate(99, "redirected");
    std::fputs("via stream\n", stream);
    // The stream is buffered, so without the flush the text would not reach the capture.
    std::fflush(stream);
    ASSERT_TRUE(sink.waitForMessage("via stream"));
    EXPECT_EQ(sink.entries()[0].extinfo->extpid, 99);

    // The source going first (its last sink detached) cuts the capture off.
    sink.disconnectFromAllSources();
    std::fputs("unheard\n", stream);
    std::fflush(stream);
    // An entry that should not come cannot be waited for, so a fixed pause gives a wrong one time
    // to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sink.entries().size(), 1u);
    // The capture outlives its source and merely loses its owner; the test still has to delete it.
    EXPECT_EQ(capture->capture().owner(), nullptr);
    capture->activate(100, "late"); // no live source: nothing
    EXPECT_FALSE(capture->capture().isActive());
    delete capture;
    std::fclose(stream);
}

TEST(UT_UniversalLogSources, TheSpamSourceFloodsUntilItGoes)
{
    const UT_StringHolder name("UniversalLog Spam Test");
    UT_UniversalLogSource::registerSourceFactory(name, []() -> UT_UniversalLogSource* {
        return new UT_UniversalLogSpamSource;
    });
    // Keeps the first five entries and drops the rest, so the list no longer changes once the
    // count is reached.
    KeepingSink sink(5);
    sink.connectToSource(name);
    ASSERT_TRUE(sink.waitForCount(5));
    const std::vector<UT_UniversalLogEntry> entries = sink.entries();
    // The entry carries the source's own name, not the one its factory was registered under.
    EXPECT_EQ(entries[0].sourcename, "Spam");
    EXPECT_EQ(entries[0].message, "Spamming log entry 0");
    EXPECT_EQ(entries[4].message, "Spamming log entry 4");
    sink.disconnectFromAllSources(); // destroys the source, which stops its thread
    EXPECT_EQ(UT_UniversalLogSource::findSource(name), nullptr);
}

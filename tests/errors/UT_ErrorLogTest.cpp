// Tests of the error log: the verbosity table, the once-only filter, callbacks, the console
// line formats, HTML and terminal colours, and the "Rendering" entries.

#include <UT/UT_ErrorLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The fake clock and the fake output mode are globals because testClock and testOutputMode are
// handed to the log as plain functions, which cannot carry state. A test moves time by assigning
// theNow, which must be done with care: SetUp does not reset it.
time_t theNow = 1700000000;
// The tests use -1 for plain text, 0 for colours if the stream is a terminal, and 1 for HTML.
int32_t theOutputMode = -1;

time_t testClock() { return theNow; }
int32_t testOutputMode() { return theOutputMode; }

// Converts with the machine's own time zone, so the expected stamps hold wherever the tests run.
// The result has 8 characters, which fit the buffer with their terminator.
std::string localStamp(time_t when)
{
    struct tm local;
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%H:%M:%S", &local);
    return text;
}

/// Fixed clock, verbosity 2, plain output, fresh filter and stamps; put back afterwards.
class ErrorLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log's settings are static and outlive a test. Without a cleared filter, a text
        // printed by an earlier test would be dropped here as already seen, and without a reset
        // first stamp, elapsed times would count from that test.
        UT_ErrorLog::setClock(testClock);
        UT_ErrorLog::resetFirstStampTime();
        UT_ErrorLog::clearOnceFilter();
        UT_ErrorLog::setVerbosity(2);
        theOutputMode = -1;
        UT_ErrorLog::setOutputModeCallback(testOutputMode);
    }
    void TearDown() override
    {
        UT_ErrorLog::setShowElapsedTime(false);
        // The mode callback stays installed after the test, so the value it returns has to go back
        // to plain.
        theOutputMode = -1;
        UT_ErrorLog::setVerbosity(-1);
        UT_ErrorLog::clearOnceFilter();
        UT_ErrorLog::resetFirstStampTime();
        UT_ErrorLog::setClock(nullptr);
    }
};

// Records what it is given and answers with a fixed choice: true takes the message over, false
// lets it go on to the stream. The list has no lock, so use it only where one thread prints.
class TakeOver : public UT_ErrorLog::ErrorCallback
{
public:
    // Registers in the constructor body, when myTake and seen are already initialised, so a
    // message arriving at once finds a complete object.
    explicit TakeOver(bool take) : myTake(take) { UT_ErrorLog::addErrorCallback(this); }
    bool onMessage(int32_t level, const char* text, const char*) override
    {
        // The level leads the text: an error "taken" is kept as "0:taken", a warning "once" as
        // "1:once".
        seen.push_back(std::to_string(level) + ":" + text);
        return myTake;
    }
    std::vector<std::string> seen;

private:
    bool myTake;
};

/// Takes every message over and counts them; registered while it lives.
class Counter : public UT_ErrorLog::ErrorCallback
{
public:
    Counter() { UT_ErrorLog::addErrorCallback(this); }
    bool onMessage(int32_t, const char*, const char*) override
    {
        ++calls;
        return true;
    }
    // Atomic because onMessage runs on the printing thread while the test's thread reads the
    // count.
    std::atomic<int64_t> calls{0};
};

class EntrySink : public UT_UniversalLogSink
{
public:
    // Disconnects here, while entries and the writeEntry override still exist; by the time the
    // base destructor runs, both are gone.
    ~EntrySink() override { disconnectFromAllSources(); }
    void writeEntry(const UT_UniversalLogEntry& entry) override { entries.push_back(entry); }
    std::vector<UT_UniversalLogEntry> entries;
};
} // namespace

TEST_F(ErrorLogTest, VerbosityTable)
{
    // Values below -1 are clamped to -1, the level at which even errors are silent.
    UT_ErrorLog::setVerbosity(-5);
    EXPECT_EQ(UT_ErrorLog::getVerbosity(), -1);
    struct Case
    {
        const char* name;
        int32_t verbosity;
        // The lambdas capture nothing, so they convert to this plain function pointer and each row
        // can carry its own call.
        int32_t (*print)();
        bool onStdout;
        int32_t result;
    };
    // An error needs verbosity 0, a warning 1 and a message its own level. The result is the
    // length of the formatted text alone, without stamp or newline: "disk full" gives 9, "low 1"
    // gives 5, "m2" gives 2. A suppressed call gives 0.
    const Case cases[] = {
        {"error at -1", -1, [] { return UT_ErrorLog::printErrorAlways("disk %s", "full"); }, false, 0},
        {"error at 0", 0, [] { return UT_ErrorLog::printErrorAlways("disk %s", "full"); }, false, 9},
        {"warning at 0", 0, [] { return UT_ErrorLog::printWarningAlways("low %d", 1); }, false, 0},
        {"warning at 1", 1, [] { return UT_ErrorLog::printWarningAlways("low %d", 1); }, false, 5},
        {"message 2 at 1", 1, [] { return UT_ErrorLog::printMessageAlways(2, "m%d", 2); }, true, 0},
        {"message 2 at 2", 2, [] { return UT_ErrorLog::printMessageAlways(2, "m%d", 2); }, true, 2},
    };
    const std::string stamp = "[" + localStamp(theNow) + "] ";
    for (const Case& c : cases)
    {
        UT_ErrorLog::setVerbosity(c.verbosity);
        // Both streams are captured, so that a line sent to the wrong one shows up in "other"
        // instead of passing unnoticed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.print(), c.result) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string& shown = c.onStdout ? out : err;
        const std::string& other = c.onStdout ? err : out;
        EXPECT_EQ(other, "") << c.name;
        if (c.result == 0)
            EXPECT_EQ(shown, "") << c.name;
        else
            EXPECT_EQ(shown.substr(0, stamp.size()), stamp) << c.name;
        // The line is stamp, text and newline. For "disk full" that is 11 + 9 + 1 = 21 characters;
        // for a suppressed call it is 0.
        EXPECT_EQ(shown.size(), c.result ? stamp.size() + c.result + 1 : 0) << c.name;
    }
}

TEST_F(ErrorLogTest, OnceOnlyFilter)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The filter remembers the formatted text, not the format string, so "disk %s" with "full" and
    // the literal "disk full" on the next line share one key.
    EXPECT_EQ(UT_ErrorLog::printError("disk %s", "full"), 9);
    EXPECT_EQ(UT_ErrorLog::printError("disk full"), 0);
    EXPECT_EQ(UT_ErrorLog::printWarning("disk full"), 0); // keyed by the text alone
    EXPECT_EQ(UT_ErrorLog::printMessage(1, "disk full"), 0);
    // The Always form passes the filter by: it prints although the text has been seen.
    EXPECT_EQ(UT_ErrorLog::printErrorAlways("disk full"), 9);
    UT_ErrorLog::clearOnceFilter();
    EXPECT_EQ(UT_ErrorLog::printWarning("disk full"), 9);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[" + localStamp(theNow) + "] disk full\n";
    // Three calls got through: the first error, the Always error and the warning after the filter
    // was cleared. Their lines are identical because neither kind adds a prefix by default.
    EXPECT_EQ(err, line + line + line);
}

TEST_F(ErrorLogTest, LineFormats)
{
    // The elapsed time runs from the first stamp.
    testing::internal::CaptureStderr();
    // This line sets the first stamp. The clock then moves by 65 seconds, which the later lines
    // show as 1:05.
    UT_ErrorLog::printErrorAlways("disk full");
    const time_t first = theNow;
    theNow += 65;
    UT_ErrorLog::setShowElapsedTime(true);
    UT_ErrorLog::printErrorAlways("disk full");
    // Static, so that the lambda below can read it without a capture and still convert to a
    // function pointer.
    static bool theStamp = true;
    theStamp = false;
    UT_ErrorLog::setTimeStampCallback([] { return theStamp; });
    // With the time of day switched off, the elapsed time stands alone and gains an hours field:
    // 0:01:05 instead of the 1:05 shown after a stamp.
    UT_ErrorLog::printErrorAlways("disk full");
    UT_ErrorLog::setShowElapsedTime(false);
    UT_ErrorLog::printErrorAlways("disk full"); // neither: no brackets at all
    theStamp = true;
    // An empty text is still printed: stamp, space and newline.
    UT_ErrorLog::printErrorAlways("%s", "");
    UT_ErrorLog::setTimeStampCallback(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    theNow = first;
    EXPECT_EQ(err, "[" + localStamp(first) + "] disk full\n" +
                       "[" + localStamp(first + 65) + "/1:05] disk full\n" +
                       "[0:01:05] disk full\n" +
                       "disk full\n" +
                       "[" + localStamp(first + 65) + "] \n");
}

TEST_F(ErrorLogTest, CallbacksTakeMessagesOver)
{
    EntrySink sink;
    sink.connectToSource(UT_ErrorLogSource::sourceName());
    // Registered before the other two and always answering false, so it sees each message without
    // stopping it.
    TakeOver watcher(false);
    testing::internal::CaptureStderr();
    {
        TakeOver taker(true);
        TakeOver after(false);
        // One taker is enough to make the call return 0 and keep the line off the stream, yet
        // "after", registered later, is still called. Taking over does not end the round of
        // callbacks.
        EXPECT_EQ(UT_ErrorLog::printErrorAlways("taken"), 0);
        EXPECT_EQ(UT_ErrorLog::printWarning("once"), 0);
        EXPECT_EQ(after.seen, (std::vector<std::string>{"0:taken", "1:once"}));
    }
    // The taken-over text still counts as seen; the callbacks left the list.
    EXPECT_EQ(UT_ErrorLog::printWarning("once"), 0);
    EXPECT_EQ(UT_ErrorLog::printWarning("shown"), 5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[" + localStamp(theNow) + "] shown\n");
    // "once" appears a single time although it was printed twice: the filter drops the repeat
    // before any callback is asked.
    EXPECT_EQ(watcher.seen, (std::vector<std::string>{"0:taken", "1:once", "1:shown"}));
    // Only the shown message became an entry.
    ASSERT_EQ(sink.entries.size(), 1u);
    const UT_UniversalLogEntry& entry = sink.entries[0];
    EXPECT_STREQ(entry.sourcename.c_str(), "Rendering");
    EXPECT_STREQ(entry.message.c_str(), "shown");
    // A warning maps to entry severity 3 and carries its own level, 1, as the verbosity.
    EXPECT_EQ(entry.errorseverity, 3);
    EXPECT_EQ(entry.verbosity, 1);
}

TEST_F(ErrorLogTest, EntriesBySeverity)
{
    EntrySink sink;
    sink.connectToSource(UT_ErrorLogSource::sourceName());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    UT_ErrorLog::printErrorAlways("e");
    UT_ErrorLog::printMessageAlways(2, "m");
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    sink.disconnectFromSource(UT_ErrorLogSource::sourceName());
    UT_ErrorLog::printErrorAlways("after"); // no source: no entry
    ASSERT_EQ(sink.entries.size(), 2u);
    // An error becomes severity 5 at verbosity 0, and a message becomes severity 0 at the level it
    // was printed with, here 2.
    EXPECT_EQ(sink.entries[0].errorseverity, 5);
    EXPECT_EQ(sink.entries[0].verbosity, 0);
    EXPECT_EQ(sink.entries[1].errorseverity, 0);
    EXPECT_EQ(sink.entries[1].verbosity, 2);
}

TEST_F(ErrorLogTest, RemovingACallbackWaitsForItsCall)
{
    // Has no destructor of its own, so the waiting tested here has to come from the base class.
    class Slow : public UT_ErrorLog::ErrorCallback
    {
    public:
        Slow() { UT_ErrorLog::addErrorCallback(this); }
        bool onMessage(int32_t, const char*, const char*) override
        {
            // Tells the test that the call is in flight; the loop then holds it there until
            // release is set.
            entered = true;
            while (!release)
                std::this_thread::yield();
            returned = true;
            return true;
        }
        std::atomic<bool> entered{false}, release{false}, returned{false};
    };
    auto* slow = new Slow;
    std::thread printer([] { UT_ErrorLog::printErrorAlways("slow"); });
    // Without this wait the delete could win the race and find no call to wait for.
    while (!slow->entered)
        std::this_thread::yield();
    std::atomic<bool> destroyed{false};
    std::atomic<bool> returnedFirst{false};
    std::thread remover([&] {
        delete slow; // must wait for the call in flight
        destroyed = true;
    });
    // Gives a remover that does not wait enough time to finish and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load());
    returnedFirst = !destroyed.load();
    // Must come before the join: the remover waits for the call and the call waits for this flag,
    // so joining first would hang.
    slow->release = true;
    remover.join();
    printer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_TRUE(returnedFirst.load());
}

TEST_F(ErrorLogTest, ACallbackTakenOffFirstIsNotCalledWhileItIsDestroyed)
{
    // Another thread prints all along, and the callback's own teardown lasts while many more
    // messages go by. Taken off as its destructor begins, it sees none of them: no call
    // reaches it half destroyed (nor, with the base's vtable, as a pure virtual call).
    class SlowTeardown : public Counter
    {
    public:
        // Takes references to variables of the test because the result has to be read after the
        // object is gone.
        SlowTeardown(const std::atomic<int64_t>& printed, int64_t& callsInTeardown)
            : myPrinted(printed), myCallsInTeardown(callsInTeardown)
        {
        }
        ~SlowTeardown() override
        {
            UT_ErrorLog::removeErrorCallback(this);
            // The removal has returned, so no call is running and the count can be compared with a
            // later one.
            const int64_t before = calls.load();
            // Waits for 200 more messages: if 150 were printed when it starts, it goes on until
            // 350. It ends only while the printer keeps running.
            for (const int64_t until = myPrinted.load() + 200; myPrinted.load() < until;)
                std::this_thread::yield();
            myCallsInTeardown = calls.load() - before;
        }

    private:
        const std::atomic<int64_t>& myPrinted;
        int64_t& myCallsInTeardown;
    };
    Counter quiet; // takes every message over, so that nothing is written
    std::atomic<int64_t> printed{0};
    // Starts at -1, so that a destructor that never stored its result cannot pass for one that saw
    // 0 calls.
    int64_t callsInTeardown = -1;
    auto* slow = new SlowTeardown(printed, callsInTeardown);
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        while (!stop.load())
        {
            UT_ErrorLog::printErrorAlways("busy");
            ++printed;
        }
    });
    // Makes sure the callback is really being called before it is destroyed under load.
    while (slow->calls.load() < 100)
        std::this_thread::yield();
    // The delete comes before the stop, because the destructor needs further messages to get
    // through its loop.
    delete slow;
    stop = true;
    printer.join();
    EXPECT_EQ(callsInTeardown, 0);
    // One call for each print, although the other callback took messages over too. Compared after
    // the join, since printed is raised only after each print returns.
    EXPECT_EQ(quiet.calls.load(), printed.load());
}

TEST_F(ErrorLogTest, RemoveErrorCallbackWaitsForCallsOnOtherThreadsOnly)
{
    // A call in flight on another thread: removeErrorCallback returns after it.
    class Slow : public UT_ErrorLog::ErrorCallback
    {
    public:
        Slow() { UT_ErrorLog::addErrorCallback(this); }
        bool onMessage(int32_t, const char*, const char*) override
        {
            entered = true;
            // Long enough for a remover that does not wait to come back meanwhile. Bounded by
            // the clock: a count of yields took minutes on a busy machine.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (!removed.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            // Sampled as the call ends. It is true only if removeErrorCallback came back while
            // this call was still running.
            removedWhileInside = removed.load();
            return true;
        }
        std::atomic<bool> entered{false}, removed{false}, removedWhileInside{false};
    };
    Slow slow;
    std::thread printer([] { UT_ErrorLog::printErrorAlways("slow"); });
    while (!slow.entered.load())
        std::this_thread::yield();
    // The call is known to be running, so this must block until onMessage returns; only then is
    // removed set.
    UT_ErrorLog::removeErrorCallback(&slow);
    slow.removed = true;
    printer.join();
    EXPECT_FALSE(slow.removedWhileInside.load());

    // Taking itself off inside its own onMessage: its own call is not waited for, and the
    // message it was given stays taken.
    class LeavesOnItsFirstMessage : public Counter
    {
    public:
        bool onMessage(int32_t level, const char* text, const char* prefix) override
        {
            // Were the running call waited for here, it would wait for itself and never end.
            UT_ErrorLog::removeErrorCallback(this);
            return Counter::onMessage(level, text, prefix);
        }
    };
    LeavesOnItsFirstMessage leaving;
    testing::internal::CaptureStderr();
    // The first text is taken although the callback has already left the list; the second finds no
    // callback and prints its 6 characters.
    EXPECT_EQ(UT_ErrorLog::printErrorAlways("first"), 0);
    EXPECT_EQ(UT_ErrorLog::printErrorAlways("second"), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[" + localStamp(theNow) + "] second\n");
    EXPECT_EQ(leaving.calls.load(), 1);
}

TEST_F(ErrorLogTest, ACallbackRegisteredTwiceLeavesWithBoth)
{
    // Registered twice, it is called twice a message; taken off or destroyed, it is called no
    // more (a registration left behind would call into a destroyed object).
    for (const bool destroy : {false, true})
    {
        // Takes both messages over, so nothing reaches the stream, and is made anew in each round
        // so that its count starts at 0.
        Counter quiet;
        auto twice = std::make_unique<Counter>();
        // The constructor has already registered it once; this adds the second registration.
        UT_ErrorLog::addErrorCallback(twice.get());
        UT_ErrorLog::printErrorAlways("one");
        EXPECT_EQ(twice->calls.load(), 2) << destroy;
        if (destroy)
            twice.reset();
        else
            UT_ErrorLog::removeErrorCallback(twice.get());
        UT_ErrorLog::printErrorAlways("two");
        // A destroyed object has no count to look at, so that round relies on the print above not
        // calling into it.
        EXPECT_TRUE(!twice || twice->calls.load() == 2);
        EXPECT_EQ(quiet.calls.load(), 2) << destroy;
    }
}

TEST_F(ErrorLogTest, HtmlLinesAreEscaped)
{
    // In this mode errors and warnings are escaped and wrapped in a coloured tag, with the newline
    // after the closing tag. A message goes to stdout as it is, so "<plain>" keeps its brackets.
    theOutputMode = 1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    UT_ErrorLog::printErrorAlways("a<b> & 'c'");
    UT_ErrorLog::printWarningAlways("w");
    UT_ErrorLog::printMessageAlways(1, "<plain>");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string stamp = "[" + localStamp(theNow) + "] ";
    EXPECT_EQ(err, "<b style='color: red;'>" + stamp + "a&lt;b&gt; &amp; &#39;c&#39;</b>\n" +
                       "<b style='color: yellow;'>" + stamp + "w</b>\n");
    EXPECT_EQ(out, stamp + "<plain>\n");
}

TEST_F(ErrorLogTest, ColourOnlyOnATerminal)
{
    theOutputMode = 0; // colours allowed
    int master = -1, slave = -1;
    // A pseudo-terminal makes stderr a real terminal for the log, which a captured stream is not.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Flushed before each switch of descriptor 2, so that buffered text goes to the target it was
    // written for.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(slave, 2);
    UT_ErrorLog::printErrorAlways("red");
    UT_ErrorLog::printWarningAlways("yellow");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(slave);
    std::string seen;
    char buffer[512];
    // Non-blocking, so that the loop ends once the output is used up instead of waiting for more.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof(buffer))) > 0;)
        seen.append(buffer, size_t(n));
    close(master);
    const std::string stamp = "[" + localStamp(theNow) + "] ";
    // The terminal turns "\n" into "\r\n".
    EXPECT_EQ(seen, "\033[1;31m" + stamp + "red\r\n\033[0m\033[1;33m" + stamp + "yellow\r\n\033[0m");

    // Not a terminal: plain.
    testing::internal::CaptureStderr();
    UT_ErrorLog::printErrorAlways("red");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), stamp + "red\n");
}

TEST_F(ErrorLogTest, RendererCallbackSetsThePrefix)
{
    // The prefix stays for the process: look at it in a child.
    EXPECT_EXIT(
        {
            UT_ErrorLog::setRendererVerbosityCallback([] { return int32_t(2); });
            UT_ErrorLog::setVerbosity(-1); // the callback's answer wins
            // The death test owns the captured stderr: use files of our own.
            FILE* outFile = std::tmpfile();
            FILE* errFile = std::tmpfile();
            std::fflush(nullptr);
            dup2(fileno(outFile), 1);
            dup2(fileno(errFile), 2);
            UT_ErrorLog::printErrorAlways("e");
            UT_ErrorLog::printWarningAlways("w");
            UT_ErrorLog::printMessageAlways(2, "m");
            std::fflush(nullptr);
            auto readBack = [](FILE* file) {
                // Reads from offset 0 with pread because the duplicated descriptor shares its file
                // offset with the original, and the printing has moved it to the end.
                std::string text(4096, '\0');
                text.resize(pread(fileno(file), text.data(), text.size(), 0));
                return text;
            };
            const std::string out = readBack(outFile);
            const std::string err = readBack(errFile);
            const std::string stamp = "[" + localStamp(theNow) + "] ";
            const bool ok = err == stamp + "vortane: e\n" + stamp + "vortane: w\n" &&
                            out == stamp + "m\n" && UT_ErrorLog::getVerbosity() == 2;
            std::fprintf(stderr, "%s", ok ? "" : (err + out).c_str());
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

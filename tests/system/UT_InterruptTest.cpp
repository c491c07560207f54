#include <UT/UT_Cache.h>
#include <UT/UT_EnvControl.h>
#include <UT/UT_Interrupt.h>
#include <UT/UT_MemoryUsage.h>
#include <UT/UT_OpStatus.h>
#include <UT/UT_ProcessEnv.h>

#include "../support/ProcessState.h"
#include "ChildProgram.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
struct Event
{
    int event;
    std::string text; ///< "(null)" for a null text

    bool operator==(const Event& other) const { return event == other.event && text == other.text; }
};
std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << "{" << e.event << ", \"" << e.text << "\"}";
}

std::vector<Event> theEvents;

void recordEvent(UT_Interrupt*, int event, const char* text, int)
{
    theEvents.push_back({event, text ? text : "(null)"});
}

int theCallbacks = 0;
void countCallback()
{
    ++theCallbacks;
}

/// A manager that tracks operations and reports its events into theEvents.
struct Tracked
{
    Tracked()
    {
        theEvents.clear();
        theCallbacks = 0;
        boss.setEnabled(1, false);
        boss.setStatusCallback(recordEvent);
        boss.pushInterruptCallback(countCallback);
    }

    /// A poll after the ticker has moved on: one that does its work.
    int poll(int percent)
    {
        UT_InterruptTesting::advanceTicker(2);
        return boss.checkInterrupted(percent);
    }

    UT_Interrupt boss;
};

/// A cache that gives back what it is asked for until it is empty.
class FreeingCache : public UT_Cache
{
public:
    explicit FreeingCache(int64_t bytes) : myBytes(bytes) {}
    const char* cacheName() const override { return "freeing"; }
    int64_t memoryUse() const override { return myBytes; }
    int64_t reduceMemory(int64_t bytes) override
    {
        ++asked;
        const int64_t freed = std::min(bytes, myBytes);
        myBytes -= freed;
        return freed;
    }
    int asked = 0;

private:
    int64_t myBytes;
};

int theMemoryHookCalls = 0;
void onMemoryPressure()
{
    ++theMemoryHookCalls;
}

uint8_t theEscapeAnswer = 0;
uint8_t escapeHook(UT_Interrupt*, int, int, int)
{
    return theEscapeAnswer;
}

/// What a dialog-test application printed, and how it ended.
struct AppResult
{
    std::string out;
    std::string err;
    int status = -1;
};

/// Runs interrupt_app with the mode, its main search path holding a "kestrup.exe" that is the
/// fake dialog in dialogMode (no dialog program when dialogMode is null).
AppResult runApp(const TestFolder& folder, const char* mode, const char* dialogMode,
                 std::vector<std::string> extraEnv = {})
{
    if (dialogMode)
        symlink(QUILLON_PROG_FAKE_DIALOG, folder.path("kestrup.exe").c_str());
    extraEnv.push_back("QUILLON_PATH=" + folder.root());
    extraEnv.push_back("FAKE_DIALOG_LOG=" + folder.path("log"));
    if (dialogMode)
        extraEnv.push_back(std::string("FAKE_DIALOG_MODE=") + dialogMode);
    const std::vector<std::string> env =
        childEnvironment({"QUILLON_PATH=", "QUILLON_OLD_SPINNER=", "QUILLON_INTERRUPT_", "FAKE_DIALOG_"}, extraEnv);

    AppResult result;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QUILLON_PROG_INTERRUPT_APP), const_cast<char*>(mode), nullptr};
    // The application starts with no signal blocked, whatever this process blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp.data()) == 0)
        waitpid(pid, &result.status, 0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (auto [file, text] : {std::pair{out, &result.out}, {err, &result.err}})
    {
        rewind(file);
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;)
            text->append(chunk, n);
        fclose(file);
    }
    return result;
}
} // namespace

TEST(UT_Interrupt, DisabledDoesNothing)
{
    UT_Interrupt boss;
    boss.setStatusCallback(recordEvent);
    theEvents.clear();
    int depth = -1;
    EXPECT_EQ(boss.beginOperation("Frame", true, &depth), 1);
    EXPECT_EQ(depth, 0);
    UT_InterruptTesting::advanceTicker(2);
    EXPECT_EQ(boss.checkInterrupted(50), 0);
    boss.interrupt();
    EXPECT_EQ(boss.checkInterrupted(-1), 0);
    boss.endOperation();
    EXPECT_EQ(boss.depth(), 0);
    EXPECT_FALSE(boss.isDialogActive());
    EXPECT_TRUE(theEvents.empty());
    EXPECT_EQ(boss.name(), UT_StringHolder("Interrupt"));
}

TEST(UT_Interrupt, NestedOperationsSendTheirEvents)
{
    Tracked t;
    int depth = -1;
    EXPECT_EQ(t.boss.beginOperation("Outer", false, &depth), 1);
    EXPECT_EQ(depth, 0);
    t.boss.setTitle("Saving");
    t.boss.setTitleProgress(0.5f);
    EXPECT_EQ(t.boss.beginOperation("Frame", false, &depth), 1);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(t.poll(40), 0);
    t.boss.endOperation();
    t.boss.endOperation();
    t.boss.endOperation(); // nothing left to close
    EXPECT_EQ(theEvents, (std::vector<Event>{{1, "Outer"},
                                             {2, "(50%) Saving: Frame"},
                                             {3, "(50%) Saving: Outer"},
                                             {0, "(null)"}}));
    EXPECT_EQ(t.boss.depth(), 0);
    EXPECT_EQ(t.boss.progress(), 0.0f);

    // The title went with the last close.
    theEvents.clear();
    t.boss.beginOperation(nullptr, false, nullptr);
    t.boss.endOperation();
    EXPECT_EQ(theEvents, (std::vector<Event>{{1, ""}, {0, "(null)"}}));
}

TEST(UT_Interrupt, PollsOnlyWorkOnTheMainThreadAfterTwoTicks)
{
    Tracked t;
    t.boss.beginOperation("Frame", false, nullptr);
    t.poll(30);
    t.poll(10);
    EXPECT_FLOAT_EQ(t.boss.progress(), 0.30f);
    t.poll(-1);
    EXPECT_FLOAT_EQ(t.boss.progress(), 0.30f);

    // Right after a poll that worked, another one only reads the flag, unless the ticker itself
    // moved on by two meanwhile.
    const int32_t before = UT_Interrupt::theTicker.load();
    t.boss.checkInterrupted(90);
    if (UT_Interrupt::theTicker.load() - before < 2)
    {
        EXPECT_FLOAT_EQ(t.boss.progress(), 0.30f);
    }

    std::thread other([&] { UT_InterruptTesting::advanceTicker(2); t.boss.checkInterrupted(80); });
    other.join();
    EXPECT_FLOAT_EQ(t.boss.progress(), 0.30f);
    t.boss.endOperation();
}

TEST(UT_Interrupt, InterruptingAndTheStatusTexts)
{
    static int hookCalls = 0;
    hookCalls = 0;
    UTsetOpStatusInterruptHook([](void* data) { ++*static_cast<int*>(data); }, &hookCalls);
    Tracked t;
    t.boss.beginOperation("Outer", false, nullptr);
    t.boss.beginOperation("Frame", false, nullptr);
    theEvents.clear();
    t.boss.interrupt();
    EXPECT_EQ(theCallbacks, 1);
    EXPECT_GE(hookCalls, 1);
    ASSERT_EQ(theEvents.size(), 1u);
    EXPECT_EQ(theEvents[0].event, 1);
    // Once in a while the text is a plea for patience instead.
    EXPECT_TRUE(theEvents[0].text == "Interrupted - waiting for \"Frame\" to terminate" ||
                theEvents[0].text.rfind("Interrupted -  ", 0) == 0)
        << theEvents[0].text;
    EXPECT_EQ(t.poll(10), 1);
    EXPECT_EQ(t.boss.beginOperation("Inner", false, nullptr), 0); // an inner one asks: stop
    t.boss.endOperation();
    t.boss.endOperation();
    EXPECT_EQ(t.boss.checkInterrupted(-1), 1); // one operation is still open
    t.boss.endOperation();
    EXPECT_EQ(t.boss.checkInterrupted(-1), 0); // the last close clears it
    UTsetOpStatusInterruptHook(nullptr, nullptr);

    // Sticky keeps the flag past the last close; clearInterrupt drops both.
    t.boss.setSticky();
    t.boss.beginOperation("Frame", false, nullptr);
    t.boss.interrupt();
    t.boss.endOperation();
    EXPECT_TRUE(t.boss.isInterrupted());
    EXPECT_EQ(t.boss.beginOperation("Again", false, nullptr), 0);
    t.boss.endOperation();
    t.boss.clearInterrupt();
    EXPECT_FALSE(t.boss.isInterrupted());

    // Interrupting with nothing open does nothing.
    theCallbacks = 0;
    t.boss.interrupt();
    EXPECT_FALSE(t.boss.isInterrupted());
    EXPECT_EQ(theCallbacks, 0);
    EXPECT_EQ(t.boss.popInterruptCallback(), 0);
    EXPECT_EQ(t.boss.popInterruptCallback(), 0);
}

TEST(UT_Interrupt, TheEscapeHook)
{
    UTsetInterruptEscapeHook(escapeHook);
    theEscapeAnswer = 0;
    Tracked t;
    t.boss.beginOperation("Frame", false, nullptr);
    t.boss.setTitle("Saving");
    t.boss.setTitleProgress(0.25f);
    t.boss.beginOperation("Layer", false, nullptr);
    EXPECT_EQ(t.poll(10), 0);
    t.boss.endOperation();
    t.boss.endOperation();
    t.boss.beginOperation("Frame", false, nullptr);
    theEscapeAnswer = 1;
    EXPECT_EQ(t.poll(10), 1);
    t.boss.endOperation();
    t.boss.beginOperation("Frame", false, nullptr);
    t.boss.pollEscape(1, 2, 3);
    EXPECT_TRUE(t.boss.isInterrupted());
    t.boss.endOperation();
    UTsetInterruptEscapeHook(nullptr);
    EXPECT_EQ(theEvents[0], (Event{1, "Frame (press Esc to cancel)"}));
    EXPECT_EQ(theEvents[1], (Event{2, "(25%) Saving: Layer (press Esc to cancel)"}));
}

TEST(UT_Interrupt, ProgressDisplayAndInterruptibleSettings)
{
    struct UI : UT_InterruptProgressUI
    {
        std::vector<std::string> calls;
        void opened(UT_Interrupt*, const UT_InterruptOperation* op, const char*, int flags) override
        {
            calls.push_back("opened " + std::string(op->displayName().c_str()) + " " + std::to_string(flags));
        }
        void nested(UT_Interrupt*, const UT_InterruptOperation* op, const char*, int flags) override
        {
            calls.push_back("nested " + std::string(op->displayName().c_str()) + " " + std::to_string(flags));
        }
        void update(bool interrupted, float progress, float) override
        {
            // A poll that the ticker let through again repeats the same update.
            const std::string call =
                "update " + std::to_string(interrupted) + " " + std::to_string(std::lround(progress * 100));
            if (calls.empty() || calls.back() != call)
                calls.push_back(call);
        }
        void innerClosed() override { calls.push_back("innerClosed"); }
        void allClosed() override { calls.push_back("allClosed"); }
        void interruptibleChanged(bool a, bool b) override
        {
            calls.push_back("interruptible " + std::to_string(a) + std::to_string(b));
        }
    } ui;

    Tracked t;
    bool was = false;
    EXPECT_TRUE(t.boss.setInterruptible(false, true, &was)); // no UI yet: event 5
    EXPECT_TRUE(was);
    EXPECT_FALSE(t.boss.isInterruptible());
    EXPECT_EQ(theEvents.back(), (Event{5, "(null)"}));

    t.boss.setProgressUI(&ui);
    t.boss.beginOperation(7, "Outer", false, nullptr);
    // The inner open's own poll does its work only once the ticker has moved on, which in a
    // fresh process it may not have done yet.
    UT_InterruptTesting::advanceTicker(2);
    t.boss.beginOperation(8, "Inner", false, nullptr);
    t.poll(20);
    EXPECT_TRUE(t.boss.setInterruptible(true, false, &was));
    EXPECT_FALSE(was);
    t.boss.interrupt();
    // Turning interrupting off is refused while the running operation is interrupted.
    EXPECT_FALSE(t.boss.setInterruptible(false, false, nullptr));
    EXPECT_TRUE(t.boss.isInterruptible());
    t.boss.endOperation();
    t.boss.endOperation();
    // The inner open polls at once (step 9), then the poll at 20%.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"opened Outer 7", "nested Inner 8", "update 0 0", "update 0 20",
                                                  "interruptible 10", "update 1 20", "innerClosed",
                                                  "allClosed"}));
    t.boss.setProgressUI(nullptr);
}

TEST(UT_Interrupt, TheMemoryCheck)
{
    UTsetInterruptMemoryHook(onMemoryPressure);
    theMemoryHookCalls = 0;
    Tracked t;
    t.boss.beginOperation("Frame", false, nullptr);
    const int64_t mib = 1 << 20;
    auto check = [&]
    {
        UT_InterruptTesting::expireMemoryCheck();
        return t.poll(-1);
    };

    {
        // The default limit, 0, turns the check off: it never interrupts.
        EXPECT_EQ(check(), 0);
        for (int i = 0; i < 200; ++i)
            t.poll(-1);
        EXPECT_EQ(t.poll(-1), 0);
    }
    {
        // A limit above the use: nothing happens.
        support::SavedVariables setting{{"QUILLON_COOK_MODE_THRESHOLD", "1073741824"}};
        EXPECT_EQ(check(), 0);
    }
    {
        // The use is compared, not the peak: after 256 MiB came and went, a limit between the
        // two does not interrupt.
        const size_t size = 256u << 20;
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        std::memset(block, 1, size);
        munmap(block, size);
        const int64_t use = static_cast<int64_t>(UTgetMemoryUsage());
        ASSERT_GE(static_cast<int64_t>(UTgetPeakMemoryUsage()), use + 200 * mib);
        const std::string limit = std::to_string((use + 100 * mib) / mib);
        support::SavedVariables setting{{"QUILLON_COOK_MODE_THRESHOLD", limit}};
        EXPECT_EQ(check(), 0);
    }
    EXPECT_EQ(theMemoryHookCalls, 0);
    {
        // Over the limit: the caches are asked for a twentieth of it until they have nothing
        // left; the use stays over, so the hook is called and the operation interrupted.
        FreeingCache cache(3 * mib / 20);
        support::SavedVariables setting{{"QUILLON_COOK_MODE_THRESHOLD", "1"}};
        EXPECT_EQ(check(), 1);
        EXPECT_EQ(cache.asked, 4);
        EXPECT_EQ(theMemoryHookCalls, 1);
        EXPECT_EQ(theCallbacks, 1);
    }
    t.boss.endOperation();
    UTsetInterruptMemoryHook(nullptr);
}

TEST(UT_InterruptClient, TheDialogSideOfTheBlock)
{
    // A key beyond every process id, so that no application's block is met.
    const int pid = (1 << 30) + getpid();
    UT_SharedMem application(static_cast<int64_t>(pid), UT_Interrupt::theBlockSize);
    unsigned char* block = static_cast<unsigned char*>(application.getMemory(true));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, UT_Interrupt::theBlockSize);

    UT_InterruptClient client(pid);
    EXPECT_FALSE(client.isInterrupted());
    client.setProgress(0.25f);
    client.setTitleProgress(0.75f);
    client.setText(std::string(200, 'x').c_str());
    float progress, titleProgress;
    std::memcpy(&progress, block + 4, 4);
    std::memcpy(&titleProgress, block + 8, 4);
    EXPECT_EQ(progress, 0.25f);
    EXPECT_EQ(titleProgress, 0.75f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 16)), std::string(127, 'x'));
    EXPECT_EQ(block[143], 0);

    // Paused, the client waits until the state changes.
    __atomic_store_n(reinterpret_cast<int*>(block), 2, __ATOMIC_SEQ_CST);
    std::thread resume([&]
                       {
                           std::this_thread::sleep_for(std::chrono::milliseconds(200));
                           __atomic_store_n(reinterpret_cast<int*>(block), 1, __ATOMIC_SEQ_CST);
                       });
    EXPECT_TRUE(client.isInterrupted());
    resume.join();

    UT_InterruptClient nobody((1 << 30) + getpid() + 1);
    EXPECT_FALSE(nobody.isInterrupted());
}

// --- The dialog, end to end ---------------------------------------------------------------------

TEST(UT_InterruptDialog, TheDialogsCancelInterruptsOnce)
{
    TestFolder folder;
    const AppResult app = runApp(folder, "cancel", "cancel");
    ASSERT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out << app.err;
    EXPECT_EQ(app.out, "dialog=1\ninterrupted=1 callbacks=1\nclosed dialog=0 process=-1 segment=0 alive=0\n");
    // The dialog was started with its arguments and found the operation's name in the block.
    const std::string log = readTestFile(folder.path("log"));
    EXPECT_EQ(log.substr(0, log.find('\n')).rfind("-foreground Interrupt ", 0), 0u) << log;
    EXPECT_NE(log.find("\ntext=Frame\n"), std::string::npos) << log;
}

TEST(UT_InterruptDialog, ArgumentsAndTexts)
{
    {
        TestFolder folder;
        const AppResult app = runApp(folder, "title", "wait", {"QUILLON_OLD_SPINNER=1"});
        EXPECT_EQ(app.out, "dialog=1\ninterrupted=0 callbacks=0\nclosed dialog=0 process=-1 segment=0 alive=0\n")
            << app.err;
        const std::string log = readTestFile(folder.path("log"));
        EXPECT_EQ(log.substr(0, log.find(' ', log.find("Renderer"))), "-foreground -o -i -t Renderer") << log;
    }
    {
        TestFolder folder;
        const AppResult app = runApp(folder, "unnamed", "wait", {"QUILLON_INTERRUPT_DEBUG=1"});
        EXPECT_NE(readTestFile(folder.path("log")).find("\ntext=Long Operation\n"), std::string::npos);
        EXPECT_EQ(app.err, "UT_Interrupt: Server started: " + folder.path("kestrup.exe") + "\n");
    }
    {
        // Without the program the operation runs on without a dialog.
        TestFolder folder;
        const AppResult app = runApp(folder, "unnamed", nullptr);
        EXPECT_EQ(app.out, "dialog=0\ninterrupted=0 callbacks=0\nclosed dialog=0 process=-1 segment=0 alive=0\n");
        EXPECT_EQ(app.err, "UT_Interrupt: Couldn't find kestrup.exe\n");
    }
}

TEST(UT_InterruptDialog, ADialogThatEndsInterruptsTheOperation)
{
    for (const char* mode : {"died", "vanish"})
    {
        TestFolder folder;
        const AppResult app = runApp(folder, mode, mode[0] == 'd' ? "die" : "vanish");
        ASSERT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << mode << app.out << app.err;
        const std::string waited = mode[0] == 'v' ? "waited=1 after=0 waiting=0\n" : "";
        EXPECT_EQ(app.out, "dialog=1\n" + waited +
                               "interrupted=1 callbacks=1\nclosed dialog=0 process=-1 segment=0 alive=0\n")
            << mode;
    }
}

TEST(UT_InterruptDialog, APausedDialogHoldsThePollUntilItResumes)
{
    TestFolder folder;
    const AppResult app = runApp(folder, "pause", "pause");
    EXPECT_EQ(app.out, "dialog=1\nwaited=1 after=0 waiting=0\ninterrupted=0 callbacks=0\n"
                       "closed dialog=0 process=-1 segment=0 alive=0\n")
        << app.err;
}

TEST(UT_InterruptDialog, SigintInterruptsOrKeepsItsDefault)
{
    TestFolder folder;
    AppResult app = runApp(folder, "sigint", "wait");
    ASSERT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out << app.err;
    EXPECT_EQ(app.out, "dialog=1\ninterrupted=1 callbacks=1\nclosed dialog=0 process=-1 segment=0 alive=0\n");

    app = runApp(folder, "user", nullptr);
    ASSERT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out << app.err;
    EXPECT_EQ(app.out, "interrupted=1 callbacks=1 dialog=0\nalive=1\n");

    app = runApp(folder, "default", nullptr);
    EXPECT_TRUE(WIFSIGNALED(app.status) && WTERMSIG(app.status) == SIGINT) << app.out << app.err;
    EXPECT_EQ(app.out, "ready\n");
}

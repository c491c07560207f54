// Signal handler sets, each case in a child process: accepted lists and install counts, the order
// of sets and the stop byte, the force-stop and fatal sets of the server, abort, the core-dump
// switch, keep-running, and signals that arrive with no set or at a thread started early.
#include "ChildRun.h"

#include <gtest/gtest.h>

namespace
{
const char* const theChild = QUILLON_PROG_SIGNAL_CHILD;
const std::vector<std::string> theCoreSwitches = {"QUILLON_COREDUMP", "QUILLON_CORE_DUMP"};

// Each case of this file starts its child here. A signal of 0 is left in place by the cases that
// have nothing sent from outside, and extra carries environment entries such as
// QUILLON_COREDUMP=1.
ChildResult run(const std::vector<std::string>& args, int signal = 0, const std::vector<std::string>& extra = {})
{
    return runChild(theChild, args, extra, signal, theCoreSwitches);
}
} // namespace

TEST(UT_SignalHandlerSet, AcceptedListsCountsAndArming)
{
    const ChildResult r = run({"counts"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    // The text is compared whole, so both the order of the steps and the counts matter. Signal 2
    // counts 2 while two sets list it, but a single set that lists it twice counts once. When the
    // last set goes, the count is 0 and the default action is back. The library numbers abort as
    // 22, which is why the lists show 22 next to the system's 6.
    EXPECT_EQ(r.output,
              "stop set holds 1 2 3 15\n"
              "fatal set holds 4 8 11 22\n"
              "2: count 1 armed handler\n"
              "22: count 1 armed handler\n"
              "11: count 1 armed handler\n"
              "TERM blocked here yes, in children no; ABRT blocked here no\n"
              "2: count 2 armed handler\n"
              "2: count 1 armed handler\n"
              "all holds 1 2 3 4 6 8 11 13 15 16 17 21 22\n"
              "emptied: 2: count 1 armed handler\n"
              "replaced twice: 2: count 2 armed handler\n"
              "all holds 1 2 3 4 6 8 11 13 15 16 17 21 22\n"
              "after: 2: count 0 unarmed default\n"
              "after: 22: count 0 unarmed default\n"
              "listed twice: 2: count 1 armed handler\n"
              "listed twice, after: 2: count 0 unarmed default\n"
              "single 9 holds '', 64 holds ''\n"
              "empty callback: 2: count 0 unarmed default\n"
              "kinds 102, equal yes no, marker yes no, empty set no\n");
}

TEST(UT_SignalHandlerSet, NewestSetFirstAndTheStopByte)
{
    const ChildResult r = run({"order"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    // B and A both run when neither stops the walk, the newer one first. C is newer still and
    // stops it, so nothing follows C until its set is gone.
    EXPECT_EQ(r.output, "without stop: BA\nwith stop: C\nstopping set gone: BA\n");
}

TEST(UT_SignalHandlerSet, ForceStopRunsOnTheSignalThreadAndExits)
{
    const struct
    {
        int signal;
        const char* number;
    } cases[] = {{SIGHUP, "1"}, {SIGINT, "2"}, {SIGQUIT, "3"}, {SIGTERM, "15"}};
    for (const auto& c : cases)
    {
        const ChildResult r = run({"force-stop"}, c.signal);
        EXPECT_TRUE(r.exited(1)) << c.number << ": " << r.describe();
        // The callback must not run in the interrupted thread. Here it is ordinary code on another
        // one, which is why the exit callbacks can still run, and run once.
        EXPECT_EQ(r.output, std::string("ready\nForce stopping server! signal ") + c.number +
                                " on another thread\nexit callback once\n");
    }
}

TEST(UT_SignalHandlerSet, ThreadStartedBeforeTheBlockHandsTheSignalOn)
{
    // A thread inherits the signal mask of its creator at the moment it starts, so one started
    // before the block still has TERM open and the kernel may deliver it there. The output demands
    // that the callback nevertheless runs on another thread and ends as in the force-stop case.
    const ChildResult r = run({"early-thread"});
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_EQ(r.output, "main blocks TERM yes\nForce stopping server! signal 15 on another thread\n"
                        "exit callback once\n");
}

TEST(UT_SignalHandlerSet, FatalSignalsEndWithoutExitCallbacks)
{
    // Where the callback leaves the ending to the library, the status is 128 plus the signal
    // number: 128 + 11 = 139 and 128 + 4 = 132. The two exit modes end with status 1 and never
    // reach the line that names the signal. No output holds an exit callback line.
    const struct
    {
        const char* mode;
        int code;
        const char* output;
    } cases[] = {
        {"fatal-segv", 139, "crashing\nFatal error!\nsignal 11\n"},
        {"fatal-ill", 132, "crashing\nFatal error!\nsignal 4\n"},
        {"fatal-exit", 1, "crashing\nFatal error!\n"},
        {"abort-exit", 1, "crashing\nFatal error!\n"},
    };
    for (const auto& c : cases)
    {
        const ChildResult r = run({c.mode});
        // The child has to exit with the code by itself. A real death by signal 11 would not
        // satisfy exited(139).
        EXPECT_TRUE(r.exited(c.code)) << c.mode << ": " << r.describe();
        EXPECT_EQ(r.output, c.output) << c.mode;
    }
}

TEST(UT_SignalHandlerSet, AbortIsNotFatalAndFinishesItsCourse)
{
    const ChildResult r = run({"abort"});
    // Unlike the fatal signals, abort is not turned into an exit status. Once the handler returns,
    // abort() goes on to kill the process with SIGABRT, so the parent sees a true death by signal.
    EXPECT_TRUE(r.killedBy(SIGABRT)) << r.describe();
    EXPECT_EQ(r.output, "crashing\nFatal error!\nsignal 22\n");
}

TEST(UT_SignalHandlerSet, SignalsFromOutsideToTheFatalSet)
{
    // ABRT from outside is taken by the signal thread: ordinary code, so the exit callbacks run.
    ChildResult r = run({"wait-fatal"}, SIGABRT);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_EQ(r.output, "ready\nFatal error! signal 22 on another thread\nexit callback once\n");

    // SEGV from outside runs in the handler of some thread; the exit there is immediate.
    r = run({"wait-fatal"}, SIGSEGV);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    // Only the beginning is fixed, because the kernel may hand a signal sent to the process to any
    // thread that does not block it, so the rest of the line can differ from run to run.
    EXPECT_EQ(r.output.rfind("ready\nFatal error! signal 11 on ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("exit callback"), std::string::npos) << r.output;
}

TEST(UT_SignalHandlerSet, CoreDumpSwitchTakesTheDefaultAction)
{
    // With the switch on, the same crash that otherwise exits with 139 ends as a real SIGSEGV
    // death, which is what lets the system write a core. The output up to that point is unchanged.
    ChildResult r = run({"fatal-segv"}, 0, {"QUILLON_COREDUMP=1"});
    EXPECT_TRUE(r.killedBy(SIGSEGV)) << r.describe();
    EXPECT_EQ(r.output, "crashing\nFatal error!\nsignal 11\n");

    r = run({"term-returns"}, SIGTERM, {"QUILLON_COREDUMP=1"});
    EXPECT_TRUE(r.killedBy(SIGTERM)) << r.describe();
    EXPECT_EQ(r.output, "ready\ncallback 15 on another thread\n");

    // The value counts, not the mere presence of the variable: 0 gives the plain exit status
    // again.
    r = run({"fatal-segv"}, 0, {"QUILLON_COREDUMP=0"});
    EXPECT_TRUE(r.exited(139)) << r.describe();
}

TEST(UT_SignalHandlerSet, FatalCallbackThatReturnsAndKeepRunning)
{
    ChildResult r = run({"term-returns"}, SIGTERM);
    // 128 + 15 = 143: the callback returned, so the library ends the process itself.
    EXPECT_TRUE(r.exited(143)) << r.describe();
    EXPECT_EQ(r.output, "ready\ncallback 15 on another thread\n");

    // With keep the return of the callback is not the end, and the child goes on to finish with
    // status 0.
    r = run({"term-returns", "keep"}, SIGTERM);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.output, "ready\ncallback 15 on another thread\nstill running\n");
}

TEST(UT_SignalHandlerSet, SignalWithoutASetTakesItsDefaultAction)
{
    const ChildResult r = run({"disarmed"}, SIGTERM);
    // A death by the signal, not status 143, shows that no handler of the library took part.
    EXPECT_TRUE(r.killedBy(SIGTERM)) << r.describe();
    EXPECT_EQ(r.output, "ready\n");
}

/*
 * Captures what the timers write to standard error and matches it line by line against patterns
 * for marks, durations, totals and averages. Named timers print a mark when constructed and a
 * duration when stopped or destroyed, and they nest: the innermost running one supplies the time
 * and depth of the next mark. That current timer and depth are shared beyond a single object, so
 * each test has to leave no printing timer running, or the indents expected by later tests would
 * be off.
 */
#include <UT/UT_ReportTimer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using testing::ContainsRegex;
using testing::MatchesRegex;

namespace
{
/// Runs body with standard error captured and returns its lines.
template <typename F>
std::vector<std::string> utStderrLines(F body)
{
    // Only one capture of standard error can be active at a time, so body must not call this
    // function itself.
    testing::internal::CaptureStderr();
    body();
    std::fflush(stderr);
    std::istringstream text(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

/// The number printed before ':' or ' duration' in a report line.
double utPrintedTime(const std::string &line)
{
    // strtod skips the indent and stops at the first character that is no part of a number. A line
    // that starts with a tag such as "[t]" would give 0, so the caller cuts the tag off first.
    return std::strtod(line.c_str(), nullptr);
}

// The leading blanks are open-ended, so an indent put before this pattern is only a minimum. An
// unindented mark such as "  0.000000" has two blanks and cannot match four, but a line two levels
// deep would also match the pattern for one level.
const char *const theTime = " *[0-9]+\\.[0-9]{6}";
} // namespace

TEST(UT_ReportTimer, NestedTimersIndentAndRestoreTheCurrentTimer)
{
    // Readings of a taken just before and just after b is constructed. The time in b's mark must
    // lie between them, give or take 1e-6 for the rounding to six decimals.
    double aBeforeMark = 0, aAfterMark = 0;
    const std::vector<std::string> lines = utStderrLines([&] {
        UT_ReportTimer a("a");
        UTsleep(10);
        aBeforeMark = a.elapsed();
        UT_ReportTimer b("b");
        aAfterMark = a.elapsed();
        b.stop();
        UTreportTimerMark("after b", "detail");
        a.stop();
        UTreportTimerMark(nullptr, nullptr);
    });
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_THAT(lines[0], MatchesRegex(std::string(theTime) + ": a "));
    EXPECT_EQ(lines[0].substr(0, 10), "  0.000000") << "no timer ran before a";
    // b's mark sits one level in and shows a's running time.
    EXPECT_THAT(lines[1], MatchesRegex(std::string("    ") + theTime + ": b "));
    EXPECT_GE(utPrintedTime(lines[1]), aBeforeMark - 1e-6);
    EXPECT_LE(utPrintedTime(lines[1]), aAfterMark + 1e-6);
    EXPECT_GE(utPrintedTime(lines[1]), 0.010);
    // A duration is printed before its timer leaves its level.
    EXPECT_THAT(lines[2], MatchesRegex(std::string("        ") + theTime + " duration"));
    // After b, a is the current timer again, at depth 1.
    EXPECT_THAT(lines[3], MatchesRegex(std::string("    ") + theTime + ": after b detail"));
    EXPECT_GE(utPrintedTime(lines[3]), aAfterMark - 1e-6);
    EXPECT_THAT(lines[4], MatchesRegex(std::string("    ") + theTime + " duration"));
    EXPECT_THAT(lines[5], MatchesRegex(std::string(theTime) + ": <not specified> "));
    EXPECT_EQ(lines[5].substr(0, 10), "  0.000000") << "no timer runs after a";
}

TEST(UT_ReportTimer, SilentTimerPrintsOnlyWhenAsked)
{
    // Built without a name, the timer stays silent even when start is given one. With a single
    // lap, the average equals the total.
    UT_ReportTimer timer;
    const std::vector<std::string> quiet = utStderrLines([&] {
        timer.start("ignored");
        timer.stop();
    });
    EXPECT_TRUE(quiet.empty());
    EXPECT_GE(timer.lapTotal(), 0.0);
    EXPECT_EQ(timer.average(), timer.lapTotal());
}

TEST(UT_ReportTimer, LapsAndTheirReports)
{
    UT_ReportTimer timer;
    EXPECT_EQ(timer.average(), 0.0) << "no laps yet";

    const std::vector<std::string> one = utStderrLines([&] {
        timer.start();
        UTsleep(2);
        timer.stop();
        timer.printTotal("t");
        timer.printTotal();
    });
    ASSERT_EQ(one.size(), 2u);
    EXPECT_THAT(one[0], MatchesRegex(std::string("\\[t\\]") + theTime + " total duration "));
    EXPECT_THAT(one[1], MatchesRegex(std::string(theTime) + " total duration "));

    for (int i = 0; i < 2; ++i)
    {
        timer.start();
        timer.stop();
    }
    // Two more laps make three in all, and elapsed now holds the last of them alone. printDuration
    // is checked against this value, not against the total.
    const double lastRun = timer.elapsed();
    const std::vector<std::string> three = utStderrLines([&] {
        timer.printTotal("t");
        timer.printAverage("t");
        timer.printAverage();
        timer.printDuration("t");
        timer.printDuration();
    });
    ASSERT_EQ(three.size(), 5u);
    EXPECT_THAT(three[0], MatchesRegex(std::string("\\[t\\]") + theTime + " total duration \\(3 laps\\)"));
    EXPECT_THAT(three[1], MatchesRegex(std::string("\\[t\\]") + theTime + " average duration"));
    EXPECT_THAT(three[2], MatchesRegex(std::string(theTime) + " average duration"));
    EXPECT_THAT(three[3], MatchesRegex(std::string("\\[t\\]") + theTime + " duration"));
    EXPECT_THAT(three[4], MatchesRegex(std::string(theTime) + " duration"));
    EXPECT_NEAR(utPrintedTime(three[1].substr(4)), timer.lapTotal() / 3, 1e-6);
    EXPECT_NEAR(utPrintedTime(three[4]), lastRun, 1e-6);
    EXPECT_GE(timer.lapTotal(), 0.002);

    timer.clearLaps();
    EXPECT_EQ(timer.lapTotal(), 0.0);
    EXPECT_EQ(timer.average(), 0.0);
    EXPECT_EQ(timer.elapsed(), 0.0);
}

TEST(UT_ReportTimer, StartedTimerStopsWhenDestroyed)
{
    // The five lines are two marks, two durations and the final mark. Locals are destroyed in
    // reverse order, so again reports first, at the deeper indent, and scoped after it.
    const std::vector<std::string> lines = utStderrLines([] {
        {
            UT_ReportTimer scoped("scoped");
            UT_ReportTimer again("ignored");
        }
        UTreportTimerIndent();
        UTreportTimerMark("after", nullptr);
    });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[2], MatchesRegex(std::string("        ") + theTime + " duration"));
    EXPECT_THAT(lines[3], MatchesRegex(std::string("    ") + theTime + " duration"));
    EXPECT_THAT(lines[4], MatchesRegex(std::string(theTime) + ": after ")) << "depth back at 0, no indent printed";
}

TEST(UT_ReportTimer, NumberedTimersGrowWithStableAddresses)
{
    // The address is taken before the loop asks for indexes up to 199, so any growth that moved
    // existing entries would show in the comparisons below.
    UT_ReportTimer *first = &UTreportTimerAt(3);
    for (int index = 0; index < 200; ++index)
        EXPECT_EQ(UTreportTimerAt(index).elapsed(), 0.0) << "new entries are cleared";
    EXPECT_EQ(&UTreportTimerAt(3), first);

    // An index outside the range above, so that the test can be repeated in one process.
    const std::vector<std::string> quiet = utStderrLines([] {
        UTreportTimerAt(300).start("ignored");
        UTreportTimerAt(300).stop();
    });
    EXPECT_TRUE(quiet.empty()) << "numbered timers are silent";
    EXPECT_EQ(&UTreportTimerAt(3), first);
}

// The legacy monitor: its text formats, the ways a report line leaves it (callback, standard
// output, collected lines), nested timers and the frame and memory lines.
#include "../system/TestFolder.h"

#include <UT/UT_OldPerformance.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// One call of the report callback, stored by value so that it can be compared after the monitor's
// own text is gone.
struct Line
{
    int32_t kind;
    std::string text; // "(null)" for a null text
    int32_t isLast;
    bool operator==(const Line& o) const
    {
        return kind == o.kind && text == o.text && isLast == o.isLast;
    }
};

// Lets the test library print a readable line when a comparison fails. It has to stay in the
// namespace of Line to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Line& l)
{
    return os << '{' << l.kind << ", \"" << l.text << "\", " << l.isLast << '}';
}

// The callback given to the monitor; data is the vector passed along with it. Null texts do
// arrive, with the frame boundaries of kind 1, and building a std::string from null is undefined,
// hence the replacement.
void collect(int32_t kind, void* data, const char* text, int32_t isLast)
{
    static_cast<std::vector<Line>*>(data)->push_back({kind, text ? text : "(null)", isLast});
}

/// Everything written to one of the standard descriptors while fn runs.
template <typename Fn> std::string capture(int fd, Fn fn)
{
    TestFolder dir;
    const std::string path = dir.path("out");
    // Empties the stdio buffers first, or text written before the capture would land in the file.
    std::fflush(nullptr);
    // Keeps a second descriptor for the real output, since dup2 below closes the one it replaces.
    const int saved = dup(fd);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, fd);
    close(file);
    fn();
    // Must come before the descriptor is restored: text still buffered would otherwise go to the
    // real output and be missing from the result.
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string timeText(double ms, int32_t mode = 0)
{
    UT_TextBuffer b;
    UT_OldPerformance::appendTimeText(b, ms, "", "", mode);
    return b.c_str();
}

/// A monitor that reports frames to a vector.
struct Fixture
{
    // The monitor keeps the address of lines, so a Fixture has to stay where it was built.
    Fixture()
    {
        mon.setEnabled(true);
        mon.setCallback(&collect, &lines);
    }
    UT_OldPerformance mon;
    std::vector<Line> lines;
};
} // namespace

TEST(UT_OldPerformanceTest, TextFormats)
{
    // The values sit around the places where a comma appears, 999 against 1,000, and end with the
    // largest 64-bit number.
    for (auto [n, text] : std::vector<std::pair<uint64_t, const char*>>{
             {0, "0"},
             {999, "999"},
             {1000, "1,000"},
             {1000000, "1,000,000"},
             {12000345678ull, "12,000,345,678"},
             {18446744073709551615ull, "18,446,744,073,709,551,615"}})
    {
        UT_TextBuffer b;
        UT_OldPerformance::appendGroupedNumber(b, n);
        EXPECT_STREQ(b.c_str(), text) << n;
    }
    EXPECT_EQ(timeText(999.996), "  1000.00 ms ");   // rounded first, then not above 1000
    EXPECT_EQ(timeText(1000.006), "     1.00 sec");  // 1000.01 ms
    // Mode 1 keeps milliseconds however large the time, and mode 2 forces seconds: 12.5 ms is
    // 0.0125 sec and prints as 0.01. The blank after "ms" makes both units equally wide, so
    // columns line up.
    EXPECT_EQ(timeText(2500.0, 1), "  2500.00 ms ");
    EXPECT_EQ(timeText(12.5, 2), "     0.01 sec");
    UT_TextBuffer b;
    // The suffix goes directly after the unit and before the padding blank.
    UT_OldPerformance::appendTimeText(b, 3.0, " (missing ", ")", 0);
    EXPECT_STREQ(b.c_str(), " (missing      3.00 ms) ");

    // The rate is 1000 / ms: 20 ms gives 50 Hz, and 0.5 ms gives 2000 Hz, printed as 2.00 KHz.
    for (auto [ms, text] : std::vector<std::pair<double, const char*>>{
             {20.0, "    50.00 Hz"}, {0.5, "     2.00 KHz"}, {3.0, "   333.33 Hz"}})
    {
        UT_TextBuffer r;
        UT_OldPerformance::appendRateText(r, ms);
        EXPECT_STREQ(r.c_str(), text) << ms;
    }
}

TEST(UT_OldPerformanceTest, RecordLinesIndentByDepth)
{
    ut_OldPerfRecord r;
    r.prefix = ">";
    r.setText("/obj/geo1");
    r.id = 7;
    // The text is set off by two blanks plus one for each level, so depth 3 gives five. At depth
    // 20 the indent is much shorter than 22 blanks, because it is capped.
    struct Case
    {
        int32_t depth;
        const char* line;
    } cases[] = {
        {0, "     1.50 ms     7 >  /obj/geo1"},
        {3, "     1.50 ms     7 >     /obj/geo1"},
        {20, "     1.50 ms     7 >            /obj/geo1"},
    };
    for (const Case& c : cases)
    {
        r.depth = c.depth;
        UT_TextBuffer b;
        UT_OldPerformance::formatRecordLine(r, b, 1.5, 0);
        EXPECT_STREQ(b.c_str(), c.line) << c.depth;
    }
    // No id, a name and missing time.
    r.depth = 0;
    // A negative id leaves out the whole id column, not just its digits.
    r.id = -1;
    r.setName("cook");
    r.missingTime = 2.0;
    UT_TextBuffer b;
    UT_OldPerformance::formatRecordLine(r, b, 1.5, 0);
    EXPECT_STREQ(b.c_str(), "     1.50 ms   >  /obj/geo1 (cook) (missing      2.00 ms) ");

    // Texts are cut to their blocks.
    r.setName(std::string(300, 'n').c_str());
    r.setText(std::string(900, 't').c_str());
    // Each length is one below a power of two, leaving room for the terminator. Building a
    // std::string from the block also relies on that terminator being there.
    EXPECT_EQ(std::string(r.name).size(), 127u);
    EXPECT_EQ(std::string(r.text).size(), 511u);
}

TEST(UT_OldPerformanceTest, LinesToTheCallbackAndToStandardOutput)
{
    // With a threshold of 5, mode 0 passes everything, mode 1 marks lines that reach it, and mode
    // 2 hides those below it. A value of exactly 5 counts as reaching it: the callback gets kind 2
    // and standard output gets "*** ", while other lines are indented by four blanks to match.
    struct Case
    {
        int32_t thresholdMode;
        double value;
        int32_t isLast;
        std::vector<Line> callback;
        const char* stdoutText;
    } cases[] = {
        {0, 3.0, 0, {{0, "l", 0}}, "l\n\r"},
        {0, -1.0, 1, {{0, "l", 1}}, "l\n\r"},
        {1, 5.0, 0, {{2, "l", 0}}, "*** l\n\r"},
        {1, 3.0, 1, {{0, "l", 1}}, "    l\n\r"},
        {2, 3.0, 0, {}, ""},           // hidden
        {2, 3.0, 1, {{0, "", 1}}, ""}, // hidden, but the last of its group still ends it
        {2, -1.0, 0, {{0, "l", 0}}, ""}, // negatives pass the callback, not standard output
        {2, 0.0, 0, {{0, "l", 0}}, ""},
        {2, 7.0, 0, {{0, "l", 0}}, "l\n\r"},
    };
    for (const Case& c : cases)
    {
        // A new monitor for each case keeps thresholds and hidden counts from carrying over.
        Fixture f;
        f.mon.setThreshold(c.thresholdMode, 5.0);
        f.mon.emitReportLine("l", c.isLast, c.value, nullptr);
        EXPECT_EQ(f.lines, c.callback) << c.thresholdMode << " " << c.value;
        // Taken after the callback run, which may already have counted a hidden line, so that only
        // the standard output run is measured below.
        const int32_t hidden = f.mon.hiddenCount();

        // Mode 2 sends lines to standard output in place of the callback.
        f.mon.setOutputMode(2);
        const std::string out =
            capture(1, [&] { f.mon.emitReportLine("l", c.isLast, c.value, nullptr); });
        EXPECT_EQ(out, c.stdoutText) << c.thresholdMode << " " << c.value;
        EXPECT_EQ(f.mon.hiddenCount(), hidden + (out.empty() ? 1 : 0));
    }
    // No output at all in mode 0.
    Fixture f;
    f.mon.setOutputMode(0);
    f.mon.emitReportLine("l", 1, 1.0, nullptr);
    EXPECT_TRUE(f.lines.empty());
}

TEST(UT_OldPerformanceTest, CollectedLines)
{
    Fixture f;
    f.mon.setSortCollected(true);
    f.mon.setCollectLines(true);
    // The negative value acts as a divider: lines are sorted by falling value on either side of it
    // but never across it. So 1, 2 | -1 | 3, 5 comes out as 2, 1, -1, 5, 3.
    for (double v : {1.0, 2.0, -1.0, 3.0, 5.0})
        f.mon.emitReportLine(std::to_string(int(v)).c_str(), 0, v, nullptr);
    EXPECT_EQ(f.mon.collectedLineCount(), 5);
    EXPECT_TRUE(f.lines.empty());
    // Switching collection off is what delivers the lines. Each was emitted with isLast 0, yet the
    // final one goes out with 1, so the flag is set anew on delivery.
    f.mon.setCollectLines(false);
    EXPECT_EQ(f.lines, (std::vector<Line>{
                           {0, "2", 0}, {0, "1", 0}, {0, "-1", 0}, {0, "5", 0}, {0, "3", 1}}));

    // Reused positions: a record formats its line; a long text is cut to 1023 characters.
    f.lines.clear();
    f.mon.setSortCollected(false);
    f.mon.setCollectLines(true);
    ut_OldPerfRecord r;
    r.depth = 0;
    r.setText("t");
    // With a null text the line is built from the record and the value instead.
    f.mon.emitReportLine(nullptr, 1, 1.5, &r);
    f.mon.emitReportLine(std::string(2000, 'x').c_str(), 1, 2.0, nullptr);
    f.mon.setCollectLines(false);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0].text, "     1.50 ms     t");
    EXPECT_EQ(f.lines[1].text, std::string(1023, 'x'));

    // Changing the output mode discards them.
    f.lines.clear();
    f.mon.setCollectLines(true);
    f.mon.emitReportLine("gone", 1, 1.0, nullptr);
    f.mon.setOutputMode(1);
    EXPECT_EQ(f.mon.collectedLineCount(), 0);
    f.mon.setCollectLines(false);
    EXPECT_TRUE(f.lines.empty());
}

TEST(UT_OldPerformanceTest, TimersNest)
{
    Fixture f;
    // The last three arguments are the name, the text and the id, as the report line checked below
    // shows: id 2, text "i", name "inner".
    f.mon.startTimer(0, "", "outer", "o", 1);
    f.mon.startTimer(0, "", "inner", "i", 2);
    // A sleep lasts at least as long as asked but may run over, so the time checks below are lower
    // bounds only.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    // The second argument asks for a report line. The outer timer is stopped with false, which is
    // why a single line arrives.
    const double inner = f.mon.stopTimer(0, true);
    ASSERT_EQ(f.mon.threadData(0)->records.size(), 1);
    const double carried = f.mon.threadData(0)->records[0].childrenTime;
    EXPECT_EQ(carried, inner); // the stopped timer's whole length
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double outer = f.mon.stopTimer(0, false);
    EXPECT_GE(inner, 3.0);
    EXPECT_GT(outer, 1.0);
    // Each stop adds to the thread's total exactly the time it returns.
    EXPECT_DOUBLE_EQ(f.mon.threadData(0)->threadTime, inner + outer);
    ASSERT_EQ(f.lines.size(), 1u); // the inner timer's report line, at depth 1
    EXPECT_TRUE(std::regex_match(f.lines[0].text, std::regex(" +[0-9.]+ ms     2    i \\(inner\\)")))
        << f.lines[0].text;

    // An empty stack.
    double result = -1.0;
    // Stopping with nothing running writes its message to standard error, descriptor 2, and
    // returns 0, replacing the -1 set above.
    const std::string err = capture(2, [&] { result = f.mon.stopTimer(0, true); });
    EXPECT_EQ(err, "performance monitor underflow\n");
    EXPECT_EQ(result, 0.0);
}

TEST(UT_OldPerformanceTest, FrameLines)
{
    Fixture f;
    f.mon.startFrameReport(3);
    // A frame of 30 ms in which this thread recorded 20 ms and another thread nothing.
    f.mon.addThreadTime(0, 20.0);
    // Joined at once, so the second thread's entry is in place before the frame ends. It adds
    // nothing, and the unaccounted time stays 30 - 20 = 10 ms.
    std::thread([&] { f.mon.addThreadTime(0, 0.0); }).join();
    f.mon.setThreshold(2, 5.0);
    // Below the threshold of 5 and not the last of its group, so the callback hears nothing. The
    // line is only counted, and the end of the frame reports it as one hidden event.
    f.mon.emitReportLine("small", 0, 1.0, nullptr);
    f.mon.endFrameReport(30.0);
    EXPECT_EQ(f.lines, (std::vector<Line>{
                           {0, " Start Frame     3:", 1},
                           {0, "    (1 hidden events)", 0},
                           {0, "   End Frame     3:     30.00 ms      33.33 Hz", 1},
                           {0, "  Unaccounted Time:     10.00 ms ", 1},
                       }));

    // The average appears from the third frame on.
    f.lines.clear();
    // Back to mode 0, so that no later line is hidden.
    f.mon.setThreshold(0, 0.0);
    f.mon.reportFrameAverage();
    EXPECT_TRUE(f.lines.empty());
    f.mon.endFrameReport(10.0);
    // The third frame: (30 + 10 + 20) / 3 = 20 ms, which is 50 Hz. The lines of these two frames
    // are cleared before the average is asked for.
    f.mon.endFrameReport(20.0);
    f.lines.clear();
    f.mon.reportFrameAverage();
    EXPECT_EQ(f.lines, (std::vector<Line>{{0, "   Average of    3:     20.00 ms      50.00 Hz", 1}}));

    // Disabled: the end line keeps its frame number, without time or rate.
    f.lines.clear();
    f.mon.setEnabled(false);
    f.mon.endFrameReport(10.0);
    EXPECT_EQ(f.lines[0].text, "   End Frame     3:  ");
}

TEST(UT_OldPerformanceTest, TheFrameClock)
{
    Fixture f;
    f.mon.nextFrame(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.mon.nextFrame(2);
    // The first call has no frame to end and sends a start line and a boundary. The second sends
    // the end line, the unaccounted time, a new start line and a boundary: 2 + 4 = 6.
    ASSERT_EQ(f.lines.size(), 6u);
    EXPECT_EQ(f.lines[0], (Line{0, " Start Frame     1:", 1}));
    EXPECT_EQ(f.lines[1], (Line{1, "(null)", 0}));
    EXPECT_TRUE(std::regex_match(f.lines[2].text,
                                 std::regex("   End Frame     1: +[0-9.]+ ms  +[0-9.]+ Hz")))
        << f.lines[2].text;
    EXPECT_EQ(f.lines[3].text, "  Unaccounted Time: "); // no thread recorded time
    EXPECT_EQ(f.lines[4], (Line{0, " Start Frame     2:", 1}));
    EXPECT_EQ(f.lines[5], (Line{1, "(null)", 0}));
    // Only finished frames count; frame 2 is still open.
    EXPECT_EQ(f.mon.frameCount(), 1);
    EXPECT_GE(f.mon.frameTotal(), 19.0);

    f.lines.clear();
    f.mon.stopFrames(9);
    // The end line, the unaccounted time and the boundary, with no new start line.
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[2].kind, 1);
    f.lines.clear();
    f.mon.stopFrames(9); // no frame open: only the boundary
    EXPECT_EQ(f.lines, (std::vector<Line>{{1, "(null)", 0}}));
    f.lines.clear();
    // Unlike nextFrame, startFrame sends no boundary, and it ignores a second call while a frame
    // is open.
    f.mon.startFrame(10);
    f.mon.startFrame(11); // already open
    EXPECT_EQ(f.lines, (std::vector<Line>{{0, " Start Frame    10:", 1}}));

    // Disabled: no frame lines, but the boundary still goes out.
    f.lines.clear();
    f.mon.setEnabled(false);
    f.mon.nextFrame(12);
    EXPECT_EQ(f.lines, (std::vector<Line>{{1, "(null)", 0}}));
}

TEST(UT_OldPerformanceTest, MemoryLines)
{
    Fixture f;
    f.mon.setMemoryBaseline(1500);
    f.mon.reportMemoryDeltaOf("Load", 2500);
    // A null label prints as nothing, leaving the colon in front. Reporting does not move the
    // baseline: 1,234,567 is still measured against 1,500, giving 1,233,067.
    f.mon.reportMemoryDeltaOf(nullptr, 1234567);
    // A fall below the baseline prints as a negative number.
    f.mon.setMemoryBaseline(2500);
    f.mon.reportMemoryDeltaOf("Free", 1500);
    EXPECT_EQ(f.lines, (std::vector<Line>{
                           {0, "Load: Memory Usage Delta: 1,000 (2,500)", 1},
                           {0, ": Memory Usage Delta: 1,233,067 (1,234,567)", 1},
                           {0, "Free: Memory Usage Delta: -1,000 (1,500)", 1},
                       }));
    // The baseline is now a figure taken at run time, so the numbers cannot be predicted and only
    // the start of the line is checked.
    f.mon.markMemoryBaseline();
    f.lines.clear();
    f.mon.reportMemoryDelta("now");
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].text.rfind("now: Memory Usage Delta: ", 0), 0u);
}

TEST(UT_OldPerformanceTest, TheProcessWideInstance)
{
    // The checks on mode and flags below expect an instance still in its initial state, so no
    // earlier test in the same process may have changed it.
    UT_OldPerformance* first = UToldPerformanceInstance(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(UToldPerformanceInstance(false), first);
    EXPECT_EQ(first->outputMode(), 1);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(first->flag(UT_OldPerformance::FLAG_FRAME_TIMING));
    EXPECT_TRUE(first->flag(UT_OldPerformance::FLAG_REPORT_ERRORS));
    // The flag alone is not enough: errors are not reported while the monitor is disabled.
    EXPECT_FALSE(first->reportsErrors());
    auto* mine = new UT_OldPerformance();
    // The new instance stays in place after the test, so it must not be deleted here, and first is
    // not used again.
    UTreplaceOldPerformance(mine);
    EXPECT_EQ(UToldPerformanceInstance(true), mine);
}

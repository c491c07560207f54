// Tests of the memory event: growth read from the process's memory use, never negative, and
// its log lines byte for byte.
#include <UT/UT_MemoryUsage.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PerfMonMemoryEvent.h>
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_Performance.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <sys/mman.h>

namespace
{
// Builds memory events through one helper and ends them in two ways: startEvent and stopEvent take
// real readings around a mapped block, while stopWithValue fixes the number so that self values
// and text can be compared exactly. A self value is read only after the event has stopped and
// computeSelfValue has run. The frame test also feeds frame totals into the shared recorder and
// clears them before and after.
UT_PerfMonMemoryEvent memoryEvent(int32_t objectType, const char* path, int32_t frame = -1)
{
    return UT_PerfMonMemoryEvent(1, "Memory Growth", path, true, UT_PERFMON_CATEGORY_COOK,
                                 objectType, UT_StringHolder(), UT_StringHolder(), frame);
}

constexpr size_t theBlock = size_t(64) << 20;

/// 64 MiB of touched private memory, given back to the system when it goes.
struct TouchedBlock
{
    TouchedBlock()
        : data(mmap(nullptr, theBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        // An anonymous mapping gets its physical pages only when they are written, so mapping
        // alone might not show up as memory in use.
        if (data != MAP_FAILED)
            std::memset(data, 1, theBlock);
    }
    ~TouchedBlock()
    {
        if (data != MAP_FAILED)
            munmap(data, theBlock);
    }
    void* data;
};
} // namespace

TEST(UT_PerfMonMemoryEvent, MeasuresGrowthAndNeverGoesNegative)
{
    ASSERT_GT(UTgetMemoryUsage(), 0u);

    // Growth while the event runs.
    UT_PerfMonMemoryEvent grows = memoryEvent(UT_PERFMON_OBJECT_NODES, "/a");
    grows.startEvent();
    {
        // The event must stop inside this scope, because the destructor unmaps the block at its
        // end.
        TouchedBlock block;
        ASSERT_NE(block.data, MAP_FAILED);
        grows.stopEvent();
    }
    // The 4 MiB of slack, leaving 60 of 64, allows for other memory the process gives back
    // meanwhile.
    EXPECT_GE(grows.getValue(), double(theBlock - (size_t(4) << 20)));
    EXPECT_GE(grows.getEndMemory(), grows.getStartMemory());

    // A process that shrinks while the event runs gives 0.
    UT_PerfMonMemoryEvent shrinks = memoryEvent(UT_PERFMON_OBJECT_NODES, "/b");
    {
        // Here the order is turned round: the block exists at the start reading and is gone before
        // the stop reading.
        TouchedBlock block;
        ASSERT_NE(block.data, MAP_FAILED);
        shrinks.startEvent();
    }
    shrinks.stopEvent();
    EXPECT_LT(shrinks.getEndMemory(), shrinks.getStartMemory());
    EXPECT_EQ(shrinks.getValue(), 0.0);

    // Children that account for more than the parent grew leave a self value of 0.
    UT_PerfMonMemoryEvent parent = memoryEvent(UT_PERFMON_OBJECT_NODES, "/p");
    parent.startEvent();
    // The children add up to 4 + 8 = 12 MiB against the parent's 10, so a plain subtraction would
    // give -2 MiB.
    for (double mb : {4.0, 8.0})
    {
        UT_PerfMonMemoryEvent child = memoryEvent(UT_PERFMON_OBJECT_NODES, "/p/c");
        child.addParentLink(&parent);
        child.startEvent();
        child.stopWithValue(mb * 1048576);
    }
    parent.stopWithValue(10.0 * 1048576);
    parent.computeSelfValue();
    EXPECT_EQ(parent.getSelfValue(), 0.0);
}

TEST(UT_PerfMonMemoryEvent, LogLines)
{
    struct Case
    {
        const char* path;
        double value;
        const char* expectedStart;
    };
    // The unit follows the size: 1536 / 1024 is 1.50 KB and 4194304 / 1048576 is 4.00 MB. Zero
    // stays in KB, a null path prints nothing, and a braced last part is shown in parentheses
    // after a space.
    const Case cases[] = {
        {"/obj/box", 4194304, "   Memory Growth   :     4.00 MB     /obj/box"},
        {"/obj/box/{cache}", 1536, "   Memory Growth   :     1.50 KB     /obj/box (cache)"},
        {nullptr, 0, "   Memory Growth   :     0.00 KB     "},
        {"/big", 3.5 * 1073741824.0, "   Memory Growth   :     3.50 GB     /big"},
    };
    for (const Case& c : cases)
    {
        UT_PerfMonMemoryEvent event = memoryEvent(UT_PERFMON_OBJECT_NODES, c.path);
        event.stopWithValue(c.value);
        event.computeSelfValue();
        UT_MutableString text;
        event.formatLogText(0, text);
        // The total is the memory use at the moment of formatting, in the byte text without
        // width.
        const std::string line = text.toStdString();
        const std::string start = std::string(c.expectedStart) + " (Total: ";
        ASSERT_EQ(line.substr(0, start.size()), start);
        // The whole remainder has to match, so nothing may follow the closing parenthesis; only
        // the digits are left open.
        EXPECT_TRUE(std::regex_match(line.substr(start.size()),
                                     std::regex("[1-9][0-9]*\\.[0-9][0-9] [KMG]B\\)")))
            << line;
    }
}

TEST(UT_PerfMonMemoryEvent, FrameLines)
{
    UT_Performance* perf = UTperformanceInstance(true);
    // The recorder is shared, so values left from earlier use would change the average.
    perf->resetFrameValues();
    UT_PerfMonMemoryEvent frame = memoryEvent(UT_PERFMON_OBJECT_FRAMES, "Frame 7", 7);
    frame.stopWithValue(3 * 1048576);
    UT_MutableString text;
    // The self value has not been computed yet, so the unaccounted line reads zero.
    frame.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), "     End Frame    7:     3.00 MB\n"
                                  " Unaccounted Memory:     0.00 KB");
    perf->addFrameValue(1048576, true);
    perf->addFrameValue(2 * 1048576, true);
    perf->addFrameValue(20, false); // a timed frame does not count
    // Two memory frames bring no average line. The same text object is used again, and the exact
    // match shows that formatting replaces its content.
    frame.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), "     End Frame    7:     3.00 MB\n"
                                  " Unaccounted Memory:     0.00 KB");
    // The average becomes (1 + 2 + 6) / 3 = 3 MB over three frames; counting the timed one would
    // make it four.
    perf->addFrameValue(6 * 1048576, true);
    frame.computeSelfValue();
    frame.formatLogText(0, text);
    EXPECT_EQ(text.toStdString(), "     End Frame    7:     3.00 MB\n"
                                  " Unaccounted Memory:     3.00 MB\n"
                                  "    Average of    3:     3.00 MB");
    perf->resetFrameValues();
}

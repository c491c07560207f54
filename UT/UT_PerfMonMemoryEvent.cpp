/*
 * Reads the process memory use once in start and once in stop and files the difference as the
 * event's value, unless the event carries a fixed value. Memory children push their values in
 * through addChild, and selfValue subtracts that sum, so children must be added before the self
 * value is taken. The log text is built from these values, with the frame averages read from the
 * recorder.
 */
#include "UT_PerfMonMemoryEvent.h"

#include "UT_FileUtil.h"
#include "UT_MemoryUsage.h"
#include "UT_MutableString.h"
#include "UT_PerfMonTypes.h"
#include "UT_Performance.h"

#include <cmath>

UT_PerfMonMemoryEvent::UT_PerfMonMemoryEvent(int32_t id, const UT_StringHolder& label,
                                             const UT_StringHolder& objectPath,
                                             bool acceptsChildren, int32_t category,
                                             int32_t objectType, const UT_StringHolder& icon,
                                             const UT_StringHolder& detail, int32_t frame)
    : UT_PerfMonEvent(id, label, objectPath, acceptsChildren, category, UT_PERFMON_STAT_MEMORY,
                      objectType, icon, detail, frame)
{
}

void UT_PerfMonMemoryEvent::start()
{
    if (!hasFixedValue())
        myStartMemory = UTgetMemoryUsage();
}

void UT_PerfMonMemoryEvent::stop()
{
    if (hasFixedValue())
        return;
    myEndMemory = UTgetMemoryUsage();
    // The readings are unsigned, so they are compared before subtracting: from 500 down to 300 the
    // difference would wrap to a huge number, and 0 is filed instead.
    setValue(myEndMemory < myStartMemory ? 0.0 : double(myEndMemory - myStartMemory));
}

double UT_PerfMonMemoryEvent::selfValue()
{
    // Subtracting as doubles lets the result go below zero, where it is clamped: a value of 200
    // with children of 300 gives -100, returned as 0.
    const double self = getValue() - double(myChildrenMemory);
    return self < 0 ? 0.0 : self;
}

void UT_PerfMonMemoryEvent::addChild(UT_PerfMonEvent* child)
{
    if (child->getStatType() != UT_PERFMON_STAT_MEMORY)
        return;
    // Saturating, so that no value a host gives (negative, huge, NaN) converts undefined.
    const double sum = double(myChildrenMemory) + child->getValue();
    // The negated test also catches NaN. Below the upper bound, which as a double is 2 to the
    // 64th, the cast is defined.
    if (!(sum > 0))
        myChildrenMemory = 0;
    else if (sum >= 18446744073709551615.0)
        myChildrenMemory = UINT64_MAX;
    else
        myChildrenMemory = uint64_t(sum);
}

namespace
{
/// The byte text of a value, truncated to a whole (saturated) signed byte count.
struct ByteText
{
    ByteText(double bytes, int width)
    {
        // NaN fails the three tests below and keeps this 0.
        int64_t count = 0;
        if (bytes >= 9223372036854775807.0)
            count = INT64_MAX;
        else if (bytes <= -9223372036854775808.0)
            count = INT64_MIN;
        else if (bytes == bytes)
            count = int64_t(bytes);
        UTmemorySizeText(text, count, width);
    }
    char text[64];
};
} // namespace

void UT_PerfMonMemoryEvent::formatLogText(int32_t, UT_MutableString& text)
{
    if (getObjectType() != UT_PERFMON_OBJECT_FRAMES)
    {
        // The ByteText temporaries live until the end of the printf statement, so their text
        // pointers stay valid for the call.
        UT_MutableString first, second;
        nameParts(false, first, second);
        text.printf("   %s   : %s%-*s %s%s (Total: %s)", getLabel(),
                    ByteText(getSelfValue(), 8).text, 4, " ", first.c_str(), second.c_str(),
                    ByteText(double(UTgetMemoryUsage()), 0).text);
        return;
    }

    UT_MutableString line;
    line.printf("     End Frame %4d: %s", getFrame(), ByteText(getValue(), 8).text);
    text.assign(line.c_str());
    line.printf(" Unaccounted Memory: %s", ByteText(getSelfValue(), 8).text);
    text.append('\n');
    text += line.c_str();

    const UT_Performance* perf = UTperformanceInstance(true);
    const int32_t count = perf->frameMemoryCount();
    // This threshold also keeps the division below away from a count of zero.
    if (count > 2)
    {
        line.printf("    Average of %4d: %s", count,
                    ByteText(perf->frameMemoryTotal() / count, 8).text);
        text.append('\n');
        text += line.c_str();
    }
}

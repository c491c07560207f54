#include "UT_PerfMonMemoryEvent.h"

#include "UT_MemoryUsage.h"
#include "UT_PerfMonTypes.h"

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
    setValue(myEndMemory < myStartMemory ? 0.0 : double(myEndMemory - myStartMemory));
}

double UT_PerfMonMemoryEvent::selfValue()
{
    const double self = getValue() - double(myChildrenMemory);
    return self < 0 ? 0.0 : self;
}

void UT_PerfMonMemoryEvent::addChild(UT_PerfMonEvent* child)
{
    if (child->getStatType() != UT_PERFMON_STAT_MEMORY)
        return;
    // Saturating, so that no value a host gives (negative, huge, NaN) converts undefined.
    const double sum = double(myChildrenMemory) + child->getValue();
    if (!(sum > 0))
        myChildrenMemory = 0;
    else if (sum >= 18446744073709551615.0)
        myChildrenMemory = UINT64_MAX;
    else
        myChildrenMemory = uint64_t(sum);
}

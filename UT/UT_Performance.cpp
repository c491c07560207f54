#include "UT_Performance.h"

#include "UT_ThreadTaskRecord.h"

bool UTperfRecordingThreadTasks()
{
    return false;
}

int32_t UTperfStartThreadTask(UT_ThreadTaskRecord*)
{
    return -1;
}

void UTperfStopThreadTask(UT_ThreadTaskRecord*, int32_t) {}

UT_ThreadTaskRecord* UTperfPushThreadTask(UT_ThreadTaskRecord* record, UT_ThreadTaskRecord* parent,
                                          int32_t threadIndex)
{
    record->parent = parent;
    record->threadIndex = threadIndex;
    UT_ThreadTaskRecord** current = UTthreadTaskRecordTable().slotFor(threadIndex);
    record->previous = *current;
    *current = record;
    record->eventId = UTperfStartThreadTask(record);
    return record;
}

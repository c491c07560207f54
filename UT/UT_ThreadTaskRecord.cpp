#include "UT_ThreadTaskRecord.h"

#include "UT_Performance.h"
#include "UT_ThreadIndex.h"

UT_PerThreadTable<UT_ThreadTaskRecord*>& UTthreadTaskRecordTable()
{
    static auto* theTable = new UT_PerThreadTable<UT_ThreadTaskRecord*>();
    return *theTable;
}

UT_ThreadTaskRecord* UTgetCurrentThreadTaskRecord()
{
    return *UTthreadTaskRecordTable().slotFor(0);
}

void UTpopThreadTaskRecord(UT_ThreadTaskRecord* record)
{
    if (record->eventId >= 0)
        UTperfStopThreadTask(record, record->eventId);
    else
        UTperfDropThreadTaskStacks(record);
    *UTthreadTaskRecordTable().slotFor(0) = record->previous;
}

UT_ThreadTaskScope::UT_ThreadTaskScope(UT_ThreadTaskRecord* parent)
{
    UTperfPushThreadTask(&myRecord, parent, UTgetThreadIndex());
}

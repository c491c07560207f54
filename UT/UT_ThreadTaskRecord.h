/// The task record of a thread: what a thread or job is running on behalf of.
///
/// Thread bodies and job runners push a record on the stack of every job they run, with the
/// record of the thread that started the job as its parent; the records of one thread form a
/// linked stack through `previous`. The performance monitor follows these links to attribute
/// work to the task that started it.
///
///     UT_ThreadTaskRecord record;
///     UTperfPushThreadTask(&record, parent, UTgetThreadIndex());   // UT_Performance.h
///     runTheJob();
///     UTpopThreadTaskRecord(&record);
///
/// Records are strictly nested per thread.
#pragma once

#include "UT_PerThreadTable.h"

#include <cstdint>

struct UT_ThreadTaskRecord
{
    /// Kept for the record's layout; not used by the library.
    void* reserved = nullptr;
    /// The record of the task that created this job; it may belong to another thread.
    UT_ThreadTaskRecord* parent = nullptr;
    /// The thread's current record before this one was pushed.
    UT_ThreadTaskRecord* previous = nullptr;
    /// The index of the thread running the record.
    int32_t threadIndex = 0;
    /// The performance monitor's event for this record, -1 when none was started.
    int32_t eventId = -1;
};

/// The process-wide table of every thread's current (innermost) task record, null at first.
/// Never destroyed: threads still running at exit keep their slots.
UT_PerThreadTable<UT_ThreadTaskRecord*>& UTthreadTaskRecordTable();

/// The calling thread's current task record, or null.
UT_ThreadTaskRecord* UTgetCurrentThreadTaskRecord();

/// Ends a task record on the calling thread: stops its performance event when one was started
/// (an event id of 0 or more), then makes the record's previous record current again.
void UTpopThreadTaskRecord(UT_ThreadTaskRecord* record);

/// A task record on the stack of the code it describes: pushed on the calling thread with the
/// given parent (UTperfPushThreadTask) and popped when the scope ends, also by an exception.
class UT_ThreadTaskScope
{
public:
    explicit UT_ThreadTaskScope(UT_ThreadTaskRecord* parent);
    ~UT_ThreadTaskScope() { UTpopThreadTaskRecord(&myRecord); }
    UT_ThreadTaskScope(const UT_ThreadTaskScope&) = delete;
    UT_ThreadTaskScope& operator=(const UT_ThreadTaskScope&) = delete;

    UT_ThreadTaskRecord* record() { return &myRecord; }

private:
    UT_ThreadTaskRecord myRecord;
};

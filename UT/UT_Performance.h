/// The performance monitor's thread-task hooks.
///
/// Every job the library runs on a thread or in a parallel loop pushes a task record
/// (UT_ThreadTaskRecord.h) and asks the monitor whether thread tasks are being recorded; when
/// they are, the job gets a timed event that nests under the event of the task that started it.
///
///     UT_ThreadTaskRecord record;
///     UTperfPushThreadTask(&record, parent, UTgetThreadIndex());  // event id -1 unless recorded
///     job(data);
///     UTpopThreadTaskRecord(&record);                              // stops the event, if any
///
/// No recorder exists in this library yet, so thread tasks are never recorded: the start hook
/// gives -1, and the push leaves the record's event id at -1.
#pragma once

#include <cstdint>

struct UT_ThreadTaskRecord;

/// Whether any recorder records thread tasks. Always false while no recorder exists.
bool UTperfRecordingThreadTasks();

/// Starts a timed event for the record when thread tasks are recorded and returns its id;
/// otherwise returns -1.
int32_t UTperfStartThreadTask(UT_ThreadTaskRecord* record);

/// Ends the event started for the record. Callers call it only for an event id of 0 or more.
void UTperfStopThreadTask(UT_ThreadTaskRecord* record, int32_t eventId);

/// Fills and pushes a task record: sets its parent and thread index (0 means the calling
/// thread), links it to that thread's current record and makes it current, then starts its
/// event (UTperfStartThreadTask). Returns the record. UTpopThreadTaskRecord undoes the push.
UT_ThreadTaskRecord* UTperfPushThreadTask(UT_ThreadTaskRecord* record, UT_ThreadTaskRecord* parent,
                                          int32_t threadIndex);

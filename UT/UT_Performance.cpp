/*
 * Records timed and memory events, nests them by thread task and hands finished ones to the
 * recording profiles and event listeners. A start method ends in createEvent(), which links the
 * new event to the nearest suitable open one, pushes it on its task's stack and files it under an
 * id; endEvent() takes that id, finishes running children, then delivers and deletes the event.
 * Profiles and event listeners raise the switch counts that the start methods test. A listener
 * thread accepts remote connections, whose reader threads feed the same path. Locks nest in the
 * order profiles, events, then task stacks or event listeners.
 */
#include "UT_Performance.h"

#include "UT_Color.h"
#include "UT_MutableString.h"
#include "UT_NetSocket.h"
#include "UT_PerfMonEvent.h"
#include "UT_PerfMonJSONHandle.h"
#include "UT_PerfMonMemoryEvent.h"
#include "UT_PerfMonRemoteEvents.h"
#include "UT_PerfMonProfile.h"
#include "UT_PerfMonStatNames.h"
#include "UT_PerfMonTimedEvent.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_SocketPollSet.h"
#include "UT_TextBuffer.h"
#include "UT_ThreadIndex.h"
#include "UT_ThreadTaskRecord.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace
{
using ReadLock = tbb::spin_rw_mutex::scoped_lock;

constexpr const char* theMemoryLabel = "Memory Growth";

UT_RecursiveSRWLock theInstanceLock;
std::atomic<UT_Performance*> theInstance{nullptr};
std::atomic<bool> theReplaced{false};
/// Stacks alive in any recorder: while there are none, an ending record has nothing to drop.
std::atomic<int64_t> theLiveStacks{0};

/// A frame given as a double, truncated toward zero and saturated (NaN gives 0).
int32_t frameNumber(double frame)
{
    if (!(frame == frame))
        return 0;
    // Both bounds are exactly representable as doubles, and saturating first matters because
    // converting an out-of-range double to int32_t is undefined. 24.9 gives 24 and -3.7 gives -3.
    if (frame >= 2147483647.0)
        return INT32_MAX;
    if (frame <= -2147483648.0)
        return INT32_MIN;
    return int32_t(frame);
}

bool isEmpty(const char* text)
{
    return !text || !*text;
}

const char* viewerIcon(bool is2D)
{
    return is2D ? "PANETYPES_viewer_2D" : "PANETYPES_viewer_3D";
}

const char* scriptIcon(int32_t language)
{
    return language == 1 ? "MISC_python" : "BUTTONS_dorvask";
}

/// The default keys of the recorder's ramp: green, orange, red, all constant.
void insertDefaultKeys(UT_SplineRamp& ramp)
{
    // Each row is a position followed by red, green, blue and alpha, which insertKey() is given
    // through key[0] and &key[1].
    const float keys[3][5] = {{0.0f, 0.45f, 0.82f, 0.08f, 1.0f},
                              {0.4f, 0.9f, 0.45f, 0.0f, 1.0f},
                              {0.75f, 0.8f, 0.0f, 0.0f, 1.0f}};
    for (const auto& key : keys)
        ramp.insertKey(key[0], &key[1], UT_SPLINE_CONSTANT);
}
} // namespace

// --- The instance ----------------------------------------------------------------------------------

UT_Performance* UTperformanceInstance(bool create)
{
    // While a replacement is installed it is returned whatever create says, without the lock.
    // Otherwise the pointer is tested once without the lock and again under it, so threads that
    // race to the first use build one recorder.
    if (theReplaced.load(std::memory_order_acquire))
        return theInstance.load(std::memory_order_acquire);
    UT_Performance* result = theInstance.load(std::memory_order_acquire);
    if (result || !create)
        return result;
    UT_RecursiveLockScope scope(theInstanceLock);
    result = theInstance.load(std::memory_order_acquire);
    if (!result)
    {
        result = new UT_Performance();
        theInstance.store(result, std::memory_order_release);
    }
    return result;
}

// Installs recorder and deletes the one before it, so pointers obtained earlier through
// UTperformanceInstance() end here. Passing null leaves no recorder and clears the replaced flag;
// the next call with create set then builds a fresh one. Installing the same recorder again must
// not delete it, hence the comparison.
void UTreplacePerformance(UT_Performance* recorder)
{
    UT_RecursiveLockScope scope(theInstanceLock);
    UT_Performance* installed = theInstance.load(std::memory_order_acquire);
    theInstance.store(recorder, std::memory_order_release);
    theReplaced.store(recorder != nullptr, std::memory_order_release);
    if (installed && installed != recorder)
        delete installed;
}

// --- Thread-task hooks -----------------------------------------------------------------------------

namespace
{
/// The recorder, created on first use: once one exists (installed or built) this is the one
/// load of its pointer that every job pays.
inline UT_Performance* recorder()
{
    UT_Performance* perf = theInstance.load(std::memory_order_acquire);
    return perf ? perf : UTperformanceInstance(true);
}
} // namespace

bool UTperfRecordingThreadTasks()
{
    return recorder()->recordingThreadTasks();
}

int32_t UTperfStartThreadTask(UT_ThreadTaskRecord* record)
{
    UT_Performance* perf = recorder();
    return perf->recordingThreadTasks() ? perf->startThreadTaskEvent(record) : -1;
}

void UTperfStopThreadTask(UT_ThreadTaskRecord* record, int32_t eventId)
{
    recorder()->stopThreadTaskEvent(record, eventId);
}

UT_ThreadTaskRecord* UTperfPushThreadTask(UT_ThreadTaskRecord* record, UT_ThreadTaskRecord* parent,
                                          int32_t threadIndex)
{
    // Index 0 stands for the calling thread here and is replaced by its real index before it
    // selects the slot.
    if (threadIndex == 0)
        threadIndex = UTgetThreadIndex();
    record->parent = parent;
    record->threadIndex = threadIndex;
    UT_ThreadTaskRecord** current = UTthreadTaskRecordTable().slotFor(threadIndex);
    // The old current record is saved before the slot is overwritten, which makes the records of
    // one thread a chain through previous. parent is a different link: it may name a record of
    // another thread and is the one followed when an enclosing event is searched.
    record->previous = *current;
    *current = record;
    record->eventId = UTperfStartThreadTask(record);
    return record;
}

void UTperfDropThreadTaskStacks(const UT_ThreadTaskRecord* record)
{
    // This counter is shared by all recorders, so zero also means the current one has no stacks;
    // the maps and their locks are then left alone.
    if (theLiveStacks.load(std::memory_order_acquire) == 0)
        return;
    if (UT_Performance* perf = UTperformanceInstance(false))
        perf->dropTaskStacks(record);
}

// --- Construction ----------------------------------------------------------------------------------

UT_Performance::UT_Performance()
{
    // The order matters: clear() copies the default ramp into the current one, so the default keys
    // must already be there.
    UTperfMonBuildNameTables();
    insertDefaultKeys(myDefaultColorRamp);
    clear();
    resetFrameValues();
}

// The listener and reader threads call into this object, so they are stopped and joined before
// clear() deletes the events and profiles they might file into.
UT_Performance::~UT_Performance()
{
    stopRemoteEventListener();
    clear();
}

// Returns the recorder to its empty state, keeping the remote listener running. Events, profiles,
// listeners and stacks are deleted, counts go back to zero, and the current colour ramp becomes a
// copy of the default one. Frame totals are not touched; resetFrameValues() does that.
void UT_Performance::clear()
{
    waitForListenerStart();
    {
        ReadLock profiles(myProfilesLock, true);
        ReadLock events(myEventsLock, true);
        myNextEventId.store(0);
        myNextProfileId.store(0);
        myActiveProfileId = -1;
        myRecorderCount.store(0);
        for (auto& count : mySwitchCounts)
            count.store(0);
        for (auto& entry : myEvents)
        {
            entry.second.event->clearChildren();
            entry.second.event->clearParents();
            delete entry.second.event;
        }
        myEvents.clear();
        for (auto& entry : myProfiles)
            delete entry.second;
        myProfiles.clear();
        myRecordingProfiles.clear();
        myFinishedProfiles.clear();
    }
    {
        ReadLock hold(myProfileListenersLock, true);
        for (ut_PerfMonProfileListener* listener : myProfileListeners)
            delete listener;
        myProfileListeners.clear();
    }
    {
        ReadLock hold(myEventListenersLock, true);
        for (ut_PerfMonEventListener* listener : myEventListeners)
            delete listener;
        myEventListeners.clear();
    }
    myColorRamp.removeAllKeys();
    myColorRamp = myDefaultColorRamp;
    clearTaskStacks();
}

void UT_Performance::clearTaskStacks()
{
    for (bool memory : {false, true})
    {
        // The stacks do not own the events on them; myEvents does. Each map is removed under its
        // own thread's lock, and the live count drops by the number of stacks it held.
        stacks(memory).forEachSlot(
            [&](int32_t threadIndex, StackMap*& map)
            {
                ReadLock hold(taskStackLock(memory, threadIndex), true);
                if (!map)
                    return;
                for (auto& entry : *map)
                    delete entry.second;
                theLiveStacks.fetch_sub(int64_t(map->size()), std::memory_order_acq_rel);
                delete map;
                map = nullptr;
            });
    }
}

// --- Hooks -----------------------------------------------------------------------------------------

int32_t UT_Performance::startThreadTaskEvent(UT_ThreadTaskRecord* record)
{
    // Attributes a starting job to the event that its parent tasks have open. Walks from the
    // record up through its parents to the first non-empty time stack, whose top must be a timed
    // event. A new record has no stack of its own yet, so in effect the search begins at its
    // parent.
    if (!recordingThreadTasks())
        return -1;
    // The events lock keeps the event found alive until its task interval is open.
    ReadLock events(myEventsLock, false);
    for (const UT_ThreadTaskRecord* r = record; r; r = r->parent)
    {
        UT_PerfMonEvent* newest = nullptr;
        {
            ReadLock hold(taskStackLock(false, r->threadIndex), false);
            const Stack* stack = findTaskStack(r, false);
            if (!stack || stack->isEmpty())
                continue;
            newest = stack->last();
        }
        if (!newest || !newest->isTimedEvent())
            return -1;
        {
            // The event goes on the job's own stack too, so events and jobs started inside the job
            // find it there. The read lock above is released first: the record can be on the same
            // thread as r, and this lock is not recursive.
            ReadLock hold(taskStackLock(false, record->threadIndex), true);
            pushTaskEvent(record, newest);
        }
        static_cast<UT_PerfMonTimedEvent*>(newest)->startTaskInterval(record);
        return newest->getId();
    }
    return -1;
}

void UT_Performance::stopThreadTaskEvent(UT_ThreadTaskRecord* record, int32_t eventId)
{
    {
        ReadLock events(myEventsLock, false);
        // The event is looked up by id instead of kept as a pointer, since it may have ended while
        // the job was running; then there is no interval to close.
        const auto found = myEvents.find(eventId);
        if (found != myEvents.end() && found->second.event->isTimedEvent())
            static_cast<UT_PerfMonTimedEvent*>(found->second.event)->stopTaskInterval(record);
    }
    dropTaskStacks(record);
}

bool UT_Performance::isObjectRecordable(void*)
{
    // The hooks from here on are neutral defaults. As they stand, findCookObject() and
    // findSolveObject() return null, so cook and solve starts return -1 and stopCookEvent()
    // cancels its event.
    return true;
}

const char* UT_Performance::nullHook(void*)
{
    return nullptr;
}

int32_t UT_Performance::currentFrame()
{
    return -1;
}

void* UT_Performance::findCookObject(int32_t, int32_t)
{
    return nullptr;
}

void* UT_Performance::findSolveObject(void*, int32_t)
{
    return nullptr;
}

void UT_Performance::cookObjectName(void*, int32_t, UT_TextBuffer& name)
{
    if (!name.isLocked())
        name.clear();
}

void UT_Performance::solveObjectName(void*, void*, int32_t, UT_TextBuffer& name)
{
    if (!name.isLocked())
        name.clear();
}

void UT_Performance::cookObjectDetail(void*, UT_TextBuffer& detail)
{
    if (!detail.isLocked())
        detail.clear();
}

// --- Switches --------------------------------------------------------------------------------------

void UT_Performance::raiseSwitchCounts(const UT_PerfMonRecordOptions& options)
{
    // Each recording profile and each event listener counts once as a recorder and once per switch
    // it has on. The start methods compare these counts with zero, so the test for whether anyone
    // wants an event takes no lock.
    myRecorderCount.fetch_add(1, std::memory_order_acq_rel);
    for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
        if (options.value(k))
            mySwitchCounts[k].fetch_add(1, std::memory_order_acq_rel);
}

void UT_Performance::lowerSwitchCounts(const UT_PerfMonRecordOptions& options)
{
    // Must be given the same options as the matching raise. If a switch changed in between, its
    // count would stay too high or fall below what the others hold, which is why options are
    // swapped between a lower and a raise.
    myRecorderCount.fetch_sub(1, std::memory_order_acq_rel);
    for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
        if (options.value(k))
            mySwitchCounts[k].fetch_sub(1, std::memory_order_acq_rel);
}

bool UT_Performance::cookOrForced() const
{
    return switchCount(UT_PerfMonRecordOptions::COOK) > 0 || forcedRecording();
}

// --- Task stacks -----------------------------------------------------------------------------------

tbb::spin_rw_mutex& UT_Performance::taskStackLock(bool memory, int32_t threadIndex)
{
    // Time and memory stacks have separate locks per thread index, so threads working on their own
    // stacks do not contend.
    return *locks(memory).slotFor(threadIndex);
}

UT_Array<UT_PerfMonEvent*>* UT_Performance::findTaskStack(const UT_ThreadTaskRecord* record,
                                                          bool memory)
{
    // The caller must hold the record's stack lock and keep it while using the result; another
    // thread may otherwise erase the entry.
    StackMap* map = *stacks(memory).slotFor(record->threadIndex);
    if (!map)
        return nullptr;
    const auto found = map->find(record);
    return found == map->end() ? nullptr : found->second;
}

UT_Array<UT_PerfMonEvent*>& UT_Performance::taskStackFor(const UT_ThreadTaskRecord* record,
                                                         bool memory)
{
    // Creates the thread's map and the record's stack when missing, so the stack lock must be held
    // as writer. Each new stack raises theLiveStacks, and each place that deletes one lowers it.
    StackMap*& map = *stacks(memory).slotFor(record->threadIndex);
    if (!map)
    {
        map = new StackMap();
        map->max_load_factor(1.0f);
    }
    Stack*& stack = (*map)[record];
    if (!stack)
    {
        stack = new Stack();
        theLiveStacks.fetch_add(1, std::memory_order_acq_rel);
    }
    return *stack;
}

void UT_Performance::pushTaskEvent(UT_ThreadTaskRecord* record, UT_PerfMonEvent* event)
{
    taskStackFor(record, event->getStatType() == UT_PERFMON_STAT_MEMORY).append(event);
}

void UT_Performance::removeTaskEvent(const UT_ThreadTaskRecord* record, int32_t threadIndex,
                                     UT_PerfMonEvent* event)
{
    const bool memory = event->getStatType() == UT_PERFMON_STAT_MEMORY;
    // The record is used as a key and not read, which is why the thread index is passed
    // separately: an event can outlive the job whose record it was pushed under.
    StackMap* map = *stacks(memory).slotFor(threadIndex);
    if (!map)
        return;
    const auto found = map->find(record);
    if (found == map->end())
        return;
    Stack* stack = found->second;
    // Events may end in a different order than they began, so the event is searched in the whole
    // stack, not expected on top. Nothing is removed when it is not there.
    for (int64_t i = 0; i < stack->size(); ++i)
        if ((*stack)[i] == event)
        {
            stack->removeAt(i);
            break;
        }
    // An empty stack is removed at once, so that theLiveStacks can reach zero and the quick exit
    // in UTperfDropThreadTaskStacks() works.
    if (stack->isEmpty())
    {
        delete stack;
        map->erase(found);
        theLiveStacks.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Forgets both stacks of a record that is ending. The events on them are not ended or deleted; a
// later endEvent() finds no stack in removeTaskEvent() and carries on.
void UT_Performance::dropTaskStacks(const UT_ThreadTaskRecord* record)
{
    for (bool memory : {false, true})
    {
        ReadLock hold(taskStackLock(memory, record->threadIndex), true);
        StackMap* map = *stacks(memory).slotFor(record->threadIndex);
        if (!map)
            continue;
        const auto found = map->find(record);
        if (found == map->end())
            continue;
        delete found->second;
        map->erase(found);
        theLiveStacks.fetch_sub(1, std::memory_order_acq_rel);
    }
}

UT_ThreadTaskRecord* UT_Performance::linkNewEvent(UT_PerfMonEvent* event)
{
    // Links a new event below the nearest open event of the same kind, time or memory, that
    // accepts children, and pushes it on the current record's stack. Returns that record, which
    // createEvent() keeps as the event's home.
    UT_ThreadTaskRecord* rec = UTgetCurrentThreadTaskRecord();
    if (!rec)
    {
        // The thread's root record: never popped, it lives as long as the thread's slot.
        rec = new UT_ThreadTaskRecord();
        UTperfPushThreadTask(rec, nullptr, UTgetThreadIndex());
    }
    const bool memory = event->getStatType() == UT_PERFMON_STAT_MEMORY;
    {
        // Under the events lock no event found on a stack can be freed before it is linked.
        ReadLock events(myEventsLock, false);
        // The current stack is searched first, then those of the parent records, which may belong
        // to other threads. With an event that accepts children at the bottom of the stack and one
        // that does not on top, the new event is linked to the bottom one.
        for (const UT_ThreadTaskRecord* r = rec; r; r = r->parent)
        {
            UT_PerfMonEvent* parent = nullptr;
            {
                ReadLock hold(taskStackLock(memory, r->threadIndex), false);
                if (const Stack* stack = findTaskStack(r, memory))
                    for (int64_t i = stack->size() - 1; i >= 0 && !parent; --i)
                        if ((*stack)[i]->acceptsChildren())
                            parent = (*stack)[i];
            }
            if (parent)
            {
                // Threads creating events hold the events lock as readers side by side, so two may
                // add children to the same parent at once; this mutex keeps both link lists
                // consistent.
                std::lock_guard<std::mutex> link(myLinkLock);
                parent->addChildLink(event);
                event->addParentLink(parent);
                break;
            }
        }
    }
    // Pushed after the search, otherwise an event that accepts children would find itself as its
    // own parent.
    ReadLock hold(taskStackLock(memory, rec->threadIndex), true);
    pushTaskEvent(rec, event);
    return rec;
}

UT_PerfMonEvent* UT_Performance::findEnclosingEvent(UT_ThreadTaskRecord* record, bool memory,
                                                    bool nestingOnly)
{
    // With nestingOnly unset the top of the first non-empty stack is returned whether or not it
    // accepts children; with it set, a stack without a suitable event sends the search on to the
    // parent record. The lock is released on return, so the caller must make sure that the event
    // stays alive.
    for (const UT_ThreadTaskRecord* r = record; r; r = r->parent)
    {
        ReadLock hold(taskStackLock(memory, r->threadIndex), false);
        const Stack* stack = findTaskStack(r, memory);
        if (!stack || stack->isEmpty())
            continue;
        if (!nestingOnly)
            return stack->last();
        for (int64_t i = stack->size() - 1; i >= 0; --i)
            if ((*stack)[i]->acceptsChildren())
                return (*stack)[i];
    }
    return nullptr;
}

void UT_Performance::removeFromHome(const LiveEvent& live)
{
    const bool memory = live.event->getStatType() == UT_PERFMON_STAT_MEMORY;
    ReadLock hold(taskStackLock(memory, live.homeThread), true);
    removeTaskEvent(live.home, live.homeThread, live.event);
}

// --- Creating events -------------------------------------------------------------------------------

int32_t UT_Performance::createEvent(const char* label, const char* objectPath,
                                    bool acceptsChildren, int32_t category, int32_t statType,
                                    int32_t objectType, const char* icon, const int32_t* frame,
                                    const char* detail)
{
    // A gate shared by the start methods: the general ones test no switch of their own and rely on
    // it. With nobody recording and no forced recording, no id is consumed.
    if (recorderCount() <= 0 && !forcedRecording())
        return -1;
    const int32_t id = newEventId();
    const int32_t stamped = frame ? *frame : currentFrame();
    UT_PerfMonEvent* event;
    if (statType == UT_PERFMON_STAT_MEMORY)
        event = new UT_PerfMonMemoryEvent(id, label, objectPath, acceptsChildren, category,
                                          objectType, icon, detail, stamped);
    else
        event = new UT_PerfMonTimedEvent(id, label, objectPath, acceptsChildren, category,
                                         objectType, icon, detail, stamped);
    UT_ThreadTaskRecord* home = linkNewEvent(event);
    // The writer lock is taken after linkNewEvent(), which takes the same lock itself. The event
    // is started last, so that linking and map insertion stay out of the measured time.
    ReadLock events(myEventsLock, true);
    myEvents.emplace(id, LiveEvent{event, home, home->threadIndex});
    event->startEvent();
    return id;
}

int32_t UT_Performance::eventFor(int32_t statType, const char* timedLabel, int32_t timedCategory,
                                 const char* path, const char* subName, bool acceptsChildren,
                                 int32_t objectType, const char* icon, const int32_t* frame,
                                 const char* detail)
{
    UT_MutableString objectPath;
    UTperfMonObjectPath(objectPath, path, subName);
    // A memory event takes the common label and category General whatever the caller named, so
    // memory callers may pass a null label and category 0.
    const bool memory = statType == UT_PERFMON_STAT_MEMORY;
    return createEvent(memory ? theMemoryLabel : timedLabel, objectPath.c_str(), acceptsChildren,
                       memory ? int32_t(UT_PERFMON_CATEGORY_GENERAL) : timedCategory, statType,
                       objectType, icon, frame, detail);
}

int32_t UT_Performance::startCookEvent(int32_t objectId, int32_t subId)
{
    return cookOrForced() ? startCookEventOfType(UT_PERFMON_STAT_TIMED, objectId, subId) : -1;
}

int32_t UT_Performance::startCookMemoryEvent(int32_t objectId, int32_t subId)
{
    return switchCount(UT_PerfMonRecordOptions::MEMORY) > 0
               ? startCookEventOfType(UT_PERFMON_STAT_MEMORY, objectId, subId)
               : -1;
}

int32_t UT_Performance::startCookEventOfType(int32_t statType, int32_t objectId, int32_t subId)
{
    void* object = findCookObject(objectId, subId);
    if (!object || !isObjectRecordable(object))
        return -1;
    UT_TextBuffer name, detail;
    cookObjectName(object, subId, name);
    cookObjectDetail(object, detail);
    return eventFor(statType, "Cook", UT_PERFMON_CATEGORY_COOK, name.c_str(), nullptr, true,
                    UT_PERFMON_OBJECT_NODES, nullptr, nullptr, detail.c_str());
}

int32_t UT_Performance::startSolveEvent(void* handle, int32_t subId)
{
    return switchCount(UT_PerfMonRecordOptions::SOLVE) > 0
               ? startSolveEventOfType(UT_PERFMON_STAT_TIMED, handle, subId)
               : -1;
}

int32_t UT_Performance::startSolveMemoryEvent(void* handle, int32_t subId)
{
    return switchCount(UT_PerfMonRecordOptions::MEMORY) > 0
               ? startSolveEventOfType(UT_PERFMON_STAT_MEMORY, handle, subId)
               : -1;
}

int32_t UT_Performance::startSolveEventOfType(int32_t statType, void* handle, int32_t subId)
{
    if (!handle)
        return -1;
    void* object = findSolveObject(handle, subId);
    if (!object || !isObjectRecordable(object))
        return -1;
    UT_TextBuffer name;
    solveObjectName(handle, object, subId, name);
    return eventFor(statType, "Solve", UT_PERFMON_CATEGORY_SOLVE, name.c_str(), nullptr, true,
                    UT_PERFMON_OBJECT_NODES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startTovikCookEvent(const char* path, const char* subName)
{
    return cookOrForced() ? startTovikCookEventOfType(UT_PERFMON_STAT_TIMED, path, subName) : -1;
}

int32_t UT_Performance::startTovikCookEventOfType(int32_t statType, const char* path,
                                                  const char* subName)
{
    return eventFor(statType, "Tovik Cook", UT_PERFMON_CATEGORY_TOVIK_COOK, path, subName, true,
                    UT_PERFMON_OBJECT_NODES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startDrawEvent(const char* path, const char* subName, bool gpu)
{
    // An empty path selects the viewport, and that outranks gpu: with no path and gpu set the
    // VIEWPORT switch decides, while the event still gets the category GPU Draw and the object
    // type Viewports. With a path, gpu picks between the GPU_DRAW and DRAW switches.
    const int32_t k = isEmpty(path) ? UT_PerfMonRecordOptions::VIEWPORT
                      : gpu         ? UT_PerfMonRecordOptions::GPU_DRAW
                                    : UT_PerfMonRecordOptions::DRAW;
    return switchCount(k) > 0 ? startDrawEventOfType(UT_PERFMON_STAT_TIMED, path, subName, gpu)
                              : -1;
}

int32_t UT_Performance::startDrawEventOfType(int32_t statType, const char* path,
                                             const char* subName, bool gpu)
{
    return eventFor(statType, gpu ? "GPU Draw" : "Draw",
                    gpu ? UT_PERFMON_CATEGORY_GPU_DRAW : UT_PERFMON_CATEGORY_DRAW, path, subName,
                    true, isEmpty(path) ? UT_PERFMON_OBJECT_VIEWPORTS : UT_PERFMON_OBJECT_NODES,
                    nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startViewerDrawEvent(const char* path, const char* subName, bool is2D,
                                             bool gpu)
{
    return switchCount(UT_PerfMonRecordOptions::VIEWPORT) > 0
               ? startViewerDrawEventOfType(UT_PERFMON_STAT_TIMED, path, subName, is2D, gpu)
               : -1;
}

int32_t UT_Performance::startViewerDrawEventOfType(int32_t statType, const char* path,
                                                   const char* subName, bool is2D, bool gpu)
{
    return eventFor(statType, gpu ? "GPU Draw" : "Draw",
                    gpu ? UT_PERFMON_CATEGORY_GPU_DRAW : UT_PERFMON_CATEGORY_DRAW, path, subName,
                    true, UT_PERFMON_OBJECT_VIEWPORTS, viewerIcon(is2D), nullptr, nullptr);
}

int32_t UT_Performance::startDrawMemoryEvent(const char* path, const char* subName)
{
    if (switchCount(UT_PerfMonRecordOptions::MEMORY) <= 0)
        return -1;
    return eventFor(UT_PERFMON_STAT_MEMORY, nullptr, 0, path, subName, true,
                    isEmpty(path) ? UT_PERFMON_OBJECT_VIEWPORTS : UT_PERFMON_OBJECT_NODES,
                    nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startViewerDrawMemoryEvent(const char* path, const char* subName,
                                                   bool is2D)
{
    if (switchCount(UT_PerfMonRecordOptions::MEMORY) <= 0)
        return -1;
    return eventFor(UT_PERFMON_STAT_MEMORY, nullptr, 0, path, subName, true,
                    UT_PERFMON_OBJECT_VIEWPORTS, viewerIcon(is2D), nullptr, nullptr);
}

int32_t UT_Performance::startPaneDrawMemoryEvent(const char* path, const char* subName)
{
    if (switchCount(UT_PerfMonRecordOptions::MEMORY) <= 0)
        return -1;
    return eventFor(UT_PERFMON_STAT_MEMORY, nullptr, 0, path, subName, true,
                    UT_PERFMON_OBJECT_PANES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startNodeMemoryEvent(const char* path, const char* subName)
{
    if (switchCount(UT_PerfMonRecordOptions::MEMORY) <= 0)
        return -1;
    return eventFor(UT_PERFMON_STAT_MEMORY, nullptr, 0, path, subName, true,
                    UT_PERFMON_OBJECT_NODES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startUnnamedMemoryEvent()
{
    return startNodeMemoryEvent(nullptr, nullptr);
}

int32_t UT_Performance::startGeneralMemoryEvent(const char* name, bool acceptsChildren)
{
    // No switch is tested here or in startGeneralEvent(): such events are made whenever anyone
    // records, and admits() accepts General events on this object type regardless of the switches.
    return eventFor(UT_PERFMON_STAT_MEMORY, nullptr, 0, name, nullptr, acceptsChildren,
                    UT_PERFMON_OBJECT_OTHER, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startGeneralEvent(const char* label, const char* name,
                                          bool acceptsChildren)
{
    return eventFor(UT_PERFMON_STAT_TIMED, label, UT_PERFMON_CATEGORY_GENERAL, name, nullptr,
                    acceptsChildren, UT_PERFMON_OBJECT_OTHER, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startTimeEvent()
{
    // Time events have no switch of their own and follow the cook switch. startPaneTimeEvent()
    // does the same, without asking the pane switch.
    if (!cookOrForced())
        return -1;
    return eventFor(UT_PERFMON_STAT_TIMED, "Time", UT_PERFMON_CATEGORY_GENERAL, nullptr, nullptr,
                    true, UT_PERFMON_OBJECT_NODES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startPaneTimeEvent(const char* path, const char* subName)
{
    if (!cookOrForced())
        return -1;
    return eventFor(UT_PERFMON_STAT_TIMED, "Time", UT_PERFMON_CATEGORY_GENERAL, path, subName,
                    true, UT_PERFMON_OBJECT_PANES, nullptr, nullptr, nullptr);
}

int32_t UT_Performance::startScriptEvent(const char* name, int32_t language, bool acceptsChildren)
{
    return switchCount(UT_PerfMonRecordOptions::SCRIPT) > 0
               ? startScriptEventOfType(UT_PERFMON_STAT_TIMED, name, language, acceptsChildren)
               : -1;
}

int32_t UT_Performance::startScriptEventOfType(int32_t statType, const char* name,
                                               int32_t language, bool acceptsChildren)
{
    return eventFor(statType, "Script", UT_PERFMON_CATEGORY_SCRIPT, name, nullptr,
                    acceptsChildren, UT_PERFMON_OBJECT_SCRIPTS, scriptIcon(language), nullptr,
                    nullptr);
}

int32_t UT_Performance::startScriptMemoryEvent(const char* name, int32_t language,
                                               bool acceptsChildren)
{
    return switchCount(UT_PerfMonRecordOptions::MEMORY) > 0
               ? startScriptEventOfType(UT_PERFMON_STAT_MEMORY, name, language, acceptsChildren)
               : -1;
}

int32_t UT_Performance::startRenderEvent(const char* name, const char* text, bool isNode,
                                         int32_t frame, const char* extra)
{
    return switchCount(UT_PerfMonRecordOptions::RENDER) > 0
               ? createRenderEvent(UT_PERFMON_STAT_TIMED, name, text, isNode, frame, extra)
               : -1;
}

int32_t UT_Performance::startRenderMemoryEvent(const char* name, const char* text, bool isNode,
                                               int32_t frame, const char* extra)
{
    return switchCount(UT_PerfMonRecordOptions::MEMORY) > 0
               ? createRenderEvent(UT_PERFMON_STAT_MEMORY, name, text, isNode, frame, extra)
               : -1;
}

int32_t UT_Performance::createRenderEvent(int32_t statType, const char* name, const char* text,
                                          bool isNode, int32_t frame, const char* extra)
{
    // Text "Beauty" and extra "cam1" give "Beauty for cam1". A null text counts as empty, since a
    // std::string must not be built from a null pointer.
    std::string sub = text ? text : "";
    if (!isEmpty(extra))
    {
        sub += " for ";
        sub += extra;
    }
    // The caller's frame is passed by address, so the event carries it in place of currentFrame().
    return eventFor(statType, "Render", UT_PERFMON_CATEGORY_RENDER, name, sub.c_str(), true,
                    isNode ? UT_PERFMON_OBJECT_NODES : UT_PERFMON_OBJECT_RENDERER, nullptr, &frame,
                    nullptr);
}

int32_t UT_Performance::startFrameEvent(double frame)
{
    if (switchCount(UT_PerfMonRecordOptions::FRAMES) <= 0)
        return -1;
    const int32_t f = frameNumber(frame);
    char message[64];
    std::snprintf(message, sizeof(message), "   Start Frame %4d:", f);
    // The start line goes to the event listeners as a message event before the timed event exists,
    // so a listener that prints what it gets shows it ahead of everything that happens in the
    // frame.
    addErrorEvent(message);
    return createEvent("General", nullptr, true, UT_PERFMON_CATEGORY_GENERAL,
                       UT_PERFMON_STAT_TIMED, UT_PERFMON_OBJECT_FRAMES, nullptr, &f, nullptr);
}

int32_t UT_Performance::startFrameMemoryEvent(double frame)
{
    if (switchCount(UT_PerfMonRecordOptions::FRAMES) <= 0 ||
        switchCount(UT_PerfMonRecordOptions::MEMORY) <= 0)
        return -1;
    const int32_t f = frameNumber(frame);
    return createEvent(theMemoryLabel, nullptr, true, UT_PERFMON_CATEGORY_GENERAL,
                       UT_PERFMON_STAT_MEMORY, UT_PERFMON_OBJECT_FRAMES, nullptr, &f, nullptr);
}

// --- Known values ----------------------------------------------------------------------------------

void UT_Performance::recordValue(int32_t id, double value, bool timedOnly)
{
    // The start methods return -1 when the event is not wanted, so callers pass their result
    // straight in and nothing is recorded.
    if (id < 0)
        return;
    bool found = false;
    {
        // Writer: the parents the event tells may be told by other threads too.
        ReadLock events(myEventsLock, true);
        const auto live = myEvents.find(id);
        if (live != myEvents.end() && (!timedOnly || live->second.event->isTimedEvent()))
        {
            live->second.event->stopWithValue(value);
            found = true;
        }
    }
    // endEvent() takes the profiles lock and then the events lock, so the events lock must be
    // released first; still holding it here would deadlock.
    if (found)
        endEvent(id, false);
}

void UT_Performance::recordCookTime(int32_t objectId, double milliseconds, int32_t subId)
{
    recordValue(startCookEvent(objectId, subId), milliseconds, true);
}

void UT_Performance::recordTovikCookTime(const char* path, double milliseconds,
                                         const char* subName)
{
    recordValue(startTovikCookEvent(path, subName), milliseconds, true);
}

void UT_Performance::recordDrawTime(const char* path, const char* subName, double milliseconds,
                                    bool gpu)
{
    recordValue(startDrawEvent(path, subName, gpu), milliseconds, true);
}

void UT_Performance::recordViewerDrawTime(const char* path, const char* subName, bool is2D,
                                          double milliseconds, bool gpu)
{
    recordValue(startViewerDrawEvent(path, subName, is2D, gpu), milliseconds, true);
}

void UT_Performance::recordRenderTime(const char* name, bool isNode, int32_t frame,
                                      double milliseconds)
{
    recordValue(startRenderEvent(name, "", isNode, frame, nullptr), milliseconds, true);
}

void UT_Performance::recordRenderMemory(const char* name, bool isNode, int32_t frame,
                                        double value)
{
    recordValue(startRenderMemoryEvent(name, "", isNode, frame, nullptr), value, false);
}

void UT_Performance::addErrorEvent(const char* text)
{
    // The message event lives on this stack frame and is not filed, linked or started, so a
    // listener must not keep the pointer. Listeners get it without a look at their options.
    UT_PerfMonEvent message(newEventId(), "General", UT_StringHolder(), false,
                            UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_STAT_GENERAL,
                            UT_PERFMON_OBJECT_OTHER, UT_StringHolder(), text, -1);
    // The callbacks run with the listener lock held as reader, so a callback that adds or removes
    // an event listener would wait for itself.
    ReadLock hold(myEventListenersLock, false);
    for (ut_PerfMonEventListener* listener : myEventListeners)
        listener->callback(listener->data, &message);
}

// --- Stopping --------------------------------------------------------------------------------------

double UT_Performance::endEvent(int32_t id, bool wantValue)
{
    // This order, profiles before events, is the one stopProfile() and clear() use as well; taking
    // them the other way round could deadlock. Both are writers because finishing changes profiles
    // and the event map. Both stay held during the callbacks, so a callback must not start, end or
    // look up events.
    ReadLock profiles(myProfilesLock, true);
    ReadLock events(myEventsLock, true);
    return finishEvent(id, wantValue);
}

double UT_Performance::finishEvent(int32_t id, bool wantValue)
{
    // Expects both locks held as writer by endEvent(). The running children are finished, the
    // clock is stopped and the event leaves its stack before anyone is told; unlinking and
    // deleting come last, when nobody needs it any more. An unknown id gives 0.
    const auto found = myEvents.find(id);
    if (found == myEvents.end())
        return 0.0;
    const LiveEvent live = found->second;
    UT_PerfMonEvent* event = live.event;
    if (event->isTimedEvent())
    {
        auto* timed = static_cast<UT_PerfMonTimedEvent*>(event);
        // A timed event with both readings has been stopped already, so another call leaves it
        // alone. One with a value from outside returns null readings and passes on to be filed.
        if (timed->getStartTime() && timed->getEndTime())
            return 0.0;
    }

    // Finishing a child unlinks it from this event: walk a copy.
    std::vector<int32_t> running;
    // Running children are finished first, so that they stop before this event and their time is
    // known when its self value is computed.
    for (int32_t i = 0; i < event->numChildren(); ++i)
        if (event->getChild(i)->isRunning())
            running.push_back(event->getChild(i)->getId());
    for (int32_t child : running)
        finishEvent(child, false);

    // An event given its value from outside has told its parents already.
    if (event->isRunning())
        event->stopEvent();
    removeFromHome(live);

    fileEvent(event);

    const bool memory = event->getStatType() == UT_PERFMON_STAT_MEMORY;
    if (event->getObjectType() == UT_PERFMON_OBJECT_FRAMES)
    {
        event->computeSelfValue();
        addFrameValue(event->getSelfValue(), memory);
    }
    {
        ReadLock hold(myEventListenersLock, false);
        if (!myEventListeners.isEmpty())
            event->computeSelfValue();
        for (ut_PerfMonEventListener* listener : myEventListeners)
            if (listener->options.admits(event->getCategory(), event->getStatType(),
                                         event->getObjectType()))
                listener->callback(listener->data, event);
    }
    double result = 0.0;
    if (wantValue)
    {
        event->computeSelfValue();
        result = event->getSelfValue();
    }
    destroyEvent(id, event);
    return result;
}

void UT_Performance::destroyEvent(int32_t id, UT_PerfMonEvent* event)
{
    // Links run both ways, so every relative must drop its pointer to this event before it is
    // deleted. Children still present here stay alive, without this parent.
    for (int32_t i = 0; i < event->numChildren(); ++i)
        event->getChild(i)->removeParent(event);
    event->clearChildren();
    for (int32_t i = 0; i < event->numParents(); ++i)
        event->getParent(i)->removeChild(event);
    event->clearParents();
    myEvents.erase(id);
    delete event;
}

// Ends a cook event after refreshing its path from the object, whose name may differ by now. When
// the object is no longer found the event is cancelled, so no profile or listener hears of it.
double UT_Performance::stopCookEvent(int32_t eventId, int32_t objectId, int32_t subId)
{
    void* object = findCookObject(objectId, subId);
    if (!object)
    {
        cancelEvent(eventId);
        return 0.0;
    }
    {
        ReadLock events(myEventsLock, true);
        const auto found = myEvents.find(eventId);
        if (found == myEvents.end())
            return 0.0;
        UT_TextBuffer name;
        cookObjectName(object, 0, name);
        found->second.event->setObjectPath(UT_StringHolder(name.c_str()));
    }
    return endEvent(eventId, false);
}

void UT_Performance::cancelEvent(int32_t id)
{
    ReadLock events(myEventsLock, true);
    cancelLocked(id);
}

void UT_Performance::cancelLocked(int32_t id)
{
    // The caller must hold the events lock as writer. Takes the same steps as finishEvent()
    // without delivering to anyone: running children go first, then the event is stopped, taken
    // off its stack and deleted. An event that is no longer running is left alone.
    const auto found = myEvents.find(id);
    if (found == myEvents.end() || !found->second.event->isRunning())
        return;
    const LiveEvent live = found->second;
    std::vector<int32_t> running;
    for (int32_t i = 0; i < live.event->numChildren(); ++i)
        if (live.event->getChild(i)->isRunning())
            running.push_back(live.event->getChild(i)->getId());
    for (int32_t child : running)
        cancelLocked(child);
    live.event->stopEvent();
    removeFromHome(live);
    destroyEvent(id, live.event);
}

void UT_Performance::setEventDetail(int32_t id, const char* text)
{
    ReadLock events(myEventsLock, false);
    const auto found = myEvents.find(id);
    if (found != myEvents.end())
        found->second.event->setDetail(UT_StringHolder(text));
}

UT_PerfMonEvent* UT_Performance::findEvent(int32_t id)
{
    // The lock ends with this call, so the pointer is good only as long as no one ends or cancels
    // the event.
    ReadLock events(myEventsLock, false);
    const auto found = myEvents.find(id);
    return found == myEvents.end() ? nullptr : found->second.event;
}

UT_PerfMonEvent* UT_Performance::findTimedEvent(int32_t id)
{
    UT_PerfMonEvent* event = findEvent(id);
    return event && event->isTimedEvent() ? event : nullptr;
}

int64_t UT_Performance::eventCount()
{
    ReadLock events(myEventsLock, false);
    return int64_t(myEvents.size());
}

// --- Profiles and listeners ------------------------------------------------------------------------

UT_PerfMonProfile* UT_Performance::profileLocked(int32_t id) const
{
    // The caller must hold myProfilesLock, as reader or writer; the lock is not recursive, so it
    // is not taken here.
    const auto found = myProfiles.find(id);
    return found == myProfiles.end() ? nullptr : found->second;
}

void UT_Performance::startRecording(UT_PerfMonProfile* profile)
{
    raiseSwitchCounts(profile->recordOptions());
    profile->setRecording(true);
    startRemoteEventListener();
}

void UT_Performance::stopRecording(UT_PerfMonProfile* profile)
{
    profile->setRecording(false);
    lowerSwitchCounts(profile->recordOptions());
}

int32_t UT_Performance::startProfile(const char* title, const UT_PerfMonRecordOptions& options)
{
    int32_t id;
    {
        ReadLock profiles(myProfilesLock, true);
        id = newProfileId();
        auto* profile = new UT_PerfMonProfile(id, title, &options);
        myProfiles.emplace(id, profile);
        myRecordingProfiles.append(profile);
        profile->start();
        startRecording(profile);
    }
    // Sent after the lock is released, so the callback can call back into the recorder. The codes
    // used in this file are 0 created, 1 stopped, 2 removed, 3 renamed, 4 loaded, 5 event filed, 6
    // options changed, 7 cleared and 8 active profile changed.
    notifyProfileListeners(0, id);
    return id;
}

namespace
{
void removeFrom(UT_Array<UT_PerfMonProfile*>& list, UT_PerfMonProfile* profile)
{
    for (int64_t i = 0; i < list.size(); ++i)
        if (list[i] == profile)
        {
            list.removeAt(i);
            return;
        }
}
} // namespace

void UT_Performance::stopProfile(int32_t id)
{
    {
        ReadLock profiles(myProfilesLock, true);
        ReadLock events(myEventsLock, true);
        UT_PerfMonProfile* profile = profileLocked(id);
        if (!profile || !profile->isStarted())
            return;
        // A paused profile gave back its switch counts when it was paused, so they are lowered
        // here only if it is still active; doing it twice would take counts that belong to others.
        if (profile->isActive())
            stopRecording(profile);
        profile->stop();
        removeFrom(myRecordingProfiles, profile);
        myFinishedProfiles.append(profile);
    }
    notifyProfileListeners(1, id);
}

int32_t UT_Performance::deleteProfile(UT_PerfMonProfile* profile)
{
    // The caller holds the profiles lock as writer. started is read before stop() is called,
    // because it tells in which of the two lists the profile is; id is saved because the profile
    // is deleted.
    const int32_t id = profile->getId();
    const bool started = profile->isStarted();
    if (profile->isActive())
        stopRecording(profile);
    if (started)
        profile->stop();
    myProfiles.erase(id);
    removeFrom(started ? myRecordingProfiles : myFinishedProfiles, profile);
    delete profile;
    return id;
}

void UT_Performance::profileRemoved(int32_t id)
{
    notifyProfileListeners(2, id);
    int32_t expected = id;
    // Exchanges only if the removed profile was the active one, so a different active profile
    // chosen meanwhile by another thread is kept. Listeners then hear code 8 with -1, no active
    // profile.
    if (myActiveProfileId.compare_exchange_strong(expected, -1))
        notifyProfileListeners(8, -1);
}

void UT_Performance::removeProfileIf(int32_t id, bool startedOnly)
{
    {
        ReadLock profiles(myProfilesLock, true);
        UT_PerfMonProfile* profile = profileLocked(id);
        if (!profile || (startedOnly && !profile->isStarted()))
            return;
        deleteProfile(profile);
    }
    profileRemoved(id);
}

void UT_Performance::removeProfile(int32_t id) { removeProfileIf(id, false); }

void UT_Performance::cancelProfile(int32_t id) { removeProfileIf(id, true); }

void UT_Performance::pauseProfile(int32_t id)
{
    // Pausing keeps the profile started and in myRecordingProfiles; fileEvent() skips it while it
    // is not active. Neither pausing nor resuming notifies the listeners.
    ReadLock profiles(myProfilesLock, true);
    UT_PerfMonProfile* profile = profileLocked(id);
    if (profile && profile->isActive())
        stopRecording(profile);
}

void UT_Performance::resumeProfile(int32_t id)
{
    ReadLock profiles(myProfilesLock, true);
    UT_PerfMonProfile* profile = profileLocked(id);
    if (profile && profile->isStarted() && !profile->isRecording())
        startRecording(profile);
}

void UT_Performance::setProfileOptions(int32_t id, const UT_PerfMonRecordOptions& options)
{
    {
        ReadLock profiles(myProfilesLock, true);
        UT_PerfMonProfile* profile = profileLocked(id);
        if (!profile)
            return;
        // An active profile is taken out of the counts with its old options and put back with the
        // new ones. A paused one holds no counts, so its options can be set directly.
        if (profile->isActive())
        {
            stopRecording(profile);
            profile->setRecordOptions(options);
            startRecording(profile);
        }
        else
            profile->setRecordOptions(options);
    }
    notifyProfileListeners(6, id);
}

void UT_Performance::renameProfile(int32_t id, const char* title)
{
    {
        ReadLock profiles(myProfilesLock, true);
        UT_PerfMonProfile* profile = profileLocked(id);
        if (!profile)
            return;
        profile->setTitle(title);
    }
    notifyProfileListeners(3, id);
}

void UT_Performance::clearProfile(int32_t id)
{
    {
        ReadLock profiles(myProfilesLock, true);
        UT_PerfMonProfile* profile = profileLocked(id);
        if (!profile)
            return;
        profile->clearStats();
    }
    notifyProfileListeners(7, id);
}

int32_t UT_Performance::compareProfiles(int32_t idA, int32_t idB)
{
    int32_t id;
    {
        // Held as writer for the whole comparison: A and B can be neither removed nor filed
        // into while their trees are read.
        ReadLock profiles(myProfilesLock, true);
        UT_PerfMonProfile* a = profileLocked(idA);
        UT_PerfMonProfile* b = profileLocked(idB);
        if (!a || !b)
            return -1;
        id = newProfileId();
        const UT_PerfMonRecordOptions options;
        // The result is not added to myRecordingProfiles, so no event is filed into it, and it is
        // in no finished list until stopProfile() moves it there.
        auto* diff = new UT_PerfMonProfile(id, "", &options);
        myProfiles.emplace(id, diff);
        diff->start();
        startRecording(diff);
        diff->createDiff(*a, *b);
    }
    notifyProfileListeners(0, id);
    return id;
}

int32_t UT_Performance::loadProfile(const char* path, UT_StringArray& errors)
{
    int32_t id;
    {
        ReadLock profiles(myProfilesLock, true);
        errors.clear();
        id = newProfileId();
        UT_PerfMonRecordOptions options;
        // The default options have most switches on; a loaded profile starts with all of them off
        // before the file is read.
        for (int32_t k = 0; k < UT_PerfMonRecordOptions::SWITCH_COUNT; ++k)
            options.setValue(k, 0);
        auto profile = std::make_unique<UT_PerfMonProfile>(id, "", &options);
        if (!UT_PerfMonJSONHandle(path, profile.get()).load(errors))
            return -1;
        myFinishedProfiles.append(profile.get());
        myProfiles.emplace(id, profile.release());
    }
    notifyProfileListeners(4, id);
    return id;
}

void UT_Performance::setActiveProfile(int32_t id)
{
    if (id != -1)
    {
        ReadLock profiles(myProfilesLock, false);
        if (!profileLocked(id))
            id = -1;
    }
    // exchange() returns the old value, so listeners hear of real changes only, and -1 is stored
    // for an id that does not exist.
    if (myActiveProfileId.exchange(id) != id)
        notifyProfileListeners(8, id);
}

UT_PerfMonProfile* UT_Performance::findProfile(int32_t id)
{
    ReadLock profiles(myProfilesLock, false);
    return profileLocked(id);
}

int32_t UT_Performance::finishedProfileCount()
{
    ReadLock profiles(myProfilesLock, false);
    return static_cast<int32_t>(myFinishedProfiles.size());
}

UT_PerfMonProfile* UT_Performance::finishedProfile(int32_t index)
{
    ReadLock profiles(myProfilesLock, false);
    // The index is not checked; it must be below finishedProfileCount(), and the list can change
    // between the two calls.
    return myFinishedProfiles[index];
}

void UT_Performance::fileEvent(UT_PerfMonEvent* event)
{
    // Runs with the profiles and events locks held by endEvent(). Callbacks for code 5 therefore
    // run under both locks, unlike those for the other codes, and must not call methods that take
    // them.
    for (UT_PerfMonProfile* profile : myRecordingProfiles)
        if (profile->isActive() &&
            profile->recordOptions().admits(event->getCategory(), event->getStatType(),
                                            event->getObjectType()))
        {
            profile->addEvent(event);
            notifyProfileListeners(5, profile->getId());
        }
}

namespace
{
// A listener is identified by its data and callback together, so one function may be registered
// several times with different data.
template <typename List, typename Callback>
int32_t listenerIndex(const List& list, void* data, Callback callback)
{
    for (int64_t i = 0; i < list.size(); ++i)
        if (list[i]->data == data && list[i]->callback == callback)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

void UT_Performance::addProfileListener(void* data, void (*callback)(void*, int32_t, int32_t))
{
    ReadLock hold(myProfileListenersLock, true);
    if (listenerIndex(myProfileListeners, data, callback) < 0)
        myProfileListeners.append(new ut_PerfMonProfileListener{data, callback});
}

void UT_Performance::removeProfileListener(void* data, void (*callback)(void*, int32_t, int32_t))
{
    ReadLock hold(myProfileListenersLock, true);
    const int32_t i = listenerIndex(myProfileListeners, data, callback);
    if (i < 0)
        return;
    delete myProfileListeners[i];
    myProfileListeners.removeAt(i);
}

bool UT_Performance::hasProfileListener(void* data, void (*callback)(void*, int32_t, int32_t))
{
    return profileListenerIndex(data, callback) >= 0;
}

int32_t UT_Performance::profileListenerIndex(void* data,
                                             void (*callback)(void*, int32_t, int32_t))
{
    ReadLock hold(myProfileListenersLock, false);
    return listenerIndex(myProfileListeners, data, callback);
}

void UT_Performance::notifyProfileListeners(int32_t code, int32_t id)
{
    // A snapshot, so that no listener lock is held while the callbacks run.
    std::vector<ut_PerfMonProfileListener> listeners;
    {
        ReadLock hold(myProfileListenersLock, false);
        for (const ut_PerfMonProfileListener* listener : myProfileListeners)
            listeners.push_back(*listener);
    }
    // A consequence of the copy: a listener removed while a notification is under way may still be
    // called once, so its data must stay valid until then.
    for (const ut_PerfMonProfileListener& listener : listeners)
        listener.callback(listener.data, code, id);
}

void UT_Performance::addEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*),
                                      const UT_PerfMonRecordOptions& options)
{
    // Checked twice: here with a reader lock, and again under the writer lock in case another
    // thread added the pair in between. Returning in both cases keeps the switch counts raised
    // once per listener.
    if (hasEventListener(data, callback))
        return;
    {
        ReadLock hold(myEventListenersLock, true);
        if (listenerIndex(myEventListeners, data, callback) >= 0)
            return;
        myEventListeners.append(new ut_PerfMonEventListener{data, callback, options});
    }
    raiseSwitchCounts(options);
    startRemoteEventListener();
}

void UT_Performance::removeEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*))
{
    UT_PerfMonRecordOptions options;
    {
        ReadLock hold(myEventListenersLock, true);
        const int32_t i = listenerIndex(myEventListeners, data, callback);
        if (i < 0)
            return;
        // Copied out before the listener is deleted, to lower exactly the counts that it raised.
        options = myEventListeners[i]->options;
        delete myEventListeners[i];
        myEventListeners.removeAt(i);
    }
    lowerSwitchCounts(options);
}

void UT_Performance::setEventListenerOptions(void* data,
                                             void (*callback)(void*, UT_PerfMonEvent*),
                                             const UT_PerfMonRecordOptions& options)
{
    ReadLock hold(myEventListenersLock, true);
    const int32_t i = listenerIndex(myEventListeners, data, callback);
    if (i < 0)
        return;
    // Lowered with the old options and raised with the new ones under one lock, so two threads
    // changing the same listener cannot mix up their counts.
    lowerSwitchCounts(myEventListeners[i]->options);
    myEventListeners[i]->options = options;
    raiseSwitchCounts(options);
}

bool UT_Performance::hasEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*))
{
    return eventListenerIndex(data, callback) >= 0;
}

int32_t UT_Performance::eventListenerIndex(void* data, void (*callback)(void*, UT_PerfMonEvent*))
{
    ReadLock hold(myEventListenersLock, false);
    return listenerIndex(myEventListeners, data, callback);
}

// --- Remote events ---------------------------------------------------------------------------------

/// A connection and the thread that reads it.
struct UT_Performance::RemoteReader
{
    std::unique_ptr<UT_NetSocket> connection;
    std::thread thread;
    // Set by the reader as its last act, after closing the connection; reapRemoteReaders() joins
    // and deletes the reader afterwards.
    std::atomic<bool> done{false};
};

namespace
{
/// Reads a blocking connection through a buffer, so that small fields cost no system call.
class SocketSource final : public UT_PerfMonRemoteSource
{
public:
    explicit SocketSource(int handle) : myHandle(handle) {}

    bool readExact(void* bytes, size_t size) override
    {
        // Asking for 8 bytes with 3 left in the buffer copies the 3, refills and copies 5 more.
        // False means the stream ended before size bytes came, possibly after part of them was
        // written to bytes.
        auto* out = static_cast<unsigned char*>(bytes);
        while (size > 0)
        {
            if (myStart == myEnd && !fill())
                return false;
            const size_t n = std::min(size, myEnd - myStart);
            std::memcpy(out, myBuffer + myStart, n);
            myStart += n;
            out += n;
            size -= n;
        }
        return true;
    }

private:
    bool fill()
    {
        // Called with an empty buffer, which it overwrites from the start. recv() returns whatever
        // has arrived, up to the buffer size; an interrupted call is repeated.
        for (;;)
        {
            const ssize_t got = ::recv(myHandle, myBuffer, sizeof myBuffer, 0);
            if (got > 0)
            {
                myStart = 0;
                myEnd = size_t(got);
                return true;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return false; // closed by the peer or shut down by the recorder, or an error
        }
    }

    int myHandle;
    unsigned char myBuffer[16384];
    // Unread bytes lie from myStart up to but not including myEnd; equal values mean an empty
    // buffer.
    size_t myStart = 0;
    size_t myEnd = 0;
};

/// A descriptor held in reserve: a listener out of descriptors gives it up for a moment to
/// accept the pending connection and close it, instead of leaving it to wake every poll.
int utOpenSpareHandle()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

/// Closes each of the handles that is open and marks it closed (-1).
void utCloseHandles(std::initializer_list<int*> handles)
{
    for (int* handle : handles)
        if (*handle >= 0)
        {
            ::close(*handle);
            *handle = -1;
        }
}
} // namespace

void UT_Performance::startRemoteEventListener()
{
    // Runs at each start of a recording and does its work once: a joinable thread means the
    // listener exists, even if that thread has already ended for want of a socket.
    std::lock_guard<std::mutex> hold(myListenerLock);
    if (myListenerThread.joinable())
        return;
    myListenSocket = UT_NetSocket::newListenSocket(0, false, false);
    // The wake-up handle and the spare descriptor are taken here, before the thread exists and
    // so before anyone can hear that it started: a program that uses up its descriptors right
    // after the start leaves nothing for the thread to take later. A listener without its
    // wake-up handle could never be stopped, so its socket is closed and the thread ends at once.
    if (myListenSocket->isValid())
    {
        myListenerWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (myListenerWake < 0)
            myListenSocket->close();
        else
            myListenerSpare = utOpenSpareHandle();
    }
    // Reset before the thread is created. The thread sets it under myListenerLock, which is held
    // here until this method returns, so its signal cannot be overwritten.
    myListenerStarted = false;
    try
    {
        myListenerThread = std::thread([this] { acceptRemoteConnections(); });
    }
    catch (const std::system_error&)
    {
        // The system refused the thread: the listener stays closed, as one whose socket failed,
        // and the recording goes on without it.
        if (myListenSocket->isValid())
            myListenSocket->close();
        utCloseHandles({&myListenerWake, &myListenerSpare});
    }
}

int32_t UT_Performance::remoteEventPort()
{
    std::lock_guard<std::mutex> hold(myListenerLock);
    return myListenSocket && myListenSocket->isValid() ? myListenSocket->port() : 0;
}

void UT_Performance::waitForListenerStart()
{
    std::unique_lock<std::mutex> hold(myListenerLock);
    if (myListenerThread.joinable())
        myListenerStartedCondition.wait(hold, [this] { return myListenerStarted; });
}

void UT_Performance::stopRemoteEventListener()
{
    std::thread listener;
    {
        std::unique_lock<std::mutex> hold(myListenerLock);
        if (myListenerThread.joinable())
        {
            // The thread must have read the socket and the wake-up handle before they are taken
            // apart, and it does so in the same locked stretch in which it sets the flag.
            myListenerStartedCondition.wait(hold, [this] { return myListenerStarted; });
            // Without its wake-up handle the thread never polled: it has ended by itself.
            const uint64_t one = 1;
            // The written value stays readable in the eventfd, so a thread that is not polling yet
            // still sees the request at its next poll.
            if (myListenerWake >= 0)
            {
                [[maybe_unused]] ssize_t written = ::write(myListenerWake, &one, sizeof one);
            }
            // Moved out so that it can be joined without the lock, and so that joinable() turns
            // false and a later recording can start a new listener.
            listener = std::move(myListenerThread);
        }
    }
    if (listener.joinable())
        listener.join();
    // The joined thread can add no more readers, so this collects what it left. The socket is
    // destroyed later still, since the listener thread uses it without the lock.
    reapRemoteReaders(true);
    std::lock_guard<std::mutex> hold(myListenerLock);
    if (myListenSocket)
    {
        if (myListenSocket->isValid())
            myListenSocket->close();
        myListenSocket.reset();
    }
    myListenerStarted = false;
    utCloseHandles({&myListenerWake, &myListenerSpare});
}

namespace
{
/// How long the listener waits before it tries again when the system has no descriptor or
/// memory left for a pending connection (the connection would wake its poll at once).
constexpr int theRefusedAcceptPauseMs = 100;

/// After a failed accept (errno err): true when the listener may poll again at once, false
/// when the system is out of descriptors or memory and the connection is still pending.
bool utDropUnacceptedConnection(int listenHandle, int err, int& spare)
{
    if (err != EMFILE && err != ENFILE && err != ENOBUFS && err != ENOMEM)
        return true; // that connection alone failed (reset before it was accepted, say)
    if (err == ENOBUFS || err == ENOMEM || spare < 0)
        return false;
    ::close(spare);
    const int handle = ::accept4(listenHandle, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0)
    {
        spare = utOpenSpareHandle();
        return false;
    }
    // The connection is ended and its descriptor kept as the next spare: closing it and opening
    // another would leave the slot free for a moment, for any thread of the program to take.
    ::shutdown(handle, SHUT_RDWR);
    spare = handle;
    return true;
}

/// Waits up to timeoutMs for the stop request on wake; true when it came. Signals do not
/// shorten the pause, which would leave the pending connection to wake the listener at once.
bool utWaitForStop(int wake, int timeoutMs)
{
    pollfd polled = {wake, POLLIN, 0};
    return UTpollRestarting(&polled, 1, timeoutMs) > 0 && polled.revents;
}
} // namespace

void UT_Performance::acceptRemoteConnections()
{
    // Body of the listener thread. It reports its start first, even when it has no valid socket
    // and returns at once, because stopRemoteEventListener() and waitForListenerStart() wait for
    // that report.
    int listenHandle;
    int wake;
    int spare;
    {
        std::lock_guard<std::mutex> hold(myListenerLock);
        myListenerStarted = true;
        myListenerStartedCondition.notify_all();
        if (!myListenSocket || !myListenSocket->isValid() || myListenerWake < 0)
            return;
        listenHandle = myListenSocket->handle();
        wake = myListenerWake;
        // Held from here on by this thread, which gives it up and takes it again as it must.
        spare = std::exchange(myListenerSpare, -1);
    }
    for (;;)
    {
        pollfd polled[2] = {{listenHandle, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(polled, 2, -1) <= 0)
            continue;
        // The stop request is tested before the socket, so pending connections cannot delay it.
        if (polled[1].revents)
            break;
        if (!(polled[0].revents & POLLIN))
            continue;
        int32_t status = 0;
        std::unique_ptr<UT_NetSocket> connection = myListenSocket->accept(true, status);
        if (!connection)
        {
            // accept leaves errno as its system call set it.
            const int err = errno;
            if (status == UT_NET_SOCKET_WOULD_BLOCK ||
                utDropUnacceptedConnection(listenHandle, err, spare))
                continue;
            // The pause waits on the wake-up handle, so a stop request ends it early.
            if (utWaitForStop(wake, theRefusedAcceptPauseMs))
                break;
            if (spare < 0)
                spare = utOpenSpareHandle();
            continue;
        }
        if (!connection->isValid() || !connection->isConnected())
            continue;
        // Finished readers are removed first, so they do not count against theMaxRemoteReaders for
        // the new connection.
        reapRemoteReaders(false);
        startRemoteReader(std::move(connection));
    }
    if (spare >= 0)
        ::close(spare);
}

void UT_Performance::startRemoteReader(std::unique_ptr<UT_NetSocket> connection)
{
    // A connection that gets no reader is closed as it goes out of scope here.
    std::lock_guard<std::mutex> hold(myReadersLock);
    if (myReaders.size() >= size_t(theMaxRemoteReaders))
        return;
    try
    {
        auto reader = std::make_unique<RemoteReader>();
        reader->connection = std::move(connection);
        std::list<RemoteReader*> entry{reader.get()}; // allocated before the thread runs
        RemoteReader* started = reader.get();
        reader->thread = std::thread([this, started] { readRemoteEvents(started); });
        // splice() moves the ready-made list node without allocating, so no failure can come
        // between the start of the thread and its entry in myReaders. From then on the list holds
        // the reader, and the unique pointer lets go of it.
        myReaders.splice(myReaders.end(), entry);
        reader.release();
    }
    catch (const std::exception&)
    {
        // The system has no thread or no memory for another reader: only this connection
        // is lost, and the listener goes on.
    }
}

void UT_Performance::reapRemoteReaders(bool all)
{
    // Readers are moved to a local list under the lock and joined without it, because a reader
    // takes the same lock to close its connection and would otherwise never end. With all set,
    // running readers are told to stop; without it, just the finished ones are collected.
    std::list<RemoteReader*> finished;
    {
        std::lock_guard<std::mutex> hold(myReadersLock);
        for (auto it = myReaders.begin(); it != myReaders.end();)
        {
            RemoteReader* reader = *it;
            const bool done = reader->done.load(std::memory_order_acquire);
            if (all || done)
            {
                // Wakes a reader blocked in its read; it then ends by itself.
                if (!done)
                    ::shutdown(reader->connection->handle(), SHUT_RDWR);
                finished.push_back(reader);
                it = myReaders.erase(it);
            }
            else
                ++it;
        }
    }
    for (RemoteReader* reader : finished)
    {
        reader->thread.join();
        delete reader;
    }
}

void UT_Performance::readRemoteEvents(RemoteReader* reader)
{
    ::pthread_setname_np(::pthread_self(), "perf reader");
    // Body of a reader thread: files one event per record until UTperfMonReadRemoteRecord()
    // returns false. Shutting the connection down makes the source's reads fail, which is how
    // reapRemoteReaders() ends this loop.
    SocketSource source(reader->connection->handle());
    UT_PerfMonRemoteRecord record;
    while (UTperfMonReadRemoteRecord(source, record))
        fileRemoteEvent(record.statType.c_str(), record.category.c_str(), record.frame,
                        record.eventName.c_str(), record.objectType.c_str(), record.value);
    // Closed under the readers' lock, so a stop never shuts down a handle already reused.
    std::lock_guard<std::mutex> hold(myReadersLock);
    reader->connection->close();
    reader->done.store(true, std::memory_order_release);
}

void UT_Performance::fileRemoteEvent(const char* statType, const char* category, int32_t frame,
                                     const char* eventName, const char* objectType, double value)
{
    // Remote records are taken for category Render alone; others, including names that the table
    // does not know, are dropped. An unknown object type counts as not a node, and an unknown
    // statistic type as timed.
    if (UTperfMonCategoryFromName(category) != UT_PERFMON_CATEGORY_RENDER)
        return;
    const bool isNode = UTperfMonObjectTypeFromName(objectType) == UT_PERFMON_OBJECT_NODES;
    if (UTperfMonStatTypeFromName(statType) == UT_PERFMON_STAT_MEMORY)
        recordRenderMemory(eventName, isNode, frame, value);
    else if (switchCount(UT_PerfMonRecordOptions::RENDER) > 0)
        recordRenderTime(eventName, isNode, frame, value);
}

int32_t UT_Performance::remoteConnectionCount()
{
    std::lock_guard<std::mutex> hold(myReadersLock);
    // Readers that have ended but are not reaped yet stay in the list, so the size of the list
    // would count too many.
    int32_t live = 0;
    for (const RemoteReader* reader : myReaders)
        live += !reader->done.load(std::memory_order_acquire);
    return live;
}

// --- Frames ----------------------------------------------------------------------------------------

void UT_Performance::addFrameValue(double value, bool memory)
{
    if (memory)
    {
        myFrameMemoryTotal += value;
        ++myFrameMemoryCount;
    }
    else
    {
        myFrameTimeTotal += value;
        ++myFrameTimeCount;
    }
}

void UT_Performance::resetFrameValues()
{
    myFrameTimeTotal = myFrameMemoryTotal = 0;
    myFrameTimeCount = myFrameMemoryCount = 0;
}

// --- Colour ramps ----------------------------------------------------------------------------------

void UT_Performance::resetDefaultColorRamp()
{
    // Changes the default alone; the current ramp takes it over at the next clear().
    myDefaultColorRamp.removeAllKeys();
    insertDefaultKeys(myDefaultColorRamp);
}

void UT_Performance::colorForValue(double value, UT_Color& result) const
{
    float rgba[4];
    myColorRamp.lookupColor(value, rgba, 1);
    result.assignRGB(rgba[0], rgba[1], rgba[2]);
}

void UT_Performance::colorRampText(UT_MutableString& result) const
{
    // Read back by setColorRampFromText: the C locale's numbers, whatever the global locale.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Six numbers per key, each followed by a blank: position, red, green, blue, alpha and basis.
    // setColorRampFromText() reads them in this order, so the two must change together.
    for (int i = 0; i < myColorRamp.keyCount(); ++i)
    {
        const UT_SplineRampKey* key = myColorRamp.keyAt(i);
        text << key->position << ' ' << key->r << ' ' << key->g << ' ' << key->b << ' '
             << key->a << ' ' << key->basis << ' ';
    }
    result = text.str();
}

void UT_Performance::setColorRampFromText(const char* text)
{
    if (isEmpty(text))
        return;
    // A null or empty text has returned above with the ramp unchanged. For any other text the old
    // keys go before parsing begins, so the ramp ends up with the keys of the text and no others.
    while (myColorRamp.keyCount() > 0)
        myColorRamp.removeKey(0);
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float key[5];
    int32_t basis;
    // Reading stops at the first group that is incomplete or not numeric: a text of 8 numbers
    // gives one key, and the last two are ignored.
    while (in >> key[0] >> key[1] >> key[2] >> key[3] >> key[4] >> basis)
        myColorRamp.insertKey(double(key[0]), &key[1], basis);
}

/// UT_Performance: the process-wide performance-monitor recorder, and the thread-task hooks
/// through which the thread and job code asks it, for every job, whether thread tasks are
/// recorded.
///
///     UT_Performance* perf = UTperformanceInstance(true);     // built on first use
///     int id = perf->startTimeEvent();                         // -1 unless something records
///     ...
///     double self = perf->endEvent(id, true);
///
/// The recorder owns every live event, the profiles and the listeners, the per-thread event
/// stacks that give new events their parents, and thirteen switch counts: entry k counts the
/// active recorders (recording profiles and event listeners) whose switch k is on. Every entry
/// point tests its count first, so with nothing recording it costs an atomic load or two.
///
/// Events nest along the chain of task records (UT_ThreadTaskRecord): a new event becomes a
/// child of the newest event that accepts children on the stack of the calling thread's
/// current record, or of its parent record, and so on; a job inherits the innermost timed
/// event of the task that started it. Each event is removed from the stack it was pushed on
/// when it stops, and a record's stacks go when the record ends, so no stack outlives its
/// record and no stack keeps a stopped event.
///
/// A host may install a subclass (UTreplacePerformance) that overrides the hooks: the thread
/// task events, whether an object is recorded, the current frame and the cook and solve
/// objects with their names. With the default hooks cook and solve events are never created.
///
/// Locks, in the order they are taken: profilesLock, eventsLock, a thread's stack lock,
/// eventListenersLock. Listener callbacks run while they are held and must not call recorder
/// operations that take them.
#pragma once

#include "UT_Array.h"
#include "UT_PerThreadTable.h"
#include "UT_PerfMonTypes.h"
#include "UT_SplineRamp.h"

#include <tbb/spin_rw_mutex.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class UT_Color;
class UT_MutableString;
class UT_NetSocket;
class UT_PerfMonEvent;
class UT_PerfMonProfile;
class UT_StringArray;
class UT_TextBuffer;
struct UT_ThreadTaskRecord;

/// A profile listener: callback(data, code, profile id).
struct ut_PerfMonProfileListener
{
    void* data;
    void (*callback)(void* data, int32_t code, int32_t profileId);
};

/// An event listener: callback(data, event) for every stopped event its options admit.
struct ut_PerfMonEventListener
{
    void* data;
    void (*callback)(void* data, UT_PerfMonEvent* event);
    UT_PerfMonRecordOptions options;
};

class alignas(64) UT_Performance
{
public:
    UT_Performance();
    virtual ~UT_Performance();

    UT_Performance(const UT_Performance&) = delete;
    UT_Performance& operator=(const UT_Performance&) = delete;

    // --- Hooks -------------------------------------------------------------------------------------

    /// Gives a job the innermost timed event of its record chain: the event is pushed on the
    /// record's own stack and opens a task interval for it. Its id, or -1 when thread tasks are
    /// not recorded or the newest event found is not timed.
    virtual int32_t startThreadTaskEvent(UT_ThreadTaskRecord* record);
    /// Closes the task interval of the job's event and drops the record's stacks.
    virtual void stopThreadTaskEvent(UT_ThreadTaskRecord* record, int32_t eventId);
    virtual bool isObjectRecordable(void* object);
    /// The icon for a statistics node created without one; null by default.
    virtual const char* nullHook(void* statsNode);
    /// The frame stamped on events that are not given one; -1 by default.
    virtual int32_t currentFrame();
    virtual void* findCookObject(int32_t objectId, int32_t subId);
    virtual void* findSolveObject(void* handle, int32_t subId);
    /// The name hooks write into the buffer; by default they empty it (unless it is locked).
    virtual void cookObjectName(void* object, int32_t subId, UT_TextBuffer& name);
    virtual void solveObjectName(void* handle, void* object, int32_t subId, UT_TextBuffer& name);
    virtual void cookObjectDetail(void* object, UT_TextBuffer& detail);

    // --- Switches ----------------------------------------------------------------------------------

    /// A recorder with these options starts or stops: recorderCount and the count of every
    /// switch that is on go up or down by one.
    void raiseSwitchCounts(const UT_PerfMonRecordOptions& options);
    void lowerSwitchCounts(const UT_PerfMonRecordOptions& options);
    int32_t recorderCount() const { return myRecorderCount.load(std::memory_order_acquire); }
    int32_t switchCount(int32_t k) const
    {
        return mySwitchCounts[k].load(std::memory_order_acquire);
    }
    /// Whether thread tasks are recorded: the one load every job pays.
    bool recordingThreadTasks() const
    {
        return mySwitchCounts[UT_PerfMonRecordOptions::THREAD_TASKS].load(
                   std::memory_order_acquire) > 0;
    }
    void setForcedRecording(bool on) { myForcedRecording.store(on, std::memory_order_release); }
    bool forcedRecording() const { return myForcedRecording.load(std::memory_order_acquire); }

    // --- Creating events ---------------------------------------------------------------------------
    // Each returns the new event's id, or -1 when it created none. Paths and sub-names make
    // the object path of UTperfMonObjectPath. Frames given as doubles are truncated.

    /// Creates, links, enters and starts an event; -1 while no recorder is active and
    /// recording is not forced. A null frame takes currentFrame().
    int32_t createEvent(const char* label, const char* objectPath, bool acceptsChildren,
                        int32_t category, int32_t statType, int32_t objectType, const char* icon,
                        const int32_t* frame, const char* detail);

    int32_t startCookEvent(int32_t objectId, int32_t subId);
    int32_t startCookMemoryEvent(int32_t objectId, int32_t subId);
    int32_t startCookEventOfType(int32_t statType, int32_t objectId, int32_t subId);
    int32_t startSolveEvent(void* handle, int32_t subId);
    int32_t startSolveMemoryEvent(void* handle, int32_t subId);
    int32_t startSolveEventOfType(int32_t statType, void* handle, int32_t subId);
    int32_t startTovikCookEvent(const char* path, const char* subName);
    int32_t startTovikCookEventOfType(int32_t statType, const char* path, const char* subName);
    int32_t startDrawEvent(const char* path, const char* subName, bool gpu);
    int32_t startDrawEventOfType(int32_t statType, const char* path, const char* subName,
                                 bool gpu);
    int32_t startViewerDrawEvent(const char* path, const char* subName, bool is2D, bool gpu);
    int32_t startViewerDrawEventOfType(int32_t statType, const char* path, const char* subName,
                                       bool is2D, bool gpu);
    int32_t startDrawMemoryEvent(const char* path, const char* subName);
    int32_t startViewerDrawMemoryEvent(const char* path, const char* subName, bool is2D);
    int32_t startPaneDrawMemoryEvent(const char* path, const char* subName);
    int32_t startNodeMemoryEvent(const char* path, const char* subName);
    int32_t startUnnamedMemoryEvent();
    int32_t startGeneralMemoryEvent(const char* name, bool acceptsChildren);
    int32_t startGeneralEvent(const char* label, const char* name, bool acceptsChildren);
    int32_t startTimeEvent();
    int32_t startPaneTimeEvent(const char* path, const char* subName);
    int32_t startScriptEvent(const char* name, int32_t language, bool acceptsChildren);
    int32_t startScriptEventOfType(int32_t statType, const char* name, int32_t language,
                                   bool acceptsChildren);
    int32_t startScriptMemoryEvent(const char* name, int32_t language, bool acceptsChildren);
    int32_t startRenderEvent(const char* name, const char* text, bool isNode, int32_t frame,
                             const char* extra);
    int32_t startRenderMemoryEvent(const char* name, const char* text, bool isNode,
                                   int32_t frame, const char* extra);
    int32_t createRenderEvent(int32_t statType, const char* name, const char* text, bool isNode,
                              int32_t frame, const char* extra);
    /// Posts "   Start Frame %4d:" to the event listeners, then creates the frame's event.
    int32_t startFrameEvent(double frame);
    int32_t startFrameMemoryEvent(double frame);

    /// Create an event as the matching starter does and give it the value instead of
    /// measuring it; the event is then stopped and filed.
    void recordCookTime(int32_t objectId, double milliseconds, int32_t subId);
    void recordTovikCookTime(const char* path, double milliseconds, const char* subName);
    void recordDrawTime(const char* path, const char* subName, double milliseconds, bool gpu);
    void recordViewerDrawTime(const char* path, const char* subName, bool is2D,
                              double milliseconds, bool gpu);
    void recordRenderTime(const char* name, bool isNode, int32_t frame, double milliseconds);
    void recordRenderMemory(const char* name, bool isNode, int32_t frame, double value);

    /// Offers a message event (category General, the text as detail) to the event listeners;
    /// it reaches no profile.
    void addErrorEvent(const char* text);

    // --- Stopping and other operations on events -------------------------------------------------

    /// Stops the event: its running children first, then the event, which is filed into every
    /// active profile that admits it and offered to the event listeners, then freed. Its self
    /// value when wantValue is set, else 0; 0 for an id that is not live.
    double endEvent(int32_t id, bool wantValue);
    /// endEvent without the locks, which the caller holds (profilesLock, eventsLock).
    double finishEvent(int32_t id, bool wantValue);
    /// Refreshes the cook event's object path and ends it; cancels it when the host no longer
    /// knows the object.
    double stopCookEvent(int32_t eventId, int32_t objectId, int32_t subId);
    /// Removes a running event (and its running children) without filing it.
    void cancelEvent(int32_t id);
    void setEventDetail(int32_t id, const char* text);
    UT_PerfMonEvent* findEvent(int32_t id);
    /// The live event when it is timed, else null.
    UT_PerfMonEvent* findTimedEvent(int32_t id);
    /// The number of live events.
    int64_t eventCount();

    // --- Profiles and listeners ---------------------------------------------------------------------
    //
    // Profile listeners get (code, profile id): 0 started or compared, 1 stopped, 2 removed,
    // 3 renamed, 4 loaded, 5 took an event, 6 options set, 7 cleared, 8 active profile changed
    // (the new id, -1 for none). Codes are sent with no profile lock held, except 5.

    /// A new profile that records from now on; its id.
    int32_t startProfile(const char* title, const UT_PerfMonRecordOptions& options);
    /// Stops a started profile; it stays findable.
    void stopProfile(int32_t id);
    void removeProfile(int32_t id);
    /// Removes the profile only while it is started.
    void cancelProfile(int32_t id);
    void pauseProfile(int32_t id);
    /// Records again with a started, paused profile; anything else is left alone.
    void resumeProfile(int32_t id);
    void setProfileOptions(int32_t id, const UT_PerfMonRecordOptions& options);
    void renameProfile(int32_t id, const char* title);
    void clearProfile(int32_t id);
    /// A new comparison profile of A and B, or -1 when either is missing. Both are held under
    /// the profile lock for the whole comparison, so neither can be removed or take an event
    /// meanwhile.
    int32_t compareProfiles(int32_t idA, int32_t idB);
    /// Reads a saved profile; its id, or -1 with the reader's messages in errors.
    int32_t loadProfile(const char* path, UT_StringArray& errors);
    void setActiveProfile(int32_t id);
    UT_PerfMonProfile* findProfile(int32_t id);
    int32_t finishedProfileCount();
    /// The index must lie in 0 .. finishedProfileCount()-1.
    UT_PerfMonProfile* finishedProfile(int32_t index);
    /// Files a stopped event into every active recording profile that admits it (code 5 for
    /// each); the caller holds profilesLock.
    void fileEvent(UT_PerfMonEvent* event);

    void addProfileListener(void* data, void (*callback)(void*, int32_t, int32_t));
    void removeProfileListener(void* data, void (*callback)(void*, int32_t, int32_t));
    bool hasProfileListener(void* data, void (*callback)(void*, int32_t, int32_t));
    int32_t profileListenerIndex(void* data, void (*callback)(void*, int32_t, int32_t));
    void notifyProfileListeners(int32_t code, int32_t id);
    /// An event listener counts as a recorder with its options while it is registered.
    void addEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*),
                          const UT_PerfMonRecordOptions& options);
    void removeEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*));
    void setEventListenerOptions(void* data, void (*callback)(void*, UT_PerfMonEvent*),
                                 const UT_PerfMonRecordOptions& options);
    bool hasEventListener(void* data, void (*callback)(void*, UT_PerfMonEvent*));
    int32_t eventListenerIndex(void* data, void (*callback)(void*, UT_PerfMonEvent*));

    // --- Remote events -------------------------------------------------------------------------------
    //
    // Other processes send render timings and memory values over TCP (UT_PerfMonRemoteEvents.h
    // has the record layout). The listener opens with the first recorder on a port the system
    // chooses, on every address: it trusts its network. Each connection gets a reader thread
    // (named "perf reader"), at most theMaxRemoteReaders at once; a connection beyond them, or
    // one the system refuses a thread or a descriptor for, is closed and the listener goes on.
    // Stopping wakes the listener's poll and joins it, and shuts every connection down and joins
    // its reader, so no reader outlives its recorder. The socket, the wake-up handle and a spare
    // descriptor are all taken by the start itself; a listener the system gives no wake-up handle
    // stays closed (port 0), and one that got no spare takes one once descriptors are free again.

    /// The most connections read at once.
    static constexpr int32_t theMaxRemoteReaders = 64;

    /// Opens the listener once (until it is stopped).
    void startRemoteEventListener();
    /// The listening port, 0 when there is no listener.
    int32_t remoteEventPort();
    /// Closes the listener and every connection, and joins their threads.
    void stopRemoteEventListener();
    /// Waits until a started listener thread runs.
    void waitForListenerStart();
    /// Records one received record (only category "Render" is recorded).
    void fileRemoteEvent(const char* statType, const char* category, int32_t frame,
                         const char* eventName, const char* objectType, double value);
    /// The number of connections whose readers still run.
    int32_t remoteConnectionCount();

    // --- Frames --------------------------------------------------------------------------------------

    void addFrameValue(double value, bool memory);
    void resetFrameValues();
    double frameTimeTotal() const { return myFrameTimeTotal; }
    double frameMemoryTotal() const { return myFrameMemoryTotal; }
    int32_t frameTimeCount() const { return myFrameTimeCount; }
    int32_t frameMemoryCount() const { return myFrameMemoryCount; }

    int32_t newEventId() { return myNextEventId.fetch_add(1, std::memory_order_relaxed); }
    int32_t newProfileId() { return myNextProfileId.fetch_add(1, std::memory_order_relaxed); }
    int32_t activeProfileId() const { return myActiveProfileId; }

    // --- Task stacks -------------------------------------------------------------------------------

    /// Gives a new event its parent and pushes it on the stack of the calling thread's current
    /// record (a thread without one gets a root record); returns that record.
    UT_ThreadTaskRecord* linkNewEvent(UT_PerfMonEvent* event);
    /// The newest event of the first non-empty stack along the record chain, or with
    /// nestingOnly the newest that accepts children; null when none.
    UT_PerfMonEvent* findEnclosingEvent(UT_ThreadTaskRecord* record, bool memory,
                                        bool nestingOnly);
    /// Pushes the event on the record's stack (in the table of the event's stat type), making
    /// the stack; the caller holds the write lock of the record's thread.
    void pushTaskEvent(UT_ThreadTaskRecord* record, UT_PerfMonEvent* event);
    /// Removes the first occurrence of the event from the stack of the record, which runs on
    /// threadIndex (the record itself is not read, so it may have ended); an emptied stack is
    /// freed. The caller holds that thread's write lock.
    void removeTaskEvent(const UT_ThreadTaskRecord* record, int32_t threadIndex,
                         UT_PerfMonEvent* event);
    /// The record's stack in the chosen table, made when missing; the caller holds the write
    /// lock of the record's thread.
    UT_Array<UT_PerfMonEvent*>& taskStackFor(const UT_ThreadTaskRecord* record, bool memory);
    /// The record's stack in the chosen table, or null; the caller holds a lock of its thread.
    UT_Array<UT_PerfMonEvent*>* findTaskStack(const UT_ThreadTaskRecord* record, bool memory);
    /// The stack lock of a thread (0: the calling thread).
    tbb::spin_rw_mutex& taskStackLock(bool memory, int32_t threadIndex);
    /// Frees both stacks of a record that ends (under its thread's write locks).
    void dropTaskStacks(const UT_ThreadTaskRecord* record);

    /// Empties the recorder: ids, counts, events, profiles, listeners, stacks; the colour ramp
    /// is reset to the default one. The frame totals stay.
    void clear();
    void clearTaskStacks();

    // --- Colour ramps --------------------------------------------------------------------------------

    UT_SplineRamp& colorRampRef() { return myColorRamp; }
    UT_SplineRamp& defaultColorRampRef() { return myDefaultColorRamp; }
    void setColorRamp(const UT_SplineRamp& ramp) { myColorRamp = ramp; }
    /// The default ramp's keys become the three default keys again.
    void resetDefaultColorRamp();
    /// The colour ramp's colour at the (wrapped) value, as RGB.
    void colorForValue(double value, UT_Color& result) const;
    /// Six values per key, each followed by one space: position, r, g, b, a and the basis.
    void colorRampText(UT_MutableString& result) const;
    /// Reads keys written by colorRampText; an empty text keeps the ramp, an incomplete last
    /// key is dropped.
    void setColorRampFromText(const char* text);

private:
    using Stack = UT_Array<UT_PerfMonEvent*>;
    using StackMap = std::unordered_map<const UT_ThreadTaskRecord*, Stack*>;
    using StackTable = UT_PerThreadTable<StackMap*>;
    using LockTable = UT_PerThreadTable<tbb::spin_rw_mutex>;

    /// A live event and the record (with its thread) whose stack it was pushed on.
    struct LiveEvent
    {
        UT_PerfMonEvent* event;
        const UT_ThreadTaskRecord* home;
        int32_t homeThread;
    };

    struct RemoteReader;
    void acceptRemoteConnections();
    void startRemoteReader(std::unique_ptr<UT_NetSocket> connection);
    void readRemoteEvents(RemoteReader* reader);
    void reapRemoteReaders(bool all);
    int32_t deleteProfile(UT_PerfMonProfile* profile);
    void startRecording(UT_PerfMonProfile* profile);
    void stopRecording(UT_PerfMonProfile* profile);
    void profileRemoved(int32_t id);
    void removeProfileIf(int32_t id, bool startedOnly);
    UT_PerfMonProfile* profileLocked(int32_t id) const;
    int32_t eventFor(int32_t statType, const char* timedLabel, int32_t timedCategory,
                     const char* path, const char* subName, bool acceptsChildren,
                     int32_t objectType, const char* icon, const int32_t* frame,
                     const char* detail);
    void recordValue(int32_t id, double value, bool timedOnly);
    void removeFromHome(const LiveEvent& live);
    void cancelLocked(int32_t id);
    void destroyEvent(int32_t id, UT_PerfMonEvent* event);
    bool cookOrForced() const;
    StackTable& stacks(bool memory) { return memory ? myMemoryTaskStacks : myTaskStacks; }
    LockTable& locks(bool memory) { return memory ? myMemoryTaskStackLocks : myTaskStackLocks; }

    std::atomic<int32_t> myActiveProfileId{-1};
    std::atomic<bool> myForcedRecording{false};
    UT_SplineRamp myColorRamp;
    UT_SplineRamp myDefaultColorRamp;
    std::atomic<int32_t> myNextEventId{0};
    std::unordered_map<int32_t, LiveEvent> myEvents;
    std::atomic<int32_t> myNextProfileId{0};
    std::unordered_map<int32_t, UT_PerfMonProfile*> myProfiles;
    UT_Array<UT_PerfMonProfile*> myRecordingProfiles;
    UT_Array<UT_PerfMonProfile*> myFinishedProfiles;
    tbb::spin_rw_mutex myEventsLock;
    tbb::spin_rw_mutex myProfilesLock;
    tbb::spin_rw_mutex myProfileListenersLock;
    tbb::spin_rw_mutex myEventListenersLock;
    /// Guards the parent and child lists while events are linked from several threads.
    std::mutex myLinkLock;
    StackTable myTaskStacks;
    LockTable myTaskStackLocks;
    StackTable myMemoryTaskStacks;
    LockTable myMemoryTaskStackLocks;
    UT_Array<ut_PerfMonProfileListener*> myProfileListeners;
    UT_Array<ut_PerfMonEventListener*> myEventListeners;
    std::atomic<int32_t> myRecorderCount{0};
    std::atomic<int32_t> mySwitchCounts[UT_PerfMonRecordOptions::SWITCH_COUNT] = {};
    double myFrameTimeTotal = 0;
    double myFrameMemoryTotal = 0;
    int32_t myFrameTimeCount = 0;
    int32_t myFrameMemoryCount = 0;

    std::unique_ptr<UT_NetSocket> myListenSocket;
    std::thread myListenerThread;
    bool myListenerStarted = false;
    std::mutex myListenerLock;
    std::condition_variable myListenerStartedCondition;
    /// Wakes the listener's poll when it is to stop.
    int myListenerWake = -1;
    /// The descriptor the listener gives up to accept and close a connection when the process
    /// has none left; opened with the socket, taken over by the thread while it runs.
    int myListenerSpare = -1;
    std::mutex myReadersLock;
    std::list<RemoteReader*> myReaders;
};

/// The recorder; with create set it is built on first use, else null until one exists.
UT_Performance* UTperformanceInstance(bool create);
/// Installs another recorder (or none), deleting the one installed before unless it is the
/// same. After a replacement with null the next creating call builds a fresh recorder.
void UTreplacePerformance(UT_Performance* recorder);

// --- Thread-task hooks -----------------------------------------------------------------------------
//
//     UT_ThreadTaskRecord record;
//     UTperfPushThreadTask(&record, parent, UTgetThreadIndex());  // event id -1 unless recorded
//     job(data);
//     UTpopThreadTaskRecord(&record);                              // stops the event, if any

/// Whether any recorder records thread tasks.
bool UTperfRecordingThreadTasks();
/// startThreadTaskEvent of the recorder when thread tasks are recorded, else -1.
int32_t UTperfStartThreadTask(UT_ThreadTaskRecord* record);
/// stopThreadTaskEvent of the recorder. Callers call it only for an event id of 0 or more.
void UTperfStopThreadTask(UT_ThreadTaskRecord* record, int32_t eventId);
/// Fills and pushes a task record: sets its parent and thread index (0 means the calling
/// thread, whose index is stored), links it to that thread's current record and makes it
/// current, then starts its event (UTperfStartThreadTask). Returns the record.
UT_ThreadTaskRecord* UTperfPushThreadTask(UT_ThreadTaskRecord* record, UT_ThreadTaskRecord* parent,
                                          int32_t threadIndex);
/// Frees the stacks a record that ends without an event still has (events created in the job
/// and not stopped there). Costs one load while no stack exists.
void UTperfDropThreadTaskStacks(const UT_ThreadTaskRecord* record);

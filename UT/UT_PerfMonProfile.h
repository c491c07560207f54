/// UT_PerfMonProfile: one profile of the performance monitor: a numbered, titled collection of
/// statistics with the recording switches that decide which events it takes.
///
/// A profile is filled by recording (the recorder hands it every stopped event its switches
/// admit, addEvent), by reading a profile file (UT_PerfMonJSONHandle, then adoptStats) or by
/// comparing two other profiles (createDiff). Its statistics live in a tree of UT_PerfMonStats
/// nodes addressed by object path, described by the UT_PerfMonStatDefinition records it
/// registers by name.
///
///     UT_PerfMonProfile profile(1, "run1", nullptr);   // default switches
///     profile.start();                                 // cleared, started and recording
///     profile.addEvent(event);                         // files a stopped event
///     profile.saveJSON("$HOME/run1.json");
///     profile.exportTable("run1.csv");
///
/// `lock` is held while events are filed and while nodes are finished for reading, since
/// events are filed from whatever thread stops them. clearStats, adoptStats, start and the
/// destructor take no lock: their caller keeps events away meanwhile.
#pragma once

#include "UT_Array.h"
#include "UT_MutableString.h"
#include "UT_OpenStringMap.h"
#include "UT_PerfMonTypes.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringArray.h"

#include <cstdint>

class UT_PerfMonEvent;
class UT_PerfMonStatDefinition;
class UT_PerfMonStats;

class UT_PerfMonProfile
{
public:
    static constexpr int32_t theObjectTypeCount = UT_PERFMON_OBJECT_PANES + 1;
    static constexpr int32_t theCategoryCount = UT_PERFMON_CATEGORY_RENDER + 1;

    /// Idle, with a fresh tree; a null options pointer gives the default switches.
    UT_PerfMonProfile(int32_t id, const char* title, const UT_PerfMonRecordOptions* options);
    ~UT_PerfMonProfile();
    UT_PerfMonProfile(const UT_PerfMonProfile&) = delete;
    UT_PerfMonProfile& operator=(const UT_PerfMonProfile&) = delete;

    // --- State ------------------------------------------------------------------------------------

    /// Drops every node and definition and starts a fresh root; the frame range becomes -1..-1.
    void clearStats();
    /// When not started: clearStats, then started and recording.
    void start();
    /// When started: neither started nor recording; the statistics stay.
    void stop();
    void setRecording(bool on) { myRecording = on; }
    bool isStarted() const { return myStarted; }
    bool isRecording() const { return myRecording; }
    /// Started and recording: only an active profile takes events.
    bool isActive() const { return myStarted && myRecording; }
    bool isDiff() const { return myIsDiff; }

    int32_t id() const { return myId; }
    int32_t getId() const { return myId; }
    const char* title() const { return myTitle.c_str(); }
    const char* getTitle() const { return myTitle.c_str(); }
    void setTitle(const char* title) { myTitle.assign(title); }
    /// The title, or "Profile <id>" when it is empty.
    void displayTitle(UT_MutableString& out) const;
    const UT_PerfMonRecordOptions& recordOptions() const { return myOptions; }
    void setRecordOptions(const UT_PerfMonRecordOptions& options) { myOptions = options; }

    int32_t minFrame() const { return myMinFrame; }
    int32_t maxFrame() const { return myMaxFrame; }
    void setMinFrame(int32_t frame) { myMinFrame = frame; }
    void setMaxFrame(int32_t frame) { myMaxFrame = frame; }
    /// Widens the range to take frame in; -1, "no frame", leaves it alone.
    void updateFrameRange(int32_t frame);

    // --- Definitions ------------------------------------------------------------------------------

    /// The definitions in registration order.
    const UT_Array<UT_PerfMonStatDefinition*>& statDefinitions() const { return myDefinitions; }
    /// The names of one category's definitions; null for a code outside 0..7.
    const UT_StringArray* categoryStatNames(int32_t category) const;
    /// The definition of that name, added with these attributes when there is none; the first
    /// registration of a name fixes its attributes.
    UT_PerfMonStatDefinition* registerStatDefinition(const char* name, int32_t category,
                                                     int32_t type, bool isDiff);
    UT_PerfMonStatDefinition* findStatDefinition(const char* name) const;

    // --- Nodes ------------------------------------------------------------------------------------

    /// The node of that path and object type, or null.
    UT_PerfMonStats* findStats(const char* path, int32_t objectType) const;
    /// The node of that path, built with every missing ancestor up to the type node.
    UT_PerfMonStats* findOrCreateStats(const char* path, int32_t objectType, const char* icon);
    /// The type node of an object type, created under the root when missing.
    UT_PerfMonStats* typeStats(int32_t objectType);
    /// The Nodes node of that path, finished first; null when there is none.
    UT_PerfMonStats* findNodeStats(const char* path);
    /// The root, finished first; null only without a root.
    UT_PerfMonStats* totalStats();
    /// A new root node "Total Statistics" of object type Other, owned by the caller.
    static UT_PerfMonStats* createTotalStats();

    // --- Filing and loading -----------------------------------------------------------------------

    /// Files a stopped event into the statistics.
    void addEvent(UT_PerfMonEvent* event);
    /// Replaces the content with a loaded tree (this profile owns root from now on) and
    /// registers copies of the definitions; the caller keeps its list.
    void adoptStats(UT_PerfMonStats* root, const UT_Array<UT_PerfMonStatDefinition*>& definitions,
                    int32_t firstFrame, int32_t lastFrame);

    /// Writes the profile file; false without a root, or when the file does not open or not
    /// every byte reached it (a write or the final close failed).
    bool saveJSON(const char* path);
    /// Writes the comma-separated table of the whole tree; false as saveJSON.
    bool exportTable(const char* path);

    // --- Comparison -------------------------------------------------------------------------------

    /// Makes this (freshly started) profile the comparison of a and b.
    void createDiff(UT_PerfMonProfile& a, UT_PerfMonProfile& b);
    /// The display title of the first (second false) or second compared profile.
    const UT_MutableString* diffLabel(bool second) const { return second ? &myDiffLabelB : &myDiffLabelA; }
    /// The largest absolute value seen of a statistic in the comparison; 0 when unseen.
    double diffMaxAbsValue(const char* name) const;
    /// Positions in the node's statistic names of the two labelled values of the statistic
    /// (a " Difference" name stands for its source statistic); -1 where there is none.
    void findLabelledStats(int32_t& first, int32_t& second, const UT_PerfMonStats* node,
                           const char* name) const;
    /// second labelled value / first - 1 (1 when the first is 0, 0 without both).
    double relativeChange(const UT_PerfMonStats* node, const char* name) const;
    double relativeChangeInRange(const UT_PerfMonStats* node, const char* name, int32_t firstFrame,
                                 int32_t lastFrame, int32_t thread) const;
    /// The node's value over the root's total (self times over their cumulative base); the
    /// relative change for a comparison statistic; 0 for an unknown name or a zero total.
    double fractionOfTotal(const UT_PerfMonStats* node, const char* name);
    double fractionOfTotalInRange(const UT_PerfMonStats* node, const char* name,
                                  int32_t firstFrame, int32_t lastFrame, int32_t thread);

    UT_RecursiveSRWLock& lock() { return myLock; }

private:
    void addTimedEvent(UT_PerfMonEvent* event);
    void addMemoryEvent(UT_PerfMonEvent* event);
    void addFrameEvent(UT_PerfMonEvent* event);
    void addTimedStats(UT_PerfMonStats* node, const char* label, int32_t category, double value,
                       int32_t thread, int32_t frame);
    void finishRoot();
    void freeNodes();

    void diffTypeStats(UT_PerfMonProfile& a, UT_PerfMonProfile& b, const char* labelA,
                       const char* labelB);
    void addTypeDiffStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b, const char* labelA,
                          const char* labelB);
    static void collectDiffNodes(const UT_PerfMonProfile& a, const UT_PerfMonProfile& b,
                                 UT_Array<const UT_PerfMonStats*>& list);
    void diffNodeStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b, const char* labelA,
                       const char* labelB);
    void addDiffDefinitions(const UT_PerfMonProfile& a, const UT_PerfMonProfile& b);
    void recordDiffMaxAbs(double value, const UT_StringHolder& name);
    template <typename Value>
    double relativeChangeOf(const UT_PerfMonStats* node, const char* name, Value value) const;

    int32_t myId;
    int32_t myMinFrame = -1;
    int32_t myMaxFrame = -1;
    UT_MutableString myTitle;
    bool myStarted = false;
    bool myRecording = false;
    bool myIsDiff = false;
    UT_PerfMonRecordOptions myOptions;
    UT_PerfMonStats* myTotalStats = nullptr;
    UT_RecursiveSRWLock myLock;
    UT_PerfMonStats* myTypeStats[theObjectTypeCount] = {};
    UT_OpenStringMap<UT_PerfMonStats*> myStatsByPath[theObjectTypeCount];
    /// Comparison nodes held nowhere else (a type paired twice); freed with the tree.
    UT_Array<UT_PerfMonStats*> myLooseNodes;
    UT_OpenStringMap<double>* myDiffMaxAbs = nullptr;
    UT_MutableString myDiffLabelA;
    UT_MutableString myDiffLabelB;
    UT_OpenStringMap<UT_PerfMonStatDefinition*> myDefinitionsByName;
    UT_Array<UT_PerfMonStatDefinition*> myDefinitions;
    UT_Array<UT_StringArray> myStatNamesByCategory;
};

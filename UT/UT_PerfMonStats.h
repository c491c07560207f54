/// UT_PerfMonStats: one node of a profile's statistics tree, with the values of every
/// statistic measured on its object, per thread and per frame.
///
/// A profile's tree has a root "Total Statistics", one node per object type below it and one
/// node per component of each object path below those. Values come in through addStatValue as
/// they are filed; finishStats then carries the collected samples up the tree: cumulative
/// statistics climb to every ancestor, "Time" and "Time (Self)" total a node's timed
/// statistics, averages are derived and the child maxima raised.
///
///     node.addStatValue(cook, 0, 1, 2.0);     // "Cook" at thread 0, frame 1
///     root->finishStats();                    // every ancestor's "Cook" includes the 2.0
///     node.statValue("Cook");                 // the global value, else the sum over frames
///
/// Thread key 0 holds the values of all threads together. Threads and frames are kept in
/// ascending order. The node owns its texts and maps but neither its parent, its children nor
/// the definitions it points to: the profile owns those. No lock: the profile's lock guards
/// every change and every finishStats.
#pragma once

#include "UT_Array.h"
#include "UT_MutableString.h"
#include "UT_OpenStringMap.h"
#include "UT_StringArray.h"

#include <cstdint>
#include <map>

class UT_JSONWriter;
class UT_PerfMonStatDefinition;

/// One addition that finishStats has yet to carry up.
struct UT_PerfMonStatSample
{
    const UT_PerfMonStatDefinition* definition;
    int32_t thread;
    int32_t frame;
    double value;
};

/// One entry of threadStatValues.
struct UT_PerfMonThreadValue
{
    int32_t thread;
    double value;
};

class UT_PerfMonStats
{
public:
    using StatMap = UT_OpenStringMap<double>;
    using FrameMap = std::map<int32_t, StatMap>;
    using ThreadMap = std::map<int32_t, FrameMap>;

    /// Null texts, no icon, no parent, object type -1.
    UT_PerfMonStats() = default;
    /// Texts copied when given; hasIcon when an icon text is given. With a parent, this node
    /// is appended to the parent's children.
    UT_PerfMonStats(const char* name, const char* path, const char* icon, int32_t objectType,
                    UT_PerfMonStats* parent);
    /// The comparison of two finished nodes (either may be null, not both): every statistic N
    /// of a under "N : labelA", of b under "N : labelB", and b - a under "N Difference". The
    /// identity is a's (b's without a); no parent, no children.
    UT_PerfMonStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b, const char* labelA,
                    const char* labelB);
    UT_PerfMonStats(const UT_PerfMonStats&) = delete;
    UT_PerfMonStats& operator=(const UT_PerfMonStats&) = delete;

    // --- Identity and links -----------------------------------------------------------------------

    /// The texts; null when unset.
    const char* name() const { return myName.buffer(); }
    const char* path() const { return myPath.buffer(); }
    const char* icon() const { return myIcon.buffer(); }
    const char* detail() const { return myDetail.buffer(); }
    void setName(const char* name) { myName.deepAssign(name); }
    void setPath(const char* path) { myPath.deepAssign(path); }
    /// Replaces the icon and raises hasIcon, also for a null icon.
    void setIcon(const char* icon);
    bool hasIcon() const { return myHasIcon; }
    void setDetail(const char* detail) { myDetail.deepAssign(detail); }
    int32_t objectType() const { return myObjectType; }
    void setObjectType(int32_t type) { myObjectType = type; }

    UT_PerfMonStats* parent() const { return myParent; }
    /// Sets the parent only when none is set yet.
    void setParent(UT_PerfMonStats* parent);
    /// Appends to the children; the child's parent is not touched.
    void addChild(UT_PerfMonStats* child) { myChildren.append(child); }
    const UT_Array<UT_PerfMonStats*>& children() const { return myChildren; }

    // --- Values -----------------------------------------------------------------------------------

    /// Every statistic name used on the node, in order of first use.
    const UT_StringArray& statNames() const { return myStatNames; }
    bool hasStatName(const char* name) const { return findStatName(name) >= 0; }
    const ThreadMap& threadStats() const { return myThreadStats; }
    const StatMap& globalStats() const { return myGlobalStats; }
    const StatMap& childMaxStats() const { return myChildMax; }
    int64_t pendingSampleCount() const { return myPendingSamples.size(); }

    /// Adds value at (thread, frame) under the definition's name; cumulative time, self time
    /// and cumulative memory values also leave a sample for finishStats.
    void addStatValue(const UT_PerfMonStatDefinition* definition, int32_t thread, int32_t frame,
                      double value);
    /// The value at (thread, frame) becomes value.
    void setStatValue(const UT_StringHolder& name, int32_t thread, int32_t frame, double value);
    /// With replace the value becomes value, otherwise value is added; the stored value.
    double& storeStatValue(const UT_StringHolder& name, int32_t thread, int32_t frame,
                           double value, bool replace);
    void setGlobalStat(const UT_StringHolder& name, double value);

    /// The global value, else the sum over the frames of thread 0; 0 when there is none.
    double statValue(const UT_StringHandle& name) const;
    /// The global value, else the sum over firstFrame..lastFrame of one thread.
    double statValueInFrames(const UT_StringHandle& name, int32_t firstFrame, int32_t lastFrame,
                             int32_t thread) const;
    /// The frames of one thread summed with the running sum raised to 0 before each term.
    double threadStatTotal(const UT_StringHandle& name, int32_t thread) const;
    /// Per thread, the threadStatTotal (a frame bound of -1) or the sum over the frame range;
    /// thread 0 always, other threads when their value is not 0.
    UT_Array<UT_PerfMonThreadValue>* threadStatValues(const UT_StringHandle& name,
                                                      int32_t firstFrame, int32_t lastFrame) const;

    /// The entry becomes the larger of itself and value (value when missing).
    double raiseChildMax(const UT_StringHolder& name, double value);
    /// value / the child maximum of the name; 0 without one.
    double childMaxRatio(const UT_StringHandle& name, double value) const;

    /// Processes the pending samples of the subtree, children first.
    void finishStats();

    /// The node map of the profile file, children nested in it.
    bool writeJSON(UT_JSONWriter& writer) const;

private:
    int64_t findStatName(const UT_StringHandle& name) const;
    void registerName(const UT_StringHolder& name);

    UT_MutableString myName;
    UT_MutableString myPath;
    UT_MutableString myIcon;
    bool myHasIcon = false;
    UT_PerfMonStats* myParent = nullptr;
    UT_Array<UT_PerfMonStats*> myChildren;
    UT_MutableString myDetail;
    ThreadMap myThreadStats;
    StatMap myGlobalStats;
    StatMap myChildMax;
    UT_StringArray myStatNames;
    int32_t myObjectType = -1;
    UT_Array<UT_PerfMonStatSample> myPendingSamples;
};

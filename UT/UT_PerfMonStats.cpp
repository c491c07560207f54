/*
 * Stores the measured values of one tree node and carries them up to its ancestors. addStatValue
 * files a value at once and, for the types that need more work, leaves a pending sample;
 * finishStats later consumes these samples, children before parents. The readers look at the
 * global values first and fall back to the per-thread, per-frame map. A second constructor merges
 * two nodes into a comparison node. Totals, averages and child maxima are complete only after
 * finishStats has run on the top node.
 */
#include "UT_PerfMonStats.h"

#include "UT_JSONWriter.h"
#include "UT_PerfMonStatDefinition.h"
#include "UT_PerfMonStatNames.h"
#include "UT_PerfMonTypes.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <string>

namespace
{
// Built on the first call and shared afterwards, so the work per sample in finishStats needs no
// new holder.
const UT_StringHolder& timeName()
{
    static const UT_StringHolder theName(UTperfMonTimeName());
    return theName;
}

// The text is the name from UTperfMonTimeName with the suffix of UTperfMonSelfName, and has to
// change together with them.
const UT_StringHolder& selfTimeName()
{
    static const UT_StringHolder theName("Time (Self)");
    return theName;
}

// A null a or c counts as empty; b must not be null.
UT_StringHolder joined(const char* a, const char* b, const char* c = "")
{
    std::string text(a ? a : "");
    text += b;
    text += c ? c : "";
    return UT_StringHolder(text.c_str());
}

/// Appends name to list unless it is there already.
void addOnce(UT_StringArray& list, const UT_StringHolder& name)
{
    if (list.find(name) < 0)
        list.append(name);
}

// Looks up with find, so asking for a name the map lacks gives 0 and adds no entry.
double valueOr0(const UT_PerfMonStats::StatMap& map, const UT_StringHandle& name)
{
    const auto found = map.find(name);
    return found == map.end() ? 0.0 : found->value();
}
} // namespace

UT_PerfMonStats::UT_PerfMonStats(const char* name, const char* path, const char* icon,
                                 int32_t objectType, UT_PerfMonStats* parent)
    : myObjectType(objectType)
{
    myName.deepAssign(name);
    myPath.deepAssign(path);
    myIcon.deepAssign(icon);
    // An empty text still counts as an icon here; only null does not.
    myHasIcon = icon != nullptr;
    if (parent)
    {
        myParent = parent;
        // The tree needs links both ways: finishStats goes down through the children and up
        // through the parent.
        parent->addChild(this);
    }
}

// a is filed first with its sign reversed and b is then added: 3.0 in a and 5.0 in b leave -3.0,
// then 2.0 under "Difference". The order matters, because the pass over a replaces values and
// would wipe out what b had stored.
UT_PerfMonStats::UT_PerfMonStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b,
                                 const char* labelA, const char* labelB)
{
    const UT_PerfMonStats* identity = a ? a : b;
    if (!identity)
        return;
    myName.deepAssign(identity->name());
    myPath.deepAssign(identity->path());
    myIcon.deepAssign(identity->icon());
    myObjectType = identity->objectType();
    // Raised even when the identity node has no icon.
    myHasIcon = true;

    const std::string sepA = std::string(" : ") + (labelA ? labelA : "");
    const std::string sepB = std::string(" : ") + (labelB ? labelB : "");
    UT_TextBuffer diff;
    if (a)
    {
        for (const auto& [thread, frames] : a->myThreadStats)
            for (const auto& [frame, stats] : frames)
                for (const auto& entry : stats)
                {
                    const char* n = entry.key().c_str();
                    setStatValue(joined(n, sepA.c_str()), thread, frame, entry.value());
                    UTperfMonDifferenceName(n, diff);
                    setStatValue(UT_StringHolder(diff.c_str()), thread, frame, -entry.value());
                    // Gives b's column a 0 wherever a has a value, provided b knows the statistic
                    // at all. The pass over b then overwrites it at the places b measured itself.
                    if (b && b->hasStatName(n))
                        setStatValue(joined(n, sepB.c_str()), thread, frame, 0.0);
                }
        for (const auto& entry : a->myGlobalStats)
        {
            const char* n = entry.key().c_str();
            UTperfMonDifferenceName(n, diff);
            setGlobalStat(UT_StringHolder(diff.c_str()), -entry.value());
            setGlobalStat(joined(n, sepA.c_str()), entry.value());
        }
    }
    if (!b)
        return;
    for (const auto& [thread, frames] : b->myThreadStats)
        for (const auto& [frame, stats] : frames)
            for (const auto& entry : stats)
            {
                const char* n = entry.key().c_str();
                setStatValue(joined(n, sepB.c_str()), thread, frame, entry.value());
                UTperfMonDifferenceName(n, diff);
                // Adds instead of replacing, to keep the negative value left by a. Where a has
                // none, the difference is b's value alone.
                storeStatValue(UT_StringHolder(diff.c_str()), thread, frame, entry.value(), false);
            }
    for (const auto& entry : b->myGlobalStats)
    {
        const char* n = entry.key().c_str();
        UTperfMonDifferenceName(n, diff);
        const UT_StringHolder diffName(diff.c_str());
        // Gives 0 when a has no such global value, so the difference is then b's value.
        const double d = valueOr0(myGlobalStats, diffName);
        setGlobalStat(diffName, d + entry.value());
        setGlobalStat(joined(n, sepB.c_str()), entry.value());
    }
}

void UT_PerfMonStats::setIcon(const char* icon)
{
    myIcon.deepAssign(icon);
    myHasIcon = true;
}

void UT_PerfMonStats::setParent(UT_PerfMonStats* parent)
{
    // A later call with another parent has no effect. The parent's list of children is not changed
    // either; without addChild, the parent's finishStats does not reach this node.
    if (!myParent)
        myParent = parent;
}

int64_t UT_PerfMonStats::findStatName(const UT_StringHandle& name) const
{
    // A linear scan that each store goes through, so storing gets slower as the node collects more
    // names.
    for (int64_t i = 0; i < myStatNames.size(); ++i)
        if (myStatNames[i] == name)
            return i;
    return -1;
}

void UT_PerfMonStats::registerName(const UT_StringHolder& name)
{
    if (findStatName(name) < 0)
        myStatNames.append(name);
}

// The definition must not be null. The sample keeps only the pointer, so the definition must also
// stay alive until finishStats has processed it.
void UT_PerfMonStats::addStatValue(const UT_PerfMonStatDefinition* definition, int32_t thread,
                                   int32_t frame, double value)
{
    const UT_StringHolder& name = definition->name();
    registerName(name);
    myThreadStats[thread][frame][name] += value;
    const int32_t type = definition->type();
    // Other types, such as counts, leave no sample and therefore stay on this node; nothing
    // carries them up.
    if (type == UT_PERFMON_CUMULATIVE_TIME || type == UT_PERFMON_SELF_TIME ||
        type == UT_PERFMON_CUMULATIVE_MEMORY)
        myPendingSamples.append({definition, thread, frame, value});
}

void UT_PerfMonStats::setStatValue(const UT_StringHolder& name, int32_t thread, int32_t frame,
                                   double value)
{
    storeStatValue(name, thread, frame, value, true);
}

double& UT_PerfMonStats::storeStatValue(const UT_StringHolder& name, int32_t thread,
                                        int32_t frame, double value, bool replace)
{
    registerName(name);
    double& stored = myThreadStats[thread][frame][name];
    stored = replace ? value : stored + value;
    return stored;
}

void UT_PerfMonStats::setGlobalStat(const UT_StringHolder& name, double value)
{
    registerName(name);
    myGlobalStats[name] = value;
}

double UT_PerfMonStats::statValue(const UT_StringHandle& name) const
{
    // A global value hides all frame values of the same name. The averages set by finishStats are
    // read this way.
    const auto global = myGlobalStats.find(name);
    if (global != myGlobalStats.end())
        return global->value();
    // Thread 0 already combines the threads, so adding the others would count values twice.
    const auto thread = myThreadStats.find(0);
    if (thread == myThreadStats.end())
        return 0.0;
    double sum = 0.0;
    for (const auto& [frame, stats] : thread->second)
        sum += valueOr0(stats, name);
    return sum;
}

double UT_PerfMonStats::statValueInFrames(const UT_StringHandle& name, int32_t firstFrame,
                                          int32_t lastFrame, int32_t thread) const
{
    // A global value belongs to no frame or thread, so it is returned whatever the range, even an
    // empty one.
    const auto global = myGlobalStats.find(name);
    if (global != myGlobalStats.end())
        return global->value();
    const auto frames = myThreadStats.find(thread);
    if (frames == myThreadStats.end() || firstFrame > lastFrame)
        return 0.0;
    double sum = 0.0;
    // Only the frames the thread has: a wide range costs no more than the stored frames.
    for (auto it = frames->second.lower_bound(firstFrame);
         it != frames->second.end() && it->first <= lastFrame; ++it)
        sum += valueOr0(it->second, name);
    return sum;
}

double UT_PerfMonStats::threadStatTotal(const UT_StringHandle& name, int32_t thread) const
{
    const auto frames = myThreadStats.find(thread);
    if (frames == myThreadStats.end())
        return 0.0;
    double sum = 0.0;
    for (const auto& [frame, stats] : frames->second)
    {
        // A negative running sum is dropped before the next value is added: -1 then 5 gives 5,
        // while 5 then -1 gives 4. Frames without the name are skipped and not treated as 0, so a
        // last value of -1 stays -1 even if more frames follow.
        const auto found = stats.find(name);
        if (found != stats.end())
            sum = std::max(sum, 0.0) + found->value();
    }
    return sum;
}

UT_Array<UT_PerfMonThreadValue>*
UT_PerfMonStats::threadStatValues(const UT_StringHandle& name, int32_t firstFrame,
                                  int32_t lastFrame) const
{
    // The array is allocated here and passes to the caller, who has to delete it. A node without
    // values gives an empty array, not null.
    auto* result = new UT_Array<UT_PerfMonThreadValue>();
    for (const auto& [thread, frames] : myThreadStats)
    {
        double v = 0.0;
        // A bound of -1 on either side selects the whole thread under the rule of threadStatTotal,
        // which can differ from the plain sum below when values are negative.
        if (firstFrame == -1 || lastFrame == -1)
            v = threadStatTotal(name, thread);
        else if (firstFrame <= lastFrame)
            for (auto it = frames.lower_bound(firstFrame);
                 it != frames.end() && it->first <= lastFrame; ++it)
                v += valueOr0(it->second, name);
        if (thread == 0 || v != 0.0)
            result->append({thread, v});
    }
    return result;
}

double UT_PerfMonStats::raiseChildMax(const UT_StringHolder& name, double value)
{
    // The first value is taken as it is, even a negative one; after that the entry can only grow.
    const auto [it, inserted] = myChildMax.insert(name, value);
    if (!inserted && value > it->value())
        it->value() = value;
    return it->value();
}

double UT_PerfMonStats::childMaxRatio(const UT_StringHandle& name, double value) const
{
    // finishStats raises the maximum on the parent, so ask the parent about a child's value: 2.0
    // against a maximum of 8.0 gives 0.25.
    const auto found = myChildMax.find(name);
    return found == myChildMax.end() ? 0.0 : value / found->value();
}

// Children go first because their cumulative samples are filed on this node through addStatValue,
// which leaves new samples here. The loop below passes those on in turn, so one call on the root
// moves a value from the deepest node through all its ancestors.
void UT_PerfMonStats::finishStats()
{
    for (UT_PerfMonStats* child : myChildren)
        if (child->myChildren.size() > 0 || child->myPendingSamples.size() > 0)
            child->finishStats();
    // Must come after the children, which may just have filed samples here.
    if (myPendingSamples.size() == 0)
        return;

    // The names are only collected in the loop, once each. Averages and maxima need sums that are
    // complete only when all samples have been processed.
    UT_StringArray averageBases;
    UT_StringArray maxNames;
    UT_TextBuffer base;
    for (const UT_PerfMonStatSample& sample : myPendingSamples)
    {
        const UT_PerfMonStatDefinition* definition = sample.definition;
        const UT_StringHolder& name = definition->name();
        // A statistic that is itself named "Time" must not be added to "Time" again, or it would
        // count twice.
        const bool isTime = name == timeName();
        switch (definition->type())
        {
        case UT_PERFMON_CUMULATIVE_TIME:
            if (!isTime)
            {
                addOnce(maxNames, name);
                addOnce(maxNames, timeName());
            }
            // The new sample goes to the parent's list, so the list being walked here does not
            // grow.
            if (myParent)
                myParent->addStatValue(definition, sample.thread, sample.frame, sample.value);
            // "Cook" with 2.0 and "Draw" with 1.0 at the same thread and frame add up to a "Time"
            // of 3.0. storeStatValue leaves no sample, so this total does not climb; each ancestor
            // builds its own from the samples it receives.
            if (!isTime)
                storeStatValue(timeName(), sample.thread, sample.frame, sample.value, false);
            break;
        case UT_PERFMON_SELF_TIME:
            definition->baseName(base);
            addOnce(averageBases, UT_StringHolder(base.c_str()));
            if (!isTime)
                storeStatValue(selfTimeName(), sample.thread, sample.frame, sample.value, false);
            break;
        case UT_PERFMON_CUMULATIVE_MEMORY:
            if (myParent)
                myParent->addStatValue(definition, sample.thread, sample.frame, sample.value);
            addOnce(maxNames, name);
            break;
        default: break;
        }
    }

    for (const UT_StringHolder& b : averageBases)
    {
        // Self times totalling 6.0 over a count of 3 give an average of 2.0. Both totals cover all
        // frames stored so far, so a later run replaces the average and does not add to it.
        const double self = statValue(joined(b.c_str(), " (Self)"));
        const double count = statValue(joined(b.c_str(), " Count"));
        setGlobalStat(joined(b.c_str(), " (Avg)"), self / count);
    }

    // Placed after the loop because statValue must see the finished "Time". Only nodes of this
    // object type compete for their parent's maxima.
    if (myObjectType == UT_PERFMON_OBJECT_NODES && myParent)
        for (const UT_StringHolder& n : maxNames)
            myParent->raiseChildMax(n, statValue(n));

    // Without this, the next finishStats would carry the same values up a second time.
    myPendingSamples.clear();
}

// Pending samples, child maxima and the detail text are not written. Run finishStats first, or the
// ancestors' totals in the output lack the pending values.
bool UT_PerfMonStats::writeJSON(UT_JSONWriter& w) const
{
    const bool knownType = myObjectType >= 0 && myObjectType <= UT_PERFMON_OBJECT_PANES;
    bool ok = w.openMap() && w.writeKey("name") && w.writeString(myName.c_str());
    // An empty path or icon leaves out its key, so a reader has to treat both as optional.
    if (ok && !myPath.isEmpty())
        ok = w.writeKey("path") && w.writeString(myPath.c_str());
    ok = ok && w.writeKey("type") &&
         w.writeString(knownType ? UTperfMonObjectTypeName(myObjectType) : "");
    if (ok && !myIcon.isEmpty())
        ok = w.writeKey("icon") && w.writeString(myIcon.c_str());
    ok = ok && w.writeKey("global_stats") && w.openMap();
    // Each loop tests ok before its next step, so the first failed write ends all the output.
    for (auto it = myGlobalStats.begin(); ok && it != myGlobalStats.end(); ++it)
        ok = w.writeKeyHolder(it->key()) && w.writeFloat64(it->value());
    ok = ok && w.closeMap() && w.writeKey("stats") && w.openMap();
    UT_MutableString key;
    for (auto t = myThreadStats.begin(); ok && t != myThreadStats.end(); ++t)
    {
        // Map keys are texts in JSON, so thread and frame numbers are converted; one string serves
        // both levels.
        key.setFromInt(t->first);
        ok = w.writeKey(key.c_str()) && w.openMap();
        for (auto f = t->second.begin(); ok && f != t->second.end(); ++f)
        {
            key.setFromInt(f->first);
            ok = w.writeKey(key.c_str()) && w.openMap();
            for (auto s = f->second.begin(); ok && s != f->second.end(); ++s)
                ok = w.writeKeyHolder(s->key()) && w.writeFloat64(s->value());
            ok = ok && w.closeMap();
        }
        ok = ok && w.closeMap();
    }
    ok = ok && w.closeMap();
    // A node without children gets no "children" key, not an empty array. Otherwise the call
    // recurses, one level of the stack for each level of the tree.
    if (ok && myChildren.size() > 0)
    {
        ok = w.writeKey("children") && w.openArray();
        for (int64_t i = 0; ok && i < myChildren.size(); ++i)
            ok = myChildren[i]->writeJSON(w);
        ok = ok && w.closeArray();
    }
    return ok && w.closeMap();
}

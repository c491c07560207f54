/*
 * Holds the statistics of one profile as a tree of nodes under a total root, with indexes by
 * object type and path, and a list of statistic definitions found by name. The tree is filled in
 * one of three ways: addEvent files recorded events, adoptStats takes over a tree built elsewhere,
 * and createDiff builds one from two other profiles. Readers such as saveJSON, exportTable and the
 * fraction methods first run finishRoot, so that the root is finished before its values are read.
 * The path maps, the type array, the loose list and the root pointer together own the nodes;
 * parent and child links do not.
 */
#include "UT_PerfMonProfile.h"

#include "UT_JSONWriter.h"
#include "UT_NumberWrite.h"
#include "UT_OFStream.h"
#include "UT_Options.h"
#include "UT_PerfMonEvent.h"
#include "UT_PerfMonStatDefinition.h"
#include "UT_PerfMonStatNames.h"
#include "UT_PerfMonStats.h"
#include "UT_PerfMonTimedEvent.h"
#include "UT_Performance.h"
#include "UT_TextBuffer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Guards the arrays indexed by object type; a type that fails here has no path map and no type
// node.
bool validType(int32_t type)
{
    return type >= 0 && type < UT_PerfMonProfile::theObjectTypeCount;
}

/// Appends one field of the table, in double quotes (inner quotes doubled) only when it holds
/// a separator, a quote or a line break, or starts with a blank a reader would skip.
void appendField(std::string& out, const char* text)
{
    const bool quote = std::strpbrk(text, ",\"\r\n") != nullptr || text[0] == ' ';
    if (!quote)
    {
        out += text;
        return;
    }
    out += '"';
    for (const char* c = text; *c; ++c)
    {
        // An inner quote is written twice, so x"y comes out as "x""y".
        if (*c == '"')
            out += '"';
        out += *c;
    }
    out += '"';
}
} // namespace

UT_PerfMonProfile::UT_PerfMonProfile(int32_t id, const char* title,
                                     const UT_PerfMonRecordOptions* options)
    : myId(id)
{
    myTitle.assign(title);
    if (options)
        myOptions = *options;
    // Leaves an empty root and one name list per category, so later code can index the lists
    // without checking their size.
    clearStats();
}

UT_PerfMonProfile::~UT_PerfMonProfile()
{
    freeNodes();
    for (auto& entry : myDefinitionsByName)
        delete entry.value();
    delete myDiffMaxAbs;
}

// Deletes each node through the container that holds it, not through its parent. A new node must
// therefore be put in exactly one of these places: linked only into the tree it would leak, and
// held twice it would be deleted twice.
void UT_PerfMonProfile::freeNodes()
{
    for (auto& map : myStatsByPath)
    {
        for (auto& entry : map)
            delete entry.value();
        map.clear();
    }
    delete myTotalStats;
    // The pointers are reset because clearStats and createDiff go on using the profile after this
    // call.
    myTotalStats = nullptr;
    for (UT_PerfMonStats*& node : myTypeStats)
    {
        delete node;
        node = nullptr;
    }
    for (UT_PerfMonStats* node : myLooseNodes)
        delete node;
    myLooseNodes.clear();
}

// Brings the profile back to an empty root without definitions or frames, while the title and
// options stay. Pointers to nodes, definitions or category name lists obtained earlier are invalid
// afterwards.
void UT_PerfMonProfile::clearStats()
{
    freeNodes();
    myTotalStats = createTotalStats();
    for (auto& entry : myDefinitionsByName)
        delete entry.value();
    myDefinitionsByName.clear();
    myDefinitions.clear();
    myStatNamesByCategory.clear();
    // registerStatDefinition appends to these lists by category index, so there must be one for
    // each category, even while empty.
    for (int32_t i = 0; i < theCategoryCount; ++i)
        myStatNamesByCategory.append(UT_StringArray());
    myMinFrame = -1;
    myMaxFrame = -1;
}

// A second start during a recording changes nothing, so it can't wipe what was filed. A start
// after a stop discards the earlier recording.
void UT_PerfMonProfile::start()
{
    if (myStarted)
        return;
    clearStats();
    myStarted = true;
    myRecording = true;
}

// The statistics stay in place for reading until the next start or another call that replaces
// them.
void UT_PerfMonProfile::stop()
{
    if (!myStarted)
        return;
    myStarted = false;
    myRecording = false;
}

void UT_PerfMonProfile::displayTitle(UT_MutableString& out) const
{
    if (!myTitle.isEmpty())
    {
        out.assign(myTitle.c_str());
        return;
    }
    // A profile with id 7 and no title shows as "Profile 7"; the stored title stays empty.
    out.assign(("Profile " + std::to_string(myId)).c_str());
}

void UT_PerfMonProfile::updateFrameRange(int32_t frame)
{
    // -1 is "no frame": it must not reset the lowest frame seen.
    if (frame == -1)
        return;
    // The minimum needs the test for -1 because no real frame lies below it, while the maximum can
    // start from -1 as it is. Frames 5, 3 and 9 give the range 3 to 9.
    if (myMinFrame == -1 || frame < myMinFrame)
        myMinFrame = frame;
    if (frame > myMaxFrame)
        myMaxFrame = frame;
}

// --- Definitions -----------------------------------------------------------------------------------

const UT_StringArray* UT_PerfMonProfile::categoryStatNames(int32_t category) const
{
    if (category < 0 || category >= theCategoryCount)
        return nullptr;
    // The pointer leads into the profile's own list and is good until the definitions are cleared.
    return &myStatNamesByCategory[category];
}

UT_PerfMonStatDefinition* UT_PerfMonProfile::registerStatDefinition(const char* name,
                                                                    int32_t category,
                                                                    int32_t type, bool isDiff)
{
    // The first registration of a name wins: a later call with another category, type or
    // difference flag gets the existing definition back unchanged. Callers can thus register on
    // each event without creating duplicates.
    const auto found = myDefinitionsByName.find(name);
    if (found != myDefinitionsByName.end())
        return found->value();
    auto* definition = new UT_PerfMonStatDefinition(name, category, type, isDiff);
    myDefinitionsByName.insert(definition->name(), definition);
    // The order of this list is the order of the definitions in the saved file and of the columns
    // in the exported table.
    myDefinitions.append(definition);
    // A definition with a category out of range is still found by name and exported; it is just
    // absent from the lists by category.
    if (category >= 0 && category < theCategoryCount)
        myStatNamesByCategory[category].append(definition->name());
    return definition;
}

UT_PerfMonStatDefinition* UT_PerfMonProfile::findStatDefinition(const char* name) const
{
    const auto found = myDefinitionsByName.find(name);
    return found == myDefinitionsByName.end() ? nullptr : found->value();
}

// --- Nodes -----------------------------------------------------------------------------------------

UT_PerfMonStats* UT_PerfMonProfile::findStats(const char* path, int32_t objectType) const
{
    if (!validType(objectType))
        return nullptr;
    // Ordinary nodes are in the path map. Type nodes made by typeStats are kept apart in
    // myTypeStats, so their path is compared separately when the map has no match.
    const auto found = myStatsByPath[objectType].find(path);
    if (found != myStatsByPath[objectType].end())
        return found->value();
    const UT_PerfMonStats* type = myTypeStats[objectType];
    if (type && std::strcmp(type->path() ? type->path() : "", path ? path : "") == 0)
        return myTypeStats[objectType];
    return nullptr;
}

UT_PerfMonStats* UT_PerfMonProfile::typeStats(int32_t objectType)
{
    if (!validType(objectType))
        return nullptr;
    if (!myTypeStats[objectType])
    {
        // The name serves as the path too, which lets findStats find the type node. It is made on
        // first use, with the root as its parent, so the root must exist by then.
        const char* name = UTperfMonObjectTypeName(objectType);
        myTypeStats[objectType] = new UT_PerfMonStats(name, name, nullptr, objectType, myTotalStats);
    }
    return myTypeStats[objectType];
}

// Works upwards from the requested path, creating missing nodes until it meets an existing
// ancestor or runs out of parents. If only "/obj" exists, "/obj/geo/box" creates box, then geo
// with box below it, then finds "/obj", puts geo below that and stops.
UT_PerfMonStats* UT_PerfMonProfile::findOrCreateStats(const char* path, int32_t objectType,
                                                      const char* icon)
{
    if (!validType(objectType))
        return nullptr;
    UT_MutableString current;
    current.assign(path);
    UT_MutableString parentPath, leaf;
    UT_PerfMonStats* child = nullptr;
    while (true)
    {
        UTperfMonSplitPath(current.c_str(), parentPath, leaf);
        UT_PerfMonStats* node = findStats(current.c_str(), objectType);
        const bool existed = node != nullptr;
        if (!node)
        {
            // Ancestors created on the way must not take the icon meant for the requested node.
            // Viewports differ: there the icon goes to any new node whose path has no braced part.
            const bool isRequested = std::strcmp(current.c_str(), path ? path : "") == 0;
            const char* chosen = nullptr;
            if (objectType == UT_PERFMON_OBJECT_VIEWPORTS)
                chosen = UTperfMonHasBracedPart(current.c_str()) ? nullptr : icon;
            else if (isRequested)
                chosen = icon;
            node = new UT_PerfMonStats(leaf.c_str(), current.c_str(), chosen, objectType, nullptr);
            // The node is complete with name, path and type before it is passed to the hook that
            // supplies its icon.
            if (!chosen)
                node->setIcon(UTperformanceInstance(true)->nullHook(node));
            myStatsByPath[objectType].insert(UT_StringHolder(current.c_str()), node);
        }
        // The child is the node created in the previous round. It is linked even when this node
        // existed before, since that is what joins the new branch to the tree.
        if (child)
        {
            child->setParent(node);
            node->addChild(child);
        }
        // A node that was already there has its own place in the tree, so climbing further would
        // link it twice.
        if (existed)
            break;
        const char* up = parentPath.buffer();
        // The top of the path has been reached, so the new node goes directly under the node of
        // its object type.
        if (!up || !*up || std::strcmp(up, "/") == 0)
        {
            UT_PerfMonStats* type = typeStats(objectType);
            node->setParent(type);
            type->addChild(node);
            break;
        }
        child = node;
        // The text belongs to parentPath, which the next split overwrites, so it is copied into
        // current first.
        current.assign(up);
    }
    // By now the loop variable may stand at an ancestor, so the requested node is looked up again.
    return findStats(path, objectType);
}

UT_PerfMonStats* UT_PerfMonProfile::findNodeStats(const char* path)
{
    UT_PerfMonStats* node = findStats(path, UT_PERFMON_OBJECT_NODES);
    if (node)
    {
        // Finishing changes the node, so it is done under the lock that filing also takes.
        UT_RecursiveLockScope hold(myLock);
        node->finishStats();
    }
    return node;
}

UT_PerfMonStats* UT_PerfMonProfile::totalStats()
{
    finishRoot();
    return myTotalStats;
}

void UT_PerfMonProfile::finishRoot()
{
    if (!myTotalStats)
        return;
    // The lock is recursive, so a caller that already holds it can come through here without
    // blocking itself.
    UT_RecursiveLockScope hold(myLock);
    myTotalStats->finishStats();
}

UT_PerfMonStats* UT_PerfMonProfile::createTotalStats()
{
    // The root has no path, so exportTable shows it by name, and it is owned through myTotalStats
    // rather than a path map.
    return new UT_PerfMonStats(UTperfMonTotalStatisticsName(), nullptr, nullptr,
                               UT_PERFMON_OBJECT_OTHER, nullptr);
}

// --- Filing ----------------------------------------------------------------------------------------

void UT_PerfMonProfile::addEvent(UT_PerfMonEvent* event)
{
    // Timed events on Frames go to the unaccounted node and other timed events to the node of
    // their object. An event that is neither timed nor a memory event just extends the frame
    // range.
    if (event->isTimedEvent())
    {
        UT_RecursiveLockScope hold(myLock);
        if (event->getObjectType() == UT_PERFMON_OBJECT_FRAMES)
            addFrameEvent(event);
        else
            addTimedEvent(event);
    }
    else if (event->getStatType() == UT_PERFMON_STAT_MEMORY)
    {
        UT_RecursiveLockScope hold(myLock);
        addMemoryEvent(event);
    }
    updateFrameRange(event->getFrame());
    // Registered here as well as while filing, so both general time statistics exist even if the
    // event's object type was invalid and addTimedEvent filed nothing. A comparison keeps to its
    // own definitions.
    if (!myIsDiff && event->isTimedEvent())
    {
        UT_RecursiveLockScope hold(myLock);
        registerStatDefinition(UTperfMonTimeName(), UT_PERFMON_CATEGORY_GENERAL,
                               UT_PERFMON_CUMULATIVE_TIME, false);
        registerStatDefinition("Time (Self)", UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_SELF_TIME,
                               false);
    }
}

void UT_PerfMonProfile::addFrameEvent(UT_PerfMonEvent* event)
{
    // The self value has to be computed before it is read. It is the part of the frame left over
    // by its children, which is why it is filed under the unaccounted name instead of under a
    // frame node.
    event->computeSelfValue();
    const double self = event->getSelfValue();
    UT_PerfMonStats* node =
        findOrCreateStats(UTperfMonUnaccountedName(), UT_PERFMON_OBJECT_OTHER, event->getIcon());
    const UT_PerfMonStatDefinition* time = registerStatDefinition(
        UTperfMonTimeName(), UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_CUMULATIVE_TIME, false);
    const UT_PerfMonStatDefinition* selfTime = registerStatDefinition(
        "Time (Self)", UT_PERFMON_CATEGORY_GENERAL, UT_PERFMON_SELF_TIME, false);
    node->addStatValue(time, 0, event->getFrame(), self);
    node->setStatValue(selfTime->name(), 0, event->getFrame(), self);
    if (event->getDetail())
        node->setDetail(event->getDetail());
}

void UT_PerfMonProfile::addTimedEvent(UT_PerfMonEvent* event)
{
    // The cast holds because addEvent sends just events here whose isTimedEvent is true.
    auto* timed = static_cast<UT_PerfMonTimedEvent*>(event);
    timed->computeSelfValue();
    const double value = timed->getSelfValue();
    const int32_t thread = timed->getThreadIndex();
    UT_PerfMonStats* node =
        findOrCreateStats(event->getObjectPath(), event->getObjectType(), event->getIcon());
    // The lookup gives null for an object type out of range; such an event leaves no statistics on
    // any node.
    if (!node)
        return;
    const char* label = event->getLabel();
    const int32_t category = event->getCategory();
    const int32_t frame = event->getFrame();
    // Thread 0 receives the event's self value whatever thread it ran on. The option below adds
    // entries by thread index on top of it.
    addTimedStats(node, label, category, value, 0, frame);
    if (myOptions.threadTasks())
    {
        addTimedStats(node, label, category, value, thread, frame);
        UT_Array<int32_t> threads;
        timed->threadsWithTime(threads);
        for (int32_t t : threads)
            if (t != thread)
                addTimedStats(node, label, category, timed->threadValue(t), t, frame);
    }
    // An event without a detail leaves the one already on the node alone.
    if (event->getDetail())
        node->setDetail(event->getDetail());
}

// Files one value under the six statistics derived from a label. The same value goes to the total
// and to the self statistic, so the caller passes a self time and not the full duration.
void UT_PerfMonProfile::addTimedStats(UT_PerfMonStats* node, const char* label, int32_t category,
                                      double value, int32_t thread, int32_t frame)
{
    // The buffer is refilled for each derived name, so code further down takes the names from the
    // definitions and not from here.
    UT_TextBuffer name;
    const UT_PerfMonStatDefinition* total =
        registerStatDefinition(label, category, UT_PERFMON_CUMULATIVE_TIME, false);
    UTperfMonSelfName(label, name);
    const UT_PerfMonStatDefinition* self =
        registerStatDefinition(name.c_str(), category, UT_PERFMON_SELF_TIME, false);
    UTperfMonCountName(label, name);
    const UT_PerfMonStatDefinition* count =
        registerStatDefinition(name.c_str(), category, UT_PERFMON_EVENT_COUNT, false);
    // The average gets a definition, and so a column in the export, but no value is filed for it
    // here.
    UTperfMonAvgName(label, name);
    registerStatDefinition(name.c_str(), category, UT_PERFMON_AVG_TIME, false);
    UTperfMonMinName(label, name);
    const UT_PerfMonStatDefinition* min =
        registerStatDefinition(name.c_str(), category, UT_PERFMON_MIN_TIME, false);
    UTperfMonMaxName(label, name);
    const UT_PerfMonStatDefinition* max =
        registerStatDefinition(name.c_str(), category, UT_PERFMON_MAX_TIME, false);

    node->addStatValue(total, thread, frame, value);
    node->addStatValue(self, thread, frame, value);
    node->addStatValue(count, thread, frame, 1.0);
    // The first value is taken without comparing, as there is no earlier minimum to compare with.
    // Values 4, 2 and 7 leave a minimum of 2 and a maximum of 7. Both are stored without frame or
    // thread and so span the whole profile.
    if (!node->hasStatName(min->name().c_str()) || value < node->statValue(min->name()))
        node->setGlobalStat(min->name(), value);
    if (!node->hasStatName(max->name().c_str()) || value > node->statValue(max->name()))
        node->setGlobalStat(max->name(), value);
}

void UT_PerfMonProfile::addMemoryEvent(UT_PerfMonEvent* event)
{
    const char* path = event->getObjectPath();
    int32_t type = event->getObjectType();
    // Memory growth of a frame that its children don't explain goes to the same unaccounted node
    // as the leftover frame time.
    if (type == UT_PERFMON_OBJECT_FRAMES)
    {
        path = UTperfMonUnaccountedName();
        type = UT_PERFMON_OBJECT_OTHER;
    }
    UT_PerfMonStats* node = findOrCreateStats(path, type, event->getIcon());
    if (!node)
        return;
    const char* label = event->getLabel();
    UT_TextBuffer selfName;
    UTperfMonSelfName(label, selfName);
    const UT_PerfMonStatDefinition* total =
        registerStatDefinition(label, event->getCategory(), UT_PERFMON_CUMULATIVE_MEMORY, false);
    const UT_PerfMonStatDefinition* self = registerStatDefinition(
        selfName.c_str(), event->getCategory(), UT_PERFMON_SELF_MEMORY, false);
    // As with time, the self value feeds both statistics. Memory is filed under thread 0 and has
    // no count, average, minimum or maximum.
    event->computeSelfValue();
    const double value = event->getSelfValue();
    node->addStatValue(self, 0, event->getFrame(), value);
    node->addStatValue(total, 0, event->getFrame(), value);
    if (event->getDetail())
        node->setDetail(event->getDetail());
}

// Takes ownership of the root and all nodes below it, while the definitions are registered anew
// and the passed list stays the caller's. The root must not belong to this profile's present tree,
// because clearing deletes that tree first. With a null root the profile ends up empty.
void UT_PerfMonProfile::adoptStats(UT_PerfMonStats* root,
                                   const UT_Array<UT_PerfMonStatDefinition*>& definitions,
                                   int32_t firstFrame, int32_t lastFrame)
{
    clearStats();
    if (!root)
        return;
    myMinFrame = firstFrame;
    myMaxFrame = lastFrame;
    for (const UT_PerfMonStatDefinition* d : definitions)
        registerStatDefinition(d->name().c_str(), d->category(), d->type(), d->isDiff());

    // The walk starts below the root, because myTotalStats will own the root itself. An explicit
    // stack keeps the depth of a loaded tree from using up the call stack.
    UT_Array<UT_PerfMonStats*> stack;
    for (UT_PerfMonStats* child : root->children())
        stack.append(child);
    while (stack.size() > 0)
    {
        UT_PerfMonStats* node = stack.last();
        stack.removeAt(stack.size() - 1);
        const char* path = node->path();
        // A node that can't be indexed, for lack of a path or a valid type, goes to the loose
        // list. It stays reachable through the tree and is still freed.
        if (path && *path && validType(node->objectType()))
        {
            if (!myStatsByPath[node->objectType()].insert(UT_StringHolder(path), node).second)
                myLooseNodes.append(node); // a second node of a taken path is still freed once
        }
        else
            myLooseNodes.append(node);
        for (UT_PerfMonStats* child : node->children())
            stack.append(child);
    }
    // This is the empty root that clearStats made a moment ago, not the adopted one.
    delete myTotalStats;
    myTotalStats = root;
}

// --- Files -----------------------------------------------------------------------------------------

bool UT_PerfMonProfile::saveJSON(const char* path)
{
    if (!myTotalStats)
        return false;
    finishRoot();
    UT_MutableString expanded;
    expanded.assign(path);
    expanded.expandReferences();
    // The file is truncated on opening, so an earlier file is lost even if writing then fails.
    UT_OFStream os(expanded.c_str(), std::ios_base::out | std::ios_base::trunc, 0);
    if (os.fail())
        return false;
    UT_Options options;
    options.setBool("json:prettyprint", false);
    bool ok;
    {
        // The block ends the writer's life before the stream is closed, so the writer can't touch
        // a closed stream.
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, false, 0));
        w->importOptions(options);
        UT_MutableString title;
        displayTitle(title);
        // The key order is the one UT_PerfMonJSONHandle demands when it reads the file back. The
        // chain stops at the first call that fails.
        ok = w->openMap() && w->writeKey("name") && w->writeString(title.c_str()) &&
             w->writeKey("stat_definitions") && w->openArray();
        for (int64_t i = 0; ok && i < myDefinitions.size(); ++i)
            ok = myDefinitions[i]->writeJSON(*w);
        ok = ok && w->closeArray() && w->writeKey("stats") && myTotalStats->writeJSON(*w) &&
             w->closeMap();
    }
    // Closing comes first in the expression so that it also happens after a failed write; the
    // result is true only if both went well.
    return os.closeWritten() && ok;
}

bool UT_PerfMonProfile::exportTable(const char* path)
{
    if (!myTotalStats)
        return false;
    finishRoot();
    UT_MutableString expanded;
    expanded.assign(path);
    expanded.expandReferences();
    UT_OFStream os(expanded.c_str(), std::ios_base::out | std::ios_base::trunc, 0);
    if (os.fail())
        return false;

    std::string line = "Objects";
    for (const UT_PerfMonStatDefinition* d : myDefinitions)
    {
        std::string field = d->name().c_str();
        // Memory columns are labelled Kb because the values are divided by 1024 below. Counts
        // carry no unit, and everything else is taken as milliseconds.
        const int32_t type = d->type();
        if (type == UT_PERFMON_CUMULATIVE_MEMORY || type == UT_PERFMON_SELF_MEMORY)
            field += " - Kb";
        else if (type != UT_PERFMON_EVENT_COUNT)
            field += " - ms";
        line += ", ";
        appendField(line, field.c_str());
    }
    line += '\n';
    os << line;

    // The last child pushed is popped first, so siblings come out in reverse: a root with children
    // A and B gives the rows root, B with its subtree, then A.
    UT_Array<const UT_PerfMonStats*> stack;
    stack.append(myTotalStats);
    char number[64];
    while (stack.size() > 0)
    {
        const UT_PerfMonStats* node = stack.last();
        stack.removeAt(stack.size() - 1);
        line.clear();
        const char* label = node->path() && *node->path() ? node->path() : node->name();
        appendField(line, label ? label : "");
        for (const UT_PerfMonStatDefinition* d : myDefinitions)
        {
            // The separator is written before the test, so a statistic the node lacks leaves an
            // empty field and the later columns stay in place.
            line += ", ";
            if (!node->hasStatName(d->name().c_str()))
                continue;
            double value = node->statValue(d->name());
            // Memory is stored in bytes: 1536 is written as 1.5.
            if (d->type() == UT_PERFMON_CUMULATIVE_MEMORY || d->type() == UT_PERFMON_SELF_MEMORY)
                value /= 1024.0;
            // "%g" as in the C locale: a decimal comma would split the field.
            const uint64_t n = UTwriteFloat(number, sizeof(number), value, 6, UT_FLOAT_GENERAL, 0);
            line.append(number, size_t(n));
        }
        line += '\n';
        os << line;
        for (const UT_PerfMonStats* child : node->children())
            stack.append(child);
    }
    return os.closeWritten();
}

// --- Comparison ------------------------------------------------------------------------------------

void UT_PerfMonProfile::createDiff(UT_PerfMonProfile& a, UT_PerfMonProfile& b)
{
    // Both sources must be finished before their values are compared. Neither may be this profile
    // itself, since its nodes are deleted below while the sources are still being read.
    a.finishRoot();
    b.finishRoot();
    UT_MutableString labelA, labelB;
    a.displayTitle(labelA);
    b.displayTitle(labelB);
    myDiffLabelA.assign(labelA.c_str());
    myDiffLabelB.assign(labelB.c_str());
    myTitle.assign((std::string(labelA.c_str()) + " vs " + labelB.c_str()).c_str());
    myMinFrame = std::min(a.myMinFrame, b.myMinFrame);
    myMaxFrame = std::max(a.myMaxFrame, b.myMaxFrame);
    delete myDiffMaxAbs;
    myDiffMaxAbs = new UT_OpenStringMap<double>();

    // A fresh tree: the nodes of an earlier comparison go with their root.
    freeNodes();
    myTotalStats = new UT_PerfMonStats(a.myTotalStats, b.myTotalStats, labelA.c_str(),
                                       labelB.c_str());
    for (const UT_StringHolder& name : myTotalStats->statNames())
        recordDiffMaxAbs(myTotalStats->statValue(name), name);

    // Type nodes have to exist before the nodes under them, as diffNodeStats finds the parent by
    // looking it up in this profile.
    diffTypeStats(a, b, labelA.c_str(), labelB.c_str());

    UT_Array<const UT_PerfMonStats*> list;
    collectDiffNodes(a, b, list);
    for (const UT_PerfMonStats* n : list)
    {
        // Without a path a node can't be matched with its counterpart, so it is left out of the
        // comparison.
        if (!n->path() || !*n->path())
            continue;
        const UT_PerfMonStats* na = a.findStats(n->path(), n->objectType());
        const UT_PerfMonStats* nb = b.findStats(n->path(), n->objectType());
        if (na || nb)
            diffNodeStats(na, nb, labelA.c_str(), labelB.c_str());
    }
    addDiffDefinitions(a, b);
    myIsDiff = true;
}

void UT_PerfMonProfile::diffTypeStats(UT_PerfMonProfile& a, UT_PerfMonProfile& b,
                                      const char* labelA, const char* labelB)
{
    // The first loop pairs each type of a with that of b, or with null, and the second adds the
    // types found just in b. With types 1 and 2 in a and 2 and 3 in b, this gives 1 alone, 2
    // paired and 3 alone.
    if (a.myTotalStats)
        for (const UT_PerfMonStats* r : a.myTotalStats->children())
            addTypeDiffStats(r, b.findStats(r->path(), r->objectType()), labelA, labelB);
    b.finishRoot();
    if (b.myTotalStats)
        for (const UT_PerfMonStats* r : b.myTotalStats->children())
            if (!a.findStats(r->path(), r->objectType()))
                addTypeDiffStats(nullptr, r, labelA, labelB);
}

void UT_PerfMonProfile::addTypeDiffStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b,
                                         const char* labelA, const char* labelB)
{
    // Either side may be null, but not both.
    const int32_t type = a ? a->objectType() : b->objectType();
    auto* c = new UT_PerfMonStats(a, b, labelA, labelB);
    c->setParent(myTotalStats);
    myTotalStats->addChild(c);
    // The node is in the tree by now. If its type has no slot or the slot is taken, the loose list
    // owns it, so that freeNodes still deletes it.
    if (!validType(type) || myTypeStats[type])
    {
        myLooseNodes.append(c);
        return;
    }
    myTypeStats[type] = c;
}

// Lists the nodes of a, then those of b that a lacks. A node is appended before its children are
// pushed, so parents precede children, which diffNodeStats relies on for linking.
void UT_PerfMonProfile::collectDiffNodes(const UT_PerfMonProfile& a, const UT_PerfMonProfile& b,
                                         UT_Array<const UT_PerfMonStats*>& list)
{
    list.clear();
    UT_Array<const UT_PerfMonStats*> stack;
    auto walk = [&](const UT_PerfMonProfile& p, bool onlyMissingFromA)
    {
        if (!p.myTotalStats)
            return;
        // Type nodes are skipped, because diffTypeStats has handled them already.
        for (const UT_PerfMonStats* type : p.myTotalStats->children())
            for (const UT_PerfMonStats* child : type->children())
                stack.append(child);
        while (stack.size() > 0)
        {
            const UT_PerfMonStats* node = stack.last();
            stack.removeAt(stack.size() - 1);
            if (!onlyMissingFromA || !a.findStats(node->path(), node->objectType()))
                list.append(node);
            // Children are followed even when the node itself is not listed: a branch found just
            // in b may hang below a node both profiles have.
            for (const UT_PerfMonStats* child : node->children())
                stack.append(child);
        }
    };
    walk(a, false);
    walk(b, true);
}

void UT_PerfMonProfile::diffNodeStats(const UT_PerfMonStats* a, const UT_PerfMonStats* b,
                                      const char* labelA, const char* labelB)
{
    // Path, type and parent come from whichever side has the node, with a preferred.
    const UT_PerfMonStats* source = a ? a : b;
    const char* path = source->path();
    const int32_t type = source->objectType();
    // A path already compared is skipped, so a duplicate in the list does not make a second node.
    if (!validType(type) || findStats(path, type))
        return;
    auto* c = new UT_PerfMonStats(a, b, labelA, labelB);
    myStatsByPath[type].insert(UT_StringHolder(path), c);
    const UT_PerfMonStats* q = source->parent();
    // The parent is looked up among the new nodes, since the source's parent belongs to another
    // profile. If none is found, the node is still indexed by path but has no place in the tree.
    if (q && q->path() && *q->path())
        if (UT_PerfMonStats* p = findStats(q->path(), q->objectType()))
        {
            c->setParent(p);
            p->addChild(c);
        }
    for (const UT_StringHolder& name : c->statNames())
        recordDiffMaxAbs(c->statValue(name), name);
}

void UT_PerfMonProfile::addDiffDefinitions(const UT_PerfMonProfile& a, const UT_PerfMonProfile& b)
{
    UT_TextBuffer name;
    for (const UT_PerfMonProfile* p : {&a, &b})
        for (const UT_PerfMonStatDefinition* d : p->myDefinitions)
        {
            // Category and type are carried over from the source statistic. A statistic both
            // profiles have is registered once, as the second call finds the name taken.
            UTperfMonDifferenceName(d->name().c_str(), name);
            registerStatDefinition(name.c_str(), d->category(), d->type(), true);
        }
}

void UT_PerfMonProfile::recordDiffMaxAbs(double value, const UT_StringHolder& name)
{
    const double x = std::fabs(value);
    // The insert leaves an existing entry alone, and the larger magnitude is then kept: -8
    // followed by 5 stays at 8.
    const auto [it, inserted] = myDiffMaxAbs->insert(name, x);
    if (!inserted)
        it->value() = std::max(it->value(), x);
}

double UT_PerfMonProfile::diffMaxAbsValue(const char* name) const
{
    // Zero stands both for a profile that was never compared and for a statistic without a
    // recorded value.
    if (!myDiffMaxAbs)
        return 0.0;
    const auto found = myDiffMaxAbs->find(name);
    return found == myDiffMaxAbs->end() ? 0.0 : found->value();
}

void UT_PerfMonProfile::findLabelledStats(int32_t& first, int32_t& second,
                                          const UT_PerfMonStats* node, const char* name) const
{
    // Both stay at -1 unless a match is found, which callers test before using them as indexes
    // into the node's names.
    first = second = -1;
    if (!findStatDefinition(name))
        return;
    // The labelled values are "<statistic> : <label>" of the two compared profiles; a
    // difference statistic names them through its source statistic.
    std::string source = name ? name : "";
    static constexpr std::string_view theSuffix = " Difference";
    // For "Time Difference" and the labels run1 and run2, the names searched for are "Time : run1"
    // and "Time : run2". A name without the suffix is used whole.
    if (source.size() > theSuffix.size() &&
        source.compare(source.size() - theSuffix.size(), theSuffix.size(), theSuffix) == 0)
        source.resize(source.size() - theSuffix.size());
    const std::string a = source + " : " + myDiffLabelA.c_str();
    const std::string b = source + " : " + myDiffLabelB.c_str();
    const UT_StringArray& names = node->statNames();
    for (int64_t i = 0; i < names.size(); ++i)
    {
        if (first < 0 && names[i] == a.c_str())
            first = int32_t(i);
        if (second < 0 && names[i] == b.c_str())
            second = int32_t(i);
    }
}

// Shared by the whole-profile and the frame-range variant, which differ just in how a named value
// is read. The result is the change from the first profile to the second: 20 to 25 gives 0.25 and
// 20 to 10 gives -0.5. Without both labelled values it is 0.
template <typename Value>
double UT_PerfMonProfile::relativeChangeOf(const UT_PerfMonStats* node, const char* name,
                                           Value value) const
{
    int32_t first, second;
    findLabelledStats(first, second, node, name);
    if (first < 0 || second < 0)
        return 0.0;
    const double va = value(node->statNames()[first]);
    const double vb = value(node->statNames()[second]);
    // A first value of zero can't be divided by and yields 1.0 instead, whatever the second is.
    // NaN goes through the division and shows up in the result.
    if (va != 0.0 || std::isnan(va))
        return vb / va - 1.0;
    return 1.0;
}

double UT_PerfMonProfile::relativeChange(const UT_PerfMonStats* node, const char* name) const
{
    return relativeChangeOf(node, name,
                            [node](const UT_StringHolder& n) { return node->statValue(n); });
}

double UT_PerfMonProfile::relativeChangeInRange(const UT_PerfMonStats* node, const char* name,
                                                int32_t firstFrame, int32_t lastFrame,
                                                int32_t thread) const
{
    // Both labelled values are read over the same frames and thread, so the ratio compares like
    // with like.
    return relativeChangeOf(node, name, [=](const UT_StringHolder& n)
                            { return node->statValueInFrames(n, firstFrame, lastFrame, thread); });
}

double UT_PerfMonProfile::fractionOfTotal(const UT_PerfMonStats* node, const char* name)
{
    const UT_PerfMonStatDefinition* d = findStatDefinition(name);
    if (!d)
        return 0.0;
    // A difference statistic has no meaningful share of a total, so its relative change is
    // returned.
    if (d->isDiff())
        return relativeChange(node, name);
    UT_TextBuffer totalName;
    // Self time is measured against the root's total for the base statistic, not against the
    // root's own self time: 2 ms of self time in a total of 8 ms gives 0.25. Other statistics are
    // divided by the root's value of the same name.
    if (d->type() == UT_PERFMON_SELF_TIME)
        d->baseName(totalName);
    else
        totalName.append(name, int64_t(std::strlen(name)));
    finishRoot();
    const double total = myTotalStats->statValue(totalName.c_str());
    // A total of zero gives 0 rather than a division by zero, while a NaN total is passed on to
    // the result.
    if (total != 0.0 || std::isnan(total))
        return node->statValue(name) / total;
    return 0.0;
}

double UT_PerfMonProfile::fractionOfTotalInRange(const UT_PerfMonStats* node, const char* name,
                                                 int32_t firstFrame, int32_t lastFrame,
                                                 int32_t thread)
{
    const UT_PerfMonStatDefinition* d = findStatDefinition(name);
    if (!d)
        return 0.0;
    if (d->isDiff())
        return relativeChangeInRange(node, name, firstFrame, lastFrame, thread);
    UT_TextBuffer totalName;
    if (d->type() == UT_PERFMON_SELF_TIME)
        d->baseName(totalName);
    else
        totalName.append(name, int64_t(std::strlen(name)));
    finishRoot();
    // The total is limited to the same frames and thread as the node's value; taken over the whole
    // profile it would make the share too small.
    const double total =
        myTotalStats->statValueInFrames(totalName.c_str(), firstFrame, lastFrame, thread);
    if (total != 0.0 || std::isnan(total))
        return node->statValueInFrames(name, firstFrame, lastFrame, thread) / total;
    return 0.0;
}

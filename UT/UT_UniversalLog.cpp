/*
 * Carries log entries from named sources to the sinks attached to them, and converts lists of
 * entries to and from JSON. A process-wide registry maps each source name to a factory and, while
 * the source is in use, to its live object: the first attach makes the source and the last detach
 * deletes it. Sending walks the source's current sink list, which attaching and detaching replace
 * with an edited copy. Connecting and disconnecting take locks in the order sink, registry,
 * source. A name needs a registered factory before a sink can attach to it.
 */
#include "UT_UniversalLog.h"

#include "UT_Clock.h"
#include "UT_JSONNode.h"
#include "UT_JSONParser.h"
#include "UT_JSONWriter.h"
#include "UT_StringArray.h"
#include "UT_ThreadIndex.h"
#include "UT_UniversalLogInMemorySink.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace
{
/// The registry of source names. Built on first use and never destroyed, so that sources may
/// still be looked up while the process exits.
struct ut_SourceRegistry
{
    // Guards both maps. Attach and detach hold it from lookup to the end, so a source cannot be
    // deleted between being found and being changed.
    UT_RecursiveSRWLock lock;
    std::unordered_map<UT_StringHolder, UT_UniversalLogSource::Factory> factories;
    // Owns the sources that have been made; detachSink erases the entry and deletes the object
    // when its last sink goes.
    std::unordered_map<UT_StringHolder, UT_UniversalLogSource*> live;
};

ut_SourceRegistry& utRegistry()
{
    static ut_SourceRegistry* theRegistry = new ut_SourceRegistry;
    return *theRegistry;
}
} // namespace

// --- Entries ------------------------------------------------------------------------------------

double UT_UniversalLogEntry::currentTime()
{
    // Wall time at process start plus the clock's advance since then: a start at 1000 with clock
    // readings of 5.0 then and 7.25 now gives 1002.25.
    return static_cast<double>(UTgetProcessStartWallTime()) +
           (UTcurrentTimeSeconds() - UTgetProcessStartTime());
}

// Even an empty entry is stamped with the current time and thread, so loading must overwrite both
// to restore the saved values.
UT_UniversalLogEntry::UT_UniversalLogEntry() : time(currentTime()), threadid(UTgetThreadIndex())
{
}

// Time and thread index are taken here, not when the entry is sent, so build the entry on the
// thread and at the moment it describes.
UT_UniversalLogEntry::UT_UniversalLogEntry(const UT_StringHolder& sourcename_,
                                           const UT_StringHolder& message_,
                                           const UT_StringHolder& sourcecontext_,
                                           int32_t errorseverity_, int32_t verbosity_,
                                           const UT_UniversalLogSourceLocation& location_,
                                           const UT_UniversalLogExtInfoRef& extinfo_)
    : sourcename(sourcename_),
      message(message_),
      sourcecontext(sourcecontext_),
      location(location_),
      errorseverity(errorseverity_),
      verbosity(verbosity_),
      time(currentTime()),
      threadid(UTgetThreadIndex()),
      extinfo(extinfo_)
{
}

// Estimated bytes behind the source text, by kind of storage. Borrowed text counts a flat 32
// whatever its length; inline text of 10 characters counts 24 + 10 + 1 = 35, and other kinds 32 +
// 10 + 1 = 43.
int64_t UT_UniversalLogSourceLocation::sourceMemory() const
{
    const UT_StringHolderRep* rep = slsource.rep();
    if (!rep)
        return 0;
    switch (rep->kind())
    {
    case UT_StringHolderRep::KIND_BORROWED:
        return 32;
    case UT_StringHolderRep::KIND_INLINE:
        return 24 + rep->length() + 1;
    default:
        return 32 + rep->length() + 1;
    }
}

// An estimate: a fixed 112 plus the text lengths. Texts of 4, 10 and 0 characters with no location
// text give 126. The extended info adds nothing to the figure.
int64_t UT_UniversalLogEntry::sizeInBytes() const
{
    return 112 + sourcename.length() + message.length() + sourcecontext.length() +
           location.sourceMemory();
}

// --- JSON ---------------------------------------------------------------------------------------

namespace
{
// Empty text writes no key and still counts as success; false means the writer failed.
bool utWriteText(UT_JSONWriter& writer, const char* key, const UT_StringHolder& text)
{
    return text.length() == 0 || (writer.writeKey(key) && writer.writeStringHolder(text));
}

bool utWriteInt(UT_JSONWriter& writer, const char* key, int32_t value)
{
    return writer.writeKey(key) && writer.writeInt32(value);
}

bool utSaveEntry(UT_JSONWriter& writer, const UT_UniversalLogEntry& entry)
{
    if (!writer.openMap() || !utWriteText(writer, "sourcename", entry.sourcename) ||
        !utWriteText(writer, "message", entry.message) ||
        !utWriteText(writer, "sourcecontext", entry.sourcecontext))
        return false;
    if (entry.errorseverity && !utWriteInt(writer, "errorseverity", entry.errorseverity))
        return false;
    if (entry.verbosity && !utWriteInt(writer, "verbosity", entry.verbosity))
        return false;
    // Written even when zero: a loaded entry starts with the time and thread of the load, which
    // would survive if these keys were left out.
    if (!writer.writeKey("time") || !writer.writeFloat64(entry.time) ||
        !utWriteInt(writer, "threadid", entry.threadid))
        return false;
    const UT_UniversalLogSourceLocation& location = entry.location;
    // Once the location is not the default, its three numbers are written even when zero; only an
    // empty source text is still left out.
    if (!location.isDefault() &&
        (!utWriteText(writer, "slsource", location.slsource) || !utWriteInt(writer, "slline", location.slline) ||
         !utWriteInt(writer, "slstartcol", location.slstartcol) ||
         !utWriteInt(writer, "slendcol", location.slendcol)))
        return false;
    // The process id is written unconditionally, so an info block whose texts are all empty still
    // leaves one key from which utLoadEntry recreates it.
    if (const UT_UniversalLogExtInfo* info = entry.extinfo.get())
    {
        if (!utWriteText(writer, "exthostname", info->exthostname) ||
            !utWriteText(writer, "extidentifier", info->extidentifier) ||
            !utWriteText(writer, "extcommandline", info->extcommandline) ||
            !utWriteInt(writer, "extpid", info->extpid))
            return false;
    }
    return writer.closeMap();
}

/// The node under key when it is a boolean, an integer or a real, else null.
const UT_JSONNode* utNumber(const UT_JSONNodeMap& map, const char* key)
{
    const UT_JSONNode* node = map.find(key);
    if (!node)
        return nullptr;
    const UT_JSONNode::Kind kind = node->kind();
    return kind == UT_JSONNode::KIND_BOOL || kind == UT_JSONNode::KIND_INT || kind == UT_JSONNode::KIND_REAL
               ? node
               : nullptr;
}

/// A number as an int32: truncated, saturated at the type's range, NaN 0.
void utReadInt(const UT_JSONNodeMap& map, const char* key, int32_t& value)
{
    // toInt64 truncates toward zero, saturating at the int64 range, and gives 0 for NaN.
    if (const UT_JSONNode* node = utNumber(map, key))
        value = static_cast<int32_t>(std::clamp<int64_t>(node->toInt64(), INT32_MIN, INT32_MAX));
}

void utReadReal(const UT_JSONNodeMap& map, const char* key, double& value)
{
    if (const UT_JSONNode* node = utNumber(map, key))
        value = node->toDouble();
}

// A missing key or a node that is not a string leaves value as it was.
void utReadText(const UT_JSONNodeMap& map, const char* key, UT_StringHolder& value)
{
    const UT_JSONNode* node = map.find(key);
    if (const UT_StringHolder* text = node ? node->asStringHolder() : nullptr)
        value = *text;
}

// Each key is read on its own, so a missing or mistyped one leaves that field as the caller's
// entry had it and does not reject the rest.
void utLoadEntry(const UT_JSONNodeMap& map, UT_UniversalLogEntry& entry)
{
    utReadText(map, "sourcename", entry.sourcename);
    utReadText(map, "message", entry.message);
    utReadText(map, "sourcecontext", entry.sourcecontext);
    utReadInt(map, "errorseverity", entry.errorseverity);
    utReadInt(map, "verbosity", entry.verbosity);
    utReadReal(map, "time", entry.time);
    utReadInt(map, "threadid", entry.threadid);
    utReadText(map, "slsource", entry.location.slsource);
    utReadInt(map, "slline", entry.location.slline);
    utReadInt(map, "slstartcol", entry.location.slstartcol);
    utReadInt(map, "slendcol", entry.location.slendcol);
    // The presence of a single one of these keys, whatever its type, is enough to create the info
    // block; without them the entry keeps none.
    if (!map.find("exthostname") && !map.find("extidentifier") && !map.find("extcommandline") &&
        !map.find("extpid"))
        return;
    entry.extinfo = UT_UniversalLogExtInfoRef::create();
    UT_UniversalLogExtInfo& info = *entry.extinfo.get();
    utReadText(map, "exthostname", info.exthostname);
    utReadText(map, "extidentifier", info.extidentifier);
    utReadText(map, "extcommandline", info.extcommandline);
    utReadInt(map, "extpid", info.extpid);
}
} // namespace

// Stops at the first failed write, leaving the array, and possibly a map, unclosed in the output.
bool UT_UniversalLogEntry::saveJSON(UT_JSONWriter& writer, const UT_Array<UT_UniversalLogEntry>& entries)
{
    if (!writer.openArray())
        return false;
    for (const UT_UniversalLogEntry& entry : entries)
        if (!utSaveEntry(writer, entry))
            return false;
    return writer.closeArray(true);
}

// Appends to entries without clearing them. The whole value is parsed first, so a parse failure
// returns false with entries untouched. A value that is not an array gives true and adds nothing,
// and elements that are not maps are skipped.
bool UT_UniversalLogEntry::loadJSON(UT_JSONParser& parser, UT_Array<UT_UniversalLogEntry>& entries)
{
    UT_JSONNode value;
    if (!value.readFrom(parser, nullptr, false))
        return false;
    const UT_JSONNodeArray* array = value.asArray();
    if (!array)
        return true;
    for (int64_t i = 0; i < array->size(); ++i)
        if (const UT_JSONNodeMap* map = array->at(i)->asMap())
        {
            UT_UniversalLogEntry entry;
            utLoadEntry(*map, entry);
            entries.append(std::move(entry));
        }
    return true;
}

// --- Sources ------------------------------------------------------------------------------------

UT_UniversalLogSource::~UT_UniversalLogSource() = default;

// Calls the sinks on the sending thread, in the order they were attached.
void UT_UniversalLogSource::sendToSinks(const UT_UniversalLogEntry& entry)
{
    // The lock keeps a detach (and the destruction of the sink that follows it) out until
    // the walk is done; the walk goes over its own reference to the list, which a sink on this
    // thread may replace meanwhile.
    UT_RecursiveLockScope scope(myLock);
    const std::shared_ptr<const SinkList> sinks = mySinks;
    if (!sinks)
        return;
    for (UT_UniversalLogSink* sink : *sinks)
        sink->receive(entry);
}

int64_t UT_UniversalLogSource::sinkCount()
{
    UT_RecursiveLockScope scope(myLock);
    return mySinks ? mySinks->size() : 0;
}

void UT_UniversalLogSource::registerSourceFactory(const UT_StringHolder& name, Factory factory)
{
    ut_SourceRegistry& registry = utRegistry();
    {
        // Scoped to the insertion, so this function's hold on the registry ends before the name is
        // offered to the default sink.
        UT_RecursiveLockScope scope(registry.lock);
        // The first registration of a name wins; a later factory for the same name is ignored,
        // though the name is offered again.
        registry.factories.try_emplace(name, std::move(factory));
    }
    utOfferToDefaultSink(name);
}

// False for a null sink, an unregistered name, an empty factory, a factory that returns null, or a
// sink already in the list.
bool UT_UniversalLogSource::attachSink(const UT_StringHolder& name, UT_UniversalLogSink* sink)
{
    if (!sink)
        return false;
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    UT_UniversalLogSource* source = nullptr;
    if (auto live = registry.live.find(name); live != registry.live.end())
        source = live->second;
    else
    {
        auto factory = registry.factories.find(name);
        if (factory == registry.factories.end() || !factory->second)
            return false;
        // The factory runs under the registry lock, so two threads attaching to the same name
        // cannot each make a source.
        source = factory->second();
        if (!source)
            return false;
        registry.live.emplace(name, source);
    }

    UT_RecursiveLockScope sourceScope(source->myLock);
    // Builds a new list instead of editing the shared one: attaching B to [A] publishes [A, B],
    // while a walk already under way keeps its own [A].
    auto sinks = std::make_shared<SinkList>();
    if (source->mySinks)
    {
        if (source->mySinks->find(sink) >= 0)
            return false;
        *sinks = *source->mySinks;
    }
    sinks->append(sink);
    source->mySinks = std::move(sinks);
    return true;
}

// False when the source is not live or does not hold this sink. A later attach to a name whose
// source was deleted calls the factory again.
bool UT_UniversalLogSource::detachSink(const UT_StringHolder& name, UT_UniversalLogSink* sink)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    auto live = registry.live.find(name);
    if (live == registry.live.end())
        return false;
    UT_UniversalLogSource* source = live->second;
    {
        UT_RecursiveLockScope sourceScope(source->myLock);
        const int64_t at = source->mySinks ? source->mySinks->find(sink) : -1;
        if (at < 0)
            return false;
        auto sinks = std::make_shared<SinkList>(*source->mySinks);
        sinks->removeAt(at);
        const bool empty = sinks->isEmpty();
        source->mySinks = std::move(sinks);
        if (!empty)
            return true;
        // Taken out of the map under the registry lock, so findSource and attachSink can no longer
        // reach the source about to be deleted.
        registry.live.erase(live);
    }
    // Must stay outside the inner block: the source's lock is a member of the source and has to be
    // released before the object goes.
    delete source;
    return true;
}

// Looks up live sources only and never makes one. The registry lock is released on return, so the
// pointer is good only until the source's last sink detaches.
UT_UniversalLogSource* UT_UniversalLogSource::findSource(const UT_StringHolder& name)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    auto live = registry.live.find(name);
    return live == registry.live.end() ? nullptr : live->second;
}

// Asks for a factory, not a live source: a registered name without sinks gives true here and null
// from findSource.
bool UT_UniversalLogSource::isSourceRegistered(const UT_StringHolder& name)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    return registry.factories.count(name) != 0;
}

// Appends to names, in the unspecified order of the hash map.
void UT_UniversalLogSource::getRegisteredSourceNames(UT_StringArray& names)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    for (const auto& [name, factory] : registry.factories)
        names.append(name);
}

// --- Sinks --------------------------------------------------------------------------------------

UT_UniversalLogSink::~UT_UniversalLogSink()
{
    // Sources hold plain pointers to their sinks, so this one has to leave their lists before its
    // memory goes.
    disconnectFromAllSources();
}

// The name is recorded only when the attach succeeds. A name that is not registered yet is not
// remembered, so the caller has to connect again after registration.
void UT_UniversalLogSink::connectToSource(const UT_StringHolder& name)
{
    UT_RecursiveLockScope scope(myLock);
    if (mySources.count(name) == 0 && UT_UniversalLogSource::attachSink(name, this))
        mySources.insert(name);
}

// Detaches even when the name is not in mySources, which also covers a sink attached directly
// through attachSink.
void UT_UniversalLogSink::disconnectFromSource(const UT_StringHolder& name)
{
    UT_RecursiveLockScope scope(myLock);
    mySources.erase(name);
    UT_UniversalLogSource::detachSink(name, this);
}

void UT_UniversalLogSink::disconnectFromAllSources()
{
    UT_RecursiveLockScope scope(myLock);
    for (const UT_StringHolder& name : mySources)
        UT_UniversalLogSource::detachSink(name, this);
    // Cleared only after the walk, since the loop passes names that live in this set.
    mySources.clear();
}

void UT_UniversalLogSink::getConnectedSources(UT_StringArray& names)
{
    UT_RecursiveLockScope scope(myLock);
    for (const UT_StringHolder& name : mySources)
        names.append(name);
}

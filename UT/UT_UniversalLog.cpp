#include "UT_UniversalLog.h"

#include "UT_Clock.h"
#include "UT_StringArray.h"
#include "UT_ThreadIndex.h"
#include "UT_UniversalLogInMemorySink.h"

#include <unordered_map>

namespace
{
/// The registry of source names. Built on first use and never destroyed, so that sources may
/// still be looked up while the process exits.
struct ut_SourceRegistry
{
    UT_RecursiveSRWLock lock;
    std::unordered_map<UT_StringHolder, UT_UniversalLogSource::Factory> factories;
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
    return static_cast<double>(UTgetProcessStartWallTime()) +
           (UTcurrentTimeSeconds() - UTgetProcessStartTime());
}

UT_UniversalLogEntry::UT_UniversalLogEntry() : time(currentTime()), threadid(UTgetThreadIndex())
{
}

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

int64_t UT_UniversalLogEntry::sizeInBytes() const
{
    int64_t size = 112 + sourcename.length() + message.length() + sourcecontext.length();
    if (const UT_StringHolderRep* rep = location.slsource.rep())
    {
        switch (rep->kind())
        {
        case UT_StringHolderRep::KIND_BORROWED:
            size += 32;
            break;
        case UT_StringHolderRep::KIND_INLINE:
            size += 24 + rep->length() + 1;
            break;
        default:
            size += 32 + rep->length() + 1;
            break;
        }
    }
    return size;
}

// --- Sources ------------------------------------------------------------------------------------

UT_UniversalLogSource::~UT_UniversalLogSource() = default;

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
        UT_RecursiveLockScope scope(registry.lock);
        registry.factories.try_emplace(name, std::move(factory));
    }
    utOfferToDefaultSink(name);
}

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
        source = factory->second();
        if (!source)
            return false;
        registry.live.emplace(name, source);
    }

    UT_RecursiveLockScope sourceScope(source->myLock);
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
        registry.live.erase(live);
    }
    delete source;
    return true;
}

UT_UniversalLogSource* UT_UniversalLogSource::findSource(const UT_StringHolder& name)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    auto live = registry.live.find(name);
    return live == registry.live.end() ? nullptr : live->second;
}

bool UT_UniversalLogSource::isSourceRegistered(const UT_StringHolder& name)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    return registry.factories.count(name) != 0;
}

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
    disconnectFromAllSources();
}

void UT_UniversalLogSink::connectToSource(const UT_StringHolder& name)
{
    UT_RecursiveLockScope scope(myLock);
    if (mySources.count(name) == 0 && UT_UniversalLogSource::attachSink(name, this))
        mySources.insert(name);
}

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
    mySources.clear();
}

void UT_UniversalLogSink::getConnectedSources(UT_StringArray& names)
{
    UT_RecursiveLockScope scope(myLock);
    for (const UT_StringHolder& name : mySources)
        names.append(name);
}

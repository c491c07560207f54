#include "UT_UniversalLog.h"

#include "UT_Clock.h"
#include "UT_ThreadIndex.h"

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

// --- Sources ------------------------------------------------------------------------------------

UT_UniversalLogSource::~UT_UniversalLogSource() = default;

void UT_UniversalLogSource::sendToSinks(const UT_UniversalLogEntry& entry)
{
    // Attaching and detaching change the list under this lock, so the walk holds it too.
    UT_RecursiveLockScope scope(myLock);
    for (int64_t i = 0; i < mySinks.size(); ++i)
        mySinks[i]->receive(entry);
}

void UT_UniversalLogSource::registerSourceFactory(const UT_StringHolder& name, Factory factory)
{
    ut_SourceRegistry& registry = utRegistry();
    UT_RecursiveLockScope scope(registry.lock);
    registry.factories.try_emplace(name, std::move(factory));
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
    for (int64_t i = 0; i < source->mySinks.size(); ++i)
        if (source->mySinks[i] == sink)
            return false;
    source->mySinks.append(sink);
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
        int64_t at = -1;
        for (int64_t i = 0; i < source->mySinks.size() && at < 0; ++i)
            if (source->mySinks[i] == sink)
                at = i;
        if (at < 0)
            return false;
        source->mySinks.removeAt(at);
        if (source->mySinks.size() > 0)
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

/// The universal log: messages of every kind carried as entries from named sources to the
/// sinks attached to them.
///
/// A source is known by its name once a factory for it is registered; the source object lives
/// only while at least one sink is attached: the first attach creates it through its factory,
/// the last detach destroys it. Code that posts first finds the live source and does nothing
/// when there is none, so an unobserved source costs nothing.
///
///     UT_UniversalLogSource::registerSourceFactory("Generic Logging", makeSource);
///     UT_UniversalLogSource::attachSink("Generic Logging", &sink);   // creates the source
///     if (UT_UniversalLogSource* source = UT_UniversalLogSource::findSource("Generic Logging"))
///         source->sendToSinks(entry);                                // sink.writeEntry(entry)
///     UT_UniversalLogSource::detachSink("Generic Logging", &sink);   // destroys it
///
/// This file holds the entry with its external-process information, the source base with the
/// registry of names and the sink base. A sink is detached before it is destroyed: the sink
/// keeps no record yet of the sources it is attached to.
#pragma once

#include "UT_Array.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"

#include <atomic>
#include <cstdint>
#include <functional>

/// Where in a file a message points: a file name and a line with a column range. The default
/// location is an empty file name and three zeros.
struct UT_UniversalLogSourceLocation
{
    UT_StringHolder slsource;
    int32_t slline = 0;
    int32_t slstartcol = 0;
    int32_t slendcol = 0;

    bool isDefault() const { return slsource.length() == 0 && !slline && !slstartcol && !slendcol; }
};

/// The external process a message came from, shared by every entry that names it. A new one
/// has empty texts and process id 0; the last released reference frees it.
class UT_UniversalLogExtInfo
{
public:
    UT_UniversalLogExtInfo() = default;
    UT_UniversalLogExtInfo(const UT_UniversalLogExtInfo&) = delete;
    UT_UniversalLogExtInfo& operator=(const UT_UniversalLogExtInfo&) = delete;

    void addRef() noexcept { myRefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last one deletes the object.
    void release() noexcept
    {
        if (myRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t refCount() const noexcept { return myRefCount.load(std::memory_order_acquire); }

    UT_StringHolder exthostname;
    UT_StringHolder extidentifier;
    UT_StringHolder extcommandline;
    int32_t extpid = 0;

private:
    std::atomic<int32_t> myRefCount{0};
};

/// A shared reference to external-process information, or none.
class UT_UniversalLogExtInfoRef
{
public:
    UT_UniversalLogExtInfoRef() noexcept = default;
    /// Takes a reference to info (which may be null).
    explicit UT_UniversalLogExtInfoRef(UT_UniversalLogExtInfo* info) noexcept : myInfo(info)
    {
        if (myInfo)
            myInfo->addRef();
    }
    UT_UniversalLogExtInfoRef(const UT_UniversalLogExtInfoRef& other) noexcept
        : UT_UniversalLogExtInfoRef(other.myInfo)
    {
    }
    UT_UniversalLogExtInfoRef(UT_UniversalLogExtInfoRef&& other) noexcept : myInfo(other.myInfo)
    {
        other.myInfo = nullptr;
    }
    UT_UniversalLogExtInfoRef& operator=(const UT_UniversalLogExtInfoRef& other) noexcept
    {
        UT_UniversalLogExtInfoRef copy(other);
        swap(copy);
        return *this;
    }
    /// Releases the reference this one held before and takes over the other's.
    UT_UniversalLogExtInfoRef& operator=(UT_UniversalLogExtInfoRef&& other) noexcept
    {
        UT_UniversalLogExtInfoRef taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~UT_UniversalLogExtInfoRef()
    {
        if (myInfo)
            myInfo->release();
    }

    /// A reference to a new, empty information record.
    static UT_UniversalLogExtInfoRef create() { return UT_UniversalLogExtInfoRef(new UT_UniversalLogExtInfo); }

    UT_UniversalLogExtInfo* get() const noexcept { return myInfo; }
    UT_UniversalLogExtInfo* operator->() const noexcept { return myInfo; }
    explicit operator bool() const noexcept { return myInfo != nullptr; }
    void swap(UT_UniversalLogExtInfoRef& other) noexcept { std::swap(myInfo, other.myInfo); }

private:
    UT_UniversalLogExtInfo* myInfo = nullptr;
};

/// One message of the log. Copies share the texts as UT_StringHolder copies do and share the
/// external information; moves take both over and leave null texts and no information behind.
class UT_UniversalLogEntry
{
public:
    /// Empty texts, the default location, severity and verbosity 0, no external information;
    /// the time and the thread index are those of the construction.
    UT_UniversalLogEntry();
    /// Copies the arguments and stamps the time and the thread index.
    UT_UniversalLogEntry(const UT_StringHolder& sourcename, const UT_StringHolder& message,
                         const UT_StringHolder& sourcecontext, int32_t errorseverity,
                         int32_t verbosity,
                         const UT_UniversalLogSourceLocation& location = UT_UniversalLogSourceLocation(),
                         const UT_UniversalLogExtInfoRef& extinfo = UT_UniversalLogExtInfoRef());

    /// The log's clock: seconds since 1970, anchored to the wall clock at process start and
    /// advancing with the monotonic clock, so later changes of the wall clock do not show.
    static double currentTime();

    UT_StringHolder sourcename;
    UT_StringHolder message;
    UT_StringHolder sourcecontext;
    UT_UniversalLogSourceLocation location;
    int32_t errorseverity = 0;
    int32_t verbosity = 0;
    double time = 0;
    int32_t threadid = 0;
    UT_UniversalLogExtInfoRef extinfo;
};

class UT_UniversalLogSink;

/// The base of every source: the sinks attached to it, in the order of attaching (not owned).
class UT_UniversalLogSource
{
public:
    /// Makes a new source for a registered name, or null.
    using Factory = std::function<UT_UniversalLogSource*()>;

    UT_UniversalLogSource() = default;
    virtual ~UT_UniversalLogSource();
    UT_UniversalLogSource(const UT_UniversalLogSource&) = delete;
    UT_UniversalLogSource& operator=(const UT_UniversalLogSource&) = delete;

    /// Hands the entry to every attached sink in the order of attaching, on the caller's thread.
    void sendToSinks(const UT_UniversalLogEntry& entry);

    /// Registers the factory for a name; the first registration of a name wins.
    static void registerSourceFactory(const UT_StringHolder& name, Factory factory);
    /// Attaches sink to the live source of name, creating the source through its factory when
    /// none lives. False, changing nothing, when the name has no factory, the factory gives
    /// null or the sink is attached already.
    static bool attachSink(const UT_StringHolder& name, UT_UniversalLogSink* sink);
    /// Detaches sink; the source is destroyed when that was its last sink. False when the name
    /// has no live source or the sink is not attached to it.
    static bool detachSink(const UT_StringHolder& name, UT_UniversalLogSink* sink);
    /// The live source of name, or null.
    static UT_UniversalLogSource* findSource(const UT_StringHolder& name);
    /// Whether a factory is registered for name.
    static bool isSourceRegistered(const UT_StringHolder& name);

private:
    UT_RecursiveSRWLock myLock;
    UT_Array<UT_UniversalLogSink*> mySinks;
};

/// The base of every sink: receives the entries of every source it is attached to.
class UT_UniversalLogSink
{
public:
    /// A predicate on entries; an empty one lets every entry through.
    using Filter = std::function<bool(const UT_UniversalLogEntry&)>;

    UT_UniversalLogSink() = default;
    virtual ~UT_UniversalLogSink() = default;
    UT_UniversalLogSink(const UT_UniversalLogSink&) = delete;
    UT_UniversalLogSink& operator=(const UT_UniversalLogSink&) = delete;

    /// Writes the entry when the filter is empty or lets it through; drops it otherwise.
    void receive(const UT_UniversalLogEntry& entry)
    {
        if (!filter || filter(entry))
            writeEntry(entry);
    }

    /// What the kind of sink does with an entry. Called from any thread at any time.
    virtual void writeEntry(const UT_UniversalLogEntry& entry) = 0;

    /// Set before the sink is attached.
    Filter filter;
};

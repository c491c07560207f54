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
/// A sink usually connects itself by name, which records the name in the sink, so that the
/// sink detaches itself from every source it is connected to when it is destroyed:
///
///     sink.connectToSource("Standard Output");   // attaches it and records the name
///     sink.disconnectFromAllSources();           // detaches it wherever it is connected
///
/// This file holds the entry with its external-process information and its JSON form, the
/// source base with the registry of names and the sink base. The sources themselves are in UT_UniversalLogSources.h,
/// the in-memory sink in UT_UniversalLogInMemorySink.h.
#pragma once

#include "UT_Array.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

class UT_JSONParser;
class UT_JSONWriter;
class UT_StringArray;

/// Where in a file a message points: a file name and a line with a column range. The default
/// location is an empty file name and three zeros.
struct UT_UniversalLogSourceLocation
{
    UT_StringHolder slsource;
    int32_t slline = 0;
    int32_t slstartcol = 0;
    int32_t slendcol = 0;

    bool isDefault() const { return slsource.length() == 0 && !slline && !slstartcol && !slendcol; }
    /// The memory of the file name: nothing when it is empty or borrowed; 32 for a
    /// representation of text it does not own, 32 + length + 1 when it owns a separate block,
    /// 24 + length + 1 when inline.
    int64_t sourceMemory() const;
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

    /// What the entry counts for in the in-memory sink: 112 for the fixed part, the lengths of
    /// the source name, the message and the source context, and the memory of the location's
    /// file name (nothing when it is empty or borrowed; 32 for a representation of text it does
    /// not own, 32 + length + 1 when it owns a separate block, 24 + length + 1 when inline).
    int64_t sizeInBytes() const;

    /// Writes the entries as an array of maps. Each map has "time" and "threadid", and the
    /// other fields only where they differ from their defaults: texts that are not empty,
    /// numbers that are not 0, the location when it is not the default one, the external
    /// information when there is some ("extpid" then always). True when every write succeeded.
    static bool saveJSON(UT_JSONWriter& writer, const UT_Array<UT_UniversalLogEntry>& entries);
    /// Reads one JSON value and appends an entry for every map of it when it is an array
    /// (other elements, and a value that is no array, add nothing). Fields missing or of
    /// another kind keep the defaults of a new entry, so an entry without "time" carries the
    /// moment of loading; numbers are truncated and saturated to int32 (NaN gives 0). False
    /// only when no value could be read.
    static bool loadJSON(UT_JSONParser& parser, UT_Array<UT_UniversalLogEntry>& entries);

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
///
/// Every kind of source posts under a lock of its own that its destructor also takes, so a
/// source is never destroyed in the middle of a post; sendToSinks holds the source's own lock
/// while it delivers, so a sink never receives an entry once its detach has returned.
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
    /// The walk goes over the list as it stood when the post began: a sink that attaches or
    /// detaches during the walk (from a sink on this thread) does not disturb it.
    void sendToSinks(const UT_UniversalLogEntry& entry);
    /// The number of sinks attached.
    int64_t sinkCount();

    /// Registers the factory for a name; the first registration of a name wins. The default
    /// in-memory sink, when it exists, then connects to the name when it is one of its default
    /// sources.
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
    /// Appends every registered name, in no particular order.
    static void getRegisteredSourceNames(UT_StringArray& names);

private:
    using SinkList = UT_Array<UT_UniversalLogSink*>;

    UT_RecursiveSRWLock myLock;
    /// Replaced as a whole by attach and detach, so that a walk keeps the list it began with.
    std::shared_ptr<const SinkList> mySinks;
};

/// The base of every sink: receives the entries of every source it is attached to, and keeps
/// the names of the sources it connected to.
///
/// A kind of sink calls disconnectFromAllSources first thing in its own destructor, so that no
/// source delivers to it while its data goes; the base destructor does it again for sinks that
/// do not.
class UT_UniversalLogSink
{
public:
    /// A predicate on entries; an empty one lets every entry through.
    using Filter = std::function<bool(const UT_UniversalLogEntry&)>;

    UT_UniversalLogSink() = default;
    virtual ~UT_UniversalLogSink();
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

    /// Attaches the sink to the source of name and records the name, unless it is recorded
    /// already or the attach fails.
    void connectToSource(const UT_StringHolder& name);
    /// Forgets the name and detaches the sink from that source (also when the name was not
    /// recorded).
    void disconnectFromSource(const UT_StringHolder& name);
    /// Detaches the sink from every recorded source and forgets them all.
    void disconnectFromAllSources();
    /// Appends the recorded names, in no particular order.
    void getConnectedSources(UT_StringArray& names);

    /// Set before the sink is attached.
    Filter filter;

private:
    UT_RecursiveSRWLock myLock;
    std::unordered_set<UT_StringHolder> mySources;
};

#include "UT_ErrorLog.h"

#include "UT_PlatformUtil.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Settings: plain values, read and written from any thread.
std::atomic<int32_t> theVerbosity{-1};
std::atomic<UT_ErrorLog::VerbosityCallback> theVerbosityCallback{nullptr};
std::atomic<const char*> thePrefix{""};
std::atomic<int32_t> theOutputMode{-1};
std::atomic<UT_ErrorLog::OutputModeCallback> theOutputModeCallback{nullptr};
std::atomic<bool> theTimeStamp{true};
std::atomic<UT_ErrorLog::TimeStampCallback> theTimeStampCallback{nullptr};
std::atomic<bool> theElapsedTime{false};
std::atomic<time_t> theFirstStampTime{0};
std::atomic<UT_ErrorLog::Clock> theClock{nullptr};

/// The once-only set and the callbacks, under the error-log lock. A walk copies the list and
/// counts, per callback, the calls in flight; a callback taken off leaves the list and waits
/// until the calls into it from other threads have returned.
struct ut_ErrorLogShared
{
    std::mutex lock;
    std::condition_variable callsDone;
    std::unordered_set<std::string> seen;
    std::vector<UT_ErrorLog::ErrorCallback*> callbacks;
    std::unordered_map<UT_ErrorLog::ErrorCallback*, int32_t> callsInFlight;
};

ut_ErrorLogShared& utShared()
{
    static auto* theShared = new ut_ErrorLogShared;
    return *theShared;
}

/// The callbacks this thread is inside, so that one taken off from its own onMessage does not
/// wait for itself.
thread_local std::vector<UT_ErrorLog::ErrorCallback*> theCallsOnThisThread;

// The "Rendering" source, recorded while it lives.
std::atomic<UT_ErrorLogSource*> theSource{nullptr};

UT_RecursiveSRWLock& utSourceLock()
{
    static auto* theLock = new UT_RecursiveSRWLock;
    return *theLock;
}

void utFormat(UT_TextBuffer& out, const char* format, va_list args)
{
    out.vprintf(format, args);
}

/// Appends text with &, <, > and ' written as entities.
void utAppendHTMLEscaped(UT_TextBuffer& out, const char* text)
{
    for (const char* p = text; *p; ++p)
    {
        switch (*p)
        {
        case '&':
            out.appendPrintf("&amp;");
            break;
        case '<':
            out.appendPrintf("&lt;");
            break;
        case '>':
            out.appendPrintf("&gt;");
            break;
        case '\'':
            out.appendPrintf("&#39;");
            break;
        default:
            out.append(*p);
            break;
        }
    }
}

void utPostEntry(int32_t level, int32_t kind, const char* text,
                 const UT_UniversalLogSourceLocation* location)
{
    if (!theSource.load(std::memory_order_relaxed))
        return;
    static const int32_t theSeverities[] = {5, 3, 0};
    const int32_t severity = kind >= 0 && kind <= 2 ? theSeverities[kind] : 0;
    UT_UniversalLogEntry entry(UT_ErrorLogSource::sourceName(), UT_StringHolder(text ? text : ""),
                               UT_StringHolder(), severity, level,
                               location ? *location : UT_UniversalLogSourceLocation());
    UT_RecursiveLockScope hold(utSourceLock());
    if (UT_ErrorLogSource* source = theSource.load(std::memory_order_acquire))
        source->sendToSinks(entry);
}

void utBuildLine(UT_TextBuffer& line, const char* text, const char* prefix)
{
    const bool stamp = theTimeStamp.load(std::memory_order_relaxed);
    const bool elapsed = theElapsedTime.load(std::memory_order_relaxed);
    if (stamp || elapsed)
    {
        const char* separator = "";
        if (stamp)
        {
            const time_t now = UT_ErrorLog::now();
            UT_ErrorLog::noteFirstStampTime(now);
            line.formatTime("[%T", now);
            separator = "/";
        }
        else
            line.append('[');
        if (elapsed)
        {
            line.appendPrintf("%s", separator);
            const time_t now = UT_ErrorLog::now();
            const time_t first = UT_ErrorLog::noteFirstStampTime(now);
            line.appendDuration(static_cast<double>(now - first), !stamp, true, false);
        }
        line.appendPrintf("] ");
    }
    if (prefix && *prefix)
        line.appendPrintf("%s", prefix);
    if (text && *text)
        line.appendPrintf("%s", text);
}

int32_t utPrint(int32_t threshold, bool once, int32_t kind, int32_t level, const char* prefix,
                const char* format, va_list args)
{
    if (UT_ErrorLog::VerbosityCallback callback = theVerbosityCallback.load())
        UT_ErrorLog::setVerbosity(callback());
    if (theVerbosity.load(std::memory_order_relaxed) < threshold)
        return 0;
    if (UT_ErrorLog::OutputModeCallback callback = theOutputModeCallback.load())
        theOutputMode.store(callback(), std::memory_order_relaxed);
    if (UT_ErrorLog::TimeStampCallback callback = theTimeStampCallback.load())
        theTimeStamp.store(callback(), std::memory_order_relaxed);
    UT_TextBuffer text;
    utFormat(text, format, args);
    const int32_t n = static_cast<int32_t>(text.length());
    if (once)
        return UT_ErrorLog::logMessage(level, true, kind, text.c_str(), prefix, false, nullptr) ? n : 0;
    if (UT_ErrorLog::runCallbacks(level, text.c_str(), prefix))
        return 0;
    UT_ErrorLog::writeMessage(level, kind, text.c_str(), prefix,
                              theOutputMode.load(std::memory_order_relaxed) == 0, nullptr);
    return n;
}
} // namespace

#define UT_ERRORLOG_PRINT(threshold, once, kind, level, prefix)                                  \
    va_list args;                                                                                \
    va_start(args, format);                                                                      \
    const int32_t n = utPrint(threshold, once, kind, level, prefix, format, args);               \
    va_end(args);                                                                                \
    return n

int32_t UT_ErrorLog::printError(const char* format, ...)
{
    UT_ERRORLOG_PRINT(0, true, KIND_ERROR, 0, getPrefix());
}

int32_t UT_ErrorLog::printErrorAlways(const char* format, ...)
{
    UT_ERRORLOG_PRINT(0, false, KIND_ERROR, 0, getPrefix());
}

int32_t UT_ErrorLog::printWarning(const char* format, ...)
{
    UT_ERRORLOG_PRINT(1, true, KIND_WARNING, 1, getPrefix());
}

int32_t UT_ErrorLog::printWarningAlways(const char* format, ...)
{
    UT_ERRORLOG_PRINT(1, false, KIND_WARNING, 1, getPrefix());
}

int32_t UT_ErrorLog::printMessage(int32_t level, const char* format, ...)
{
    UT_ERRORLOG_PRINT(level, true, KIND_MESSAGE, level, "");
}

int32_t UT_ErrorLog::printMessageAlways(int32_t level, const char* format, ...)
{
    UT_ERRORLOG_PRINT(level, false, KIND_MESSAGE, level, "");
}

// --- Core operations --------------------------------------------------------------------------------

bool UT_ErrorLog::logMessage(int32_t level, bool once, int32_t kind, const char* text,
                             const char* prefix, bool forceColour,
                             const UT_UniversalLogSourceLocation* location)
{
    if (once)
    {
        ut_ErrorLogShared& shared = utShared();
        std::lock_guard<std::mutex> hold(shared.lock);
        if (!shared.seen.insert(text ? text : "").second)
            return false;
    }
    if (runCallbacks(level, text, prefix))
        return false;
    writeMessage(level, kind, text, prefix,
                 theOutputMode.load(std::memory_order_relaxed) == 0 || forceColour, location);
    return true;
}

bool UT_ErrorLog::runCallbacks(int32_t level, const char* text, const char* prefix)
{
    ut_ErrorLogShared& shared = utShared();
    std::vector<ErrorCallback*> callbacks;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.callbacks.empty())
            return false;
        callbacks = shared.callbacks;
    }
    bool taken = false;
    for (ErrorCallback* callback : callbacks)
    {
        {
            // A callback removed since the copy was made is passed over.
            std::lock_guard<std::mutex> hold(shared.lock);
            if (std::find(shared.callbacks.begin(), shared.callbacks.end(), callback) ==
                shared.callbacks.end())
                continue;
            ++shared.callsInFlight[callback];
        }
        theCallsOnThisThread.push_back(callback);
        bool took = false;
        try
        {
            took = callback->onMessage(level, text ? text : "", prefix ? prefix : "");
        }
        catch (...)
        {
            theCallsOnThisThread.pop_back();
            std::lock_guard<std::mutex> hold(shared.lock);
            if (--shared.callsInFlight[callback] == 0)
                shared.callsInFlight.erase(callback);
            shared.callsDone.notify_all();
            throw;
        }
        theCallsOnThisThread.pop_back();
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            if (--shared.callsInFlight[callback] == 0)
                shared.callsInFlight.erase(callback);
        }
        shared.callsDone.notify_all();
        taken = taken || took;
    }
    return taken;
}

void UT_ErrorLog::writeMessage(int32_t level, int32_t kind, const char* text, const char* prefix,
                               bool colour, const UT_UniversalLogSourceLocation* location)
{
    utPostEntry(level, kind, text, location);

    UT_TextBuffer line;
    utBuildLine(line, text, prefix);

    if (theOutputMode.load(std::memory_order_relaxed) != 1 || kind == KIND_MESSAGE)
    {
        FILE* stream = kind == KIND_MESSAGE ? stdout : stderr;
        if (colour && kind != KIND_MESSAGE && UTstderrIsTerminal())
        {
            // Bright red or bright yellow, then back to the terminal's own attributes.
            std::fprintf(stream, "%s%s\n\033[0m", kind == KIND_ERROR ? "\033[1;31m" : "\033[1;33m",
                         line.c_str());
            std::fflush(stream);
            return;
        }
        std::fprintf(stream, "%s\n", line.c_str());
        std::fflush(stream);
        return;
    }
    UT_TextBuffer html;
    html.appendPrintf("<b style='color: %s;'>", kind == KIND_ERROR ? "red" : "yellow");
    utAppendHTMLEscaped(html, line.c_str());
    html.appendPrintf("</b>\n");
    std::fputs(html.c_str(), stderr);
    std::fflush(stderr);
}

void UT_ErrorLog::writeError(const char* text, const char* prefix, bool colour)
{
    writeMessage(0, KIND_ERROR, text, prefix, colour, nullptr);
}

void UT_ErrorLog::writeWarning(const char* text, const char* prefix, bool colour)
{
    writeMessage(1, KIND_WARNING, text, prefix, colour, nullptr);
}

void UT_ErrorLog::writeInfo(const char* text, const char* prefix, bool colour)
{
    writeMessage(2, KIND_MESSAGE, text, prefix, colour, nullptr);
}

// --- Callbacks and the filter --------------------------------------------------------------------

UT_ErrorLog::ErrorCallback::~ErrorCallback()
{
    removeErrorCallback(this);
}

void UT_ErrorLog::addErrorCallback(ErrorCallback* callback)
{
    ut_ErrorLogShared& shared = utShared();
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.callbacks.push_back(callback);
}

void UT_ErrorLog::removeErrorCallback(ErrorCallback* callback)
{
    ut_ErrorLogShared& shared = utShared();
    std::unique_lock<std::mutex> hold(shared.lock);
    // Every registration: one left behind would be called after its callback is gone. Walks
    // that copied the list before this look it up again under the lock, so none starts a call.
    std::erase(shared.callbacks, callback);
    const auto own = static_cast<int32_t>(
        std::count(theCallsOnThisThread.begin(), theCallsOnThisThread.end(), callback));
    shared.callsDone.wait(hold, [&] {
        auto calls = shared.callsInFlight.find(callback);
        return calls == shared.callsInFlight.end() || calls->second <= own;
    });
}

void UT_ErrorLog::clearOnceFilter()
{
    ut_ErrorLogShared& shared = utShared();
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.seen.clear();
}

// --- Settings -------------------------------------------------------------------------------------

void UT_ErrorLog::setVerbosity(int32_t verbosity)
{
    theVerbosity.store(verbosity < -1 ? -1 : verbosity, std::memory_order_relaxed);
}

int32_t UT_ErrorLog::getVerbosity()
{
    return theVerbosity.load(std::memory_order_relaxed);
}

void UT_ErrorLog::setRendererVerbosityCallback(VerbosityCallback callback)
{
    theVerbosityCallback.store(callback);
    thePrefix.store("vortane: ");
}

void UT_ErrorLog::setOutputModeCallback(OutputModeCallback callback)
{
    theOutputModeCallback.store(callback);
}

int32_t UT_ErrorLog::getOutputMode()
{
    return theOutputMode.load(std::memory_order_relaxed);
}

void UT_ErrorLog::setTimeStampCallback(TimeStampCallback callback)
{
    theTimeStampCallback.store(callback);
}

void UT_ErrorLog::setShowElapsedTime(bool show)
{
    theElapsedTime.store(show, std::memory_order_relaxed);
}

bool UT_ErrorLog::getShowElapsedTime()
{
    return theElapsedTime.load(std::memory_order_relaxed);
}

const char* UT_ErrorLog::getPrefix()
{
    return thePrefix.load();
}

time_t UT_ErrorLog::now()
{
    const Clock clock = theClock.load();
    return clock ? clock() : std::time(nullptr);
}

void UT_ErrorLog::setClock(Clock clock)
{
    theClock.store(clock);
}

time_t UT_ErrorLog::noteFirstStampTime(time_t now)
{
    time_t first = 0;
    if (theFirstStampTime.compare_exchange_strong(first, now, std::memory_order_relaxed))
        return now;
    return first;
}

void UT_ErrorLog::resetFirstStampTime()
{
    theFirstStampTime.store(0, std::memory_order_relaxed);
}

// --- The "Rendering" source ---------------------------------------------------------------------

UT_ErrorLogSource::UT_ErrorLogSource() = default;

UT_ErrorLogSource::~UT_ErrorLogSource()
{
    UT_RecursiveLockScope hold(utSourceLock());
    theSource.store(nullptr, std::memory_order_release);
}

const UT_StringHolder& UT_ErrorLogSource::sourceName()
{
    static const UT_StringHolder theName("Rendering");
    return theName;
}

void UTregisterErrorLogSource()
{
    UT_UniversalLogSource::registerSourceFactory(UT_ErrorLogSource::sourceName(),
                                                 []() -> UT_UniversalLogSource* {
                                                     auto* source = new UT_ErrorLogSource;
                                                     UT_RecursiveLockScope hold(utSourceLock());
                                                     theSource.store(source, std::memory_order_release);
                                                     return source;
                                                 });
}

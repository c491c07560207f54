/// The error log: the library's console output for problems.
///
/// printf-style error, warning and message functions for code that wants to tell the user
/// something. A verbosity threshold decides what is shown (it starts at -1, so nothing is shown
/// until the host sets one), the filtered forms drop a text that was shown before, and
/// registered callbacks may take a message over:
///
///     UT_ErrorLog::setVerbosity(1);
///     UT_ErrorLog::printError("QUILLON_PATHMAP: Error parsing dictionary '%s'", text);
///
/// What is shown becomes one line: "[HH:MM:SS] " (and the time since the first stamp, when
/// asked), the prefix and the text, on standard error for errors and warnings (bright red and
/// bright yellow when standard error is a terminal and colour is allowed, or one HTML line in
/// HTML mode) and on standard output for messages. While a sink listens to "Rendering" each
/// shown message is also posted to the universal log.
///
/// The print functions may be called from any thread. Callbacks are called without a lock,
/// over the list as it stood when the message came, passing over those taken off since.
/// removeErrorCallback returns once no other thread is inside the callback's onMessage.
/// ErrorCallback's destructor calls it too, but runs only after the derived class's part is
/// gone: a call that comes in meanwhile reaches a half-destroyed object. So a callback that
/// other threads may still report to while it is destroyed leaves the list first, at the start
/// of its own destructor (or before its owner deletes it):
///
///     ~MyCallback() override { UT_ErrorLog::removeErrorCallback(this); ... }
#pragma once

#include "UT_UniversalLog.h"

#include <cstdint>
#include <ctime>

class UT_ErrorLog
{
public:
    /// Message kinds.
    enum Kind : int32_t
    {
        KIND_ERROR = 0,
        KIND_WARNING = 1,
        KIND_MESSAGE = 2,
    };

    /// Takes messages over before they are written. Registered with addErrorCallback; leaves
    /// the list with removeErrorCallback or when destroyed. One that other threads may report
    /// to while it is destroyed calls removeErrorCallback first (see above).
    class ErrorCallback
    {
    public:
        ErrorCallback() = default;
        ErrorCallback(const ErrorCallback&) = delete;
        ErrorCallback& operator=(const ErrorCallback&) = delete;
        /// removeErrorCallback(this): too late for calls that came in while the derived part
        /// was destroyed.
        virtual ~ErrorCallback();
        /// True when the callback takes the message over: it is then not written.
        virtual bool onMessage(int32_t level, const char* text, const char* prefix) = 0;
    };

    using VerbosityCallback = int32_t (*)();
    using OutputModeCallback = int32_t (*)();
    using TimeStampCallback = bool (*)();
    /// The clock of the time stamps and the log file, in seconds since 1970.
    using Clock = time_t (*)();

    // --- Print functions: the length of the text when it was written, else 0 ----------------------

    /// Shown when the verbosity is at least 0, once per text until clearOnceFilter.
    static int32_t printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 0, every time.
    static int32_t printErrorAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 1, once per text until clearOnceFilter.
    static int32_t printWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 1, every time.
    static int32_t printWarningAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown on standard output, without the prefix, when the verbosity is at least level;
    /// once per text until clearOnceFilter.
    static int32_t printMessage(int32_t level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    /// The same, every time.
    static int32_t printMessageAlways(int32_t level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    // --- Core operations -------------------------------------------------------------------------

    /// The once-only filter (when once), the callbacks, then writeMessage; true when written.
    static bool logMessage(int32_t level, bool once, int32_t kind, const char* text,
                           const char* prefix, bool forceColour,
                           const UT_UniversalLogSourceLocation* location);
    /// Posts the "Rendering" entry and writes the console line.
    static void writeMessage(int32_t level, int32_t kind, const char* text, const char* prefix,
                             bool colour, const UT_UniversalLogSourceLocation* location);
    static void writeError(const char* text, const char* prefix, bool colour);
    static void writeWarning(const char* text, const char* prefix, bool colour);
    static void writeInfo(const char* text, const char* prefix, bool colour);
    /// Calls onMessage of every registered callback (all of them); true when any took the
    /// message over.
    static bool runCallbacks(int32_t level, const char* text, const char* prefix);

    static void addErrorCallback(ErrorCallback* callback);
    /// Takes every registration of callback off the list and returns once no call into it runs
    /// on another thread; no call starts after that. Calls into it further up this thread's
    /// own stack (a callback taking itself off inside its onMessage) are not waited for. For a
    /// callback that is not registered, only the calls still running elsewhere are waited for.
    static void removeErrorCallback(ErrorCallback* callback);
    /// Forgets every text the filtered forms have seen.
    static void clearOnceFilter();

    // --- Settings --------------------------------------------------------------------------------

    /// Stores the threshold; anything below -1 is stored as -1.
    static void setVerbosity(int32_t verbosity);
    static int32_t getVerbosity();
    /// The verbosity is asked of callback before every print; the prefix becomes "vortane: ".
    static void setRendererVerbosityCallback(VerbosityCallback callback);
    /// 1: errors and warnings as HTML; 0: console colours allowed; other: plain text.
    static void setOutputModeCallback(OutputModeCallback callback);
    static int32_t getOutputMode();
    static void setTimeStampCallback(TimeStampCallback callback);
    static void setShowElapsedTime(bool show);
    static bool getShowElapsedTime();
    /// The prefix of errors and warnings (empty until a verbosity callback is installed).
    static const char* getPrefix();

    /// The current time of the clock (time() unless setClock replaced it).
    static time_t now();
    /// Replaces the clock; null restores time().
    static void setClock(Clock clock);
    /// The first stamp time, set to now when it is still 0; the origin of elapsed times.
    static time_t noteFirstStampTime(time_t now);
    /// Forgets the first stamp time, so that the next stamp sets it again.
    static void resetFirstStampTime();
};

/// The universal-log source "Rendering": the messages the error log shows.
class UT_ErrorLogSource : public UT_UniversalLogSource
{
public:
    UT_ErrorLogSource();
    /// Clears the record of the error-log source under its lock.
    ~UT_ErrorLogSource() override;

    /// "Rendering".
    static const UT_StringHolder& sourceName();
};

/// Registers the "Rendering" factory; called once at start-up.
void UTregisterErrorLogSource();

/// The error log: the library's console output for problems.
///
/// printf-style error and warning functions for code that wants to tell the user something. A
/// verbosity threshold decides what is shown (it starts at -1, so nothing is shown until the host
/// sets one), and the filtered forms drop a text that was shown before:
///
///     UT_ErrorLog::setVerbosity(1);
///     UT_ErrorLog::printError("QUILLON_PATHMAP: Error parsing dictionary '%s'", text);
///
/// What is shown is one line on standard error: "[HH:MM:SS] " and the text.
///
/// So far this holds the console output of errors and warnings with the once-only filter; the
/// error callbacks, output modes, elapsed times and the universal-log entries are not built yet.
/// The print functions may be called from any thread.
#pragma once

#include <cstdint>

class UT_ErrorLog
{
public:
    /// Shown when the verbosity is at least 0, once per text until clearOnceFilter.
    static int32_t printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 0, every time.
    static int32_t printErrorAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 1, once per text until clearOnceFilter.
    static int32_t printWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Shown when the verbosity is at least 1, every time.
    static int32_t printWarningAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));

    /// Stores the threshold; anything below -1 is stored as -1.
    static void setVerbosity(int32_t verbosity);
    static int32_t getVerbosity();

    /// Forgets every text the filtered forms have seen.
    static void clearOnceFilter();
};

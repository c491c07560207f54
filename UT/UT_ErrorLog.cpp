#include "UT_ErrorLog.h"

#include "UT_RecursiveSRWLock.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_set>

namespace
{
std::atomic<int32_t> theVerbosity{-1};

/// The texts the filtered print functions have passed, under its lock.
UT_RecursiveSRWLock theOnceLock;
std::unordered_set<std::string>& ut_onceSet()
{
    static auto* set = new std::unordered_set<std::string>;
    return *set;
}

std::string ut_format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

/// Writes "[HH:MM:SS] " and the text as one line on standard error.
void ut_writeLine(const std::string& text)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    char stamp[16] = "";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof(stamp), "%H:%M:%S", &local);
    std::fprintf(stderr, "[%s] %s\n", stamp, text.c_str());
    std::fflush(stderr);
}

/// The common steps of the print functions: the threshold, the filter, the line.
int32_t ut_print(int32_t level, bool once, const char* format, va_list args)
{
    if (theVerbosity.load(std::memory_order_relaxed) < level)
        return 0;
    const std::string text = ut_format(format, args);
    if (once)
    {
        UT_RecursiveLockScope scope(theOnceLock);
        if (!ut_onceSet().insert(text).second)
            return 0;
    }
    ut_writeLine(text);
    return static_cast<int32_t>(text.size());
}
} // namespace

#define UT_ERRORLOG_PRINT(level, once)                                                           \
    va_list args;                                                                                \
    va_start(args, format);                                                                      \
    const int32_t n = ut_print(level, once, format, args);                                       \
    va_end(args);                                                                                \
    return n

int32_t UT_ErrorLog::printError(const char* format, ...) { UT_ERRORLOG_PRINT(0, true); }
int32_t UT_ErrorLog::printErrorAlways(const char* format, ...) { UT_ERRORLOG_PRINT(0, false); }
int32_t UT_ErrorLog::printWarning(const char* format, ...) { UT_ERRORLOG_PRINT(1, true); }
int32_t UT_ErrorLog::printWarningAlways(const char* format, ...) { UT_ERRORLOG_PRINT(1, false); }

void UT_ErrorLog::setVerbosity(int32_t verbosity)
{
    theVerbosity.store(verbosity < -1 ? -1 : verbosity, std::memory_order_relaxed);
}

int32_t UT_ErrorLog::getVerbosity()
{
    return theVerbosity.load(std::memory_order_relaxed);
}

void UT_ErrorLog::clearOnceFilter()
{
    UT_RecursiveLockScope scope(theOnceLock);
    ut_onceSet().clear();
}

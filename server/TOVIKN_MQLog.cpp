// The server's log writers, the log level and the texts of the result codes.
#include "TOVIKN_MQLog.h"

#include <UT/UT_RecursiveSRWLock.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <nng/nng.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace
{
/// Serialises the writers and the level setter, so that lines never interleave.
constinit UT_RecursiveSRWLock theLogLock;

/// Written under the log lock, read without it.
constinit std::atomic<int32_t> theLogLevel{1};

/// The text of a code that has no library text; one per thread, so that two threads that log
/// at once cannot overwrite each other's text.
constexpr int theErrorTextSize = 32;
thread_local char theErrorText[theErrorTextSize];

void currentTimePrefix(char (&prefix)[theTOVIKNTimePrefixSize])
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TOVIKN_formatTimePrefix(local, prefix);
}

/// One line: the time prefix, the kind ("", "Warning: ", "Error: "), the text and, for a failed
/// operation, ": " and the code's text. One formatted write, under the log lock.
void writeLine(FILE* stream, const char* kind, const char* text, const char* codeText)
{
    char prefix[theTOVIKNTimePrefixSize];
    UT_RecursiveLockScope scope(theLogLock);
    currentTimePrefix(prefix);
    if (!text)
        text = "";
    if (codeText)
        std::fprintf(stream, "%s%s%s: %s\n", prefix, kind, text, codeText);
    else
        std::fprintf(stream, "%s%s%s\n", prefix, kind, text);
    if (stream == stdout)
        std::fflush(stdout);
}
} // namespace

void TOVIKN_setLogLevel(int32_t level)
{
    UT_RecursiveLockScope scope(theLogLock);
    theLogLevel.store(level, std::memory_order_relaxed);
}

int32_t TOVIKN_getLogLevel()
{
    return theLogLevel.load(std::memory_order_relaxed);
}

void TOVIKN_logInfo(const char* text)
{
    writeLine(stdout, "", text, nullptr);
}

void TOVIKN_logWarning(const char* text)
{
    writeLine(stdout, "Warning: ", text, nullptr);
}

void TOVIKN_logError(const char* text)
{
    writeLine(stderr, "Error: ", text, nullptr);
}

void TOVIKN_logInfo(const char* text, int32_t code)
{
    writeLine(stdout, "", text, TOVIKN_errorString(code));
}

void TOVIKN_logWarning(const char* text, int32_t code)
{
    writeLine(stdout, "Warning: ", text, TOVIKN_errorString(code));
}

void TOVIKN_logError(const char* text, int32_t code)
{
    writeLine(stderr, "Error: ", text, TOVIKN_errorString(code));
}

void TOVIKN_logTimestamp(FILE* stream)
{
    char prefix[theTOVIKNTimePrefixSize];
    currentTimePrefix(prefix);
    std::fprintf(stream, "%s", prefix);
}

void TOVIKN_formatTimePrefix(const std::tm& time, char (&buffer)[theTOVIKNTimePrefixSize])
{
    if (std::strftime(buffer, sizeof(buffer), "%H:%M:%S: ", &time) == 0)
        buffer[0] = '\0';
}

const char* TOVIKN_errorString(int32_t code)
{
    if ((code >= 1 && code <= 31) || code == 1000 || code == 0x10000000)
        return nng_strerror(code);
    std::snprintf(theErrorText, sizeof(theErrorText), "MQ error #%d", code);
    return theErrorText;
}

UT_StringHolder TOVIKN_escapeLogText(const UT_StringHandle& text)
{
    auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    const char* chars = text.c_str();
    const int64_t length = text.length();
    if (std::none_of(chars, chars + length, isControl))
        return UT_StringHolder(text);
    UT_TextBuffer escaped;
    escaped.appendEscaped(chars, length, false);
    return UT_StringHolder(std::move(escaped));
}

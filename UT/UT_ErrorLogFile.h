/// The error-record log file: every error record that error managers store, time-stamped.
///
/// Records of severity at least QUILLON_ERRORLOG_LEVEL (default 3) are appended to the file
/// named by QUILLON_ERRORLOG_FILENAME (its $NAME references expanded), one line each:
///
///     2026-03-05 09:07:03: Error:       Unable to open file /tmp/x
///
/// A text that comes again within 3 seconds of its last time is kept quiet (and its time
/// refreshed), so a burst of equal records gives one line; 3 seconds without any record forget
/// every text. The file is opened and closed for every record, so other tools may read, move
/// or delete it between records. With a size limit, a file grown past it is moved aside to
/// "<name>.old" (or "<name>_<%Y_%m_%e>.old" with the dated backup) and the new file begins with
/// "log file reset.". Records can also be echoed to the console through the error log.
///
/// One instance per process, made on first use; every logError runs under its lock.
#pragma once

#include "UT_MutableString.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <unordered_map>

class UT_Error;
class UT_TextBuffer;

class UT_ErrorLogFile
{
public:
    /// Fills the header written after "log file reset.".
    using ResetHeader = std::function<void(UT_TextBuffer&)>;
    /// A text repeated within this many seconds is kept quiet.
    static constexpr time_t theRepeatSeconds = 3;

    /// The process-wide log file, made on the first call.
    static UT_ErrorLogFile* instance();

    /// Reads the file name and the levels from the environment control.
    UT_ErrorLogFile();
    UT_ErrorLogFile(const UT_ErrorLogFile&) = delete;
    UT_ErrorLogFile& operator=(const UT_ErrorLogFile&) = delete;

    /// Writes the record to the file and the console when their levels let it (see above).
    void logError(const UT_Error* record);

    // Settings; they are off at construction and only the host changes them.
    int32_t fileLevel = 3;
    int32_t consoleLevel = 3;
    bool echoToConsole = false;
    bool useColour = false;
    bool datedBackup = false;
    int64_t maxFileSize = -1; ///< at or below 0: never moved aside
    ResetHeader resetHeader;
    UT_StringHolder consolePrefix;

    const char* fileName() const { return myFileName.c_str(); }
    /// Names another file (enabled when it is not empty) and forgets the recent texts.
    void setFileName(const char* name);

private:
    void rotateIfTooLarge(bool& reset);

    UT_MutableString myFileName;
    std::atomic<bool> myEnabled{false}; ///< read without the lock as a first test
    std::unordered_map<UT_StringHolder, time_t> myRecentMessages;
    time_t myLastLogTime = 0;
    UT_RecursiveSRWLock myLock;
};

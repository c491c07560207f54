#include "UT_ErrorLogFile.h"

#include "UT_EnvControl.h"
#include "UT_EnvTables.h"
#include "UT_Error.h"
#include "UT_ErrorLog.h"
#include "UT_FileUtil.h"
#include "UT_TextBuffer.h"
#include "UT_TimeFormat.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
std::atomic<UT_ErrorLogFile*> theInstance{nullptr};
std::mutex theCreationLock;
} // namespace

UT_ErrorLogFile* UT_ErrorLogFile::instance()
{
    if (UT_ErrorLogFile* file = theInstance.load(std::memory_order_acquire))
        return file;
    std::lock_guard<std::mutex> hold(theCreationLock);
    if (UT_ErrorLogFile* file = theInstance.load(std::memory_order_acquire))
        return file;
    auto* file = new UT_ErrorLogFile;
    theInstance.store(file, std::memory_order_release);
    return file;
}

UT_ErrorLogFile::UT_ErrorLogFile()
    : fileLevel(UT_EnvControl::getInt(ENV_QUILLON_ERRORLOG_LEVEL)),
      consoleLevel(UT_EnvControl::getInt(ENV_QUILLON_ERRORLOG_LEVEL))
{
    setFileName(UT_EnvControl::getString(ENV_QUILLON_ERRORLOG_FILENAME));
}

void UT_ErrorLogFile::setFileName(const char* name)
{
    UT_RecursiveLockScope hold(myLock);
    myFileName = UT_MutableString(name, true);
    myFileName.expandReferences();
    myEnabled = !myFileName.isEmpty();
    myRecentMessages.clear();
    myLastLogTime = 0;
}

void UT_ErrorLogFile::rotateIfTooLarge(bool& reset)
{
    if (maxFileSize <= 0)
        return;
    UT_TextBuffer base;
    if (datedBackup)
    {
        const time_t now = UT_ErrorLog::now();
        UT_ErrorLog::noteFirstStampTime(now);
        char date[32];
        UTformatTime(date, sizeof(date), "%Y_%m_%e", now);
        base.appendFormatted("{}_{}", myFileName.c_str(), date);
    }
    else
        base.appendFormatted("{}", myFileName.c_str());
    const int64_t size = UTfileSize(myFileName.c_str());
    if (size <= 0 || size <= maxFileSize)
        return;
    UT_TextBuffer moved;
    moved.appendFormatted("{}.old", base.c_str());
    UTmoveFile(myFileName.c_str(), moved.c_str());
    reset = true;
}

void UT_ErrorLogFile::logError(const UT_Error* record)
{
    if (!myEnabled || (myFileName.isEmpty() && !echoToConsole))
        return;
    UT_RecursiveLockScope hold(myLock);
    const bool toFile = record && record->getSeverity() >= fileLevel;
    const bool toConsole = record && record->getSeverity() >= consoleLevel && echoToConsole;

    FILE* file = nullptr;
    if (!myFileName.isEmpty())
    {
        bool reset = false;
        rotateIfTooLarge(reset);
        file = std::fopen(myFileName.c_str(), "a");
        if (file && reset)
        {
            std::fputs("log file reset.\n", file);
            if (resetHeader)
            {
                UT_TextBuffer header;
                resetHeader(header);
                std::fputs(header.c_str(), file);
                std::fputs("\n", file);
            }
        }
    }
    if ((file || echoToConsole) && record && (toFile || toConsole))
    {
        const time_t now = UT_ErrorLog::now();
        UT_ErrorLog::noteFirstStampTime(now);
        UT_MutableString labelled;
        record->messageText(labelled, 0, true);
        const UT_StringHolder text(labelled.c_str());
        time_t last = 0;
        if (now - myLastLogTime < theRepeatSeconds)
        {
            auto found = myRecentMessages.find(text);
            last = found == myRecentMessages.end() ? 0 : found->second;
        }
        else
            myRecentMessages.clear();
        if (now - last >= theRepeatSeconds)
        {
            if (file && toFile)
            {
                char stamp[64];
                UTformatTime(stamp, sizeof(stamp), "%Y-%m-%d %T: ", now);
                std::fprintf(file, "%s%s\n", stamp, text.c_str());
            }
            if (toConsole)
            {
                const int32_t severity = record->getSeverity();
                const int32_t kind = severity >= 4 ? UT_ErrorLog::KIND_ERROR
                                     : severity == 3 ? UT_ErrorLog::KIND_WARNING
                                                     : UT_ErrorLog::KIND_MESSAGE;
                if (!UT_ErrorLog::runCallbacks(severity, text.c_str(), consolePrefix.c_str()))
                    UT_ErrorLog::writeMessage(severity, kind, text.c_str(), consolePrefix.c_str(),
                                              useColour || UT_ErrorLog::getOutputMode() == 0,
                                              &record->getLocation());
            }
        }
        myLastLogTime = now;
        myRecentMessages[text] = now;
    }
    if (file)
        std::fclose(file);
}

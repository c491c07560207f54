/// Error managers: where library routines report problems, one stack of them per thread.
///
/// A report goes to the calling thread's current manager, the one pushed last on its stack,
/// which is made on the thread's first report. The caller goes on with its own return value;
/// whoever wants the texts asks the manager afterwards:
///
///     UTreportError("Common", 4, path);             // the current manager keeps the record
///     if (UTerrorSeverity() >= 4) ...
///
///     UT_ScopedErrorManager scope;                  // a manager of its own for a piece of work
///     runJob();
///     UT_MutableString text;
///     scope.messagesText(text, 0, true);
///
/// A manager keeps up to 40 records in arrival order; beyond that records are dropped and one
/// overflow record ("Common", code 23) stands in for them, while a record of a higher severity
/// than any before always gets in. Adding a record also tells the performance monitors about
/// errors of severity 4, hands the record to the error-record log file and, when the manager
/// has a context provider, posts it to the universal log as "Node Errors".
///
/// A manager belongs to the thread on whose stack it lies and takes no lock. The process-wide
/// error event count changes when an error of severity 4 is added and when a manager that has
/// seen severity 4 or more is cleared, so a caller can tell cheaply whether anything happened.
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

#include <cstdint>
#include <functional>

class UT_Error;
class UT_MutableString;
struct UT_UniversalLogSourceLocation;

class UT_ErrorManager
{
public:
    /// Gives the source context of the universal-log entries of this manager's records.
    using ContextProvider = std::function<UT_StringHolder()>;

    /// The list limit of add, and the number at which the overflow record is appended.
    static constexpr int64_t theListLimit = 40;
    /// The list limit of takeRecords.
    static constexpr int64_t theTakeLimit = 400;

    enum Flags : uint8_t
    {
        FLAG_ALL_READ = 1 << 0,        ///< nothing arrived since the messages were last read
        FLAG_SEVERITY_STALE = 1 << 1,  ///< the highest severity must be recomputed
        FLAG_SEVERITY_ONLY = 1 << 2,   ///< records are not kept, only the severity
        FLAG_COMMON_CODE_22 = 1 << 3,  ///< a "Common" report with code 22 was made
        FLAG_NO_ERROR_LOG = 1 << 4,    ///< stored records skip the error-record log file
    };

    UT_ErrorManager();
    ~UT_ErrorManager();
    UT_ErrorManager(const UT_ErrorManager&) = delete;
    UT_ErrorManager& operator=(const UT_ErrorManager&) = delete;

    // --- Adding and reporting ---------------------------------------------------------------------

    /// Takes over the record (also when it is dropped) and returns the highest severity.
    int32_t add(UT_Error* record);
    /// The core of adding, with a list limit and whether the record goes to the log file.
    int32_t store(UT_Error* record, int64_t listLimit, bool writeErrorLog);

    /// Builds a record and adds it; in severity-only mode only raises the highest severity.
    /// Every report form returns the highest severity after the report.
    int32_t report(const char* type, int32_t code, const char* message, int32_t severity,
                   const UT_UniversalLogSourceLocation* location);
    int32_t reportSeverity1(const char* type, int32_t code, const char* message,
                            const UT_UniversalLogSourceLocation* location);
    int32_t reportSeverity2(const char* type, int32_t code, const char* message,
                            const UT_UniversalLogSourceLocation* location);
    int32_t reportWarning(const char* type, int32_t code, const char* message,
                          const UT_UniversalLogSourceLocation* location);
    int32_t reportError(const char* type, int32_t code, const char* message,
                        const UT_UniversalLogSourceLocation* location);
    int32_t reportFatal(const char* type, int32_t code, const char* message,
                        const UT_UniversalLogSourceLocation* location);

    /// "Common" records without a location; code 22 sets the code-22 mark (not for warnings).
    int32_t reportCommonSeverity1(int32_t code, const char* message);
    int32_t reportCommonWarning(int32_t code, const char* message);
    int32_t reportCommonError(int32_t code, const char* message);
    /// Sets the code-22 mark and reports "Common" 22 as an error.
    int32_t reportCommon22();
    /// "System" records whose code is the calling thread's errno on entry.
    int32_t reportSystemError(const char* message);
    int32_t reportSystemWarning(const char* message);

    // --- Severity ---------------------------------------------------------------------------------

    /// Empties the list and resets the severity, the code-22 mark and the read state.
    void clear();
    /// The highest severity, recomputed first when stale.
    int32_t highestSeverity();
    /// The highest severity of the records (0 without any); clears the stale bit.
    void recomputeSeverity();
    /// Lowers every severity above limit to limit, then recomputes.
    void capSeverities(int32_t limit);

    // --- Records ----------------------------------------------------------------------------------

    int64_t recordCount() const { return myRecords.size(); }
    UT_Error* record(int64_t index) const { return myRecords[index]; }

    /// The index of the first record of that type word (byte for byte) and code, or -1.
    int32_t findRecord(const char* type, int32_t code) const;
    /// Every message text that passes the filter (0: all), joined by newlines; the number of
    /// texts written. Marks the messages as read.
    int32_t messagesText(UT_MutableString& out, int32_t severityFilter, bool labels);
    /// Of records with equal unlabelled texts only the last stays.
    void removeDuplicateTexts();
    /// Takes the record out of the list without destroying it (the caller takes charge of
    /// it); the index, or -1 when it is out of range.
    int32_t removeRecord(int32_t index);
    /// Moves (or copies, without their location) the source's records first..last that pass
    /// the filter into this manager; a negative last means the source's last record, and a
    /// last beyond it is clamped. The number taken.
    int32_t takeRecords(UT_ErrorManager& source, int32_t first, int32_t last,
                        int32_t severityFilter, bool copy);

    // --- Flags and settings -------------------------------------------------------------------------

    uint8_t flags() const { return myFlags; }
    bool hasFlag(uint8_t flag) const { return (myFlags & flag) != 0; }
    void setSeverityStale(bool on) { setFlag(FLAG_SEVERITY_STALE, on); }
    void setAllRead(bool on) { setFlag(FLAG_ALL_READ, on); }
    void setSeverityOnly(bool on) { setFlag(FLAG_SEVERITY_ONLY, on); }
    void setNoErrorLog(bool on) { setFlag(FLAG_NO_ERROR_LOG, on); }
    int64_t changeCount() const { return myChangeCount; }
    void setContextProvider(ContextProvider provider) { myContextProvider = std::move(provider); }
    const ContextProvider& contextProvider() const { return myContextProvider; }

    // --- Stacks -----------------------------------------------------------------------------------

    /// The calling thread's current manager, made first when its stack is empty.
    static UT_ErrorManager* current();
    /// The same for the thread of that sequential index (0: the calling thread).
    static UT_ErrorManager* currentOf(int32_t threadIndex);
    /// Pushes a new manager; its position on the stack.
    static int64_t pushNew(int32_t threadIndex = 0);
    /// Destroys the most recently pushed manager and takes it off; nothing on an empty stack.
    static void popAndDelete(int32_t threadIndex = 0);
    /// The number of managers on the thread's stack.
    static int64_t stackDepth(int32_t threadIndex = 0);

protected:
    friend class UT_ScopedErrorManager;
    /// The thread's stack (0: the calling thread).
    static UT_Array<UT_ErrorManager*>& stackOf(int32_t threadIndex);

private:
    void setFlag(uint8_t flag, bool on) { myFlags = on ? (myFlags | flag) : (myFlags & ~flag); }
    int32_t raiseSeverityOnly(int32_t severity);
    void tellMonitors(const UT_Error& record);
    void placeRecord(UT_Error* record, int64_t listLimit);

    ContextProvider myContextProvider;
    UT_Array<UT_Error*> myRecords;
    int32_t myHighestSeverity = 0;
    uint8_t myFlags = FLAG_ALL_READ;
    int64_t myChangeCount = 0;
};

/// A manager pushed for the length of a piece of work; leaving the scope takes it off again.
class UT_ScopedErrorManager : public UT_ErrorManager
{
public:
    /// Pushes itself on the calling thread's stack.
    UT_ScopedErrorManager();
    /// Pushes itself on the stack of that thread (0 or less: the calling thread).
    explicit UT_ScopedErrorManager(int32_t threadIndex);
    /// Records the calling thread and pushes the lent manager instead of itself.
    explicit UT_ScopedErrorManager(UT_ErrorManager* lent);
    ~UT_ScopedErrorManager();

    /// Pushes itself when not pushed (thread index 0 or less: the calling thread).
    void activate(int32_t threadIndex = 0);
    /// Takes the last entry off its thread's stack, destroying nothing.
    void deactivate();
    int32_t threadIndex() const { return myThreadIndex; }

private:
    int32_t myThreadIndex = 0;
};

/// The report functions on the calling thread's current manager.
int32_t UTaddErrorRecord(UT_Error* record);
int32_t UTreport(int32_t severity, const char* type, int32_t code, const char* message,
                 const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportSeverity1(const char* type, int32_t code, const char* message = nullptr,
                          const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportSeverity2(const char* type, int32_t code, const char* message = nullptr,
                          const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportWarning(const char* type, int32_t code, const char* message = nullptr,
                        const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportError(const char* type, int32_t code, const char* message = nullptr,
                      const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportFatal(const char* type, int32_t code, const char* message = nullptr,
                      const UT_UniversalLogSourceLocation* location = nullptr);
int32_t UTreportCommonError(int32_t code, const char* message = nullptr);
int32_t UTreportCommonWarning(int32_t code, const char* message = nullptr);
int32_t UTreportCommon22();
int32_t UTreportSystemError(const char* message = nullptr);
int32_t UTfindErrorRecord(const char* type, int32_t code);
int32_t UTerrorSeverity();
/// The process-wide error event count.
int32_t UTerrorEventCount();

/// The universal-log source "Node Errors": the error records that error managers store.
///
/// A record is posted when the manager that stores it has a context provider and a sink
/// listens to "Node Errors" (the registry makes the source with the first sink and destroys it
/// with the last). Between UTopenErrorLogBlock and the matching UTcloseErrorLogBlock entries
/// are held per thread instead, and the close of the outermost block sends them together, in
/// time order across threads:
///
///     UTopenErrorLogBlock();
///     runJobsOnManyThreads();        // each report is one append to its thread's list
///     UTcloseErrorLogBlock();        // the sinks see every entry, earliest first
///
/// Each thread's pending list has its own small lock, so a flush never races a report that
/// comes in late from another thread. A report made while the last block closes is sent by
/// that close or, when the close's flush has passed its thread's list already, at once: none
/// is left held outside a block.
#pragma once

#include "UT_UniversalLog.h"

class UT_Error;
class UT_ErrorManager;

class UT_UniversalLogErrorManagerSource : public UT_UniversalLogSource
{
public:
    /// Records itself as the error-manager source; made by the registry's factory.
    UT_UniversalLogErrorManagerSource();
    /// Clears the error-manager source (whether or not it was this one).
    ~UT_UniversalLogErrorManagerSource() override;

    /// The source name, "Node Errors".
    static const UT_StringHolder& sourceName();
};

/// Registers the "Node Errors" factory; called once at start-up.
void UTregisterErrorManagerLogSource();
/// Whether the error-manager source lives (a first look, without the lock).
bool UTerrorManagerSourceExists();
/// Posts the record as an entry whose context is the manager's provider's result, or holds it
/// while a block is open.
void UTpostErrorRecord(const UT_ErrorManager& manager, const UT_Error& record);
/// Opens a collection block.
void UTopenErrorLogBlock();
/// Closes a collection block; the close of the last open one sends the held entries.
void UTcloseErrorLogBlock();

/// UTcheckSaveStream: the check that code saving to an output stream runs right after writing.
///
///     text.writeTo(os);
///     if (!UTcheckSaveStream(os, "String Save", nullptr))
///         return false;   // the stream failed; the failure has been reported
///
/// While the stream is good the check answers true and does nothing else. Once its bad or fail
/// bit is set it reports the failed save and answers false; the stream's state is left as it
/// is, for the caller to decide. With QUILLON_VERBOSE_ERROR on and errno set, a diagnostic line
/// goes to standard error first:
///
///     Quillon Save error detected:errno 28 (No space left on device) path() operation(String Save)
///
/// The report is a "Common" record, code 4, severity 4, for the calling thread's current error
/// manager, with the message "<operation> <errno text> <path>" (the errno text is there even
/// for errno 0: "String Save <Success> "). A manager in severity-only mode keeps no record and
/// only raises its highest severity to 4.
#pragma once

#include "UT_OStreamRef.h"

#include <iosfwd>

/// operation and path may be null (printed as empty text).
bool UTcheckSaveStream(std::ostream& os, const char* operation, const char* path);
/// The same for the stream a reference refers to.
inline bool UTcheckSaveStream(UT_OStreamRef os, const char* operation, const char* path)
{
    return UTcheckSaveStream(os.stream(), operation, path);
}

/// UT_OFStream: an output file stream whose file is named by a UTF-8 path.
///
/// A std::ostream over a UT_FileBuf member, so that any code that writes to a std::ostream can
/// write a file. Open failures set failbit and throw nothing (unless the caller enabled
/// exceptions); writers that must know whether everything reached the file call close and
/// then test the stream:
///
///     UT_OFStream os(path, std::ios_base::out | std::ios_base::trunc, 1);   // "wb"
///     os << text;
///     if (!os.closeWritten())    // a write, the final flush or the close failed
///         ...
#pragma once

#include "UT_FileBuf.h"
#include "UT_NonCopyable.h"

#include <ostream>

class UT_OFStream : public std::ostream, UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// Opens path with mode plus `out`, in binary mode when fileType is 1 and in text mode for
    /// any other value (the `binary` bit of mode plays no part). See UT_FileBuf::fopenMode for
    /// the accepted modes. A failed open sets failbit (errno tells why), which throws only when
    /// the caller enabled exceptions, and a new stream has none.
    UT_OFStream(const char* path, std::ios_base::openmode mode, int fileType);

    /// Closes the file if it is still open (the outcome is not reported); no flush of its own.
    ~UT_OFStream() override = default;

    /// Closes the file; sets failbit when no file was open or the close failed.
    void close();
    /// Closes the file and answers whether everything written reached it: false when a write
    /// failed before (the stream is not good) or the close did, which flushes the last bytes
    /// (a full disk refuses them only then). The answer for a saver to give.
    bool closeWritten();

private:
    UT_FileBuf myBuffer;
};

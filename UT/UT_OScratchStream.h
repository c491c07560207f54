/// UT_OScratchStream: an output stream for scratch data that stays in memory when the machine
/// has room for it and goes to a temporary file otherwise.
///
///     UT_OScratchStream scratch(expectedBytes);
///     scratch.stream().write(bytes, n);    // memory or file, chosen at construction
///     scratch.writeTo(out);                // everything written so far, in order
///
/// The choice is made once: the data stays in memory (a UT_OStringStream with room for the
/// expected size) when half of the physical memory available now is more than the expected
/// size; otherwise it goes to a fresh temporary file that only this user can open, created
/// exclusively in the temporary folder and removed when the scratch stream is destroyed.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>

class UT_MutableString;
class UT_OStringStream;

class UT_OScratchStream : UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// Chooses memory or a temporary file for expectedSize bytes (see above). When no file can
    /// be created, the file stream exists in a failed state and every write to it fails.
    explicit UT_OScratchStream(int64_t expectedSize);
    /// Closes and removes the temporary file, if any.
    ~UT_OScratchStream();

    /// The stream that takes the data: the memory stream or the file stream.
    std::ostream& stream();
    /// Whether the data stays in memory.
    bool inMemory() const { return myMemory != nullptr; }
    /// The temporary file's path, null when the data stays in memory.
    const char* filePath() const;

    /// Writes everything written so far into target: the memory stream's text, or the file
    /// from its start up to its write position (the read position is kept). Answers whether
    /// every write succeeded.
    bool writeTo(std::ostream& target);

private:
    /// Creates the private temporary file and opens the file stream on it.
    void openFile();

    std::unique_ptr<UT_OStringStream> myMemory;
    std::unique_ptr<std::fstream> myFile;
    std::unique_ptr<UT_MutableString> myPath;
};

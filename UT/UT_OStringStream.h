/// UT_OStringStream: an output stream that builds text in memory.
///
/// A std::ostream over its own UT_StringStreamBuffer, opened for output: everything written
/// with operator<<, write or the "{}" formatter (UTformat) lands in a UT_TextBuffer, read back
/// with str(), which holds the text and a NUL after it at every moment. Texts up to 1,999
/// characters allocate nothing.
///
///     UT_OStringStream os;
///     UTformat(os, "[{}, {}]", 1, 2);
///     UT_StringHolder text(os.str().c_str(), os.str().length());   // "[1, 2]"
#pragma once

#include "UT_StringStreamBuffer.h"

#include <cstdint>
#include <ostream>

class UT_OStringStream : public std::ostream
{
public:
    /// An empty stream at position 0, with room for reserve characters when reserve > 0.
    explicit UT_OStringStream(int64_t reserve = -1);
    ~UT_OStringStream() override;

    UT_OStringStream(const UT_OStringStream&) = delete;
    UT_OStringStream& operator=(const UT_OStringStream&) = delete;

    /// The text written so far.
    const UT_TextBuffer& str() const noexcept { return myBuffer.str(); }

    /// The stream's buffer, for seeking and placing its put position.
    UT_StringStreamBuffer* rdbuf() const noexcept
    {
        return const_cast<UT_StringStreamBuffer*>(&myBuffer);
    }

private:
    UT_StringStreamBuffer myBuffer;
};

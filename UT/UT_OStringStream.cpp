#include "UT_OStringStream.h"

// The buffer is built after the stream base, so it is installed once it exists.
UT_OStringStream::UT_OStringStream(int64_t reserve)
    : std::ostream(nullptr), myBuffer(std::ios_base::out, nullptr, reserve)
{
    std::ostream::rdbuf(&myBuffer);
}

UT_OStringStream::~UT_OStringStream() = default;

// Reading a stream to its end in pieces of one size, and comparing long byte strings.
#pragma once

#include <UT/UT_IStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace readback
{
/// Everything the stream still delivers, read in pieces of the given size.
inline std::string readAll(UT_IStream& in, int64_t piece)
{
    std::string out;
    std::string buffer(static_cast<size_t>(piece), '\0');
    for (;;)
    {
        const int64_t got = in.readBytes(buffer.data(), piece);
        if (got <= 0)
            return out;
        out.append(buffer.data(), static_cast<size_t>(got));
    }
}

/// Compares long byte strings, reporting their sizes and the first difference only.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at " << at;
}
} // namespace readback

// Helpers of the block container tests: sample data that compresses like real numbers do,
// containers written in memory and their fields read back.
#pragma once

#include "ReadBack.h"

#include <UT/UT_BlockContainerWriter.h>
#include <UT/UT_IStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace blockfixture
{
constexpr int64_t MiB = 1048576;

/// n bytes of little-endian floats on a slow curve with a little noise: shuffling helps, and
/// every block differs.
inline std::string sampleData(size_t n)
{
    std::string data(n, '\0');
    uint32_t noise = 2463534242u;
    for (size_t i = 0; i + 4 <= n; i += 4)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const float value = static_cast<float>(i / 4 % 5000) * 0.5f + static_cast<float>(noise & 7);
        std::memcpy(&data[i], &value, 4);
    }
    for (size_t i = n - n % 4; i < n; ++i)
        data[i] = static_cast<char>(i);
    return data;
}

/// data written as a container with the writer's parameters, in one write.
inline std::string container(const std::string& data, int64_t blockSize = MiB,
                             int64_t typesize = 4, int32_t level = 9)
{
    std::ostringstream out;
    UT_BlockContainerWriter writer(typesize, blockSize, level);
    std::ostream& os = writer.open(out);
    os.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(writer.close());
    return out.str();
}

/// The big-endian int64 at offset.
inline int64_t int64At(const std::string& bytes, size_t offset)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return static_cast<int64_t>(v);
}

inline void setInt64At(std::string& bytes, size_t offset, int64_t value)
{
    for (size_t i = 0; i < 8; ++i)
        bytes.at(offset + i) = static_cast<char>(static_cast<uint64_t>(value) >> (56 - 8 * i));
}

/// The little-endian uint32 of a blosc chunk header at offset.
inline uint32_t uint32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return v;
}

inline void setUint32At(std::string& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

/// The footer fields of a container without a header extension.
struct Layout
{
    int64_t byteLength;   // L
    int64_t indexStart;   // E
    int64_t entries;      // M
    int64_t blockSize;
    int64_t lastBlockSize;

    explicit Layout(const std::string& bytes)
        : byteLength(int64At(bytes, bytes.size() - 12)),
          indexStart(static_cast<int64_t>(bytes.size()) - 12 - byteLength),
          entries(byteLength / 8 - 2),
          blockSize(int64At(bytes, static_cast<size_t>(indexStart + 8 * entries))),
          lastBlockSize(int64At(bytes, static_cast<size_t>(indexStart + 8 * entries + 8)))
    {
    }
    /// End offset k, counted from the start of the blocks (12).
    int64_t end(const std::string& bytes, int64_t k) const
    {
        return int64At(bytes, static_cast<size_t>(indexStart + 8 * k));
    }
    /// Where block k's chunk starts in the file.
    size_t chunk(const std::string& bytes, int64_t k) const
    {
        return static_cast<size_t>(12 + (k == 0 ? 0 : end(bytes, k - 1)));
    }
};

using readback::readAll;
using readback::sameBytes;
} // namespace blockfixture

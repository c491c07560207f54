// The blosc source without a block index: chunks made by python3-blosc with several codecs,
// read one after the other in pieces of every size; what follows the last chunk, and chunks
// that claim more than the source holds, end the read. (Random access through a container's
// index is tested with the container reader.)
#include "../support/Oracle.h"
#include "ReadBack.h"

#include <UT/UT_BloscStreamBuf.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using readback::readAll;
using readback::sameBytes;

namespace
{
/// Chunks of several sizes and codecs back to back on standard output; their data, in order,
/// is the same bytes python3 builds here.
const char* const thePythonChunks = R"(
import sys, blosc
out = b''
for n, cname, typesize in [(100000, 'lz4', 4), (5, 'blosclz', 1), (300001, 'zlib', 8),
                           (1, 'lz4', 4), (70000, 'zstd', 2)]:
    data = bytes((i * 7 + i // 1000) % 251 for i in range(n))
    out += blosc.compress(data, typesize=typesize, clevel=5, shuffle=blosc.SHUFFLE, cname=cname)
sys.stdout.buffer.write(out)
)";

std::string expectedData()
{
    std::string data;
    for (int64_t n : {100000, 5, 300001, 1, 70000})
        for (int64_t i = 0; i < n; ++i)
            data += static_cast<char>((i * 7 + i / 1000) % 251);
    return data;
}
} // namespace

TEST(UT_BloscStreamBuf, ChunksOneAfterTheOther)
{
    if (!oracle::pythonHas({"blosc"}))
        GTEST_SKIP() << "python3-blosc is not installed";
    const oracle::Result made = oracle::runPython(thePythonChunks);
    ASSERT_TRUE(made.exited(0));
    const std::string data = expectedData();
    for (int64_t piece : {int64_t(1), int64_t(999), int64_t(1) << 20})
    {
        UT_IStream outer(made.output.data(), static_cast<int64_t>(made.output.size()), true);
        std::unique_ptr<UT_IStream> in(outer.openBloscSubStream());
        EXPECT_TRUE(sameBytes(readAll(*in, piece), data)) << "pieces of " << piece;
        EXPECT_TRUE(in->atEnd());
        EXPECT_FALSE(in->isFailed());
        EXPECT_EQ(in->tell(), static_cast<int64_t>(data.size()));
        auto& blosc = dynamic_cast<ut_BloscStreamBuf&>(*in->streamBuffer());
        EXPECT_EQ(blosc.chunksDecompressed(), 5);
        EXPECT_EQ(blosc.peek(), -1);
        EXPECT_EQ(blosc.remainingSize(), -1);
        // Without an index there is no going back.
        EXPECT_FALSE(in->seek(0, 2));
        EXPECT_FALSE(in->seek(static_cast<int64_t>(data.size()) + 100));
    }

    // Bytes behind the last chunk, a chunk that claims more than is there, and a header cut
    // short: the read ends after the whole chunks.
    const size_t first = static_cast<unsigned char>(made.output[12]) |
                         static_cast<unsigned char>(made.output[13]) << 8 |
                         static_cast<unsigned char>(made.output[14]) << 16;
    const std::pair<std::string, size_t> cases[] = {
        {made.output + "garbage", data.size()},
        {made.output.substr(0, first) + std::string(40, '\x02'), 100000},
        {made.output.substr(0, made.output.size() - 1), data.size() - 70000},
    };
    for (const auto& [bytes, readable] : cases)
    {
        UT_IStream outer(bytes.data(), static_cast<int64_t>(bytes.size()), true);
        std::unique_ptr<UT_IStream> in(outer.openBloscSubStream());
        const std::string got = readAll(*in, 4096);
        EXPECT_TRUE(sameBytes(got, data.substr(0, readable)));
        EXPECT_TRUE(in->atEnd());
        EXPECT_FALSE(in->isFailed());
    }
}

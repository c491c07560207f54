// Writing block containers: the layout at the sizes where blocks begin and end, a python3
// reader of the layout that decodes our chunks with python3-blosc, writes in any pieces, file
// targets, and a compression that fails.
#include "../support/Oracle.h"
#include "../system/TestFolder.h"
#include "BlockContainerFixture.h"

#include <UT/UT_BlockContainerWriter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace blockfixture;

namespace
{
/// Reads a container file (argv[1]) by its layout alone, checks each chunk's header against
/// the index and the writer's settings, and writes the decoded data to standard output.
const char* const thePythonReader = R"(
import sys, struct, blosc
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'scf1' and data[-4:] == b'1fcs', 'magic'
(h,) = struct.unpack('>q', data[4:12])
(L,) = struct.unpack('>q', data[-12:-4])
assert L >= 16 and L % 8 == 0, 'index length'
index_start = len(data) - 12 - L
m = L // 8 - 2
ends = list(struct.unpack('>%dq' % m, data[index_start:index_start + 8 * m]))
block_size, last_size = struct.unpack('>qq', data[index_start + 8 * m:index_start + L])
d = 12 + h
blocks = m + 1 if (m > 0 or last_size > 0) else 0
starts = [0] + ends
stops = ends + [index_start - d]
out = []
for k in range(blocks):
    chunk = data[d + starts[k]:d + stops[k]]
    nbytes, cbytes, blocksize = blosc.get_cbuffer_sizes(chunk)
    assert cbytes == len(chunk), ('chunk size', k, cbytes, len(chunk))
    assert blosc.get_clib(chunk) == 'LZ4', 'codec'
    assert chunk[3] == 4 and chunk[2] & 1, 'type size 4, byte shuffle'
    want = last_size if k == blocks - 1 else block_size
    assert nbytes == want, ('block bytes', k, nbytes, want)
    assert blocksize == block_size if nbytes == block_size else blocksize <= nbytes, 'one block'
    piece = blosc.decompress(chunk)
    assert len(piece) == want
    out.append(piece)
if blocks == 0:
    assert index_start == d and last_size == 0
sys.stdout.buffer.write(b''.join(out))
)";

// A file that can't be opened reads as an empty string. Even a container without data has 40
// bytes, so a missing file shows up as a mismatch in the comparison rather than as an error here.
std::string readFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char chunk[65536];
    // fread returns 0 both at the end and on an error, which ends the loop. The last piece is
    // usually shorter than the buffer, so just the n bytes read are appended.
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        bytes.append(chunk, n);
    std::fclose(file);
    return bytes;
}
} // namespace

TEST(UT_BlockContainerWriter, LayoutAtBlockEdges)
{
    // Nothing written: the whole file is the header and an index of the two sizes.
    const std::string empty = container("");
    // The 40 bytes are magic 4, header length 8, block size 8 (0x100000 is 1 MiB), last block size
    // 8, index length 8 (0x10 is 16) and magic 4. The explicit count is needed because the literal
    // contains zero bytes. "1fcs" is a literal of its own because its leading hex digits would
    // otherwise be taken into the \x10 escape.
    EXPECT_EQ(empty, std::string("scf1\0\0\0\0\0\0\0\0" "\0\0\0\0\0\x10\0\0" "\0\0\0\0\0\0\0\0"
                                 "\0\0\0\0\0\0\0\x10" "1fcs",
                                 40));

    // The index stores an end for each block but the last, so entries is one less than the number
    // of blocks. 2 MiB gives two full blocks and one entry, with no empty third block; one byte
    // more gives three blocks, two entries and a last block of 1 byte; MiB - 3 fits in a single
    // block and needs no entry.
    const struct
    {
        size_t size;
        int64_t entries, lastBlockSize;
    } cases[] = {{size_t(2 * MiB), 1, MiB}, {size_t(2 * MiB + 1), 2, 1}, {size_t(MiB - 3), 0, MiB - 3}};
    for (const auto& c : cases)
    {
        const std::string bytes = container(sampleData(c.size));
        const Layout layout(bytes);
        EXPECT_EQ(bytes.substr(0, 12), std::string("scf1\0\0\0\0\0\0\0\0", 12));
        EXPECT_EQ(bytes.substr(bytes.size() - 4), "1fcs");
        EXPECT_EQ(layout.entries, c.entries) << c.size;
        // Eight bytes for each entry plus the two sizes: for 2 MiB + 1 that is 8 * 2 + 16 = 32.
        EXPECT_EQ(layout.byteLength, 8 * c.entries + 16) << c.size;
        EXPECT_EQ(layout.blockSize, MiB);
        EXPECT_EQ(layout.lastBlockSize, c.lastBlockSize) << c.size;
        // Every end offset is where the chunk before it ends: its stated size added up.
        int64_t end = 0;
        // Runs one past the entries because the last chunk has no stored end; that one is checked
        // against the start of the index after the loop.
        for (int64_t k = 0; k <= c.entries; ++k)
        {
            // A blosc chunk states its own compressed size, header included, in the four bytes at
            // offset 12.
            end += uint32At(bytes, layout.chunk(bytes, k) + 12);
            if (k < c.entries)
            {
                EXPECT_EQ(layout.end(bytes, k), end) << c.size << " block " << k;
            }
        }
        // Offsets count from the first chunk, which follows 12 bytes of magic and header length as
        // the header itself is empty.
        EXPECT_EQ(12 + end, layout.indexStart) << c.size;
    }
}

TEST(UT_BlockContainerWriter, PythonReadsOurContainers)
{
    if (!oracle::pythonHas({"blosc"}))
        GTEST_SKIP() << "python3-blosc is not installed";
    TestFolder folder;
    // No data at all, three blocks ending in 12345 bytes, ten blocks of 4096 ending in 3136 (40000
    // - 9 * 4096), exactly three full blocks, and one block of just 5 bytes.
    const struct
    {
        size_t size;
        int64_t blockSize;
    } cases[] = {{0, MiB}, {size_t(2 * MiB + 12345), MiB}, {40000, 4096}, {4096 * 3, 4096}, {5, 4096}};
    for (const auto& c : cases)
    {
        const std::string data = sampleData(c.size);
        const std::string name = "c" + std::to_string(c.size) + "_" + std::to_string(c.blockSize);
        folder.writeFile(name, container(data, c.blockSize));
        const oracle::Result read =
            oracle::run({oracle::python(), "-c", thePythonReader, folder.path(name)});
        // A failed assert in the script gives a nonzero exit code, so the output is compared only
        // after the layout checks have passed.
        ASSERT_TRUE(read.exited(0)) << name;
        EXPECT_TRUE(sameBytes(read.output, data)) << name;
    }
}

TEST(UT_BlockContainerWriter, AnyPiecesGiveTheSameFile)
{
    // 1348576 bytes make 20 full blocks of 65536 and a last one of 37856. Pieces of 7 and 4099
    // bytes straddle block ends, and a piece of 100000 covers more than one block in a single
    // write.
    const std::string data = sampleData(size_t(MiB + 300000));
    const std::string whole = container(data, 65536);
    for (size_t piece : {size_t(1), size_t(7), size_t(4099), size_t(100000)})
    {
        std::ostringstream out;
        UT_BlockContainerWriter writer(4, 65536, 9);
        std::ostream& os = writer.open(out);
        for (size_t at = 0; at < data.size(); at += piece)
            os.write(data.data() + at, static_cast<std::streamsize>(std::min(piece, data.size() - at)));
        // The last block's size is known only once writing ends, so the bytes can be compared only
        // after close.
        EXPECT_TRUE(writer.close());
        EXPECT_TRUE(out.str() == whole) << "pieces of " << piece;
    }
}

TEST(UT_BlockContainerWriter, FileTargets)
{
    TestFolder folder;
    const std::string data = sampleData(300000);
    {
        UT_BlockContainerWriter writer(4, 65536, 9);
        std::ostream& os = writer.open(folder.path("c.scf").c_str());
        os.write(data.data(), static_cast<std::streamsize>(data.size()));
        // A second open closes the first container.
        std::ostream& again = writer.open(folder.path("d.scf").c_str());
        // This container is left to the destructor, while c.scf was finished by the second open.
        // Both are read after the scope ends, when neither can still be waiting for its index.
        again << "x";
        EXPECT_TRUE(writer.isOpen());
    } // the destructor closes
    EXPECT_EQ(readFile(folder.path("c.scf")), container(data, 65536));
    EXPECT_EQ(readFile(folder.path("d.scf")), container("x", 65536));

    UT_BlockContainerWriter writer(4, 65536, 9);
    // open hands back a usable stream even though the folder doesn't exist, so the write below is
    // allowed.
    std::ostream& os = writer.open(folder.path("no/such/folder/c.scf").c_str());
    os.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The failure is reported once: this close returns false and leaves the writer closed, and the
    // next close has nothing to report and returns true.
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(writer.close()); // nothing open
}

TEST(UT_BlockContainerWriter, FailedCompressionFailsTheStream)
{
    // blosc takes levels 0 to 9 only: every block fails.
    const std::string data = sampleData(10000);
    std::ostringstream out;
    UT_BlockContainerWriter writer(4, 4096, 10);
    std::ostream& os = writer.open(out);
    testing::internal::CaptureStderr();
    os.write(data.data(), static_cast<std::streamsize>(data.size()));
    os.flush();
    // The stream's state is taken before close, and the checks wait until the capture has ended,
    // so messages printed by close are captured too.
    const bool failed = os.bad();
    const bool closed = writer.close();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(closed);
    // The text stops at the minus sign: any negative result from blosc will do, whatever its
    // value.
    EXPECT_NE(messages.find("Problem compressing, blosc returned: -"), std::string::npos)
        << messages;
    // The file still ends in a footer, and no block was passed on.
    const std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "1fcs");
    // An index starting at 12 directly follows the header, so there are no chunk bytes in between.
    EXPECT_EQ(Layout(bytes).indexStart, 12);
}

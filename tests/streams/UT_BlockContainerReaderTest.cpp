// Reading block containers: random access in uncompressed positions, which blocks a read
// decompresses, the stream on a file that holds no container, handing the sub-streams over,
// a header extension, and every field of a damaged container, which is refused at open or
// fails the read at the damaged block.
#include "../system/TestFolder.h"
#include "BlockContainerFixture.h"
#include "Deflated.h"

#include <UT/UT_BlockContainerIndex.h>
#include <UT/UT_BlockContainerReader.h>
#include <UT/UT_BloscStreamBuf.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace blockfixture;

namespace
{
int64_t decompressions(UT_IStream& in)
{
    auto* blosc = dynamic_cast<ut_BloscStreamBuf*>(in.streamBuffer());
    EXPECT_NE(blosc, nullptr);
    return blosc ? blosc->chunksDecompressed() : -1;
}

/// n bytes at pos, or what the stream gives of them.
std::string readAt(UT_IStream& in, int64_t pos, int64_t n)
{
    std::string out(static_cast<size_t>(n), '\0');
    if (!in.seek(pos))
        return "seek failed";
    out.resize(static_cast<size_t>(std::max<int64_t>(in.readBytes(out.data(), n), 0)));
    return out;
}
} // namespace

TEST(UT_BlockContainerReader, RandomAccessMatchesTheData)
{
    TestFolder folder;
    for (int64_t blockSize : {int64_t(4096), MiB})
    {
        const std::string data = sampleData(size_t(3 * MiB + MiB / 2 + 3));
        folder.writeFile("c" + std::to_string(blockSize), container(data, blockSize));
        const std::string path = folder.path("c" + std::to_string(blockSize));

        UT_IFStream file(path.c_str());
        std::unique_ptr<UT_IStream> in(file.openSCFSubStream());
        EXPECT_STREQ(in->fileName(), path.c_str());
        EXPECT_TRUE(sameBytes(readAll(*in, 100000), data)) << blockSize;
        EXPECT_TRUE(in->atEnd());

        std::mt19937_64 random(static_cast<uint64_t>(blockSize));
        const int64_t size = static_cast<int64_t>(data.size());
        for (int i = 0; i < 200; ++i)
        {
            const int64_t pos = static_cast<int64_t>(random() % static_cast<uint64_t>(size));
            const int64_t n = static_cast<int64_t>(random() % 70000) + 1;
            const std::string expected = data.substr(static_cast<size_t>(pos), static_cast<size_t>(n));
            ASSERT_TRUE(sameBytes(readAt(*in, pos, n), expected)) << blockSize << " at " << pos;
            ASSERT_EQ(in->tell(), pos + static_cast<int64_t>(expected.size()));
        }
        ASSERT_TRUE(in->seek(-10, 2));
        EXPECT_EQ(readAll(*in, 3), data.substr(data.size() - 10));
        ASSERT_TRUE(in->seek(-20, 1));
        EXPECT_EQ(readAll(*in, 64), data.substr(data.size() - 20));
        UT_IStreamBuf& source = *in->streamBuffer();
        ASSERT_TRUE(in->seek(7));
        source.dropWindow();
        EXPECT_EQ(source.peek(), static_cast<unsigned char>(data[7]));

        // Past the end: nothing, and going back lets reads go on.
        ASSERT_TRUE(in->seek(size + 5));
        char byte;
        EXPECT_EQ(in->readBytes(&byte, 1), 0);
        EXPECT_TRUE(in->atEnd());
        ASSERT_TRUE(in->seek(size - 1));
        EXPECT_FALSE(in->atEnd());
        EXPECT_EQ(in->readBytes(&byte, 1), 1);
        EXPECT_EQ(byte, data.back());

        // The reader on a file name.
        UT_BlockContainerReader reader;
        UT_IStream* blosc = reader.open(path.c_str());
        ASSERT_NE(blosc, nullptr);
        EXPECT_EQ(readAt(*blosc, 2 * MiB + 5, 10), data.substr(size_t(2 * MiB + 5), 10));
        EXPECT_EQ(reader.index().totalSize(), size);
        EXPECT_EQ(reader.dataStart(), 12);
    }
}

TEST(UT_BlockContainerReader, ReadsDecompressOnlyTheBlocksThatHoldThem)
{
    TestFolder folder;
    const std::string data = sampleData(size_t(5 * MiB));
    folder.writeFile("c", container(data));
    UT_BlockContainerReader reader;
    UT_IStream* in = reader.open(folder.path("c").c_str());
    ASSERT_NE(in, nullptr);

    EXPECT_EQ(readAt(*in, 2 * MiB + 5, 100), data.substr(size_t(2 * MiB + 5), 100));
    EXPECT_EQ(decompressions(*in), 1); // the third block alone
    EXPECT_EQ(readAt(*in, 3 * MiB + 5, 100), data.substr(size_t(3 * MiB + 5), 100));
    EXPECT_EQ(readAt(*in, MiB + 7, 100), data.substr(size_t(MiB + 7), 100));
    EXPECT_EQ(decompressions(*in), 3);
    // The three blocks decompressed last are kept.
    EXPECT_EQ(readAt(*in, 3 * MiB + 500, 100), data.substr(size_t(3 * MiB + 500), 100));
    EXPECT_EQ(readAt(*in, 2 * MiB, 100), data.substr(size_t(2 * MiB), 100));
    EXPECT_EQ(decompressions(*in), 3);
    // A fourth pushes the least recent out.
    EXPECT_EQ(readAt(*in, 4 * MiB, 100), data.substr(size_t(4 * MiB), 100));
    EXPECT_EQ(readAt(*in, MiB, 100), data.substr(size_t(MiB), 100));
    EXPECT_EQ(decompressions(*in), 5);
    // A read across a block edge takes the next block.
    EXPECT_EQ(readAt(*in, 2 * MiB - 50, 100), data.substr(size_t(2 * MiB - 50), 100));
    EXPECT_EQ(decompressions(*in), 5);
}

TEST(UT_BlockContainerReader, FileWithoutAContainerReadsNothing)
{
    TestFolder folder;
    std::string bytes = container(sampleData(20000), 4096);
    bytes.back() = 'x';
    folder.writeFile("bad", bytes);
    UT_IFStream file(folder.path("bad").c_str());
    std::unique_ptr<UT_IStream> in(file.openSCFSubStream());
    char out[10];
    EXPECT_EQ(in->readBytes(out, 10), 0);
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(in->tell(), -1);
    EXPECT_FALSE(in->seek(0));
    in->streamBuffer()->dropWindow();
    EXPECT_EQ(in->streamBuffer()->peek(), -1);
    EXPECT_EQ(in->streamBuffer()->remainingSize(), 0);

    UT_BlockContainerReader reader;
    EXPECT_EQ(reader.open(folder.path("bad").c_str()), nullptr);
    EXPECT_EQ(reader.open(folder.path("missing").c_str()), nullptr);
}

TEST(UT_BlockContainerReader, SubStreamsHandedOverStillRead)
{
    TestFolder folder;
    const std::string data = sampleData(50000);
    folder.writeFile("c", container(data, 4096));
    UT_IFStream file(folder.path("c").c_str());
    std::unique_ptr<UT_IStream> blosc, range;
    {
        UT_BlockContainerReader reader;
        ASSERT_NE(reader.open(file), nullptr);
        reader.releaseSubStreams(blosc, range);
    }
    ASSERT_TRUE(blosc && range);
    EXPECT_EQ(readAt(*blosc, 30000, 10), data.substr(30000, 10));
    blosc.reset();
    range.reset();

    // A reader that owns its file keeps its sub-streams.
    UT_BlockContainerReader owner;
    ASSERT_NE(owner.open(folder.path("c").c_str()), nullptr);
    owner.releaseSubStreams(blosc, range);
    EXPECT_FALSE(blosc);
    EXPECT_FALSE(range);
}

TEST(UT_BlockContainerReader, HeaderExtensionIsSkipped)
{
    TestFolder folder;
    const std::string data = sampleData(20000);
    std::string bytes = container(data, 4096);
    bytes.insert(12, "extra");
    setInt64At(bytes, 4, 5);
    folder.writeFile("c", bytes);
    UT_IFStream file(folder.path("c").c_str());
    std::unique_ptr<UT_IStream> in(file.openSCFSubStream());
    EXPECT_TRUE(sameBytes(readAll(*in, 999), data));

    UT_IFStream again(folder.path("c").c_str());
    UT_BlockContainerReader reader;
    ASSERT_NE(reader.open(again), nullptr);
    EXPECT_EQ(reader.dataStart(), 17);
    ASSERT_TRUE(again.seek(4));
    EXPECT_FALSE(reader.checkHeaderExtension());
    ASSERT_TRUE(again.seek(0));
    EXPECT_TRUE(UT_BlockContainerReader::checkTag(again, "scf1"));
    EXPECT_FALSE(UT_BlockContainerReader::checkTag(again, "scf1"));
}

TEST(UT_BlockContainerReader, DamagedContainersAreRefusedOrFailTheRead)
{
    // Three blocks of 4096, 4096 and 1808 bytes.
    const std::string data = sampleData(10000);
    const std::string good = container(data, 4096);
    const Layout layout(good);
    ASSERT_EQ(layout.entries, 2);
    const size_t index = static_cast<size_t>(layout.indexStart);
    const size_t sizes = index + 16;
    const size_t chunk1 = layout.chunk(good, 1);
    const size_t chunk2 = layout.chunk(good, 2);
    const size_t footer = good.size() - 12;

    struct Case
    {
        const char* name;
        std::function<void(std::string&)> damage;
        int64_t readable; // -1: refused at open
    };
    const std::vector<Case> cases = {
        {"intact", [](std::string&) {}, 10000},
        {"head magic", [](std::string& b) { b[3] = '2'; }, -1},
        {"foot magic", [](std::string& b) { b[b.size() - 1] = 'x'; }, -1},
        {"shorter than the footer", [](std::string& b) { b = b.substr(b.size() - 11); }, -1},
        {"only the footer", [](std::string& b) { b = b.substr(b.size() - 12); }, -1},
        {"negative header extension", [](std::string& b) { setInt64At(b, 4, -1); }, -1},
        {"header extension past the index", [](std::string& b) { setInt64At(b, 4, 1 << 20); }, -1},
        {"header extension of 2^63-1", [](std::string& b) { setInt64At(b, 4, INT64_MAX); }, -1},
        {"index length 0", [=](std::string& b) { setInt64At(b, footer, 0); }, -1},
        {"index length 8", [=](std::string& b) { setInt64At(b, footer, 8); }, -1},
        {"index length 12", [=](std::string& b) { setInt64At(b, footer, 12); }, -1},
        {"index length not a multiple of 8", [=](std::string& b) { setInt64At(b, footer, 33); }, -1},
        {"index length past the start", [=](std::string& b) { setInt64At(b, footer, int64_t(b.size())); }, -1},
        {"index length of 2^63-8", [=](std::string& b) { setInt64At(b, footer, INT64_MAX - 7); }, -1},
        {"negative index length", [=](std::string& b) { setInt64At(b, footer, -16); }, -1},
        {"block size 0", [=](std::string& b) { setInt64At(b, sizes, 0); }, -1},
        {"negative block size", [=](std::string& b) { setInt64At(b, sizes, -4096); }, -1},
        {"negative last block", [=](std::string& b) { setInt64At(b, sizes + 8, -1); }, -1},
        {"last block above the block size", [=](std::string& b) { setInt64At(b, sizes + 8, 4097); }, -1},
        {"end offsets swapped",
         [=](std::string& b)
         {
             const int64_t first = int64At(b, index);
             setInt64At(b, index, int64At(b, index + 8));
             setInt64At(b, index + 8, first);
         },
         -1},
        {"end offsets equal", [=](std::string& b) { setInt64At(b, index + 8, int64At(b, index)); }, -1},
        {"first end offset 0", [=](std::string& b) { setInt64At(b, index, 0); }, -1},
        {"end offset past the blocks",
         [=](std::string& b) { setInt64At(b, index + 8, int64_t(index) - 12 + 1); },
         -1},
        // Blocks are checked as they are read: the stream fails at the damaged one.
        {"chunk size below 16", [=](std::string& b) { setUint32At(b, chunk1 + 12, 8); }, 4096},
        {"chunk size 0", [=](std::string& b) { setUint32At(b, chunk1 + 12, 0); }, 4096},
        {"chunk holding nothing", [=](std::string& b) { setUint32At(b, chunk1 + 4, 0); }, 4096},
        {"chunk holding more than a block", [=](std::string& b) { setUint32At(b, chunk1 + 4, 4100); }, 4096},
        {"chunk holding 2^32-1 bytes", [=](std::string& b) { setUint32At(b, chunk1 + 4, 0xFFFFFFFF); }, 4096},
        {"chunk that does not decompress", [=](std::string& b) { b[chunk1 + 2] = char(0xE0); }, 4096},
        {"last chunk holding more than the last block", [=](std::string& b) { setUint32At(b, chunk2 + 4, 4096); }, 8192},
        // An intact last chunk that decompresses to more or less than the index says: nothing
        // of it is delivered past the container's size, and none of it passes for the whole.
        {"last block smaller than its chunk",
         [=](std::string& b) { setInt64At(b, sizes + 8, 1000); }, 8192},
        {"last block larger than its chunk",
         [=](std::string& b) { setInt64At(b, sizes + 8, 2000); }, 8192},
        {"last chunk longer than the file holds",
         [=](std::string& b) { setUint32At(b, chunk2 + 12, uint32At(b, chunk2 + 12) + 100); },
         8192},
        {"last chunk of 2^32-1 bytes", [=](std::string& b) { setUint32At(b, chunk2 + 12, 0xFFFFFFFF); }, 8192},
        {"last chunk cut short",
         [=](std::string& b)
         {
             // The index and footer move up with the blocks.
             b.erase(chunk2 + 20, 10);
         },
         8192},
    };
    TestFolder folder;
    for (const Case& c : cases)
    {
        std::string bytes = good;
        c.damage(bytes);
        folder.writeFile("damaged", bytes);
        UT_BlockContainerReader reader;
        UT_IStream* in = reader.open(folder.path("damaged").c_str());
        std::remove(folder.path("damaged").c_str());
        if (c.readable < 0)
        {
            EXPECT_EQ(in, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(in, nullptr) << c.name;
        const bool damaged = c.readable < 10000;
        for (int64_t piece : {int64_t(1000), int64_t(1) << 20})
        {
            ASSERT_TRUE(in->seek(0));
            EXPECT_TRUE(sameBytes(readAll(*in, piece), data.substr(0, static_cast<size_t>(c.readable))))
                << c.name << ", pieces of " << piece;
            EXPECT_EQ(in->isFailed(), damaged) << c.name << ", pieces of " << piece;
            if (damaged)
            {
                EXPECT_STREQ(in->streamBuffer()->getErrorText(), "Damaged blosc chunk") << c.name;
            }
        }
        // A damaged middle block stays unreadable however it is reached, and the block behind
        // it is intact.
        if (c.readable == 4096)
        {
            EXPECT_EQ(readAt(*in, 4096, 10), "") << c.name;
            EXPECT_TRUE(in->isFailed()) << c.name;
            EXPECT_EQ(readAt(*in, 5000, 10), "") << c.name;
            EXPECT_EQ(readAt(*in, 8192, 100), data.substr(8192, 100)) << c.name;
            EXPECT_EQ(readAt(*in, 4100, 10), "") << c.name;
        }
    }
}

// The read plans of ReadBack.h over a container, through the reader, as a container
// sub-stream and as bare blosc chunks without the index (which cannot seek), from memory and
// inflated from a zlib stream (whose reads come short and whose size is not known): the same
// bytes and the same verdict every way. A damaged block fails the stream where it starts. The
// index and footer behind the blocks show a container whole, so a chunk that stops short
// inside them is damaged, and so is one whose header claims more bytes than the index gives it;
// bare chunks whose input ends inside a chunk end cleanly there, and fail only when that input
// fails.
TEST(UT_BlockContainerReader, EveryReadSizeGivesTheSameBytesAndVerdict)
{
    // Four blocks of 64 KiB and one of 37859 bytes; and one of 64 KiB and one of 10 bytes.
    const std::string data = sampleData(300003);
    const std::string good = container(data, 65536);
    const Layout layout(good);
    ASSERT_EQ(layout.entries, 4);
    const std::string shortData = sampleData(65536 + 10);
    const std::string shortTail = container(shortData, 65536);
    // Blocks of 50000 bytes: a damaged one starts inside a window of the container's stream.
    const std::string offBounds = container(data, 50000);
    const auto damaged = [](std::string bytes, size_t at, uint32_t value, bool word)
    {
        if (word)
            setUint32At(bytes, at, value);
        else
            bytes[at] = static_cast<char>(value);
        return bytes;
    };
    const size_t last = layout.chunk(good, 4);
    // Chunk k loses its last n bytes, and the index agrees: its end offset and those after it
    // come n bytes earlier. Only the chunk's own header still claims the bytes it had.
    const auto cut = [](const std::string& bytes, int64_t k, size_t n)
    {
        const Layout before(bytes);
        const size_t chunkEnd = k < before.entries ? 12 + size_t(before.end(bytes, k))
                                                   : size_t(before.indexStart);
        std::string shorter = bytes;
        shorter.erase(chunkEnd - n, n);
        for (int64_t j = k; j < before.entries; ++j)
            setInt64At(shorter, size_t(before.indexStart) - n + 8 * size_t(j),
                       before.end(bytes, j) - int64_t(n));
        return shorter;
    };
    ASSERT_GT(layout.end(good, 2) - layout.end(good, 1), 4096 + 16);
    ASSERT_GT(layout.indexStart - int64_t(last), 4096 + 16);
    const char* const chunkError = "Damaged blosc chunk";
    const char* const zlibError = "data error";
    // How much of the data comes, and the error after it (null: a clean end).
    struct Outcome
    {
        size_t readable;
        const char* error = nullptr;
    };
    const struct
    {
        const char* name;
        const std::string& data;
        std::string bytes;
        Outcome container;
        /// Where the bare chunks stop (0: at the index), and whether their zlib stream fails
        /// there rather than ending.
        size_t bareEnd;
        bool zlibFails;
        Outcome bare;
        /// Read through the index only: bare chunks have no length but their own headers', so
        /// one that claims more than it holds reads on into the next.
        bool indexOnly = false;
    } cases[] = {
        {"intact", data, good, {data.size()}, 0, false, {data.size()}},
        {"a block that does not decompress", data,
         damaged(good, layout.chunk(good, 2) + 2, 0xE0, false), {2 * 65536, chunkError}, 0, false,
         {2 * 65536, chunkError}},
        {"a block that does not decompress, inside a window", data,
         damaged(offBounds, Layout(offBounds).chunk(offBounds, 3) + 2, 0xE0, false),
         {3 * 50000, chunkError}, 0, false, {3 * 50000, chunkError}},
        {"a chunk longer than blosc makes them", data,
         damaged(good, layout.chunk(good, 3) + 12, 0xFFFFFFFF, true), {3 * 65536, chunkError}, 0,
         false, {3 * 65536, chunkError}},
        {"a chunk that holds nothing", data, damaged(good, layout.chunk(good, 1) + 4, 0, true),
         {65536, chunkError}, 0, false, {65536, chunkError}},
        // blosc takes this chunk only with room for a whole blosc block.
        {"a short last chunk that claims a longer blosc block", shortData,
         damaged(shortTail, Layout(shortTail).chunk(shortTail, 1) + 8, 58, true),
         {65536, chunkError}, 0, false, {65536, chunkError}},
        {"a last chunk longer than the blocks", data,
         damaged(good, last + 12, uint32At(good, last + 12) + 100, true),
         {4 * 65536, chunkError}, 0, false, {4 * 65536}},
        // Bare chunks cut short, or failing inside a zlib stream; the container stays whole.
        {"chunks cut inside a header", data, good, {data.size()}, last + 7, false, {4 * 65536}},
        {"chunks cut inside a body", data, good, {data.size()}, last + 30, false, {4 * 65536}},
        {"chunks failing inside a body", data, good, {data.size()}, last + 30, true,
         {4 * 65536, zlibError}},
        {"chunks failing where a header starts", data, good, {data.size()}, last, true,
         {4 * 65536, zlibError}},
        // A chunk shorter than its header says, with an index that gives it the shorter length.
        {"a middle chunk 1 byte short", data, cut(good, 2, 1), {2 * 65536, chunkError}, 0,
         false, {}, true},
        {"a middle chunk 100 bytes short", data, cut(good, 2, 100), {2 * 65536, chunkError}, 0,
         false, {}, true},
        {"a middle chunk 4096 bytes short", data, cut(good, 2, 4096), {2 * 65536, chunkError}, 0,
         false, {}, true},
        {"the last chunk 1 byte short", data, cut(good, 4, 1), {4 * 65536, chunkError}, 0,
         false, {}, true},
        {"the last chunk 100 bytes short", data, cut(good, 4, 100), {4 * 65536, chunkError}, 0,
         false, {}, true},
        {"the last chunk 4096 bytes short", data, cut(good, 4, 4096), {4 * 65536, chunkError}, 0,
         false, {}, true},
    };
    TestFolder folder;
    for (const auto& c : cases)
    {
        const std::string name = std::to_string(&c - cases);
        folder.writeFile(name, c.bytes);
        const std::string path = folder.path(name);
        const auto verdict = [&](const Outcome& o)
        { return readback::Verdict{c.data.substr(0, o.readable), o.error}; };
        const int64_t whole = static_cast<int64_t>(c.data.size());
        const std::string bare =
            c.bytes.substr(12, (c.bareEnd ? c.bareEnd : size_t(Layout(c.bytes).indexStart)) - 12);
        const std::string zlib = deflated::zlibOf(bare, c.zlibFails ? int64_t(bare.size()) : -1);
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_BlockContainerReader reader;
                UT_IStream* in = reader.open(path.c_str());
                ASSERT_NE(in, nullptr);
                read(*in);
            },
            verdict(c.container), whole, true, std::string(c.name) + " through the reader");
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IFStream file(path.c_str());
                std::unique_ptr<UT_IStream> in(file.openSCFSubStream());
                read(*in);
            },
            verdict(c.container), whole, true, std::string(c.name) + " as a container sub-stream");
        if (c.indexOnly)
            continue;
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IStream chunks(bare.data(), static_cast<int64_t>(bare.size()), true);
                std::unique_ptr<UT_IStream> in(chunks.openBloscSubStream());
                read(*in);
            },
            readback::Verdict{c.data.substr(0, c.bare.readable),
                              c.zlibFails ? nullptr : c.bare.error},
            whole, false, std::string(c.name) + " as blosc chunks");
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IStream outer(zlib.data(), static_cast<int64_t>(zlib.size()), true);
                UT_IZStream chunks(outer);
                std::unique_ptr<UT_IStream> in(chunks.openBloscSubStream());
                read(*in);
            },
            verdict(c.bare), whole, false, std::string(c.name) + " as blosc chunks inflated");
    }
}

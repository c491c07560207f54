// Tiled blobs: the layout in binary for blobs at and around the tile size, the same tiles
// whatever pieces the bytes arrive in (single bytes included), text that python3 reads back to
// the blob, and a writer that fails part way.
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::string blobOf(size_t n)
{
    std::string bytes(n, '\0');
    std::mt19937 rng(static_cast<unsigned>(n));
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

/// Writes bytes through a tiled stream in pieces of the given sizes, repeated; a piece of 0
/// writes single bytes with put.
std::string tiled(const std::string& bytes, bool binary, const std::vector<size_t>& pieces, bool tokens = true)
{
    UT_TextBuffer out;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
        w->setUseTokens(tokens);
        w->setBinary(binary);
        UT_JSONWriter::TiledStream blob(*w);
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i)
        {
            const size_t piece = pieces[i % pieces.size()];
            if (piece == 0)
                blob.put(bytes[at++]);
            else
            {
                const size_t n = std::min(piece, bytes.size() - at);
                blob.write(bytes.data() + at, static_cast<std::streamsize>(n));
                at += n;
            }
        }
        EXPECT_TRUE(blob.good());
    }
    return std::string(out.c_str(), static_cast<size_t>(out.length()));
}

/// The tiles of a binary blob, checking the head and the layout on the way; a tile of -1 marks
/// a layout fault.
std::vector<std::string> binaryTiles(const std::string& doc, bool tokens)
{
    static const char theTokenHead[] = "\x7FNSJb[{\x2B\x00\x08tilesize\x26\x00\x12\x00\x10}";
    static const char thePlainHead[] = "\x7FNSJb[{\x27\x08tilesize\x12\x00\x10}";
    const std::string head = tokens ? std::string(theTokenHead, sizeof(theTokenHead) - 1)
                                    : std::string(thePlainHead, sizeof(thePlainHead) - 1);
    std::vector<std::string> tiles;
    if (doc.compare(0, head.size(), head) != 0)
        return {"bad head"};
    size_t at = head.size();
    while (at < doc.size() && doc[at] == '\x40')
    {
        if (doc[at + 1] != '\x21')
            return {"bad element type"};
        size_t n = static_cast<unsigned char>(doc[at + 2]);
        at += 3;
        if (n == 0xF2)
        {
            uint16_t wide;
            std::memcpy(&wide, doc.data() + at, 2);
            n = wide;
            at += 2;
        }
        tiles.push_back(doc.substr(at, n));
        at += n;
    }
    if (at + 1 != doc.size() || doc[at] != ']')
        return {"bad end"};
    return tiles;
}

TEST(UT_JSONWriterTiledStream, TilesOfABlob)
{
    struct Case
    {
        size_t size;
        std::vector<size_t> tiles;
    };
    const std::vector<Case> cases = {
        {0, {}},       {1, {1}},          {4095, {4095}},
        {4096, {4096}}, {8192, {4096, 4096}}, {10000, {4096, 4096, 1808}},
    };
    for (const Case& c : cases)
    {
        const std::string bytes = blobOf(c.size);
        for (bool tokens : {true, false})
        {
            const std::vector<std::string> tiles = binaryTiles(tiled(bytes, true, {c.size + 1}, tokens), tokens);
            std::vector<size_t> sizes;
            std::string joined;
            for (const std::string& t : tiles)
            {
                sizes.push_back(t.size());
                joined += t;
            }
            EXPECT_EQ(sizes, c.tiles) << c.size << (tiles.empty() ? "" : tiles[0].substr(0, 20));
            EXPECT_EQ(joined, bytes) << c.size;
        }
    }
}

TEST(UT_JSONWriterTiledStream, AnyPiecesGiveTheSameTiles)
{
    const std::string bytes = blobOf(20000);
    const std::string whole = tiled(bytes, true, {bytes.size()});
    const std::vector<std::vector<size_t>> patterns = {
        {0},           // byte by byte: every byte is kept in the tile being filled
        {1, 5000},     // the first tile filled from the buffer, 905 bytes kept for the next
        {3, 1, 2},     // runs of small writes
        {4095, 2},     // filling the tile with one byte to spare
        {4096},        // whole tiles straight from the caller
        {10000, 0, 7}, // past a tile, then bytes into the remainder
    };
    for (const std::vector<size_t>& pieces : patterns)
        EXPECT_EQ(tiled(bytes, true, pieces), whole) << "first piece " << pieces[0];
}

TEST(UT_JSONWriterTiledStream, PythonReadsTheText)
{
    const char* const check =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d[0] == {'tilesize': 4096}, d[0]\n"
        "assert all(len(t) <= 4096 and all(0 <= b <= 255 for b in t) for t in d[1:])\n"
        "sys.stdout.write(bytes(b for t in d[1:] for b in t).hex())\n";
    for (size_t size : {size_t(0), size_t(5000), size_t(8192)})
    {
        const std::string bytes = blobOf(size);
        const std::string text = tiled(bytes, false, {0, 100});
        std::string expected;
        char h[3];
        for (unsigned char c : bytes)
        {
            std::snprintf(h, sizeof h, "%02x", c);
            expected += h;
        }
        char name[] = "/tmp/quillon-tiled-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        const oracle::Result r = oracle::run({oracle::python(), "-c", check, name});
        unlink(name);
        EXPECT_TRUE(r.exited(0)) << size;
        EXPECT_EQ(r.output, expected) << size;
    }
}

TEST(UT_JSONWriterTiledStream, FailedTileMakesTheStreamBad)
{
    // A text target that takes a number of bytes, fails while closed, and takes all again.
    struct Gate : UT_JSONWriter
    {
        int64_t room = 1 << 30;
        std::string text;
        bool sinkBytes(const char* data, int64_t n) override
        {
            if (n > room)
                return false;
            room -= n;
            text.append(data, static_cast<size_t>(n));
            return true;
        }
    };
    Gate w;
    w.setPrettyPrint(false);
    const std::string bytes = blobOf(5000);
    {
        UT_JSONWriter::TiledStream blob(w);
        blob.write(bytes.data(), 100);
        EXPECT_TRUE(blob.good());
        w.room = 50;
        blob.write(bytes.data(), 5000); // the first tile fails part way
        EXPECT_TRUE(blob.bad());
        w.room = 1 << 30;
        blob.clear();
        blob.put('x'); // the buffer is gone: later writes fail too
        EXPECT_TRUE(blob.bad());
    }
    // The closing bracket is still written.
    EXPECT_EQ(w.text.back(), ']');
    EXPECT_EQ(w.text.find("[{\"tilesize\":4096},["), 0u);
}
} // namespace

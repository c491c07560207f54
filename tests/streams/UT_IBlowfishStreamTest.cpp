// Reading Blowfish streams back: lengths and ends, seeks on and off block bounds, peeks across
// pieces, damaged headers and cipher text, plain lengths beyond 32 bits, and copies from an
// input stream through the enciphering filter.
#include "../system/TestFolder.h"
#include "Deflated.h"
#include "ReadBack.h"
#include "TestSource.h"

#include <UT/UT_BlowfishCipher.h>
#include <UT/UT_BlowfishEncryptFilter.h>
#include <UT/UT_BlowfishStream.h>
#include <UT/UT_CopyStream.h>
#include <UT/UT_IBlowfishStream.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
using readback::readAll;

const char theKey[] = "a key of some length";
constexpr int64_t theKeyLength = sizeof(theKey) - 1;

std::string plainText(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7919) >> 3);
    return s;
}

std::string blowfishStream(const std::string& plain, const char* key = theKey,
                           int64_t keyLength = theKeyLength)
{
    UT_BlowfishEncryptFilter filter(key, keyLength);
    std::ostringstream out;
    EXPECT_TRUE(UTwriteFiltered(out, plain.data(), plain.size(), &filter));
    return out.str();
}

} // namespace

TEST(UT_IBlowfishStream, DeliversExactlyThePlainLength)
{
    for (size_t n : {size_t(0), size_t(1), size_t(13), size_t(16), size_t(65536), size_t(65541),
                     size_t(200003)})
    {
        const std::string plain = plainText(n);
        const std::string stream = blowfishStream(plain);
        ASSERT_EQ(static_cast<int64_t>(stream.size()), UTblowfishStreamSize(int64_t(n)));
        for (int64_t piece : {int64_t(1), int64_t(13), int64_t(4096), int64_t(70000)})
        {
            UT_IStream outer(stream.data(), static_cast<int64_t>(stream.size()), true);
            UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
            EXPECT_EQ(readAll(in, piece), plain) << n << " bytes in pieces of " << piece;
            EXPECT_TRUE(in.atEnd());
            EXPECT_EQ(in.tell(), int64_t(n));
        }
    }
}

// Line reads work on the deciphered window.
TEST(UT_IBlowfishStream, TextReadsThroughTheWindow)
{
    std::string plain;
    for (int i = 0; i < 20000; ++i)
        plain += "line " + std::to_string(i) + "\n";
    const std::string stream = blowfishStream(plain);
    UT_IStream outer(stream.data(), static_cast<int64_t>(stream.size()), true);
    UT_IBlowfishStream in(outer, theKey, theKeyLength, false);
    UT_TextBuffer line;
    int lines = 0;
    while (in.readUntilChar(line, '\n'))
    {
        ASSERT_EQ(std::string(line.c_str()), "line " + std::to_string(lines));
        ++lines;
    }
    EXPECT_EQ(lines, 20000);
}

TEST(UT_IBlowfishStream, SeeksWithinThePlainLength)
{
    const std::string plain = plainText(13);
    const std::string stream = blowfishStream(plain);
    struct Case
    {
        int64_t pos;
        int whence;
        int64_t lands; // -1: refused
    };
    const Case cases[] = {
        {5, 2, -1}, {-3, 2, 10}, {0, 2, 13},  {-13, 2, 0}, {-14, 2, -1}, {0, 0, 0},   {8, 0, 8},
        {7, 0, 7},  {13, 0, 13}, {14, 0, -1}, {-1, 0, -1}, {4, 1, 9},    {-6, 1, -1}, {3, 3, -1},
    };
    for (const Case& c : cases)
    {
        // Windows of 7 bytes put the targets inside and outside the outer source's window.
        for (int64_t window : {int64_t(7), int64_t(1000)})
        {
            UT_IStream outer(new TestSource(stream, window), true);
            UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
            char five[5];
            ASSERT_EQ(in.readBytes(five, 5), 5);
            EXPECT_EQ(in.seek(c.pos, c.whence), c.lands >= 0) << c.pos << "," << c.whence;
            if (c.lands < 0)
                continue;
            EXPECT_EQ(in.tell(), c.lands);
            EXPECT_EQ(readAll(in, 4), plain.substr(static_cast<size_t>(c.lands)))
                << c.pos << "," << c.whence << " window " << window;
        }
    }
}

// A source read without its window: peeks, direct reads and seeks of the source itself.
TEST(UT_IBlowfishStream, PeeksAcrossPieces)
{
    const std::string plain = plainText(65536 + 20);
    const std::string stream = blowfishStream(plain);
    UT_IStreamBuf* outer = UT_IStreamBuf::memoryBuffer(stream.data(), int64_t(stream.size()));
    UT_IStreamBuf* source = UT_IStreamBuf::blowfishBuffer(outer, theKey, theKeyLength, false);
    outer->unbumpRef();

    std::string first(65536, '\0');
    ASSERT_EQ(source->readDirect(first.data(), 65536), 65536);
    EXPECT_EQ(first, plain.substr(0, 65536));
    // The store is used up: the peek deciphers the next piece and keeps the byte.
    EXPECT_EQ(source->peek(), static_cast<unsigned char>(plain[65536]));
    EXPECT_EQ(source->tell(), 65536);
    EXPECT_EQ(source->peek(), static_cast<unsigned char>(plain[65536]));
    char byte = 0;
    ASSERT_EQ(source->readDirect(&byte, 1), 1);
    EXPECT_EQ(byte, plain[65536]);

    ASSERT_TRUE(source->seek(-2, 2));
    EXPECT_EQ(source->peek(), static_cast<unsigned char>(plain[65554]));
    char last[4];
    EXPECT_EQ(source->readDirect(last, 4), 2);
    EXPECT_TRUE(source->atEnd());
    EXPECT_EQ(source->peek(), -1);
    EXPECT_FALSE(source->seek(1, 5));
    EXPECT_GE(source->bytesUsed(true), 65536 + 4168);
    source->unbumpRef();
}

TEST(UT_IBlowfishStream, DamagedHeadersAndCipherText)
{
    const std::string plain = plainText(100);
    const std::string stream = blowfishStream(plain);
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string delivered;
        bool failed;
    };
    const Case cases[] = {
        {"an empty text", "", "", false},
        {"no marker", "\xBE" + stream.substr(1), "", false},
        {"a short header", stream.substr(0, 9), "", false},
        {"a negative length", stream.substr(0, 2) + std::string(8, '\xFF') + stream.substr(10), "",
         false},
        // The header promises more than comes: whole blocks are delivered, then the end.
        {"missing blocks", stream.substr(0, 10 + 64), plain.substr(0, 64), false},
        // The last piece stops inside a block: the whole blocks before it, then the failure.
        {"a cut block", stream.substr(0, stream.size() - 3), plain.substr(0, 96), true},
        {"the version unchecked", stream.substr(0, 1) + "\x09" + stream.substr(2), plain, false},
    };
    for (const Case& c : cases)
    {
        UT_IStream outer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), true);
        UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
        EXPECT_EQ(readAll(in, 1000), c.delivered) << c.what;
        EXPECT_EQ(in.isFailed(), c.failed) << c.what;
        EXPECT_TRUE(in.atEnd()) << c.what;
        if (c.failed)
        {
            EXPECT_STREQ(in.streamBuffer()->getErrorText(), "Error while decrypting stream");
        }
    }
}

// The format has no check value: another key deciphers into other bytes of the same length.
TEST(UT_IBlowfishStream, WrongKeyIsNotDetected)
{
    const std::string plain = plainText(50);
    const std::string stream = blowfishStream(plain);
    UT_IStream outer(stream.data(), static_cast<int64_t>(stream.size()), true);
    UT_IBlowfishStream in(outer, "another key", 11, true);
    const std::string got = readAll(in, 64);
    EXPECT_EQ(got.size(), plain.size());
    EXPECT_NE(got, plain);
    EXPECT_FALSE(in.isFailed());
}

// A sparse file whose header states 4 GiB + 13 bytes: offsets past 32 bits are reached
// without writing them.
TEST(UT_IBlowfishStream, PlainLengthsBeyond32Bits)
{
    const int64_t plainLength = (int64_t(1) << 32) + 13;
    char path[] = "/tmp/quillon-blowfish-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    char header[UT_BLOWFISH_HEADER_SIZE];
    UTblowfishWriteHeader(header, plainLength);
    ASSERT_EQ(write(fd, header, sizeof(header)), ssize_t(sizeof(header)));
    const bool sparse = ftruncate(fd, UTblowfishStreamSize(plainLength)) == 0;
    close(fd);
    if (!sparse)
    {
        unlink(path);
        GTEST_SKIP() << "the temporary folder takes no file of 4 GiB";
    }
    {
        UT_IFStream file(path);
        UT_IBlowfishStream in(file, theKey, theKeyLength, true);
        ASSERT_TRUE(in.seek(-3, 2));
        EXPECT_EQ(in.tell(), plainLength - 3);
        // The last block is all zeros on the disk.
        const UT_BlowfishCipher cipher(theKey, theKeyLength);
        char zeros[8] = {};
        cipher.decryptBlock(zeros, zeros);
        char last[8];
        EXPECT_EQ(in.readBytes(last, 8), 3);
        EXPECT_EQ(std::string(last, 3), std::string(zeros + 2, 3));
        EXPECT_FALSE(in.seek(1, 2));
        ASSERT_TRUE(in.seek((int64_t(1) << 31) + 5, 0));
        EXPECT_EQ(in.tell(), (int64_t(1) << 31) + 5);
        EXPECT_EQ(in.readBytes(last, 3), 3);
        EXPECT_EQ(std::string(last, 3), std::string(zeros + 5, 3));
    }
    unlink(path);
}

TEST(UT_IBlowfishStream, CopiesFromInputStreamsThroughTheFilter)
{
    const std::string plain = plainText(150001);
    UT_IStream source(plain.data(), static_cast<int64_t>(plain.size()), false);
    UT_BlowfishEncryptFilter filter(theKey, theKeyLength);
    std::ostringstream out;
    EXPECT_TRUE(source.copyToStream(out, plain.size(), &filter));
    EXPECT_FALSE(source.isBinary()) << "the copy gives the mode back";
    const std::string stream = out.str();
    EXPECT_EQ(stream, blowfishStream(plain));

    UT_IStream outer(stream.data(), static_cast<int64_t>(stream.size()), true);
    EXPECT_EQ(outer.readHeaderLength(), 150001);
    ASSERT_TRUE(outer.seek(0));
    UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
    EXPECT_EQ(readAll(in, 65536), plain);

    // A source that ends early: what came is copied, and the copy counts as done.
    UT_IStream shorter(plain.data(), 100, true);
    std::ostringstream part;
    EXPECT_TRUE(shorter.copyToStream(part, 1000, nullptr));
    EXPECT_EQ(part.str(), plain.substr(0, 100));
    // A failed stream or a bad target copies nothing.
    UT_IStream failed(plain.data(), 100, true);
    failed.setFailed();
    std::ostringstream none;
    EXPECT_FALSE(failed.copyToStream(none, 10, nullptr));
    std::ostringstream bad;
    bad.setstate(std::ios_base::badbit);
    UT_IStream good(plain.data(), 100, true);
    EXPECT_FALSE(good.copyToStream(bad, 10, nullptr));
    EXPECT_EQ(good.tell(), 0);
}

// The read plans of ReadBack.h over Blowfish streams from memory, from a file and inflated from
// a zlib stream: the same bytes and the same verdict every way. Cipher text cut inside a block
// delivers every whole block before the cut and then fails; cut on a block bound it ends there.
// A zlib stream that fails fails the Blowfish stream with its error once every whole block
// before the damage is out, wherever the damage lies.
TEST(UT_IBlowfishStream, EveryReadSizeGivesTheSameBytesAndVerdict)
{
    const std::string plain = plainText(200003);
    const std::string stream = blowfishStream(plain);
    const char* const error = "Error while decrypting stream";
    const char* const zlibError = "data error";
    const struct
    {
        const char* name;
        std::string bytes;
        readback::Verdict verdict;
        /// Inflated: the zlib stream fails after this many bytes (-1: it is whole).
        int64_t damagedAfter;
        readback::Verdict inflated;
    } cases[] = {
        {"whole", stream, {plain}, -1, {plain}},
        {"cut inside a block", stream.substr(0, 10 + 150000 + 3), {plain.substr(0, 150000), error},
         -1, {plain.substr(0, 150000), error}},
        {"cut inside the last block", stream.substr(0, stream.size() - 1),
         {plain.substr(0, 200000), error}, -1, {plain.substr(0, 200000), error}},
        {"cut on a block bound", stream.substr(0, 10 + 150000), {plain.substr(0, 150000)}, -1,
         {plain.substr(0, 150000)}},
        {"a damaged header", "\xBE" + stream.substr(1), {""}, -1, {""}},
        // Damage in the zlib stream is the Blowfish stream's failure, not the end of its data.
        {"damaged inside a block", stream, {plain}, 10 + 150000 + 3,
         {plain.substr(0, 150000), zlibError}},
        {"damaged on a block bound", stream, {plain}, 10 + 150000,
         {plain.substr(0, 150000), zlibError}},
        {"damaged inside the header", stream, {plain}, 5, {"", zlibError}},
        {"cut inside a block and damaged there", stream.substr(0, 10 + 150000 + 3),
         {plain.substr(0, 150000), error}, 10 + 150000 + 3, {plain.substr(0, 150000), zlibError}},
    };
    TestFolder folder;
    for (const auto& c : cases)
    {
        const std::string name = std::to_string(&c - cases);
        folder.writeFile(name, c.bytes);
        const std::string path = folder.path(name);
        const std::string zlib = deflated::zlibOf(c.bytes, c.damagedAfter);
        const int64_t whole = static_cast<int64_t>(plain.size());
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IStream outer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), true);
                UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
                read(in);
            },
            c.verdict, whole, true, std::string(c.name) + " from memory");
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IFStream outer(path.c_str());
                UT_IBlowfishStream in(outer, theKey, theKeyLength, true);
                read(in);
            },
            c.verdict, whole, true, std::string(c.name) + " from a file");
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IStream outer(zlib.data(), static_cast<int64_t>(zlib.size()), true);
                UT_IZStream inflating(outer);
                UT_IBlowfishStream in(inflating, theKey, theKeyLength, true);
                read(in);
            },
            c.inflated, whole, true, std::string(c.name) + " inflated");
    }
}

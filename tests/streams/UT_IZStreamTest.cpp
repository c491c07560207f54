// Inflating streams: zlib and gzip data made by gzip and python3's zlib (stored names,
// comments, extra fields and header checks crafted), read back byte for byte in pieces of
// every size from memory and from files; peeks, seeks both ways, corrupt deflate data, bad
// gzip headers, and data cut short, which gives what python3 inflates from the same bytes.
#include "../support/Oracle.h"
#include "../system/TestFolder.h"
#include "ReadBack.h"

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using readback::readAll;
using readback::sameBytes;

/// Lines of numbers, some 180 KB by default: compressible, and several windows long.
std::string sampleText(int lines = 9000)
{
    std::string text;
    uint32_t x = 12345;
    for (int line = 0; line < lines; ++line)
    {
        x = x * 1103515245u + 12345u;
        text += "line " + std::to_string(line) + " value " + std::to_string(x >> 8) + "\n";
    }
    return text;
}

std::string python(const std::string& script, const std::string& input)
{
    const oracle::Result r = oracle::runPython(script, input);
    EXPECT_TRUE(r.exited(0)) << script;
    return r.output;
}

const char* const thePythonZlib =
    "import sys, zlib\n"
    "sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))\n";

/// A gzip file with every optional header field: an extra field longer than 256 bytes, a
/// name, a comment and the header check; zlib checks the result before it is written.
const char* const thePythonCraftedGzip =
    "import sys, zlib, struct\n"
    "data = sys.stdin.buffer.read()\n"
    "head = b'\\x1f\\x8b\\x08' + bytes([2 | 4 | 8 | 16]) + struct.pack('<I', 1700000000) + b'\\x00\\x03'\n"
    "extra = b'AB' + struct.pack('<H', 596) + bytes(range(256)) * 2 + bytes(84)\n"
    "head += struct.pack('<H', len(extra)) + extra + b'name.txt\\x00' + b'a comment\\x00'\n"
    "head += struct.pack('<H', zlib.crc32(head) & 0xffff)\n"
    "c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
    "body = c.compress(data) + c.flush()\n"
    "out = head + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xffffffff)\n"
    "assert zlib.decompress(out, 31) == data\n"
    "sys.stdout.buffer.write(out)\n";

/// Two deflate blocks with a full flush between them after the first argv[2] bytes, the second
/// block's header then made an invalid block type: zlib (argv[1] 0) or gzip (1).
const char* const thePythonCorrupt =
    "import sys, zlib\n"
    "data = sys.stdin.buffer.read()\n"
    "gzip = sys.argv[1] == '1'\n"
    "split = int(sys.argv[2])\n"
    "c = zlib.compressobj(6, zlib.DEFLATED, 31 if gzip else 15)\n"
    "first = c.compress(data[:split]) + c.flush(zlib.Z_FULL_FLUSH)\n"
    "rest = c.compress(data[split:]) + c.flush()\n"
    "sys.stdout.buffer.write(first + b'\\x07' + rest[1:])\n";

/// What zlib inflates from stdin before it runs out: gzip (31) or zlib (15) from argv.
const char* const thePythonInflatePrefix =
    "import sys, zlib\n"
    "d = zlib.decompressobj(int(sys.argv[1]))\n"
    "sys.stdout.buffer.write(d.decompress(sys.stdin.buffer.read()))\n";

std::string pythonWithArgs(const char* script, const std::vector<std::string>& args,
                           const std::string& input)
{
    std::vector<std::string> argv = {oracle::python(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const oracle::Result r = oracle::run(argv, input);
    EXPECT_TRUE(r.exited(0));
    return r.output;
}

std::string pythonWithArg(const char* script, const std::string& arg, const std::string& input)
{
    return pythonWithArgs(script, {arg}, input);
}

/// A stream that inflates bytes held in memory.
struct Inflating
{
    UT_IStream outer;
    std::unique_ptr<UT_IStream> in;

    Inflating(const std::string& bytes, bool gzip, bool binary = true)
        : outer(bytes.data(), static_cast<int64_t>(bytes.size()), binary)
    {
        if (gzip)
            in = std::make_unique<UT_IGZStream>(outer);
        else
            in = std::make_unique<UT_IZStream>(outer);
    }
};

void appendToFile(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}
} // namespace

TEST(UT_IZStream, ToolMadeDataReadsBackInEveryPieceSize)
{
    if (!oracle::have("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    const std::string text = sampleText();
    TestFolder folder;
    folder.writeFile("payload.txt", text);
    ASSERT_TRUE(oracle::run({"gzip", "-k", "-N", folder.path("payload.txt")}).exited(0));
    FILE* named = std::fopen(folder.path("payload.txt.gz").c_str(), "rb");
    ASSERT_NE(named, nullptr);
    std::string withName(text.size(), '\0');
    withName.resize(std::fread(withName.data(), 1, withName.size(), named));
    std::fclose(named);
    ASSERT_GT(withName.size(), 3u);
    ASSERT_TRUE(withName[3] & 8) << "gzip -N stores the name";

    struct Case
    {
        const char* name;
        std::string bytes;
        bool gzip;
    };
    const std::string plain = oracle::run({"gzip", "-c"}, text).output;
    const std::vector<Case> cases = {
        {"gzip -c", plain, true},
        {"gzip -N FILE", withName, true},
        {"crafted gzip header", python(thePythonCraftedGzip, text), true},
        {"zlib.compress", python(thePythonZlib, text), false},
        // Only the first member of a gzip file is read.
        {"two gzip members", plain + oracle::run({"gzip", "-c"}, "second member").output, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_GT(c.bytes.size(), 18u) << c.name;
        for (int64_t piece : {int64_t(1), int64_t(13), int64_t(4096), int64_t(1) << 20})
        {
            Inflating z(c.bytes, c.gzip);
            EXPECT_TRUE(sameBytes(readAll(*z.in, piece), text)) << c.name << ", pieces of " << piece;
            EXPECT_TRUE(z.in->atEnd()) << c.name;
            EXPECT_FALSE(z.in->isFailed()) << c.name;
            EXPECT_EQ(z.in->tell(), static_cast<int64_t>(text.size()));
        }

        // From a file, twice: going back to the start after the end reads everything again.
        const std::string name = "case" + std::to_string(&c - &cases[0]);
        folder.writeFile(name, c.bytes);
        UT_IFStream file(folder.path(name).c_str());
        std::unique_ptr<UT_IStream> in;
        if (c.gzip)
            in = std::make_unique<UT_IGZStream>(file);
        else
            in = std::make_unique<UT_IZStream>(file);
        EXPECT_TRUE(sameBytes(readAll(*in, 100000), text)) << c.name << " from a file";
        EXPECT_TRUE(in->seek(0));
        EXPECT_TRUE(sameBytes(readAll(*in, 777), text)) << c.name << " from a file, again";
    }
}

TEST(UT_IZStream, SubStreamsKeepModeAndLabel)
{
    const std::string text = "first line\r\nsecond\n3 4 5\n";
    const std::string zlibBytes = python(thePythonZlib, text);
    TestFolder folder;
    folder.writeFile("z.bin", std::string("HEAD") + zlibBytes);
    UT_IFStream file(folder.path("z.bin").c_str(), false);
    char head[4];
    ASSERT_EQ(file.readBytes(head, 4), 4);
    std::unique_ptr<UT_IStream> in(file.openZLibSubStream());
    EXPECT_FALSE(in->isBinary());
    EXPECT_STREQ(in->fileName(), folder.path("z.bin").c_str());
    UT_TextBuffer line;
    ASSERT_TRUE(in->readUntilChar(line, '\n'));
    EXPECT_STREQ(line.c_str(), "first line");
    ASSERT_TRUE(in->readUntilChar(line, '\n'));
    EXPECT_STREQ(line.c_str(), "second");
    int32_t values[3];
    EXPECT_EQ(in->read(values, 3), 3);
    EXPECT_EQ(values[2], 5);

    const std::string gz = oracle::run({"gzip", "-c"}, text).output;
    UT_IStream outer(gz.data(), static_cast<int64_t>(gz.size()), true);
    std::unique_ptr<UT_IStream> gin(outer.openGZipSubStream());
    EXPECT_TRUE(gin->isBinary());
    EXPECT_TRUE(sameBytes(readAll(*gin, 5), text));
}

TEST(UT_IZStream, PeekKeepsTheByteForTheNextRead)
{
    const std::string bytes = python(thePythonZlib, std::string("\xC8") + "hello");
    Inflating z(bytes, false);
    UT_IStreamBuf& source = *z.in->streamBuffer();
    EXPECT_EQ(source.peek(), 200);
    EXPECT_EQ(source.peek(), 200);
    EXPECT_EQ(source.tell(), 0);
    char out[3];
    ASSERT_EQ(z.in->readBytes(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "\xC8he");
    EXPECT_EQ(z.in->tell(), 3);
    EXPECT_EQ(readAll(*z.in, 10), "llo");
    EXPECT_EQ(source.peek(), -1);
}

TEST(UT_IZStream, SeeksForwardByInflatingAndBackwardByStartingOver)
{
    const std::string text = sampleText();
    for (bool gzip : {false, true})
    {
        const std::string bytes =
            gzip ? oracle::run({"gzip", "-c"}, text).output : python(thePythonZlib, text);
        Inflating z(bytes, gzip);
        UT_IStream& in = *z.in;
        char out[10];
        const auto at = [&](int64_t pos) { return text.substr(static_cast<size_t>(pos), 10); };

        ASSERT_TRUE(in.seek(150000));
        ASSERT_EQ(in.readBytes(out, 10), 10);
        EXPECT_EQ(std::string(out, 10), at(150000));
        ASSERT_TRUE(in.seek(5)); // behind the window: inflated again from the start
        ASSERT_EQ(in.readBytes(out, 10), 10);
        EXPECT_EQ(std::string(out, 10), at(5));
        EXPECT_EQ(in.tell(), 15);
        ASSERT_TRUE(in.seek(100000, 1));
        ASSERT_EQ(in.readBytes(out, 10), 10);
        EXPECT_EQ(std::string(out, 10), at(100015));

        // Direct seeks of the source, past any window.
        UT_IStreamBuf& source = *in.streamBuffer();
        source.dropWindow();
        EXPECT_TRUE(source.seek(70000, 0));
        EXPECT_EQ(source.tell(), 70000);
        EXPECT_TRUE(source.seek(-69000, 1));
        EXPECT_EQ(source.tell(), 1000);
        EXPECT_FALSE(source.seek(0, 2));
        EXPECT_FALSE(source.seek(0, 7));
        EXPECT_FALSE(source.seek(-1, 0));

        // From the end: refused, the stream fails; the next seek clears it.
        EXPECT_FALSE(in.seek(0, 2));
        EXPECT_TRUE(in.isFailed());
        EXPECT_FALSE(in.seek(static_cast<int64_t>(text.size()) + 1));
        EXPECT_TRUE(in.seek(static_cast<int64_t>(text.size())));
        EXPECT_EQ(in.readBytes(out, 10), 0);
        EXPECT_TRUE(in.atEnd());
        ASSERT_TRUE(in.seek(static_cast<int64_t>(text.size()) - 3));
        EXPECT_FALSE(in.atEnd());
        EXPECT_EQ(readAll(in, 10), text.substr(text.size() - 3));
    }
}

TEST(UT_IZStream, CorruptDeflateDataFailsAfterWhatCameBefore)
{
    const std::string text = sampleText();
    for (bool gzip : {false, true})
    {
        const std::string bytes =
            pythonWithArgs(thePythonCorrupt, {gzip ? "1" : "0", "50000"}, text);
        for (int64_t piece : {int64_t(1), int64_t(4096), int64_t(1) << 20})
        {
            Inflating z(bytes, gzip);
            EXPECT_TRUE(sameBytes(readAll(*z.in, piece), text.substr(0, 50000))) << gzip << " " << piece;
            EXPECT_TRUE(z.in->isFailed());
            EXPECT_STREQ(z.in->streamBuffer()->getErrorText(), "data error");
        }
    }
    // A zlib header that does not check, and a data check that does not match.
    std::string zlibBytes = python(thePythonZlib, text);
    std::string badHeader = zlibBytes;
    badHeader[1] = static_cast<char>(badHeader[1] + 1);
    Inflating h(badHeader, false);
    EXPECT_EQ(readAll(*h.in, 100), "");
    EXPECT_TRUE(h.in->isFailed());
    EXPECT_STREQ(h.in->streamBuffer()->getErrorText(), "data error");
    zlibBytes.back() = static_cast<char>(zlibBytes.back() ^ 1);
    Inflating c(zlibBytes, false);
    EXPECT_TRUE(sameBytes(readAll(*c.in, 100000), text));
    EXPECT_TRUE(c.in->isFailed());
}

// Every input, read every way (ReadBack.h), through every layer a compressed stream comes in:
// the same bytes and the same verdict. Damage fails the stream with zlib's text once every byte
// before it is delivered; data cut short, and a gzip trailer that does not match, end cleanly.
TEST(UT_IZStream, EveryReadSizeGivesTheSameBytesAndVerdict)
{
    if (!oracle::have("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    const std::string text = sampleText(15000); // some 300 KB
    const std::string zl = python(thePythonZlib, text);
    const std::string gz = oracle::run({"gzip", "-c"}, text).output;
    const auto prefix = [](const std::string& bytes, bool gzip)
    { return pythonWithArg(thePythonInflatePrefix, gzip ? "31" : "15", bytes); };
    const auto corrupt = [&](bool gzip)
    { return pythonWithArgs(thePythonCorrupt, {gzip ? "1" : "0", "250000"}, text); };
    const auto flipped = [](std::string bytes, size_t at)
    {
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    std::string method7 = gz;
    method7[2] = 7;

    struct Case
    {
        const char* name;
        bool gzip;
        std::string bytes;
        readback::Verdict verdict;
    };
    const Case cases[] = {
        {"zlib", false, zl, {text}},
        {"zlib with a damaged block", false, corrupt(false),
         {text.substr(0, 250000), "data error"}},
        {"zlib with a bad adler32", false, flipped(zl, zl.size() - 1), {text, "data error"}},
        {"zlib cut short", false, zl.substr(0, zl.size() / 2),
         {prefix(zl.substr(0, zl.size() / 2), false)}},
        {"zlib cut in its adler32", false, zl.substr(0, zl.size() - 2), {text}},
        {"gzip", true, gz, {text}},
        {"gzip with a damaged block", true, corrupt(true), {text.substr(0, 250000), "data error"}},
        {"gzip with a bad header", true, method7, {"", "stream error"}},
        {"gzip with a bad CRC", true, flipped(gz, gz.size() - 6), {text}},
        {"gzip cut short", true, gz.substr(0, gz.size() / 2),
         {prefix(gz.substr(0, gz.size() / 2), true)}},
        {"gzip cut in its trailer", true, gz.substr(0, gz.size() - 4), {text}},
    };
    const auto inflating = [](UT_IStream& outer, bool gzip) -> std::unique_ptr<UT_IStream>
    {
        if (gzip)
            return std::make_unique<UT_IGZStream>(outer);
        return std::make_unique<UT_IZStream>(outer);
    };
    TestFolder folder;
    const int64_t whole = static_cast<int64_t>(text.size());
    for (const Case& c : cases)
    {
        ASSERT_GT(c.verdict.bytes.size() + (c.verdict.error != nullptr), 0u) << c.name;
        const int64_t size = static_cast<int64_t>(c.bytes.size());
        const std::string file = folder.path(std::to_string(&c - cases));
        folder.writeFile(std::to_string(&c - cases), c.bytes);
        const std::string framed = "HEAD" + c.bytes + "TAIL";
        const std::vector<std::pair<const char*, readback::Opener>> layers = {
            {"from memory", [&](const auto& read)
             {
                 UT_IStream outer(c.bytes.data(), size, true);
                 read(*inflating(outer, c.gzip));
             }},
            {"from a file", [&](const auto& read)
             {
                 UT_IFStream outer(file.c_str());
                 read(*inflating(outer, c.gzip));
             }},
            {"as a sub-stream of a range", [&](const auto& read)
             {
                 UT_IStream outer(framed.data(), size + 8, true);
                 std::unique_ptr<UT_IStream> range(outer.openRangeSubStream(4, size));
                 std::unique_ptr<UT_IStream> in(c.gzip ? range->openGZipSubStream()
                                                       : range->openZLibSubStream());
                 read(*in);
             }},
            {"through a range longer than the data", [&](const auto& read)
             {
                 UT_IStream outer(c.bytes.data(), size, true);
                 const std::unique_ptr<UT_IStream> in = inflating(outer, c.gzip);
                 std::unique_ptr<UT_IStream> range(in->openRangeSubStream(0, whole + 100));
                 read(*range);
             }},
        };
        for (const auto& [layer, open] : layers)
            readback::expectAtEveryReadSize(open, c.verdict, whole, true,
                                            std::string(c.name) + " " + layer);
        // A range whose start lies 1000 bytes in: reached by inflating, or failing with the
        // stream's error when the stream fails before it (and then it cannot seek either).
        const bool reached = c.verdict.bytes.size() >= 1000;
        const readback::Verdict fromOffset{reached ? c.verdict.bytes.substr(1000) : "",
                                           c.verdict.error};
        readback::expectAtEveryReadSize(
            [&](const auto& read)
            {
                UT_IStream outer(c.bytes.data(), size, true);
                const std::unique_ptr<UT_IStream> in = inflating(outer, c.gzip);
                std::unique_ptr<UT_IStream> range(in->openRangeSubStream(1000, whole));
                read(*range);
            },
            fromOffset, whole, reached, std::string(c.name) + " through a range from byte 1000");
    }
}

TEST(UT_IZStream, BadGzipHeadersFailTheFirstRead)
{
    const std::string good = oracle::run({"gzip", "-c"}, "some data").output;
    ASSERT_GT(good.size(), 10u);
    const auto with = [&](size_t at, char byte)
    {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    const std::string head = good.substr(0, 3);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"one byte", "\x1F"},
        {"wrong magic", with(1, '\x8C')},
        {"method 7", with(2, 7)},
        {"reserved flag", with(3, 32)},
        {"cut in the fixed fields", good.substr(0, 7)},
        {"name without its end", head + '\x08' + std::string(6, '\0') + "name.tx"},
        {"extra field cut", head + '\x04' + std::string(6, '\0') + "\xE8\x03" + "0123456789"},
        {"header check cut", head + '\x02' + std::string(6, '\0') + "\x01"},
    };
    for (const auto& [name, bytes] : cases)
    {
        Inflating z(bytes, true);
        char out[16];
        EXPECT_EQ(z.in->readBytes(out, sizeof(out)), 0) << name;
        EXPECT_TRUE(z.in->isFailed()) << name;
        EXPECT_STREQ(z.in->streamBuffer()->getErrorText(), "stream error") << name;
        // Nothing to start over with: the failure comes back.
        EXPECT_FALSE(z.in->seek(1)) << name;
        EXPECT_TRUE(z.in->seek(0)) << name;
        EXPECT_EQ(z.in->readBytes(out, sizeof(out)), 0) << name;
        EXPECT_TRUE(z.in->isFailed()) << name;
    }
}

TEST(UT_IZStream, DataCutShortGivesWhatInflatesAndEnds)
{
    const std::string text = sampleText();
    const std::string gz = oracle::run({"gzip", "-c"}, text).output;
    const std::string zl = python(thePythonZlib, text);
    for (const auto& [bytes, gzip] : {std::pair{gz, true}, std::pair{zl, false}})
    {
        // Cuts inside the deflate data, just before the end of it and inside the trailer.
        for (size_t cut : {size_t(30), bytes.size() / 3, bytes.size() / 2, bytes.size() - 9,
                           bytes.size() - 3, bytes.size() - 1})
        {
            const std::string part = bytes.substr(0, cut);
            const std::string expected =
                pythonWithArg(thePythonInflatePrefix, gzip ? "31" : "15", part);
            Inflating z(part, gzip);
            EXPECT_TRUE(sameBytes(readAll(*z.in, 4096), expected)) << gzip << " cut at " << cut;
            EXPECT_FALSE(z.in->isFailed());
            EXPECT_TRUE(z.in->atEnd());
            // A byte at a time: zlib runs out of room with input taken in but not inflated,
            // which still comes out once the input has run out.
            Inflating bytewise(part, gzip);
            UT_IStreamBuf& source = *bytewise.in->streamBuffer();
            std::string got;
            for (char c; source.readDirect(&c, 1) == 1;)
                got += c;
            EXPECT_TRUE(sameBytes(got, expected)) << gzip << " cut at " << cut << ", bytewise";
        }
    }

    // A file still being written: what is there now, and everything once it is whole.
    TestFolder folder;
    const size_t cut = gz.size() / 2;
    folder.writeFile("growing.gz", gz.substr(0, cut));
    UT_IFStream file(folder.path("growing.gz").c_str());
    UT_IGZStream in(file);
    const std::string first = readAll(in, 1000);
    EXPECT_EQ(first, pythonWithArg(thePythonInflatePrefix, "31", gz.substr(0, cut)));
    EXPECT_FALSE(in.isFailed());
    appendToFile(folder.path("growing.gz"), gz.substr(cut));
    ASSERT_TRUE(in.seek(0));
    EXPECT_TRUE(sameBytes(readAll(in, 1000), text));
}

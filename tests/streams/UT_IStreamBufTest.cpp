// The byte sources under the input stream: the common read and skip rules, the memory, range,
// file, line and standard-stream kinds with their windows, seeks, ends and errors, the file
// options and the shared standard-input source.
#include "../system/TestFolder.h"
#include "../support/TimerSignals.h"
#include "TestSource.h"

#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IStreamBufKinds.h>
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <csignal>
#include <pty.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
/// Drops the reference a test holds.
struct Unref
{
    void operator()(UT_IStreamBuf* source) const { source->unbumpRef(); }
};
using SourcePtr = std::unique_ptr<UT_IStreamBuf, Unref>;

std::string digits(size_t n)
{
    std::string s(n, '0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('0' + i % 10);
    return s;
}

std::string readAll(UT_IStreamBuf& source, int64_t piece)
{
    std::string out;
    std::string buffer(static_cast<size_t>(piece), '\0');
    for (int64_t got; (got = source.read(buffer.data(), piece)) > 0;)
        out.append(buffer.data(), static_cast<size_t>(got));
    return out;
}

/// The sizes of the windows a source hands out until it has no more.
std::vector<int64_t> windows(UT_IStreamBuf& source)
{
    std::vector<int64_t> sizes;
    while (source.refillBuffer(false))
        sizes.push_back(source.windowEnd() - source.windowBegin());
    return sizes;
}
} // namespace

TEST(UT_IStreamBuf, GenericReadAndSkip)
{
    const std::string data = digits(200000);
    auto* test = new TestSource(data, 100);
    SourcePtr source(test);

    // Small reads go through windows; one of 64 KiB or more that finds the window empty goes
    // straight to readDirect.
    char buffer[0x10000];
    EXPECT_EQ(source->read(buffer, 150), 150);
    EXPECT_EQ(test->fills, 2);
    EXPECT_EQ(source->read(buffer, 50), 50);
    EXPECT_TRUE(test->directReads.empty());
    EXPECT_EQ(source->read(buffer, 0x10000), 0x10000);
    ASSERT_EQ(test->directReads.size(), 1u);
    EXPECT_EQ(test->directReads[0], 0x10000);
    EXPECT_FALSE(source->hasWindow());
    EXPECT_EQ(std::string(buffer, 10), data.substr(200, 10));

    // skip reads in pieces of at most 1024 and stops at the first short one.
    test->directReads.clear();
    EXPECT_TRUE(source->skip(2500));
    EXPECT_EQ(test->directReads, (std::vector<int64_t>{1024, 1024, 452}));
    EXPECT_TRUE(source->skip(0));
    EXPECT_EQ(source->position(), 200 + 0x10000 + 2500);
    test->directReads.clear();
    EXPECT_FALSE(source->skip(200000));
    EXPECT_EQ(test->directReads.back(), 1024);
    EXPECT_LT(test->directReads.size(), 200u);

    // nextChunk hands out the window in place.
    SourcePtr memory(UT_IStreamBuf::memoryBuffer(data.data(), 10));
    const char *first, *last;
    EXPECT_EQ(memory->nextChunk(first, last, 4), data.data() + 4);
    EXPECT_EQ(first, data.data());
    EXPECT_EQ(last - first, 4);
    memory->nextChunk(first, last, 100);
    EXPECT_EQ(last - first, 6);
    EXPECT_EQ(memory->nextChunk(first, last, 100), nullptr);
    EXPECT_EQ(first, nullptr);
}

TEST(UT_IStreamBuf, ErrorsKeepTheFirst)
{
    SourcePtr source(UT_IStreamBuf::nullBuffer());
    errno = ENOENT;
    source->setErrorText(nullptr);
    errno = EACCES;
    source->setErrorText("later");
    EXPECT_TRUE(source->isFailed());
    EXPECT_EQ(source->errorNumber(), ENOENT);
    EXPECT_STREQ(source->getErrorText(), std::strerror(ENOENT));
    source->clearError();
    source->setErrorText("bad block");
    EXPECT_STREQ(source->getErrorText(), "bad block");
    EXPECT_EQ(source->bytesUsed(false), 10);

    // The null kind: nothing, at its end.
    char c;
    EXPECT_EQ(source->readDirect(&c, 1), 0);
    EXPECT_EQ(source->peek(), -1);
    EXPECT_TRUE(source->atEnd());
    EXPECT_EQ(source->tell(), -1);
    EXPECT_FALSE(source->seek(0, 0));
}

TEST(UT_IStreamBuf, MemoryKind)
{
    const char data[] = "0123456789";
    SourcePtr source(UT_IStreamBuf::memoryBuffer(data, 10));
    EXPECT_TRUE(source->hasWindow());
    EXPECT_EQ(source->windowBytes(), 10);
    EXPECT_EQ(source->position(), 0);
    EXPECT_EQ(source->remainingSize(), 0);

    // The end flag is set only by a read that finds nothing.
    source->dropWindow();
    EXPECT_TRUE(source->seek(10, 0));
    EXPECT_FALSE(source->atEnd());
    char c;
    EXPECT_EQ(source->read(&c, 1), 0);
    EXPECT_TRUE(source->atEnd());
    EXPECT_FALSE(source->isFailed());

    EXPECT_TRUE(source->seek(-4, 2));
    EXPECT_FALSE(source->atEnd());
    EXPECT_EQ(source->peek(), '6');
    EXPECT_EQ(source->remainingSize(), 4);
    EXPECT_EQ(readAll(*source, 3), "6789");

    // Outside the block: an error and the end flag.
    EXPECT_FALSE(source->seek(11, 0));
    EXPECT_TRUE(source->isFailed());
    EXPECT_TRUE(source->atEnd());
    source->clearError();
    EXPECT_FALSE(source->seek(-11, 1));
    EXPECT_FALSE(source->seek(0, 3));

    SourcePtr empty(UT_IStreamBuf::memoryBuffer(nullptr, 5));
    EXPECT_EQ(empty->windowBytes(), 0);
    EXPECT_FALSE(empty->refillBuffer(true));
    EXPECT_TRUE(empty->atEnd());
}

TEST(UT_IStreamBuf, RangeKind)
{
    const std::string data = digits(1000);
    SourcePtr memory(UT_IStreamBuf::memoryBuffer(data.data(), 1000));
    SourcePtr range(UT_IStreamBuf::rangeBuffer(memory.get(), 100, 50));
    EXPECT_EQ(memory->refCount(), 2);
    EXPECT_EQ(range->tell(), 0);
    EXPECT_EQ(range->peek(), '0');
    EXPECT_EQ(range->remainingSize(), 50);

    // The range's windows are pieces of the memory block itself.
    ASSERT_TRUE(range->refillBuffer(false));
    EXPECT_EQ(range->windowBegin(), data.data() + 100);
    EXPECT_EQ(range->windowBytes(), 50);
    EXPECT_EQ(range->windowStart(), 0);
    range->advance(50);
    EXPECT_FALSE(range->refillBuffer(true));
    EXPECT_TRUE(range->atEnd());

    EXPECT_TRUE(range->seek(10, 0));
    EXPECT_FALSE(range->atEnd());
    EXPECT_EQ(readAll(*range, 7), data.substr(110, 40));
    EXPECT_EQ(range->tell(), 50);
    EXPECT_TRUE(range->atEnd());

    // Relative and end seeks; a target before the start fails and empties the range, one past
    // the end reads nothing.
    EXPECT_TRUE(range->seek(-5, 2));
    EXPECT_EQ(readAll(*range, 100), data.substr(145, 5));
    EXPECT_TRUE(range->seek(-20, 1));
    EXPECT_EQ(range->tell(), 30);
    EXPECT_FALSE(range->seek(-31, 1));
    EXPECT_TRUE(range->isFailed());
    range->clearError();
    EXPECT_TRUE(range->seek(60, 0));
    EXPECT_TRUE(range->atEnd());
    char c;
    EXPECT_EQ(range->read(&c, 1), 0);

    // A range whose start cannot be reached reads nothing.
    SourcePtr small(UT_IStreamBuf::memoryBuffer(data.data(), 10));
    SourcePtr unreachable(UT_IStreamBuf::rangeBuffer(small.get(), 20, 5));
    EXPECT_EQ(readAll(*unreachable, 4), "");
    EXPECT_EQ(unreachable->peek(), -1);

    // Over a source that hands out small windows, and that is read on as well.
    SourcePtr windowed(new TestSource(data, 7));
    ASSERT_TRUE(windowed->refillBuffer(false));
    SourcePtr part(UT_IStreamBuf::rangeBuffer(windowed.get(), 3, 30));
    EXPECT_EQ(windows(*part), (std::vector<int64_t>{4, 7, 7, 7, 5}));
    EXPECT_EQ(windowed->position(), 33);
    EXPECT_TRUE(part->seek(0, 0));
    EXPECT_EQ(readAll(*part, 8), data.substr(3, 30));
}

TEST(UT_IStreamBuf, FileKindWindowsAndOptions)
{
    TestFolder folder;
    const std::string data = digits(300000);
    folder.writeFile("data", data);
    const std::string path = folder.path("data");

    const struct
    {
        int64_t setting;
        int64_t window;
    } sizes[] = {{1024, 1024}, {131072, 131072}, {0, 65536}, {-5, 65536}, {65536, 65536}};
    for (const auto& c : sizes)
    {
        UT_Options options;
        options.setInt64("stream_buffer_size", c.setting);
        SourcePtr source(UT_IStreamBuf::fileBuffer(path.c_str(), &options, true));
        ASSERT_TRUE(source->refillBuffer(false)) << c.setting;
        EXPECT_EQ(source->windowBytes(), c.window) << c.setting;
        EXPECT_EQ(source->windowStart(), 0);
        EXPECT_TRUE(source->refillBuffer(false));
        EXPECT_EQ(source->windowStart(), c.window);
        EXPECT_EQ(source->remainingSize(), 300000 - 2 * c.window);
        // A window above 64 KiB lives on the heap and counts.
        const int64_t heap = c.window > 65536 ? c.window : 0;
        SourcePtr plain(UT_IStreamBuf::fileBuffer(path.c_str(), nullptr, true));
        EXPECT_EQ(source->bytesUsed(true) - plain->bytesUsed(true), heap) << c.setting;
    }

    const struct
    {
        const char* cacheMode;
        bool ascii;
        const char* mode;
    } modes[] = {{nullptr, false, "rb"},      {"random", false, "rbR"}, {"sequential", false, "rbS"},
                 {"other", false, "rb"},      {"random", true, "rt"},   {nullptr, true, "rt"}};
    for (const auto& m : modes)
    {
        UT_Options options;
        if (m.cacheMode)
            options.setString("cache_mode", m.cacheMode);
        options.setBool("ascii", m.ascii);
        EXPECT_STREQ(ut_FilePtrStreamBuf::openMode(&options), m.mode);
        SourcePtr source(UT_IStreamBuf::fileBuffer(path.c_str(), &options, true));
        EXPECT_EQ(readAll(*source, 70000).size(), data.size()) << m.mode;
    }
    EXPECT_STREQ(ut_FilePtrStreamBuf::openMode(nullptr), "rb");

    // The file's own buffer: given a size it is a block of ours, counted.
    UT_Options buffered;
    buffered.setInt64("buffer_size", 4096);
    SourcePtr vbuf(UT_IStreamBuf::fileBuffer(path.c_str(), &buffered, true));
    SourcePtr plain(UT_IStreamBuf::fileBuffer(path.c_str(), nullptr, true));
    EXPECT_EQ(vbuf->bytesUsed(false) - plain->bytesUsed(false), 4096);
    EXPECT_EQ(readAll(*vbuf, 1000), data);
}

TEST(UT_IStreamBuf, FileKindEndsAndErrors)
{
    TestFolder folder;
    folder.writeFile("short", "abc");
    const std::string path = folder.path("short");

    // Shorter than its window; then a direct read past the end records an error.
    SourcePtr source(UT_IStreamBuf::fileBuffer(path.c_str(), nullptr, true));
    EXPECT_EQ(source->peek(), 'a');
    EXPECT_EQ(windows(*source), (std::vector<int64_t>{3}));
    EXPECT_FALSE(source->refillBuffer(true));
    EXPECT_TRUE(source->atEnd());
    EXPECT_FALSE(source->isFailed());
    char c;
    EXPECT_EQ(source->readDirect(&c, 1), 0);
    EXPECT_TRUE(source->isFailed());
    // That error only says that the file ran out: a source decoding its bytes takes it as the
    // end of its input, and a range over it hands it on as such.
    EXPECT_TRUE(source->failedAtEnd());
    SourcePtr decoder(UT_IStreamBuf::nullBuffer());
    EXPECT_FALSE(decoder->takeOverErrorOf(*source));
    EXPECT_FALSE(decoder->isFailed());
    decoder->recordErrorOf(*source);
    EXPECT_TRUE(decoder->failedAtEnd());
    decoder->clearError();
    EXPECT_FALSE(decoder->failedAtEnd());

    // Seeking clears the end; the name is made absolute; close closes once.
    source->clearError();
    EXPECT_FALSE(source->failedAtEnd());
    EXPECT_TRUE(source->seek(1, 0));
    EXPECT_FALSE(source->atEnd());
    EXPECT_EQ(source->readDirect(&c, 1), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_FALSE(source->seek(-5, 1));
    UT_TextBuffer name;
    EXPECT_TRUE(source->sourceName(name));
    EXPECT_EQ(std::string(name.c_str()), path);
    EXPECT_GE(source->osFileNumber(), 0);
    EXPECT_TRUE(source->close());
    EXPECT_EQ(source->osFileNumber(), -1);
    EXPECT_TRUE(source->close());
    EXPECT_TRUE(source->atEnd());

    // A file that does not open: errno recorded, nothing read.
    errno = 0;
    SourcePtr missing(UT_IStreamBuf::fileBuffer(folder.path("missing").c_str(), nullptr, true));
    EXPECT_TRUE(missing->isFailed());
    EXPECT_EQ(missing->errorNumber(), ENOENT);
    EXPECT_EQ(missing->readDirect(&c, 1), 0);
    EXPECT_EQ(missing->tell(), -1);
    EXPECT_TRUE(missing->atEnd());
    EXPECT_FALSE(missing->failedAtEnd());

    // A folder opens but does not read: that error is no end of the input, and a source that
    // decodes its bytes takes it over.
    SourcePtr folderSource(UT_IStreamBuf::fileBuffer(folder.root().c_str(), nullptr, true));
    ASSERT_FALSE(folderSource->isFailed());
    EXPECT_EQ(folderSource->readDirect(&c, 1), 0);
    EXPECT_TRUE(folderSource->isFailed());
    EXPECT_EQ(folderSource->errorNumber(), EISDIR);
    EXPECT_FALSE(folderSource->failedAtEnd());
    EXPECT_TRUE(decoder->takeOverErrorOf(*folderSource));
    EXPECT_EQ(decoder->errorNumber(), EISDIR);

    // An open FILE is read and left open; a relative name is made absolute.
    FILE* file = std::fopen(path.c_str(), "rb");
    {
        SourcePtr borrowed(UT_IStreamBuf::fileBuffer(file, true));
        EXPECT_EQ(readAll(*borrowed, 2), "abc");
        EXPECT_EQ(borrowed->remainingSize(), 0);
        EXPECT_EQ(borrowed->osFileNumber(), -1);
    }
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), 'a');
    std::fclose(file);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(folder.root().c_str()), 0);
    SourcePtr relative(UT_IStreamBuf::fileBuffer("short", nullptr, true));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(relative->sourceName(name));
    EXPECT_EQ(std::string(name.c_str()), path);
}

TEST(UT_IStreamBuf, LineKind)
{
    TestFolder folder;
    const std::string longLine(70000, 'x');
    folder.writeFile("lines", "one\n\ntwo three\n" + longLine + "\nlast");
    FILE* file = std::fopen(folder.path("lines").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
        SourcePtr source(new ut_LineStreamBuf(file, true));
        std::vector<std::string> pieces;
        while (source->refillBuffer(true))
            pieces.emplace_back(source->windowBegin(), source->windowEnd());
        ASSERT_EQ(pieces.size(), 6u);
        EXPECT_EQ(pieces[0], "one\n");
        EXPECT_EQ(pieces[1], "\n");
        EXPECT_EQ(pieces[2], "two three\n");
        EXPECT_EQ(pieces[3].size(), 65536u);
        EXPECT_EQ(pieces[4], std::string(70000 - 65536, 'x') + "\n");
        EXPECT_EQ(pieces[5], "last");
        EXPECT_TRUE(source->atEnd());
        EXPECT_FALSE(source->isFailed());

        // A short direct read is an error for this kind.
        EXPECT_TRUE(source->seek(0, 0));
        char buffer[8];
        EXPECT_EQ(source->readDirect(buffer, 4), 4);
        EXPECT_FALSE(source->isFailed());
        EXPECT_TRUE(source->seek(-2, 2));
        EXPECT_EQ(source->readDirect(buffer, 4), 2);
        EXPECT_TRUE(source->isFailed());
    }
    std::fclose(file);
}

TEST(UT_IStreamBuf, FileKindsReadOnThroughSignals)
{
    // A writer that keeps the reader waiting on an empty pipe while signals arrive whose handler
    // lets them end a waiting read (EINTR).
    const std::string text = [] {
        std::string lines;
        for (int i = 0; lines.size() < 300000; ++i)
            lines += "line " + std::to_string(i) + "\n";
        return lines;
    }();
    struct Case
    {
        const char* what;
        bool lineKind;
        int64_t piece; // 0: by windows
    };
    const Case cases[] = {
        {"file windows", false, 0},
        {"file direct reads", false, 100000},
        {"line windows", true, 0},
        {"line direct reads", true, 1000},
    };
    for (const Case& c : cases)
    {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        FILE* file = fdopen(ends[0], "rb");
        ASSERT_NE(file, nullptr);
        std::thread writer([&] {
            // A reader that gave up early closes its end: the write fails instead of raising
            // SIGPIPE, which stays pending on this thread and ends with it.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (size_t at = 0; at < text.size(); at += 4096)
            {
                if (write(ends[1], text.data() + at, std::min<size_t>(4096, text.size() - at)) <= 0)
                    break;
                usleep(200);
            }
            close(ends[1]);
        });
        std::string got;
        bool failed;
        long signals;
        {
            support::TimerSignals timer;
            SourcePtr source(c.lineKind ? static_cast<UT_IStreamBuf*>(new ut_LineStreamBuf(file, c.piece == 0))
                                        : new ut_FileStreamBuf(file, c.piece == 0, nullptr));
            if (c.piece == 0)
                while (source->refillBuffer(true))
                    got.append(source->windowBegin(), source->windowEnd());
            else
                got = readAll(*source, c.piece);
            failed = source->isFailed() && !source->failedAtEnd();
            signals = timer.handled();
        }
        std::fclose(file);
        writer.join();
        EXPECT_GT(signals, 0) << c.what;
        EXPECT_EQ(got.size(), text.size()) << c.what;
        EXPECT_TRUE(got == text) << c.what;
        EXPECT_FALSE(failed) << c.what;
    }
}

TEST(UT_IStreamBuf, TerminalGetsLineSource)
{
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    const char typed[] = "first line\nsecond\n";
    ASSERT_EQ(write(master, typed, sizeof(typed) - 1), ssize_t(sizeof(typed) - 1));
    FILE* terminal = fdopen(slave, "rb");
    ASSERT_NE(terminal, nullptr);
    {
        SourcePtr source(UT_IStreamBuf::fileBuffer(terminal, true));
        ASSERT_TRUE(source->refillBuffer(false));
        EXPECT_EQ(std::string(source->windowBegin(), source->windowEnd()), "first line\n");
        ASSERT_TRUE(source->refillBuffer(false));
        EXPECT_EQ(std::string(source->windowBegin(), source->windowEnd()), "second\n");
    }
    std::fclose(terminal);
    close(master);
}

TEST(UT_IStreamBuf, StandardStreamKind)
{
    // The unread part of a window goes back to the stream.
    std::istringstream in("alpha beta gamma");
    {
        SourcePtr source(UT_IStreamBuf::stdStreamBuffer(in, true));
        UT_TextBuffer word;
        ASSERT_TRUE(source->readWhitespaceWord(word));
        EXPECT_STREQ(word.c_str(), "alpha");
        EXPECT_EQ(source->position(), 5);
    }
    std::string next;
    in >> next;
    EXPECT_EQ(next, "beta");

    // Direct reads, peeks, seeks and the end.
    std::istringstream bytes("0123456789");
    SourcePtr source(UT_IStreamBuf::stdStreamBuffer(bytes, true));
    char buffer[16];
    EXPECT_EQ(source->peek(), '0');
    EXPECT_EQ(source->readDirect(buffer, 4), 4);
    EXPECT_EQ(source->tell(), 4);
    EXPECT_TRUE(source->seek(-2, 2));
    EXPECT_EQ(readAll(*source, 3), "89");
    EXPECT_FALSE(source->refillBuffer(true));
    EXPECT_TRUE(source->atEnd());
    EXPECT_FALSE(source->isFailed());
    EXPECT_TRUE(source->seek(1, 0));
    EXPECT_FALSE(source->atEnd());
    EXPECT_EQ(readAll(*source, 100), "123456789");
    EXPECT_FALSE(source->seek(0, 7));
    EXPECT_TRUE(source->isFailed());

    // A stream that is bad records an error at its next refill.
    std::istringstream broken("x");
    broken.setstate(std::ios::badbit);
    SourcePtr bad(UT_IStreamBuf::stdStreamBuffer(broken, true));
    EXPECT_FALSE(bad->refillBuffer(false));
    EXPECT_TRUE(bad->isFailed());
}

TEST(UT_IStreamBuf, SharedStandardInput)
{
    SourcePtr a(UT_IStreamBuf::stdinBuffer());
    SourcePtr b(UT_IStreamBuf::fileBuffer(stdin, true));
    SourcePtr c(UT_IStreamBuf::stdStreamBuffer(std::cin, true));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), c.get());
    // The process keeps one reference of its own.
    EXPECT_GE(a->refCount(), 4);
}

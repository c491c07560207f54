// Tests of the file output stream and its stdio stream buffer: the open-mode table, positioning,
// closing and its failures, buffering, and the character and block transfers.

#include <UT/UT_FileBuf.h>
#include <UT/UT_FileUtil.h>
#include <UT/UT_OFStream.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using std::ios_base;

/// A private folder for the test's files, removed with them at the end.
class TempDir
{
public:
    // A failed mkdtemp is recorded with EXPECT because the ASSERT macros return from the function,
    // which a constructor does not allow.
    TempDir()
    {
        // This must be a writable array: mkdtemp overwrites the six X characters in place with the
        // name it made.
        char name[] = "/tmp/ut_ofstream_XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        myPath = name;
    }
    // The files go first, since rmdir removes a folder only when it is empty. Results are ignored,
    // so a path that was handed out but never created, or listed twice, does no harm. Streams
    // declared after the TempDir in a test are destroyed, and so closed, before this runs.
    ~TempDir()
    {
        for (const std::string& file : myFiles)
            unlink(file.c_str());
        rmdir(myPath.c_str());
    }
    // Builds the path and notes it for removal, but creates nothing. Tests rely on that to get the
    // name of a missing file.
    std::string file(const char* name)
    {
        myFiles.push_back(myPath + "/" + name);
        return myFiles.back();
    }

private:
    std::string myPath;
    std::vector<std::string> myFiles;
};

// Reads through a separate handle, so it sees the bytes that have reached the file and not those
// waiting in another stream's buffer. A missing file gives an empty string, just as an empty one
// does; use exists to tell them apart.
std::string readAll(const std::string& path)
{
    std::ifstream is(path, std::ios::binary);
    std::stringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

// The local stream closes on return, so the contents are in place before the caller opens the path
// again.
void writeAll(const std::string& path, const std::string& contents)
{
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os << contents;
}

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}
} // namespace

// Each row writes "XY" to a file holding "abcd", which separates the outcomes: "XY" means the file
// was truncated, "XYcd" that writing began at offset 0 of the kept contents, "abcdXY" that it
// began at the end, and "abcd" that the open was refused without touching the file.
TEST(UT_OFStream, OpenModes)
{
    struct Case
    {
        const char* name;
        ios_base::openmode mode;
        // Passed as the constructor's third argument. The bytes are the same for either kind here,
        // so the rows with 0 and 2 check the opening and the write position.
        int binary;
        // Expected both after construction and after close: closing must neither break a good
        // stream nor clear the failure of a refused one.
        bool opens;
        std::string after; // the file's contents after writing "XY" to one that held "abcd"
    };
    const ios_base::openmode noReplace = ios_base::openmode(1 << 12);
    const Case cases[] = {
        {"out", ios_base::out, 1, true, "XY"},
        {"out|trunc", ios_base::out | ios_base::trunc, 1, true, "XY"},
        {"out text", ios_base::out, 0, true, "XY"},
        {"binary bit, text", ios_base::out | ios_base::binary, 0, true, "XY"},
        {"binary 2 is text", ios_base::out, 2, true, "XY"},
        {"app", ios_base::app, 1, true, "abcdXY"},
        {"app text", ios_base::app, 0, true, "abcdXY"},
        {"ate", ios_base::ate, 1, true, "XY"},
        {"in", ios_base::in, 1, true, "XYcd"},
        {"in|ate", ios_base::in | ios_base::ate, 1, true, "abcdXY"},
        {"in|trunc", ios_base::in | ios_base::trunc, 1, true, "XY"},
        {"in|app", ios_base::in | ios_base::app, 1, true, "abcdXY"},
        {"trunc|app", ios_base::trunc | ios_base::app, 1, false, "abcd"},
        {"in|trunc|app", ios_base::in | ios_base::trunc | ios_base::app, 1, false, "abcd"},
        {"unknown bit", ios_base::out | noReplace, 1, false, "abcd"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        const std::string path = dir.file("mode");
        // The rows share one path, so the contents are reset here; otherwise a row would start
        // from what the previous one left.
        writeAll(path, "abcd");
        {
            UT_OFStream os(path.c_str(), c.mode, c.binary);
            EXPECT_EQ(!os.fail(), c.opens) << c.name;
            // On a refused row the stream has already failed, so this inserts nothing.
            os << "XY";
            os.close();
            EXPECT_EQ(!os.fail(), c.opens) << c.name;
        }
        EXPECT_EQ(readAll(path), c.after) << c.name;
    }
}

TEST(UT_OFStream, ModesThatCreateAndThoseThatNeedAFile)
{
    TempDir dir;
    const std::string missing = dir.file("missing");
    {
        // Mode in, although used for writing, needs an existing file: it must fail and not create
        // one.
        UT_OFStream os(missing.c_str(), ios_base::in, 1);
        EXPECT_TRUE(os.fail());
    }
    EXPECT_FALSE(exists(missing));
    {
        // A refused combination must be turned down before anything is created, even though trunc
        // or app might suggest creation.
        UT_OFStream os(missing.c_str(), ios_base::trunc | ios_base::app, 1);
        EXPECT_TRUE(os.fail());
    }
    EXPECT_FALSE(exists(missing));

    const std::string created = dir.file("created");
    {
        UT_OFStream os(created.c_str(), ios_base::app, 0);
        EXPECT_FALSE(os.fail());
        os << "one\n";
    }
    EXPECT_EQ(readAll(created), "one\n");

    // The cast gives both elements the type const char*; a bare nullptr beside a string literal
    // would leave the list without a single element type.
    for (const char* bad : {"", static_cast<const char*>(nullptr)})
    {
        UT_OFStream os(bad, ios_base::out, 1);
        EXPECT_TRUE(os.fail());
    }
}

TEST(UT_OFStream, ConnectionFileIsWrittenByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("connection");
    const std::string banner = "TOVIK_MQ 127.0.0.1 5001 5001 0\n## Message Queue Server Running";
    UT_OFStream os(path.c_str(), ios_base::out | ios_base::trunc, 1);
    os << banner;
    os.close();
    // Checked after the close, because buffered bytes may be written only then.
    EXPECT_FALSE(os.fail());
    EXPECT_EQ(readAll(path), banner);

    // Text mode writes the same bytes here: Linux has no line-end translation.
    const std::string textPath = dir.file("text");
    UT_OFStream text(textPath.c_str(), ios_base::out, 0);
    text << "a\nb\r\n";
    text.close();
    EXPECT_EQ(readAll(textPath), "a\nb\r\n");
}

TEST(UT_OFStream, CloseReportsFailures)
{
    TempDir dir;
    const std::string path = dir.file("close");
    UT_OFStream os(path.c_str(), ios_base::out, 1);
    os << "x";
    os.close();
    EXPECT_TRUE(os.good());
    // No file is held any more, so a second close counts as a failure.
    os.close();
    EXPECT_TRUE(os.fail());

    UT_OFStream failed(dir.file("missing").c_str(), ios_base::in, 1);
    EXPECT_TRUE(failed.fail());
    failed.close();
    EXPECT_TRUE(failed.fail());

    // The full device takes the bytes into the stdio buffer; the close cannot write them.
    UT_OFStream full("/dev/full", ios_base::out, 1);
    // Opening the device succeeds; it is writing that fails, with no space left.
    ASSERT_FALSE(full.fail());
    full << "data";
    full.close();
    EXPECT_TRUE(full.fail());

    // With exceptions enabled for failbit, a failed close throws the standard failure.
    UT_OFStream again("/dev/full", ios_base::out, 1);
    again << "data";
    // Set while the stream is still good: exceptions() itself throws at once if a selected bit is
    // already set.
    again.exceptions(ios_base::failbit);
    EXPECT_THROW(again.close(), ios_base::failure);
}

TEST(UT_OFStream, WriteFailuresSetBadbit)
{
    UT_OFStream os("/dev/full", ios_base::out, 1);
    os.rdbuf()->pubsetbuf(nullptr, 0); // unbuffered: every write reaches the device
    os << "x";
    EXPECT_TRUE(os.bad());
    // Without the clear, the next write would be skipped and the old badbit would satisfy the
    // second check.
    os.clear();
    os.write("abc", 3);
    EXPECT_TRUE(os.bad());
}

TEST(UT_OFStream, TheDestructorClosesTheFile)
{
    TempDir dir;
    const std::string path = dir.file("destructor");
    {
        UT_OFStream os(path.c_str(), ios_base::out, 1);
        os << "kept " << 42;
    }
    EXPECT_EQ(readAll(path), "kept 42");
}

// --- UT_FileBuf ---------------------------------------------------------------------------------

TEST(UT_FileBuf, ReadingPeeksAndConsumes)
{
    TempDir dir;
    const std::string path = dir.file("read");
    writeAll(path, "abcdef");
    UT_FileBuf buffer;
    ASSERT_NE(buffer.open(path.c_str(), ios_base::in, 1), nullptr);
    // underflow peeks: twice the same character; uflow consumes it.
    EXPECT_EQ(buffer.sgetc(), 'a');
    EXPECT_EQ(buffer.sgetc(), 'a');
    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(buffer.sgetc(), 'b');
    char block[3];
    // Only 'a' has been consumed, as sgetc does not advance, so the block starts at 'b'.
    EXPECT_EQ(buffer.sgetn(block, 3), 3);
    EXPECT_EQ(std::string(block, 3), "bcd");
    EXPECT_EQ(buffer.sputbackc('d'), 'd');
    EXPECT_EQ(buffer.sbumpc(), 'd');
    // After 'd' was put back and read again, "ef" remains: asking for 3 yields 2.
    EXPECT_EQ(buffer.sgetn(block, 3), 2);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.close(), &buffer);
}

TEST(UT_FileBuf, Seeking)
{
    TempDir dir;
    const std::string path = dir.file("seek");
    writeAll(path, "0123456789");
    UT_FileBuf buffer;
    ASSERT_NE(buffer.open(path.c_str(), ios_base::in | ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.pubseekoff(4, ios_base::beg), 4);
    EXPECT_EQ(buffer.pubseekoff(0, ios_base::cur), 4);
    EXPECT_EQ(buffer.sgetc(), '4');
    // The peek at '4' left the position at 4, so 2 further is 6.
    EXPECT_EQ(buffer.pubseekoff(2, ios_base::cur), 6);
    EXPECT_EQ(buffer.pubseekoff(-1, ios_base::end), 9);
    // A direction outside the standard three seeks from the current position.
    EXPECT_EQ(buffer.pubseekoff(-3, ios_base::seekdir(7)), 6);
    EXPECT_EQ(buffer.pubseekpos(1), 1);
    EXPECT_EQ(buffer.sgetc(), '1');
    // The failed seek leaves the position at 1, so X, Y and Z below replace the digits 1, 2 and 3.
    EXPECT_EQ(buffer.pubseekoff(-5, ios_base::beg), std::streampos(std::streamoff(-1)));
    EXPECT_EQ(buffer.sputc('X'), 'X');
    EXPECT_EQ(buffer.sputn("YZ", 2), 2);
    buffer.close();
    EXPECT_EQ(readAll(path), "0XYZ456789");
}

TEST(UT_FileBuf, BufferingAndSync)
{
    // stdio takes a buffering change only before the first transfer: each case opens afresh.
    TempDir dir;
    const std::string path = dir.file("sync");
    UT_FileBuf buffer;
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_EQ(buffer.pubsetbuf(nullptr, 0), nullptr);

    // Fully buffered: nothing reaches the file before the flush.
    ASSERT_NE(buffer.open(path.c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.pubsetbuf(nullptr, 64), &buffer);
    buffer.sputn("0123456789", 10);
    // Ten bytes fit in the 64-byte buffer, so the file is still empty.
    EXPECT_EQ(readAll(path), "");
    EXPECT_EQ(buffer.pubsync(), 0);
    EXPECT_EQ(readAll(path), "0123456789");

    // Unbuffered: every character goes straight to the file.
    ASSERT_NE(buffer.open(path.c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.pubsetbuf(nullptr, 0), &buffer);
    buffer.sputc('!');
    EXPECT_EQ(readAll(path), "!");

    // A buffer of the caller's.
    char own[32];
    ASSERT_NE(buffer.open(path.c_str(), ios_base::out, 1), nullptr);
    EXPECT_EQ(buffer.pubsetbuf(own, sizeof(own)), &buffer);
    buffer.sputn("ab", 2);
    // stdio uses the array until the file is closed, so the close must come before own goes out of
    // scope.
    EXPECT_EQ(buffer.close(), &buffer);
    EXPECT_EQ(readAll(path), "ab");
}

// Every operation must report failure by its own convention: eof for single characters, 0 for
// blocks, position -1 for seeks and null for close.
TEST(UT_FileBuf, WithoutAFile)
{
    UT_FileBuf buffer;
    EXPECT_EQ(buffer.close(), nullptr);
    EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.sputn("xy", 2), 0);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    char block[2];
    EXPECT_EQ(buffer.sgetn(block, 2), 0);
    EXPECT_EQ(buffer.sputbackc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.pubseekoff(0, ios_base::cur), std::streampos(std::streamoff(-1)));
    EXPECT_EQ(buffer.pubseekpos(0), std::streampos(std::streamoff(-1)));
}

TEST(UT_FileBuf, ReopeningDropsTheFileHeldBefore)
{
    TempDir dir;
    const std::string first = dir.file("first");
    UT_FileBuf buffer;
    ASSERT_NE(buffer.open(first.c_str(), ios_base::out, 1), nullptr);
    buffer.sputn("first", 5);
    // A mode that fails still closes the old file (its bytes reach it) and holds nothing.
    EXPECT_EQ(buffer.open(first.c_str(), ios_base::trunc | ios_base::app, 1), nullptr);
    // The refused open names the same path, so this also shows that it did not truncate the file.
    EXPECT_EQ(readAll(first), "first");
    EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.close(), nullptr);
}

TEST(UT_FileBuf, AFailedSeekToTheEndKeepsTheFile)
{
    // A pipe cannot seek: the open fails, but the file stays held until close.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Opens the pipe's write end again by path. The read end stays open meanwhile, since opening a
    // pipe for writing waits for a reader.
    const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
    UT_FileBuf buffer;
    EXPECT_EQ(buffer.open(path.c_str(), ios_base::app, 1), nullptr);
    // A non-null result shows that the file was still held after the failed open.
    EXPECT_EQ(buffer.close(), &buffer);
    close(fds[0]);
    close(fds[1]);

    ASSERT_EQ(pipe(fds), 0);
    const std::string other = "/proc/self/fd/" + std::to_string(fds[1]);
    UT_OFStream os(other.c_str(), ios_base::out | ios_base::ate, 1);
    EXPECT_TRUE(os.fail());
    // Closing the held file does not clear the failure left by the constructor.
    os.close();
    EXPECT_TRUE(os.fail());
    close(fds[0]);
    close(fds[1]);
}

TEST(UT_FileUtil, Fopen)
{
    TempDir dir;
    const std::string path = dir.file("fopen");
    // An arbitrary marker: null or empty arguments must be rejected without changing errno, while
    // the missing folder further down must set it.
    errno = 1234;
    EXPECT_EQ(UTfopen(nullptr, "w"), nullptr);
    EXPECT_EQ(UTfopen("", "w"), nullptr);
    EXPECT_EQ(UTfopen(path.c_str(), ""), nullptr);
    EXPECT_EQ(UTfopen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, 1234);
    EXPECT_EQ(UTfopen(dir.file("no/such").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    // The two escaped bytes are one UTF-8 character; the name must reach the file system unchanged
    // for readAll to find the file.
    const std::string utf8 = dir.file("caf\xC3\xA9.txt");
    FILE* file = UTfopen(utf8.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_EQ(readAll(utf8), "x");
}

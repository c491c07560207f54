// Tests of the text buffer: storage and growth, the raw-write lock, appending and printf,
// quoting and escaping, UTF conversions, editing, hand-over to shared strings, and reading.

#include "../support/FedPipe.h"
#include "../support/TimerSignals.h"

#include <UT/UT_FileUtil.h>
#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Takes the length from the buffer rather than from a terminator, so a zero byte inside the text
// is compared like any other and a wrong length shows up as a mismatch.
std::string text(const UT_TextBuffer& buffer)
{
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// Goes through clear and append, which are both ignored while the buffer is locked, so a test has
// to set its text before it takes a lock.
void setText(UT_TextBuffer& buffer, const std::string& value)
{
    buffer.clear();
    buffer.append(value.data(), static_cast<int64_t>(value.size()));
}

// With false, getMemoryUsage counts heap bytes alone: 0 for the inline store, 4000 for a heap
// block of that capacity. Zero therefore tells that the text lies in the object.
bool isInline(const UT_TextBuffer& buffer)
{
    return buffer.getMemoryUsage(false) == 0;
}

/// A file with the given contents, removed at the end of the test.
class TempFile
{
public:
    explicit TempFile(const std::string& contents)
    {
        char name[] = "/tmp/ut_textbuffer_XXXXXX";
        // mkstemp fills in the six X characters in place, so the name has to be a writable array.
        // It also creates and opens the file, which leaves no gap between choosing the name and
        // taking it.
        const int fd = mkstemp(name);
        // The non-fatal checks are needed here: the ASSERT forms return from the function with a
        // value, which a constructor cannot do.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, contents.data(), contents.size()),
                  static_cast<ssize_t>(contents.size()));
        close(fd);
        myPath = name;
    }
    // The path stops working here, so the object must stay in scope until the test has read the
    // file.
    ~TempFile() { unlink(myPath.c_str()); }
    const char* path() const { return myPath.c_str(); }

private:
    std::string myPath;
};
} // namespace

// --- Storage and growth -------------------------------------------------------------------------

TEST(UT_TextBuffer, StartsEmptyInTheInlineStore)
{
    UT_TextBuffer buffer;
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_EQ(buffer.capacity(), 2000);
    EXPECT_STREQ(buffer.c_str(), "");
    EXPECT_TRUE(buffer.isTerminated());
    EXPECT_TRUE(isInline(buffer));
    // With true the object itself is counted as well, and that is the whole sum as long as no heap
    // block exists.
    EXPECT_EQ(buffer.getMemoryUsage(true), static_cast<int64_t>(sizeof(UT_TextBuffer)));
}

// The capacity includes the terminator. 1999 characters and the terminator fill the 2000 bytes
// exactly; one more character needs 2001 and doubles the store to 4000.
TEST(UT_TextBuffer, MovesToTheHeapWhenTheTerminatorNoLongerFits)
{
    UT_TextBuffer buffer;
    const std::string first(1999, 'a');
    buffer.append(first.data(), 1999);
    EXPECT_EQ(buffer.capacity(), 2000);
    EXPECT_TRUE(isInline(buffer));

    buffer.append('b');
    EXPECT_EQ(buffer.capacity(), 4000);
    EXPECT_FALSE(isInline(buffer));
    EXPECT_EQ(buffer.getMemoryUsage(false), 4000);
    EXPECT_EQ(text(buffer), first + "b");

    // Doubling continues from the heap block.
    const std::string more(4000, 'c');
    // 2000 + 4000 characters and the terminator need 6001 bytes, more than the 4000 at hand, so
    // one doubling to 8000 is enough.
    buffer.append(more.data(), 4000);
    EXPECT_EQ(buffer.capacity(), 8000);
    EXPECT_EQ(buffer.length(), 6000);
    EXPECT_TRUE(buffer.isTerminated());
}

// Unlike append, these two calls grow to just the size asked for, without doubling.
TEST(UT_TextBuffer, ExactGrowthForEnsureCapacityAndLockForWrite)
{
    UT_TextBuffer buffer;
    buffer.append("abc", 3);
    // A request below the current capacity changes nothing: 1500 leaves the 2000 as they are.
    buffer.ensureCapacity(1500);
    EXPECT_EQ(buffer.capacity(), 2000);
    buffer.ensureCapacity(2500);
    EXPECT_EQ(buffer.capacity(), 2500);
    EXPECT_EQ(text(buffer), "abc");

    // The capacity becomes offset 3 + 3000 writable bytes + 1 for the terminator = 3004. The
    // returned pointer already includes the offset, so writing starts right behind "abc".
    char* out = buffer.lockForWrite(3, 3000);
    EXPECT_EQ(buffer.capacity(), 3004);
    EXPECT_EQ(out, buffer.c_str() + 3);
    // Four bytes are copied so that the terminator comes along; releaseLock(true) finds the new
    // length from it.
    std::memcpy(out, "def", 4);
    buffer.releaseLock(true);
    EXPECT_EQ(text(buffer), "abcdef");
}

TEST(UT_TextBuffer, WritingInPlaceGrowsByDoubling)
{
    UT_TextBuffer buffer;
    buffer.append("ab", 2);
    // Room that fits leaves the store; the text changes only when the bytes are taken in.
    char* p = buffer.appendRoom(1997);
    EXPECT_EQ(p, buffer.c_str() + 2);
    // 2 + 1997 + 1 for the terminator is exactly 2000, the largest request that still fits.
    EXPECT_EQ(buffer.capacity(), 2000);
    std::memcpy(p, "cd", 2);
    EXPECT_EQ(text(buffer), "ab");
    buffer.appendWritten(p + 2);
    EXPECT_EQ(text(buffer), "abcd");
    EXPECT_TRUE(buffer.isTerminated());
    // One byte more than fits doubles the store, the text moving with it; then 4000, 8000.
    p = buffer.appendRoom(1996);
    // 4 characters + 1996 + 1 make 2001 bytes, one more than the inline store has.
    EXPECT_EQ(buffer.capacity(), 4000);
    EXPECT_EQ(text(buffer), "abcd");
    // The text has moved, so the write has to go through the pointer from the latest appendRoom;
    // the earlier one points into the old store.
    p[0] = 'e';
    // appendWritten takes the position just behind the last byte written, not a count. One byte of
    // the 1996 reserved is used, and the length goes from 4 to 5.
    buffer.appendWritten(p + 1);
    p = buffer.appendRoom(5000);
    // 5 + 5000 + 1 = 5006 bytes exceed 4000, and the next doubling holds them.
    EXPECT_EQ(buffer.capacity(), 8000);
    std::memset(p, 'f', 5000);
    buffer.appendWritten(p + 5000);
    EXPECT_EQ(text(buffer), "abcde" + std::string(5000, 'f'));
    // Nothing written: the text stays, terminated.
    p = buffer.appendRoom(10);
    buffer.appendWritten(p);
    EXPECT_EQ(buffer.length(), 5005);
    EXPECT_TRUE(buffer.isTerminated());
}

TEST(UT_TextBuffer, AppendKeepsNulBytesAndStreamsThemAll)
{
    UT_TextBuffer buffer;
    // The length is passed explicitly because a search for the terminator would stop after the
    // "a".
    buffer.append("a\0b\0c", 5);
    EXPECT_EQ(buffer.length(), 5);
    std::ostringstream os;
    os << buffer;
    EXPECT_EQ(os.str(), std::string("a\0b\0c", 5));
}

TEST(UT_TextBuffer, AppendAndInsertTakeTheirOwnText)
{
    // The source lies in the buffer and growing moves it.
    UT_TextBuffer buffer;
    const std::string half(1500, 'x');
    buffer.append(half.data(), 1500);
    // 3000 characters and the terminator do not fit in 2000 bytes, so the store is replaced while
    // the source pointer still refers to the old one. The bytes have to be copied before that
    // store is given up.
    buffer.append(buffer.c_str(), buffer.length());
    EXPECT_EQ(text(buffer), half + half);

    setText(buffer, "abcdef");
    // The source "def" lies in the tail that the insertion shifts by three. Shifting first and
    // then reading from the old address would find "dec" and give "abdeccdef"; the right result is
    // "ab" + "def" + "cdef".
    buffer.insert(2, buffer.c_str() + 3, 3);
    EXPECT_EQ(text(buffer), "abdefcdef");
}

TEST(UT_TextBuffer, Insert)
{
    struct Case
    {
        int64_t pos;
        const char* bytes;
        int64_t n;
        const char* expected;
    };
    // A position behind the end is taken as the end, so 9 appends to "abc". A negative position, a
    // null source or a count of zero leaves the text alone, and zero bytes in the source are
    // inserted like others.
    const Case cases[] = {
        {0, "xy", 2, "xyabc"},  {1, "xy", 2, "axybc"},     {3, "xy", 2, "abcxy"},
        {9, "xy", 2, "abcxy"},  {-1, "xy", 2, "abc"},      {1, nullptr, 2, "abc"},
        {1, "xy", 0, "abc"},    {1, "x\0y", 3, "ax\0ybc"},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        setText(buffer, "abc");
        buffer.insert(c.pos, c.bytes, c.n);
        // strlen would see just the "ax" of "ax\0ybc". The count 3 marks that one case, whose
        // result is 3 + 3 = 6 bytes long.
        const size_t expectedLength = c.n == 3 ? 6 : std::strlen(c.expected);
        EXPECT_EQ(text(buffer), std::string(c.expected, expectedLength)) << c.pos;
        EXPECT_TRUE(buffer.isTerminated());
    }
}

// --- Lock protocol ------------------------------------------------------------------------------

TEST(UT_TextBuffer, OperationsIgnoredWhileLocked)
{
    const std::u16string utf16 = u"xyz";
    // The file exists and can be read, so a false result from readFile below comes from the lock
    // and not from a missing file.
    TempFile file("file contents");
    // What is returned under a lock differs by method, so those lambdas check it themselves:
    // appendPrintf still reports the 5 characters of 12345, appendFormatted reports 0, readFile
    // fails, and stripLeadingWhitespace answers true although the blanks stay.
    const std::vector<std::pair<const char*, std::function<void(UT_TextBuffer&)>>> operations = {
        {"append", [](UT_TextBuffer& b) { b.append("zz", 2); }},
        {"append char", [](UT_TextBuffer& b) { b.append('z'); }},
        {"insert", [](UT_TextBuffer& b) { b.insert(0, "zz", 2); }},
        {"appendQuoted", [](UT_TextBuffer& b) { b.appendQuoted("a b", false); }},
        {"appendEscaped", [](UT_TextBuffer& b) { b.appendEscaped("a\tb", false); }},
        {"appendMemorySize", [](UT_TextBuffer& b) { b.appendMemorySize(1024); }},
        {"appendFirstWord", [](UT_TextBuffer& b) { b.appendFirstWord(" word "); }},
        {"setIndentation", [](UT_TextBuffer& b) { b.setIndentation(9, 8); }},
        {"removeRange", [](UT_TextBuffer& b) { b.removeRange(0, 2); }},
        {"clear", [](UT_TextBuffer& b) { b.clear(); }},
        {"convertUTF8ToUTF16", [](UT_TextBuffer& b) { b.convertUTF8ToUTF16("q"); }},
        {"convertUTF16ToUTF8", [&](UT_TextBuffer& b) { b.convertUTF16ToUTF8(utf16.c_str()); }},
        {"appendFormatted",
         [](UT_TextBuffer& b) { EXPECT_EQ(b.appendFormatted("{}", 12345), 0); }},
        {"appendPrintf", [](UT_TextBuffer& b) { EXPECT_EQ(b.appendPrintf("%d", 12345), 5); }},
        {"readFile", [&](UT_TextBuffer& b) { EXPECT_FALSE(b.readFile(file.path())); }},
        {"stripLeadingWhitespace",
         [](UT_TextBuffer& b) { EXPECT_TRUE(b.stripLeadingWhitespace()); }},
    };
    for (const auto& [name, operation] : operations)
    {
        UT_TextBuffer buffer;
        // The two leading blanks matter: without them stripLeadingWhitespace would have nothing to
        // remove, and its entry would prove nothing.
        setText(buffer, "  abcdefgh");
        buffer.lockForWrite(0, 10);
        operation(buffer);
        EXPECT_EQ(text(buffer), "  abcdefgh") << name;
        // The length is kept rather than recounted, as nothing was written through the lock.
        buffer.releaseLock(false);
        EXPECT_FALSE(buffer.isLocked());
    }
}

// Locks nest. An inner release just takes one level off and its length is dropped; the length
// given with the last release is the one that counts.
TEST(UT_TextBuffer, OnlyTheOutermostReleaseSetsTheLength)
{
    UT_TextBuffer buffer;
    setText(buffer, "0123456789");
    // 20 bytes fit in the inline store, so neither lock moves the text and both calls return the
    // same address.
    char* outer = buffer.lockForWrite(0, 20);
    char* inner = buffer.lockForWrite(0, 20);
    EXPECT_EQ(outer, inner);
    std::memcpy(inner, "abcdefgh", 8);
    // The 3 has no effect, since the outer lock is still held: the length stays at the 10 from
    // before the locks.
    buffer.releaseLockWithLength(3);
    EXPECT_TRUE(buffer.isLocked());
    EXPECT_EQ(buffer.length(), 10);
    // The last level goes, so the length becomes 5. Eight bytes were written, and the terminator
    // now cuts them after "abcde".
    buffer.releaseLockWithLength(5);
    EXPECT_FALSE(buffer.isLocked());
    EXPECT_EQ(buffer.length(), 5);
    EXPECT_EQ(text(buffer), "abcde");
    EXPECT_TRUE(buffer.isTerminated());
}

TEST(UT_TextBuffer, ReleaseLockRecountsFromTheWrittenTerminator)
{
    UT_TextBuffer buffer;
    char* out = buffer.lockForWrite(0, 10);
    std::memcpy(out, "abc", 4);
    buffer.releaseLock(true);
    EXPECT_EQ(buffer.length(), 3);

    // Without recounting the length stays as it was.
    out = buffer.lockForWrite(0, 10);
    std::memcpy(out, "xy", 3);
    // The bytes now read "xy" and a terminator, yet the length stays 3. A caller that passes false
    // must not have changed how long the text is.
    buffer.releaseLock(false);
    EXPECT_EQ(buffer.length(), 3);
}

// --- printf -------------------------------------------------------------------------------------

TEST(UT_TextBuffer, PrintfReplacesTheText)
{
    UT_TextBuffer buffer;
    buffer.append("old", 3);
    // The result is the number of characters produced, 4 for "x=42", and the earlier "old" is
    // gone.
    EXPECT_EQ(buffer.printf("%s=%d", "x", 42), 4);
    EXPECT_EQ(text(buffer), "x=42");
    EXPECT_EQ(buffer.capacity(), 2000);
}

TEST(UT_TextBuffer, PrintfRetriesWithAFreshArgumentListUntilItFits)
{
    // Every retry reads all arguments again: a reused argument list would hand the second
    // attempt garbage for the strings.
    const std::string big(5000, 'x');
    const std::string medium(1000, 'y');
    UT_TextBuffer buffer;
    // Strings, an integer and a double are mixed so that a retry reading the arguments from the
    // wrong place would give a visibly different text or length.
    const int n = buffer.printf("%s|%d|%s|%s|%.3f|%s", big.c_str(), 42, medium.c_str(), "a",
                                2.5, big.c_str());
    // The length is 5000 + 4 + 1000 + 9 + 5000 = 11013, which takes three doublings of the room:
    // 1984, 3968, 7936, 15872.
    const std::string expected = big + "|42|" + medium + "|a|2.500|" + big;
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(text(buffer), expected);
    // The room 2000 - 16 = 1984 doubles to 15872, past the 11013 characters; the capacity
    // doubles past the room.
    EXPECT_EQ(buffer.capacity(), 16000);
}

TEST(UT_TextBuffer, PrintfJustBelowAndAtTheRoom)
{
    // room = capacity - 16: a text of room - 1 characters fits, room characters do not.
    for (const int length : {1983, 1984})
    {
        UT_TextBuffer buffer;
        const std::string text_(static_cast<size_t>(length), 'q');
        EXPECT_EQ(buffer.printf("%s", text_.c_str()), length);
        EXPECT_EQ(text(buffer), text_);
        // 1984 characters and their terminator would fit in 2000 bytes, but the printer is offered
        // just 1984 bytes including the terminator. The attempt falls one short and the store
        // doubles to 4000.
        EXPECT_EQ(buffer.capacity(), length == 1983 ? 2000 : 4000);
    }
}

TEST(UT_TextBuffer, PrintfErrorKeepsWhatWasProduced)
{
    // A wide character without a multi-byte form fails the printer (not for lack of room).
    UT_TextBuffer buffer;
    // 0xD800 is half of a surrogate pair and no character by itself. How much of "ab" survives the
    // failure is left open here; what counts is that the returned number agrees with the length
    // and that no endless retry follows.
    const int n = buffer.printf("ab%lc", static_cast<wint_t>(0xD800));
    EXPECT_EQ(n, buffer.length());
    EXPECT_TRUE(buffer.isTerminated());
}

TEST(UT_TextBuffer, AppendPrintf)
{
    UT_TextBuffer buffer;
    buffer.append("x:", 2);
    const std::string big(3000, 'z');
    // The result counts the appended part alone: 3000 + 1 characters, without the two of "x:" that
    // were there before.
    EXPECT_EQ(buffer.appendPrintf("%s%d", big.c_str(), 7), 3001);
    EXPECT_EQ(text(buffer), "x:" + big + "7");
}

// --- Setting and small appends ------------------------------------------------------------------

TEST(UT_TextBuffer, SetFromIntegers)
{
    UT_TextBuffer buffer;
    buffer.append("junk", 4);
    buffer.setFromInt(0);
    EXPECT_EQ(text(buffer), "0");
    buffer.setFromInt(-42);
    EXPECT_EQ(text(buffer), "-42");
    // The magnitude 9223372036854775808 does not fit in int64_t, so a conversion that merely
    // negates the value would overflow here.
    buffer.setFromInt(INT64_MIN);
    EXPECT_EQ(text(buffer), "-9223372036854775808");
    buffer.setFromUInt(UINT64_MAX);
    EXPECT_EQ(text(buffer), "18446744073709551615");
    // A lock left behind by a conversion would make later edits be ignored without a word.
    EXPECT_FALSE(buffer.isLocked());
}

TEST(UT_TextBuffer, SetIndentation)
{
    struct Case
    {
        int64_t columns, tabWidth;
        const char* expected;
    };
    // The indentation has columns / tabWidth tabs and the remainder in blanks: 10 at width 8 gives
    // one tab and two blanks. Width 0 cannot be divided by and gives one tab per column, the same
    // as width 1. The old text is replaced.
    const Case cases[] = {
        {10, 8, "\t  "}, {3, 0, "\t\t\t"}, {3, 1, "\t\t\t"}, {16, 8, "\t\t"},
        {7, 8, "       "}, {0, 8, ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.append("old", 3);
        buffer.setIndentation(c.columns, c.tabWidth);
        EXPECT_EQ(text(buffer), c.expected) << c.columns << "/" << c.tabWidth;
    }
}

TEST(UT_TextBuffer, AppendFirstWord)
{
    // Leading blanks and tabs are skipped and the word ends at the next blank. Blank, empty and
    // null inputs append nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"  \tword rest", "word"}, {"word", "word"}, {"   ", ""}, {"", ""}, {nullptr, ""},
    };
    for (const auto& [input, expected] : cases)
    {
        UT_TextBuffer buffer;
        buffer.appendFirstWord(input);
        EXPECT_EQ(text(buffer), expected) << (input ? input : "(null)");
    }
}

TEST(UT_TextBuffer, MemorySizeText)
{
    struct Case
    {
        int64_t bytes;
        int width;
        const char* expected;
    };
    // The unit is chosen before rounding: 0xFFFFF is one byte short of a megabyte, so it stays in
    // KB and rounds up to 1024.00. KB is the smallest unit (100 / 1024 gives 0.10), and the sign
    // is dropped. INT64_MIN has the magnitude 2^63, and 2^63 / 2^50 = 8192 PB. A width of 8 pads
    // the number alone, not the unit.
    const Case cases[] = {
        {1572864, 0, "1.50 MB"},
        {0xFFFFF, 0, "1024.00 KB"},
        {0x100000, 0, "1.00 MB"},
        {100, 0, "0.10 KB"},
        {1536, 0, "1.50 KB"},
        {-1536, 0, "1.50 KB"},
        {(int64_t(1) << 40) - 1, 0, "1024.00 GB"},
        {int64_t(1) << 40, 0, "1.00 TB"},
        {int64_t(1) << 50, 0, "1.00 PB"},
        {INT64_MIN, 0, "8192.00 PB"},
        {1536, 8, "    1.50 KB"},
        {1536, -1, "1.50 KB"},
    };
    for (const Case& c : cases)
    {
        // The function is not told how large the array is, so the caller has to leave room for the
        // padded number, the unit and the terminator.
        char out[32];
        UTmemorySizeText(out, c.bytes, c.width);
        EXPECT_STREQ(out, c.expected) << c.bytes;
    }
    UT_TextBuffer buffer;
    buffer.append("size ", 5);
    buffer.appendMemorySize(1572864);
    EXPECT_EQ(text(buffer), "size 1.50 MB");
}

// --- Quoting and escaping -----------------------------------------------------------------------

TEST(UT_TextBuffer, AppendQuoted)
{
    struct Case
    {
        const char* input;
        bool force;
        const char* expected;
    };
    // Quotes are put around the text when they are forced, when it is empty or null, or when it
    // holds a blank, tab or vertical tab; a carriage return does not call for them. Inner quotes
    // and backslashes get a backslash without causing outer quotes, so a"b becomes a\"b.
    const Case cases[] = {
        {"a b", false, "\"a b\""},          {"a\"b", false, "a\\\"b"},
        {"x", true, "\"x\""},                {"plain", false, "plain"},
        {"back\\slash", false, "back\\\\slash"}, {"a\rb", false, "a\rb"},
        {"a\tb", false, "\"a\tb\""},         {"a\vb", false, "\"a\vb\""},
        {"", false, "\"\""},                 {nullptr, false, "\"\""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.appendQuoted(c.input, c.force);
        EXPECT_EQ(text(buffer), c.expected) << (c.input ? c.input : "(null)");
    }
}

TEST(UT_TextBuffer, AppendEscaped)
{
    struct Case
    {
        std::string input;
        bool force;
        std::string expected;
    };
    // Zero, tab, newline and carriage return have short escapes, and other bytes outside printable
    // ASCII become \x with two lowercase hex digits. The inputs that hold a zero byte need their
    // length given, or the string would end there.
    const Case cases[] = {
        {std::string("a\tb\x7f\"", 5), false, "\"a\\tb\\x7f\\\"\""},
        {"abc", false, "abc"},
        {"abc", true, "\"abc\""},
        {"", false, "\"\""},
        {"a b", false, "\"a b\""},
        {std::string("\0\n\r\\", 4), false, "\"\\0\\n\\r\\\\\""},
        {"\x1b\xff\x80", false, "\"\\x1b\\xff\\x80\""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.appendEscaped(c.input.data(), static_cast<int64_t>(c.input.size()), c.force);
        EXPECT_EQ(text(buffer), c.expected) << c.expected;
    }
    UT_TextBuffer buffer;
    // This overload takes no length. A null pointer is treated as an empty text, which is written
    // as a pair of quotes.
    buffer.appendEscaped(nullptr, false);
    EXPECT_EQ(text(buffer), "\"\"");
}

// Decodes the result by hand instead of comparing it with a table, which shows that no two bytes
// share an escape and that nothing is lost.
TEST(UT_TextBuffer, EscapedTextOfEveryByteDecodesBack)
{
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    UT_TextBuffer buffer;
    buffer.appendEscaped(all.data(), 256, false);
    const std::string escaped = text(buffer);
    // These checks are fatal because the loop below skips the first and last character on the
    // assumption that they are the quotes.
    ASSERT_EQ(escaped.front(), '"');
    ASSERT_EQ(escaped.back(), '"');

    std::string decoded;
    for (size_t i = 1; i + 1 < escaped.size(); ++i)
    {
        const char c = escaped[i];
        // The output has to be printable ASCII throughout. Where char is signed, bytes from 0x80
        // up are negative and fail the lower bound.
        ASSERT_TRUE(c >= 32 && c <= 126) << i;
        if (c != '\\')
        {
            decoded += c;
            continue;
        }
        // Steps onto the character behind the backslash, so an escaped backslash is consumed whole
        // and does not begin another escape.
        const char e = escaped[++i];
        switch (e)
        {
        case '0': decoded += '\0'; break;
        case 't': decoded += '\t'; break;
        case 'n': decoded += '\n'; break;
        case 'r': decoded += '\r'; break;
        case '"': decoded += '"'; break;
        case '\\': decoded += '\\'; break;
        case 'x':
        {
            const std::string hex = escaped.substr(i + 1, 2);
            ASSERT_EQ(hex.size(), 2u);
            EXPECT_TRUE(std::islower(hex[0]) || std::isdigit(hex[0])) << hex;
            EXPECT_TRUE(std::islower(hex[1]) || std::isdigit(hex[1])) << hex;
            decoded += static_cast<char>(std::stoi(hex, nullptr, 16));
            // Moves to the second hex digit; the loop's own increment then goes on to the next
            // character.
            i += 2;
            break;
        }
        default: FAIL() << "unknown escape " << e;
        }
    }
    EXPECT_EQ(decoded, all);
}

// --- UTF conversions ----------------------------------------------------------------------------

TEST(UT_TextBuffer, ConvertUTF8ToUTF16)
{
    struct Case
    {
        const char* input;
        std::vector<char16_t> units; // the zero unit included
    };
    // Sequences that are complete but encode a forbidden value give U+FFFD and the conversion goes
    // on; broken sequences end it. For the pair in the first case, 0x1F600 - 0x10000 = 0xF600,
    // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    const Case cases[] = {
        {"A\xF0\x9F\x98\x80", {0x0041, 0xD83D, 0xDE00, 0}},
        {"\xC0\x80", {0xFFFD, 0}},                 // overlong
        {"ab\x80", {'a', 'b', 0}},                 // a lone continuation byte stops
        {"a\xC3", {'a', 0}},                       // missing continuation
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9, 0}},
        {"\xED\xA0\x80x", {0xFFFD, 'x', 0}},       // an encoded surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0}},         // above U+10FFFF
        {"\xE2\x82\xAC", {0x20AC, 0}},
        {"\xF8\x88\x80\x80\x80z", {0}},            // a five-byte lead stops at once
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.convertUTF8ToUTF16(c.input);
        // The buffer's length is in bytes and counts the closing zero unit: four units give 8.
        ASSERT_EQ(buffer.length(), static_cast<int64_t>(2 * c.units.size())) << c.input;
        std::vector<char16_t> units(c.units.size());
        // Copied bytewise, since the buffer's storage is made of char and should not be read
        // through a char16_t pointer.
        std::memcpy(units.data(), buffer.c_str(), 2 * units.size());
        EXPECT_EQ(units, c.units) << c.input;
        EXPECT_TRUE(buffer.isTerminated());
    }
    for (const char* empty : {"", static_cast<const char*>(nullptr)})
    {
        UT_TextBuffer buffer;
        buffer.append("xyz", 3);
        buffer.convertUTF8ToUTF16(empty);
        // Empty and null input leave the length at 0, not at the 2 bytes of a zero unit. Both
        // bytes are still zero, so the storage can be read as an empty UTF-16 string.
        EXPECT_EQ(buffer.length(), 0);
        EXPECT_EQ(buffer.c_str()[0], 0);
        EXPECT_EQ(buffer.c_str()[1], 0);
    }
}

TEST(UT_TextBuffer, ConvertUTF8ToUTF16GrowsOnce)
{
    std::string input;
    for (int i = 0; i < 1500; ++i)
        input += "\xC3\xA9";
    UT_TextBuffer buffer;
    buffer.convertUTF8ToUTF16(input.c_str());
    // 1500 characters and the zero unit make 1501 units of two bytes, 3002 in all. That needs a
    // single doubling from 2000.
    EXPECT_EQ(buffer.length(), 3002);
    EXPECT_EQ(buffer.capacity(), 4000);
    char16_t last;
    // The last character is unit 1499, at byte 2998; the zero unit follows at 3000.
    std::memcpy(&last, buffer.c_str() + 2998, 2);
    EXPECT_EQ(last, 0xE9);
}

TEST(UT_TextBuffer, ConvertUTF16ToUTF8)
{
    struct Case
    {
        std::u16string input;
        std::string expected;
    };
    // A leading 0xFEFF is dropped. A leading 0xFFFE means that the units are byte-swapped, so
    // 0x4100 is read as 0x0041, an "A". A surrogate without its partner becomes U+FFFD, and the
    // unit behind it is still converted.
    const Case cases[] = {
        {{0xFFFE, 0x4100}, "A"},
        {{0xFEFF, 0x0041}, "A"},
        {{0xDC00}, "\xEF\xBF\xBD"},
        {{0xD83D, 0xDE00, 'x'}, "\xF0\x9F\x98\x80x"},
        {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},
        {{0xD83D}, "\xEF\xBF\xBD"},
        {{'a', 0xE9, 0x20AC}, "a\xC3\xA9\xE2\x82\xAC"},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.append("old", 3);
        buffer.convertUTF16ToUTF8(c.input.c_str());
        EXPECT_EQ(text(buffer), c.expected) << c.expected;
    }
    UT_TextBuffer buffer;
    buffer.append("old", 3);
    buffer.convertUTF16ToUTF8(nullptr);
    EXPECT_EQ(text(buffer), "");
}

TEST(UT_TextBuffer, UTFRoundTrip)
{
    // The characters take one, two, three and four bytes in UTF-8, so each encoded length makes
    // the trip in both directions.
    const char* input = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end";
    UT_TextBuffer utf16;
    utf16.convertUTF8ToUTF16(input);
    // The count includes the zero unit, so the string ends with an extra zero. That does no harm,
    // because the way back reads up to the first zero.
    std::u16string units(static_cast<size_t>(utf16.length() / 2), 0);
    std::memcpy(units.data(), utf16.c_str(), static_cast<size_t>(utf16.length()));
    UT_TextBuffer utf8;
    utf8.convertUTF16ToUTF8(units.c_str());
    EXPECT_EQ(text(utf8), input);
}

// --- Editing and searching ----------------------------------------------------------------------

TEST(UT_TextBuffer, ReplaceText)
{
    struct Case
    {
        const char* input;
        const char* search;
        const char* replacement;
        int maxCount;
        const char* expected;
        int replaced;
    };
    // Matches are taken from left to right without overlap, so "aaaa" holds two of "aa". A limit
    // of zero or less means no limit, and a limit of 1 leaves the rest as it was: "b" + "aa". An
    // empty search text matches nothing.
    const Case cases[] = {
        {"aaaa", "aa", "b", 0, "bb", 2},       {"aaaa", "aa", "b", 1, "baa", 1},
        {"abc", "aa", "b", 0, "abc", 0},       {"aaaa", "aa", "b", -1, "bb", 2},
        {"a.b.c", ".", "::", 0, "a::b::c", 2}, {"xyz", "xyz", "", 0, "", 1},
        {"abc", "", "x", 0, "abc", 0},         {"", "a", "x", 0, "", 0},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        setText(buffer, c.input);
        EXPECT_EQ(buffer.replaceText(c.search, c.replacement, c.maxCount), c.replaced);
        EXPECT_EQ(text(buffer), c.expected) << c.input << " " << c.search;
        EXPECT_TRUE(buffer.isTerminated());
    }
    UT_TextBuffer buffer;
    setText(buffer, "abc");
    EXPECT_EQ(buffer.replaceText(nullptr, "x", 0), 0);
    EXPECT_EQ(buffer.replaceText("a", nullptr, 0), 0);
    EXPECT_EQ(text(buffer), "abc");
}

TEST(UT_TextBuffer, ReplaceTextAcrossTheStores)
{
    // Inline text that grows into a heap block, and heap text that shrinks into the inline
    // store: the swap hands blocks over and copies inline texts.
    UT_TextBuffer buffer;
    setText(buffer, std::string(100, 'a'));
    const std::string wide(100, 'B');
    // Each of the 100 single characters becomes 100, and 10000 no longer fit in the inline store.
    EXPECT_EQ(buffer.replaceText("a", wide.c_str(), 0), 100);
    EXPECT_EQ(buffer.length(), 10000);
    EXPECT_FALSE(isInline(buffer));
    EXPECT_EQ(buffer.replaceText(wide.c_str(), "c", 0), 100);
    EXPECT_EQ(text(buffer), std::string(100, 'c'));
    EXPECT_TRUE(isInline(buffer));
    EXPECT_EQ(buffer.capacity(), 2000);
    // An append after the swap shows that pointer, length and capacity belong to the same store
    // again.
    buffer.append("d", 1);
    EXPECT_EQ(text(buffer), std::string(100, 'c') + "d");
}

TEST(UT_TextBuffer, CountOccurrences)
{
    UT_TextBuffer buffer;
    setText(buffer, "aaaa");
    // Matches may overlap here, unlike in replaceText: "aa" begins at 0, 1 and 2 of "aaaa", which
    // counts as 3.
    EXPECT_EQ(buffer.countOccurrences("aa"), 3);
    EXPECT_EQ(buffer.countOccurrences("a"), 4);
    EXPECT_EQ(buffer.countOccurrences("b"), 0);
    EXPECT_EQ(buffer.countOccurrences(""), 0);
    EXPECT_EQ(buffer.countOccurrences(nullptr), 0);
    buffer.clear();
    EXPECT_EQ(buffer.countOccurrences("a"), 0);
}

TEST(UT_TextBuffer, RemoveRange)
{
    struct Case
    {
        int64_t start, count;
        const char* expected;
    };
    // The range is clipped to the text after its end is worked out. {-2, 5} covers -2 to 2, of
    // which 0 to 2 exist, so "def" remains; {-6, 5} ends before the text and removes nothing. A
    // count that runs past the end stops there.
    const Case cases[] = {
        {-2, 5, "def"}, {4, 10, "abcd"}, {1, 2, "adef"}, {6, 1, "abcdef"},
        {0, 0, "abcdef"}, {-6, 5, "abcdef"}, {0, 6, ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        setText(buffer, "abcdef");
        buffer.removeRange(c.start, c.count);
        EXPECT_EQ(text(buffer), c.expected) << c.start << "," << c.count;
        EXPECT_TRUE(buffer.isTerminated());
    }
}

TEST(UT_TextBuffer, CutAtUnquotedChar)
{
    struct Case
    {
        const char* input;
        char c;
        bool found;
        const char* expected;
    };
    // The character counts when it is outside both kinds of quotes and has no backslash before it;
    // the cut takes it and what follows but keeps the blank in front. A quote of the other kind is
    // plain text inside quotes, and an escaped quote does not close them. In 'it''s # x' the
    // quotes close and reopen at once, so that mark stays quoted.
    const Case cases[] = {
        {"a \"x#y\" b # c", '#', true, "a \"x#y\" b "},
        {"a \\# b", '#', false, "a \\# b"},
        {"a 'it''s # x' #", '#', true, "a 'it''s # x' "},
        {"a \"it's\" # x", '#', true, "a \"it's\" "},
        {"\\\\#", '#', true, "\\\\"}, // an escaped backslash escapes nothing itself
        {"a \"b\\\"#\" #c", '#', true, "a \"b\\\"#\" "},
        {"no mark", '#', false, "no mark"},
        {"#", '#', true, ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        setText(buffer, c.input);
        EXPECT_EQ(buffer.cutAtUnquotedChar(c.c), c.found) << c.input;
        EXPECT_EQ(text(buffer), c.expected) << c.input;
    }
}

TEST(UT_TextBuffer, RemoveCharsAndCase)
{
    UT_TextBuffer buffer;
    setText(buffer, "a-b_c-d");
    EXPECT_EQ(buffer.removeChars("-_"), 3);
    EXPECT_EQ(text(buffer), "abcd");
    EXPECT_EQ(buffer.removeChars(nullptr), 0);

    setText(buffer, "MiXeD 123 \xC3\x89");
    // Just the ASCII letters change. The two bytes of the accented letter must stay as they are,
    // or the UTF-8 would break.
    buffer.upperCase();
    EXPECT_EQ(text(buffer), "MIXED 123 \xC3\x89");
    buffer.lowerCase();
    EXPECT_EQ(text(buffer), "mixed 123 \xC3\x89");
}

TEST(UT_TextBuffer, Strip)
{
    UT_TextBuffer buffer;
    setText(buffer, " \t\r\n\v\fx y \n");
    EXPECT_TRUE(buffer.stripLeadingWhitespace());
    EXPECT_EQ(text(buffer), "x y \n");
    // The result tells whether something was removed, so a second call on the same text answers
    // false.
    EXPECT_FALSE(buffer.stripLeadingWhitespace());
    EXPECT_TRUE(buffer.stripTrailingWhitespace());
    EXPECT_EQ(text(buffer), "x y");
    EXPECT_FALSE(buffer.stripTrailingWhitespace());

    setText(buffer, "   ");
    EXPECT_TRUE(buffer.stripLeadingWhitespace());
    EXPECT_EQ(text(buffer), "");

    // The digits go as a run, inner and final zeros included: "0120" is taken off whole.
    setText(buffer, "frame0120");
    EXPECT_TRUE(buffer.stripTrailingDigits());
    EXPECT_EQ(text(buffer), "frame");
    EXPECT_FALSE(buffer.stripTrailingDigits());
}

TEST(UT_TextBuffer, TrimTrailingBlankLines)
{
    struct Case
    {
        const char* input;
        const char* expected;
        int64_t last; // index of the returned byte, -1 for null
    };
    // Blank lines at the end go, but the newline that closes the last kept line stays. The
    // returned pointer is at the last character that is not white space, such as the "c" of "abc
    // \n", at the first byte when there is none, and null for an empty text. Trailing blanks
    // without a newline are not cut.
    const Case cases[] = {
        {"abc\n\n \n", "abc\n", 2}, {"abc \t", "abc \t", 2}, {"abc", "abc", 2},
        {"abc \n\t\n", "abc \n", 2}, {"\n\n", "\n", 0},      {"  ", "  ", 0},
        {"", "", -1},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        setText(buffer, c.input);
        const char* last = buffer.trimTrailingBlankLines();
        EXPECT_EQ(text(buffer), c.expected) << c.input;
        EXPECT_EQ(last ? last - buffer.c_str() : -1, c.last) << c.input;
        EXPECT_TRUE(buffer.isTerminated());
    }
    // The length follows the cut, so what is appended next joins the kept text.
    UT_TextBuffer buffer;
    setText(buffer, "line\n\n\n");
    buffer.trimTrailingBlankLines();
    buffer.append("next", 4);
    EXPECT_EQ(text(buffer), "line\nnext");
}

TEST(UT_TextBuffer, CopyToCString)
{
    UT_TextBuffer buffer;
    setText(buffer, "abcdef");
    char out[8];
    // The size includes the terminator: 4 leaves room for "abc", and 1 leaves room for the
    // terminator alone.
    buffer.copyToCString(out, 4);
    EXPECT_STREQ(out, "abc");
    buffer.copyToCString(out, 8);
    EXPECT_STREQ(out, "abcdef");
    buffer.copyToCString(out, 1);
    EXPECT_STREQ(out, "");
}

// --- Hand-over and shared-string conversions ----------------------------------------------------

TEST(UT_TextBuffer, HandOverGivesAHeapBlockAway)
{
    UT_TextBuffer buffer;
    const std::string big(3000, 'h');
    setText(buffer, big);
    // The address is noted before the hand-over; finding it again in the holder shows that the
    // block changed owner without a copy.
    const char* block = buffer.c_str();
    UT_StringHolder holder("previous");
    buffer.handOverToHolder(holder);
    EXPECT_EQ(holder.c_str(), block);
    EXPECT_EQ(holder.length(), 3000);
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    // The holder is the block's single owner, and the buffer has gone back to its inline store, so
    // both can be destroyed independently.
    EXPECT_EQ(holder.rep()->refCount(), 1);
    EXPECT_TRUE(isInline(buffer));
    EXPECT_EQ(buffer.capacity(), 2000);
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_STREQ(buffer.c_str(), "");

    // The buffer is usable again.
    buffer.append("more", 4);
    EXPECT_EQ(text(buffer), "more");
    EXPECT_EQ(holder, UT_StringHandle(big.c_str()));
}

TEST(UT_TextBuffer, HandOverCopiesTheInlineStore)
{
    UT_TextBuffer buffer;
    setText(buffer, "short");
    UT_StringHolder holder;
    buffer.handOverToHolder(holder);
    // The inline store is part of the buffer object and cannot be given away, so the text is
    // copied and the buffer is emptied all the same.
    EXPECT_NE(holder.c_str(), buffer.c_str());
    EXPECT_STREQ(holder.c_str(), "short");
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_INLINE);
    EXPECT_EQ(buffer.length(), 0);

    // Empty texts give the null holder, from either store.
    holder = "x";
    buffer.handOverToHolder(holder);
    EXPECT_EQ(holder.rep(), nullptr);
    // This puts an empty text into a heap block. The hand-over still gives null, and the buffer
    // must not hold on to the block.
    buffer.ensureCapacity(5000);
    holder = "y";
    buffer.handOverToHolder(holder);
    EXPECT_EQ(holder.rep(), nullptr);
    EXPECT_TRUE(isInline(buffer));
}

TEST(UT_TextBuffer, StringHolderConversions)
{
    UT_TextBuffer buffer;
    setText(buffer, "text");

    // A handle borrows the buffer's own storage, so the buffer has to stay alive and unchanged for
    // as long as the handle is read.
    const UT_StringHandle borrowed(buffer);
    EXPECT_EQ(borrowed.c_str(), buffer.c_str());
    EXPECT_EQ(borrowed.length(), 4);

    // Building a holder from an lvalue copies and leaves the buffer as it was; the move below
    // empties it.
    const UT_StringHolder copied(buffer);
    EXPECT_NE(copied.c_str(), buffer.c_str());
    EXPECT_EQ(copied, UT_StringHandle("text"));
    EXPECT_EQ(buffer.length(), 4);

    const UT_StringHolder taken(std::move(buffer));
    EXPECT_EQ(taken, UT_StringHandle("text"));
    EXPECT_EQ(buffer.length(), 0);

    UT_TextBuffer empty;
    EXPECT_EQ(UT_StringHandle(empty).rep(), nullptr);
    EXPECT_EQ(UT_StringHolder(empty).rep(), nullptr);

    UT_StringHolder assigned("before");
    // The buffer was moved from above and is used again here. The 2500 characters put the text on
    // the heap, where assignFromTextBuffer can take over the block itself.
    setText(buffer, std::string(2500, 'q'));
    const char* block = buffer.c_str();
    assigned.assignFromTextBuffer(buffer);
    EXPECT_EQ(assigned.c_str(), block);
    EXPECT_EQ(buffer.length(), 0);
}

// --- Reading ------------------------------------------------------------------------------------

TEST(UT_TextBuffer, ReadFileAppendsTheContents)
{
    const std::string contents = std::string(2500, 'f') + "\nend";
    TempFile file(contents);
    UT_TextBuffer buffer;
    EXPECT_TRUE(buffer.readFile(file.path()));
    EXPECT_EQ(text(buffer), contents);
    // 2504 + 1 is above the array rule's next capacity after 2000 (2250).
    EXPECT_EQ(buffer.capacity(), 2505);

    UT_TextBuffer prefixed;
    prefixed.append("head:", 5);
    TempFile small("abc");
    // The contents go behind the text already there, and a failed read further down leaves that
    // text untouched.
    EXPECT_TRUE(prefixed.readFile(small.path()));
    EXPECT_EQ(text(prefixed), "head:abc");
    EXPECT_EQ(prefixed.capacity(), 2000);

    EXPECT_FALSE(prefixed.readFile("/nonexistent/ut_textbuffer"));
    EXPECT_FALSE(prefixed.readFile(nullptr));
    EXPECT_EQ(text(prefixed), "head:abc");

    // A directory has no size to read (seeking to its end reports a huge one).
    EXPECT_FALSE(prefixed.readFile("/tmp"));
    EXPECT_EQ(text(prefixed), "head:abc");
}

TEST(UT_TextBuffer, ReadFileGrowsByTheArrayRule)
{
    TempFile file(std::string(100, 'g'));
    UT_TextBuffer buffer;
    buffer.append(std::string(1950, 'p').c_str(), 1950);
    EXPECT_TRUE(buffer.readFile(file.path()));
    EXPECT_EQ(buffer.length(), 2050);
    // 2050 characters and the terminator need 2051 bytes. That is below the rule's step of 2250,
    // so the step is taken; append would have doubled to 4000.
    EXPECT_EQ(buffer.capacity(), 2250);
}

namespace
{
/// The lines a reader gets from a text, through an input stream and through a FILE.
std::vector<std::string> linesOf(const std::string& input, bool useFile)
{
    std::vector<std::string> lines;
    // One buffer serves all lines, so a read that did not replace the previous line would show in
    // the result.
    UT_TextBuffer buffer;
    if (!useFile)
    {
        std::istringstream is(input);
        while (buffer.readLine(is))
            lines.push_back(text(buffer));
        return lines;
    }
    FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    // An empty temporary file stands for empty input, since fmemopen may refuse a size of zero.
    if (input.empty())
        file = std::tmpfile();
    while (buffer.readLine(file))
        lines.push_back(text(buffer));
    std::fclose(file);
    return lines;
}
} // namespace

TEST(UT_TextBuffer, ReadLine)
{
    const std::string longLine(7000, 'L');
    // With its terminator this line fills the 2000-byte inline store to the last byte, so its
    // newline is met just where the room ends.
    const std::string exact(1999, 'E');
    struct Case
    {
        std::string input;
        std::vector<std::string> lines;
    };
    // A newline, a carriage return before it, and a carriage return at the very end of the input
    // are left out of the line. A final newline closes the last line and does not start an empty
    // one, so "a\n" is one line and "\n\n" is two.
    const Case cases[] = {
        {"one\ntwo\r\n\nlast", {"one", "two", "", "last"}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
        {longLine + "\nshort\n", {longLine, "short"}},
        {exact + "\n" + exact, {exact, exact}},
        {"cr only\r", {"cr only"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(linesOf(c.input, false), c.lines) << c.input.substr(0, 20);
        EXPECT_EQ(linesOf(c.input, true), c.lines) << c.input.substr(0, 20);
    }
}

TEST(UT_TextBuffer, ReadLineOfAPipeGoesOnThroughSignals)
{
    // The pieces cut the lines, and one line is longer than the buffer's first read: signals
    // come while the reads wait for the next piece, in the first read of a line and in later
    // ones, and neither end nor shorten a line.
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
    {
        expected.push_back("line " + std::to_string(i) + std::string(size_t(i % 40), 'x'));
        if (i == 150)
            expected.back() += std::string(6000, 'L');
        // Each line whose number is a multiple of three ends in a carriage return and newline, so
        // the cuts between pieces can also fall between those two bytes.
        input += expected.back() + (i % 3 ? "\n" : "\r\n");
    }
    support::FedPipe pipe(input, 97);
    std::vector<std::string> lines;
    long signals;
    {
        support::TimerSignals timer;
        UT_TextBuffer buffer;
        while (buffer.readLine(pipe.reader()))
            lines.push_back(text(buffer));
        // The count is taken while the timer object still exists, as its scope ends right after
        // this.
        signals = timer.handled();
    }
    // Without this check the test would also pass if no signal had come during the reads, and
    // would then prove nothing.
    EXPECT_GT(signals, 0);
    // An interrupted read can set the error flag of the FILE; the flag must not remain once
    // reading has gone on.
    EXPECT_FALSE(std::ferror(pipe.reader()));
    EXPECT_EQ(lines, expected);
}

TEST(UT_TextBuffer, ReadLineLeavesTheStreamAtItsEnd)
{
    std::istringstream is("x\ny");
    UT_TextBuffer buffer;
    EXPECT_TRUE(buffer.readLine(is));
    EXPECT_TRUE(buffer.readLine(is));
    EXPECT_EQ(text(buffer), "y");
    // The second line ends at the end of the input without a newline. That is a successful read,
    // so the stream may be at its end but must not be marked as failed; the next call is the one
    // that answers false.
    EXPECT_FALSE(is.fail());
    EXPECT_FALSE(buffer.readLine(is));
}

namespace
{
/// A stream buffer that hands out its text and then fails: the next read throws, which the
/// input stream turns into badbit.
class FailingAfterText : public std::streambuf
{
public:
    explicit FailingAfterText(std::string text) : myText(std::move(text))
    {
        // The whole text is set up as the get area, so underflow is first called when the last
        // character has been read.
        setg(myText.data(), myText.data(), myText.data() + myText.size());
    }

protected:
    int_type underflow() override { throw std::runtime_error("read error"); }

private:
    std::string myText;
};

/// stdio reads of a FILE whose first read gives the text and every later one fails.
struct FailingCookie
{
    std::string text;
    bool served = false;
};

ssize_t readFailingCookie(void* cookie, char* out, size_t size)
{
    auto* state = static_cast<FailingCookie*>(cookie);
    if (state->served)
    {
        // A cookie reader reports an error with -1; a result of 0 would be taken for the end of
        // the file, and no error would be seen.
        errno = EIO;
        return -1;
    }
    state->served = true;
    const size_t n = std::min(size, state->text.size());
    std::memcpy(out, state->text.data(), n);
    return static_cast<ssize_t>(n);
}
} // namespace

TEST(UT_TextBuffer, ReadLineErrorLeavesATerminatedText)
{
    // The error comes part way through a line; the buffer held a longer text before.
    {
        FailingAfterText source("abc");
        std::istream is(&source);
        UT_TextBuffer buffer;
        // The earlier text is longer than the piece read before the error, so a missing terminator
        // or a stale length would let "3456789" show through.
        setText(buffer, "0123456789");
        EXPECT_FALSE(buffer.readLine(is));
        EXPECT_TRUE(is.bad());
        // From an input stream, the piece read before the error stays in the buffer although the
        // call answers false. From a FILE, as below, the buffer ends empty.
        EXPECT_EQ(text(buffer), "abc");
        EXPECT_TRUE(buffer.isTerminated());
    }
    {
        FailingCookie state{"abc"};
        // Without a close function, fclose does nothing to the cookie. The state is a local
        // variable and has to outlive the FILE that points to it.
        cookie_io_functions_t functions = {readFailingCookie, nullptr, nullptr, nullptr};
        FILE* file = fopencookie(&state, "r", functions);
        ASSERT_NE(file, nullptr);
        UT_TextBuffer buffer;
        setText(buffer, "0123456789");
        EXPECT_FALSE(buffer.readLine(file));
        EXPECT_TRUE(std::ferror(file));
        EXPECT_EQ(buffer.length(), 0);
        EXPECT_TRUE(buffer.isTerminated());
        std::fclose(file);
    }
}

TEST(UT_TextBuffer, HandOverAndCopyToAMutableString)
{
    // From the inline store: a copy, and the buffer ends empty.
    UT_TextBuffer small;
    small.append("short", 5);
    UT_MutableString target("borrowed");
    small.handOverToMutableString(target);
    EXPECT_STREQ(target.buffer(), "short");
    EXPECT_FALSE(target.isBorrowed());
    EXPECT_EQ(small.length(), 0);

    // From a heap block: the very block, and the buffer returns to its inline store.
    UT_TextBuffer large;
    // This local string hides the helper function of the same name, so the checks below compare
    // through the target string instead.
    const std::string text(5000, 'h');
    large.append(text.data(), 5000);
    const char* block = large.c_str();
    UT_MutableString owner("old", true);
    large.handOverToMutableString(owner);
    EXPECT_EQ(owner.buffer(), block);
    EXPECT_EQ(owner.toStdString(), text);
    EXPECT_EQ(large.capacity(), UT_TextBuffer::theInlineSize);
    EXPECT_EQ(large.length(), 0);

    UT_TextBuffer copied;
    copied.append("copy\0me", 7);
    UT_MutableString copy;
    copied.copyToMutableString(copy);
    // Eight bytes are compared, the seven of the text and the terminator; a string comparison
    // would stop at the zero byte after "copy".
    EXPECT_EQ(std::memcmp(copy.buffer(), "copy\0me", 8), 0);
    EXPECT_EQ(copied.length(), 7);
    UT_TextBuffer empty;
    empty.copyToMutableString(copy);
    EXPECT_STREQ(copy.buffer(), "");
}

TEST(UT_TextBuffer, TakeToken)
{
    UT_TextBuffer token;
    const char* cursor = "  one,two";
    // Leading separators are skipped, the token is copied into the buffer, and the cursor, passed
    // by reference, moves behind the token and one separator.
    ASSERT_TRUE(token.takeToken(cursor, " ,"));
    EXPECT_STREQ(token.c_str(), "one");
    EXPECT_STREQ(cursor, "two");
    ASSERT_TRUE(token.takeToken(cursor, " ,"));
    EXPECT_STREQ(token.c_str(), "two");
    EXPECT_STREQ(cursor, "");
    // At the end of the list the call answers false, and the buffer keeps the last token instead
    // of being cleared.
    EXPECT_FALSE(token.takeToken(cursor, " ,"));
    EXPECT_STREQ(token.c_str(), "two");

    // Only the one separator behind a token is passed; separators given by an owned string.
    const char* list = "a,,b";
    UT_MutableString separators(",", true);
    ASSERT_TRUE(token.takeToken(list, separators));
    EXPECT_STREQ(list, ",b");
    // The comma left in front of "b" is skipped as a leading separator, so the empty field between
    // the two commas never appears as a token.
    ASSERT_TRUE(token.takeToken(list, separators));
    EXPECT_STREQ(token.c_str(), "b");
    EXPECT_STREQ(separators.buffer(), ",");
}

namespace
{
enum class LineSource
{
    STD_STREAM,
    FILE_POINTER,
    INPUT_STREAM
};

/// The words of every line readLineWords gives, with the line count after each.
std::vector<std::string> wordLines(const std::string& input, LineSource source, int* count)
{
    std::vector<std::string> out;
    UT_TextBuffer buffer;
    UT_PtrVector words;
    std::istringstream is(input);
    FILE* file = input.empty() ? std::tmpfile()
                               : fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char path[] = "/tmp/quillon_linewordsXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    close(fd);
    UT_IFStream stream(path);
    // The name can go at once: the stream already has the file open, and the data lasts until it
    // is closed.
    unlink(path);
    auto next = [&]
    {
        switch (source)
        {
        case LineSource::STD_STREAM:
            return buffer.readLineWords(&is, words, count, "#", " \t");
        case LineSource::FILE_POINTER:
            return buffer.readLineWords(file, words, count, "#", " \t");
        default:
            return buffer.readLineWords(&stream, words, count, "#", " \t");
        }
    };
    // The words point into the buffer and hold until the next read, so the body copies them into a
    // string of its own.
    while (next())
    {
        std::string line;
        for (int32_t i = 0; i < words.entries(); ++i)
        {
            // The words lie in the buffer's own storage.
            const char* w = static_cast<const char*>(words(i));
            EXPECT_TRUE(w >= buffer.c_str() && w < buffer.c_str() + buffer.capacity());
            line += (i ? "|" : "") + std::string(w);
        }
        out.push_back(line + "@" + std::to_string(*count));
    }
    // The call that ends the loop also empties the list, so no pointers to an earlier line are
    // left in it.
    EXPECT_EQ(words.entries(), 0);
    std::fclose(file);
    return out;
}
} // namespace

TEST(UT_TextBuffer, ReadLineWords)
{
    const std::string longWord(3000, 'w');
    struct Case
    {
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a b\n\n  # comment only\nc\td # trailing\n", {"a|b@1", "c|d@4"}},
        {"  x  \r\ny", {"x@1", "y@2"}},
        {"\n\n", {}},
        {longWord + " end\n", {longWord + "|end@1"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        for (LineSource source :
             {LineSource::STD_STREAM, LineSource::FILE_POINTER, LineSource::INPUT_STREAM})
        {
            // The counter belongs to the caller and goes on from its value, so it starts at zero
            // for each source.
            int count = 0;
            EXPECT_EQ(wordLines(c.input, source, &count), c.lines)
                << c.input.substr(0, 20) << " from source " << int(source);
        }
    }

    UT_TextBuffer buffer;
    UT_PtrVector words;
    // The casts pick the overload; a bare nullptr would fit all three pointer types. A null source
    // answers false, just like the end of the input.
    EXPECT_FALSE(buffer.readLineWords(static_cast<std::istream*>(nullptr), words, nullptr, "#", " "));
    EXPECT_FALSE(buffer.readLineWords(static_cast<FILE*>(nullptr), words, nullptr, "#", " "));
    EXPECT_FALSE(buffer.readLineWords(static_cast<UT_IStream*>(nullptr), words, nullptr, "#", " "));
    // No counter and no comment characters.
    std::istringstream is("p # q\n");
    ASSERT_TRUE(buffer.readLineWords(&is, words, nullptr, nullptr, " "));
    // Without comment characters the mark is an ordinary word, which gives "p", "#" and "q".
    EXPECT_EQ(words.entries(), 3);
}

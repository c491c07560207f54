// The text scans of the byte sources, as tables: every case runs over one window holding the
// whole input and over windows of 1, 2 and 3 bytes, so that each refill point is crossed;
// what is left after the scan is checked too, and in a decimal-comma locale where the scan
// writes a number of its own.
#include "../support/DecimalCommaLocale.h"
#include "TestSource.h"

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Everything a scan can change, taken while the source is still alive: its answer, the target's
// bytes, the flag for a real number, and the input it left unread.
struct ScanResult
{
    bool result;
    std::string target;
    bool isReal;
    std::string rest;
};

using Scan = std::function<bool(UT_IStreamBuf&, UT_TextBuffer&, bool&)>;

// Drains the source, so it has to come after whatever else is to be observed. The explicit length
// keeps NUL bytes in the result.
std::string restOf(UT_IStreamBuf& source)
{
    UT_TextBuffer rest;
    source.readRemaining(rest);
    return std::string(rest.c_str(), static_cast<size_t>(rest.length()));
}

// Runs one scan on a fresh source. A window of 0 selects a memory buffer that shows the whole
// input at once; a positive one selects a TestSource that hands out that many bytes at a time.
ScanResult run(const Scan& scan, const std::string& input, int64_t window)
{
    UT_IStreamBuf* source = window > 0 ? static_cast<UT_IStreamBuf*>(new TestSource(input, window))
                                       : UT_IStreamBuf::memoryBuffer(input.data(), int64_t(input.size()));
    UT_TextBuffer target;
    // Earlier content tells a scan that clears its target from one that returns before touching
    // it: on empty input readNumberToken leaves "old", while readQuotedToken leaves an empty text.
    target.append("old", 3);
    // Scans that take no such flag leave it false, so their rows expect false.
    bool isReal = false;
    ScanResult r;
    r.result = scan(*source, target, isReal);
    r.target.assign(target.c_str(), static_cast<size_t>(target.length()));
    r.isReal = isReal;
    r.rest = restOf(*source);
    source->unbumpRef();
    return r;
}

// An input with the result expected of it. The same expectation holds for all window sizes, since
// refills must not be visible in what a scan returns.
struct Case
{
    std::string input;
    bool result;
    std::string target;
    bool isReal;
    std::string rest;
};

void check(const char* name, const Scan& scan, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        // With a window of 1 a refill falls between any two bytes, so also inside an escape, an
        // exponent or a CR LF pair. Windows of 2 and 3 move the bounds to other places.
        for (const int64_t window : {0, 1, 2, 3})
        {
            const ScanResult r = run(scan, c.input, window);
            const std::string where = std::string(name) + " of '" + c.input + "', window " +
                                      std::to_string(window);
            EXPECT_EQ(r.result, c.result) << where;
            EXPECT_EQ(r.target, c.target) << where;
            EXPECT_EQ(r.isReal, c.isReal) << where;
            EXPECT_EQ(r.rest, c.rest) << where;
        }
    }
}

// The largest double at six significant digits. It is rounded down, so it still reads back as a
// finite number.
const std::string theLargest = "1.79769e+308";
} // namespace

// Leading blanks are skipped, and input with nothing else answers false with the target untouched.
// A lone "-" also answers false, but by then the target has been cleared.
TEST(UT_IStreamBufScan, NumberTokens)
{
    const Scan scan = [](UT_IStreamBuf& s, UT_TextBuffer& t, bool& real)
    { return s.readNumberToken(t, real); };
    // The token ends where a number can no longer go on, and the rest stays unread: "1.2.3" gives
    // "1.2", and "1e+-5" gives "1e+" because an exponent takes one sign. A leading point alone
    // does not set the flag: ".5" is not real, but ".5.5" is. Words for infinity and NaN become
    // the largest double with their sign kept, except "#QNAN", which becomes "1.#QNAN". Other
    // words are returned as text, and "-abc" loses its sign.
    check("readNumberToken", scan,
          {
              {"1e-5 x", true, "1e-5", true, " x"},
              {"5-3", true, "5", false, "-3"},
              {"1.2.3", true, "1.2", true, ".3"},
              {"1e5e6", true, "1e5", true, "e6"},
              {"12abc", true, "12", false, "abc"},
              {".5", true, ".5", false, ""},
              {".5.5", true, ".5.5", true, ""},
              {"12#3 ", true, "12#3", false, " "},
              {" \n\t+7", true, "+7", false, ""},
              {"+-5", true, "+-5", false, ""},
              {"1e+5", true, "1e+5", true, ""},
              {"1e+-5", true, "1e+", true, "-5"},
              {"0x1F", true, "0", false, "x1F"},
              {"-0", true, "-0", false, ""},
              {"1.#INF", true, theLargest, true, ""},
              {"-1.#IND rest", true, "-" + theLargest, true, " rest"},
              {"1.25#INF", true, theLargest, true, ""},
              {"1.5#QNAN", true, "1.#QNAN", true, ""},
              {"2.#INF", true, "2.#", true, "INF"},
              {"inf", true, theLargest, true, ""},
              {"-Infinity,", true, "-" + theLargest, true, ","},
              {"nan(ind) 4", true, theLargest, true, " 4"},
              {"NaN(", false, "NaN", false, ""},
              {"abc", true, "abc", false, ""},
              {"-abc", true, "abc", false, ""},
              {"-", false, "", false, ""},
              {"", false, "old", false, ""},
              {"   ", false, "old", false, ""},
          });
}

TEST(UT_IStreamBufScan, NonFiniteNumberTokensInADecimalCommaLocale)
{
    // The largest double stands for the word, and is read back as a number: a decimal comma in
    // it would read back as 1.
    support::DecimalCommaLocale comma;
    // Without a locale that writes a decimal comma the test would prove nothing, so it is skipped.
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    const Scan scan = [](UT_IStreamBuf& s, UT_TextBuffer& t, bool& real)
    { return s.readNumberToken(t, real); };
    check("readNumberToken", scan,
          {
              {"inf 1.5", true, theLargest, true, " 1.5"},
              {"-1.#IND", true, "-" + theLargest, true, ""},
          });
    // Reads the replaced words through the number parser as well: "-nan" has to arrive as the
    // negative largest double, and the plain 2.5 after it must still be found.
    const std::string text = "1.#INF -nan 2.5";
    UT_IStream in(text.data(), int64_t(text.size()), false);
    double values[3] = {};
    EXPECT_EQ(in.readTextFloat64(values, 3), 3);
    EXPECT_EQ(std::vector<double>(values, values + 3),
              (std::vector<double>{1.79769e308, -1.79769e308, 2.5}));
}

TEST(UT_IStreamBufScan, QuotedTokensAndEscapes)
{
    const Scan scan = [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readQuotedToken(t); };
    check("readQuotedToken", scan,
          {
              {"  \"a b\\\"c\" rest", true, "a b\"c", false, " rest"},
              {"\\x41B", true, "AB", false, ""},
              {"\"\\u0041\"", true, std::string("\0A", 2), false, ""},
              {"\"\\u00e9\"", true, std::string("\0\xe9", 2), false, ""},
              {"\\q", true, "\\q", false, ""},
              {"ab\\ncd ef", true, "ab\ncd", false, " ef"},
              {"\"\\t\\b\\f\\r\\v\\0\\'\\\\\"", true, std::string("\t\b\f\r\v\0'\\", 8), false, ""},
              {"\\x4G z", true, "", false, " z"},
              {"\\u12", true, "", false, ""},
              {"\"open", false, "open", false, ""},
              {"\"\"", true, "", false, ""},
              {"a\"b\" c", true, "a\"b\"", false, " c"},
              {"x\\", true, "x\\", false, ""},
              {"", false, "", false, ""},
              {" \t ", false, "", false, ""},
          });
}

TEST(UT_IStreamBufScan, WordsLinesAndRemainders)
{
    // Leading blanks are not skipped: " a" answers false and consumes nothing. A word that starts
    // as a number sets the real flag. A capital X ends a word while a small x does not, and bytes
    // above 0x7F belong to it.
    check("readWord",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool& real) { return s.readWord(t, real); },
          {
              {"abcXdef", true, "abc", false, "Xdef"},
              {"abxc,d", true, "abxc", false, ",d"},
              {"1.5e3}", true, "1.5e3", true, "}"},
              {"a[b", true, "a", false, "[b"},
              {"p/q", true, "p", false, "/q"},
              {"{a", false, "", false, "{a"},
              {" a", false, "", false, " a"},
              {"caf\xc3\xa9\x01 x", true, "caf\xc3\xa9\x01", false, " x"},
          });
    // Skips leading blanks and ends only at the next blank, so the comma stays in the word.
    check("readWhitespaceWord",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readWhitespaceWord(t); },
          {
              {"  \t a,b c", true, "a,b", false, " c"},
              {"x", true, "x", false, ""},
              {"   ", false, "", false, ""},
          });
    // The delimiter is consumed but not stored, and one CR before the newline is dropped:
    // "x\r\r\n" gives "x\r". The end of input also ends a line, so only a source with nothing left
    // answers false.
    check("readUntil newline",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readUntil(t, '\n'); },
          {
              {"a\r\nb", true, "a", false, "b"},
              {"abc", true, "abc", false, ""},
              {"\n", true, "", false, ""},
              {"x\r\r\n", true, "x\r", false, ""},
              {"", false, "", false, ""},
          });
    // A CR is dropped only when the delimiter is a newline.
    check("readUntil ';'",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readUntil(t, ';'); },
          {
              {"a\r;b", true, "a\r", false, "b"},
          });
    // CR LF pairs become a newline, while a CR on its own is kept, even as the last byte, where
    // the scan has to look past the end to decide.
    check("readRemainingText",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readRemainingText(t); },
          {
              {"a\r\nb\rc\r\n", true, "a\nb\rc\n", false, ""},
              {"\r", true, "\r", false, ""},
              {"", false, "", false, ""},
          });
    // The prefix is put before the characters read and counts as a result: "-" yields "p" and
    // true, though nothing is consumed. With an empty prefix, below, the same input answers false.
    check("readAlnumWord",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readAlnumWord(t, "p"); },
          {
              {"12ab-", true, "p12ab", false, "-"},
              {"-", true, "p", false, "-"},
          });
    check("readAlnumWord without prefix",
          [](UT_IStreamBuf& s, UT_TextBuffer& t, bool&) { return s.readAlnumWord(t, ""); },
          {
              {"-", false, "", false, "-"},
          });
}

TEST(UT_IStreamBufScan, BlankLinesCounted)
{
    for (const int64_t window : {0, 1, 3})
    {
        // The newlines are at offsets 1 and 3, so two lines are counted and the last one starts at
        // offset 4, before the blank that precedes the "x".
        const std::string input = " \n\t\n x";
        UT_IStreamBuf* source = window ? static_cast<UT_IStreamBuf*>(new TestSource(input, window))
                                       : UT_IStreamBuf::memoryBuffer(input.data(), 6);
        int64_t lines = 0, lastLineStart = -1;
        EXPECT_TRUE(source->skipBlanks(&lines, &lastLineStart));
        EXPECT_EQ(lines, 2) << window;
        EXPECT_EQ(lastLineStart, 4) << window;
        EXPECT_EQ(restOf(*source), "x");
        // At the end of the input there is nothing to skip and the answer is false. Input of
        // blanks alone, checked after the loop, answers true although no other byte follows them.
        EXPECT_FALSE(source->skipBlanks());
        source->unbumpRef();
    }
    UT_IStreamBuf* blanks = UT_IStreamBuf::memoryBuffer("  ", 2);
    EXPECT_TRUE(blanks->skipBlanks());
    blanks->unbumpRef();
}

TEST(UT_IStreamBufScan, LockedTargetsAndFailedSources)
{
    // A locked target stays as it is while the input is consumed.
    UT_IStreamBuf* source = UT_IStreamBuf::memoryBuffer("abc def", 7);
    UT_TextBuffer target;
    target.append("kept", 4);
    // While the lock is held the scan can still succeed, but its token is discarded. The answer
    // therefore tells that a token was read, not that it was stored.
    target.lockForWrite(0, 0);
    EXPECT_TRUE(source->readQuotedToken(target));
    target.releaseLock(false);
    EXPECT_STREQ(target.c_str(), "kept");
    EXPECT_EQ(restOf(*source), " def");

    // A failed source answers false at once and consumes nothing.
    source->setErrorText("broken");
    source->dropWindow();
    bool real;
    EXPECT_FALSE(source->readNumberToken(target, real));
    EXPECT_FALSE(source->readUntil(target, '\n'));
    EXPECT_FALSE(source->skipBlanks());
    source->unbumpRef();

    // Unbuffered sources have no window to scan.
    UT_IStreamBuf* direct = new TestSource("token", 4, false, false);
    EXPECT_FALSE(direct->readQuotedToken(target));
    EXPECT_FALSE(direct->readWhitespaceWord(target));
    // All five bytes are still there after the two refused scans, so refusing consumed nothing.
    // Reading the remainder needs no window.
    EXPECT_TRUE(direct->readRemaining(target));
    EXPECT_STREQ(target.c_str(), "token");
    direct->unbumpRef();
}

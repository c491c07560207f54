// Tests of the text span: the documented table of cases, splitting against python3's str.split
// and re.split on generated texts, code-point decoding, and spans that end right before an
// unreadable page, where any read past the end would crash.

#include <UT/UT_MutableString.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TextSpan.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int64_t theNotFound = UT_TextSpan::theNotFound;

// Copies by length rather than up to a NUL, so a span over the three bytes "a\0b" comes out as
// three characters.
std::string str(const UT_TextSpan& s)
{
    return std::string(s.begin(), static_cast<size_t>(s.length()));
}

// The pieces are copied out, so the vector compares by value and does not depend on the text that
// the spans point into.
std::vector<std::string> strs(const UT_Array<UT_TextSpan>& pieces)
{
    std::vector<std::string> out;
    for (const UT_TextSpan& p : pieces)
        out.push_back(str(p));
    return out;
}

// Brings a comparison result down to -1, 0 or 1, because the table of cases fixes the sign and not
// the size. For v = -7 this is 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

/// Bytes placed at the very end of a readable page, with an unreadable page behind them.
class GuardedText
{
public:
    // The text has to fit in one page, since it is laid out backwards from the page's end. Only
    // reads past the end fault: the bytes in front of the text belong to the same readable page.
    explicit GuardedText(const std::string& bytes)
    {
        myPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        myBlock = static_cast<char*>(
            mmap(nullptr, 2 * myPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Protection works on whole pages, which is why the guard is a page of its own and the
        // text is pushed up against it.
        mprotect(myBlock + myPage, myPage, PROT_NONE);
        // With a page of 4096 bytes and the text "12", the text starts at offset 4094 and ends at
        // 4096, the first unreadable byte. An empty text starts right there, so reading even one
        // byte of it faults.
        myBegin = myBlock + myPage - bytes.size();
        std::memcpy(myBegin, bytes.data(), bytes.size());
    }
    // Unmaps both pages at once, so a span from span() must not be used after this object is gone.
    ~GuardedText() { munmap(myBlock, 2 * myPage); }
    // A copy would hold the same block and unmap it a second time.
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    // The end pointer is the first byte of the unreadable page: it may be compared with, not read.
    // No NUL follows the text, so code that looks for a terminator instead of the end faults too.
    UT_TextSpan span() const { return {myBegin, myBlock + myPage}; }

private:
    size_t myPage;
    char* myBlock;
    char* myBegin;
};

TEST(UT_TextSpan, Construction)
{
    const UT_StringHolder held("held");
    EXPECT_EQ(str(UT_TextSpan(held)), "held");
    // The braces matter: with parentheses this line would declare a function taking a function,
    // not a variable.
    UT_TextSpan fromNull{UT_StringHolder()};
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_NE(fromNull.begin(), nullptr); // a static ""
    EXPECT_TRUE(UT_TextSpan(UT_StringHandle::sentinel()).isEmpty());
    constexpr UT_StaticString constant("constant");
    EXPECT_EQ(str(UT_TextSpan(constant)), "constant");

    UT_TextBuffer buffer;
    // The length of 3 checked below shows that the span takes the buffer's own length and does not
    // stop at the NUL.
    buffer.append("a\0b", 3);
    EXPECT_EQ(UT_TextSpan(buffer).length(), 3);
    // No NUL is appended to this array, so the span has to take its end from the array's size.
    UT_Array<char> chars;
    for (char c : std::string("xyz"))
        chars.append(c);
    EXPECT_EQ(str(UT_TextSpan(chars)), "xyz");

    // Back to a holder: an empty span gives null.
    const char* text = "abcdef";
    // The end is exclusive: text + 1 to text + 3 covers the bytes at 1 and 2.
    EXPECT_EQ(UT_StringHolder(UT_TextSpan(text + 1, text + 3)), "bc");
    EXPECT_EQ(UT_StringHolder(UT_TextSpan(text, text)).rep(), nullptr);

    std::ostringstream os;
    os << UT_TextSpan(buffer);
    // The expected string is built with its length, because from the bare literal it would be "a"
    // alone.
    EXPECT_EQ(os.str(), std::string("a\0b", 3));
}

TEST(UT_TextSpan, Comparison)
{
    const char* same = "abc";
    EXPECT_EQ(UT_TextSpan(same).compare(UT_TextSpan(same)), 0);
    // The same begin and end decide without reading: a span on no readable text at all.
    const char* bogus = reinterpret_cast<const char*>(16);
    EXPECT_EQ(UT_TextSpan(bogus, bogus + 4).compare(UT_TextSpan(bogus, bogus + 4)), 0);

    struct Case
    {
        const char* a;
        const char* b;
        bool caseSensitive;
        int expected;
    };
    // Where one text is a prefix of the other, the shorter is the lesser. "ABC" comes before "abc"
    // when case counts, as 'A' is 65 and 'a' is 97.
    const Case cases[] = {
        {"ab", "abc", true, -1}, {"abc", "ab", true, 1},  {"abd", "abc", true, 1},
        {"ABC", "abc", false, 0}, {"ABC", "abc", true, -1}, {"", "a", true, -1},
        {"", "", true, 0},        {"b", "ab", false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(UT_TextSpan(c.a).compare(UT_TextSpan(c.b), c.caseSensitive)), c.expected)
            << c.a << " vs " << c.b;
    // strncmp stops at a NUL inside the spans; the lengths then decide.
    const char nul[] = "a\0x";
    const char nul2[] = "a\0y";
    // Both comparisons end at index 1 and both lengths are 3, so the result is 0 although the
    // third bytes differ.
    EXPECT_EQ(UT_TextSpan(nul, nul + 3).compare(UT_TextSpan(nul2, nul2 + 3)), 0);

    // The number is how many bytes of the other text count. A span shorter than that is less even
    // if all of it matches: "ab" has 2 bytes against 3. With 2 as the number, the same texts are
    // equal.
    EXPECT_EQ(UT_TextSpan("ab").compareLeading("abc", 3), -1);
    EXPECT_EQ(UT_TextSpan("ab").compareLeading("abc", 2), 0);
    EXPECT_GT(UT_TextSpan("abd").compareLeading("abc", 3), 0);
    // The edge cases do not follow from the prefix rule: a negative count or an empty text puts
    // the span after, while an empty span equals even a null text.
    EXPECT_EQ(UT_TextSpan("ab").compareLeading("abc", -1), 1);
    EXPECT_EQ(UT_TextSpan("ab").compareLeading("", 2), 1);
    EXPECT_EQ(UT_TextSpan("").compareLeading(nullptr, 2), 0);
    EXPECT_EQ(UT_TextSpan("AB").compareLeading("abc", 2, false), 0);
    EXPECT_EQ(UT_TextSpan("abcd").compareLeading("abc", 3), 0); // longer than n: r

    UT_TextSpan path("Folder/File.TXT");
    EXPECT_TRUE(path.startsWith("Folder"));
    EXPECT_FALSE(path.startsWith("folder"));
    EXPECT_TRUE(path.startsWith("folder", false));
    // The last argument limits the prefix to its first 7 bytes, "Folder/", so the "xyz" behind
    // them is not compared.
    EXPECT_TRUE(path.startsWith("Folder/xyz", true, 7));
    EXPECT_TRUE(path.endsWith(".TXT"));
    EXPECT_TRUE(path.endsWith(".txt", false));
    EXPECT_FALSE(path.endsWith("Folder/File.TXT and more"));
    // An empty or null prefix does not match here, unlike std::string's starts_with, which accepts
    // an empty one.
    EXPECT_FALSE(path.startsWith(""));
    EXPECT_FALSE(path.startsWith(nullptr));
    EXPECT_FALSE(UT_TextSpan().startsWith("a"));
    // The span covers the NUL and "abc" but not the literal's own terminator. Its last three bytes
    // are "abc", yet the answer is false because of the NUL in front.
    const char lead[] = "\0abc";
    EXPECT_FALSE(UT_TextSpan(lead, lead + 4).endsWith("abc"));
}

TEST(UT_TextSpan, Searching)
{
    // The offsets used below are a = 0, '.' = 1, b = 2, '.' = 3, c = 4 and \xE9 = 5. The character
    // searches return pointers, with end() for "not found".
    const char* text = "a.b.c\xE9";
    const UT_TextSpan span(text);
    EXPECT_EQ(span.findChar('.'), text + 1);
    EXPECT_EQ(span.findChar('.', text + 2), text + 3);
    EXPECT_EQ(span.findChar('x'), span.end());
    // The start lies one byte before this span. The search gives up instead of moving the start
    // forward, although there is a '.' at text + 3.
    EXPECT_EQ(UT_TextSpan(text + 2, text + 6).findChar('.', text + 1), text + 6); // before begin
    EXPECT_EQ(span.findChar('.', span.end()), span.end());
    // Where char is signed, \xE9 is negative, so the text's bytes and the wanted byte have to be
    // compared as the same type.
    EXPECT_EQ(span.findChar('\xE9'), text + 5);
    EXPECT_EQ(span.findLastChar('.'), text + 3);
    // The second argument is where the backward search starts: from offset 2 it meets the '.' at
    // 1, and from offset 0 it sees only 'a'.
    EXPECT_EQ(span.findLastChar('.', text + 2), text + 1);
    EXPECT_EQ(span.findLastChar('.', text), span.end());
    EXPECT_EQ(span.findLastChar('\xE9'), text + 5); // bytes above 127 match here too
    // A default span has null for its end, so "not found" is a null pointer here.
    EXPECT_EQ(UT_TextSpan().findLastChar('a'), nullptr);

    EXPECT_EQ(span.findText("b.c"), text + 2);
    EXPECT_EQ(span.findText(".", text + 2), text + 3);
    // An empty text is found at the very start, while a null one is not found at all.
    EXPECT_EQ(span.findText(""), text);
    EXPECT_EQ(span.findText(nullptr), span.end());
    // A match must lie wholly inside the span.
    const UT_TextSpan cut(text, text + 4);
    EXPECT_EQ(cut.findText("b.c"), cut.end());

    const UT_TextSpan aab("aab");
    // From here on the results are offsets, not pointers, and "not found" is theNotFound rather
    // than end().
    EXPECT_EQ(aab.findFirstNotOf("a", 0), 2);
    // No byte belongs to an empty set, so findFirstOf fails and findFirstNotOf, in the next check,
    // answers with its own start.
    EXPECT_EQ(aab.findFirstOf("", 0), theNotFound);
    EXPECT_EQ(aab.findFirstNotOf("", 1), 1);
    EXPECT_EQ(aab.findFirstOf("b", 0), 2);
    EXPECT_EQ(aab.findFirstOf("ab", 3), theNotFound);
    EXPECT_EQ(aab.findFirstNotOf("ab", 0), theNotFound);
    EXPECT_EQ(aab.findLastOf("a"), 1);
    // The second argument is the last offset looked at, itself included. One beyond the text, such
    // as 99 below, is brought down to the last byte, 2.
    EXPECT_EQ(aab.findLastOf("a", 0), 0);
    EXPECT_EQ(aab.findLastNotOf("b"), 1);
    EXPECT_EQ(aab.findLastNotOf("", 1), 1);
    EXPECT_EQ(aab.findLastNotOf("", 99), 2);
    EXPECT_EQ(aab.findLastOf("", 2), theNotFound);
    // A negative offset finds nothing. It does not count from the end, as a negative start does in
    // substring.
    EXPECT_EQ(aab.findLastOf("a", -1), theNotFound);
    EXPECT_EQ(UT_TextSpan().findLastNotOf("a"), theNotFound);
}

TEST(UT_TextSpan, Cutting)
{
    // The two flags choose the front and the back, in that order.
    EXPECT_EQ(str(UT_TextSpan("  x  ").trim(" ", true, true)), "x");
    EXPECT_EQ(str(UT_TextSpan("  x  ").trim(" ", true, false)), "x  ");
    EXPECT_EQ(str(UT_TextSpan("  x  ").trim(" ", false, true)), "  x");
    EXPECT_EQ(str(UT_TextSpan("  x  ").trim("", true, true)), "  x  ");
    EXPECT_EQ(str(UT_TextSpan("    ").trim(" ", true, true)), "");
    const char nul[] = "\0x\0";
    EXPECT_EQ(str(UT_TextSpan(nul, nul + 3).trim("q", true, true)), "x"); // NUL is in every set

    UT_TextSpan s("abcdef");
    s.dropFront(2);
    EXPECT_EQ(str(s), "cdef");
    s.dropBack(1);
    EXPECT_EQ(str(s), "cde");
    // A negative count changes nothing, and one larger than what is left empties the span, so
    // begin never passes end.
    s.dropFront(-1);
    EXPECT_EQ(str(s), "cde");
    s.dropBack(10);
    EXPECT_TRUE(s.isEmpty());
    UT_TextSpan t("ab");
    t.dropFront(5);
    EXPECT_EQ(t.begin(), t.end());

    const UT_TextSpan abc("abc");
    struct Case
    {
        int64_t start, count;
        const char* expected; // null: {null, null}
    };
    // A negative start counts from the end: -1 is offset 2, and the count of 5 is cut to the one
    // byte left, "c". -3 is offset 0, but -4 falls before the text and gives the null span, as do
    // a start at the length and a count of 0 or less.
    const Case cases[] = {{-1, 5, "c"}, {3, 1, nullptr}, {0, 0, nullptr}, {1, 1, "b"},
                          {-3, 2, "ab"}, {-4, 1, nullptr}, {0, 99, "abc"}, {1, -1, nullptr}};
    for (const Case& c : cases)
    {
        const UT_TextSpan sub = abc.substring(c.start, c.count);
        // Both pointers are compared with null, because isEmpty() would also accept an empty span
        // inside the text.
        if (!c.expected)
            EXPECT_TRUE(sub.begin() == nullptr && sub.end() == nullptr) << c.start << "," << c.count;
        else
            EXPECT_EQ(str(sub), c.expected) << c.start << "," << c.count;
    }

    // Separators in front of the token are skipped, and the next one ends it.
    EXPECT_EQ(str(UT_TextSpan(" , x y").firstToken(" ,")), "x");
    const UT_TextSpan seps(" ,");
    const UT_TextSpan none = seps.firstToken(" ,");
    // With no token left, the result is an empty span at the text's end, not the null span that
    // substring gives.
    EXPECT_EQ(none.begin(), seps.end());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(str(UT_TextSpan("word").firstToken(nullptr)), "word");
}

TEST(UT_TextSpan, NumberSyntax)
{
    struct Integer
    {
        const char* text;
        bool skip;
        bool expected;
    };
    // This is a check of characters, not of a value: "-" and "+-+7" pass, and so does white space
    // alone when it may be skipped, while an empty text fails. Skipping covers both ends but not
    // the gap in "1 2".
    const Integer integers[] = {{"+12", false, true},  {"-", false, true},   {"1 2", true, false},
                                {" 12 ", false, false}, {" 12 ", true, true}, {"", true, false},
                                {"+-+7", false, true},  {"12a", false, false}, {"  ", true, true}};
    for (const Integer& c : integers)
        EXPECT_EQ(UT_TextSpan(c.text).looksLikeInteger(c.skip), c.expected) << '"' << c.text << '"';

    struct Number
    {
        const char* text;
        bool skip, noDigits, underscore;
        bool expected;
    };
    // The flags allow white space around the number, a number without digits, and underscores.
    // Runs of signs pass at the front and right after the 'e', but not behind digits, so "1e+-5"
    // is accepted and "1e5-" is not. An underscore cannot come first, and an empty text fails even
    // where digits are not required.
    const Number numbers[] = {
        {"1.5e-3", false, false, false, true}, {"1e5.0", false, false, false, false},
        {"1_000", false, false, true, true},   {"1_000", false, false, false, false},
        {"_1", false, false, true, false},     {"1..2", false, false, false, false},
        {"+-1", false, false, false, true},    {".", false, false, false, false},
        {".", false, true, false, true},       {"1e+-5", false, false, false, true},
        {"1e5-", false, false, false, false},   {"1-5", false, false, false, false},
        {"1e2e3", false, false, false, false}, {" 5 ", true, false, false, true},
        {" 5 ", false, false, false, false},   {"5 x", true, false, false, false},
        {"e", false, false, false, false},     {"", false, true, false, false},
        {"-", false, true, false, true},       {"5.", false, false, false, true},
    };
    for (const Number& c : numbers)
        EXPECT_EQ(UT_TextSpan(c.text).looksLikeNumber(c.skip, c.noDigits, c.underscore), c.expected)
            << '"' << c.text << '"';
    // Scanning stops at a NUL.
    const char nul[] = "12\0x";
    EXPECT_TRUE(UT_TextSpan(nul, nul + 4).looksLikeNumber(false, false, false));
}

TEST(UT_TextSpan, SplittingExamples)
{
    using V = std::vector<std::string>;
    // The number is the most pieces wanted, not the most cuts: 4 pieces take 3 cuts, and the last
    // piece keeps its separators.
    EXPECT_EQ(strs(UT_TextSpan("a.b.c.d.e").splitAt(".", 4)), (V{"a", "b", "c", "d.e"}));
    EXPECT_EQ(strs(UT_TextSpan("a.b.c.d.e").splitAt(".", 1)), (V{"a.b.c.d.e"}));
    EXPECT_EQ(strs(UT_TextSpan(".a.").splitAt(".", 10)), (V{"", "a", ""}));
    // The separator is matched as a whole text, so a single '-' does not cut.
    EXPECT_EQ(strs(UT_TextSpan("a-b--c").splitAt("--", 10)), (V{"a-b", "c"}));
    // Matches are taken from the left and do not overlap: the cut uses the dashes at 1 and 2, and
    // the one at 3 stays with the 'b'.
    EXPECT_EQ(strs(UT_TextSpan("a---b").splitAt("--")), (V{"a", "-b"}));
    EXPECT_EQ(strs(UT_TextSpan("abc").splitAt("")), (V{"abc"}));
    EXPECT_EQ(strs(UT_TextSpan("abc").splitAt(nullptr)), (V{"abc"}));
    EXPECT_EQ(UT_TextSpan("").splitAt(",").size(), 1);

    // Unlike splitAt, this form drops empty pieces. That is why an empty text gives no pieces here
    // and one piece there.
    EXPECT_EQ(strs(UT_TextSpan(",,a,,b,").splitAtAnyOf(",")), (V{"a", "b"}));
    EXPECT_EQ(strs(UT_TextSpan("a;b,c").splitAtAnyOf(",;")), (V{"a", "b", "c"}));
    EXPECT_EQ(UT_TextSpan("").splitAtAnyOf(",").size(), 0);
    // With no separators the result is empty, whereas splitAt returns the whole text as one piece.
    EXPECT_EQ(UT_TextSpan("a,b").splitAtAnyOf("").size(), 0);
    EXPECT_EQ(UT_TextSpan("a,b").splitAtAnyOf(nullptr).size(), 0);
    const char high[] = "x\xFFy";
    EXPECT_EQ(strs(UT_TextSpan(high).splitAtAnyOf("\xFF")), (V{"x", "y"}));

    // The result replaces what the caller's array held.
    UT_Array<UT_TextSpan> out;
    out.append(UT_TextSpan("old"));
    UT_TextSpan("p q").splitAtAnyOf(out, " ");
    EXPECT_EQ(strs(out), (V{"p", "q"}));
    UT_TextSpan("p q").splitAt(out, " ", 2);
    EXPECT_EQ(strs(out), (V{"p", "q"}));
}

TEST(UT_TextSpan, SplittingAgreesWithPython)
{
    if (!oracle::pythonHas({"re"}))
        GTEST_SKIP() << "python3 is not available";
    // Texts over a small alphabet, so that separators meet, repeat and overlap.
    std::mt19937 random(2024);
    // The pick ends at 4, the last of the five letters, and so never takes the literal's NUL.
    std::uniform_int_distribution<int> length(0, 14), pick(0, 4);
    const char alphabet[] = "ab.-,";
    struct Job
    {
        std::string text, separator;
        int maxParts;
    };
    std::vector<Job> jobs;
    std::string input;
    for (int i = 0; i < 400; ++i)
    {
        Job job;
        for (int n = length(random); n > 0; --n)
            job.text += alphabet[pick(random)];
        job.separator = i % 3 == 0 ? "." : i % 3 == 1 ? "--" : "-.-";
        // i % 3 and i % 6 move together: "." gets 1 or 4 parts, "--" 2 or 5 and "-.-" 3 or 6. The
        // limit of 1000, more than these short texts can use, comes to all three separators in
        // turn.
        job.maxParts = 1 + i % 6;
        if (i % 7 == 0)
            job.maxParts = 1000;
        // Tab, newline and '|' are not in the alphabet, so they can divide the fields, lines and
        // pieces without being escaped.
        input += job.text + "\t" + job.separator + "\t" + std::to_string(job.maxParts) + "\n";
        jobs.push_back(job);
    }
    // splitAt is str.split with maxParts - 1 splits; splitAtAnyOf is re.split at [.,-]
    // without the empty pieces. Pieces are joined with '|', one line each.
    const oracle::Result r = oracle::runPython(
        "import sys, re\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    text, sep, parts = line.split('\\t')\n"
        "    print('|'.join(text.split(sep, int(parts) - 1)) if text else '')\n"
        "    print('|'.join(p for p in re.split('[.,-]', text) if p))\n",
        input);
    ASSERT_TRUE(r.exited(0));
    std::istringstream expected(r.output);
    for (const Job& job : jobs)
    {
        // The script prints two lines for each job, so both must be read here, in the order
        // printed, or the later jobs are compared with the wrong lines.
        std::string splitLine, anyLine;
        std::getline(expected, splitLine);
        std::getline(expected, anyLine);
        auto joined = [](const UT_Array<UT_TextSpan>& pieces)
        {
            std::string out;
            // No pieces and one empty piece both join to an empty line, so this comparison cannot
            // tell them apart; the checks of size() in the examples do.
            for (int64_t i = 0; i < pieces.size(); ++i)
                out += (i ? "|" : "") + str(pieces[i]);
            return out;
        };
        const UT_TextSpan span(job.text.c_str());
        EXPECT_EQ(joined(span.splitAt(job.separator.c_str(), job.maxParts)), splitLine)
            << job.text << " at " << job.separator << " " << job.maxParts;
        EXPECT_EQ(joined(span.splitAtAnyOf(".,-")), anyLine) << job.text;
    }
}

TEST(UT_TextSpan, NothingReadsPastTheEnd)
{
    // Every operation over text that ends right before an unreadable page.
    for (const std::string bytes : {"", "a", "  x", "1.5e", "12", "a.b.", "ab,"})
    {
        // Must stay alive as long as the span and the borrowed handle below, which point into its
        // page.
        GuardedText guarded(bytes);
        const UT_TextSpan s = guarded.span();
        // None of the listed texts equals "a.b.c.d", so the result must not be 0. For "a.b." the
        // whole span matches first, and a comparison that went on would read the guard page.
        EXPECT_EQ(s.compare(UT_TextSpan("a.b.c.d")) == 0, bytes == "a.b.c.d");
        // The results of these calls are dropped, since the check is that they return without a
        // fault.
        s.compare(UT_TextSpan("zz"), false);
        s.compareLeading("a.b.c.d.e.f", 8);
        s.startsWith("a.b.c.d.e");
        s.endsWith("1.5e");
        s.findChar('q');
        s.findLastChar('q');
        s.findText("qq");
        s.findText("b.");
        s.findFirstOf("q");
        s.findFirstNotOf(" ");
        s.findLastOf("q");
        s.findLastNotOf(" ");
        s.trim("ab, .", true, true);
        s.firstToken(" ");
        s.substring(0, 100);
        s.looksLikeInteger(true);
        s.looksLikeNumber(true, true, true);
        EXPECT_EQ(s.splitAt(".").size() >= 1, true);
        s.splitAt(",.");
        s.splitAtAnyOf(" ,.");

        // Holders borrowing the same text, ordered and joined.
        UT_StringArray names;
        names.append(UT_StringHolder("a.b.c"));
        // The handle carries a length but no NUL behind its text, so sorting and searching with it
        // must go by that length.
        UT_StringHandle borrowed(s.begin(), s.length());
        names.insertSorted(borrowed, true, true);
        names.insertSorted(borrowed, false, false);
        names.findSorted(borrowed, true, false);
        UT_MutableString copy(s);
        EXPECT_EQ(copy.toStdString(), bytes);
        EXPECT_EQ(copy.compare(UT_StringHolder(borrowed), true), 0);
    }
}

TEST(UT_TextSpan, AppendCodePoints)
{
    struct Case
    {
        const char* bytes;
        std::vector<int32_t> expected;
    };
    // Two kinds of bad input differ. A complete sequence with a forbidden value gives one U+FFFD:
    // ED A0 80 decodes to 0xD800. A broken or truncated sequence ends the decoding, and what came
    // before is kept. In a good one, C3 A9 gives (3 << 6) + 0x29 = 0xE9.
    const Case cases[] = {
        {"\x41\xC3\xA9\xE2\x82", {0x41, 0xE9}},     // stops at the truncated sequence
        {"\xC0\x80", {0xFFFD}},                     // an overlong NUL
        {"\xF0\x9F\x98\x80!", {0x1F600, '!'}},
        {"\xED\xA0\x80", {0xFFFD}},                 // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD}},             // above U+10FFFF
        {"ab\x80z", {'a', 'b'}},                    // a byte that cannot start a sequence
        {"a\xE2\x82z", {'a'}},                      // a broken sequence appends nothing
        {"", {}},
    };
    for (const Case& c : cases)
    {
        UT_Array<int32_t> points;
        // An entry put in beforehand shows that the code points are added behind what the array
        // holds.
        points.append(-1);
        UTappendCodePoints(UT_MutableString(c.bytes), points);
        std::vector<int32_t> expected{-1};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(std::vector<int32_t>(points.begin(), points.end()), expected);
    }
    UT_Array<int32_t> none;
    UTappendCodePoints(UT_MutableString(), none);
    EXPECT_TRUE(none.isEmpty());
}
} // namespace

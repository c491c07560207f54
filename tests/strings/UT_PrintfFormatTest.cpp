// Tests of printf-style formats for streams: the stream state each specification sets, the
// warnings about surrounding text, and a generated table of conversions, flags, widths and
// precisions whose stream output must match glibc's printf.

#include <UT/UT_OStringStream.h>
#include <UT/UT_PrintfFormat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using std::ios_base;

/// Collects what std::cerr receives while it lives.
class CerrCapture
{
public:
    CerrCapture() : myOld(std::cerr.rdbuf(myText.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(myOld); }
    std::string text() const { return myText.str(); }

private:
    std::ostringstream myText;
    std::streambuf* myOld;
};

std::string outputOf(const UT_OStringStream& os)
{
    return std::string(os.str().c_str(), static_cast<size_t>(os.str().length()));
}
} // namespace

TEST(UT_PrintfFormat, StreamStateOfEachSpecification)
{
    struct Case
    {
        const char* format;
        ios_base::fmtflags flags;
        std::streamsize width, precision;
        char fill;
    };
    const ios_base::fmtflags none{};
    const Case cases[] = {
        {"%08.3f", ios_base::fixed | ios_base::internal, 8, 3, '0'},
        {"%-10d", ios_base::left | ios_base::dec, 10, 6, ' '},
        {"%#x", ios_base::hex | ios_base::showbase, 0, 6, ' '},
        {"%#X", ios_base::hex | ios_base::uppercase | ios_base::showbase, 0, 6, ' '},
        {"%#o", ios_base::oct | ios_base::showbase, 0, 6, ' '},
        {"%#g", ios_base::showpoint, 0, 6, ' '},
        {"%G", ios_base::uppercase, 0, 6, ' '},
        {"%#e", ios_base::scientific | ios_base::showpoint, 0, 6, ' '},
        {"%E", ios_base::scientific | ios_base::uppercase, 0, 6, ' '},
        {"%#d", ios_base::dec, 0, 6, ' '},
        {"%.f", ios_base::fixed, 0, 0, ' '},
        {"%+ 12.15e", ios_base::scientific | ios_base::showpos, 12, 15, ' '},
        {"%0+0#5x", ios_base::hex | ios_base::showpos | ios_base::internal | ios_base::showbase,
         5, 6, '0'},
        {"%-08d", ios_base::left | ios_base::dec, 8, 6, ' '}, // '-' wins over '0'
        // Widths and precisions stop at 4096, which the stream's output keeps on the stack.
        {"%99999999999d", ios_base::dec, 4096, 6, ' '},
        {"%4096.4095e", ios_base::scientific, 4096, 4095, ' '},
        {"%4097.99999999999999999999f", ios_base::fixed, 4096, 4096, ' '},
    };
    for (const Case& c : cases)
    {
        UT_OStringStream os;
        os.flags(none);
        UTapplyPrintfFormat(os, c.format);
        EXPECT_EQ(os.flags(), c.flags) << c.format;
        EXPECT_EQ(os.width(), c.width) << c.format;
        EXPECT_EQ(os.precision(), c.precision) << c.format;
        EXPECT_EQ(os.fill(), c.fill) << c.format;
    }

    // The largest values print (a precision of millions would overflow the stack).
    UT_OStringStream wide;
    UTapplyPrintfFormat(wide, "%.999999999f") << 1e300;
    EXPECT_EQ(wide.str().length(), 302 + 4096);
    UTapplyPrintfFormat(wide, "%999999999d") << 7;
    EXPECT_EQ(wide.str().length(), 302 + 4096 + 4096);

    // Each specification replaces the alignment, base and notation, and adds the rest.
    UT_OStringStream os;
    UTapplyPrintfFormat(os, "%#o");
    UT_PrintfFormat("%X").apply(os);
    EXPECT_EQ(os.flags() & ios_base::basefield, ios_base::hex);
    os << UT_PrintfFormat("%-5d") << UT_PrintfFormat("%e");
    EXPECT_EQ(os.flags(), ios_base::scientific | ios_base::uppercase | ios_base::showbase |
                              ios_base::skipws);
    EXPECT_EQ(outputOf(os), ""); // the format texts themselves are not written
}

TEST(UT_PrintfFormat, UnknownConversionsAndSurroundingText)
{
    struct Case
    {
        const char* format;
        bool applied;
        std::string warning;
    };
    const Case cases[] = {
        {"%5s", false, ""},
        {"%ld", false, ""},
        {"%-", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
        {"x%d", true, "Warning: extra text \"x\" before format string \"x%d\" ignored.\n\r"},
        {"%dx", true, "Warning: extra text \"x\" after format string \"%dx\" ignored.\n"},
        {"abc", false, "Warning: extra text \"abc\" before format string \"abc\" ignored.\n\r"},
        // The leading text in its string form: quoted when it holds white space, escaped.
        {"a b%d", true,
         "Warning: extra text \"\"a b\"\" before format string \"a b%d\" ignored.\n\r"},
        {"q\"%q", false,
         "Warning: extra text \"q\\\"\" before format string \"q\"%q\" ignored.\n\r"},
        {"<%5.2f>", true,
         "Warning: extra text \"<\" before format string \"<%5.2f>\" ignored.\n\r"
         "Warning: extra text \">\" after format string \"<%5.2f>\" ignored.\n"},
    };
    for (const Case& c : cases)
    {
        UT_OStringStream os;
        os.width(3);
        os.fill('*');
        const ios_base::fmtflags before = os.flags();
        CerrCapture capture;
        EXPECT_EQ(&UTapplyPrintfFormat(os, c.format), &os);
        const std::string format = c.format ? c.format : "(null)";
        EXPECT_EQ(capture.text(), c.warning) << format;
        EXPECT_EQ(os.flags() != before || os.width() != 3 || os.fill() != '*', c.applied)
            << format;
    }
}

TEST(UT_PrintfFormat, AgreesWithPrintf)
{
    // Every order-free combination of the flags the stream form carries, with widths and
    // (for the floating conversions) precisions. Precisions of integer conversions and the ' '
    // flag are left out: a stream has no minimum digit count, and the blank is ignored.
    std::vector<std::string> flagSets;
    for (int mask = 0; mask < 16; ++mask)
    {
        std::string flags;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit))
                flags += "-+#0"[bit];
        flagSets.push_back(flags);
    }
    flagSets.push_back("0-");
    flagSets.push_back("#0+#");
    const char* widths[] = {"", "1", "7", "14"};
    const char* precisions[] = {"", ".", ".0", ".1", ".4", ".10"};
    const int ints[] = {0, 1, -1, 7, -42, 255, 123456789, INT_MIN, INT_MAX};
    const unsigned unsigneds[] = {0u, 1u, 8u, 255u, 0xDEADBEEFu, UINT_MAX};
    const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 123.456, 1e-5, 9.9999995, 1e10,
                              -6.02214076e23, 1e100};

    std::vector<std::string> mismatches;
    int compared = 0;
    auto check = [&](const std::string& spec, auto value)
    {
        char expected[512];
        std::snprintf(expected, sizeof(expected), spec.c_str(), value);
        UT_OStringStream os;
        UTapplyPrintfFormat(os, spec.c_str()) << value;
        ++compared;
        if (outputOf(os) != expected)
            mismatches.push_back(spec + " of " + std::to_string(value) + ": printf '" +
                                 expected + "', stream '" + outputOf(os) + "'");
    };
    for (const std::string& flags : flagSets)
        for (const char* width : widths)
        {
            const std::string head = "%" + flags + width;
            for (int v : ints)
                check(head + "d", v);
            for (const char* conversion : {"o", "x", "X"})
                for (unsigned v : unsigneds)
                    check(head + conversion, v);
            for (const char* precision : precisions)
                for (const char* conversion : {"f", "e", "E", "g", "G"})
                    for (double v : doubles)
                        check(head + precision + conversion, v);
        }
    EXPECT_GT(compared, 20000);
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, the first: "
                                    << mismatches.front();
}

// Tests of quoting and escaping: the quote tests, quoteIfNeeded against the text form that
// writeTo writes, the three escape sets, expandEscapes' decoding (complete, incomplete and
// out-of-range escapes), round trips of random byte texts through quoting and decoding, and
// python3's ast.literal_eval decoding our escaped texts back to the original bytes.

#include <UT/UT_MutableString.h>
#include <UT/UT_Quoting.h>
#include <UT/UT_StringHolder.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/// The text with control and high bytes shown as \xhh, for failure messages.
std::string shown(const std::string& text)
{
    std::string out;
    char hex[8];
    for (unsigned char c : text)
    {
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
        {
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

/// Random texts of the bytes 1 to 255 with quotes and backslashes in plenty.
std::vector<std::string> randomTexts(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 24), byte(1, 255), pick(0, 5);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
    {
        std::string text;
        for (int n = length(random); n > 0; --n)
        {
            switch (pick(random))
            {
            case 0:
                text += '"';
                break;
            case 1:
                text += '\'';
                break;
            case 2:
                text += '\\';
                break;
            default:
                text += char(byte(random));
            }
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(UT_Quoting, QuoteTests)
{
    EXPECT_TRUE(UT_MutableString("a b").hasWhitespace());
    EXPECT_TRUE(UT_MutableString("a\vb").hasWhitespace());
    EXPECT_FALSE(UT_MutableString("a\rb").hasWhitespace()); // a carriage return is not one
    EXPECT_FALSE(UT_MutableString().hasWhitespace());

    struct Case
    {
        const char* text;
        char q;
        bool expected;
    };
    const Case cases[] = {
        {"\"\"", '"', true},  {"\"a b\"", '"', true},  {"'a'", '\'', true},
        {"'a'", '"', false},  {"\"a\\\"", '"', false}, {"\"", '"', false},
        {"\"a", '"', false},  {"", '"', false},        {nullptr, '"', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UT_MutableString(c.text).isQuotedWith(c.q), c.expected) << (c.text ? c.text : "(null)");
}

TEST(UT_Quoting, QuoteIfNeeded)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"a\\b", "a\\b"},                 // no white space: no quotes, no escapes
        {"\"a b\"", "\"a b\""},           // already quoted
        {"\"a b\" c\"", "\"a b\" c\""},   // starts and ends with a double quote
        {"a b", "\"a b\""},
        {"a\\ b", "\"a\\\\ b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb", "\"a\tb\""},
        {"a\rb", "a\rb"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        s.quoteIfNeeded(false);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
        if (std::strcmp(c.text, c.expected) == 0)
        {
            EXPECT_EQ(s.buffer(), c.text); // left alone, still borrowed
        }
    }

    UT_MutableString empty("");
    empty.quoteIfNeeded(false);
    EXPECT_STREQ(empty.c_str(), "");
    empty.quoteIfNeeded(true);
    EXPECT_STREQ(empty.c_str(), "\"\"");
    EXPECT_TRUE(empty.isBorrowed()); // the static two-character text
    UT_MutableString none;
    none.quoteIfNeeded(true);
    EXPECT_STREQ(none.c_str(), "\"\"");
    UT_MutableString deep{UT_StringHolder()};
    deep.quoteIfNeeded(true);
    EXPECT_STREQ(deep.c_str(), "\"\"");
    EXPECT_FALSE(deep.isBorrowed()); // an always-deep string copies it

    // The one quoting rule of the text form: writeTo writes what quoteIfNeeded makes of a text
    // with white space.
    for (const std::string& text : randomTexts(300, 3))
    {
        if (text.find_first_of(" \t\n\v\f") == std::string::npos || text.size() < 2 ||
            (text.front() == '"' && text.back() == '"') || text.find('\0') != std::string::npos)
            continue;
        UT_MutableString s(text.c_str(), true);
        std::ostringstream os;
        s.writeTo(os);
        s.quoteIfNeeded(false);
        EXPECT_EQ(os.str(), s.c_str()) << shown(text);
    }
}

TEST(UT_Quoting, QuotedForms)
{
    struct Case
    {
        const char* text;
        char quote;
        bool escapeNonPrintable;
        bool automatic;
        const char* expected;
    };
    const Case cases[] = {
        {"a\tb", '"', true, false, "\"a\\tb\""},
        {"a\tb", '"', false, false, "\"a\tb\""},
        {"\x01\n\r\x7f", '"', true, false, "\"\\x01\\n\\r\\x7f\""},
        {"caf\xC3\xA9", '\'', true, false, "'caf\\xc3\\xa9'"},
        {"it's", '\'', false, false, "'it\\'s'"},
        {"a\\b\"", '"', false, false, "\"a\\\\b\\\"\""},
        {"", '"', true, false, "\"\""},
        {nullptr, '\'', true, false, "''"},
        {"it's", '\'', false, true, "\"it's\""},             // switches to the double quote
        {"say \"hi\"", '"', false, true, "'say \"hi\"'"},     // and to the single one
        {"'both\"", '\'', false, true, "'\\'both\"'"},       // both in it: as asked
        {"plain", '\'', false, true, "'plain'"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString source(c.text);
        const UT_MutableString q = c.automatic ? source.quotedAuto(c.quote, c.escapeNonPrintable)
                                               : source.quoted(c.quote, c.escapeNonPrintable);
        EXPECT_STREQ(q.c_str(), c.expected) << (c.text ? shown(c.text) : "(null)");
        EXPECT_TRUE(q.isAlwaysDeep());
        EXPECT_FALSE(q.isBorrowed());
    }
}

TEST(UT_Quoting, EscapeNonPrintable)
{
    struct Case
    {
        const char* text;
        char quote;
        const char* expected;
    };
    const Case cases[] = {
        {"caf\xE9", '"', "caf\\xe9"},
        {"tab\there\n\r", '"', "tab\\there\\n\\r"},
        {"a\\b", '"', "a\\\\b"},
        {"say \"hi\" it's", '"', "say \\\"hi\\\" it's"},
        {"say \"hi\" it's", '\'', "say \"hi\" it\\'s"},
        {"a`b", '`', "a\\x60b"}, // a quote without a short form
        {"\x7F\x01", '"', "\\x7f\\x01"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        s.escapeNonPrintable(c.quote);
        EXPECT_STREQ(s.c_str(), c.expected) << shown(c.text);
    }
    const char* plain = "plain text, nothing to do";
    UT_MutableString untouched(plain);
    untouched.escapeNonPrintable('"');
    EXPECT_EQ(untouched.buffer(), plain);
    UT_MutableString none;
    none.escapeNonPrintable('"');
    EXPECT_EQ(none.buffer(), nullptr);

    std::ostringstream os;
    for (char c : {'"', '\\', 'a'})
        UTwriteEscapedChar(os, c);
    UTwriteEscapedChar(os, '\0');
    EXPECT_EQ(os.str(), std::string("\\\"\\\\a\\\0", 7));
}

TEST(UT_Quoting, ExpandEscapes)
{
    struct Case
    {
        const char* text;
        bool extended;
        const char* expected;
    };
    const Case cases[] = {
        {"\\u00e9", true, "\xC3\xA9"},
        {"\\65", true, "A"},
        {"\\65", false, "65"},
        {"\\ud800", true, ""},               // a surrogate writes nothing
        {"\\U0001F600!", true, "\xF0\x9F\x98\x80!"},
        {"\\U00110000x", true, "x"},         // beyond U+10FFFF: nothing
        {"\\1114111", true, "\xF4\x8F\xBF\xBF"},
        {"\\1114112.", true, "."},
        {"\\0000000000651", true, "A1"},     // 12 digits at most; the 13th is text
        {"\\u00e9", false, "u00e9"},
        {"\\n\\r\\t", false, "\n\r\t"},
        {"\\x41\\x7a", false, "Az"},
        {"\\xC3\\xa9", false, "\xC3\xA9"},
        {"\\x4g", false, "g"},               // incomplete: the escape and its digit go
        {"\\xg", false, "g"},
        {"a\\u12", true, "a"},
        {"\\U1234567", true, ""},
        {"a\\", false, "a\\"},               // a backslash that ends the text stays
        {"\\\\", false, "\\"},
        {"\\\"\\'", false, "\"'"},
        {"\\q\\ ", false, "q "},
        {"a\\x00b", false, "a"},             // a NUL byte ends the text
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        s.expandEscapes(c.extended);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text << " " << c.extended;
        EXPECT_FALSE(s.isBorrowed());
    }
    const char* plain = "no escapes";
    UT_MutableString untouched(plain);
    untouched.expandEscapes(true);
    EXPECT_EQ(untouched.buffer(), plain);
}

TEST(UT_Quoting, EscapesRoundTrip)
{
    for (const std::string& text : randomTexts(2000, 16))
    {
        for (char quote : {'"', '\''})
        {
            for (bool nonPrintable : {false, true})
            {
                for (bool extended : {false, true})
                {
                    UT_MutableString q = UT_MutableString(text.c_str()).quoted(quote, nonPrintable);
                    ASSERT_TRUE(q.length() >= 2 && q.c_str()[0] == quote &&
                                q.c_str()[q.length() - 1] == quote);
                    UT_MutableString inner(q.c_str() + 1, true, int32_t(q.length() - 2));
                    inner.expandEscapes(extended);
                    EXPECT_EQ(inner.toStdString(), text) << shown(q.c_str());
                }
            }
            UT_MutableString escaped(text.c_str(), true);
            escaped.escapeNonPrintable(quote);
            for (const char* c = escaped.c_str(); *c; ++c)
                ASSERT_TRUE(*c >= 0x20 && *c < 0x7F) << shown(escaped.c_str());
            escaped.expandEscapes(true);
            EXPECT_EQ(escaped.toStdString(), text);
        }
    }
}

TEST(UT_Quoting, PythonDecodesOurEscapes)
{
    if (!oracle::pythonHas({"ast"}))
        GTEST_SKIP() << "python3 is not available";
    // Each line a Python bytes literal: b followed by our quoted form or, between double
    // quotes, the escapeNonPrintable form. Python prints the bytes it decodes, in hex.
    const std::vector<std::string> texts = randomTexts(400, 42);
    std::string input;
    for (const std::string& text : texts)
    {
        const UT_MutableString source(text.c_str());
        input += "b" + source.quoted('"', true).toStdString() + "\n";
        input += "b" + source.quoted('\'', true).toStdString() + "\n";
        UT_MutableString escaped(text.c_str(), true);
        escaped.escapeNonPrintable('"');
        input += "b\"" + escaped.toStdString() + "\"\n";
    }
    const oracle::Result r = oracle::runPython("import ast, sys\n"
                                               "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                               "    print(ast.literal_eval(line).hex())\n",
                                               input);
    ASSERT_TRUE(r.exited(0)) << r.output;
    std::istringstream decoded(r.output);
    for (const std::string& text : texts)
    {
        std::string hex;
        for (unsigned char c : text)
        {
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", c);
            hex += two;
        }
        for (int form = 0; form < 3; ++form)
        {
            std::string got;
            std::getline(decoded, got);
            EXPECT_EQ(got, hex) << "form " << form << " of " << shown(text);
        }
    }
}
} // namespace

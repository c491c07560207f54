// The JSON writer: exact text for a table of documents and settings, numbers as "%.*g" writes
// them, binary bytes for the format's examples, uniform arrays fixed and declared, string
// tokens and their scopes, binary and text of one document read back to the same events by
// the parser, and text that python3's json and jq accept.
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_Options.h>
#include <UT/UT_PackedBits.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "JSONEventLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Body = std::function<void(UT_JSONWriter&)>;

/// What body writes to a text buffer, after setup has set the options.
std::string written(const Body& body, const Body& setup = {}, bool binary = false)
{
    UT_TextBuffer out;
    {
        // The writer is destroyed at the end of this block, before the buffer is read, so nothing
        // it may still hold back is missed.
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
        // An empty std::function tests false, so the default argument means that no options are
        // set. Setup runs before the switch to binary and sees a writer that has written nothing.
        if (setup)
            setup(*w);
        if (binary)
        {
            // The switch puts the five header bytes into the buffer, which is why it comes before
            // the body and why bin() starts with them.
            EXPECT_TRUE(w->setBinary(true));
        }
        body(*w);
    }
    // Built from the length, because binary output contains zero bytes at which a plain C string
    // would end.
    return std::string(out.c_str(), static_cast<size_t>(out.length()));
}

std::string binary(const Body& body, const Body& setup = {})
{
    return written(body, setup, true);
}

/// The binary header and then the bytes.
std::string bin(std::initializer_list<int> bytes)
{
    std::string out = "\x7FNSJb";
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// Used on both sides of the binary comparisons so that a failure prints readable bytes.
std::string hex(const std::string& bytes)
{
    std::string out;
    // Two digits, a space and the terminator. The loop variable is unsigned so that 0xFF prints as
    // FF and not as a sign-extended int.
    char h[4];
    for (unsigned char c : bytes)
    {
        std::snprintf(h, sizeof h, "%02X ", c);
        out += h;
    }
    return out;
}

/// {"a": 1, "b": [1, 2]}
void smallMap(UT_JSONWriter& w)
{
    w.openMap();
    w.writeKey("a");
    w.writeInt32(1);
    w.writeKey("b");
    w.openArray();
    w.writeInt32(1);
    w.writeInt32(2);
    w.closeArray();
    w.closeMap();
}

TEST(UT_JSONWriter, TextLayout)
{
    struct Case
    {
        const char* name;
        Body setup;
        Body body;
        // Null stands for a case too long to spell out; the loop at the end then checks just the
        // place of the first line break.
        const char* expected;
    };
    const auto nested = [](UT_JSONWriter& w)
    {
        w.openMap();
        w.writeKey("a");
        w.openMap();
        w.writeKey("b");
        w.writeInt32(1);
        w.closeMap();
        w.closeMap();
    };
    // By default a key starts a new line, array elements stay on theirs, a closing bracket gets
    // its own line at the level of its container, and a line break follows the outermost bracket.
    // One level is eight columns, written as a tab.
    const std::vector<Case> cases = {
        {"defaults", {}, smallMap, "{\n\t\"a\":1,\n\t\"b\":[1,2\n\t]\n}\n"},
        {"pretty print off", [](UT_JSONWriter& w) { w.setPrettyPrint(false); }, smallMap,
         "{\"a\":1,\"b\":[1,2]}"},
        {"pretty compact", [](UT_JSONWriter& w) { w.setPrettyCompact(true); }, smallMap,
         "{\n\t\"a\": 1, \n\t\"b\": [1, 2\n\t]\n}\n"},
        {"empty map", {}, [](UT_JSONWriter& w) { w.openMap(), w.closeMap(); }, "{\n}\n"},
        {"single integer", {}, [](UT_JSONWriter& w) { w.writeInt32(42); }, "42"},
        {"text width 10", [](UT_JSONWriter& w) { w.setTextWidth(10); },
         [](UT_JSONWriter& w)
         {
             // After "[100,200," the line has 9 columns, still within 10, so 300 goes on it. With
             // "300," it has 13, so 400 starts a new line. A value can thus run past the width; it
             // is the next one that wraps.
             w.openArray();
             for (int v : {100, 200, 300, 400})
                 w.writeInt32(v);
             w.closeArray();
         },
         "[100,200,300,\n\t400\n]\n"},
        {"text width 0 never breaks", [](UT_JSONWriter& w) { w.setTextWidth(0); },
         [](UT_JSONWriter& w)
         {
             // The line comes to 500 columns, 1 for the bracket, 400 digits and 99 commas, well
             // past the default width of 256, so a break would appear if 0 did not switch wrapping
             // off.
             w.openArray();
             for (int i = 0; i < 100; ++i)
                 w.writeInt32(1000);
             w.closeArray();
         },
         nullptr},
        {"indent step 4", [](UT_JSONWriter& w) { w.setIndentStep(4); }, nested,
         "{\n    \"a\":{\n\t\"b\":1\n    }\n}\n"},
        {"indent step 0", [](UT_JSONWriter& w) { w.setIndentStep(0); }, nested,
         "{\n\"a\":{\n\"b\":1\n}\n}\n"},
        {"key inside an array", {},
         [](UT_JSONWriter& w)
         {
             // In an array the key is laid out like a key, on a new line, but is then an ordinary
             // element: a comma follows it and not a colon.
             w.openArray();
             w.writeKey("k");
             w.writeInt32(1);
             w.closeArray();
         },
         "[\n\t\"k\",1\n]\n"},
        {"key with no container", {}, [](UT_JSONWriter& w) { w.writeKey("k"), w.writeNull(); }, "\"k\":null"},
        {"array closed without a line break", {},
         [](UT_JSONWriter& w)
         {
             w.openArray();
             w.writeBool(true);
             w.writeBool(false);
             // The argument drops the break before the bracket. The one after the outermost
             // bracket stays.
             w.closeArray(false);
         },
         "[true,false]\n"},
        {"scalars and strings", [](UT_JSONWriter& w) { w.setPrettyPrint(false); },
         [](UT_JSONWriter& w)
         {
             w.openArray();
             w.writeNull();
             // The smallest int64 has no literal of its own, since 9223372036854775808 does not
             // fit the type before the minus is applied.
             w.writeInt64(-9223372036854775807 - 1);
             w.writeInt64Wide(7);
             // Of the control bytes, those with a short escape are escaped; 0x01 is copied raw, as
             // are 0x7F, the UTF-8 bytes and the slash.
             w.writeString("a\"b\\c\b\f\n\r\t\x01\x7F\xC3\xA9/");
             // The length wins over the terminator: three bytes of "abcdef" are written.
             w.writeString("abcdef", 3);
             w.writeStringHolder(UT_StringHolder("held"));
             // A holder without a string is written as "" and not as null.
             w.writeStringHolder(UT_StringHolder());
             w.closeArray();
         },
         "[null,-9223372036854775808,7,\"a\\\"b\\\\c\\b\\f\\n\\r\\t\x01\x7F\xC3\xA9/\",\"abc\",\"held\",\"\"]"},
        {"string arrays", [](UT_JSONWriter& w) { w.setPrettyPrint(false); },
         [](UT_JSONWriter& w)
         {
             // In text both array calls give the same result, so they can be compared in one
             // document.
             UT_StringArray names;
             names.append("x");
             names.append("y\n");
             w.openArray();
             w.writeStringArray(names);
             w.writeStringArrayTexts(names);
             w.closeArray();
         },
         "[[\"x\",\"y\\n\"],[\"x\",\"y\\n\"]]"},
        {"uniform arrays", [](UT_JSONWriter& w) { w.setPrettyPrint(false); },
         [](UT_JSONWriter& w)
         {
             const uint8_t bytes[] = {0, 255};
             const int16_t shorts[] = {-32768, 5};
             const uint16_t ushorts[] = {65535};
             const double doubles[] = {0.1, -2};
             w.openMap();
             w.writeKey("u8");
             w.writeUniformUInt8(2, bytes);
             w.writeKey("i16");
             w.writeUniformInt16(2, shorts);
             w.writeKey("u16");
             w.writeUniformUInt16(1, ushorts);
             w.writeKey("f64");
             w.writeUniformFloat64(2, doubles);
             w.writeKey("as16");
             // The declared type decides the digits, not the type of the data: the same 0.1 comes
             // out as 0.1 here and as 0.100000000000000006 in the float64 array above.
             w.writeUniformAs(UT_JSONWriter::UT_JSON_REAL16, 2, doubles);
             w.writeKey("none");
             // With a count of 0 a null pointer is accepted and an empty array is written.
             w.writeUniformInt32(0, nullptr);
             w.closeMap();
         },
         "{\"u8\":[0,255],\"i16\":[-32768,5],\"u16\":[65535],\"f64\":[0.100000000000000006,-2],"
         "\"as16\":[0.1,-2],\"none\":[]}"},
        {"uniform array as the document", {},
         [](UT_JSONWriter& w)
         {
             // A uniform array closes on its own line of elements, where openArray and closeArray
             // would break before the bracket. The final line break still comes.
             const int32_t v[] = {1, 2};
             w.writeUniformInt32(2, v);
         },
         "[1,2]\n"},
        {"comments", [](UT_JSONWriter& w) { w.setComments(true); },
         [](UT_JSONWriter& w)
         {
             w.openMap();
             w.writeKey("a");
             w.writeInt32(1);
             // The comma after 1 is written before the comment, which takes a line of its own and
             // ends with a break and the indentation. The following key then starts another line,
             // and so a line holding just a tab is left between them.
             w.writeComment("n=%d", 3);
             w.writeKey("b");
             w.writeInt32(2);
             w.closeMap();
         },
         "{\n\t\"a\":1,\n\t// n=3\n\t\n\t\"b\":2\n}\n"},
        {"comments off", {},
         [](UT_JSONWriter& w)
         {
             w.openArray();
             // Comments are off by default, and then the call writes nothing and leaves the
             // separators alone.
             w.writeComment("gone");
             w.writeInt32(1);
             w.closeArray();
         },
         "[1\n]\n"},
        {"raw text", [](UT_JSONWriter& w) { w.setPrettyPrint(false); },
         [](UT_JSONWriter& w)
         {
             w.openArray();
             w.writeInt32(1);
             // Raw text is not a value: it neither writes nor uses up the pending comma, which
             // therefore comes after it, before the 2.
             w.writeRawText(" /*x*/ ", 7);
             // In text a raw byte writes nothing, so no '!' is expected. In binary it does write.
             w.writeRawByte('!');
             w.writeInt32(2);
             w.closeArray();
         },
         "[1 /*x*/ ,2]"},
        {"indent", {},
         [](UT_JSONWriter& w)
         {
             w.indent(-5); // stays at 0
             // The extra level shows in the line of the closing bracket, which gets one tab
             // although the array is the outermost.
             w.indent(1);
             w.openArray();
             w.writeInt32(1);
             w.closeArray();
         },
         "[1\n\t]\n"},
    };
    for (const Case& c : cases)
    {
        const std::string text = written(c.body, c.setup);
        if (c.expected)
            EXPECT_EQ(text, c.expected) << c.name;
        else
            EXPECT_EQ(text.find('\n'), text.size() - 3) << c.name; // "...\n]\n"
    }
}

TEST(UT_JSONWriter, QuotingAtEveryPosition)
{
    // The seven escaped bytes and neighbours that are copied as they are, at every position of
    // texts around the eight-byte steps of the scan.
    const std::string escaped = "\b\t\n\f\r\"\\";
    // Runs parallel to escaped: the letter at an index is what follows the backslash for the byte
    // at that index. The two strings must keep the same order.
    const std::string letters = "btnfr\"\\";
    // The literal spells 13 bytes; length 14 takes its terminating zero along, so a zero byte is
    // tested too. Several are direct neighbours of an escaped byte, such as 0x07 and 0x0B, '!' and
    // '#' around the quote, and '[' and ']' around the backslash.
    const std::string plain = std::string("\x01\x07\x0B\x0E\x1F !#[]\x7F\x80\xFF", 14);
    for (const std::string& bytes : {escaped, plain})
    {
        for (char c : bytes)
        {
            // Lengths up to 20 cover texts shorter than one step of eight, exactly one and two
            // steps, and rests of up to seven bytes.
            for (size_t length = 1; length <= 20; ++length)
            {
                for (size_t at = 0; at < length; ++at)
                {
                    std::string text(length, 'a');
                    text[at] = c;
                    // Adds a byte with the high bit set at a varying place. It can fall on the
                    // byte under test and replace it, as it does for length 1, so the expected
                    // text is built from the finished string and not from c.
                    text[(at * 7 + 3) % length] = '\xC3';
                    std::string expected = "\"";
                    for (char t : text)
                    {
                        const size_t e = escaped.find(t);
                        expected += e == std::string::npos ? std::string(1, t) : std::string("\\") + letters[e];
                    }
                    expected += "\"";
                    ASSERT_EQ(written([&](UT_JSONWriter& w) { w.writeString(text.data(), int64_t(length)); }),
                              expected)
                        << "byte " << int(static_cast<unsigned char>(c)) << " at " << at << " of " << length;
                }
            }
        }
    }
}

TEST(UT_JSONWriter, RealTexts)
{
    struct Case
    {
        Body body;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A precision of 9 gives float 9 digits, double 18 and half 5, as 0.0999755859375 is written
    // 0.099976. The AsReal calls add ".0" where the text would read as an integer, and leave 0.25
    // and 1e+20 alone. Negative zero loses its sign.
    const std::vector<Case> cases = {
        {[](UT_JSONWriter& w) { w.writeFloat32(0.5f); }, "0.5"},
        {[](UT_JSONWriter& w) { w.writeFloat32(100.0f); }, "100"},
        {[](UT_JSONWriter& w) { w.writeFloat32(-0.0f); }, "0"},
        {[](UT_JSONWriter& w) { w.writeFloat32(0.1f); }, "0.100000001"},
        {[](UT_JSONWriter& w) { w.writeFloat32AsReal(100.0f); }, "100.0"},
        {[](UT_JSONWriter& w) { w.writeFloat32AsReal(0.0f); }, "0.0"},
        {[](UT_JSONWriter& w) { w.writeFloat32AsReal(-3.0f); }, "-3.0"},
        {[](UT_JSONWriter& w) { w.writeFloat64AsReal(1e20); }, "1e+20"},
        {[](UT_JSONWriter& w) { w.writeFloat64AsReal(0.25); }, "0.25"},
        {[](UT_JSONWriter& w) { w.writeFloat64(0.1); }, "0.100000000000000006"},
        {[](UT_JSONWriter& w) { w.writeFloat64(1e300); }, "1.00000000000000005e+300"},
        {[](UT_JSONWriter& w) { w.writeFloat16(Imath::half(0.1f)); }, "0.099976"},
        {[](UT_JSONWriter& w) { w.writeFloat16AsReal(Imath::half(2.0f)); }, "2.0"},
        {[=](UT_JSONWriter& w) { w.writeFloat64(inf); }, "inf"},
        {[=](UT_JSONWriter& w) { w.writeFloat64AsReal(-inf); }, "-inf"},
        {[](UT_JSONWriter& w) { w.writeFloat64(std::nan("")); }, "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.body), c.expected);

    // Precision from options: below 2 gives 1 digit; doubles take twice as many.
    UT_Options options;
    // Zero digits are raised to one, so 1.25 is written as 1.
    options.setInt64("json:precision", 0);
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat32(1.25f); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              "1");
    // Three digits are doubled to six for a double: 3.14159265 becomes 3.14159.
    options.setInt64("json:precision", 3);
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat64(3.14159265); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              "3.14159");
    // Precisions past what fits in a short buffer.
    options.setInt64("json:precision", 40);
    // Eighty digits are asked for, but trailing zeros are dropped, so 0.5 stays short.
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat64AsReal(0.5); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              "0.5");
    char expected[200];
    // The double nearest to 0.1 has 55 significant digits in its exact decimal form. Eighty are
    // therefore enough for all of them, and the same string serves for the largest precision
    // below.
    std::snprintf(expected, sizeof expected, "%.80g", 0.1);
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat64(0.1); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              expected);
    // The largest precision an option holds: the doubled and the halved precision do not
    // overflow, and every digit of the exact value is written.
    options.setInt64("json:precision", std::numeric_limits<int32_t>::max());
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat64(0.1); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              expected);
    // The value goes through float to double, both exact, because snprintf takes a double. The
    // exact form of a half is far shorter than 80 digits.
    std::snprintf(expected, sizeof expected, "%.80g", double(float(Imath::half(0.1f))));
    EXPECT_EQ(written([](UT_JSONWriter& w) { w.writeFloat16(Imath::half(0.1f)); },
                      [&](UT_JSONWriter& w) { w.importOptions(options); }),
              expected);
}

TEST(UT_JSONWriter, RealsFollowTheCLibraryAtEveryPrecision)
{
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(11);
    for (int precision : {1, 2, 5, 9, 12})
    {
        UT_TextBuffer out;
        std::string expected;
        {
            // The writer and its buffer stay outside written() because the expected text is
            // collected in step with the writes.
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
            w->setPrecision(precision);
            w->setPrettyPrint(false);
            w->openArray();
            char text[64];
            for (int i = 0; i < 2000; ++i)
            {
                double d;
                const uint64_t bits = rng();
                // Random bit patterns spread over the whole exponent range, which random numbers
                // from an interval would not.
                std::memcpy(&d, &bits, 8);
                // Zero is left out because the writer drops the sign of -0.0 and printf keeps it.
                // NaN and infinities are no numbers to compare.
                if (!std::isfinite(d) || d == 0)
                    continue;
                // Scaled down so that the cast cannot overflow: the product stays below about
                // 1.8e8. A float other than zero needs a double above roughly 1e255, so floats are
                // tested less often than doubles.
                const float f = static_cast<float>(d * 1e-300);
                if (f != 0 && std::isfinite(f))
                {
                    w->writeFloat32(f);
                    std::snprintf(text, sizeof text, "%.*g,", precision < 2 ? 1 : precision, f);
                    expected += text;
                }
                w->writeFloat64(d);
                // Twice the precision, as the writer uses for doubles; at 12 that makes 24 digits,
                // which with sign, point, exponent and comma fit the 64 bytes.
                std::snprintf(text, sizeof text, "%.*g,", 2 * precision, d);
                expected += text;
            }
            w->closeArray();
        }
        // The last number has left a comma, which becomes the closing bracket.
        expected.back() = ']';
        EXPECT_EQ(std::string(out.c_str()), "[" + expected) << precision;
    }
}

TEST(UT_JSONWriter, OptionsImportAndExport)
{
    UT_TextBuffer out;
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
    UT_Options defaults;
    // Exported before anything is set, so this shows the defaults: 9 digits, 8 columns a level,
    // 256 columns a line.
    w->exportOptions(defaults);
    int64_t n = 0;
    bool flag = true;
    EXPECT_TRUE(defaults.fetchInt64("json:precision", n) && n == 9);
    EXPECT_TRUE(defaults.fetchInt64("json:indentstep", n) && n == 8);
    EXPECT_TRUE(defaults.fetchInt64("json:textwidth", n) && n == 256);
    EXPECT_TRUE(defaults.fetchBool("json:usetokens", flag) && flag);
    EXPECT_TRUE(defaults.fetchBool("json:comments", flag) && !flag);
    EXPECT_TRUE(defaults.fetchBool("json:prettyprint", flag) && flag);
    EXPECT_TRUE(defaults.fetchBool("json:prettycompact", flag) && !flag);
    EXPECT_EQ(defaults.getType("json:precision"), UT_OPTION_INT);
    EXPECT_EQ(defaults.getType("json:comments"), UT_OPTION_BOOL);

    // Only what is present changes.
    UT_Options some;
    some.setBool("json:prettyprint", false).setInt64("json:indentstep", 2);
    w->importOptions(some);
    UT_Options now;
    // Exported into an empty set, so the values read below come from the writer. Width and tokens
    // must still have their defaults, as the imported set did not name them.
    w->exportOptions(now);
    EXPECT_TRUE(now.fetchBool("json:prettyprint", flag) && !flag);
    EXPECT_TRUE(now.fetchInt64("json:indentstep", n) && n == 2);
    EXPECT_TRUE(now.fetchInt64("json:textwidth", n) && n == 256);
    EXPECT_TRUE(now.fetchBool("json:usetokens", flag) && flag);

    // The constructor takes options too.
    struct Collect : UT_JSONWriter
    {
        using UT_JSONWriter::UT_JSONWriter;
        std::string text;
        // The single function a target has to supply. It gets the output in pieces and returns
        // whether it took them.
        bool sinkBytes(const char* data, int64_t n) override
        {
            text.append(data, static_cast<size_t>(n));
            return true;
        }
    } collect(&some);
    smallMap(collect);
    // Compact text shows that pretty printing was already off from the options given at
    // construction.
    EXPECT_EQ(collect.text, "{\"a\":1,\"b\":[1,2]}");
}

TEST(UT_JSONWriter, BinaryBytes)
{
    const UT_StringHolder a("a");
    const UT_StringHolder x("x");
    // A length of 241, or 0xF1, no longer stands as one byte: the expected output has 0xF2 and
    // then two length bytes.
    const std::string s241(241, 's');
    // A length of 65535 is expected as 0xF4 and four bytes, although two unsigned bytes could hold
    // it.
    const std::string s65535(65535, 's');
    struct Case
    {
        const char* name;
        Body body;
        std::string expected;
        // Comes last and has a default, so rows without special options can end after their bytes.
        Body setup = {};
    };
    // Integers take the narrowest signed form that holds them: 5 one byte, 200 two, since a signed
    // byte ends at 127, and 70000 four. One case differs by call: -2147483648 takes four bytes
    // through writeInt32 but eight through writeInt64, which uses four from -2147483647 on. The
    // wide call does not narrow at all.
    const std::vector<Case> cases = {
        {"integer 5", [](UT_JSONWriter& w) { w.writeInt32(5); }, bin({0x11, 0x05})},
        {"int32 200", [](UT_JSONWriter& w) { w.writeInt32(200); }, bin({0x12, 0xC8, 0x00})},
        {"int32 -129", [](UT_JSONWriter& w) { w.writeInt32(-129); }, bin({0x12, 0x7F, 0xFF})},
        {"int32 70000", [](UT_JSONWriter& w) { w.writeInt32(70000); }, bin({0x13, 0x70, 0x11, 0x01, 0x00})},
        {"int32 -2147483648", [](UT_JSONWriter& w) { w.writeInt32(-2147483647 - 1); },
         bin({0x13, 0x00, 0x00, 0x00, 0x80})},
        {"int64 -2147483648", [](UT_JSONWriter& w) { w.writeInt64(-2147483647 - 1); },
         bin({0x14, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"int64 -2147483647", [](UT_JSONWriter& w) { w.writeInt64(-2147483647); },
         bin({0x13, 0x01, 0x00, 0x00, 0x80})},
        {"int64 -1", [](UT_JSONWriter& w) { w.writeInt64(-1); }, bin({0x11, 0xFF})},
        {"int64 wide 1", [](UT_JSONWriter& w) { w.writeInt64Wide(1); }, bin({0x14, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"scalars", [](UT_JSONWriter& w)
         {
             // Binary has no commas or colons; the elements follow each other between 0x5B and
             // 0x5D. Booleans have their value in the marker, 0x31 and 0x30.
             w.openArray();
             w.writeNull();
             w.writeBool(true);
             w.writeBool(false);
             w.writeFloat16(Imath::half(1.0f));
             w.writeFloat32AsReal(1.0f);
             w.writeFloat64(1.0);
             w.closeArray();
         },
         bin({0x5B, 0x00, 0x31, 0x30, 0x18, 0x00, 0x3C, 0x19, 0x00, 0x00, 0x80, 0x3F, 0x1A, 0, 0, 0, 0, 0, 0, 0xF0,
              0x3F, 0x5D})},
        {"map with a shared key", [=](UT_JSONWriter& w)
         {
             w.openMap();
             // The first use of a shared string defines it, 0x2B with id 0, length 1 and the text,
             // and then refers to it with 0x26 0x00. Later uses write just the reference.
             w.writeKeyHolder(a);
             w.writeBool(true);
             w.closeMap();
         },
         bin({0x7B, 0x2B, 0x00, 0x01, 'a', 0x26, 0x00, 0x31, 0x7D})},
        {"map with a plain key", [](UT_JSONWriter& w)
         {
             w.openMap();
             // A key given as plain characters is written out in full and takes no token id.
             w.writeKey("a");
             w.writeBool(true);
             w.closeMap();
         },
         bin({0x7B, 0x27, 0x01, 'a', 0x31, 0x7D})},
        {"shared string twice", [=](UT_JSONWriter& w) { w.writeStringHolder(x), w.writeStringHolder(x); },
         bin({0x2B, 0x00, 0x01, 'x', 0x26, 0x00, 0x26, 0x00})},
        {"tokens off", [=](UT_JSONWriter& w) { w.writeStringHolder(x), w.writeKeyHolder(x); },
         bin({0x27, 0x01, 'x', 0x27, 0x01, 'x'}), [](UT_JSONWriter& w) { w.setUseTokens(false); }},
        {"keys and values share ids", [=](UT_JSONWriter& w)
         {
             // One table serves both uses: "a" gets id 0 as a key, "x" gets id 1 as a value, and
             // the last "a" is a bare reference to 0.
             w.writeKeyHolder(a);
             w.writeStringHolder(x);
             w.writeStringHolder(a);
         },
         bin({0x2B, 0x00, 0x01, 'a', 0x26, 0x00, 0x2B, 0x01, 0x01, 'x', 0x26, 0x01, 0x26, 0x00})},
        {"token scopes", [=](UT_JSONWriter& w)
         {
             w.writeStringHolder(a);
             // The new scope starts with an empty table, so "x" gets id 0 again, and "a", though
             // known outside, is defined anew as 1.
             w.pushTokenScope();
             w.writeStringHolder(x);
             w.writeStringHolder(a);
             w.popTokenScope();
             // Back in the outer scope, whose table still holds just "a" as 0, "x" is unknown and
             // is defined as 1.
             w.writeStringHolder(x);
             // One pop more than there were pushes; it adds nothing to the output.
             w.popTokenScope();
         },
         bin({0x2B, 0x00, 0x01, 'a', 0x26, 0x00, 0x2B, 0x00, 0x01, 'x', 0x26, 0x00, 0x2B, 0x01, 0x01, 'a', 0x26,
              0x01, 0x2B, 0x01, 0x01, 'x', 0x26, 0x01})},
        {"string of 241 bytes", [&](UT_JSONWriter& w) { w.writeString(s241.data(), 241); },
         bin({0x27, 0xF2, 0xF1, 0x00}) + s241},
        {"string of 65535 bytes", [&](UT_JSONWriter& w) { w.writeString(s65535.data(), 65535); },
         bin({0x27, 0xF4, 0xFF, 0xFF, 0x00, 0x00}) + s65535},
        {"empty string", [](UT_JSONWriter& w) { w.writeString(""); }, bin({0x27, 0x00})},
        {"uniform float32", [](UT_JSONWriter& w)
         {
             const float v[] = {1, 2, 3};
             w.writeUniformFloat32(3, v);
         },
         bin({0x40, 0x19, 0x03, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40})},
        {"uniform bools", [](UT_JSONWriter& w)
         {
             // 33 bits need two 32-bit words. Bits 0 and 31 give 01 00 00 80, and bit 32 is the
             // lowest of the second word.
             UT_PackedBits bits(33);
             bits.setBit(0, true);
             bits.setBit(31, true);
             bits.setBit(32, true);
             w.writeUniformBoolArray(33, bits, false);
         },
         bin({0x40, 0x10, 0x21, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00})},
        {"uniform bools past the set", [](UT_JSONWriter& w)
         {
             // The set holds 2 bits and 4 are asked for. The missing ones are written as 0, giving
             // 0x03 in one full word.
             UT_PackedBits bits(2);
             bits.setAll(true);
             w.writeUniformBoolArray(4, bits, true);
         },
         bin({0x40, 0x10, 0x04, 0x03, 0x00, 0x00, 0x00})},
        {"uniform int16 of none", [](UT_JSONWriter& w) { w.writeUniformInt16(0, nullptr); }, bin({0x40, 0x12, 0x00})},
        {"declared int32, 5 offered", [](UT_JSONWriter& w)
         {
             const int32_t v[] = {1, 2, 3, 4, 5};
             int64_t offered = 0;
             w.beginUniformArray(3, UT_JSONWriter::UT_JSON_INT32);
             // Five elements meet a declared count of 3: the first three are written and the rest
             // dropped, while offered still reports 5. A caller can compare it with the count to
             // notice the difference.
             w.uniformWrite(v, 5);
             w.endUniformArray(&offered);
             EXPECT_EQ(offered, 5);
         },
         bin({0x40, 0x13, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})},
        {"declared int32, 1 offered", [](UT_JSONWriter& w)
         {
             int64_t offered = 0;
             w.beginUniformArray(3, UT_JSONWriter::UT_JSON_INT32);
             w.uniformWrite(int32_t(7));
             // The count is already in the output, so the two elements not given are filled in
             // with zeros, or a reader would run past the array.
             w.endUniformArray(&offered);
             EXPECT_EQ(offered, 1);
         },
         bin({0x40, 0x13, 0x03, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"declared bools padded over words", [](UT_JSONWriter& w)
         {
             // 70 bits take three words, 12 bytes. The three values given make 0x05, and the other
             // words have to be written out as zeros although no value reached them.
             w.beginUniformArray(70, UT_JSONWriter::UT_JSON_BOOL);
             w.uniformWrite(true);
             w.uniformWrite(false);
             w.uniformWrite(true);
             w.endUniformArray();
         },
         bin({0x40, 0x10, 70, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"declared strings", [](UT_JSONWriter& w)
         {
             w.beginUniformArray(3, UT_JSONWriter::UT_JSON_STRING);
             // A length of 0 means up to the terminator, so two bytes are written. The two strings
             // not given become empty ones, a length byte of 0 each.
             w.uniformWrite("ab", 0);
             w.endUniformArray();
         },
         bin({0x40, 0x27, 0x03, 0x02, 'a', 'b', 0x00, 0x00})},
        {"declared width refused", [](UT_JSONWriter& w)
         {
             const float f = 1;
             EXPECT_TRUE(w.beginUniformArray(1, UT_JSONWriter::UT_JSON_REAL64));
             // A float does not match a declared double in binary and is refused without output.
             // The array can still be ended, which fills its one element with zeros.
             EXPECT_FALSE(w.uniformWrite(&f, 1));
             EXPECT_TRUE(w.endUniformArray());
         },
         bin({0x40, 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"writeUniformAs", [](UT_JSONWriter& w)
         {
             const uint16_t u[] = {1};
             const float f[] = {1};
             // Unsigned 16-bit data passes as INT16, since the width is the same. The two refused
             // calls below write nothing, not even the head of an array, as the expected bytes end
             // with this one.
             EXPECT_TRUE(w.writeUniformAs(UT_JSONWriter::UT_JSON_INT16, 1, u));
             EXPECT_FALSE(w.writeUniformAs(UT_JSONWriter::UT_JSON_REAL64, 1, f));
             EXPECT_FALSE(w.writeUniformAs(UT_JSONWriter::UT_JSON_STRING, 1, f));
         },
         bin({0x40, 0x12, 0x01, 0x01, 0x00})},
        {"raw byte and text", [](UT_JSONWriter& w) { w.writeRawByte(0x5B), w.writeRawText("]", 1); }, bin({0x5B, 0x5D})},
        {"comments never", [](UT_JSONWriter& w) { EXPECT_TRUE(w.writeComment("x")); }, bin({}),
         [](UT_JSONWriter& w) { w.setComments(true); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(binary(c.body, c.setup)), hex(c.expected)) << c.name;

    // Switching to binary twice, or back to text, writes nothing more.
    EXPECT_EQ(hex(binary([](UT_JSONWriter& w) { w.setBinary(true), w.setBinary(false), w.writeNull(); })),
              hex(bin({0x00})));
}

TEST(UT_JSONWriter, DeclaredArraysInText)
{
    EXPECT_EQ(written(
                  [](UT_JSONWriter& w)
                  {
                      const int32_t v[] = {1, 2, 3, 4, 5};
                      w.openArray();
                      w.beginUniformArray(3, UT_JSONWriter::UT_JSON_INT32);
                      w.uniformWrite(v, 2);
                      // Two and then two more elements against a count of 3: the array ends up as
                      // 1,2,1, so the limit also cuts inside a call.
                      w.uniformWrite(v, 2);
                      w.endUniformArray();
                      w.beginUniformArray(2, UT_JSONWriter::UT_JSON_BOOL);
                      w.uniformWrite(true);
                      // The missing element is written as a value of the declared type: false
                      // here, "" for strings and 0 for reals.
                      w.endUniformArray();
                      w.beginUniformArray(2, UT_JSONWriter::UT_JSON_STRING);
                      // Two bytes, the q and the quote, which is escaped as in any other string.
                      w.uniformWrite("q\"", 2);
                      w.endUniformArray();
                      w.beginUniformArray(2, UT_JSONWriter::UT_JSON_REAL32);
                      w.uniformWrite(0.1f);
                      w.endUniformArray();
                      UT_PackedBits bits(3);
                      bits.setBit(1, true);
                      // The last argument chooses the words: with false the bits are written as 0
                      // and 1, with true as false and true.
                      w.writeUniformBoolArray(3, bits, false);
                      w.writeUniformBoolArray(2, bits, true);
                      w.closeArray();
                  },
                  [](UT_JSONWriter& w) { w.setPrettyPrint(false); }),
              "[[1,2,1],[true,false],[\"q\\\"\",\"\"],[0.100000001,0],[0,1,0],[false,true]]");
}

/// A document that touches every kind of value, written the same way in both modes.
void everything(UT_JSONWriter& w)
{
    // One shared holder, used as a key, as a value and again as the last key. With tokens on, the
    // binary form then holds one definition and two bare references, and the map has the key
    // "name" twice.
    static const UT_StringHolder theName("name");
    const int8_t i8[] = {-128, 127};
    const uint8_t u8[] = {0, 200};
    const int16_t i16[] = {-300, 300};
    const uint16_t u16[] = {60000};
    const int32_t i32[] = {-70000, 70000};
    const int64_t i64[] = {int64_t(1) << 40, -1};
    const float f32[] = {0.5f, -2.25f};
    const double f64[] = {1e-300, 123456.789};
    // Values that a half holds exactly, so that the few digits of the text form read back to the
    // same number as the binary form.
    const Imath::half f16[] = {Imath::half(0.5f), Imath::half(-8.5f)};
    w.openMap();
    w.writeKeyHolder(theName);
    w.writeStringHolder(theName);
    w.writeKey("list");
    w.openArray();
    w.writeNull();
    w.writeBool(true);
    w.writeBool(false);
    w.writeInt32(-5);
    w.writeInt32(1000);
    w.writeInt32(100000);
    w.writeInt64(int64_t(1) << 50);
    // Wide in binary but a plain 3 in text; the events must not differ.
    w.writeInt64Wide(3);
    w.writeFloat32(0.75f);
    w.writeFloat64(-1.5e100);
    w.writeFloat16(Imath::half(0.25f));
    w.writeString("tab\there \"quoted\" \\ and \xC3\xA9");
    w.openMap();
    w.closeMap();
    w.openArray();
    w.closeArray();
    w.closeArray();
    w.writeKey("uniform");
    w.openArray();
    w.writeUniformInt8(2, i8);
    w.writeUniformUInt8(2, u8);
    w.writeUniformInt16(2, i16);
    w.writeUniformUInt16(1, u16);
    w.writeUniformInt32(2, i32);
    w.writeUniformInt64(2, i64);
    w.writeUniformFloat32(2, f32);
    w.writeUniformFloat64(2, f64);
    w.writeUniformFloat16(2, f16);
    // One string of three is given, so both modes also have to agree on the filling, two empty
    // strings.
    w.beginUniformArray(3, UT_JSONWriter::UT_JSON_STRING);
    w.uniformWrite("s", 1);
    w.endUniformArray();
    w.closeArray();
    w.writeKeyHolder(theName);
    w.writeInt32(2);
    w.closeMap();
}

TEST(UT_JSONWriter, TextAndBinaryReadBackToTheSameEvents)
{
    // Keys have the prefix k, strings s, integers i and reals r. Neither widths nor the difference
    // between uniform and ordinary arrays appears, and that lets one string stand for both modes.
    const std::string events =
        "{ k\"name\" s\"name\" k\"list\" [ null true false i-5 i1000 i100000 i1125899906842624 i3 r0.75 "
        "r-1.5e+100 r0.25 s\"tab\\x09here \\x22quoted\\x22 \\x5c and \\xc3\\xa9\" { } [ ] ] k\"uniform\" [ "
        "[ i-128 i127 ] [ i0 i200 ] [ i-300 i300 ] [ i60000 ] [ i-70000 i70000 ] [ i1099511627776 i-1 ] "
        "[ r0.5 r-2.25 ] [ r1e-300 r123456.789 ] [ r0.5 r-8.5 ] [ s\"s\" s\"\" s\"\" ] ] k\"name\" i2 }";
    for (bool pretty : {true, false})
    {
        const Body setup = [=](UT_JSONWriter& w) { w.setPrettyPrint(pretty); };
        EXPECT_EQ(parseEvents(written(everything, setup)), events) << "text, pretty " << pretty;
    }
    // Without tokens the names are spelled out on each use. The parser resolves the ids, so the
    // events stay the same.
    for (bool tokens : {true, false})
        EXPECT_EQ(parseEvents(binary(everything, [=](UT_JSONWriter& w) { w.setUseTokens(tokens); })), events)
            << "binary, tokens " << tokens;
}

TEST(UT_JSONWriter, PythonAndJqReadTheText)
{
    // Text with raw control bytes, which json reads with strict=False only, and without.
    const auto document = [](bool controls)
    {
        // Captures controls by value, because the returned function outlives the call that made
        // it.
        return [=](UT_JSONWriter& w)
        {
            w.openMap();
            w.writeKey("text");
            // The first literal is split after \x1F because the following b is a hex digit and
            // would become part of the escape.
            w.writeString(controls ? "a\x01\x1F" "b\tc\n" : "a b\tc\n\"\\");
            w.writeKey("numbers");
            w.openArray();
            for (int i = 0; i < 200; ++i)
            {
                // The exponents run from -100 to 99, and most sevenths have no finite binary form.
                // The 18 digits written must read back to the same double, since the script
                // compares with ==.
                w.writeFloat64(std::ldexp(1.0 + i / 7.0, i - 100));
                w.writeInt64(int64_t(i) * 123456789011LL - 5);
            }
            w.closeArray();
            w.writeKey("nested");
            for (int d = 0; d < 20; ++d)
                w.openArray();
            // Written as 100.0 so that Python reads a float; a plain 100 would become an int and
            // fail the isinstance check.
            w.writeFloat32AsReal(100.0f);
            for (int d = 0; d < 20; ++d)
                w.closeArray();
            w.closeMap();
        };
    };
    // A failed assertion ends the script with a non-zero exit code, and "ok" is printed at the
    // very end. Both are checked, so a script that stopped early does not count as success.
    const char* const check =
        "import json, math, sys\n"
        "d = json.loads(sys.stdin.read(), strict=False)\n"
        "assert d['text'] in ('a\\x01\\x1fb\\tc\\n', 'a b\\tc\\n\"\\\\'), repr(d['text'])\n"
        "n = d['numbers']\n"
        "for i in range(200):\n"
        "    assert n[2 * i] == math.ldexp(1.0 + i / 7.0, i - 100), (i, n[2 * i])\n"
        "    assert n[2 * i + 1] == i * 123456789011 - 5\n"
        "x = d['nested']\n"
        "for _ in range(20): x = x[0]\n"
        "assert x == 100.0 and isinstance(x, float)\n"
        "print('ok')\n";
    // The settings change just white space and line breaks, so the same script must accept the
    // three results.
    const std::vector<Body> setups = {
        {},
        [](UT_JSONWriter& w) { w.setPrettyPrint(false); },
        [](UT_JSONWriter& w) { w.setPrettyCompact(true), w.setTextWidth(20); },
    };
    for (size_t s = 0; s < setups.size(); ++s)
    {
        for (bool controls : {true, false})
        {
            const std::string text = written(document(controls), setups[s]);
            const oracle::Result r = oracle::run({oracle::python(), "-c", check}, text);
            EXPECT_TRUE(r.exited(0) && r.output == "ok\n") << "setup " << s << ":\n" << text;
            // Raw control bytes are not valid in strict JSON strings, so jq gets the document
            // without them.
            if (!controls)
            {
                EXPECT_TRUE(oracle::run({"jq", "."}, text).exited(0)) << "setup " << s;
            }
        }
    }
}

TEST(UT_JSONWriter, ColumnsPastTwoGigabytesStayPastTheWidth)
{
    // A target that keeps only the bytes that are not the raw run.
    struct Tail : UT_JSONWriter
    {
        // The sink knows the large run by its address. That works because the writer passes raw
        // text on without copying it; a copied run would end up in text.
        const char* raw = nullptr;
        std::string text;
        bool sinkBytes(const char* data, int64_t n) override
        {
            if (data != raw)
                text.append(data, static_cast<size_t>(n));
            return true;
        }
    } w;
    const std::string run(1 << 20, 'x');
    w.raw = run.data();
    w.setTextWidth(256);
    w.openArray();
    // 2100 times 1048576 is 2202009600, above the 2147483647 of a 32-bit column. A count that
    // wrapped to a negative number would look like a short line, and the break before the 2 would
    // be missing.
    for (int i = 0; i < 2100; ++i) // 2100 MiB on one line
        w.writeRawText(run.data(), int64_t(run.size()));
    // The first element has no comma before it and stays on the long line; the break comes after
    // its own comma.
    w.writeInt32(1);
    w.writeInt32(2);
    w.closeArray();
    EXPECT_EQ(w.text, "[1,\n\t2\n]\n");
}

TEST(UT_JSONWriter, IntegersAtEveryDigitCount)
{
    std::vector<int64_t> values = {0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                                   std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    // Every power of ten that fits, with its neighbours.
    for (int64_t power = 1;; power *= 10)
    {
        // The neighbours catch an estimate of the digit count that is off by one: 999, 1000 and
        // 1001 have 3, 4 and 4 digits.
        for (int64_t v : {power - 1, power, power + 1})
        {
            values.push_back(v);
            values.push_back(-v);
        }
        // Left before the loop multiplies again: ten times this power, 10 to the 18th, would
        // overflow int64, whose largest value is about 9.22e18.
        if (power == 1000000000000000000)
            break;
    }
    std::mt19937_64 rng(82);
    for (int i = 0; i < 200; ++i)
        values.push_back(static_cast<int64_t>(rng()) >> (rng() % 64));
    for (bool pretty : {false, true})
    {
        std::string expected = "[";
        char text[32];
        for (size_t i = 0; i < values.size(); ++i)
        {
            std::snprintf(text, sizeof text, "%s%lld", i ? "," : "", static_cast<long long>(values[i]));
            expected += text;
        }
        expected += "]";
        const std::string out = written(
            [&](UT_JSONWriter& w)
            {
                w.openArray();
                for (int64_t v : values)
                    w.writeInt64(v);
                w.closeArray(false);
            },
            [=](UT_JSONWriter& w)
            {
                w.setPrettyPrint(pretty);
                // With wrapping off and the break before the bracket dropped, the pretty form
                // differs from the compact one in the final line break alone.
                w.setTextWidth(0);
            });
        EXPECT_EQ(out, pretty ? expected + "\n" : expected);
    }
}

TEST(UT_JSONWriter, InPlaceTextMatchesStagedText)
{
    // Compact text into a buffer target is written in place by steps of its own; a stream
    // target stages every operation through the general layout steps. Random operations with
    // the layout settings switched between them (pretty printing on and off in the middle of
    // a line, text widths that a compact line has passed) give the same bytes on both.
    std::mt19937_64 rng(20240829);
    const char* const texts[] = {"a", "key", "level", "a \"quoted\" text", "tab\there", "back\\slash", "",
                                 "sixteen bytes ok", "a longer text of more than sixteen bytes\n"};
    for (int round = 0; round < 3000; ++round)
    {
        const uint64_t seed = rng();
        const auto body = [seed, &texts](UT_JSONWriter& w)
        {
            // The generator starts from the seed inside the body, so each of the two writers gets
            // the same operations when the body runs again.
            std::mt19937_64 ops(seed);
            w.setPrettyPrint(ops() % 3 == 0);
            for (int i = 0; i < 120; ++i)
            {
                const uint64_t r = ops();
                // Taken from the bits above the lowest eight, while the operation comes from the
                // remainder of the whole number, so text and operation vary together freely. The
                // same bits choose the settings below.
                const char* text = texts[(r >> 8) % std::size(texts)];
                // The operations are not kept in a valid nesting: a close may come with nothing
                // open, or a key inside an array. Both paths must then still agree on the bytes.
                switch (r % 23)
                {
                case 0: case 1: w.openMap(); break;
                case 2: case 3: w.openArray(); break;
                case 4: w.closeMap(); break;
                case 5: w.closeArray(true); break;
                case 6: w.closeArray(false); break;
                case 7: case 8: w.writeKey(text); break;
                case 9: case 10: w.writeInt64(static_cast<int64_t>(ops()) >> (r % 60)); break;
                case 11: w.writeString(text); break;
                case 12: w.writeBool(r & 256); break;
                case 13: w.writeNull(); break;
                // Multiples of an eighth from -125 to 124.875, which have an exact decimal form of
                // a few digits.
                case 14: w.writeFloat64(double(int64_t(ops() % 2000) - 1000) / 8); break;
                case 15: w.setPrettyPrint(!(r & 256)); break;
                case 16: w.setPrettyCompact(r & 256); break;
                case 17: w.setTextWidth(std::array<int32_t, 5>{0, 12, 40, 256, -1}[(r >> 8) % 5]); break;
                // Gives steps from -2 to 8, so negative steps are covered as well as zero.
                case 18: w.setIndentStep(int32_t((r >> 8) % 11) - 2); break;
                case 19: w.indent((r & 256) ? 1 : -1); break;
                case 20: w.writeRawText(text, 0); break;
                case 21: w.writeComment("note %d", i); break;
                case 22:
                {
                    const int32_t values[] = {1, -20, 300};
                    // The count is 0 to 3, which never goes past the three values.
                    w.writeUniformInt32(int64_t(r >> 8) % 4, values);
                    break;
                }
                }
            }
        };
        // Comments are switched on through setup here and directly for the stream below. The body
        // does not touch that setting, so the two must be given the same one.
        const std::string inPlace = written(body, [](UT_JSONWriter& w) { w.setComments(true); });
        std::ostringstream staged;
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(staged, false, 0));
            w->setComments(true);
            body(*w);
        }
        // ASSERT stops at the first round that differs. With the fixed seed the round number in
        // the message is enough to reach the same operations again.
        ASSERT_EQ(inPlace, staged.str()) << "round " << round;
    }
}

TEST(UT_JSONWriter, StopsAtTheFirstFailedWrite)
{
    // A target that takes a number of bytes and fails from then on.
    struct Limited : UT_JSONWriter
    {
        int64_t room = 0;
        std::string text;
        bool sinkBytes(const char* data, int64_t n) override
        {
            // Takes a piece whole or not at all, so text never holds half of one.
            if (n > room)
                return false;
            room -= n;
            text.append(data, static_cast<size_t>(n));
            return true;
        }
    };
    Limited w;
    w.setPrettyPrint(false);
    w.room = 0;
    EXPECT_FALSE(w.openArray());
    // The bracket that failed was not pushed: the next one opens the document again.
    w.room = 100;
    EXPECT_TRUE(w.openArray());
    EXPECT_TRUE(w.writeInt32(1));
    w.room = 1;
    // ",22" needs 3 bytes and 1 is free. Had the comma been sent separately it would have fitted,
    // and the text would later read "[1,,3]".
    EXPECT_FALSE(w.writeInt32(22)); // a value goes out with its comma, or not at all
    w.room = 100;
    // The comma is still pending after the failure, so it comes out once, with the 3.
    EXPECT_TRUE(w.writeInt32(3));
    EXPECT_TRUE(w.closeArray());
    EXPECT_EQ(w.text, "[1,3]");
}

TEST(UT_JSONWriter, ValueTrees)
{
    UT_JSONNode root;
    // Has the empty string, the empty map and the empty array in it, and keys that are not in
    // alphabetical order, so a sorted walk would show.
    ASSERT_TRUE(root.parseText("{\"z\": 1, \"a\": [true, null, 2.5, \"s\", \"\", -7, {}], \"m\": {\"k\": []}}"));
    const Body compact = [](UT_JSONWriter& w) { w.setPrettyPrint(false); };
    // Keys in insertion order; reals as doubles; the empty string written as the null holder.
    EXPECT_EQ(written([&](UT_JSONWriter& w) { EXPECT_TRUE(w.writeValue(root)); }, compact),
              "{\"z\":1,\"a\":[true,null,2.5,\"s\",\"\",-7,{}],\"m\":{\"k\":[]}}");
    // Scalars stay on the line of the array, while a map inside it starts a line of its own, one
    // level deeper.
    EXPECT_EQ(written([&](UT_JSONWriter& w) { w.writeValue(root); }),
              "{\n\t\"z\":1,\n\t\"a\":[true,null,2.5,\"s\",\"\",-7,\n\t\t{\n\t\t}\n\t],\n\t\"m\":{\n\t\t\"k\":[\n\t\t]\n\t}\n}\n");
    const std::string events = parseEvents(written([&](UT_JSONWriter& w) { w.writeValue(root); }));
    // The binary form is compared by events, with the text form as the measure, as its bytes
    // depend on token ids.
    EXPECT_EQ(parseEvents(binary([&](UT_JSONWriter& w) { w.writeValue(root); })), events);
    // Shared keys become string tokens.
    EXPECT_NE(binary([&](UT_JSONWriter& w) { w.writeValue(root); }).find("\x2B\x00\x01z\x26\x00"),
              std::string::npos);

    // A deep tree is walked without recursion.
    UT_JSONNode deep;
    deep.becomeEmptyArray();
    // Points to the innermost array so far. The nodes stay in the tree, so the pointer is good for
    // adding the next level.
    UT_JSONNodeArray* inner = deep.asArray();
    constexpr int theDepth = 300000;
    // Starts at 1 because the root is already the first of the 300000 levels.
    for (int d = 1; d < theDepth; ++d)
        inner = inner->appendNewArray();
    const std::string text = written([&](UT_JSONWriter& w) { w.writeValue(deep); }, compact);
    // As many closing as opening brackets: the walk must come back up through each level.
    EXPECT_EQ(text, std::string(theDepth, '[') + std::string(theDepth, ']'));

    // A failed write ends the walk.
    struct Limited : UT_JSONWriter
    {
        int64_t room = 10;
        int64_t callsAfterFailure = 0;
        bool sinkBytes(const char*, int64_t n) override
        {
            // The room is below zero just when an earlier call has failed, so this counts calls
            // that the walk should no longer make.
            if (room < 0)
                ++callsAfterFailure;
            room -= n;
            return room >= 0;
        }
    } limited;
    EXPECT_FALSE(limited.writeValue(root));
    // Shows that the failure came from the sink running out and not from a refusal before any
    // output.
    EXPECT_LT(limited.room, 0);
    EXPECT_EQ(limited.callsAfterFailure, 0);
}

/// A random tree of every kind of node, with texts from the table, containers of up to five
/// entries down to depth levels.
void randomTree(UT_JSONNode& node, std::mt19937_64& rng, int depth, const std::vector<const char*>& texts)
{
    const uint64_t r = rng();
    const char* const text = texts[(r >> 8) % texts.size()];
    // At depth 0 the choice is limited to the first six cases, which are leaves, so the recursion
    // ends there. Above that, three of the nine choices are containers.
    switch (r % (depth > 0 ? 9 : 6))
    {
    // Leaves the node as it was made, which for a fresh one is null.
    case 0: break;
    case 1: node.assignBool(r & 256); break;
    case 2: node.assignInt(static_cast<int64_t>(rng()) >> (r % 64)); break;
    case 3: node.assignReal(double(int64_t(rng() % 2000) - 1000) / 8); break;
    case 4: node.assignText(text, -1); break;
    // A text of the key kind standing as a value, which the writer has to quote like an ordinary
    // string.
    case 5: node.assignText(text, -1, UT_JSONNode::KIND_KEY); break;
    case 6:
    case 7:
        node.becomeEmptyArray();
        for (uint64_t n = rng() % 6; n > 0; --n)
        {
            // Handed to the array below and not deleted here. Filling it before the append means
            // that the array receives a finished subtree.
            auto* element = new UT_JSONNode;
            randomTree(*element, rng, depth - 1, texts);
            node.asArray()->append(element);
        }
        break;
    default:
        node.becomeEmptyMap();
        for (uint64_t n = rng() % 6; n > 0; --n)
        {
            auto* value = new UT_JSONNode;
            randomTree(*value, rng, depth - 1, texts);
            // Keys come from a table of eight texts, so a map of several entries can be given the
            // same key twice.
            node.asMap()->insert(UT_StringHolder(texts[rng() % texts.size()]), value);
        }
        break;
    }
}

TEST(UT_JSONWriter, InPlaceValueTreesMatchStagedText)
{
    // Compact value trees into a buffer target are walked by a walk of their own, which keeps
    // the writer's state aside until the end; a stream target takes the general walk. Random
    // trees among random operations and layout settings, with pretty printing switched on
    // after some of them so that the state they leave (column, wrap, pending comma,
    // indentation, uniform type) shows in the text, give the same bytes on both.
    std::mt19937_64 rng(20241105);
    const std::vector<const char*> texts = {"a", "key", "level", "a \"quoted\" text", "tab\there", "",
                                            "sixteen bytes ok", "a longer text of more than sixteen bytes\n"};
    for (int round = 0; round < 2000; ++round)
    {
        UT_JSONNode trees[3];
        for (UT_JSONNode& tree : trees)
        {
            randomTree(tree, rng, 1 + int(rng() % 5), texts);
            // Turns about half of the trees that came out as scalars into empty arrays, so that
            // more rounds have a container to walk.
            if (tree.kind() != UT_JSONNode::KIND_ARRAY && tree.kind() != UT_JSONNode::KIND_MAP && rng() % 2)
                tree.becomeEmptyArray();
        }
        const uint64_t seed = rng();
        const auto body = [seed, &trees, &texts](UT_JSONWriter& w)
        {
            std::mt19937_64 ops(seed);
            // Starts compact in three of four rounds, because the walk under test is the one for
            // compact text.
            w.setPrettyPrint(ops() % 4 == 0);
            for (int i = 0; i < 24; ++i)
            {
                const uint64_t r = ops();
                const char* text = texts[(r >> 8) % texts.size()];
                switch (r % 17)
                {
                // Four of 17 operations write a whole tree. The others change the state before it
                // or show afterwards what state it left behind.
                case 0: case 1: case 2: case 3: EXPECT_TRUE(w.writeValue(trees[(r >> 8) % 3])); break;
                case 4: w.openMap(); break;
                case 5: w.openArray(); break;
                case 6: w.closeMap(); break;
                case 7: w.closeArray(r & 256); break;
                case 8: w.writeKey(text); break;
                case 9: w.writeInt32(int32_t(r >> 40)); break;
                case 10: w.setPrettyPrint(!(r & 256)); break;
                case 11: w.setPrettyCompact(r & 256); break;
                case 12: w.setTextWidth(std::array<int32_t, 4>{0, 12, 40, 256}[(r >> 8) % 4]); break;
                // From a negative step to one of 100 columns, so the indentation is tested far
                // outside the usual values.
                case 13: w.setIndentStep(std::array<int32_t, 5>{-3, 0, 3, 8, 100}[(r >> 8) % 5]); break;
                // Reals of a declared array take the precision of its type, which an array
                // opened meanwhile resets.
                case 14: w.beginUniformArray(8, UT_JSONWriter::UT_JSON_REAL16); break;
                // One third never ends in decimal, so the number of digits written shows which
                // precision is in force.
                case 15: w.uniformWrite(1.0 / 3); break;
                case 16: w.endUniformArray(); break;
                }
            }
        };
        // Needs no setup: the body has no comment operation, so the default settings are the same
        // on both sides.
        const std::string inPlace = written(body);
        std::ostringstream staged;
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(staged, false, 0));
            body(*w);
        }
        ASSERT_EQ(inPlace, staged.str()) << "round " << round;
    }
}

TEST(UT_JSONWriter, ValueTargetTakesTheTextWhenDeleted)
{
    for (bool binaryMode : {false, true})
    {
        UT_JSONNode node;
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterValue(node));
        EXPECT_FALSE(w->getBinary());
        w->setBinary(binaryMode);
        w->openMap();
        w->writeKey("a");
        w->writeInt32(1);
        w->closeMap();
        // The map is closed, but the node is still untouched. The text is parsed into it when the
        // writer is deleted, so the node must outlive the writer.
        EXPECT_EQ(node.kind(), UT_JSONNode::KIND_NULL);
        w.reset();
        ASSERT_EQ(node.kind(), UT_JSONNode::KIND_MAP) << binaryMode;
        UT_JSONNode expected;
        ASSERT_TRUE(expected.parseText("{\"a\": 1}"));
        // Compared with a tree parsed from text, so the binary form has to give the same node as
        // the text form.
        EXPECT_TRUE(node.isEqual(expected)) << binaryMode;
    }
    // Text that does not parse leaves a fresh node null.
    UT_JSONNode node;
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterValue(node));
    // A lone opening bracket is not a complete document. Deleting the writer therefore cannot fill
    // the node, and the caller sees that from its kind.
    w->openArray();
    w.reset();
    EXPECT_EQ(node.kind(), UT_JSONNode::KIND_NULL);
}
} // namespace

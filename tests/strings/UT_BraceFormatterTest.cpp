// Tests of the "{}" formatter: the field grammar, every argument kind, the stops, bounded and
// counted output, the formats that end inside a field, and the two front ends.

#include <UT/UT_BraceFormatter.h>
#include <UT/UT_OStringStream.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
using Args = std::vector<UT_FormatArg>;

/// Formats through the bounded output: counts first, then writes into exactly that room, and
/// checks that both agree.
std::string formatBuffer(const char* format, const Args& args)
{
    // A null buffer with unbounded room makes this pass count only. The count n then sizes the
    // real buffer, so the second pass has to fill it to the last byte.
    UT_FormatOutput measure(nullptr, UT_FormatOutput::theUnbounded);
    const uint64_t n = UT_BraceFormatter().formatToBuffer(measure, format, args.data(),
                                                          args.size());
    // The 0xAA filler makes a byte that was counted but never written show up when a caller
    // compares the text.
    std::string out(n, '\xAA');
    UT_FormatOutput write(out.data(), n);
    EXPECT_EQ(UT_BraceFormatter().formatToBuffer(write, format, args.data(), args.size()), n)
        << format;
    // Both passes could return the same n without the output having moved, so the remaining room
    // is checked on its own: n bytes written into n bytes of room leave 0.
    EXPECT_EQ(write.room(), 0u) << format;
    return out;
}

/// Formats through the stream and the file sinks and checks that both give the text of the
/// bounded output.
void checkSinks(const char* format, const Args& args, const std::string& expected)
{
    // The stream overload takes the argument vector itself, while the other paths take a pointer
    // and a count, so both ways of passing arguments get used.
    UT_OStringStream os;
    const uint64_t n = UT_BraceFormatter().formatToStream(os, format, args);
    EXPECT_EQ(n, expected.size()) << format;
    EXPECT_EQ(std::string(os.str().c_str(), static_cast<size_t>(os.str().length())), expected)
        << format;

    // open_memstream allocates the text itself and sets text and length only on a flush or close.
    // The fclose therefore has to come before the comparison, and the free after it. ASSERT_NE
    // returns from the function on failure, which is allowed here because the function returns
    // void.
    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(UT_BraceFormatter().formatToFile(file, format, args.data(), args.size()),
              expected.size())
        << format;
    std::fclose(file);
    EXPECT_EQ(std::string(text, length), expected) << format;
    std::free(text);
}

/// Formats through all five paths (bounded output, text buffer, shared string, stream, file)
/// and checks that they agree.
std::string format(const char* format, const Args& args)
{
    // The bounded output is the reference for the other four paths. They are compared with it
    // rather than with a fixed text, so a caller has only the returned string left to check.
    const std::string buffered = formatBuffer(format, args);
    UT_TextBuffer buffer;
    const int64_t n = buffer.appendFormattedArgs(format, args.data(), args.size());
    EXPECT_EQ(n, buffer.length()) << format;
    EXPECT_EQ(std::string(buffer.c_str(), static_cast<size_t>(n)), buffered) << format;
    UT_StringHolder holder;
    EXPECT_EQ(holder.setFormattedArgs(format, args.data(), args.size()), n) << format;
    EXPECT_EQ(std::string(holder.c_str(), static_cast<size_t>(holder.length())), buffered)
        << format;
    checkSinks(format, args, buffered);
    return buffered;
}

// One row of a table: a format, its arguments and the text they must give. The argument records
// can point at text owned elsewhere, so a row must not outlive the strings and values it was built
// from.
struct Case
{
    const char* format;
    Args args;
    std::string expected;
};

// Each row goes through format(), so it covers all five paths. The tables are written inside the
// call, which keeps temporaries such as a UT_StaticString alive until the last row has been
// formatted.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format, c.args), c.expected) << "format '" << c.format << "'";
}

// The conversion rounds to the nearest half: 1.5f and -3.5f are exact, but 0.1f becomes about
// 0.09998, which the float table expects to see.
Imath::half halfOf(float v)
{
    return Imath::half(v);
}

/// A value type that the formatter writes through its own writer, found beside the type.
struct Point
{
    int32_t x, y;
};

// The writer runs a formatter of its own inside the outer one and hands its buffer and size
// straight on, so its result is whatever that inner call counts or writes. Point{1, -2} gives the
// 7 bytes "[1, -2]", and an outer width of 9 then adds two spaces.
size_t UTbraceFormatValue(char* buffer, size_t size, const Point& p)
{
    const UT_FormatArg args[] = {UT_FormatArg(p.x), UT_FormatArg(p.y)};
    UT_FormatOutput out(buffer, size);
    return UT_BraceFormatter().formatToBuffer(out, "[{0}, {1}]", args);
}

/// A long custom text, past the 256-byte scratch.
struct LongValue
{
    int n;
};

// With a null buffer the full length comes back, whatever the size; with a real one at most size
// bytes are written and that number is returned. The letters repeat every 26, so a lost or shifted
// piece shows: byte 599 is 'b', as 599 % 26 is 1.
size_t UTbraceFormatValue(char* buffer, size_t size, const LongValue& v)
{
    const size_t length = static_cast<size_t>(v.n);
    if (buffer)
        for (size_t i = 0; i < std::min(size, length); ++i)
            buffer[i] = static_cast<char>('a' + i % 26);
    return buffer ? std::min(size, length) : length;
}
} // namespace

// --- Argument records ---------------------------------------------------------------------------

TEST(UT_FormatArg, KindsOfTheSystemTypes)
{
    const UT_StringHolder holder("abc");
    const std::string standard = "std";
    const Point point{1, 2};
    int value = 0;
    // The kind follows the C++ type and not the value. Both int64_t and long long must land on
    // KIND_INT64, a char is kept apart from int8_t, and a bool is carried as counted text, which
    // is why false has a text length of 5 further down.
    const std::pair<UT_FormatArg, UT_FormatArg::Kind> cases[] = {
        {UT_FormatArg(int8_t(-1)), UT_FormatArg::KIND_INT8},
        {UT_FormatArg(uint8_t(1)), UT_FormatArg::KIND_UINT8},
        {UT_FormatArg(int16_t(-1)), UT_FormatArg::KIND_INT16},
        {UT_FormatArg(uint16_t(1)), UT_FormatArg::KIND_UINT16},
        {UT_FormatArg(-1), UT_FormatArg::KIND_INT32},
        {UT_FormatArg(1u), UT_FormatArg::KIND_UINT32},
        {UT_FormatArg(int64_t(-1)), UT_FormatArg::KIND_INT64},
        {UT_FormatArg(-1LL), UT_FormatArg::KIND_INT64},
        {UT_FormatArg(uint64_t(1)), UT_FormatArg::KIND_UINT64},
        {UT_FormatArg(size_t(1)), UT_FormatArg::KIND_UINT64},
        {UT_FormatArg(halfOf(1)), UT_FormatArg::KIND_HALF},
        {UT_FormatArg(1.0f), UT_FormatArg::KIND_FLOAT},
        {UT_FormatArg(1.0), UT_FormatArg::KIND_DOUBLE},
        {UT_FormatArg("literal"), UT_FormatArg::KIND_CSTRING},
        {UT_FormatArg(static_cast<const char*>(nullptr)), UT_FormatArg::KIND_CSTRING},
        {UT_FormatArg(holder), UT_FormatArg::KIND_COUNTED},
        {UT_FormatArg(UT_StringHandle("h")), UT_FormatArg::KIND_COUNTED},
        {UT_FormatArg(UT_StaticString("s")), UT_FormatArg::KIND_COUNTED},
        {UT_FormatArg(standard), UT_FormatArg::KIND_COUNTED},
        {UT_FormatArg(true), UT_FormatArg::KIND_COUNTED},
        {UT_FormatArg('c'), UT_FormatArg::KIND_CHAR},
        {UT_FormatArg(&value), UT_FormatArg::KIND_POINTER},
        {UT_FormatArg(static_cast<const void*>(&value)), UT_FormatArg::KIND_POINTER},
        {UT_FormatArg(point), UT_FormatArg::KIND_CUSTOM},
    };
    for (const auto& [arg, kind] : cases)
        EXPECT_EQ(arg.kind(), kind);
    // Equal addresses show that the record refers to the holder's own characters instead of a
    // copy, so the holder has to stay alive and unchanged while the record is in use.
    EXPECT_EQ(UT_FormatArg(holder).text(), holder.c_str());
    EXPECT_EQ(UT_FormatArg(holder).textLength(), 3);
    EXPECT_EQ(UT_FormatArg(false).textLength(), 5);
}

TEST(UT_FormatArg, AsInt64AndAsDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Conversion to an integer drops the fraction towards zero (-2.9 gives -2) and holds values
    // out of range at the nearest limit (1e300 gives INT64_MAX). UINT64_MAX keeps its bits and
    // becomes -1. Texts, characters and the empty record count as 0, so "12" is not parsed.
    const std::tuple<UT_FormatArg, int64_t, double> cases[] = {
        {UT_FormatArg(int8_t(-5)), -5, -5.0},
        {UT_FormatArg(uint16_t(65535)), 65535, 65535.0},
        {UT_FormatArg(UINT64_MAX), -1, 18446744073709551615.0},
        {UT_FormatArg(-2.9), -2, -2.9},
        {UT_FormatArg(2.9f), 2, static_cast<double>(2.9f)},
        {UT_FormatArg(halfOf(-3.5f)), -3, -3.5},
        {UT_FormatArg(1e300), INT64_MAX, 1e300},
        {UT_FormatArg(-inf), INT64_MIN, -inf},
        {UT_FormatArg("12"), 0, 0.0},
        {UT_FormatArg('7'), 0, 0.0},
        {UT_FormatArg(), 0, 0.0},
    };
    for (const auto& [arg, asInt, asDouble] : cases)
    {
        EXPECT_EQ(arg.asInt64(), asInt) << arg.kind();
        EXPECT_EQ(arg.asDouble(), asDouble) << arg.kind();
    }
    // NaN stays out of the table because it never compares equal to itself, so the asDouble check
    // there could not pass.
    EXPECT_EQ(UT_FormatArg(std::nan("")).asInt64(), 0);
}

// --- Grammar and stops --------------------------------------------------------------------------

TEST(UT_BraceFormatter, LiteralsBracesAndStops)
{
    // A malformed field or a missing argument ends the output without an error, and what came
    // before usually stays: "x {} y" without arguments gives "x ". A lone '}' also drops the
    // literal run it stands in, so "abc } def" gives nothing. Automatic and numbered fields do not
    // mix: "{} {0}" stops after "a ".
    runCases({
        {"a{{b}}c", {}, "a{b}c"},
        {"{{}}", {}, "{}"},
        {"{}", {}, ""},
        {"x {} y", {}, "x "},
        {"abc } def", {}, ""},
        {"{} }", {7}, "7"},
        {"{1} {0}", {"a", "b"}, "b a"},
        {"{} {0}", {"a", "b"}, "a "},
        {"{0} {}", {"a", "b"}, "a "},
        {"{0}{0}{1}", {"a", "b"}, "aab"},
        {"{2}", {"a", "b"}, ""},
        {"{99999999999999999999999}", {"a"}, ""},
        {"{:}", {5}, "5"},
        {"{:}!", {5}, "5!"},
        {"{x}", {5}, ""},
        {"{:5x5}", {5}, ""},
        {"{:abc}", {5}, ""},
        {"{:{<5}", {5}, ""},
        {"{0:{}}", {"a", 3}, ""},
        {"{:{}}", {"a"}, ""},
        {"{:{}x}", {"a", 3}, "a  "},
        {"", {5}, ""},
        {"no fields", {5}, "no fields"},
        {"end {", {5}, "end "},
        // A '}' right behind the colon ends the field; it is never read as a fill.
        {"{:}<b>", {5}, "5<b>"},
        {"{:", {5}, ""},
        {"{:<", {5}, ""},
    });
    // A null format gives the same empty result as "", even with an argument waiting.
    EXPECT_EQ(formatBuffer(nullptr, {UT_FormatArg(5)}), "");
}

TEST(UT_BraceFormatter, AKindWithoutAWriterWritesNothingAndGoesOn)
{
    // The kind is overwritten through its byte offset, so this test depends on the record keeping
    // a 32-bit kind at byte 16; a change to the layout of UT_FormatArg must be followed here. The
    // 7 in the result shows that the odd argument still uses up its automatic index.
    UT_FormatArg odd(5);
    const int32_t kind = 99;
    std::memcpy(reinterpret_cast<char*>(&odd) + 16, &kind, sizeof(kind));
    EXPECT_EQ(format("a{}b{}", {odd, 7}), "ab7");
}

// --- Integers -----------------------------------------------------------------------------------

TEST(UT_BraceFormatter, Integers)
{
    // Zero padding counts digits only, with sign and prefix on top: "{:05}" of -42 gives five
    // digits after the '-', and "{:#010x}" gives ten after "0x". Other fills count the whole text,
    // so "{:=5}" gives "-  42". Negative hex is a sign and a magnitude, '+' has no effect on
    // unsigned values, precision cuts the digits like text, and an unknown type letter falls back
    // to decimal.
    runCases({
        {"{:5}", {42}, "   42"},
        {"{:<5}|", {42}, "42   |"},
        {"{:^5}", {42}, " 42  "},
        {"{:^6}", {42}, "  42  "},
        {"{:05}", {-42}, "-00042"},
        {"{:0>5}", {42}, "00042"},
        {"{:0<5}", {42}, "00042"},
        {"{:*<5}", {42}, "42***"},
        {"{:=5}", {-42}, "-  42"},
        {"{:*=6}", {+42}, "****42"},
        {"{:+}", {5}, "+5"},
        {"{: }", {5}, " 5"},
        {"{: }", {-5}, "-5"},
        {"{:-}", {5}, "5"},
        {"{:+}", {5u}, "5"},
        {"{:+05}", {5}, "+00005"},
        {"{: 05}", {5}, " 00005"},
        {"{: =5}", {5}, "    5"},
        {"{:<+5}", {5}, "+5   "},
        {"{:#x}", {255}, "0xff"},
        {"{:#X}", {255}, "0XFF"},
        {"{:x}", {-255}, "-ff"},
        {"{:X}", {uint8_t(255)}, "FF"},
        {"{:#o}", {8}, "010"},
        {"{:o}", {8}, "10"},
        {"{:b}", {5}, "101"},
        {"{:#b}", {5}, "0b101"},
        {"{:#B}", {5}, "0B101"},
        {"{:08x}", {255}, "000000ff"},
        {"{:#010x}", {255}, "0x00000000ff"},
        {"{:,}", {1234567}, "1,234,567"},
        {"{:,}", {int64_t(-1234567)}, "-1,234,567"},
        {"{:,x}", {0xABCDEF}, "ab_cdef"},
        {"{:.2}", {12345}, "12"},
        {"{:>6.2}", {12345}, "    12"},
        {"{:%}", {5}, "5"},
        {"{:q}", {5}, "5"},
        {"{}", {int8_t(-128)}, "-128"},
        {"{}", {uint8_t(200)}, "200"},
        {"{}", {int16_t(-32768)}, "-32768"},
        {"{}", {uint16_t(65535)}, "65535"},
        {"{}", {INT32_MIN}, "-2147483648"},
        {"{}", {UINT32_MAX}, "4294967295"},
        {"{}", {INT64_MIN}, "-9223372036854775808"},
        {"{}", {UINT64_MAX}, "18446744073709551615"},
        {"{}", {0}, "0"},
        {"{:x}", {0}, "0"},
    });
}

TEST(UT_BraceFormatter, LongIntegerAndPaddedTexts)
{
    // Zero padding of 300 digits goes past the 256-byte scratch; plain padding never needs it.
    EXPECT_EQ(format("{:0300}", {5}), std::string(299, '0') + "5");
    EXPECT_EQ(format("{:300}", {5}), std::string(299, ' ') + "5");
    // The first '-' is a fill and not a sign because an alignment character follows it. The 300
    // fill characters split evenly around the "x"; with an odd number the extra one goes to the
    // right, as in "{:*^6}" of "abc".
    EXPECT_EQ(format("{:-^301}", {"x"}), std::string(150, '-') + "x" + std::string(150, '-'));
}

TEST(UT_BraceFormatter, CodePoints)
{
    // The value is written as UTF-8. Surrogates and values above 0x10FFFF write nothing at all,
    // not even their padding, hence "[]" for a width of 5. A negative int gives one NUL byte,
    // which needs the counted std::string constructor because a literal would end at the NUL.
    runCases({
        {"{:c}", {0x41}, "A"},
        {"{:c}", {0xE9}, "\xC3\xA9"},
        {"{:c}", {0x20AC}, "\xE2\x82\xAC"},
        {"{:c}", {0x1F600}, "\xF0\x9F\x98\x80"},
        {"{:>3c}", {0x41}, "  A"},
        {"[{:5c}]", {0xD800}, "[]"},
        {"[{:5c}]", {0x110000}, "[]"},
        {"{:c}", {-5}, std::string(1, '\0')},
        {"{:c}", {int64_t(1) << 40}, ""},
    });
}

// --- Floats -------------------------------------------------------------------------------------

TEST(UT_BraceFormatter, Floats)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Without a precision, the significant digits depend on the type: 8 for double, 6 for float, 4
    // for half, so a third prints as 0.33333333 or 0.333333. Unlike for integers, the width of a
    // zero-padded float includes the sign: "{:08.2f}" of -3.5 is 8 characters. Ties go to the even
    // digit (2.25 to 2.2, 2.5 to 2), and '%' multiplies by 100 before the digits are grouped.
    runCases({
        {"{}", {0.1}, "0.1"},
        {"{}", {0.1f}, "0.1"},
        {"{}", {halfOf(0.1f)}, "0.09998"},
        {"{}", {1.0 / 3}, "0.33333333"},
        {"{}", {1.0f / 3}, "0.333333"},
        {"{}", {123456789.0}, "1.2345679e+08"},
        {"{:.3f}", {3.14159}, "3.142"},
        {"{:.2e}", {1234.5}, "1.23e+03"},
        {"{:.2E}", {1234.5}, "1.23E+03"},
        {"{:G}", {1e-10}, "1E-10"},
        {"{:g}", {1e-10}, "1e-10"},
        {"{:F}", {inf}, "INF"},
        {"{:f}", {-inf}, "-inf"},
        {"{:+.1f}", {2.25}, "+2.2"},
        {"{: .1f}", {2.25}, " 2.2"},
        {"{:%}", {0.256}, "25.60%"},
        {"{: %}", {0.5}, " 50.00%"},
        {"{:+.1%}", {0.5}, "+50.0%"},
        {"{:>9%}", {0.5f}, "   50.00%"},
        {"{:,%}", {12345.0}, "1,234,500.00%"},
        {"{:08.2f}", {-3.5}, "-0003.50"},
        {"{:=8.2f}", {-3.5}, "-   3.50"},
        {"{:<8.2f}|", {-3.5}, "-3.50   |"},
        {"{:x}", {1.0}, "1.00000000p+0"},
        {"{:#x}", {1.0}, "1.00000000p+0"},
        {"{:.2X}", {0.75}, "1.80p-1"},
        {"{:,.2f}", {1234567.891}, "1,234,567.89"},
        {"{:,}", {1234567.891}, "1,234,567.9"},
        {"{:.0f}", {2.5}, "2"},
        {"{:e}", {0.0}, "0.00000000e+00"},
        {"{:.3}", {halfOf(1.5f)}, "1.5"},
        {"{:.3}", {0.0001234}, "0.000123"},
        {"{:10.3f}", {3.14159}, "     3.142"},
    });
    // A fixed text past the 256-byte scratch, with and without the '%'.
    EXPECT_EQ(format("{:.300f}", {1.0}), "1." + std::string(300, '0'));
    // The value is scaled to 100 first, so the text has three digits, the point, 300 zeros and the
    // '%' behind them.
    EXPECT_EQ(format("{:.300%}", {1.0}), "100." + std::string(300, '0') + "%");
}

// --- Texts, characters, pointers, custom values -------------------------------------------------

TEST(UT_BraceFormatter, TextsAndCharacters)
{
    const UT_StringHolder shared("shared");
    // A null holder writes nothing, whereas a null const char* writes "(null)", which precision
    // can then cut like any other text.
    const UT_StringHolder null;
    const std::string standard = "standard";
    const std::string longText(400, 'L');
    // Precision cuts the text before width pads it: "{:5.2}|" of "abcdef" gives "ab" and three
    // spaces. Text goes to the left by default, the '0' flag pads on its left with zeros, and '='
    // acts like '<'. Sign, '#', ',' and a number type are accepted and have no effect.
    runCases({
        {"{:>6}", {"abc"}, "   abc"},
        {"{:*^7}", {"abc"}, "**abc**"},
        {"{:*^6}", {"abc"}, "*abc**"},
        {"{:.2}", {"abc"}, "ab"},
        {"{:.0}", {"abc"}, ""},
        {"{:5.2}|", {"abcdef"}, "ab   |"},
        {"{:05}", {"abc"}, "00abc"},
        {"{:=6}", {"abc"}, "abc   "},
        {"{:+#,x}", {"abc"}, "abc"},
        {"{}", {static_cast<const char*>(nullptr)}, "(null)"},
        {"{:.3}", {static_cast<const char*>(nullptr)}, "(nu"},
        {"[{}]", {null}, "[]"},
        {"[{}]", {UT_StringHandle::sentinel()}, "[]"},
        {"{}", {shared}, "shared"},
        {"{:>8}", {UT_StaticString("st")}, "      st"},
        {"{}", {standard}, "standard"},
        {"{}", {std::string_view("view")}, "view"},
        {"{} {}", {true, false}, "true false"},
        {"{:>6}", {true}, "  true"},
        {"{}", {'x'}, "x"},
        {"{:3}|", {'x'}, "x  |"},
        {"{:>3}", {'x'}, "  x"},
        {"{}", {longText.c_str()}, longText},
        {"{:.10}", {longText.c_str()}, std::string(10, 'L')},
    });
    // Counted text keeps its NUL bytes.
    EXPECT_EQ(format("{}", {std::string_view("a\0b", 3)}), std::string("a\0b", 3));
}

TEST(UT_BraceFormatter, Pointers)
{
    // 4660 is 0x1234. The address is only printed and never followed, so it need not point at
    // anything. Pointers always show 16 hex digits, which makes the text 18 characters and leaves
    // two spaces at a width of 20.
    const void* p = reinterpret_cast<const void*>(uintptr_t(4660));
    runCases({
        {"{}", {p}, "0x0000000000001234"},
        {"{:>20}", {p}, "  0x0000000000001234"},
        {"{:.4}", {p}, "0x00"},
        {"{}", {static_cast<const void*>(nullptr)}, "0x0000000000000000"},
    });
}

TEST(UT_BraceFormatter, CustomWriters)
{
    const Point point{1, -2};
    // Width, fill and precision work on the text that the writer returned, so ".3" leaves "[1,".
    // Sign, '#' and type do not reach the numbers inside it.
    runCases({
        {"{}", {point}, "[1, -2]"},
        {"{:>9}", {point}, "  [1, -2]"},
        {"{:*^11}", {point}, "**[1, -2]**"},
        {"{:.3}", {point}, "[1,"},
        {"{:+#x}", {point}, "[1, -2]"},
    });
    const std::string longText = format("{}", {LongValue{600}});
    // This has to stop the test on failure, because the lines below index byte 599 and take parts
    // of the text.
    ASSERT_EQ(longText.size(), 600u);
    EXPECT_EQ(longText.substr(0, 5), "abcde");
    EXPECT_EQ(longText[599], static_cast<char>('a' + 599 % 26));
    // A precision of 300 cuts the text but still leaves it longer than the scratch.
    EXPECT_EQ(format("{:.300}", {LongValue{600}}), longText.substr(0, 300));
}

TEST(UT_BraceFormatter, NestedWidthAndPrecision)
{
    // Nested braces take the next automatic arguments after the value: in "{:{}.{}f}" the value is
    // 3.14159, the width 8 and the precision 2. The numbers are cut to integers (2.9 gives 2), and
    // negative ones or texts count as 0. The ban on mixing holds inside a field too, so "{:{1}}"
    // writes nothing.
    runCases({
        {"{:{}}|", {"x", 4}, "x   |"},
        {"{:.{}f}", {2.0, 3}, "2.000"},
        {"{:{}.{}f}", {3.14159, 8, 2}, "    3.14"},
        {"{:>{}}|", {"x", -3}, "x|"},
        {"{:{}}|", {"x", 0}, "x|"},
        {"{:{}}|", {"x", 2.9}, "x |"},
        {"{:.{}}", {"abcdef", 2}, "ab"},
        {"{0:{1}}|{0:{2}}|", {"x", 2, 3}, "x |x  |"},
        {"{:{1}}", {"x", 2}, ""},
        {"{:{}", {"x", 2}, ""},
        {"{:.{}", {"x", 2}, ""},
        {"{:{}}", {"x", "text"}, "x"},
        // A value whose low 32 bits are negative counts as 0.
        {"{:{}}|", {"x", int64_t(0xFFFFFFFF)}, "x|"},
    });
}

// --- Bounded output -----------------------------------------------------------------------------

TEST(UT_BraceFormatter, AFullOutputStopsAtTheNextLiteral)
{
    struct BoundedCase
    {
        const char* format;
        uint64_t room;
        std::string expected;
    };
    const Args args = {12345, "abc"};
    // The room is used up to the last byte, even in the middle of a field: with 5 bytes,
    // "abc{}def" keeps "abc" and the first two digits of 12345. Padding takes room as well, so
    // "{:>8}" in 4 bytes is three spaces and the '1'.
    const BoundedCase cases[] = {
        {"abc{}def", 5, "abc12"},
        {"abc{}def", 3, "abc"},
        {"abc{}def", 2, "ab"},
        {"abc{}def{}", 9, "abc12345d"},
        {"{}{}", 6, "12345a"},
        {"ab{{cd", 3, "ab{"},
        {"{:>8}", 4, "   1"},
        {"x", 0, ""},
    };
    for (const BoundedCase& c : cases)
    {
        // The string is larger than any room in the table and filled with '#', so a write past the
        // n reported bytes changes the tail that is checked below.
        std::string out(16, '#');
        UT_FormatOutput bounded(out.data(), c.room);
        const uint64_t n = UT_BraceFormatter().formatToBuffer(bounded, c.format, args.data(),
                                                              args.size());
        EXPECT_EQ(out.substr(0, n), c.expected) << c.format << " room " << c.room;
        EXPECT_EQ(out.substr(n), std::string(16 - n, '#')) << c.format;
    }
}

TEST(UT_BraceFormatter, DefaultGroupingFlag)
{
    const UT_FormatArg args[] = {UT_FormatArg(1234567), UT_FormatArg(1234.5)};
    char out[64];
    UT_FormatOutput bounded(out, sizeof(out));
    // The flag groups digits in fields that do not ask for it with ','. The output gets no
    // terminator, so the text has to be built from out and n.
    const uint64_t n = UT_BraceFormatter(UT_BraceFormatter::FLAG_GROUP_DIGITS)
                           .formatToBuffer(bounded, "{} {:.1f}", args);
    EXPECT_EQ(std::string(out, n), "1,234,567 1,234.5");
}

// --- Formats that end inside a field ------------------------------------------------------------

namespace
{
/// Places text at the very end of a readable page followed by an inaccessible one, so that
/// reading one byte past it faults.
class GuardedText
{
public:
    GuardedText()
    {
        // mprotect works on whole pages and needs an aligned address, so the page size is asked
        // from the system and the guard starts exactly one page into the block.
        myPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* block = mmap(nullptr, 2 * myPage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(block, MAP_FAILED);
        myBlock = static_cast<char*>(block);
        EXPECT_EQ(mprotect(myBlock + myPage, myPage, PROT_NONE), 0);
    }
    // Both pages go in one call, so every pointer handed out by place() ends with this object.
    ~GuardedText() { munmap(myBlock, 2 * myPage); }

    /// A copy of n bytes ending at the guard page, without a NUL.
    const char* place(const char* text, size_t n)
    {
        // n must not exceed one page. Each call writes to the same end of the page, so the text of
        // an earlier call is overwritten and must be finished with first.
        char* start = myBlock + myPage - n;
        std::memcpy(start, text, n);
        return start;
    }

private:
    size_t myPage;
    char* myBlock;
};
} // namespace

TEST(UT_BraceFormatter, NeverReadsPastTheEndOfACountedFormat)
{
    // Together these put a cut inside escaped braces, an index, a fill and alignment, flags,
    // nested fields, a precision, and a number too large for an index.
    const std::string formats[] = {
        "a{{b}}c{0:*^+#,010.3f}|{1:>{2}.{3}}|{:}x",
        "{:*<5}{}{:{}.{}}",
        "{0:>1}",
        "{:}<b>{",
        "{12345678901234567890:x}",
    };
    const Args args = {3.25, "text", 7, 2};
    GuardedText guarded;
    for (const std::string& full : formats)
    {
        // Every length is tried, so each character is once the last readable one. A parser that
        // looks one character ahead without checking the end faults at that spot.
        for (size_t n = 1; n <= full.size(); ++n)
        {
            const std::string prefix = full.substr(0, n);
            const char* counted = guarded.place(prefix.data(), n);
            // This has to hold the longest result, since formatBuffer is not limited and a cut
            // text would look like a difference.
            char out[128];
            UT_FormatOutput bounded(out, sizeof(out));
            const uint64_t written = UT_BraceFormatter().formatToBuffer(
                bounded, counted, n, args.data(), args.size());
            // The counted prefix formats as the same text with a NUL would.
            EXPECT_EQ(std::string(out, written), formatBuffer(prefix.c_str(), args)) << prefix;
        }
    }
    // "{0:>1" without its NUL: the field is not closed, so formatting stops before it.
    const char* open = guarded.place("ab{0:>1", 7);
    char out[16];
    UT_FormatOutput bounded(out, sizeof(out));
    EXPECT_EQ(UT_BraceFormatter().formatToBuffer(bounded, open, 7, args.data(), args.size()),
              2u);
    EXPECT_EQ(std::string(out, 2), "ab");
}

// --- UTF-8 encoder ------------------------------------------------------------------------------

TEST(UT_BraceFormatter, EncodeUTF8)
{
    struct EncodeCase
    {
        uint32_t cp;
        std::string bytes;
    };
    // The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and the first four-byte row. For 0xE9 the upper bits 00011 go into 0xC3 and the lower
    // six, 101001, into 0xA9. Surrogates and values past 0x10FFFF encode to no bytes.
    const EncodeCase cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, ""},
        {0xDFFF, ""},
        {0x110000, ""},
    };
    for (const EncodeCase& c : cases)
    {
        EXPECT_EQ(UTencodeUTF8(nullptr, 0, c.cp), c.bytes.size()) << c.cp;
        char out[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(UTencodeUTF8(out, 4, c.cp), c.bytes.size()) << c.cp;
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.cp;
    }
    // Too little room: the count comes back and nothing is written.
    char out[2] = {'#', '#'};
    EXPECT_EQ(UTencodeUTF8(out, 1, 0xE9), 2u);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(UTencodeUTF8(out, 2, 0xE9), 2u);
    EXPECT_EQ(std::string(out, 2), "\xC3\xA9");
}

// --- Front ends ---------------------------------------------------------------------------------

TEST(UT_BraceFormatter, AppendFormatted)
{
    UT_TextBuffer buffer;
    buffer.append("tcp://", 6);
    // The return value counts only what this call added: 9 characters of address, the colon and 4
    // digits make 14, without the 6 already there.
    EXPECT_EQ(buffer.appendFormatted("{}:{}", "127.0.0.1", uint16_t(5001)), 14);
    EXPECT_STREQ(buffer.c_str(), "tcp://127.0.0.1:5001");
    EXPECT_EQ(buffer.appendFormatted(" literal"), 8);
    // With no argument for the field, the space before it is still appended and counted.
    EXPECT_EQ(buffer.appendFormatted(" {}"), 1);
    EXPECT_STREQ(buffer.c_str(), "tcp://127.0.0.1:5001 literal ");
    EXPECT_TRUE(buffer.isTerminated());

    const UT_StringHolder name("client");
    const char* const expected = "MQ server: registering client 'client' (3 -4, true)";
    buffer.clear();
    EXPECT_EQ(buffer.appendFormatted("MQ server: registering client '{}' ({} {}, {})", name, 3,
                                     -4, true),
              static_cast<int64_t>(std::strlen(expected)));
    EXPECT_STREQ(buffer.c_str(), expected);

    // While the write lock is held, an append adds nothing and returns 0. The text is compared
    // again after the release to show that the refused call left no trace.
    buffer.lockForWrite(0, 0);
    EXPECT_EQ(buffer.appendFormatted("{}", 5), 0);
    buffer.releaseLock(false);
    EXPECT_STREQ(buffer.c_str(), expected);
}

TEST(UT_BraceFormatter, AppendFormattedGrowsOnce)
{
    UT_TextBuffer buffer;
    const std::string head(1990, 'h');
    buffer.append(head.data(), 1990);
    // 1990 and 20 make 2010 characters, more than the 2000 of the inline store, so the capacity
    // doubles to 4000 and the text already there has to move along.
    EXPECT_EQ(buffer.appendFormatted("{:>20}", 1), 20);
    EXPECT_EQ(buffer.capacity(), 4000);
    EXPECT_EQ(buffer.length(), 2010);
    EXPECT_EQ(std::string(buffer.c_str() + 1990), std::string(19, ' ') + "1");

    // Exactly filling the inline store still leaves the terminator its byte.
    UT_TextBuffer exact;
    exact.append(head.data(), 1990);
    // 1990 and 9 make 1999, which with the terminator fills the 2000 bytes exactly, so nothing
    // grows. The next single character needs 2001 and brings the doubling.
    EXPECT_EQ(exact.appendFormatted("{:>9}", 1), 9);
    EXPECT_EQ(exact.capacity(), 2000);
    EXPECT_EQ(exact.appendFormatted("{}", 2), 1);
    EXPECT_EQ(exact.capacity(), 4000);
    EXPECT_EQ(std::string(exact.c_str() + 1990), "        12");
}

TEST(UT_BraceFormatter, SetFormatted)
{
    UT_StringHolder holder("old");
    // The old text is replaced and not extended. A reference count of 1 on an allocated rep shows
    // that the holder alone owns the result.
    EXPECT_EQ(holder.setFormatted("Spamming log entry {}", 17), 21);
    EXPECT_STREQ(holder.c_str(), "Spamming log entry 17");
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    EXPECT_EQ(holder.rep()->refCount(), 1);

    // An empty format leaves an empty text that is not null.
    EXPECT_EQ(holder.setFormatted(""), 0);
    ASSERT_NE(holder.rep(), nullptr);
    EXPECT_EQ(holder.length(), 0);
    EXPECT_STREQ(holder.c_str(), "");
    // A null format also leaves an empty text with a rep, and does not turn the holder into a null
    // one.
    EXPECT_EQ(holder.setFormatted(nullptr), 0);
    EXPECT_NE(holder.rep(), nullptr);

    // The holder's own text may be an argument.
    holder = "base";
    // The argument refers to the text that is about to be replaced, so the old text has to live
    // until the new one is complete.
    holder.setFormatted("{}/{}", holder, "child");
    EXPECT_STREQ(holder.c_str(), "base/child");

    const std::string longText(1000, 'x');
    // The two brackets around 1000 characters make 1002, which takes the shared string well past
    // the 256-byte scratch.
    EXPECT_EQ(holder.setFormatted("<{}>", longText), 1002);
    EXPECT_EQ(std::string(holder.c_str()), "<" + longText + ">");
}

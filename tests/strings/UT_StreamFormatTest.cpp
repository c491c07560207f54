// Tests of formatting into streams and files: UTformat and its argument types, the stream
// sink's independence from the stream's state and settings, where a short sink stops
// formatting, the file sink's indicators, and the "{}" writers of arrays, text buffers and
// spans.

#include <UT/UT_StreamFormat.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextSpan.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace std::string_literals;

namespace
{
std::string textOf(const UT_OStringStream& os)
{
    return std::string(os.str().c_str(), static_cast<size_t>(os.str().length()));
}

/// A stream buffer that takes at most perCall characters per write, and counts syncs.
class ShortBuffer : public std::streambuf
{
public:
    explicit ShortBuffer(std::streamsize perCall) : myPerCall(perCall) {}
    std::string text;
    int syncs = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::streamsize k = std::min(n, myPerCall);
        text.append(s, static_cast<size_t>(k));
        return k;
    }
    int_type overflow(int_type c) override
    {
        text += traits_type::to_char_type(c);
        return c;
    }
    int sync() override
    {
        ++syncs;
        return 0;
    }

private:
    std::streamsize myPerCall;
};

/// "{}" through the bounded output, for comparing with the array writer's elements.
template <typename T>
std::string braces(const T& value)
{
    UT_TextBuffer text;
    text.appendFormatted("{}", value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}
} // namespace

TEST(UT_StreamFormat, UTformatWritesEveryArgumentType)
{
    UT_OStringStream os;
    EXPECT_EQ(UTformat(os, "x={}", 5), 3u);
    EXPECT_EQ(textOf(os), "x=5");

    UT_OStringStream all;
    UT_TextBuffer built;
    built.append("t\0b", 3);
    const UT_StringHolder name("name");
    const uint64_t n = UTformat(all, "{} {} {} {} {} {} {} {} {} {} {} [{}] {:>4}{:x}",
                                int8_t(-8), uint8_t(200), int16_t(-16), uint16_t(60000), -32,
                                4000000000u, int64_t(-64), UINT64_MAX, 1.5f, 0.1, name, built, 7,
                                255);
    const std::string expected = "-8 200 -16 60000 -32 4000000000 -64 18446744073709551615 "
                                 "1.5 0.1 name [t\0b]    7ff"s;
    EXPECT_EQ(textOf(all), expected);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(UTformat(all, nullptr), 0u);
    EXPECT_EQ(UTformat(all, ""), 0u);
}

TEST(UT_StreamFormat, AStreamThatIsNotGoodTakesNothing)
{
    for (const auto state : {std::ios_base::failbit, std::ios_base::eofbit, std::ios_base::badbit})
    {
        for (const char* format : {"x={}", "{}", "{}x"})
        {
            UT_OStringStream os;
            os.setstate(state);
            EXPECT_EQ(UTformat(os, format, 5), 0u) << format;
            EXPECT_EQ(os.rdstate(), state) << format;
            EXPECT_EQ(os.str().length(), 0) << format;
        }
    }
}

TEST(UT_StreamFormat, TheStreamsSettingsPlayNoPart)
{
    UT_OStringStream os;
    os.width(10);
    os.fill('*');
    os.precision(2);
    os << std::hex << std::showpos << std::uppercase;
    EXPECT_EQ(UTformat(os, "{}|{}|{:x}", 255, 3.14159, 255), 14u);
    EXPECT_EQ(textOf(os), "255|3.14159|ff");
    EXPECT_EQ(os.width(), 10); // still set for the next formatted output
    EXPECT_EQ(os.fill(), '*');

    // A tied stream is flushed by formatted output, never by the formatter.
    ShortBuffer tiedBuffer(1000);
    std::ostream tied(&tiedBuffer);
    UT_OStringStream tying;
    tying.tie(&tied);
    UTformat(tying, "a{}", 1);
    EXPECT_EQ(tiedBuffer.syncs, 0);
    tying << 'b';
    EXPECT_EQ(tiedBuffer.syncs, 1);
}

TEST(UT_StreamFormat, OnlyAShortLiteralRunStopsFormatting)
{
    struct Case
    {
        const char* format;
        std::string written;
        uint64_t count;
    };
    // A sink that takes four characters per write: a field is one write (so a padded field is
    // cut as a whole), a short field goes on, a short literal run stops.
    const Case cases[] = {
        {"ab{}cd{}efghij{}", "abXXXXcdYefgh", 13},
        {"{1:>6}|", "    |", 5},
        {"abcdef{{x", "abcd", 4}, // the run up to an escaped brace
        {"123456{}", "1234", 4},
    };
    for (const Case& c : cases)
    {
        ShortBuffer sink(4);
        std::ostream os(&sink);
        EXPECT_EQ(UTformat(os, c.format, "XXXXXX", "Y", "Z"), c.count) << c.format;
        EXPECT_EQ(sink.text, c.written) << c.format;
        EXPECT_TRUE(os.good()) << c.format;
    }
}

TEST(UT_StreamFormat, FileSink)
{
    EXPECT_FALSE(UTisNotStandardError(stderr));
    EXPECT_TRUE(UTisNotStandardError(stdout));

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    ASSERT_NE(out, nullptr);
    const UT_FormatArg args[] = {UT_FormatArg(42), UT_FormatArg("x")};
    EXPECT_EQ(UT_BraceFormatter().formatToFile(out, "{:>4}|{}", args, 2), 6u);
    const char run[] = "abc";
    EXPECT_EQ(UT_BraceFormatter::writeToFile(out, run, run), 0);
    EXPECT_EQ(UT_BraceFormatter::writeToFile(out, run, run + 3), 3);
    std::fclose(out);
    EXPECT_EQ(std::string(text, length), "  42|xabc");
    std::free(text);

    // A file at the end of its input takes nothing.
    char bytes[] = "z";
    FILE* in = fmemopen(bytes, 1, "r+");
    ASSERT_NE(in, nullptr);
    while (std::fgetc(in) != EOF)
    {
    }
    ASSERT_TRUE(std::feof(in));
    EXPECT_EQ(UT_BraceFormatter::writeToFile(in, run, run + 3), 0);
    EXPECT_EQ(UT_BraceFormatter().formatToFile(in, "x{}", args, 2), 0u);
    std::fclose(in);
}

TEST(UT_StreamFormat, StepsOfTheStreamForm)
{
    // A field loop run by hand, as the printers of arrays and matrices do.
    const UT_FormatArg args[] = {UT_FormatArg(42)};
    const char* field = ":>5}tail";
    const char* cursor = field;
    UT_BraceFormatter formatter;
    UT_FormatSpec spec;
    ASSERT_TRUE(formatter.parseSpecForStream(cursor, field + std::strlen(field), args[0], spec,
                                             args, 1));
    EXPECT_STREQ(cursor, "tail");
    UT_OStringStream os;
    EXPECT_EQ(formatter.writeArgumentToStream(os, spec, args[0]), 5u);
    EXPECT_EQ(UT_BraceFormatter::writeToStream(os, cursor, cursor + 4), 4);
    EXPECT_EQ(textOf(os), "   42tail");
    os.setstate(std::ios_base::failbit);
    EXPECT_EQ(UT_BraceFormatter::writeToStream(os, cursor, cursor + 4), 0);
    EXPECT_EQ(formatter.writeArgumentToStream(os, spec, args[0]), 0u);
}

TEST(UT_StreamFormat, ArraysAsArguments)
{
    UT_Array<int32_t> none;
    UT_Array<int32_t> ints;
    for (int32_t v : {1, 2, 3})
        ints.append(v);
    EXPECT_EQ(UTbraceFormatValue(nullptr, UT_FormatOutput::theUnbounded, none), 2u);
    EXPECT_EQ(braces(none), "[]");
    EXPECT_EQ(UTbraceFormatValue(nullptr, UT_FormatOutput::theUnbounded, ints), 9u);
    EXPECT_EQ(braces(ints), "[1, 2, 3]");
    char cut[8] = "-------";
    EXPECT_EQ(UTbraceFormatValue(cut, 4, ints), 4u);
    EXPECT_STREQ(cut, "[1, ---");

    UT_Array<UT_StringHolder> texts;
    texts.append(UT_StringHolder("a"));
    texts.append(UT_StringHolder("bc"));
    EXPECT_EQ(braces(texts), "[a, bc]");

    // Every element is written as "{}" writes it alone; small integers stay numbers.
    UT_Array<int8_t> small;
    small.append(int8_t(-1));
    small.append(int8_t(65));
    EXPECT_EQ(braces(small), "[-1, 65]");
    UT_Array<double> doubles;
    for (double v : {0.1, 1e20, -2.5})
        doubles.append(v);
    EXPECT_EQ(braces(doubles), "[" + braces(0.1) + ", " + braces(1e20) + ", " + braces(-2.5) + "]");

    // Elements with writers of their own nest.
    UT_Array<UT_Array<int32_t>> nested;
    nested.append(ints);
    nested.append(none);
    EXPECT_EQ(braces(nested), "[[1, 2, 3], []]");

    // The field's width and precision apply to the list as a whole.
    UT_OStringStream os;
    UTformat(os, "{:>11}|{:.4}|{}", ints, ints, ints);
    EXPECT_EQ(textOf(os), "  [1, 2, 3]|[1, |[1, 2, 3]");
}

TEST(UT_StreamFormat, TextBuffersAndSpansAsArguments)
{
    UT_TextBuffer text;
    text.append("hello", 5);
    char out[8] = "-------";
    EXPECT_EQ(UTbraceFormatValue(nullptr, UT_FormatOutput::theUnbounded, &text), 5u);
    EXPECT_EQ(UTbraceFormatValue(out, 3, &text), 3u);
    EXPECT_STREQ(out, "hel----");
    EXPECT_EQ(UTbraceFormatValue(out, 100, &text), 5u);
    EXPECT_EQ(braces(text), "hello");

    const char* line = "hello world";
    const UT_TextSpan word(line, line + 5);
    const UT_FormatArg arg(word);
    EXPECT_EQ(arg.kind(), UT_FormatArg::KIND_COUNTED);
    EXPECT_EQ(arg.text(), line);
    EXPECT_EQ(arg.textLength(), 5);
    EXPECT_EQ(braces(word), "hello");
    EXPECT_EQ(braces(UT_TextSpan()), "");
    EXPECT_EQ(braces(UT_TextSpan(line + 6, line + 11)), "world");
}

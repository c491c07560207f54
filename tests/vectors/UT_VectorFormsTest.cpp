// The text, stream and JSON forms of the vectors and quaternions: exact binary records, ASCII
// records, the JSON loader's lenient walk and its messages, and JSON text read back by python.

#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_QuaternionT.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_Vector4T.h>

#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace
{
// The loop takes unsigned bytes, because a negative char would index before the digit table. The
// byte 0x3F gives digits 3 and 15, printed as 3F, with a space between bytes but none at either
// end.
std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each call writes to a fresh stream, so text records use the default precision of six significant
// digits.
template <typename V>
std::string saved(const V& v, bool binary)
{
    std::ostringstream os;
    v.save(os, binary);
    return os.str();
}

/// A parser over its own copy of the bytes, with its messages joined.
struct Doc
{
    // The stream is opened in text mode even when the bytes are binary JSON; the round trips below
    // rely on the parser telling the two apart from the content.
    explicit Doc(std::string bytes)
        : text(std::move(bytes)), in(text.data(), static_cast<int64_t>(text.size()), false)
    {
        parser.setStream(&in);
    }
    // Gives an empty string when the parser has reported nothing, which lets a test require
    // silence by comparing with "".
    std::string errors() const
    {
        std::string out;
        for (const UT_StringHolder& e : parser.errors())
            out += std::string(e.c_str()) + "\n";
        return out;
    }
    // Counts the messages that contain the text, not the occurrences within one message, so a
    // warning that is repeated for each extra value would show as more than 1.
    int count(const std::string& part) const
    {
        int n = 0;
        for (const UT_StringHolder& e : parser.errors())
            n += std::string(e.c_str()).find(part) != std::string::npos;
        return n;
    }
    // The order of these members matters: the stream is built from the data and size of text, and
    // the parser is given the address of the stream. Members are built in this order and destroyed
    // in reverse, so text outlives both.
    std::string text;
    UT_IStream in;
    UT_JSONParser parser;
};

template <typename V>
std::string jsonText(const V& v, bool binary = false)
{
    // The inner block destroys the writer before the text is taken, so that anything it emits on
    // destruction is part of the result.
    std::ostringstream os;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
        EXPECT_TRUE(v.save(*w));
    }
    return os.str();
}

// Formats in two passes: a null buffer with an unlimited size measures the length, then a buffer
// of exactly that length is filled. Both calls must return the same number, and a place left
// unwritten shows up as a question mark.
template <typename V>
std::string formatted(const V& v)
{
    const size_t n = UTbraceFormatValue(nullptr, size_t(-1), v);
    std::string out(n, '?');
    EXPECT_EQ(UTbraceFormatValue(out.data(), n, v), n);
    return out;
}
/// Component-wise equality (== on each element; -0 equals 0).
template <typename V>
bool same(const V& a, const V& b)
{
    // A NaN component makes the result false, even for a vector compared with itself, so vectors
    // that hold NaN need another check.
    for (int i = 0; i < V::tupleSize(); ++i)
        if (!(a.data()[i] == b.data()[i]))
            return false;
    return true;
}
} // namespace

TEST(UT_VectorForms, BinaryRecordsAreTheBareBigEndianComponents)
{
    EXPECT_EQ(hex(saved(UT_Vector3T<float>(1, 2, 3), true)), "3F 80 00 00 40 00 00 00 40 40 00 00");
    // The half 1 is 3C00 and -2 is C000, written high byte first with nothing between them.
    EXPECT_EQ(hex(saved(UT_Vector2T<half>(half(1), half(-2)), true)), "3C 00 C0 00");
    EXPECT_EQ(hex(saved(UT_Vector2T<int32_t>(-1, 2), true)), "FF FF FF FF 00 00 00 02");
    EXPECT_EQ(hex(saved(UT_Vector2T<int64_t>(-2, 1), true)),
              "FF FF FF FF FF FF FF FE 00 00 00 00 00 00 00 01");
    // The sign of -0.0 survives as the leading 80 of the second component.
    EXPECT_EQ(hex(saved(UT_Vector2T<double>(1, -0.0), true)),
              "3F F0 00 00 00 00 00 00 80 00 00 00 00 00 00 00");
    // Sizes of every family and element type.
    EXPECT_EQ(saved(UT_Vector4T<double>(1, 2, 3, 4), true).size(), 32u);
    EXPECT_EQ(saved(UT_Vector4T<half>(half(1), half(1), half(1), half(1)), true).size(), 8u);
    EXPECT_EQ(saved(UT_Vector3T<int64_t>(1, 2, 3), true).size(), 24u);
    EXPECT_EQ(saved(UT_QuaternionT<float>(1, 2, 3, 4), true).size(), 16u);
    EXPECT_EQ(saved(UT_QuaternionT<double>(1, 2, 3, 4), true).size(), 32u);
    EXPECT_EQ(hex(saved(UT_QuaternionT<half>(half(0), half(0), half(0), half(1)), true)),
              "00 00 00 00 00 00 3C 00");
}

TEST(UT_VectorForms, AsciiRecordsUseTheStreamsOwnOutput)
{
    EXPECT_EQ(saved(UT_Vector3T<float>(1, 2.5f, -3), false), "1 2.5 -3");
    EXPECT_EQ(saved(UT_Vector3T<int64_t>(-5, 0, INT64_MIN), false), "-5 0 -9223372036854775808");
    // The half nearest to 0.1 is 0.0999755859375, which six digits show as 0.0999756.
    EXPECT_EQ(saved(UT_Vector2T<half>(half(0.1f), half(2)), false), "0.0999756 2");
    EXPECT_EQ(saved(UT_QuaternionT<double>(0, 0, 0, 1), false), "0 0 0 1");
    // Two records in a row run together; the stream's precision is not touched.
    std::ostringstream os;
    // Save adds no separator after a record, so a caller that writes several as text has to supply
    // one; otherwise the 2 and the 3 here read back as 23.
    UT_Vector2T<float>(1, 2).save(os, false);
    UT_Vector2T<float>(3, 4).save(os, false);
    EXPECT_EQ(os.str(), "1 23 4");
    EXPECT_EQ(os.precision(), 6);
}

TEST(UT_VectorForms, StreamLoadReadsBothModes)
{
    // 1/3 and 123456.789 need more than six digits, so the binary and text modes must give
    // different results on loading.
    const UT_Vector3T<float> v(1.0f / 3, -2.0e-20f, 123456.789f);
    for (bool binary : {true, false})
    {
        const std::string bytes = saved(v, binary);
        UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), binary);
        UT_Vector3T<float> back(0);
        EXPECT_TRUE(back.load(in));
        if (binary)
            EXPECT_TRUE(same(back, v));
        else // six significant digits on a fresh stream
        {
            EXPECT_NE(back.x(), v.x());
            EXPECT_FLOAT_EQ(back.x(), 0.333333f);
            EXPECT_EQ(back.z(), 123457.0f);
        }
    }
    {
        // INT64_MAX has no exact double, so getting it back shows that the text path keeps
        // integers as integers.
        UT_Vector4T<int64_t> v4(-1, INT64_MAX, 3, 4), back(0, 0, 0, 0);
        const std::string bytes = saved(v4, false);
        UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), false);
        EXPECT_TRUE(back.load(in));
        EXPECT_TRUE(same(back, v4));
    }
    {
        // These components are short decimals that halves hold exactly, so even the text form
        // loses nothing.
        UT_QuaternionT<half> q(half(0.5f), half(-1), half(2), half(0.25f)), back;
        for (bool binary : {true, false})
        {
            const std::string bytes = saved(q, binary);
            UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), binary);
            EXPECT_TRUE(back.load(in));
            EXPECT_TRUE(same(back, q));
        }
    }
    // Short records fail in both modes.
    for (bool binary : {true, false})
    {
        // Three floats take 12 bytes, so 11 is one byte short; the text has two words where three
        // are needed.
        const std::string bytes = binary ? std::string(11, '\0') : std::string("1 2");
        UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), binary);
        UT_Vector3T<float> back;
        EXPECT_FALSE(back.load(in));
    }
    // The integer text reader rounds a real word.
    const std::string text = "2.5 -2.7";
    UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
    // 2.5 is a tie and goes away from zero to 3; -2.7 goes to the nearest integer, -3. Truncation
    // would give 2 and -2.
    UT_Vector2T<int32_t> r;
    EXPECT_TRUE(r.load(in));
    EXPECT_TRUE(same(r, UT_Vector2T<int32_t>(3, -3)));
}

TEST(UT_VectorForms, JsonLoadIsLenientAboutLength)
{
    struct Case
    {
        // The result is false only for the value that is not a number. A wrong length, or no array
        // at all, still returns true and shows only in the messages, so a caller that cares has to
        // look at the parser's errors.
        const char* json;
        bool result;
        UT_Vector3T<float> expect;
        int tooMany, tooFew, notArray;
    };
    const Case cases[] = {
        {"[1, 2, 3]", true, {1, 2, 3}, 0, 0, 0},
        {"[1, 2, 3, 4, 5]", true, {1, 2, 3}, 1, 0, 0},
        {"[1, 2]", true, {1, 2, 9}, 0, 1, 0},
        {"[]", true, {9, 9, 9}, 0, 1, 0},
        {"7", true, {9, 9, 9}, 0, 1, 1},
        {"{\"a\": 1}", true, {9, 9, 9}, 0, 1, 1},
        {"[1, \"x\", 3]", false, {1, 9, 9}, 0, 0, 0},
        {"[true, false, 2.5]", true, {1, 0, 2.5f}, 0, 0, 0},
        {"[1, 2, 3, [4, 5], {\"b\": 6}]", true, {1, 2, 3}, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        Doc d(c.json);
        // The 9 marks components the loader did not write: "[1, 2]" leaves z at 9, and the string
        // in "[1, \"x\", 3]" stops the load after x was stored.
        UT_Vector3T<float> v(9);
        EXPECT_EQ(v.load(d.parser), c.result);
        EXPECT_TRUE(same(v, c.expect));
        // Extra values give one message however many there are, and nested arrays or objects among
        // them are skipped without failing the load.
        EXPECT_EQ(d.count("Too many values for a vector[3]"), c.tooMany) << d.errors();
        EXPECT_EQ(d.count("Too few values for a vector[3]"), c.tooFew) << d.errors();
        // A value that is not an array gives two messages, this one and the one for too few
        // values.
        EXPECT_EQ(d.count("Expected array object"), c.notArray) << d.errors();
    }
    // The nouns of the other families.
    {
        Doc d("[1]");
        UT_Vector2T<double> v(0);
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_EQ(d.count("Too few values for a vector[2]"), 1);
    }
    {
        Doc d("[1, 2, 3, 4, 5]");
        UT_Vector4T<half> v(half(0), half(0), half(0), half(0));
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_EQ(d.count("Too many values for a vector[4]"), 1);
    }
    {
        Doc d("[1, 2]");
        UT_QuaternionT<float> q(0, 0, 0, 0);
        EXPECT_TRUE(q.load(d.parser));
        // The quaternion message carries no component count, unlike the vector ones.
        EXPECT_EQ(d.count("Too few values for a quaternion"), 1);
    }
}

TEST(UT_VectorForms, JsonNumbersConvertByTheElementRule)
{
    {
        Doc d("[true, false, 2.5]");
        // Booleans count as 1 and 0, and 2.5 truncates to 2.
        UT_Vector3T<int32_t> v(9);
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_TRUE(same(v, UT_Vector3T<int32_t>(1, 0, 2)));
    }
    {
        Doc d("[-2.7, 0, 0]");
        UT_Vector3T<int32_t> v(9);
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_EQ(v.x(), -2); // truncated, where the stream's text reader rounds
    }
    {
        // Out of range saturates; the parser reads "inf" as the largest double.
        Doc d("[1e20, -1e300, -inf]");
        UT_Vector3T<int32_t> v(9);
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_TRUE(same(v, UT_Vector3T<int32_t>(INT32_MAX, INT32_MIN, INT32_MIN)));
    }
    {
        Doc d("[9007199254740993, 1e19]");
        // 2^53 + 1 is midway between two doubles and rounds to the even one, 2^53; 1e19 is above
        // the int64 range and gives the upper bound.
        UT_Vector2T<int64_t> v(0);
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_EQ(v.x(), 9007199254740992); // through double
        EXPECT_EQ(v.y(), INT64_MAX);
    }
    {
        Doc d("[0.1, 65520, 1e-9]");
        // 65520 is midway between the largest half, 65504, and the next step, 65536, so it becomes
        // infinity. 1e-9 is far below the smallest half, about 6e-8, and gives a zero with no sign
        // bit.
        UT_Vector3T<half> v(half(1));
        EXPECT_TRUE(v.load(d.parser));
        EXPECT_EQ(v.x().bits(), half(0.1f).bits());
        EXPECT_TRUE(v.y().isInfinity());
        EXPECT_EQ(v.z().bits(), 0);
    }
    // Binary JSON carries real infinities and NaN: they saturate (NaN gives 0).
    const double special[3] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    const std::string bytes = jsonText(UT_Vector3T<double>(special[0], special[1], special[2]), true);
    for (int which = 0; which < 2; ++which)
    {
        // Each pass parses the same bytes with a new parser, once for 32-bit and once for 64-bit
        // elements.
        Doc d(bytes);
        if (which == 0)
        {
            UT_Vector3T<int32_t> v(9);
            EXPECT_TRUE(v.load(d.parser)) << d.errors();
            EXPECT_TRUE(same(v, UT_Vector3T<int32_t>(0, INT32_MAX, INT32_MIN)));
        }
        else
        {
            UT_Vector3T<int64_t> v(9);
            EXPECT_TRUE(v.load(d.parser)) << d.errors();
            EXPECT_TRUE(same(v, UT_Vector3T<int64_t>(0, INT64_MAX, INT64_MIN)));
        }
    }
}

TEST(UT_VectorForms, JsonRoundTripsInTextBinaryAndNodes)
{
    // The components span the double range down to its smallest subnormal. Exact equality after
    // the text pass means that the JSON writer emits enough digits, unlike the six of the plain
    // text record.
    const UT_Vector4T<double> v(0.1, -2, 1e300, 5e-324);
    for (bool binary : {false, true})
    {
        Doc d(jsonText(v, binary));
        UT_Vector4T<double> back(0, 0, 0, 0);
        EXPECT_TRUE(back.load(d.parser)) << d.errors();
        EXPECT_TRUE(same(back, v));
        EXPECT_EQ(d.errors(), "");
    }
    // 2^40 does not fit in 32 bits but is well below 2^53, so it stays exact even though JSON
    // numbers are loaded through double.
    const UT_Vector3T<int64_t> i(-3, 1ll << 40, 7);
    {
        Doc d(jsonText(i, true));
        UT_Vector3T<int64_t> back(0);
        EXPECT_TRUE(back.load(d.parser));
        EXPECT_TRUE(same(back, i));
    }
    // The node form: an array of numbers written out as the writer form is.
    UT_JSONNode node;
    // The node is written out as text and parsed again, so the comparison covers saving to the
    // node, writing it and loading.
    EXPECT_TRUE(i.save(node));
    std::ostringstream os;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, false, 0));
        EXPECT_TRUE(node.writeTo(*w));
    }
    Doc d(os.str());
    UT_Vector3T<int64_t> back(0);
    EXPECT_TRUE(back.load(d.parser));
    EXPECT_TRUE(same(back, i));
}

TEST(UT_VectorForms, JsonTextIsReadBackByPython)
{
    if (!oracle::pythonHas({"json"}))
        GTEST_SKIP() << "python3 is not available";
    // The integers here are exact as doubles, INT64_MIN being -2^63, so the conversion to float in
    // python does not change them.
    const std::string texts[] = {
        jsonText(UT_Vector2T<int32_t>(-7, 2147483647)),
        jsonText(UT_Vector3T<float>(0.1f, -1.5f, 3e38f)),
        jsonText(UT_Vector4T<double>(0.1, 1.0 / 3, -0.0, 1e-300)),
        jsonText(UT_Vector3T<half>(half(0.1f), half(-2), half(65504))),
        jsonText(UT_Vector2T<int64_t>(INT64_MIN, 5)),
        jsonText(UT_QuaternionT<float>(0, 0, 0.70710677f, 0.70710677f)),
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        // python parses the text; the numbers python sees are loaded into double vectors and
        // must equal what our loader reads from the same text.
        const oracle::Result r = oracle::runPython(
            "import json,sys\nv=json.load(sys.stdin)\nassert isinstance(v,list)\n"
            "print(json.dumps([float(x) for x in v]))",
            text);
        // A fatal check, because the output of a failed run is no JSON to compare; it ends the
        // test and leaves the remaining texts untried.
        ASSERT_TRUE(r.exited(0)) << r.output;
        Doc ours(text), theirs(r.output);
        // Shorter arrays leave the trailing components at 42 in both vectors, so they compare
        // equal; had one side read fewer numbers than the other, a 42 would face a real value.
        UT_Vector4T<double> a(42, 42, 42, 42), b(42, 42, 42, 42);
        EXPECT_TRUE(a.load(ours.parser));
        EXPECT_TRUE(b.load(theirs.parser));
        EXPECT_TRUE(same(a, b));
    }
}

TEST(UT_VectorForms, TextForm)
{
    EXPECT_EQ(formatted(UT_Vector3T<float>(1, 2.5f, -3)), "[1, 2.5, -3]");
    EXPECT_EQ(formatted(UT_Vector2T<int64_t>(-9, 10)), "[-9, 10]");
    EXPECT_EQ(formatted(UT_Vector4T<int32_t>(1, 2, 3, 4)), "[1, 2, 3, 4]");
    EXPECT_EQ(formatted(UT_Vector2T<half>(half(0.5f), half(-2))), "[0.5, -2]");
    EXPECT_EQ(formatted(UT_QuaternionT<double>(0, 0, 0, 1)), "[0, 0, 0, 1]");
    // A short buffer is cut, with nothing written past it.
    char buffer[8] = "xxxxxxx";
    // The full text "[10, 20, 30]" has 12 characters, but the return value is the 4 that were
    // written, not the length needed.
    EXPECT_EQ(UTbraceFormatValue(buffer, 4, UT_Vector3T<int32_t>(10, 20, 30)), 4u);
    // All seven characters are compared, so the x after the comma also shows that no terminator
    // was added.
    EXPECT_EQ(std::string(buffer, 7), "[10,xxx");
    // Through the formatter as a custom argument.
    UT_TextBuffer text;
    text.appendFormatted("v={}", UT_Vector3T<double>(0.25, 1, 2));
    EXPECT_STREQ(text.c_str(), "v=[0.25, 1, 2]");
}

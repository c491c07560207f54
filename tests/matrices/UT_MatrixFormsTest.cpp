// The tagged stream records, JSON arrays and "{}" text of the 2x2 and 3x3 matrices, and the
// word match their text loader uses.

#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_Matrix2T.h>
#include <UT/UT_Matrix3T.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace
{
std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that a byte such as 0xBF shifts to 11; as a negative char
    // it would index before the digits.
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Saves to a fresh stream with default formatting and expects the return value 0, which stands for
// success.
template <typename M>
std::string record(const M& m, int binary)
{
    std::ostringstream os;
    EXPECT_EQ(m.save(os, binary), 0);
    return os.str();
}

// Reads from memory that bytes owns, which outlives the local stream. The result of load and the
// stream's failure state are reported apart, since a record that ends early can fail to load
// without marking the stream as failed.
template <typename M>
bool loadFrom(M& m, const std::string& bytes, bool binary, bool* failed = nullptr)
{
    UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), binary);
    const bool ok = m.load(in);
    if (failed)
        *failed = in.isFailed();
    return ok;
}

// A JSON text together with the parser that reads it. The stream points into text and the parser
// at the stream, so the members must be declared in this sequence, and a Doc has to stay where it
// was built while it is in use.
struct Doc
{
    explicit Doc(std::string bytes)
        : text(std::move(bytes)), in(text.data(), static_cast<int64_t>(text.size()), false)
    {
        parser.setStream(&in);
    }
    int count(const std::string& part) const
    {
        int n = 0;
        // Counts the messages that contain the part, each once, however often it occurs in a
        // message.
        for (const UT_StringHolder& e : parser.errors())
            n += std::string(e.c_str()).find(part) != std::string::npos;
        return n;
    }
    std::string text;
    UT_IStream in;
    UT_JSONParser parser;
};

UT_Matrix3T<double> sample3()
{
    // Each value guards against some loss: 0.1 and 1/3 need 17 digits, 3e300 overflows a float,
    // 5e-324 is the smallest subnormal double, and -0.0 keeps its sign only if the bits survive.
    return UT_Matrix3T<double>(0.1, -2, 3e300, 1.0 / 3, 5e-324, -0.0, 7, 8, 9);
}
} // namespace

TEST(UT_MatrixForms, BinaryRecordsAreTagThenBigEndianElements)
{
    const std::string r2 = record(UT_Matrix2T<float>(1), 1);
    // Ten tag bytes and four floats of four bytes make 26. The assertion stops the test here
    // because the substr calls below need that length. By the same sum the other records hold 11 +
    // 4·8 = 43, 10 + 9·4 = 46 and 11 + 9·8 = 83 bytes.
    ASSERT_EQ(r2.size(), 26u);
    EXPECT_EQ(r2.substr(0, 10), "UT_Matrix2");
    EXPECT_EQ(hex(r2.substr(10)), "3F 80 00 00 00 00 00 00 00 00 00 00 3F 80 00 00");
    const std::string r2d = record(UT_Matrix2T<double>(1), 1);
    EXPECT_EQ(r2d.size(), 43u);
    EXPECT_EQ(r2d.substr(0, 11), "UT_Matrix2D");
    const std::string r3 = record(UT_Matrix3T<float>(1), 1);
    EXPECT_EQ(r3.size(), 46u);
    EXPECT_EQ(r3.substr(0, 10), "UT_Matrix3");
    const std::string r3d = record(sample3(), 1);
    EXPECT_EQ(r3d.size(), 83u);
    EXPECT_EQ(r3d.substr(0, 11), "UT_DMatrix3");
    EXPECT_EQ(hex(r3d.substr(11, 8)), "3F B9 99 99 99 99 99 9A");

    UT_Matrix3T<double> back(0);
    EXPECT_TRUE(loadFrom(back, r3d, true));
    // Compares bytes because == treats -0.0 and 0.0 as equal.
    EXPECT_EQ(std::memcmp(back.data(), sample3().data(), sizeof(double) * 9), 0);
    // Only the tag's own bytes are compared: the float 2x2 loader takes the first ten bytes of
    // a "UT_Matrix2D" record and reads what follows as floats.
    UT_Matrix2T<float> f(7);
    EXPECT_TRUE(loadFrom(f, r2d, true));
    // A wrong or short tag, and a short body, fail.
    EXPECT_FALSE(loadFrom(f, "UT_Matrix3" + r2.substr(10), true));
    EXPECT_FALSE(loadFrom(f, "UT_Mat", true));
    // One byte short of the full 26, so the last float cannot be completed.
    EXPECT_FALSE(loadFrom(f, r2.substr(0, 25), true));
}

TEST(UT_MatrixForms, TextRecordsAtSeventeenDigits)
{
    std::ostringstream os;
    // A low precision on the stream shows that save sets its own 17 digits and puts the caller's
    // setting back.
    os << std::setprecision(3);
    EXPECT_EQ(UT_Matrix2T<float>(1).save(os, 0), 0);
    EXPECT_EQ(os.str(), "UT_Matrix2 1 0 0 1\n");
    EXPECT_EQ(os.precision(), 3); // restored
    EXPECT_EQ(record(UT_Matrix2T<double>(0.1, 2, 3, 4), 0),
              "UT_Matrix2D 0.10000000000000001 2 3 4\n");
    EXPECT_EQ(record(UT_Matrix3T<float>(1), 0), "UT_Matrix3 1 0 0 0 1 0 0 0 1\n");

    std::ostringstream values;
    UT_Matrix2T<float>(0.1f, 0, 0, 1).writeTextValues(values);
    // The float is printed with digits enough for a double, so the rounding error of 0.1f becomes
    // visible. The values alone carry no tag and no newline.
    EXPECT_EQ(values.str(), "0.10000000149011612 0 0 1");
    std::ostringstream tag;
    UT_Matrix3T<double>(1).writeTypeTag(tag);
    EXPECT_EQ(tag.str(), "UT_DMatrix3 ");

    // Round trips are exact at 17 digits.
    UT_Matrix3T<double> back(0);
    EXPECT_TRUE(loadFrom(back, record(sample3(), 0), false));
    EXPECT_EQ(back, sample3());
    UT_Matrix2T<float> f(0);
    EXPECT_TRUE(loadFrom(f, record(UT_Matrix2T<float>(0.1f, 1e-30f, -3, 1e30f), 0), false));
    EXPECT_EQ(f, UT_Matrix2T<float>(0.1f, 1e-30f, -3, 1e30f));

    // A stream already failed reports -1.
    std::ostringstream bad;
    bad.setstate(std::ios_base::failbit);
    EXPECT_EQ(UT_Matrix2T<float>(1).save(bad, 0), -1);
    EXPECT_EQ(UT_Matrix2T<float>(1).save(bad, 1), -1);
}

TEST(UT_MatrixForms, TextLoadersReadTheTag)
{
    struct Case
    {
        // ok is what load returns and failed is the state of the stream afterwards; the last row
        // below shows that they can differ.
        const char* text;
        bool ok;
        bool failed;
    };
    // The 2x2 loader matches its tag as a whole word.
    const Case two[] = {
        {"UT_Matrix2 1 2 3 4", true, false},
        {"  \n\tUT_Matrix2\n1 2 3 4", true, false},
        {"UT_Matrix2D 1 2 3 4", false, true},
        {"UT_Matrix3 1 2 3 4", false, true},
        {"UT_Matrix", false, true},
        {"", false, true},
        {"UT_Matrix2 1 2 3", false, false}, // a memory source only comes to its end
    };
    for (const Case& c : two)
    {
        SCOPED_TRACE(c.text);
        UT_Matrix2T<float> m(0);
        bool failed = false;
        EXPECT_EQ(loadFrom(m, c.text, false, &failed), c.ok);
        EXPECT_EQ(failed, c.failed);
        // What a failed load leaves in the matrix is not tested.
        if (c.ok)
        {
            EXPECT_EQ(m, UT_Matrix2T<float>(1, 2, 3, 4));
        }
    }
    UT_Matrix2T<double> d(0);
    EXPECT_TRUE(loadFrom(d, "UT_Matrix2D 1 2 3 4", false));
    // The 3x3 loader takes any first token, quoted ones too.
    for (const char* text : {"UT_Matrix3 1 2 3 4 5 6 7 8 9", "UT_DMatrix3 1 2 3 4 5 6 7 8 9",
                             "whatever 1 2 3 4 5 6 7 8 9", "\"two words\" 1 2 3 4 5 6 7 8 9"})
    {
        SCOPED_TRACE(text);
        UT_Matrix3T<float> m(0);
        EXPECT_TRUE(loadFrom(m, text, false));
        EXPECT_EQ(m, UT_Matrix3T<float>(1, 2, 3, 4, 5, 6, 7, 8, 9));
    }
    UT_Matrix3T<float> m(0);
    // Blanks alone hold no token to take as the tag, and the next record has eight values where
    // nine are needed.
    EXPECT_FALSE(loadFrom(m, "   ", false));
    EXPECT_FALSE(loadFrom(m, "tag 1 2 3 4 5 6 7 8", false));
}

TEST(UT_MatrixForms, JsonArraysOfTheElements)
{
    struct Case
    {
        const char* json;
        bool result;
        UT_Matrix2T<float> expect;
        // The last three are the expected numbers of messages of each kind.
        int tooMany, tooFew, notArray;
    };
    // Elements that get no value keep the 9 they start with. Too few or too many values are
    // reported but still return true, with one message for two extra values. A plain 5 counts as
    // no array and also as too few. A string stops the load with false after the 1 was stored.
    // Booleans load as 1 and 0, and 1e300 becomes infinity in a float.
    const Case cases[] = {
        {"[1, 2, 3]", true, {1, 2, 3, 9}, 0, 1, 0},
        {"[1, 2, 3, 4, 5, 6]", true, {1, 2, 3, 4}, 1, 0, 0},
        {"[]", true, {9, 9, 9, 9}, 0, 1, 0},
        {"5", true, {9, 9, 9, 9}, 0, 1, 1},
        {"[1, \"a\", 3, 4]", false, {1, 9, 9, 9}, 0, 0, 0},
        {"[0.1, true, false, 1e300]", true, {0.1f, 1, 0, HUGE_VALF}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        Doc d(c.json);
        UT_Matrix2T<float> m(9, 9, 9, 9);
        EXPECT_EQ(m.load(d.parser), c.result);
        EXPECT_EQ(m, c.expect);
        EXPECT_EQ(d.count("Too many values for a 2x2 matrix"), c.tooMany);
        EXPECT_EQ(d.count("Too few values for a 2x2 matrix"), c.tooFew);
        EXPECT_EQ(d.count("Expected array object"), c.notArray);
    }
    {
        Doc d("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]");
        UT_Matrix3T<double> m(0);
        EXPECT_TRUE(m.load(d.parser));
        EXPECT_EQ(m, UT_Matrix3T<double>(1, 2, 3, 4, 5, 6, 7, 8, 9));
        EXPECT_EQ(d.count("Too many values for a 3x3 matrix"), 1);
    }
    for (bool binary : {false, true})
    {
        std::ostringstream os;
        {
            // The writer is destroyed at the end of this block, before os.str() is read, so
            // anything it writes up to its destruction is in the result.
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
            EXPECT_TRUE(sample3().save(*w));
        }
        // Doc is set up the same way for both forms, so the parser has to recognise binary input
        // from the bytes themselves.
        Doc d(os.str());
        UT_Matrix3T<double> back(0);
        EXPECT_TRUE(back.load(d.parser));
        EXPECT_EQ(back, sample3());
        EXPECT_EQ(d.parser.errors().size(), 0);
    }
}

TEST(UT_MatrixForms, TextForm)
{
    UT_TextBuffer text;
    text.appendFormatted("{} {}", UT_Matrix2T<float>(1, 2.5f, -3, 0), UT_Matrix3T<double>(1));
    EXPECT_STREQ(text.c_str(), "[1, 2.5, -3, 0] [1, 0, 0, 0, 1, 0, 0, 0, 1]");
    const UT_Matrix2T<double> m(0.5, 1, 2, 3);
    // With no buffer the call only returns the length, here 14. The second call fills a string of
    // exactly that size, which has no room for a terminator beyond it.
    const size_t n = UTbraceFormatValue(nullptr, size_t(-1), m);
    std::string out(n, '?');
    EXPECT_EQ(UTbraceFormatValue(out.data(), n, m), n);
    EXPECT_EQ(out, "[0.5, 1, 2, 3]");
}

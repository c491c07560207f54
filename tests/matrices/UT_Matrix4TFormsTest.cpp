// The 4x4 stream records (tag, then the elements) and JSON arrays.

#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_Matrix4T.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace
{
// Saves m and returns the bytes written. A non-zero result from save is reported as a test
// failure, but the string is still returned.
template <typename M>
std::string record(const M& m, int binary)
{
    std::ostringstream os;
    EXPECT_EQ(m.save(os, binary), 0);
    return os.str();
}

template <typename M>
bool loadFrom(M& m, const std::string& bytes, bool binary)
{
    UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), binary);
    return m.load(in);
}

// A parser over an in-memory document. The member order matters: in reads from the buffer of text
// and parser reads from in, so text has to be constructed first and destroyed last.
struct Doc
{
    explicit Doc(std::string bytes)
        : text(std::move(bytes)), in(text.data(), static_cast<int64_t>(text.size()), false)
    {
        parser.setStream(&in);
    }
    // Counts the error messages that contain part, so a message that repeats it still counts once.
    int count(const std::string& part) const
    {
        int n = 0;
        for (const UT_StringHolder& e : parser.errors())
            n += std::string(e.c_str()).find(part) != std::string::npos;
        return n;
    }
    std::string text;
    UT_IStream in;
    UT_JSONParser parser;
};

// The integers 1 to n as a JSON array: numbers(3) is "[1, 2, 3]".
std::string numbers(int n)
{
    std::string out = "[";
    for (int k = 1; k <= n; ++k)
        out += std::to_string(k) + (k < n ? ", " : "");
    return out + "]";
}
} // namespace

TEST(UT_Matrix4TForms, StreamRecords)
{
    const std::string f = record(UT_Matrix4T<float>(1.0), 1);
    // 10 tag bytes and 16 floats of 4 bytes; the double record below has 11 + 16 * 8 = 139. No
    // separator or terminator fits in either size.
    ASSERT_EQ(f.size(), 74u);
    EXPECT_EQ(f.substr(0, 10), "UT_Matrix4");
    // Elements 0, 5, 10 and 15 are the diagonal. Their 1.0f is stored high byte first, and the
    // explicit length 4 keeps the zero bytes in the expected string.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(f.substr(10 + 4 * k, 4), k % 5 == 0 ? std::string("\x3F\x80\0\0", 4)
                                                         : std::string(4, '\0'));
    const std::string d = record(UT_Matrix4T<double>(1.0), 1);
    EXPECT_EQ(d.size(), 139u);
    EXPECT_EQ(d.substr(0, 11), "UT_DMatrix4");

    // 0.1 and 1/3 have no exact binary form, so the text pass returns equal values only if enough
    // digits are written.
    UT_Matrix4T<double> m(0.1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1.0 / 3), back(0.0);
    for (int binary : {1, 0})
    {
        EXPECT_TRUE(loadFrom(back, record(m, binary), binary));
        EXPECT_EQ(back, m);
    }
    UT_Matrix4T<float> g(0.0f);
    // In binary the tag must match the matrix type: another name of equal length is refused, and
    // so is the double record for a float matrix.
    EXPECT_FALSE(loadFrom(g, "UT_Matrix3" + f.substr(10), true));
    EXPECT_FALSE(loadFrom(g, d, true));
    EXPECT_TRUE(loadFrom(g, f, true));

    std::ostringstream os;
    // With the stream's own 4 digits the element would print as 0.1; save writes 17 and then
    // restores the precision.
    os << std::setprecision(4);
    UT_Matrix4T<float> tenth(1.0);
    tenth(0, 0) = 0.1f;
    EXPECT_EQ(tenth.save(os, 0), 0);
    EXPECT_EQ(os.str(), "UT_Matrix4 0.10000000149011612 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    EXPECT_EQ(os.precision(), 4);
    EXPECT_TRUE(loadFrom(g, os.str(), false));
    EXPECT_EQ(g, tenth);
    // Any first token in text; fifteen numbers are too few.
    EXPECT_TRUE(loadFrom(g, "UT_Matrix3 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", false));
    EXPECT_EQ(g(3, 3), 16);
    EXPECT_FALSE(loadFrom(g, "UT_Matrix4 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", false));
    std::ostringstream tag;
    UT_Matrix4T<double>(1.0).writeTag(tag);
    EXPECT_EQ(tag.str(), "UT_DMatrix4 ");
}

TEST(UT_Matrix4TForms, Json)
{
    // One or four surplus values give the same result: the first 16 are kept, one error is logged
    // and the load still succeeds.
    for (int n : {17, 20})
    {
        Doc d(numbers(n));
        UT_Matrix4T<float> m(0.0f);
        EXPECT_TRUE(m.loadJSON(d.parser));
        EXPECT_EQ(m(3, 3), 16);
        EXPECT_EQ(d.count("Too many values for a 4x4 matrix"), 1);
    }
    {
        Doc d(numbers(3));
        UT_Matrix4T<double> m(7.0);
        EXPECT_TRUE(m.loadJSON(d.parser));
        // The three values fill the start of row 0; the other elements keep what the matrix held,
        // here the diagonal of 7.
        EXPECT_EQ(m, UT_Matrix4T<double>(1, 2, 3, 0, 0, 7, 0, 0, 0, 0, 7, 0, 0, 0, 0, 7));
        EXPECT_EQ(d.count("Too few values for a 4x4 matrix"), 1);
    }
    for (const char* other : {"[]", "3"})
    {
        Doc d(other);
        UT_Matrix4T<double> m(7.0);
        EXPECT_TRUE(m.loadJSON(d.parser));
        EXPECT_EQ(m, UT_Matrix4T<double>(7.0));
        EXPECT_EQ(d.count("Too few values for a 4x4 matrix"), 1);
        // The comparison serves as the expected count: 1 for the bare number, 0 for the empty
        // array.
        EXPECT_EQ(d.count("Expected array object"), other[0] == '3');
    }
    {
        Doc d("[1, 2, 3, 4, \"five\", 6]");
        UT_Matrix4T<double> m(0.0);
        EXPECT_FALSE(m.loadJSON(d.parser));
        // Elements read before the string stay in the matrix, while the fifth, at (1, 0), is
        // untouched.
        EXPECT_EQ(m(0, 3), 4);
        EXPECT_EQ(m(1, 0), 0);
        EXPECT_EQ(d.count("Too few"), 0);
    }
    // 1e-300 is below the float range and would become 0 if either encoding narrowed the elements.
    const UT_Matrix4T<double> m(0.1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1e-300);
    for (bool binary : {false, true})
    {
        std::ostringstream os;
        {
            // The inner scope destroys the writer before os.str() is read, so the result does not
            // depend on when it flushes.
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
            EXPECT_TRUE(m.saveJSON(*w));
        }
        // Doc opens its stream as non-binary for both encodings, so the parser has to recognise
        // binary JSON from the bytes.
        Doc d(os.str());
        UT_Matrix4T<double> back(0.0);
        EXPECT_TRUE(back.loadJSON(d.parser));
        EXPECT_EQ(back, m);
    }
    UT_JSONNode node;
    EXPECT_TRUE(m.saveJSON(node));
    std::ostringstream os;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, false, 0));
        EXPECT_TRUE(node.writeTo(*w));
    }
    Doc d(os.str());
    UT_Matrix4T<double> back(0.0);
    EXPECT_TRUE(back.loadJSON(d.parser));
    EXPECT_EQ(back, m);
}

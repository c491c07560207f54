// Tests of the parser's typed reading: bracket checks and cursors, the scanners with their
// conversions and refusals, bulk reads of binary uniform arrays, bit arrays, tiled blobs, and
// the reader bundle.

#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_MemoryCategory.h>
#include <UT/UT_PackedBits.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Five bytes open a binary document. The escape ends at N, which is no hex digit, so one literal
// is enough here. The same bytes are cut off again with substr(5) where a value is embedded in a
// larger document.
const std::string theHead = "\x7FNSJb";

// The list holds int values so that bytes above 0x7F, such as 0xF8, can be written without a
// narrowing error. Each one keeps its low eight bits in the cast.
std::string bin(std::initializer_list<int> values)
{
    std::string out = theHead;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Copies the elements in the memory order of the host. The spelled-out binary documents put the
// low byte first, so the two agree on a little-endian machine. T must be trivially copyable and
// cannot be bool, whose vector has no data().
template <typename T>
std::string raw(const std::vector<T>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

/// A parser over its own copy of the bytes.
struct Doc
{
    // The stream reads from the member text, not from the argument, so the bytes live as long as
    // the Doc. The parser in turn holds the address of the member in; a copied or moved Doc would
    // still point into the old one.
    explicit Doc(std::string bytes)
        : text(std::move(bytes)), in(text.data(), static_cast<int64_t>(text.size()), false)
    {
        parser.setStream(&in);
    }
    // Puts a line break after each message, so an empty result means that no message was recorded.
    std::string errors() const
    {
        std::string out;
        for (const UT_StringHolder& e : parser.errors())
            out += std::string(e.c_str()) + "\n";
        return out;
    }
    // The order of these three members matters. The stream is built over text, so text must come
    // first, and destruction runs backwards: parser, then stream, then bytes.
    std::string text;
    UT_IStream in;
    UT_JSONParser parser;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(UT_JSONParserTyped, BracketsAndCursors)
{
    {
        Doc d("[]");
        bool error = false;
        EXPECT_TRUE(d.parser.openArray(error));
        EXPECT_TRUE(d.parser.closeArray(error));
        EXPECT_FALSE(error);
        // Closing the outermost bracket ends the document, with no further call needed.
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_DONE);
    }
    for (const char* empty : {"[]", " [ ] ", "{}"})
    {
        Doc d(empty);
        // The first character picks the container kind. " [ ] " starts with a space, so it is
        // opened as an array, and the cursor has to pass over the blanks itself.
        UT_JSONParser::ContainerCursor cursor(d.parser, empty[0] == '{');
        EXPECT_FALSE(cursor.valid()) << empty;
        EXPECT_FALSE(cursor.error()) << empty;
    }
    {
        // Wrong containers: non-fatal messages; a missing '{' is an error, a missing '[' too.
        Doc d("5");
        bool error = false;
        EXPECT_FALSE(d.parser.openMap(error));
        EXPECT_TRUE(error);
        // Cleared so that the next check shows openArray setting the flag itself and not a
        // leftover from openMap.
        error = false;
        EXPECT_FALSE(d.parser.openArray(error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(contains(d.errors(), "Expected map object"));
        EXPECT_TRUE(contains(d.errors(), "Expected array object"));
        EXPECT_NE(d.parser.state(), UT_JSON_STATE_ERROR);
        // Nothing was consumed: the value is still there.
        int64_t v = 0;
        EXPECT_TRUE(d.parser.scanInt64(v));
        EXPECT_EQ(v, 5);
    }
    {
        // A missing ']' only means the array goes on.
        Doc d("[1]");
        bool error = false;
        EXPECT_TRUE(d.parser.openArray(error));
        // The 1 comes next, so closing is refused, while the flag stays false. Callers can
        // therefore use closeArray as the end test of a loop.
        EXPECT_FALSE(d.parser.closeArray(error));
        EXPECT_FALSE(error);
    }
    // A map walked entry by entry, in text and in binary with a string token as key.
    for (const std::string& doc : {std::string("{\"a\": 1, \"bb\": 2.5,}"),
                                   bin({0x7B, 0x2B, 0x00, 0x01, 'a', 0x26, 0x00, 0x11, 0x01, 0x27, 0x02, 'b', 'b',
                                        0x1A, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0x7D})})
    {
        // In the text the comma before the brace is accepted and adds no entry. In the binary form
        // 0x2B defines token 0 as "a", 0x26 refers to it as the key, 0x11 0x01 is the integer 1,
        // 0x27 0x02 a plain key of two bytes, and 0x1A is followed by the eight bytes of 2.5.
        Doc d(doc);
        std::string seen;
        int entries = 0;
        // The cursor opens the map when it is built, valid() tells whether an entry is there, and
        // finish() moves on after the body. The body must read exactly one key and one value per
        // turn, or the next key scan meets the wrong kind.
        for (UT_JSONParser::ContainerCursor map(d.parser, true); map.valid(); map.finish())
        {
            UT_TextBuffer key;
            double value = 0;
            ASSERT_TRUE(d.parser.scanKeyText(key));
            ASSERT_TRUE(d.parser.scanFloat64(value));
            seen += std::string(key.c_str()) + "=" + std::to_string(value) + ";";
            // Bounds the loop: a cursor that never became invalid would fail here at the fifth
            // entry instead of running forever.
            ASSERT_LT(++entries, 5);
        }
        EXPECT_EQ(seen, "a=1.000000;bb=2.500000;");
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_DONE);
        EXPECT_EQ(d.errors(), "");
    }
}

TEST(UT_JSONParserTyped, ScannerConversionsAndRanges)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t expected; // the target after the call (it starts at 77)
    };
    // Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A number outside the range is
    // refused, as 3000000000 is above 2147483647, and then the target keeps its 77.
    const Case int32Cases[] = {{"3000000000", false, 77}, {"-2147483648", true, -2147483648LL},
                               {"2147483647", true, 2147483647}, {"true", true, 1},
                               {"2.9", true, 2}, {"-2.9", true, -2}, {"1e300", false, 77}};
    for (const Case& c : int32Cases)
    {
        Doc d(c.text);
        int32_t v = 77;
        EXPECT_EQ(d.parser.scanInt32(v), c.ok) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
        // A refusal for range leaves no message; the return value alone reports it.
        EXPECT_EQ(d.errors(), "") << c.text;
    }
    // The limits are tested one step outside on both sides, -1 and 256. A fraction is no reason to
    // refuse: 0.5 is cut to 0.
    const Case uint8Cases[] = {{"-1", false, 77}, {"255", true, 255}, {"256", false, 77}, {"0.5", true, 0}};
    for (const Case& c : uint8Cases)
    {
        Doc d(c.text);
        uint8_t v = 77;
        EXPECT_EQ(d.parser.scanUInt8(v), c.ok) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    {
        int8_t a = 0;
        int16_t b = 0;
        uint16_t c = 0;
        // The temporary Doc lives until the end of the full expression, so its bytes and stream
        // are still there while the scan runs.
        EXPECT_FALSE(Doc("128").parser.scanInt8(a));
        EXPECT_TRUE(Doc("-128").parser.scanInt8(a));
        EXPECT_EQ(a, -128);
        EXPECT_FALSE(Doc("-32769").parser.scanInt16(b));
        EXPECT_TRUE(Doc("65535").parser.scanUInt16(c));
        EXPECT_EQ(c, 65535);
    }
    // int64 saturates on reals beyond its range; NaN-like words read as the largest double.
    for (const auto& [text, expected] : std::vector<std::pair<const char*, int64_t>>{
             {"2.9", 2}, {"-2.9", -2}, {"1e30", INT64_MAX}, {"-1e30", INT64_MIN}, {"false", 0}})
    {
        // Unlike the narrower scanners, which return false on overflow, scanInt64 returns true and
        // clamps: 1e30 reads as INT64_MAX and -1e30 as INT64_MIN.
        Doc d(text);
        int64_t v = 77;
        EXPECT_TRUE(d.parser.scanInt64(v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
    for (const auto& [text, expected] : std::vector<std::pair<const char*, bool>>{
             {"0.5", false}, {"1.5", true}, {"0", false}, {"-3", true}, {"TRUE", true}})
    {
        Doc d(text);
        // Starts as the opposite of the expected value, so a scanner that returned true without
        // storing anything would be noticed. Note that 0.5 reads as false while 1.5 reads as true.
        bool v = !expected;
        EXPECT_TRUE(d.parser.scanBool(v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
    {
        float f = 0;
        Imath::half h;
        double x = 0;
        EXPECT_TRUE(Doc("0.1").parser.scanFloat32(f));
        EXPECT_EQ(f, 0.1f);
        // 65504 is the largest finite half. Values from 65520 up would round to infinity; 65519 is
        // just below that midpoint and rounds down.
        EXPECT_TRUE(Doc("65519").parser.scanFloat16(h));
        EXPECT_EQ(float(h), 65504.0f);
        EXPECT_TRUE(Doc("7").parser.scanFloat64(x));
        EXPECT_EQ(x, 7.0);
    }
}

TEST(UT_JSONParserTyped, ScannerRefusals)
{
    {
        // A string given to a number scanner is a fatal handle error and stops the parse.
        Doc d("[\"x\", 1]");
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        int64_t v = 77;
        EXPECT_FALSE(d.parser.scanInt64(v));
        EXPECT_EQ(v, 77);
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_ERROR);
        EXPECT_TRUE(contains(d.errors(), "JSON ERROR[4]: Error parsing : unexpected <string> JSON object")) << d.errors();
        // The next element is the number 1, yet the scan fails, because the error state refuses
        // further reads.
        EXPECT_FALSE(d.parser.scanInt64(v));
    }
    for (const auto& [text, word] : std::vector<std::pair<const char*, const char*>>{
             {"null", "<null>"}, {"[1]", "<array>"}, {"{\"k\":1}", nullptr}})
    {
        Doc d(text);
        double v = 0;
        EXPECT_FALSE(d.parser.scanFloat64(v)) << text;
        // A null word marks the row for the map, which is the one case here that fails without a
        // message.
        if (word)
            EXPECT_TRUE(contains(d.errors(), word)) << d.errors();
        else
        {
            // A map begin: false with no message, the map left open for a key.
            EXPECT_EQ(d.errors(), "");
            EXPECT_EQ(d.parser.state(), UT_JSON_STATE_MAP_OPEN);
            UT_StringHolder key;
            // The refused scan has already consumed the opening brace, so the key is read
            // directly, without a call to openMap.
            EXPECT_TRUE(d.parser.scanKeyHolder(key));
            EXPECT_STREQ(key.c_str(), "k");
        }
    }
    {
        // Keys and strings: each scanner takes only its own kind, refusing the other quietly.
        Doc d("{\"k\": \"v\", \"\": \"\"}");
        bool error = false;
        ASSERT_TRUE(d.parser.openMap(error));
        UT_StringHolder s;
        // Each refusal consumes what it refused. This call passes over the key "k", the
        // scanKeyText below passes over the value "v", and the calls after them therefore meet the
        // empty key and its empty value.
        EXPECT_FALSE(d.parser.scanStringHolder(s));
        EXPECT_EQ(d.errors(), "");
        UT_TextBuffer text;
        EXPECT_FALSE(d.parser.scanKeyText(text));
        EXPECT_EQ(d.errors(), "");
        EXPECT_TRUE(d.parser.scanKeyText(text));
        EXPECT_STREQ(text.c_str(), "");
        EXPECT_TRUE(d.parser.scanStringText(text));
        EXPECT_STREQ(text.c_str(), "");
        EXPECT_TRUE(d.parser.closeMap(error));
    }
}

TEST(UT_JSONParserTyped, UniformArraysInBulk)
{
    // 0x40 starts a uniform array, 0x13 gives its element type and 0x04 its count; the elements
    // follow without markers of their own.
    const std::string int32s = bin({0x40, 0x13, 0x04}) + raw<int32_t>({10, -20, 30, -40});
    {
        Doc d(int32s);
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        // The length is the declared count and stays apart from the remaining count, which goes
        // down as elements are taken.
        EXPECT_EQ(d.parser.pendingUniformLength(), 4);
        EXPECT_EQ(d.parser.pendingUniformType(), 0x13);
        int32_t v[4] = {};
        EXPECT_TRUE(d.parser.takeUniformInt32(v, 3));
        EXPECT_EQ(d.parser.pendingUniformRemaining(), 1);
        // One of the four elements is still untaken, so the array does not close yet. Taking 3 and
        // then 1 shows that a bulk read may be split.
        EXPECT_FALSE(d.parser.closeArray(error));
        EXPECT_TRUE(d.parser.takeUniformInt32(v + 3, 1));
        EXPECT_EQ(d.parser.pendingUniformRemaining(), 0);
        EXPECT_TRUE(d.parser.closeArray(error));
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{10, -20, 30, -40}));
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_DONE);
        // Minus one means that no uniform array is pending, as distinct from 0 for an empty one.
        EXPECT_EQ(d.parser.pendingUniformLength(), -1);
    }
    {
        Doc d(int32s);
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        int32_t v[5];
        // The request is checked against what is left: 5 wanted of 4 fails as a whole call and
        // does not return a shorter read.
        EXPECT_FALSE(d.parser.takeUniformInt32(v, 5));
        EXPECT_TRUE(contains(d.errors(), "Attempt to read past end of uniform array"));
    }
    {
        Doc d(int32s);
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        float f[1];
        // int32 and float are both four bytes wide, so this shows that the element type is
        // compared and not just the width.
        EXPECT_FALSE(d.parser.takeUniformFloat32(f, 1));
        EXPECT_TRUE(contains(d.errors(), "Read uniform array into wrong data type"));
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_ERROR);
    }
    {
        // Without a pending uniform array a bulk read is refused quietly.
        Doc d("[1]");
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        int32_t v;
        EXPECT_FALSE(d.parser.takeUniformInt32(&v, 1));
        EXPECT_EQ(d.errors(), "");
    }
    // Reals element by element agree with the bulk read, in both byte orders.
    const std::vector<double> reals = {1.5, -0.0, 1e300, 5e-324, 3.141592653589793};
    // The mark with its letters reversed announces the other byte order. The literal is split
    // because b is a hex digit and would otherwise be taken into the \x7F escape.
    std::string swapped = "\x7F" "bJSN";
    swapped += std::string("\x40\x1A\x05", 3);
    for (double r : reals)
    {
        // raw gives the host order, so appending the bytes back to front yields the order that the
        // swapped mark promises.
        std::string b = raw<double>({r});
        swapped += std::string(b.rbegin(), b.rend());
    }
    for (const std::string& doc : {bin({0x40, 0x1A, 0x05}) + raw(reals), swapped})
    {
        std::vector<double> bulk(5), scanned;
        {
            Doc d(doc);
            bool error = false;
            ASSERT_TRUE(d.parser.openArray(error));
            ASSERT_TRUE(d.parser.takeUniformFloat64(bulk.data(), 5));
            EXPECT_TRUE(d.parser.closeArray(error));
        }
        // A second Doc is needed because the bulk read has already consumed the elements of the
        // first.
        Doc d(doc);
        for (UT_JSONParser::ContainerCursor array(d.parser, false); array.valid(); array.finish())
        {
            double v;
            ASSERT_TRUE(d.parser.scanFloat64(v));
            scanned.push_back(v);
        }
        EXPECT_EQ(d.parser.state(), UT_JSON_STATE_DONE);
        ASSERT_EQ(scanned.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
        {
            // Compared as bytes, since == would accept 0.0 for -0.0. The list also holds 5e-324,
            // the smallest subnormal, which a conversion on the way could flush to zero.
            EXPECT_EQ(std::memcmp(&bulk[i], &reals[i], 8), 0) << i;
            EXPECT_EQ(std::memcmp(&scanned[i], &reals[i], 8), 0) << i;
        }
    }
    {
        // Inside an opened uniform array come scalars: no nested array, and a skip takes one
        // element.
        Doc d(bin({0x40, 0x11, 0x03, 0x01, 0x02, 0x03}));
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        EXPECT_FALSE(d.parser.openArray(error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(contains(d.errors(), "Expected array object"));
        // The failed openArray consumed nothing: the skip takes the 1, the scan then reads 2, and
        // one element, the 3, remains.
        EXPECT_TRUE(d.parser.skipValue());
        int64_t v = 0;
        EXPECT_TRUE(d.parser.scanInt64(v));
        EXPECT_EQ(v, 2);
        EXPECT_EQ(d.parser.pendingUniformRemaining(), 1);
    }
    {
        // An empty uniform array closes at once; string tokens have no scalar form.
        Doc d(bin({0x5B, 0x40, 0x19, 0x00, 0x2B, 0x00, 0x01, 'a', 0x40, 0x26, 0x01, 0x00, 0x5D}));
        bool error = false;
        ASSERT_TRUE(d.parser.openArray(error));
        // The outer array has just been opened and the empty float array comes next, so the outer
        // one cannot close.
        EXPECT_FALSE(d.parser.closeArray(error));
        ASSERT_TRUE(d.parser.openArray(error));
        EXPECT_EQ(d.parser.pendingUniformRemaining(), 0);
        EXPECT_TRUE(d.parser.closeArray(error));
        // The definition of token 0 lies between the two inner arrays and is passed over silently.
        // The array opened here has element type 0x26, a token reference, which the string scan
        // below refuses.
        ASSERT_TRUE(d.parser.openArray(error));
        UT_StringHolder s;
        EXPECT_FALSE(d.parser.scanStringHolder(s));
        EXPECT_TRUE(contains(d.errors(), "Invalid uniform array storage")) << d.errors();
    }
}

TEST(UT_JSONParserTyped, BitArrays)
{
    struct Case
    {
        std::string doc;
        int64_t max;
        std::string bits;
    };
    // 0x21 is 33 bits, stored low bit first in two 32-bit words. 0x80000005 sets bits 0, 2 and 31,
    // and the second word sets bit 32: "101", 28 zeros, "11".
    std::string bools33 = bin({0x40, 0x10, 0x21}) + raw<uint32_t>({0x80000005u, 1u});
    // The types differ in what counts as a bit. In the int8 array the element 2 ends the read,
    // leaving "10"; among reals NaN and -1.5 read as 1 and -0.0 as 0; in text 2.5 reads as 1. The
    // middle number is the most bits the caller accepts.
    const Case cases[] = {
        {"[true, 0, 1, 2.5, false]", 10, "10110"},
        {"[true, false, true]", 2, "10"},
        {"[]", 5, ""},
        {bin({0x40, 0x11, 0x04, 1, 0, 2, 1}), 10, "10"},
        {bin({0x40, 0x13, 0x03}) + raw<int32_t>({0, 1, 1}), 2, "01"},
        {bin({0x40, 0x1A, 0x03}) + raw<double>({0.0, NAN, -1.5}), 10, "011"},
        {bin({0x40, 0x19, 0x02}) + raw<float>({-0.0f, 2.0f}), 10, "01"},
        {bools33, 100, "101" + std::string(28, '0') + "11"},
        {bools33, 3, "101"},
        {bin({0x40, 0x21, 0x03, 1, 0, 1}), 10, "101"},
    };
    for (const Case& c : cases)
    {
        Doc d(c.doc);
        UT_PackedBits bits;
        const int64_t n = d.parser.scanBitArray(bits, c.max);
        std::string got;
        for (int64_t i = 0; i < bits.size(); ++i)
            got += bits.getBit(i) ? '1' : '0';
        // The returned count and the size of the bit set must both match, as got is built from
        // bits.size().
        EXPECT_EQ(n, static_cast<int64_t>(c.bits.size()));
        EXPECT_EQ(got, c.bits) << "max " << c.max;
    }
    // A uniform bool array is read to its end, so the document goes on after it.
    Doc d(theHead + "\x5B" + bools33.substr(5) + "\x11\x07\x5D");
    UT_JSONParser& parser = d.parser;
    bool error = false;
    ASSERT_TRUE(parser.openArray(error));
    UT_PackedBits bits;
    // Three bits are kept, but the other 30 are consumed too; otherwise the next scan would not
    // find the 7.
    EXPECT_EQ(parser.scanBitArray(bits, 3), 3);
    int64_t seven = 0;
    EXPECT_TRUE(parser.scanInt64(seven));
    EXPECT_EQ(seven, 7);
    EXPECT_TRUE(parser.closeArray(error));
}

namespace
{
// Returns the bytes delivered before the blob ended, whether at its proper end or at a bad tile.
// The stream lives in an inner block because it works on the parser of d and has to go first.
std::string readBlob(const std::string& doc, std::string* errors = nullptr)
{
    Doc d(doc);
    std::string out;
    {
        UT_JSONParser::TiledStream blob(d.parser);
        char c;
        while (blob.get(c))
            out += c;
    }
    if (errors)
        *errors = d.errors();
    return out;
}
} // namespace

TEST(UT_JSONParserTyped, TiledBlobs)
{
    const UT_MemoryCategory& json = UTmemoryCategoryTable[UT_MEMORY_JSON];
    // The baseline for the accounting check at the end: other users of the category may already
    // hold memory, so the test compares and does not expect zero.
    const int64_t before = json.current();
    EXPECT_EQ(readBlob("[{\"tilesize\":4}, [1,2,3,4], [5]]"), std::string("\x01\x02\x03\x04\x05"));
    // Header entries other than the tile size are skipped, even nested ones. Elements convert as
    // in the scanners, so 2.9 becomes 2 and true becomes 1.
    EXPECT_EQ(readBlob("[{\"TileSize\":4, \"other\": {\"x\": [1]}}, [1,2.9,true,4], [5]]"),
              std::string("\x01\x02\x01\x04\x05"));
    // A tile element out of range ends the stream after the tiles before it.
    EXPECT_EQ(readBlob("[{\"tilesize\":2}, [1,2], [3,256], [4]]"), std::string("\x01\x02"));
    EXPECT_EQ(readBlob("[{\"tilesize\":2}, [1,2], [-1]]"), std::string("\x01\x02"));
    EXPECT_EQ(readBlob("[{\"tilesize\":2}]"), "");
    // Text tiles grow as they come, whatever the header says.
    std::string big = "[{\"tilesize\":1}, [";
    for (int i = 0; i < 10000; ++i)
        big += std::to_string(i % 251) + ",";
    // Turns the comma after the last number into the closing bracket of the tile.
    big.back() = ']';
    big += "]";
    const std::string bytes = readBlob(big);
    ASSERT_EQ(bytes.size(), 10000u);
    // The cast is needed where char is signed: 9999 % 251 is 210, which would compare as -46.
    EXPECT_EQ(static_cast<unsigned char>(bytes[9999]), 9999 % 251);
    // Without a header the first element is the first tile.
    std::string errors;
    EXPECT_EQ(readBlob("[[7,8],[9]]", &errors), std::string("\x07\x08\x09"));
    EXPECT_TRUE(contains(errors, "Expected map object"));
    EXPECT_EQ(readBlob("[{\"tilesize\":\"x\"}, [1]]", &errors), "");
    EXPECT_TRUE(contains(errors, "Expected integer for tilesize (TiledStream)")) << errors;
    // Binary tiles are uniform uint8 arrays read in one block.
    const std::string binary = bin({0x5B, 0x7B, 0x27, 0x08, 't', 'i', 'l', 'e', 's', 'i', 'z', 'e', 0x11, 0x03, 0x7D,
                                    0x40, 0x21, 0x03, 'a', 'b', 'c', 0x40, 0x21, 0x05, 'd', 'e', 'f', 'g', 'h', 0x5D});
    // The header says 3, but the second tile holds 5 bytes and arrives whole, because a binary
    // tile carries its own count.
    EXPECT_EQ(readBlob(binary), "abcdefgh");
    // A tile count beyond the data fails as a read, before any memory of its size is taken.
    const std::string hostile =
        bin({0x5B, 0x7B, 0x27, 0x08, 't', 'i', 'l', 'e', 's', 'i', 'z', 'e', 0x11, 0x03, 0x7D, 0x40, 0x21, 0xF8,
             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a', 0x5D});
    // 0xF8 announces a count of eight bytes, low byte first: FF seven times and then 0F make
    // 0x0FFFFFFFFFFFFFFF, the number in the message below.
    EXPECT_EQ(readBlob(hostile, &errors), "");
    EXPECT_TRUE(contains(errors, "Error attempting to read 1152921504606846975 bytes of data")) << errors;
    // So does a header's tile size, and where the source cannot tell its size (a standard
    // stream) the tile is read in pieces as its bytes come.
    EXPECT_EQ(readBlob("[{\"tilesize\": 9223372036854775807}, [1], [2]]"), std::string("\x01\x02"));
    for (const std::string& doc : {hostile, binary})
    {
        std::istringstream is(doc);
        UT_IStream in(is, false);
        UT_JSONParser parser;
        parser.setStream(&in);
        UT_JSONParser::TiledStream blob(parser);
        // The iterators read the stream buffer directly, so no byte is skipped as white space. The
        // extra parentheses keep the line from being parsed as a function declaration.
        std::string out((std::istreambuf_iterator<char>(blob)), std::istreambuf_iterator<char>());
        EXPECT_EQ(out, doc == binary ? "abcdefgh" : "");
    }
    // Every tile buffer was counted in and out.
    EXPECT_EQ(json.current(), before);
    // The test above with a tile of 10000 bytes must have shown up in the peak; without this check
    // a category that was never counted at all would pass.
    EXPECT_GE(json.peak(), before + 4096);
}

TEST(UT_JSONParserTyped, ReaderBundle)
{
    const std::string doc = bin({0x5B, 0x11, 0x02, 0x5D});
    UT_JSONReader reader(doc.data(), static_cast<int64_t>(doc.size()));
    ASSERT_NE(reader.stream(), nullptr);
    // The reader hands its own stream to its parser, so both must name the same object.
    EXPECT_EQ(reader.parser().stream(), reader.stream());
    UT_JSONHandleNull skip;
    EXPECT_TRUE(reader.parser().parseValue(&skip));
    // Closing detaches the parser as well, so it is not left pointing at a stream that the reader
    // has given up.
    reader.close();
    EXPECT_EQ(reader.stream(), nullptr);
    EXPECT_EQ(reader.parser().stream(), nullptr);

    // A stream of the caller's stays the caller's.
    UT_IStream in("[3]", 3, false);
    {
        UT_JSONReader borrowed(in);
        EXPECT_EQ(borrowed.stream(), &in);
        bool error = false;
        int64_t v = 0;
        EXPECT_TRUE(borrowed.parser().openArray(error));
        EXPECT_TRUE(borrowed.parser().scanInt64(v));
        EXPECT_EQ(v, 3);
    }
    // The borrowing reader was destroyed in the middle of the array, after "[3", and the stream is
    // still usable.
    EXPECT_FALSE(in.isFailed());
    // A closed reader can be given a new stream and passes it on to its parser.
    reader.setStream(&in);
    EXPECT_EQ(reader.parser().stream(), &in);
}

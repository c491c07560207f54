// Tests of the JSON handles: the "unexpected" words and messages of the error handle, the null
// handle over every uniform array type, the element loops of the base class, the one-value
// handle of the typed scanners, and the factory pair of the null handle.

#include "JSONEventLog.h"

#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
const std::string theHead = "\x7FNSJb";

std::string bin(std::initializer_list<int> values)
{
    std::string out = theHead;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

/// Parses doc with handle; answers the result and the parser's messages joined by " | ".
std::string parseWith(UT_JSONHandle& handle, const std::string& doc, bool* ok = nullptr,
                      UT_JSONParser* parserOut = nullptr)
{
    UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
    UT_JSONParser local;
    UT_JSONParser& parser = parserOut ? *parserOut : local;
    const bool result = parser.parseValue(&handle, &in);
    if (ok)
        *ok = result;
    std::string out;
    for (const UT_StringHolder& e : parser.errors())
        out += (out.empty() ? "" : " | ") + std::string(e.c_str());
    return out;
}

/// Takes the brackets it is told to and reports everything else.
class Selective : public UT_JSONHandleError
{
public:
    Selective(bool fatal, bool maps, bool arrays, const char* name = "")
        : UT_JSONHandleError(fatal), myMaps(maps), myArrays(arrays), myName(name)
    {
    }
    bool onMapBegin(UT_JSONParser& p) override { return myMaps || UT_JSONHandleError::onMapBegin(p); }
    bool onArrayBegin(UT_JSONParser& p) override { return myArrays || UT_JSONHandleError::onArrayBegin(p); }
    const char* describeObject(UT_JSONParser&) override { return myName; }

private:
    bool myMaps, myArrays;
    const char* myName;
};
} // namespace

TEST(UT_JSONHandle, ErrorHandleWords)
{
    struct Row
    {
        const char* doc;
        bool maps, arrays;
        const char* word;
        int64_t offset;
    };
    const Row rows[] = {
        {"null", false, false, "null", 4},   {"true", false, false, "bool", 4},
        {"12", false, false, "integer", 2},  {"1.5", false, false, "float", 3},
        {"\"s\"", false, false, "string", 3}, {"{}", false, false, "map", 1},
        {"[]", false, false, "array", 1},    {"{\"k\":1}", true, false, "map key", 4},
        {"{}", true, false, "map end", 2},   {"[]", false, true, "array end", 2},
    };
    for (const Row& row : rows)
    {
        for (bool fatal : {true, false})
        {
            Selective handle(fatal, row.maps, row.arrays, "thing");
            UT_JSONParser parser;
            bool ok = true;
            const std::string errors = parseWith(handle, row.doc, &ok, &parser);
            const std::string offset = std::to_string(row.offset);
            EXPECT_FALSE(ok);
            EXPECT_EQ(errors, "JSON ERROR[" + offset + "]: Error parsing thing: unexpected <" + row.word +
                                  "> JSON object (near byte offset " + offset + ", line 1, column " +
                                  std::to_string(row.offset + 1) + ")")
                << row.doc;
            EXPECT_EQ(parser.state() == UT_JSON_STATE_ERROR, fatal) << row.doc;
        }
    }
}

TEST(UT_JSONHandle, NullHandleReadsEveryUniformType)
{
    // All twelve element types, two elements each, read past element by element.
    const std::string doc = bin({0x5B,
                                 0x40, 0x10, 0x21, 1, 0, 0, 0, 1, 0, 0, 0,         // 33 bools
                                 0x40, 0x11, 0x02, 1, 2,                           // int8
                                 0x40, 0x12, 0x02, 1, 0, 2, 0,                     // int16
                                 0x40, 0x13, 0x02, 1, 0, 0, 0, 2, 0, 0, 0,         // int32
                                 0x40, 0x14, 0x01, 1, 0, 0, 0, 0, 0, 0, 0,         // int64
                                 0x40, 0x18, 0x02, 0, 0x3C, 0, 0x40,               // float16
                                 0x40, 0x19, 0x01, 0, 0, 0x80, 0x3F,               // float32
                                 0x40, 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,   // float64
                                 0x40, 0x21, 0x02, 0xFF, 0xFE,                     // uint8
                                 0x40, 0x22, 0x02, 0xFF, 0xFF, 0, 1,               // uint16
                                 0x40, 0x27, 0x02, 0x01, 'a', 0x00,                // strings
                                 0x2B, 0x00, 0x01, 'z', 0x40, 0x26, 0x02, 0, 0,    // string tokens
                                 0x11, 0x09, 0x5D});
    UT_JSONHandleNull handle;
    UT_JSONParser parser;
    bool ok = false;
    EXPECT_EQ(parseWith(handle, doc, &ok, &parser), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parser.state(), UT_JSON_STATE_DONE);

    // The same through the logging handle, which relies on the base loops too.
    JSONEventLog log;
    EXPECT_EQ(parseWith(log, doc), "");
    std::string bools = "[ true";
    for (int i = 1; i < 33; ++i)
        bools += i == 32 ? " true" : " false";
    EXPECT_EQ(log.log, "[ " + bools + " ] [ i1 i2 ] [ i1 i2 ] [ i1 i2 ] [ i1 ] [ r1 r2 ] [ r1 ] [ r1 ] [ i255 i254 ] "
                       "[ i65535 i256 ] [ s\"a\" s\"\" ] [ s\"z\" s\"z\" ] i9 ]");
}

TEST(UT_JSONHandle, UniformLoopsStopAtFalseAndAtMissingData)
{
    // A false answer inside the element loop ends it at once; so does an element that is
    // not there (the read records the parser's message).
    const std::string doc = bin({0x40, 0x13, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    JSONEventLog stopping;
    stopping.stopAfter = 2;
    bool ok = true;
    EXPECT_EQ(parseWith(stopping, doc, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(stopping.log, "[ i1");

    JSONEventLog cut;
    EXPECT_EQ(parseWith(cut, doc.substr(0, doc.size() - 2), &ok),
              "JSON ERROR[18]: Error attempting to read 4 bytes of data (near byte offset 18, line 1, column 19)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut.log, "[ i1 i2");

    // A string-token id that is not defined fails with no message.
    JSONEventLog tokens;
    EXPECT_EQ(parseWith(tokens, bin({0x2B, 0x00, 0x01, 'a', 0x40, 0x26, 0x02, 0x00, 0x04}), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(tokens.log, "[ s\"a\"");
}

TEST(UT_JSONHandle, HolderEventsPassTheTextOn)
{
    // The base holder events hand the holder's text and length to the text events; a null
    // holder gives "" and 0.
    class TextOnly : public JSONEventLog
    {
    public:
        bool onString(UT_JSONParser& p, const char* s, int64_t n) override
        {
            lengths += std::to_string(n) + (s[n] == '\0' ? ";" : "!");
            return JSONEventLog::onString(p, s, n);
        }
        std::string lengths;
    };
    TextOnly handle;
    EXPECT_EQ(parseWith(handle, "[\"abc\", \"\", \"x\\ny\"]"), "");
    EXPECT_EQ(handle.log, "[ s\"abc\" s\"\" s\"x\\x0ay\" ]");
    EXPECT_EQ(handle.lengths, "3;0;3;");
}

TEST(UT_JSONHandle, SimpleObjectHandle)
{
    struct Row
    {
        std::string doc;
        int32_t kind;
        int64_t integer;
        double real;
    };
    const Row rows[] = {
        {"true", ut_SimpleJSONObjectHandle::KIND_BOOL, 1, 0.0},
        {"FALSE", ut_SimpleJSONObjectHandle::KIND_BOOL, 0, 0.0},
        {"-42", ut_SimpleJSONObjectHandle::KIND_INTEGER, -42, 0.0},
        {"2.5", ut_SimpleJSONObjectHandle::KIND_REAL, 0, 2.5},
        {bin({0x19, 0, 0, 0x20, 0x40}), ut_SimpleJSONObjectHandle::KIND_REAL, 0, 2.5},
        {bin({0x22, 0xFF, 0xFF}), ut_SimpleJSONObjectHandle::KIND_INTEGER, 65535, 0.0},
    };
    for (const Row& row : rows)
    {
        ut_SimpleJSONObjectHandle handle;
        bool ok = false;
        EXPECT_EQ(parseWith(handle, row.doc, &ok), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(handle.kind(), row.kind) << row.doc;
        EXPECT_EQ(handle.integer(), row.integer) << row.doc;
        EXPECT_EQ(handle.real(), row.real) << row.doc;
    }

    // Strings and keys go to the destination, shared.
    UT_StringHolder into;
    ut_SimpleJSONObjectHandle withDestination(&into);
    EXPECT_EQ(parseWith(withDestination, "\"text\""), "");
    EXPECT_EQ(withDestination.kind(), ut_SimpleJSONObjectHandle::KIND_STRING);
    EXPECT_EQ(into, "text");
    EXPECT_EQ(into.rep()->refCount(), 1);

    // Map brackets and keys, stepped one token at a time as the scanners do.
    const std::string map = "{\"key\": 1}";
    UT_IStream in(map.data(), static_cast<int64_t>(map.size()), false);
    UT_JSONParser parser;
    parser.setStream(&in);
    ASSERT_TRUE(parser.stepWithHandle(&withDestination));
    EXPECT_EQ(withDestination.kind(), ut_SimpleJSONObjectHandle::KIND_MAP);
    EXPECT_TRUE(withDestination.isMapBegin());
    ASSERT_TRUE(parser.stepWithHandle(&withDestination));
    EXPECT_EQ(withDestination.kind(), ut_SimpleJSONObjectHandle::KIND_KEY);
    EXPECT_EQ(into, "key");
    ASSERT_TRUE(parser.stepWithHandle(&withDestination));
    EXPECT_EQ(withDestination.kind(), ut_SimpleJSONObjectHandle::KIND_INTEGER);
    ASSERT_TRUE(parser.stepWithHandle(&withDestination));
    EXPECT_FALSE(withDestination.isMapBegin());

    // Without a destination a string is unexpected; so are nulls and arrays.
    for (const char* doc : {"\"s\"", "null", "[1]"})
    {
        ut_SimpleJSONObjectHandle plain;
        plain.setFatal(true);
        UT_JSONParser p;
        bool ok = true;
        const std::string errors = parseWith(plain, doc, &ok, &p);
        EXPECT_FALSE(ok);
        EXPECT_NE(errors.find("]: Error parsing : unexpected <"), std::string::npos) << errors;
        EXPECT_EQ(p.state(), UT_JSON_STATE_ERROR);
    }
    ut_SimpleJSONObjectHandle plain;
    EXPECT_NE(parseWith(plain, "\"s\"").find("unexpected <string> JSON object"), std::string::npos);
    EXPECT_NE(parseWith(plain, "{\"k\":1}").find("unexpected <map key> JSON object"), std::string::npos);

    // The text forms are never raised by the parser and answer false with no message.
    UT_JSONParser p;
    EXPECT_FALSE(plain.onString(p, "x", 1));
    EXPECT_FALSE(plain.onKey(p, "x", 1));
    EXPECT_TRUE(p.errors().isEmpty());
}

TEST(UT_JSONHandle, NullHandleFactory)
{
    class Watched : public UT_JSONHandleNull
    {
    public:
        explicit Watched(bool& gone) : myGone(gone) {}
        ~Watched() override { myGone = true; }

    private:
        bool& myGone;
    };
    UT_JSONHandle* made = UTcreateJSONHandleNull();
    ASSERT_NE(dynamic_cast<UT_JSONHandleNull*>(made), nullptr);
    UTdestroyJSONHandleNull(made); // deleted: the sanitizer builds see a leak otherwise

    bool gone = false;
    Watched* other = new Watched(gone);
    UTdestroyJSONHandleNull(other);
    EXPECT_FALSE(gone);
    delete other;
    EXPECT_TRUE(gone);
    UTdestroyJSONHandleNull(nullptr);
}

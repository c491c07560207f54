// Tests of the JSON parser: event sequences and messages for tables of text and binary
// documents, each read from a memory stream, from sources whose windows cut it every few
// bytes, and from an unbuffered source; the lenient text forms; line counting; repeated parses,
// seeks and partial parses; string tokens; and hostile input (deep nesting, huge numbers,
// truncation, lengths beyond the data).

#include "../support/Oracle.h"
#include "JSONEventLog.h"
#include "TestSource.h"

#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The hex escape stops at N because N is not a hex digit, so this is exactly five bytes. Every
// document built on it therefore has its first token at offset 5, which is why the binary error
// offsets below start from there.
const std::string theHead = "\x7FNSJb";

/// Bytes from a list of values 0..255.
std::string bytes(std::initializer_list<int> values)
{
    // The values are ints because a list of char would reject 0xFF as a narrowing conversion where
    // char is signed. Bytes are appended one at a time, so a zero byte stays in the string instead
    // of ending it.
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

/// A binary document: the marker and magic, then the bytes.
std::string bin(std::initializer_list<int> values)
{
    return theHead + bytes(values);
}

/// How the document reaches the parser.
enum class Feed
{
    Memory,     ///< one window over everything
    Window1,    ///< windows of 1 byte
    Window3,    ///< windows of 3 bytes
    Window7,    ///< windows of 7 bytes
    Unbuffered, ///< no window: peek and direct reads
};
// checkCases and the truncation test loop over this list, so a new Feed value is tested only once
// it is added here as well as in openFeed.
constexpr Feed theFeeds[] = {Feed::Memory, Feed::Window1, Feed::Window3, Feed::Window7,
                             Feed::Unbuffered};

// The caller owns the stream and keeps data alive as long as the stream. The fourth TestSource
// argument turns buffering off, and the third, left at its default for the window feeds, makes the
// source know its size; LengthsBeyondTheData passes true for it.
UT_IStream* openFeed(const std::string& data, Feed feed)
{
    switch (feed)
    {
    case Feed::Memory:
        return new UT_IStream(data.data(), static_cast<int64_t>(data.size()), false);
    case Feed::Window1:
        return new UT_IStream(new TestSource(data, 1), false);
    case Feed::Window3:
        return new UT_IStream(new TestSource(data, 3), false);
    case Feed::Window7:
        return new UT_IStream(new TestSource(data, 7), false);
    case Feed::Unbuffered:
        return new UT_IStream(new TestSource(data, 4, false, false), false);
    }
    // Reached only with a value outside the enum. The switch has no default, so compilers that
    // check this can warn when a new feed is not handled.
    return nullptr;
}

/// parseEvents over the given feed.
std::string eventsVia(const std::string& data, Feed feed, bool exactBits = false)
{
    // Builds one comparable string from a parse: the logged events, then " => false" if the parse
    // failed, then each message after " | ". For "[1 2]" that is "[ i1 => false | JSON ERROR[4]:
    // ...". A failure before the first event thus begins with a space.
    std::unique_ptr<UT_IStream> in(openFeed(data, feed));
    UT_JSONParser parser;
    JSONEventLog handle;
    // Only the comparison with python passes true. The tables in the other tests spell reals as
    // short decimal text, such as r2.5.
    handle.exactBits = exactBits;
    const bool ok = parser.parseValue(&handle, in.get());
    std::string out = handle.log;
    if (!ok)
        out += " => false";
    for (const UT_StringHolder& error : parser.errors())
        out += std::string(" | ") + error.c_str();
    return out;
}

struct Case
{
    std::string input;
    // Written in the format of eventsVia: i, r, s and k mark integers, reals, strings and keys,
    // and single spaces separate the events. Failures and messages follow in the same string.
    std::string expected;
};

/// Every case through every feed: the window cuts never change events, messages or offsets.
void checkCases(const std::vector<Case>& cases)
{
    // One expected string serves all five feeds, so a message whose offset depended on where the
    // windows fall would fail here. Cases with such offsets need checks of their own, as for the
    // huge length in LengthsBeyondTheData.
    for (const Case& c : cases)
        for (Feed feed : theFeeds)
            EXPECT_EQ(eventsVia(c.input, feed), c.expected)
                << "input '" << JSONEventLog::quote(c.input.data(), int64_t(c.input.size()))
                << "' feed " << static_cast<int>(feed);
}

std::string suffix(int64_t offset, int64_t line, int64_t column)
{
    return " (near byte offset " + std::to_string(offset) + ", line " + std::to_string(line) +
           ", column " + std::to_string(column) + ")";
}

/// A fatal or non-fatal message as recorded with the base handle's prefix.
std::string message(const std::string& text, int64_t offset, int64_t line = 1, int64_t column = -1)
{
    if (column < 0)
        column = offset + 1;
    // The offset shows up twice because two parts add it: the handle's prefix in square brackets
    // and the parser's suffix. Messages made without a handle or without a stream lack one of
    // them, so those tests spell the text out.
    return " | JSON ERROR[" + std::to_string(offset) + "]: " + text + suffix(offset, line, column);
}

std::string fromHex(const std::string& hex)
{
    // Takes two digits per byte, so "5b31" gives "[1". A lone last digit is dropped, and std::stoi
    // throws if a pair does not start with a hex digit.
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

/// Counts events without keeping them, for documents too large to log.
class CountingHandle : public UT_JSONHandleNull
{
public:
    // Integers, reals and the two array events are counted; whatever else arrives goes to the base
    // class and leaves the counters as they are. The comma expressions raise the counters and then
    // yield true, so the parse goes on.
    int64_t events = 0;
    int64_t maxDepth = 0;
    int64_t integers = 0;
    bool onInt(UT_JSONParser&, int64_t) override { return ++events, ++integers, true; }
    bool onReal(UT_JSONParser&, double) override { return ++events, true; }
    bool onArrayBegin(UT_JSONParser& p) override
    {
        // The depth already includes the array being opened when this is called, so a single "["
        // gives 1 and a document of n nested arrays reaches n.
        maxDepth = std::max(maxDepth, p.depth());
        return ++events, true;
    }
    bool onArrayEnd(UT_JSONParser&) override { return ++events, true; }
};
} // namespace

TEST(UT_JSONParser, TextDocuments)
{
    // Expected strings hold the log's own escapes, not the input's: a quote is logged as \x22, a
    // backslash as \x5c and a tab as \x09. The space between events therefore stays unambiguous
    // unless a string itself contains one.
    checkCases({
        {"5", "i5"},
        {"  \t\r\n\v\f -12 ", "i-12"},
        {"\"abc\"", "s\"abc\""},
        {"\"\"", "s\"\""},
        {"[]", "[ ]"},
        {"{}", "{ }"},
        {"[1,2.5,\"x\",true,false,null]", "[ i1 r2.5 s\"x\" true false null ]"},
        {"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", "{ k\"a\" [ i1 { k\"b\" null } ] k\"c\" s\"d\" }"},
        {"[[[]],[{}]]", "[ [ [ ] ] [ { } ] ]"},
        {" { \"k\" : 1 , \"l\" : [ 2 , 3 ] } ", "{ k\"k\" i1 k\"l\" [ i2 i3 ] }"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "s\"\\x22\\x5c/\\x08\\x0c\\x0a\\x0d\\x09\""},
        {"\"caf\xc3\xa9 \xe2\x82\xac\"", "s\"caf\\xc3\\xa9 \\xe2\\x82\\xac\""},
        // Bytes are taken as they come, valid UTF-8 or not; newlines inside strings too.
        {"\"\xff\xfe\x80\"", "s\"\\xff\\xfe\\x80\""},
        {"\"a\nb\"", "s\"a\\x0ab\""},
        // After the outermost value nothing more is read.
        {"1 2", "i1"},
        {"[1]]", "[ i1 ]"},
    });
}

TEST(UT_JSONParser, LenientTextForms)
{
    // The words for infinity and not-a-number give the largest finite double, with the sign kept
    // for negative infinity. Digits that overflow behave differently and become a real infinity,
    // as HugeNumbers shows.
    const std::string max = "r1.7976931348623157e+308";
    checkCases({
        {"[1,2,]", "[ i1 i2 ]"},
        {"{\"a\":1,}", "{ k\"a\" i1 }"},
        {"TRUE", "true"},
        {"False", "false"},
        {"NULL", "null"},
        {"-inf", "r-1.7976931348623157e+308"},
        {"nan", max},
        {"inf", max},
        {"Infinity", max},
        {"1.#IND", max},
        {"-1.#INF", "r-1.7976931348623157e+308"},
        {"12", "i12"},
        {"12.0", "r12"},
        {"1e3", "r1000"},
        {"1E-2", "r0.01"},
        {"+7", "i7"},
        {"12abc", "i12"},
        {"0x10", "i0"},
        {"1.5e", "r1.5"},
        {"007", "i7"},
        {"-", "i0"},
        // A capital X ends a word, a colon does not.
        {"[12X]", "[ i12 => false"},
        {"{\"a\":1:2}", "{ k\"a\" i1 }"},
        {"// comment\n5", "i5"},
        {"[1, // one\n 2 // two\n]", "[ i1 i2 ]"},
        {"[1//c\n]", "[ i1 ]"},
        {"\"a\\qb\"", "s\"a\\x5cqb\""},
        {"\"A\\u0041B\"", "s\"AB\"" + message("UNICODE string escape not fully supported", 8)},
        {"\"\\uzzzzC\\u00e9\"", "s\"C\"" + message("UNICODE string escape not fully supported", 7) +
                                    message("UNICODE string escape not fully supported", 14)},
    });
}

TEST(UT_JSONParser, TextErrors)
{
    // Failures come in two kinds. Input that ends between tokens, and a word that is not
    // recognised, give false with no message; a token in the wrong place or one cut short also
    // gives a message. The offset counts the bytes consumed, so it lies behind the offending
    // token: in "[,1]" the comma is byte 1 and the message says 2.
    checkCases({
        {"", " => false"},
        {"   \n  ", " => false"},
        {"[1,2", "[ i1 i2 => false"},
        {"truex", " => false"},
        {".5", " => false"},
        {"X", " => false"},
        {"/x", " => false"},
        {"/", " => false" + message("Error attempting to read 1 bytes of data", 1)},
        {"[,1]", "[ => false" + message("Invalid token in parsing [2c]", 2)},
        {":", " => false" + message("Invalid token in parsing [3a]", 1)},
        {"[1 2]", "[ i1 => false" + message("Expect comma(',') or bracket(']') in array", 4)},
        // "1:2" is one word: a colon does not end it.
        {"{1:2}", "{ => false" + message("Missing object key (need a string)", 4)},
        {"{\"a\" 1}", "{ k\"a\" => false" + message("Key/value must be separated by a colon (':')", 6)},
        {"{\"a\":1 \"b\"}",
         "{ k\"a\" i1 => false" + message("Expect comma(',')/close brace('}') in map", 10)},
        {"{\"a\":}", "{ k\"a\" => false" + message("Unexpected map end token", 6)},
        {"]", " => false" + message("Unexpected array end token", 1)},
        {"}", " => false" + message("Unexpected map end token", 1)},
        {"{\"a\":]", "{ k\"a\" => false" + message("Unexpected array end token", 6)},
        {"\"abc", " => false" + message("Error attempting to read 1 bytes of data", 4) +
                      message("Non-terminated string detected", 4)},
        {"[\"ab\\", "[ => false" + message("Error attempting to read 1 bytes of data", 5)},
        {"\"ab\\u12", " => false" + message("Error attempting to read 4 bytes of data", 7)},
        // An error on the second line: the column counts from the byte after the newline.
        {"// c\n[1 2]", "[ i1 => false" + message("Expect comma(',') or bracket(']') in array", 9, 2, 5)},
        {"[1,\r\n 2,\n\n 3 4]",
         "[ i1 i2 i3 => false" + message("Expect comma(',') or bracket(']') in array", 14, 4, 5)},
    });
}

TEST(UT_JSONParser, BinaryDocuments)
{
    // One byte holds a length up to 240, so 241 is the first that needs a longer form, here 0xF2
    // with two bytes. The 65535 byte string uses the 0xF4 form with four, and is long enough to be
    // spread over thousands of small windows.
    std::string s241(241, 'q'), s65535(65535, 'z');
    // Defining a string token makes no event of its own: the first map defines token 0 as "a",
    // then refers to it, and the log shows only the key. Elements of a uniform bool array are
    // packed into 32-bit words from the lowest bit up, so a count of 3 with the word 5 gives true,
    // false, true.
    checkCases({
        {bin({0x11, 0x05}), "i5"},
        {bin({0x7B, 0x2B, 0x00, 0x01, 0x61, 0x26, 0x00, 0x31, 0x7D}), "{ k\"a\" true }"},
        {bin({0x7B, 0x27, 0x01, 0x61, 0x31, 0x7D}), "{ k\"a\" true }"},
        {bin({0x5B, 0x00, 0x30, 0x31, 0x10, 0x00, 0x10, 0x07, 0x5D}), "[ null false true false true ]"},
        {bin({0x5B, 0x11, 0xFF, 0x21, 0xFF, 0x12, 0x00, 0x80, 0x22, 0x00, 0x80, 0x5D}),
         "[ i-1 i255 i-32768 i32768 ]"},
        {bin({0x5B, 0x13, 0x00, 0x00, 0x00, 0x80, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x5D}),
         "[ i-2147483648 i9223372036854775807 ]"},
        {bin({0x5B, 0x18, 0x00, 0x3C, 0x19, 0x00, 0x00, 0xC0, 0x3F, 0x1A, 0, 0, 0, 0, 0, 0, 0x04, 0xC0, 0x5D}),
         "[ r1 r1.5 r-2.5 ]"},
        {bin({0x27, 0x00}), "s\"\""},
        {bin({0x27, 0xF2, 0xF1, 0x00}) + s241, "s\"" + s241 + "\""},
        {bin({0x27, 0xF4, 0xFF, 0xFF, 0x00, 0x00}) + s65535, "s\"" + s65535 + "\""},
        // Wider length forms than needed are read as well.
        {bin({0x27, 0xF8, 0x02, 0, 0, 0, 0, 0, 0, 0}) + "hi", "s\"hi\""},
        // Uniform arrays: float32, bool, the integer widths, strings, string tokens, empty.
        {bin({0x40, 0x19, 0x03, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0x40, 0, 0, 0x40, 0xC0}),
         "[ r1 r2.5 r-3 ]"},
        {bin({0x40, 0x11, 0x02, 0xFE, 0x7F}), "[ i-2 i127 ]"},
        {bin({0x40, 0x21, 0x02, 0xFE, 0x7F}), "[ i254 i127 ]"},
        {bin({0x40, 0x12, 0x01, 0xFE, 0xFF}), "[ i-2 ]"},
        {bin({0x40, 0x22, 0x01, 0xFE, 0xFF}), "[ i65534 ]"},
        {bin({0x40, 0x13, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}), "[ i-2 ]"},
        {bin({0x40, 0x14, 0x01, 1, 0, 0, 0, 0, 0, 0, 0x80}), "[ i-9223372036854775807 ]"},
        {bin({0x40, 0x18, 0x02, 0x00, 0xBC, 0x00, 0x7C}), "[ r-1 rinf ]"},
        {bin({0x40, 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), "[ r1 ]"},
        {bin({0x40, 0x27, 0x03, 0x01, 0x61, 0x00, 0x02, 0x62, 0x63}), "[ s\"a\" s\"\" s\"bc\" ]"},
        {bin({0x2B, 0x05, 0x01, 0x61, 0x40, 0x26, 0x02, 0x05, 0x05}), "[ s\"a\" s\"a\" ]"},
        {bin({0x40, 0x13, 0x00, 0x11, 0x01}), "[ ]"},
        {bin({0x5B, 0x40, 0x10, 0x03, 0x05, 0, 0, 0, 0x40, 0x11, 0x01, 0x09, 0x5D}),
         "[ [ true false true ] [ i9 ] ]"},
        // String tokens: a later definition replaces, a removal forgets.
        {bin({0x2B, 0x00, 0x01, 0x61, 0x2B, 0x00, 0x01, 0x62, 0x26, 0x00}), "s\"b\""},
        {bin({0x2B, 0x00, 0x01, 0x61, 0x2D, 0x00, 0x26, 0x00}), " => false"},
        {bin({0x2D, 0x09, 0x11, 0x01}), "i1"},
        {bin({0x2B, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0x78, 0x26, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0x40}),
         "s\"x\""},
        // The marker may stand again wherever a token may.
        {bin({0x5B, 0x7F, 'N', 'S', 'J', 'b', 0x11, 0x01, 0x5D}), "[ i1 ]"},
        {" \n" + bin({0x11, 0x02}), "i2"},
        {bin({0x7B, 0x27, 0x01, 0x6B, 0x5B, 0x11, 0x01, 0x7B, 0x7D, 0x5D, 0x27, 0x01, 0x6C, 0x00, 0x7D}),
         "{ k\"k\" [ i1 { } ] k\"l\" null }"},
    });
}

TEST(UT_JSONParser, BinaryByteOrderFromTheMagic)
{
    // One document in both orders: every number after a reversed magic is reversed too.
    const std::string little = bin({0x5B, 0x12, 0x34, 0x12, 0x13, 0x78, 0x56, 0x34, 0x12, 0x19, 0, 0, 0xC0, 0x3F,
                                    0x27, 0xF2, 0x03, 0x00, 'a', 'b', 'c', 0x40, 0x22, 0x02, 0x01, 0x00, 0x02,
                                    0x00, 0x40, 0x10, 0x01, 0x01, 0, 0, 0, 0x5D});
    // Type bytes and one-byte counts read the same in both orders; the integers, the float, the
    // two-byte string length, the array elements and the packed bool word are swapped. The bytes
    // 0x12 0x34 here and 0x34 0x12 above both give 4660.
    const std::string big = bytes({0x7F, 'b', 'J', 'S', 'N', 0x5B, 0x12, 0x12, 0x34, 0x13, 0x12, 0x34, 0x56, 0x78,
                                   0x19, 0x3F, 0xC0, 0, 0, 0x27, 0xF2, 0x00, 0x03, 'a', 'b', 'c', 0x40, 0x22, 0x02,
                                   0x00, 0x01, 0x00, 0x02, 0x40, 0x10, 0x01, 0, 0, 0, 0x01, 0x5D});
    const std::string expected = "[ i4660 i305419896 r1.5 s\"abc\" [ i1 i2 ] [ true ] ]";
    checkCases({{little, expected}, {big, expected}});

    // A plain magic later on keeps the reversal.
    checkCases({{bytes({0x7F, 'b', 'J', 'S', 'N', 0x5B, 0x7F, 'N', 'S', 'J', 'b', 0x12, 0x00, 0x01, 0x5D}),
                 "[ i1 ]"}});
}

TEST(UT_JSONParser, BinaryErrors)
{
    // A document may end without a message where a token could begin, but not behind a token
    // definition or removal, since a value must still follow: the definition of "a" alone fails at
    // offset 9, wanting one more byte. The bad token 0x80 is printed as 0xffffff80 because the
    // byte is widened with its sign.
    checkCases({
        {theHead, " => false"},
        {bytes({0x7F, 'N', 'S'}), " => false" + message("Error attempting to read 4 bytes of data", 3)},
        {bytes({0x7F, 'A', 'B', 'C', 'D', 0x11, 0x01}),
         " => false" + message("Bad magic number for binary file [0x44434241]", 5)},
        {bin({0x2C}), " => false" + message("Invalid binary token [0x2c]", 6)},
        {bin({0x5B, 0x80}), "[ => false" + message("Invalid binary token [0xffffff80]", 7)},
        {bin({0x27, 0xF1, 0x00}), " => false" + message("Invalid binary length encoding", 7)},
        {bin({0x27, 0xFF}), " => false" + message("Invalid binary length encoding", 7)},
        {bin({0x27}), " => false" + message("Error attempting to read 1 bytes of data", 6)},
        {bin({0x27, 0xF4, 0x01}), " => false" + message("Error attempting to read 4 bytes of data", 8)},
        {bin({0x13, 0x01, 0x02}), " => false" + message("Error attempting to read 4 bytes of data", 8)},
        {bin({0x40}), " => false" + message("Error attempting to read 1 bytes of data", 6)},
        {bin({0x40, 0x15, 0x02, 0x00, 0x00}), " => false" + message("Unexpected uniform array type [0x15]", 8)},
        {bin({0x40, 0x13, 0x02, 0x01, 0x00, 0x00, 0x00}),
         "[ i1 => false" + message("Error attempting to read 4 bytes of data", 12)},
        {bin({0x2B, 0x00, 0x01, 0x61}), " => false" + message("Error attempting to read 1 bytes of data", 9)},
        {bin({0x2D, 0x00}), " => false" + message("Error attempting to read 1 bytes of data", 7)},
        {bin({0x26, 0x03}), " => false"},
        {bin({0x2B, 0x00, 0x01, 0x61, 0x40, 0x26, 0x02, 0x00, 0x01}), "[ s\"a\" => false"},
        {bin({0x7B, 0x11, 0x01}), "{ => false" + message("Missing object key (need a string)", 8)},
        {bin({0x7B, 0x27, 0x01, 0x61, 0x7D}), "{ k\"a\" => false" + message("Unexpected map end token", 10)},
        {bin({0x5B, 0x11, 0x01, 0x7D}), "[ i1 => false" + message("Unexpected map end token", 9)},
    });
}

TEST(UT_JSONParser, LengthsBeyondTheData)
{
    // A hostile length is refused from what the source still holds when it can tell, and
    // otherwise the bytes are gathered as they come: either way no allocation of its size.
    const std::string huge = bin({0x27, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) + "abc";
    // The message text is the same for every feed but its offset may not be, because a source that
    // cannot tell its size is read to its end before the failure shows. The checks therefore
    // compare the start and the wording separately. The length is 2^60 - 1, from seven 0xFF bytes
    // and a last 0x0F.
    for (Feed feed : theFeeds)
    {
        const std::string got = eventsVia(huge, feed);
        // rfind with position 0 can match only at the very start, so this is a starts-with test
        // that does not search the whole string.
        EXPECT_TRUE(got.rfind(" => false | JSON ERROR[", 0) == 0) << got;
        EXPECT_NE(got.find("Error attempting to read 1152921504606846975 bytes of data"), std::string::npos) << got;
    }
    // A source that knows its size refuses before reading on.
    std::unique_ptr<UT_IStream> in(new UT_IStream(new TestSource(huge, 4, true), false));
    UT_JSONParser parser;
    JSONEventLog handle;
    EXPECT_FALSE(parser.parseValue(&handle, in.get()));
    // Offset 15 is the five bytes of the head, the string token, the length code and its eight
    // bytes. The "abc" behind them is not consumed, which shows the refusal came before any read
    // of the string. The second document stops at 7 in the same way, with "ab" unread.
    ASSERT_EQ(parser.errors().size(), 1);
    EXPECT_STREQ(parser.errors()[0].c_str(),
                 ("JSON ERROR[15]: Error attempting to read 1152921504606846975 bytes of data" + suffix(15, 1, 16)).c_str());
    std::unique_ptr<UT_IStream> short5(new UT_IStream(new TestSource(bin({0x27, 0x05, 'a', 'b'}), 2, true), false));
    UT_JSONParser parser5;
    EXPECT_FALSE(parser5.parseValue(&handle, short5.get()));
    ASSERT_EQ(parser5.errors().size(), 1);
    EXPECT_STREQ(parser5.errors()[0].c_str(),
                 ("JSON ERROR[7]: Error attempting to read 5 bytes of data" + suffix(7, 1, 8)).c_str());

    // Counts beyond the data fail at the first element that is not there.
    std::string bools = "[ true";
    for (int i = 1; i < 32; ++i)
        bools += " false";
    checkCases({{bin({0x40, 0x1A, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                 "[ => false" + message("Error attempting to read 8 bytes of data", 16)},
                {bin({0x40, 0x10, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}),
                 bools + " => false" + message("Error attempting to read 4 bytes of data", 20)}});
}

TEST(UT_JSONParser, HandleErrorsCarryTheHandlePrefix)
{
    // A handle that takes maps and keys only, with fatal set: an array is reported at offset 1.
    class MapsOnly : public UT_JSONHandleError
    {
    public:
        // Callbacks not overridden here keep the base class behaviour, which reports the value as
        // unexpected and refuses it. The flag passed up decides whether that report also puts the
        // parser into the error state.
        MapsOnly() : UT_JSONHandleError(true) {}
        bool onMapBegin(UT_JSONParser&) override { return true; }
        bool onMapEnd(UT_JSONParser&) override { return true; }
        bool onKey(UT_JSONParser&, const char*, int64_t) override { return true; }
    };
    UT_IStream in("[1]", 3, false);
    UT_JSONParser parser;
    MapsOnly handle;
    EXPECT_FALSE(parser.parseValue(&handle, &in));
    ASSERT_EQ(parser.errors().size(), 1);
    EXPECT_STREQ(parser.errors()[0].c_str(),
                 "JSON ERROR[1]: Error parsing : unexpected <array> JSON object (near byte offset 1, line 1, column 2)");
    EXPECT_EQ(parser.state(), UT_JSON_STATE_ERROR);

    // Without fatal the message is recorded all the same, but the parser is not in error.
    UT_IStream in2("[1]", 3, false);
    UT_JSONParser parser2;
    UT_JSONHandleError lenient(false);
    // The refusal still ends the parse with false, so a caller cannot tell the two settings apart
    // by the result alone; only the state differs.
    EXPECT_FALSE(parser2.parseValue(&lenient, &in2));
    EXPECT_EQ(parser2.errors().size(), 1);
    EXPECT_NE(parser2.state(), UT_JSON_STATE_ERROR);

    // Without a handle there is no prefix, and without a stream no suffix.
    UT_JSONParser bare;
    EXPECT_FALSE(bare.parseValue(nullptr, nullptr));
    ASSERT_EQ(bare.errors().size(), 1);
    EXPECT_STREQ(bare.errors()[0].c_str(), "No JSON read stream");
    // Messages add up over calls on one parser, so the second failed call brings the count to two
    // instead of replacing the first message.
    EXPECT_FALSE(bare.skipValue());
    EXPECT_EQ(bare.errors().size(), 2);
}

TEST(UT_JSONParser, AFalseAnswerStopsAtOnce)
{
    const std::string doc = "[1,[2],{\"a\":3}]";
    // The document makes ten events: two inner containers and the outer array give six, and the
    // three integers and the key give four. Stopping after 0 to 9 therefore refuses each of them
    // once, the final closing bracket included.
    for (int stop = 0; stop < 10; ++stop)
    {
        UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
        UT_JSONParser parser;
        JSONEventLog handle;
        handle.stopAfter = stop;
        EXPECT_FALSE(parser.parseValue(&handle, &in));
        EXPECT_TRUE(parser.errors().isEmpty());
        // Counts logged events as the spaces between them plus one, with an empty log as zero.
        // This holds because no string or key in the document contains a space.
        EXPECT_EQ(std::count(handle.log.begin(), handle.log.end(), ' ') + (handle.log.empty() ? 0 : 1), stop);
    }
}

TEST(UT_JSONParser, OneValuePerParserUntilASeekResets)
{
    UT_IStream in("1 [2]", 5, false);
    UT_JSONParser parser;
    parser.setStream(&in);
    JSONEventLog handle;
    EXPECT_TRUE(parser.parseValue(&handle));
    EXPECT_EQ(parser.state(), UT_JSON_STATE_DONE);
    // The parser stands in the done state, so a second value needs a reset even though "[2]" is
    // still unread. The message gives offset 1: the first parse consumed only the digit, not the
    // space behind it.
    EXPECT_FALSE(parser.parseValue(&handle));
    ASSERT_EQ(parser.errors().size(), 1);
    EXPECT_STREQ(parser.errors()[0].c_str(),
                 "JSON ERROR[1]: Attempt to parse past end of JSON stream (near byte offset 1, line 1, column 2)");
    EXPECT_EQ(parser.state(), UT_JSON_STATE_ERROR);

    // The second argument selects the origin: 1 is the current position, 0 the start of the
    // stream. A move by zero from here changes no offset but brings the parser back to its start
    // state, so the next parse reads "[2]".
    EXPECT_TRUE(parser.seek(0, 1, true));
    EXPECT_EQ(parser.state(), UT_JSON_STATE_START);
    EXPECT_TRUE(parser.parseValue(&handle));
    // The handle was not cleared, so the log holds the events of both successful parses; the
    // failed call between them added none.
    EXPECT_EQ(handle.log, "i1 [ i2 ]");

    // Back to the start of the stream.
    EXPECT_TRUE(parser.seek(0, 0, true));
    handle.log.clear();
    EXPECT_TRUE(parser.parseValue(&handle));
    EXPECT_EQ(handle.log, "i1");
    EXPECT_EQ(parser.streamOffset(), 1);

    // The stream given to one call stands in for the parser's own only during that call.
    UT_IStream other("7", 1, false);
    // The parse above left the parser done, so it has to be reset before it takes a value from the
    // other stream.
    parser.seek(0, 1, true);
    handle.log.clear();
    EXPECT_TRUE(parser.parseValue(&handle, &other));
    EXPECT_EQ(parser.stream(), &in);
    EXPECT_EQ(handle.log, "i7");
}

TEST(UT_JSONParser, StepsAndPartialParses)
{
    const std::string doc = "[1, 2, 3, {\"a\": 4}]";
    UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
    UT_JSONParser parser;
    parser.setStream(&in);
    JSONEventLog handle;
    int32_t code;
    ASSERT_TRUE(parser.stepWithHandle(&handle));
    EXPECT_EQ(parser.depth(), 1);
    // The handle is attached only for the length of the call, so stepping by hand afterwards
    // reaches no callback.
    EXPECT_EQ(parser.handle(), nullptr);
    EXPECT_EQ(handle.log, "[");

    // Two values at this depth, the commas between them not counted.
    parser.setStream(nullptr);
    // In the middle of a document parseValue delivers just the next value and leaves the array
    // open, so the log grows by i1 alone. Depth and state belong to the parser, so they survive
    // taking the stream away and handing the same one back through the call.
    EXPECT_TRUE(parser.parseValue(&handle, &in));
    parser.setStream(&in);
    EXPECT_EQ(handle.log, "[ i1");
    // Plain step reports every token, commas included, and calls no handle. The 2 read here is
    // therefore missing from the log, which goes from i1 to i3. stepWithHandle passes over the
    // comma before the 3 by itself.
    ASSERT_TRUE(parser.step(code));
    EXPECT_EQ(code, UT_JSON_TOKEN_COMMA);
    ASSERT_TRUE(parser.step(code));
    EXPECT_EQ(code, UT_JSON_TOKEN_INT);
    EXPECT_TRUE(parser.stepWithHandle(&handle));
    EXPECT_EQ(handle.log, "[ i1 i3");

    // The map's key and value count as two values at its depth.
    EXPECT_TRUE(parser.stepWithHandle(&handle));
    EXPECT_EQ(parser.depth(), 2);
    JSONEventLog inner;
    // Inside a map one parseValue call takes the key only. The skipValue after it passes the colon
    // and takes the 4, so the next token is the end of the map.
    EXPECT_TRUE(parser.parseValue(&inner));
    EXPECT_EQ(inner.log, "k\"a\"");
    EXPECT_TRUE(parser.skipValue());
    ASSERT_TRUE(parser.step(code));
    EXPECT_EQ(code, UT_JSON_TOKEN_MAP_END);
    ASSERT_TRUE(parser.step(code));
    EXPECT_EQ(code, UT_JSON_TOKEN_ARRAY_END);
    EXPECT_EQ(parser.state(), UT_JSON_STATE_DONE);
    EXPECT_TRUE(parser.errors().isEmpty());
}

TEST(UT_JSONParser, SkippingUnexpectedKeys)
{
    // A loader that knows the key "keep" and passes over every other one.
    class Loader : public UT_JSONHandleError
    {
    public:
        Loader() : UT_JSONHandleError(true) {}
        bool onMapBegin(UT_JSONParser&) override { return true; }
        bool onMapEnd(UT_JSONParser&) override { return true; }
        // Each key is decided before its value is read. Returning true lets the value arrive
        // through the usual callbacks, so onInt receives the 5 of "keep".
        bool onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key) override
        {
            if (key == "keep")
                return true;
            if (key == "bad")
                return errorUnexpectedKey(parser, key.c_str());
            // Records a non-fatal message and consumes the whole value inside the callback, so the
            // parser goes on with the next key. Nothing within a skipped value reaches the loader:
            // the nested "y" and "w" are not listed and the integers 1 and 2 do not overwrite
            // kept. Although the loader is built with fatal set, the parse still ends in the done
            // state.
            const bool ok = skipUnexpectedKey(parser, key.c_str());
            skipped += key.c_str();
            return ok;
        }
        bool onInt(UT_JSONParser&, int64_t v) override
        {
            kept = v;
            return true;
        }
        std::string skipped;
        int64_t kept = 0;
    };
    const std::string text = "{\"x\": [1, {\"y\": [2]}], \"keep\": 5, \"z\": {\"w\": null}}";
    const std::string binary = bin({0x7B, 0x27, 0x01, 'x', 0x40, 0x13, 0x02, 1, 0, 0, 0, 2, 0, 0, 0, 0x27, 0x04, 'k',
                                    'e', 'e', 'p', 0x11, 0x05, 0x27, 0x01, 'z', 0x7B, 0x7D, 0x7D});
    for (const std::string& doc : {text, binary})
    {
        UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
        UT_JSONParser parser;
        Loader loader;
        EXPECT_TRUE(parser.parseValue(&loader, &in));
        EXPECT_EQ(loader.kept, 5);
        EXPECT_EQ(loader.skipped, "xz");
        ASSERT_EQ(parser.errors().size(), 2);
        EXPECT_EQ(std::string(parser.errors()[0].c_str()).rfind("JSON ERROR[", 0), 0u);
        // The same key sits at different offsets in the text and the binary document, so the
        // prefix and the wording are matched without the numbers.
        EXPECT_NE(std::string(parser.errors()[0].c_str()).find("]: Unexpected key token 'x' (near byte offset"),
                  std::string::npos);
        EXPECT_EQ(parser.state(), UT_JSON_STATE_DONE);
    }
    UT_IStream in("{\"bad\": 1}", 10, false);
    UT_JSONParser parser;
    Loader loader;
    EXPECT_FALSE(parser.parseValue(&loader, &in));
    EXPECT_EQ(parser.state(), UT_JSON_STATE_ERROR);
    EXPECT_NE(std::string(parser.errors()[0].c_str()).find("Unexpected key token 'bad'"), std::string::npos);
}

TEST(UT_JSONParser, PendingUniformArrayDeliveredAsValues)
{
    // A uniform array read ahead inside an array: parseValue gives its elements as an array.
    const std::string doc = bin({0x5B, 0x40, 0x13, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x40, 0x10, 0x00, 0x5D});
    UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
    UT_JSONParser parser;
    parser.setStream(&in);
    JSONEventLog handle;
    ASSERT_TRUE(parser.stepWithHandle(&handle));
    // Peeking reads the head of the array only: kind, element type and, in the integer field, the
    // count. The elements are still in the stream, and the parseValue below turns them into
    // separate integers with array begin and end around them.
    ASSERT_TRUE(parser.peekToken());
    ASSERT_NE(parser.pendingToken(), nullptr);
    EXPECT_EQ(parser.pendingToken()->kind, UT_JSON_TOKEN_UNIFORM);
    EXPECT_EQ(parser.pendingToken()->elementType, 0x13);
    EXPECT_EQ(parser.pendingToken()->integer, 3);
    EXPECT_TRUE(parser.peekToken()); // already pending: nothing more is read
    EXPECT_TRUE(parser.parseValue(&handle));
    EXPECT_EQ(parser.pendingToken(), nullptr);
    ASSERT_TRUE(parser.peekToken());
    EXPECT_TRUE(parser.parseValue(&handle));
    // Both inner arrays have been consumed, so this step takes the closing bracket of the outer
    // array and finishes the document.
    EXPECT_TRUE(parser.stepWithHandle(&handle));
    EXPECT_EQ(handle.log, "[ [ i1 i2 i3 ] [ ] ]");
    EXPECT_EQ(parser.state(), UT_JSON_STATE_DONE);
    EXPECT_TRUE(parser.errors().isEmpty());

    // Element types without a scalar form are refused when read one by one.
    const std::string tokens = bin({0x5B, 0x2B, 0x00, 0x01, 'a', 0x40, 0x26, 0x01, 0x00, 0x5D});
    UT_IStream in2(tokens.data(), static_cast<int64_t>(tokens.size()), false);
    UT_JSONParser parser2;
    parser2.setStream(&in2);
    ASSERT_TRUE(parser2.stepWithHandle(&handle));
    ASSERT_TRUE(parser2.peekToken());
    // The refusal concerns only an array that was already pending. Parsed in one go, an array of
    // string tokens is delivered as strings, as in the BinaryDocuments table.
    EXPECT_FALSE(parser2.parseValue(&handle));
    ASSERT_EQ(parser2.errors().size(), 1);
    EXPECT_NE(std::string(parser2.errors()[0].c_str()).find("Invalid uniform array storage"), std::string::npos);
}

TEST(UT_JSONParser, UniformArraysWithoutAHandleStayInTheStream)
{
    const std::string doc = bin({0x40, 0x11, 0x02, 0x05, 0x06, 0x11, 0x07});
    UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), false);
    UT_JSONParser parser;
    int32_t code;
    parser.setStream(&in);
    ASSERT_TRUE(parser.step(code));
    EXPECT_EQ(code, UT_JSON_TOKEN_UNIFORM);
    // Without a handle the step stops behind the head of the array: five bytes of marker and
    // magic, then the array token, the element type and the count make 8. The caller has to read
    // exactly the counted elements itself before stepping on, or the parser would take element
    // bytes for tokens.
    EXPECT_EQ(parser.streamOffset(), 8);
    int8_t raw[2];
    ASSERT_TRUE(parser.readRaw8(raw, 2));
    EXPECT_EQ(raw[0], 5);
    EXPECT_EQ(raw[1], 6);
    // Only the two bytes 0x11 and 0x07 are left behind the elements, so a request for three fails.
    EXPECT_FALSE(parser.readRaw8(raw, 3));
    EXPECT_NE(std::string(parser.errors()[0].c_str()).find("Error attempting to read 3 bytes of data"),
              std::string::npos);
}

TEST(UT_JSONParser, BinaryPrimitives)
{
    // Length codes in every form, strings into holders and text, token lookups.
    const std::string doc = bytes({0x05, 0xF0, 0xF2, 0x34, 0x12, 0xF4, 0x78, 0x56, 0x34, 0x12, 0xF8, 1, 2, 3, 4, 5, 6,
                                   7, 8, 0xF3, 0x03, 'a', 'b', 'c', 0x00, 0x01, 0x02, 'h', 'i', 0x01, 0x00, 0x01,
                                   0x07});
    UT_IStream in(doc.data(), static_cast<int64_t>(doc.size()), true);
    UT_JSONParser parser;
    parser.setStream(&in);
    uint64_t v;
    ASSERT_TRUE(parser.readBinaryLength(v));
    EXPECT_EQ(v, 5u);
    ASSERT_TRUE(parser.readBinaryLength(v));
    EXPECT_EQ(v, 0xF0u);
    ASSERT_TRUE(parser.readBinaryLength(v));
    EXPECT_EQ(v, 0x1234u);
    ASSERT_TRUE(parser.readBinaryLength(v));
    EXPECT_EQ(v, 0x12345678u);
    ASSERT_TRUE(parser.readBinaryLength(v));
    EXPECT_EQ(v, 0x0807060504030201u);
    // The code 0xF3 is not a valid length form. Just that byte is consumed and the parser is left
    // in the error state, yet the primitives below still read on, starting at the length 3 of
    // "abc".
    EXPECT_FALSE(parser.readBinaryLength(v));
    EXPECT_EQ(parser.state(), UT_JSON_STATE_ERROR);
    UT_StringHolder s;
    ASSERT_TRUE(parser.readBinaryString(s));
    EXPECT_EQ(s, "abc");
    ASSERT_TRUE(parser.readBinaryString(s));
    EXPECT_TRUE(s.c_str()[0] == '\0' && s.length() == 0);
    // Consumes the id 1 and the string "hi". The next two calls each read just an id: 1 finds the
    // string, 0 was never defined and gives false.
    ASSERT_TRUE(parser.defineToken());
    UT_TextBuffer text;
    ASSERT_TRUE(parser.readTokenStringText(text));
    EXPECT_STREQ(text.c_str(), "hi");
    EXPECT_FALSE(parser.readTokenString(s));
    ASSERT_TRUE(parser.readBinaryStringText(text));
    EXPECT_STREQ(text.c_str(), "\x07");
}

TEST(UT_JSONParser, ErrorsCopiedBetweenParsers)
{
    UT_IStream in("]", 1, false);
    UT_JSONParser failed;
    EXPECT_FALSE(failed.parseValue(nullptr, &in));
    UT_JSONParser other;
    // With neither handle nor stream the message stays as formatted, without prefix or suffix.
    other.reportNonFatal("first %d", 1);
    // Messages are appended behind those already present, with their text unchanged: the copied
    // one keeps the position from the failed parser's stream, though this parser has no stream and
    // reports offset -1. The error state comes along with them.
    other.copyErrorsFrom(failed);
    ASSERT_EQ(other.errors().size(), 2);
    EXPECT_STREQ(other.errors()[0].c_str(), "first 1");
    EXPECT_STREQ(other.errors()[1].c_str(), "Unexpected array end token (near byte offset 1, line 1, column 2)");
    EXPECT_EQ(other.state(), UT_JSON_STATE_ERROR);
    EXPECT_EQ(other.streamOffset(), -1);
}

TEST(UT_JSONParser, FailedStreamsReadNothing)
{
    UT_IStream in("[1]", 3, false);
    // The stream is marked failed before the first read, so the parse sees the same as an end of
    // input: false, no events and no message.
    in.setFailed();
    UT_JSONParser parser;
    JSONEventLog handle;
    EXPECT_FALSE(parser.parseValue(&handle, &in));
    EXPECT_TRUE(handle.log.empty());
    EXPECT_TRUE(parser.errors().isEmpty());
}

TEST(UT_JSONParser, DeepNestingOnTheHeap)
{
    // A million nested arrays: no recursion, a stack of one int per level.
    const int64_t depth = 1000000;
    std::string doc(depth, '[');
    doc += std::string(depth, ']');
    // The bracket characters are also the binary tokens for the start and end of an array, so the
    // same bytes behind the head form a valid binary document.
    for (const std::string& d : {doc, theHead + doc})
    {
        UT_IStream in(d.data(), static_cast<int64_t>(d.size()), false);
        UT_JSONParser parser;
        CountingHandle counter;
        EXPECT_TRUE(parser.parseValue(&counter, &in));
        // One begin and one end event per level, so two million in all. The depth of 0 below shows
        // that every level was also taken off the stack again.
        EXPECT_EQ(counter.events, 2 * depth);
        EXPECT_EQ(counter.maxDepth, depth);
        EXPECT_EQ(parser.depth(), 0);
    }
    // Unclosed: the end of the input ends the parse without a message.
    const std::string open(depth, '[');
    UT_IStream in(open.data(), depth, false);
    UT_JSONParser parser;
    CountingHandle counter;
    EXPECT_FALSE(parser.parseValue(&counter, &in));
    EXPECT_EQ(counter.events, depth);
    EXPECT_TRUE(parser.errors().isEmpty());
}

TEST(UT_JSONParser, HugeNumbers)
{
    // Ten thousand digits exceed every numeric type used here. As an integer the value is clamped
    // to the int64 limit of its sign; with a fraction or an exponent it is read as a double and
    // becomes infinity. A fraction too small for a double becomes 0.
    const std::string digits(10000, '7');
    checkCases({
        {digits, "i9223372036854775807"},
        {"-" + digits, "i-9223372036854775808"},
        {"[" + digits + "]", "[ i9223372036854775807 ]"},
        {digits + ".5", "rinf"},
        {"0." + std::string(10000, '0') + "1", "r0"},
        {"0." + digits, "r0.7777777777777778"},
        {"1e99999999999999999999", "rinf"},
    });
}

TEST(UT_JSONParser, TruncatedDocumentsEndCleanly)
{
    // Every prefix of a document fails without a crash or a read past its end (the sanitizer
    // builds check the latter), and never claims more events than the whole document has.
    const std::string text = "{\"a\": [1, 2.5, \"x\\ty\\u0041\", {\"b\": null}], // c\n \"c\": TRUE}";
    // The bool array has 33 elements, so it needs a second 32-bit word; some prefixes therefore
    // end between the two words or inside the second one.
    const std::string binary =
        bin({0x7B, 0x2B, 0x00, 0x01, 'a', 0x26, 0x00, 0x5B, 0x13, 1, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0x88, 0xA3, 0x40,
             0x27, 0xF2, 0x03, 0x00, 'x', '\t', 'y', 0x40, 0x10, 0x21, 1, 0, 0, 0, 1, 0, 0, 0, 0x40, 0x27, 0x02, 0x01,
             'p', 0x00, 0x7B, 0x27, 0x01, 'b', 0x00, 0x7D, 0x5D, 0x7D});
    for (const std::string& doc : {text, binary})
    {
        const std::string full = eventsVia(doc, Feed::Memory);
        ASSERT_EQ(full.find("=> false"), std::string::npos) << full;
        // The full length is left out. Each shorter prefix has to fail because the last byte of
        // both documents closes the outermost map.
        for (size_t n = 0; n < doc.size(); ++n)
        {
            const std::string prefix = doc.substr(0, n);
            for (Feed feed : theFeeds)
            {
                std::unique_ptr<UT_IStream> in(openFeed(prefix, feed));
                UT_JSONParser parser;
                JSONEventLog handle;
                EXPECT_FALSE(parser.parseValue(&handle, in.get())) << n;
                // The events before the last one (a number may be cut short) are the document's.
                const size_t lastSpace = handle.log.rfind(' ');
                const std::string settled = lastSpace == std::string::npos ? "" : handle.log.substr(0, lastSpace);
                EXPECT_EQ(full.rfind(settled, 0), 0u) << n << ": " << handle.log;
            }
        }
    }
}

TEST(UT_JSONParser, AgreesWithPythonOnStrictJson)
{
    // The corpus folder's documents and generated ones, each as text and as binary JSON in
    // both byte orders (encoded by the oracle from the format's tables), against the events
    // python's json module sees in the text.
    if (!oracle::pythonHas({"json", "struct"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::string dir = QUILLON_TEST_SOURCE_DIR;
    const oracle::Result r =
        oracle::run({oracle::python(), dir + "/json_corpus_oracle.py", dir + "/json_corpus", "300"});
    ASSERT_TRUE(r.exited(0));

    // Holds the forms of the current document under their line letters. It is not cleared between
    // documents, so the oracle has to print all three forms before each E line, or an earlier
    // document's form would be compared.
    std::map<char, std::string> doc;
    int documents = 0;
    size_t start = 0;
    while (start < r.output.size())
    {
        // A last line without a newline is accepted: substr cuts the length at the end of the
        // output, and start then moves there and ends the loop.
        const size_t end = r.output.find('\n', start);
        const std::string line = r.output.substr(start, end - start);
        start = end == std::string::npos ? r.output.size() : end + 1;
        // A line is a letter, a separator and the payload from index 2, so two characters are the
        // least that substr(2) accepts. An empty payload is allowed.
        ASSERT_GE(line.size(), 2u);
        if (line[0] != 'E')
        {
            doc[line[0]] = fromHex(line.substr(2));
            continue;
        }
        // An E line closes a document: its payload is the expected event string, compared as it
        // stands, while the other lines carry hex. Each of the three forms is parsed over two
        // feeds, which makes six comparisons per document.
        const std::string expected = line.substr(2);
        ++documents;
        for (char form : {'T', 'B', 'S'})
            for (Feed feed : {Feed::Memory, Feed::Window7})
                EXPECT_EQ(eventsVia(doc[form], feed, true), expected)
                    << "document " << documents << " form " << form << " feed " << static_cast<int>(feed);
    }
    // Fixes the number of documents, so that an oracle that prints too few cannot pass unnoticed.
    // A change in how many it prints has to be matched here.
    EXPECT_EQ(documents, 308);
}

// The stream layer's binary form: element bytes against python3's struct with '>' formats (for
// the writers of all three targets and for the FILE readers), the chunking of large arrays,
// the half rule's edge cases and the compact length prefix at its stage bounds.
#include "../support/FedPipe.h"
#include "../support/Oracle.h"
#include "../support/TimerSignals.h"

#include <UT/UT_BinaryEncoding.h>
#include <UT/UT_IStream.h>
#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
// Taking each byte as unsigned keeps the shift from giving a negative index: 0xFE yields digits 15
// and 14, so "fe". A failed comparison then prints readable text instead of raw bytes.
std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Undoes hexOf two digits at a time. The bound i + 1 < size drops an odd last character, which is
// how the newline from Python's print falls away: for "0a\n" the loop takes "0a" and stops at i =
// 2. Empty input gives an empty string; a pair that starts with no hex digit makes stoi throw.
std::string bytesOf(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// One value set, written by every element writer and converting writer in this order.
const signed char theInt8[] = {-1, 127};
const unsigned char theUInt8[] = {255, 0};
const char theChar[] = {'A'};
const int16_t theInt16[] = {-2, 0x1234};
const uint16_t theUInt16[] = {0xFFFE};
// 65504 is the largest finite half, bits 0x7BFF. These are halves already, so no rounding is
// involved and -0.0 keeps its sign bit here, unlike in the converting writer.
const Imath::half theHalf[] = {Imath::half(1.0f), Imath::half(-0.0f), Imath::half(65504.0f)};
const int32_t theInt32[] = {1, -2, 0x12345678};
const uint32_t theUInt32[] = {0xDEADBEEF};
// 1e-45f becomes the smallest subnormal float, bits 0x00000001, so a path that flushes subnormals
// to zero would show up.
const float theFloat[] = {1.0f, -0.0f, 3.0e38f, 1e-45f};
const int64_t theInt64[] = {-3, 0x0123456789ABCDEF};
const uint64_t theUInt64[] = {0xFEDCBA9876543210u};
const double theDouble[] = {1.0, -0.0, 1e300, 5e-324};
// Narrowing keeps the low 32 bits: 0x100000001 becomes 1, and 0x7FFFFFFFFFFFFFFF becomes
// 0xFFFFFFFF, which is -1. The script therefore packs 1, -1, -1.
const int64_t theInt64AsInt32[] = {0x100000001, -1, 0x7FFFFFFFFFFFFFFF};
const int32_t theInt32AsInt64[] = {-5, 7};
// 1e300 is beyond float's range and is expected as infinity.
const double theDoubleAsFloat[] = {0.1, 1e300, -2.5};
// 0.1f widened to double is not the double 0.1, so the script sends 0.1 through a 4-byte float
// before packing it as a double.
const float theFloatAsDouble[] = {0.1f, -2.5f};
// 1.00048828125 is a tie: the half rule rounds it up (Python's 'e' would round to even).
const float theFloatAsHalf[] = {1.0f, -0.0f, 65520.0f, 1.00048828125f, 0.5f};

// The same values packed by Python.
const char* const theScript = R"(
import struct
p = struct.pack
out = p('>2b', -1, 127) + p('>2B', 255, 0) + p('>c', b'A')
out += p('>2h', -2, 0x1234) + p('>H', 0xFFFE) + p('>3e', 1.0, -0.0, 65504.0)
out += p('>3i', 1, -2, 0x12345678) + p('>I', 0xDEADBEEF)
out += p('>4f', 1.0, -0.0, 3.0e38, 1e-45)
out += p('>2q', -3, 0x0123456789ABCDEF) + p('>Q', 0xFEDCBA9876543210)
out += p('>4d', 1.0, -0.0, 1e300, 5e-324)
out += p('>3i', 1, -1, -1) + p('>2q', -5, 7)
out += p('>3f', 0.1, float('inf'), -2.5)
out += p('>2d', struct.unpack('>f', p('>f', 0.1))[0], -2.5)
out += p('>e', 1.0) + p('>H', 0) + p('>e', float('inf')) + p('>H', 0x3C01) + p('>e', 0.5)
print(out.hex())
)";

// The target is taken by value, which suits a FILE pointer and UT_OStreamRef. A standard stream
// cannot be copied, so its caller must name the type as std::ostream& instead of leaving it to
// deduction. The order of the calls has to match both the script and the reads in
// FileReadersReadPythonFixtures; the whole set comes to 171 bytes.
template <typename Target>
void writeAll(Target os)
{
    UTwriteBinary(os, theInt8, 2);
    UTwriteBinary(os, theUInt8, 2);
    UTwriteBinary(os, theChar, 1);
    UTwriteBinary(os, theInt16, 2);
    UTwriteBinary(os, theUInt16, 1);
    UTwriteBinary(os, theHalf, 3);
    UTwriteBinary(os, theInt32, 3);
    UTwriteBinary(os, theUInt32, 1);
    UTwriteBinary(os, theFloat, 4);
    UTwriteBinary(os, theInt64, 2);
    UTwriteBinary(os, theUInt64, 1);
    UTwriteBinary(os, theDouble, 4);
    UTwriteBinaryConverted<int32_t>(os, theInt64AsInt32, 3);
    UTwriteBinaryConverted<int64_t>(os, theInt32AsInt64, 2);
    UTwriteBinaryConverted<float>(os, theDoubleAsFloat, 3);
    UTwriteBinaryConverted<double>(os, theFloatAsDouble, 2);
    UTwriteBinaryConverted<Imath::half>(os, theFloatAsHalf, 5);
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and do not compile
// in a function that returns one. A failed run is recorded here and control still goes back to the
// caller.
std::string pythonBytes()
{
    const oracle::Result r = oracle::runPython(theScript);
    EXPECT_TRUE(r.exited()) << r.output;
    return bytesOf(r.output);
}

/// A stream buffer that keeps every write call apart.
class WriteLog : public std::streambuf
{
public:
    std::vector<std::string> writes;

protected:
    // No put area is ever set up, so each block write on the stream arrives here directly and
    // becomes one entry. Returning n reports all of it as taken; a smaller count would make the
    // ostream set its bad bit.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        writes.emplace_back(s, static_cast<size_t>(n));
        return n;
    }
    // Single characters come this way, as there is no buffer to hold them, and are logged as
    // writes of one byte.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            writes.emplace_back(1, static_cast<char>(c));
        return c;
    }
};

// fmemopen reads straight from the string's storage, so the string must outlive the FILE and stay
// unchanged. The const_cast only satisfies the signature: the mode is read-only.
FILE* readerOf(const std::string& bytes)
{
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}
} // namespace

TEST(UT_BinaryEncoding, WritersMatchPythonStruct)
{
    if (!oracle::pythonHas({"struct"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::string expected = pythonBytes();
    ASSERT_FALSE(expected.empty());

    std::ostringstream os;
    // Deduction would pick std::ostringstream and try to copy it, hence the explicit reference
    // type.
    writeAll<std::ostream&>(os);
    EXPECT_EQ(hexOf(os.str()), hexOf(expected)) << "std::ostream";

    std::ostringstream viaRef;
    writeAll(UT_OStreamRef(viaRef));
    EXPECT_EQ(hexOf(viaRef.str()), hexOf(expected)) << "UT_OStreamRef";

    char* memory = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&memory, &size);
    ASSERT_NE(file, nullptr);
    writeAll(file);
    // open_memstream brings memory and size up to date only on a flush or close, so the close must
    // come before they are read. The buffer then belongs to the caller, who frees it.
    std::fclose(file);
    EXPECT_EQ(hexOf(std::string(memory, size)), hexOf(expected)) << "FILE";
    std::free(memory);
}

TEST(UT_BinaryEncoding, FileReadersReadPythonFixtures)
{
    if (!oracle::pythonHas({"struct"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::string fixture = pythonBytes();
    FILE* file = readerOf(fixture);
    ASSERT_NE(file, nullptr);

    signed char i8[2];
    unsigned char u8[2];
    char c[1];
    int16_t i16[2];
    uint16_t u16[1];
    Imath::half h[3];
    int32_t i32[3];
    uint32_t u32[1];
    float f32[4];
    int64_t i64[2];
    uint64_t u64[1];
    double f64[4];
    // The reads follow writeAll's order from one file position, so a wrong element width in any of
    // them would shift everything after it.
    EXPECT_EQ(UTreadBinary(file, i8, 2), 2);
    EXPECT_EQ(UTreadBinary(file, u8, 2), 2);
    EXPECT_EQ(UTreadBinary(file, c, 1), 1);
    EXPECT_EQ(UTreadBinary(file, i16, 2), 2);
    EXPECT_EQ(UTreadBinary(file, u16, 1), 1);
    EXPECT_EQ(UTreadBinary(file, h, 3), 3);
    EXPECT_EQ(UTreadBinary(file, i32, 3), 3);
    EXPECT_EQ(UTreadBinary(file, u32, 1), 1);
    EXPECT_EQ(UTreadBinary(file, f32, 4), 4);
    EXPECT_EQ(UTreadBinary(file, i64, 2), 2);
    EXPECT_EQ(UTreadBinary(file, u64, 1), 1);
    EXPECT_EQ(UTreadBinary(file, f64, 4), 4);
    EXPECT_EQ(std::vector<int>(i8, i8 + 2), (std::vector<int>{-1, 127}));
    EXPECT_EQ(u8[0], 255);
    EXPECT_EQ(c[0], 'A');
    EXPECT_EQ(i16[1], 0x1234);
    EXPECT_EQ(u16[0], 0xFFFE);
    EXPECT_EQ(h[2].bits(), 0x7BFF);
    EXPECT_EQ(i32[2], 0x12345678);
    EXPECT_EQ(u32[0], 0xDEADBEEF);
    EXPECT_EQ(f32[3], 1e-45f);
    // -0.0f compares equal to 0.0f, so only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(f32[1]));
    EXPECT_EQ(i64[1], 0x0123456789ABCDEF);
    EXPECT_EQ(u64[0], 0xFEDCBA9876543210u);
    EXPECT_EQ(f64[3], 5e-324);

    // Stored int32 back into int64 (sign-extended), stored int64 into int32 (low bits), floats
    // into doubles and back, halves into floats.
    int64_t wide[3];
    int32_t narrow[2];
    double widened[3];
    float narrowed[2];
    float halves[5];
    // The template argument is the stored type and the array gives the result type. These calls
    // continue where the plain reads ended, at the values that writeAll puts out with
    // UTwriteBinaryConverted.
    EXPECT_EQ(UTreadBinaryConverted<int32_t>(file, wide, 3), 3);
    EXPECT_EQ(UTreadBinaryConverted<int64_t>(file, narrow, 2), 2);
    EXPECT_EQ(UTreadBinaryConverted<float>(file, widened, 3), 3);
    EXPECT_EQ(UTreadBinaryConverted<double>(file, narrowed, 2), 2);
    EXPECT_EQ(UTreadBinaryConverted<Imath::half>(file, halves, 5), 5);
    EXPECT_EQ(std::vector<int64_t>(wide, wide + 3), (std::vector<int64_t>{1, -1, -1}));
    EXPECT_EQ(std::vector<int32_t>(narrow, narrow + 2), (std::vector<int32_t>{-5, 7}));
    // The value passed through a float, so it comes back as double(0.1f) and not as 0.1.
    EXPECT_EQ(widened[0], double(0.1f));
    EXPECT_EQ(widened[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(narrowed[0], 0.1f);
    // 65520 was stored as infinity, and the tie as 0x3C01, which is 1 + 1/1024 = 1.0009765625.
    EXPECT_EQ(std::vector<float>(halves, halves + 5),
              (std::vector<float>{1.0f, 0.0f, INFINITY, 1.0009765625f, 0.5f}));

    // Only whole elements count: nothing is left but a short read.
    EXPECT_EQ(UTreadBinary(file, i32, 1), 0);
    std::fclose(file);

    // The input stream reads the same fixture.
    UT_IStream in(fixture.data(), static_cast<int64_t>(fixture.size()), true);
    char bytes[5];
    EXPECT_EQ(in.readBytes(bytes, 5), 5);
    // The explicit length is needed because the fourth byte is NUL, where a plain C string would
    // end.
    EXPECT_EQ(std::string(bytes, 5), std::string("\xFF\x7F\xFF\0A", 5));
    EXPECT_EQ(in.read(i16, 2), 2);
    EXPECT_EQ(in.read(u16, 1), 1);
    EXPECT_EQ(in.read(h, 3), 3);
    EXPECT_EQ(in.read(i32, 3), 3);
    EXPECT_EQ(in.read(u32, 1), 1);
    EXPECT_EQ(in.read(f32, 4), 4);
    EXPECT_EQ(in.read(i64, 2), 2);
    EXPECT_EQ(in.read(u64, 1), 1);
    EXPECT_EQ(in.read(f64, 4), 4);
    // These names give the stored type first and the result type second, so this one does the work
    // of UTreadBinaryConverted<int32_t> into int64_t.
    EXPECT_EQ(in.readBinaryInt32AsInt64(wide, 3), 3);
    EXPECT_EQ(in.readBinaryInt64AsInt32(narrow, 2), 2);
    EXPECT_EQ(in.readBinaryFloat32AsFloat64(widened, 3), 3);
    EXPECT_EQ(in.readBinaryFloat64AsFloat32(narrowed, 2), 2);
    EXPECT_EQ(in.readBinaryFloat16AsFloat32(halves, 5), 5);
    EXPECT_EQ(i16[0], -2);
    EXPECT_EQ(h[0].bits(), 0x3C00);
    EXPECT_EQ(i32[1], -2);
    EXPECT_EQ(u64[0], 0xFEDCBA9876543210u);
    EXPECT_EQ(f64[2], 1e300);
    EXPECT_EQ(wide[0], 1);
    EXPECT_EQ(narrow[0], -5);
    EXPECT_EQ(narrowed[1], -2.5f);
    EXPECT_EQ(halves[3], 1.0009765625f);
    EXPECT_FALSE(in.isFailed());
}

TEST(UT_BinaryEncoding, SingleElementsAndHalfRule)
{
    const int32_t one = 1;
    const float oneF = 1.0f;
    const int16_t minusTwo = -2;
    std::ostringstream os;
    UTwriteBinary(os, &one, 1);
    UTwriteBinary(os, &oneF, 1);
    UTwriteBinary(os, &minusTwo, 1);
    // The three elements take 4, 4 and 2 bytes, high byte first: 1 is 00000001, 1.0f is 3f800000
    // and -2 is fffe.
    EXPECT_EQ(hexOf(os.str()), "000000013f800000fffe");

    // -0.0 keeps no sign; 65520 lies beyond the table's range and takes the general routine,
    // which rounds it to infinity; the smallest subnormal likewise.
    const struct
    {
        float value;
        uint16_t bits;
    } halves[] = {{-0.0f, 0x0000}, {65520.0f, 0x7C00}, {65504.0f, 0x7BFF}, {5.9604645e-8f, 0x0001},
                  {1.00048828125f, 0x3C01}, {-2.0f, 0xC000}, {NAN, 0x7E00}};
    for (const auto& c : halves)
    {
        std::ostringstream h;
        UTwriteBinaryConverted<Imath::half>(h, &c.value, 1);
        // The expected bytes are split by hand, high byte first, so 0x7C00 gives 7c 00. Building
        // the string with length 2 keeps a zero byte in it.
        char expected[2] = {static_cast<char>(c.bits >> 8), static_cast<char>(c.bits & 0xFF)};
        EXPECT_EQ(hexOf(h.str()), hexOf(std::string(expected, 2))) << c.value;
    }

    // Widths outside 1, 2, 4, 8 and empty counts write nothing; the FILE form answers 0.
    std::ostringstream none;
    UTwriteBinaryElements(none, &one, 1, 3);
    UTwriteBinary(none, &one, 0);
    UTwriteBinary(none, &one, -4);
    EXPECT_EQ(none.str(), "");
    char* memory = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&memory, &size);
    EXPECT_EQ(UTwriteBinaryElements(file, &one, 1, 3), 0);
    EXPECT_EQ(UTwriteBinary(file, theInt32, 3), 3);
    EXPECT_EQ(UTwriteBinaryConverted<Imath::half>(file, theFloatAsHalf, 5), 5);
    std::fclose(file);
    // Three int32 values and five halves make 3 * 4 + 5 * 2 = 22 bytes, which also shows that the
    // refused width 3 left nothing in the file.
    EXPECT_EQ(size, 22u);
    std::free(memory);
}

TEST(UT_BinaryEncoding, LargeArraysGoOutInChunks)
{
    std::vector<double> values(25000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i) * 1.25 - 3.0;
    WriteLog log;
    std::ostream os(&log);
    UTwriteBinary(os, values.data(), static_cast<int64_t>(values.size()));
    // 25000 elements split into 10240, 10240 and 4520. The limit counts elements, so a full chunk
    // of doubles is 81920 bytes.
    ASSERT_EQ(log.writes.size(), 3u);
    EXPECT_EQ(log.writes[0].size(), 10240u * 8);
    EXPECT_EQ(log.writes[1].size(), 10240u * 8);
    EXPECT_EQ(log.writes[2].size(), 4520u * 8);

    // The chunks join into the bytes of one element at a time, and the caller's array is
    // untouched.
    std::string joined;
    for (const std::string& w : log.writes)
        joined += w;
    std::ostringstream single;
    for (const double& v : values)
        UTwriteBinary(single, &v, 1);
    EXPECT_EQ(joined.size(), 200000u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 200000 bytes.
    EXPECT_TRUE(joined == single.str());
    // Swapping bytes in the caller's array instead of in a copy would have changed this last
    // element.
    EXPECT_EQ(values[24999], 24999 * 1.25 - 3.0);

    // Converting writers chunk the same way.
    std::vector<float> floats(20481, 0.5f);
    WriteLog halves;
    std::ostream hs(&halves);
    UTwriteBinaryConverted<Imath::half>(hs, floats.data(), static_cast<int64_t>(floats.size()));
    ASSERT_EQ(halves.writes.size(), 3u);
    EXPECT_EQ(halves.writes[2], std::string("\x38\x00", 2));

    // Bytes are never chunked.
    std::vector<char> bytes(30000, 'x');
    WriteLog plain;
    std::ostream ps(&plain);
    UTwriteBinary(ps, bytes.data(), static_cast<int64_t>(bytes.size()));
    // 30000 is well above the 10240 elements of a chunk, yet one write is expected, as single
    // bytes need no swapping.
    EXPECT_EQ(plain.writes.size(), 1u);
}

TEST(UT_BinaryEncoding, FileReadersReadAPipeThroughSignals)
{
    // Pieces of 61 bytes cut elements in two, and the reads wait for each piece while signals
    // come: every element arrives whole, and bytes after the last whole one are no element.
    std::vector<int16_t> shorts(1000);
    std::vector<double> doubles(1000);
    std::vector<float> floats(1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        // The unsigned arithmetic wraps for small i, and the cast brings it back: i = 0 gives
        // -9000 and i = 999 gives 27963, so all values fit in int16_t.
        shorts[i] = static_cast<int16_t>(i * 37 - 9000);
        doubles[i] = static_cast<double>(i) * 0.75 - 100.0;
        floats[i] = static_cast<float>(i) * 0.5f;
    }
    struct Case
    {
        const char* what;
        std::function<void(std::ostream&)> write;
        /// Reads from the FILE; true when every value read is the one written.
        std::function<bool(FILE*, int64_t&)> read;
    };
    const Case cases[] = {
        {"int16", [&](std::ostream& os) { UTwriteBinary(os, shorts.data(), 1000); },
         [&](FILE* file, int64_t& got)
         {
             // A piece of 61 bytes holds 30 shorts and one byte of the next, so an element is
             // regularly split between two pieces.
             std::vector<int16_t> back(1000);
             got = UTreadBinary(file, back.data(), 1000);
             return back == shorts;
         }},
        {"double and 3 bytes more",
         [&](std::ostream& os)
         {
             UTwriteBinary(os, doubles.data(), 1000);
             os.write("abc", 3);
         },
         [&](FILE* file, int64_t& got)
         {
             // One element more than was written is asked for. The 3 extra bytes do not fill it,
             // so the count must stay at 1000, and the unfilled slot is dropped before comparing.
             std::vector<double> back(1001);
             got = UTreadBinary(file, back.data(), 1001);
             back.pop_back();
             return back == doubles;
         }},
        {"float stored, double read",
         [&](std::ostream& os) { UTwriteBinary(os, floats.data(), 1000); },
         [&](FILE* file, int64_t& got)
         {
             std::vector<double> back(1000);
             got = UTreadBinaryConverted<float>(file, back.data(), 1000);
             // Each value is a multiple of 0.5 that float holds exactly, and widening to double
             // loses nothing, so exact equality is the right test.
             return std::equal(back.begin(), back.end(), floats.begin());
         }},
    };
    for (const Case& c : cases)
    {
        std::ostringstream os;
        c.write(os);
        support::FedPipe pipe(os.str(), 61);
        int64_t got = 0;
        bool same;
        long signals;
        {
            // The timer lives only in this block, around the read. The results are declared
            // outside it so that the checks can run once it is gone.
            support::TimerSignals timer;
            same = c.read(pipe.reader(), got);
            signals = timer.handled();
        }
        // Without a handled signal the case would pass without having tested anything about
        // interruption.
        EXPECT_GT(signals, 0) << c.what;
        EXPECT_EQ(got, 1000) << c.what;
        EXPECT_TRUE(same) << c.what;
    }
}

TEST(UT_BinaryEncoding, LengthPrefixes)
{
    // A stage whose bits are all ones means that the length follows in twice the width. The
    // highest value a stage holds itself is two below its all-ones value: 253 fits in one byte,
    // while 254 goes out as ff and then 00fe. Starting at 8 bits, the prefix takes 1, 3, 7 or 15
    // bytes. The 64-bit form has no marker, so there 254 is stored plainly.
    const struct
    {
        int64_t length;
        int startWidth;
        const char* prefix;
    } cases[] = {
        {0, 8, "00"},
        {253, 8, "fd"},
        {254, 8, "ff00fe"},
        {0xFFFD, 8, "fffffd"},
        {0xFFFE, 8, "ffffff0000fffe"},
        {0xFFFFFFFD, 8, "fffffffffffffd"},
        {0xFFFFFFFE, 8, "ffffffffffffff00000000fffffffe"},
        {5, 16, "0005"},
        {0xFFFE, 16, "ffff0000fffe"},
        {0xFFFFFFFE, 16, "ffffffffffff00000000fffffffe"},
        {5, 32, "00000005"},
        {0xFFFFFFFE, 32, "ffffffff00000000fffffffe"},
        {5, 64, "0000000000000005"},
        {254, 64, "00000000000000fe"},
    };
    for (const auto& c : cases)
    {
        // No bytes behind the prefix: only the prefix is written.
        std::ostringstream os;
        // The null pointer lets lengths near 4 GiB be tested without allocating them.
        UTwriteLengthString(os, nullptr, c.length, c.startWidth);
        EXPECT_EQ(hexOf(os.str()), c.prefix) << c.length << "/" << c.startWidth;
        // The size function counts prefix and text together. Only the prefix was written here, so
        // the length is added to the stream's size.
        EXPECT_EQ(UTlengthStringSize(static_cast<uint64_t>(c.length), c.startWidth),
                  os.str().size() + static_cast<uint64_t>(c.length))
            << c.length << "/" << c.startWidth;
    }
    // The 15 is 1 + 2 + 4 + 8, all four stages. The cast matters: in 32-bit arithmetic the sum
    // would wrap round to 13.
    EXPECT_EQ(UTlengthStringSize(0xFFFFFFFE, 8), uint64_t(0xFFFFFFFE) + 15);
    EXPECT_EQ(UTlengthStringSize(0xFFFFFFFE, 64), uint64_t(0xFFFFFFFE) + 8);

    // A text: the prefix, then the bytes without a terminator; null is length 0.
    std::ostringstream text;
    UTwriteLengthCString(text, "abc", 8);
    UTwriteLengthCString(text, nullptr, 8);
    UTwriteLengthCStringAlt(UT_OStreamRef(text), "de", 16);
    // The literals are split because a hex escape takes in all hex digits after it, so "\x03abc"
    // would be read as one escape. The nine bytes are 1 + 3 for "abc", 1 for null and 2 + 2 for
    // "de".
    EXPECT_EQ(text.str(), std::string("\x03" "abc" "\x00" "\x00\x02" "de", 9));
}

TEST(UT_BinaryEncoding, LengthStringHolders)
{
    // A holder's bytes by its length (NUL bytes included); the null holder and the sentinel
    // are the empty text.
    std::ostringstream os;
    UTwriteLengthStringHolder(os, UT_StringHolder(UT_StringHandle("a\0b", 3)), 8);
    UTwriteLengthStringHolder(os, UT_StringHolder(), 8);
    UTwriteLengthStringHolder(os, UT_StringHolder(UT_StringHolder::sentinel()), 16);
    const std::string longText(300, 'x');
    UTwriteLengthStringHolder(os, UT_StringHolder(longText.c_str()), 8);
    std::ostringstream expected;
    UTwriteLengthString(expected, longText.data(), 300, 8);
    const std::string data = os.str();
    // The first four bytes are length 3 and a, NUL, b; then comes 00 for the null holder in 8 bits
    // and 0000 for the sentinel in 16.
    EXPECT_EQ(hexOf(data.substr(0, 7)), "03610062000000");
    EXPECT_EQ(data.substr(7), expected.str());
}

TEST(UT_BinaryEncoding, LengthStringsRoundTripAtStageBounds)
{
    // The lengths sit on both sides of the steps from 8 to 16 bits (253 to 254) and from 16 to 32
    // bits (0xFFFD to 0xFFFE).
    const int64_t lengths[] = {0, 1, 252, 253, 254, 255, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000};
    for (const int width : {8, 16, 32, 64})
    {
        std::ostringstream os;
        std::vector<std::string> texts;
        for (const int64_t n : lengths)
        {
            std::string t(static_cast<size_t>(n), '\0');
            // Mixing n into the pattern makes neighbouring lengths start with different letters,
            // 't' for 253 and 'u' for 254, so a read that starts in the wrong text is noticed.
            for (int64_t i = 0; i < n; ++i)
                t[static_cast<size_t>(i)] = static_cast<char>('a' + (i * 7 + n) % 26);
            UTwriteLengthString(os, t.data(), n, width);
            texts.push_back(std::move(t));
        }
        const std::string data = os.str();
        UT_IStream in(data.data(), static_cast<int64_t>(data.size()), true);
        for (const std::string& t : texts)
        {
            // No text has length -2, so a call that left this variable alone would fail the
            // comparison below.
            int64_t length = -2;
            char* block = in.readLengthPrefixed(length, width, true);
            // Length 0 must give a block too, not null, and the caller releases each block with
            // free.
            ASSERT_NE(block, nullptr) << t.size() << "/" << width;
            EXPECT_EQ(length, static_cast<int64_t>(t.size()));
            EXPECT_TRUE(std::string(block, static_cast<size_t>(length)) == t);
            // This terminator is added by the reader: the stream holds none, and the next byte
            // there belongs to the following prefix.
            EXPECT_EQ(block[length], '\0');
            std::free(block);
        }
        // Ending exactly at the data's size shows that the prefixes and texts were consumed
        // without a byte skipped or left over.
        EXPECT_EQ(in.tell(), static_cast<int64_t>(data.size())) << width;
    }
}

/*
 * Exercises the binary form of UT_Options: writing a dictionary to bytes, loading it back, and the
 * messages and surviving entries when either step fails. Dictionaries are turned into strings by
 * saved(), then compared as hex or handed to load(), which reads them through a UT_IStream over
 * that memory. Sorted saves give a byte order that can be compared exactly; unsorted ones follow
 * slot order. Error text is checked by capturing stderr around a failing call, and each capture
 * has to be fetched before the next one starts. The last tests use real files and streams that
 * cannot be opened.
 */
#include "UT/UT_IStream.h"
#include "UT/UT_Options.h"

#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
// Returns whatever bytes were written even when the save fails, so a test can feed the output of a
// failed save to a load. The save's own result is reported only through ok, which may be null.
std::string saved(const UT_Options& opts, bool sorted = true, bool* ok = nullptr)
{
    std::ostringstream os;
    const bool result = sorted ? opts.saveBinarySorted("mem", os) : opts.saveBinary("mem", os);
    if (ok)
        *ok = result;
    return os.str();
}

// Gives two lowercase digits per byte with no separators, the same text as Python's bytes.hex(),
// so both sides can be compared as strings.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: as a negative char, the byte 0xff would make c >> 4 a
    // negative index into digits.
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Counts the null-name notifications that end a load.
class CountingOptions : public UT_Options
{
public:
    void optionChanged(const char* name) override
    {
        // The conditional yields one of the two counters as an lvalue, so a single increment
        // serves both cases.
        ++(name ? named : unnamed);
    }
    int named = 0;
    int unnamed = 0;
};

// The name "mem" is what the expected error messages begin with. Passing false for binary opens
// the same bytes as a text stream, where values are read as words.
bool load(UT_Options& opts, const std::string& bytes, bool binary = true)
{
    UT_IStream is(bytes.data(), int64_t(bytes.size()), binary);
    return opts.loadBinary("mem", is);
}

// One entry of every type the binary form carries, under names that sort as listed.
UT_Options everyType()
{
    UT_Options opts;
    const int64_t ints[] = {-3, int64_t(1) << 40};
    const double reals[] = {0.1, -2.5};
    const char* texts[] = {"x", ""};
    // The value of t00 needs more than 32 bits: (1 << 32) + 7 keeps only 7 in its low half, which
    // makes the narrowing visible. Likewise 0.1 has no exact float32 form.
    opts.setInt64("t00", (int64_t(1) << 32) + 7).setBool("t01", true).setFloat("t02", 0.1);
    opts.setString("t03", "hi").setVector2("t04", 1, 2).setVector3("t05", 1, 2, 3);
    opts.setVector4("t06", 1, 2, 3, 4);
    opts.setQuaternion("t07", UT_QuaternionT<double>(0.5, 0.25, 0.125, 1));
    UT_Matrix3T<double> m3(1);
    // One off-diagonal element is enough to fix the element order: (0, 2) must come out as the
    // third value, so rows are written one after another.
    m3(0, 2) = 0.3;
    opts.setMatrix3("t08", m3);
    UT_Matrix4T<double> m4(1);
    // In row order element (3, 0) is the thirteenth of sixteen values, where a transposed write
    // would put it fourth.
    m4(3, 0) = -7;
    opts.setMatrix4("t09", m4).setUV("t10", UT_Vector2T<double>(5, 6));
    opts.setUVW("t11", UT_Vector3T<double>(7, 8, 9)).setStringRaw("t12", "raw text");
    opts.setInt64Array("t13", ints, 2).setFloatArray("t14", reals, 2);
    UT_Matrix2T<double> m2(1);
    m2(0, 1) = 0.5;
    opts.setMatrix2("t15", m2).setStringArray("t16", texts, 2);
    return opts;
}
} // namespace

TEST(UT_OptionsBinary, LayoutMatchesPythonStruct)
{
    const std::string bytes = saved(everyType());
    // The script builds the expected bytes independently with big-endian packing: an int32 entry
    // count, then per entry a name with a 16-bit length, an int32 type code and the value.
    // Matrices carry a bare marker word without a length, and arrays start with a 64-bit count.
    const oracle::Result r = oracle::runPython(R"(
import struct
def s(t):
    b = t.encode()
    return struct.pack('>H', len(b)) + b
def e(name, code, value):
    return s(name) + struct.pack('>i', code) + value
f = lambda *v: struct.pack('>%df' % len(v), *v)
out = struct.pack('>i', 17)
out += e('t00', 0, struct.pack('>i', 7))
out += e('t01', 1, struct.pack('>i', 1))
out += e('t02', 2, f(0.1))
out += e('t03', 3, s('hi'))
out += e('t04', 4, f(1, 2))
out += e('t05', 5, f(1, 2, 3))
out += e('t06', 6, f(1, 2, 3, 4))
out += e('t07', 7, f(0.5, 0.25, 0.125, 1))
out += e('t08', 8, b'UT_Matrix3' + f(1, 0, 0.3, 0, 1, 0, 0, 0, 1))
out += e('t09', 9, b'UT_Matrix4' + f(1,0,0,0, 0,1,0,0, 0,0,1,0, -7,0,0,1))
out += e('t10', 10, f(5, 6))
out += e('t11', 11, f(7, 8, 9))
out += e('t12', 12, s('raw text'))
out += e('t13', 13, struct.pack('>qqq', 2, -3, 1 << 40))
out += e('t14', 14, struct.pack('>qdd', 2, 0.1, -2.5))
out += e('t15', 15, b'UT_Matrix2' + f(1, 0.5, 0, 1))
out += e('t16', 16, struct.pack('>q', 2) + s('x') + s(''))
print(out.hex())
)");
    ASSERT_TRUE(r.exited());
    // Python's print ends its output with a newline, hence the one added to the hex text.
    EXPECT_EQ(hex(bytes) + "\n", r.output);
}

TEST(UT_OptionsBinary, RoundTripKeepsWhatTheWidthsKeep)
{
    const UT_Options source = everyType();
    bool ok = false;
    const std::string bytes = saved(source, false, &ok);
    ASSERT_TRUE(ok);

    CountingOptions back;
    // This entry is not in the saved bytes, so its absence after the load shows that loading
    // replaces the contents instead of merging into them.
    back.setInt64("stale", 1);
    // Clears what the set call may have counted, so that the check below sees only notifications
    // from the load.
    back.named = 0;
    ASSERT_TRUE(load(back, bytes));
    EXPECT_EQ(back.named, 0);
    EXPECT_EQ(back.unnamed, 1);
    EXPECT_FALSE(back.hasEntry("stale"));
    EXPECT_EQ(back.entryCount(), 17);

    // The lossy widths: int64 to its low 32 bits, doubles to float32, raw to string.
    EXPECT_EQ(back.getEntry("t00")->getInt64(), 7);
    // The expected value is the float32 nearest to 0.1 widened again, not 0.1 itself; comparing
    // with plain 0.1 would fail.
    EXPECT_EQ(back.getEntry("t02")->getDouble(), double(0.1f));
    EXPECT_EQ(back.getType("t12"), UT_OPTION_STRING);
    EXPECT_EQ(back.getEntry("t12")->getString(), "raw text");
    EXPECT_EQ(back.getEntry("t08")->getMatrix3()(0, 2), double(0.3f));
    // The numeric arrays keep 64 bits.
    EXPECT_EQ(back.getEntry("t13")->getInt64Array()[1], int64_t(1) << 40);
    // Exact equality with 0.1 is right here because array elements are written as 8-byte doubles,
    // unlike the single float entry.
    EXPECT_EQ(back.getEntry("t14")->getDoubleArray()[0], 0.1);
    for (const auto& entry : source)
    {
        // Type codes survive the trip with one exception: a raw string comes back as an ordinary
        // string.
        const UT_OptionType expected =
            entry.type() == UT_OPTION_STRINGRAW ? UT_OPTION_STRING : entry.type();
        EXPECT_EQ(back.getType(entry.name()), expected) << entry.name().c_str();
    }
    // Everything else equals the source within float precision, except the int and raw.
    UT_Options trimmed = source;
    // These two entries differ by more than rounding, so they are set to their read-back form
    // first. The remaining float32 errors, about 1.2e-8 for 0.3, lie well inside the 1e-6
    // tolerance.
    trimmed.setInt64("t00", 7).setString("t12", "raw text");
    EXPECT_TRUE(back.isEqual(trimmed, 1e-6));
    // Writing what was read gives the same bytes.
    EXPECT_EQ(hex(saved(back, false)).size(), hex(bytes).size());
    // The bytes match although back holds rounded doubles and trimmed the original ones: narrowing
    // 0.1 and double(0.1f) to float32 gives the same four bytes.
    EXPECT_EQ(saved(back), saved(trimmed));
}

TEST(UT_OptionsBinary, SmallCases)
{
    UT_Options empty;
    // With no entries the output is just the four-byte count of zero.
    EXPECT_EQ(hex(saved(empty)), "00000000");
    CountingOptions back;
    ASSERT_TRUE(load(back, saved(empty)));
    EXPECT_EQ(back.entryCount(), 0);
    EXPECT_EQ(back.unnamed, 1);

    UT_Options opts;
    // A null element pointer is passed together with a count of zero, so there is nothing to read
    // through it.
    opts.setInt64("m", -1).setInt64Array("e", static_cast<const int64_t*>(nullptr), 0);
    // 70000 is 0x11170 and does not fit the usual 16-bit name length, which forces the longer
    // length form.
    const std::string longName(70000, 'n');
    opts.setBool(longName.c_str(), false);
    const std::string bytes = saved(opts);
    // The long name sorts last: FF FF then its 32-bit length.
    EXPECT_NE(hex(bytes).find("ffff000111706e6e6e6e"), std::string::npos);
    // Reads as name length 1, the letter e (0x65), type code 13 and a 64-bit count of zero: an
    // empty array still writes its count.
    EXPECT_NE(hex(bytes).find("0001650000000d0000000000000000"), std::string::npos);
    UT_Options read;
    ASSERT_TRUE(load(read, bytes));
    // The value is stored as the 32 bits ffffffff, so this checks that the read extends the sign
    // instead of giving 4294967295.
    EXPECT_EQ(read.getEntry("m")->getInt64(), -1);
    EXPECT_EQ(read.getType("e"), UT_OPTION_INTARRAY);
    EXPECT_EQ(read.getEntry("e")->getInt64Array().size(), 0);
    EXPECT_TRUE(read.hasEntry(longName.c_str()));
}

TEST(UT_OptionsBinary, DictEntriesFailTheSaveAndTheLoad)
{
    UT_Options inner;
    inner.setInt64("x", 1);
    UT_Options opts;
    opts.setInt64("a", 1).setDict("b", UT_OptionsHolder(inner)).setInt64("c", 3);
    testing::internal::CaptureStderr();
    // Starts as true so that the later check proves the save reported the failure.
    bool ok = true;
    const std::string bytes = saved(opts, true, &ok);
    // The number in parentheses is the zero-based position of the entry: in sorted order a is 0
    // and the dictionary b is 1.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mem(1): Unknown data type on save\n");
    EXPECT_FALSE(ok);

    UT_Options back;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(back, bytes));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mem(1): Unknown data type on load\nmem(1): Unexpected end of file\n");
    // Entry a was complete before the unknown type was met, and a failed load keeps what it has
    // read so far.
    EXPECT_EQ(back.entryCount(), 1);
}

TEST(UT_OptionsBinary, RefusedTypeCodesAndTruncation)
{
    // One int entry "a" = 5, then an entry "b" with the given code and an int32 value.
    const auto stream = [](int32_t code) {
        // The length of 18 is given because the literal holds NUL bytes that would otherwise end
        // it: 4 for the count, 11 for the whole entry "a", and 3 for the length and name of "b".
        std::string s("\0\0\0\2\0\1a\0\0\0\0\0\0\0\5\0\1b", 18);
        // Appends the code most significant byte first, so 17 becomes 00 00 00 11. The unsigned
        // cast keeps the sign of a negative code out of the shift.
        for (int shift = 24; shift >= 0; shift -= 8)
            s += char(uint32_t(code) >> shift);
        return s + std::string("\0\0\0\1", 4);
    };
    for (int32_t code : {17, 18, 19, -1, -2, INT32_MIN, INT32_MAX})
    {
        UT_Options opts;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(opts, stream(code))) << code;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "mem(1): Unknown data type on load\nmem(1): Unexpected end of file\n")
            << code;
        EXPECT_EQ(opts.entryCount(), 1);
    }
    UT_Options good;
    ASSERT_TRUE(load(good, stream(0)));
    // The same stream with code 0 loads, so the refusals above come from the code alone and not
    // from a badly built stream.
    EXPECT_EQ(good.getEntry("b")->getInt64(), 1);

    // Cut inside the third entry's value: two entries stay.
    UT_Options three;
    three.setInt64("a", 1).setInt64("b", 2).setVector3("c", 1, 2, 3);
    const std::string full = saved(three);
    // The vector's value is three float32 numbers, 12 bytes. One cut removes only its last byte
    // and the other the whole value; both must drop the entry entirely.
    for (size_t cut : {full.size() - 1, full.size() - 12})
    {
        CountingOptions back;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(back, full.substr(0, cut)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "mem(2): Unexpected end of file\n");
        EXPECT_EQ(back.entryCount(), 2);
        // The closing null-name notification is sent once even when the load fails, since entries
        // have already changed.
        EXPECT_EQ(back.unnamed, 1);
    }
    // An array count beyond the stream, and a negative one, fail without reserving for it.
    for (const char* count : {"\x7f\xff\xff\xff\xff\xff\xff\xff", "\xff\xff\xff\xff\xff\xff\xff\xff"})
    {
        // One entry named "a" with type code 14, the float array; these 11 bytes stop just before
        // the 64-bit element count.
        std::string s("\0\0\0\1\0\1a\0\0\0\x0e", 11);
        // Eight zero bytes follow the count, room for one element at most, while the counts claim
        // INT64_MAX and -1.
        s += std::string(count, 8) + std::string(8, '\0');
        UT_Options opts;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(opts, s));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "mem(0): Unexpected end of file\n");
    }
    UT_Options none;
    // Two bytes cannot hold even the entry count.
    EXPECT_FALSE(load(none, std::string("\0\0", 2)));
}

TEST(UT_OptionsBinary, TextStreamsReadValuesAsWords)
{
    // Count and values are words; names and type codes stay binary, right after the word
    // before them.
    std::string s = "2";
    // The value word -12 is followed directly by the zero byte that begins the next name's length,
    // with no white space between them.
    s += std::string("\0\1i\0\0\0\0", 7) + " -12";
    s += std::string("\0\1v\0\0\0\5", 7) + " 1 2.5 3";
    UT_Options opts;
    ASSERT_TRUE(load(opts, s, false));
    EXPECT_EQ(opts.getEntry("i")->getInt64(), -12);
    EXPECT_EQ(opts.getEntry("v")->getVector3().y(), 2.5);
}

TEST(UT_OptionsBinary, FilesAndFailedStreams)
{
    TestFolder folder;
    const std::string path = folder.path("opts.bin");
    const UT_Options source = everyType();
    {
        // The inner scope closes the stream, and so flushes it, before the file is loaded below.
        std::ofstream os(path, std::ios::binary);
        ASSERT_TRUE(source.saveBinary(path.c_str(), os));
    }
    UT_Options back;
    EXPECT_TRUE(back.loadBinaryFile(path.c_str()));
    EXPECT_EQ(back.entryCount(), 17);
    EXPECT_FALSE(back.loadBinaryFile(folder.path("missing").c_str()));
    // A file that cannot be opened still empties the dictionary: the 17 entries of the previous
    // load are gone.
    EXPECT_EQ(back.entryCount(), 0);

    // The parent directories do not exist, so the stream is already in a failed state when it
    // reaches the save. The message then carries -1, as no entry was reached.
    std::ofstream bad(folder.path("no/such/dir"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(source.saveBinary("out", bad));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "out(-1): Error opening file for save\n");
}

TEST(UT_OptionsBinary, FileEntryPoints)
{
    TestFolder folder;
    UT_Options opts;
    opts.setInt64("b", 2).setInt64("a", 1).setString("c", "three");
    const std::string path = folder.path("sorted.bin");
    ASSERT_TRUE(opts.saveSorted(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, saved(opts, true));

    // A second save truncates; the slot-order form reads back to the same dictionary.
    UT_Options small;
    small.setBool("x", true);
    // The path still holds the three entries saved above, so this write has to replace longer
    // content.
    ASSERT_TRUE(small.save(path.c_str()));
    UT_Options back;
    ASSERT_TRUE(back.loadBinaryFile(path.c_str()));
    EXPECT_EQ(back.entryCount(), 1);
    EXPECT_TRUE(back.getEntry("x")->getBool());

    std::ostringstream os;
    EXPECT_TRUE(opts.save("s", os));
    // The short save() overload for streams writes the unsorted form, byte for byte what
    // saveBinary gives.
    EXPECT_EQ(os.str(), saved(opts, false));

    testing::internal::CaptureStderr();
    const std::string missing = folder.path("no/dir/file");
    EXPECT_FALSE(opts.save(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              missing + "(-1): Error opening file for save\n");
    // The full device takes the bytes into its buffer and refuses them at close.
    EXPECT_FALSE(opts.saveSorted("/dev/full"));
}

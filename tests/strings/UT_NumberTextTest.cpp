// Tests of numbers as text: the decimal writer, the mutable string's numeric tests and
// conversions, the number at the end of a name, and byte counts and durations.

#include <UT/UT_MutableString.h>
#include <UT/UT_NumberText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

// Every buffer starts full of 'x', so a text compares equal only if the writer puts its own NUL
// right after the last digit.
TEST(UT_NumberText, WriteDecimal)
{
    struct Case
    {
        int64_t value;
        const char* expected;
    };
    // The two limits matter most. The magnitude of the smallest int64_t does not fit in an
    // int64_t, so a writer that simply negated the value would fail there.
    const Case signedCases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1234567890123, "1234567890123"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : signedCases)
    {
        // The longest signed text, "-9223372036854775808", takes 20 characters and a NUL, which
        // leaves one spare byte here.
        char out[22];
        std::memset(out, 'x', sizeof(out));
        int32_t n = UTwriteDecimal(out, c.value);
        EXPECT_STREQ(out, c.expected);
        // The returned count leaves out the NUL: 20 for the smallest value, 1 for "0".
        EXPECT_EQ(n, int32_t(std::strlen(c.expected)));
    }

    // Exactly the 20 digits of the largest uint64_t and their NUL, with no byte to spare.
    char out[21];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(UTwriteDecimal(out, std::numeric_limits<uint64_t>::max()), 20);
    EXPECT_STREQ(out, "18446744073709551615");
    // The buffer still holds the 20 digits from before, so "0" comes out right only if a NUL is
    // written over the second one.
    EXPECT_EQ(UTwriteDecimal(out, uint64_t(0)), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(UTwriteDecimal(out, 42ull), 2);
    EXPECT_STREQ(out, "42");
}

// Keeps the failure messages readable for table rows whose text is null.
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

TEST(UT_NumberText, UnsignedSetterAndNumericTests)
{
    UT_MutableString s;
    s.setFromUInt(std::numeric_limits<uint64_t>::max());
    EXPECT_STREQ(s.c_str(), "18446744073709551615");
    EXPECT_FALSE(s.isBorrowed());

    // The conversion reads the longest leading number and ignores what follows: "1.5e3x" gives
    // 1500. Leading blanks are skipped, and a text with no number, or a null one, gives 0.
    EXPECT_EQ(UT_MutableString("1.5e3x").toDouble(), 1500.0);
    EXPECT_EQ(UT_MutableString("  -0.25").toDouble(), -0.25);
    EXPECT_EQ(UT_MutableString("abc").toDouble(), 0.0);
    EXPECT_EQ(UT_MutableString().toDouble(), 0.0);

    struct Case
    {
        const char* text;
        bool allowSpace;
        bool expected;
    };
    // Signs are matched loosely: "+" alone and "+-3" both count as integers. With allowSpace,
    // blanks may surround the digits but not split them, and blanks alone pass, while an empty or
    // null text fails in either mode.
    const Case cases[] = {
        {"007", false, true},   {"+", false, true},    {"+-3", false, true},
        {"1.0", false, false},  {"", false, false},    {" 1", false, false},
        {"1 ", false, false},   {"  ", true, true},    {" -4 ", true, true},
        {"1 2", true, false},   {"", true, false},     {"12a", true, false},
        {nullptr, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UT_MutableString(c.text).isInteger(c.allowSpace), c.expected)
            << orNull(c.text) << " " << c.allowSpace;
}

// The result points into the string's own buffer, at the first digit of the run that ends the
// text. It is therefore compared with buffer() plus an offset, not with a copied text.
TEST(UT_NumberText, TrailingDigits)
{
    UT_MutableString letters("abc");
    EXPECT_EQ(letters.trailingDigits(), letters.buffer() + 3); // its NUL
    UT_MutableString digits("123");
    EXPECT_EQ(digits.trailingDigits(), digits.buffer());
    UT_MutableString mixed("a1b22");
    // Only the last run counts: in "a1b22" it starts at index 3, and the 1 at index 1 is passed
    // over.
    EXPECT_EQ(mixed.trailingDigits(), mixed.buffer() + 3);
    // An empty text gives null, not a pointer to its NUL as "abc" does, so callers must check
    // before they dereference.
    EXPECT_EQ(UT_MutableString("").trailingDigits(), nullptr);
    EXPECT_EQ(UT_MutableString().trailingDigits(), nullptr);

    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{"frame0042", "frame"}, {"123", ""}, {"abc", "abc"}, {"a1b", "a1b"},
                          {nullptr, ""}};
    for (const Case& c : cases)
    {
        // The destination already holds a text, so a source that yields nothing, such as "123" or
        // null, must clear it rather than leave "old" behind.
        UT_MutableString out("old", true);
        EXPECT_STREQ(UT_MutableString(c.text).copyWithoutTrailingDigits(out), c.expected);
        EXPECT_FALSE(out.isBorrowed());
    }
    // Source and destination are the same object here, so the cut must work without first clearing
    // the text it reads from.
    UT_MutableString self("take12", true);
    EXPECT_STREQ(self.copyWithoutTrailingDigits(self), "take");
}

TEST(UT_NumberText, IncrementTrailingNumber)
{
    struct Case
    {
        const char* text;
        bool keepWidth;
        const char* expected;
    };
    // With keepWidth the leading zeros absorb the growth: "name009" becomes "name010", otherwise
    // "name10". The width is a minimum, so "name99" still grows to "name100". A name without a
    // number counts as the first of its kind and gets a 2. The minus in "a-9" belongs to the name,
    // so the number goes up to 10 and not to -8.
    const Case cases[] = {
        {"name1", false, "name2"},
        {"name9", false, "name10"},
        {"name009", true, "name010"},
        {"name009", false, "name10"},
        {"name99", true, "name100"},
        {"x0099", true, "x0100"},
        {"x0099", false, "x100"},
        {"v19", false, "v20"},
        {"a0", false, "a1"},
        {"0", true, "1"},
        {"09", true, "10"},
        {"a-9", false, "a-10"},
        {"name", false, "name2"},
        {"", false, "2"},
        {nullptr, true, "2"},
        // Runs of any length carry over in their digits: no int32 overflow.
        {"frame2147483647", false, "frame2147483648"},
        {"n99999999999999999999", true, "n100000000000000000000"},
        {"n00000000000000000000009", true, "n00000000000000000000010"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        s.incrementTrailingNumber(c.keepWidth);
        EXPECT_STREQ(s.c_str(), c.expected) << orNull(c.text) << " " << c.keepWidth;
        EXPECT_FALSE(s.isBorrowed());
    }
}

TEST(UT_NumberText, SplitAtLastNumber)
{
    struct Case
    {
        const char* text;
        bool allowMinus, allowPoint;
        bool found;
        const char *prefix, *number, *suffix;
    };
    // In each row prefix, number and suffix joined together give the text again. If no number is
    // found, the whole text goes to the prefix and the other two become empty. allowMinus and
    // allowPoint only decide whether a '-' or '.' just before the digits moves from the prefix to
    // the number.
    const Case cases[] = {
        {"/shots/frame0042.exr", false, false, true, "/shots/frame", "0042", ".exr"},
        {"take12", false, false, true, "take", "12", ""},
        {"shots/file.0012.tif", false, false, true, "shots/file.", "0012", ".tif"},
        {"shots/file.0012.tif", false, true, true, "shots/file", ".0012", ".tif"},
        {"img.mp4", false, false, false, "img.mp4", "", ""}, // an extension's digits not taken
        {"a-5.txt", true, false, true, "a", "-5", ".txt"},
        {"a-5.txt", false, false, true, "a-", "5", ".txt"},
        {"v1.2/abc", false, false, false, "v1.2/abc", "", ""}, // digits outside the file name
        {"12/-3", true, false, true, "12/", "-3", ""},        // not past the file name's start
        {".5profile", false, false, true, ".", "5", "profile"},
        {"name", false, false, false, "name", "", ""},
        {"123", false, false, true, "", "123", ""},
        {"", false, false, false, "", "", ""},
    };
    for (const Case& c : cases)
    {
        // Each output starts with a letter of its own, so one that the call failed to set would
        // show up in the comparisons.
        UT_MutableString prefix("p"), number("n"), suffix("s");
        EXPECT_EQ(UT_MutableString(c.text).splitAtLastNumber(prefix, number, suffix, c.allowMinus,
                                                             c.allowPoint),
                  c.found)
            << c.text;
        EXPECT_STREQ(prefix.c_str(), c.prefix) << c.text;
        EXPECT_STREQ(number.c_str(), c.number) << c.text;
        EXPECT_STREQ(suffix.c_str(), c.suffix) << c.text;
        EXPECT_FALSE(prefix.isBorrowed() || number.isBorrowed() || suffix.isBorrowed());
    }
    // A null text leaves the outputs alone; an output may be the string itself.
    UT_MutableString prefix("p"), number("n"), suffix("s");
    EXPECT_FALSE(UT_MutableString().splitAtLastNumber(prefix, number, suffix, false, false));
    // An empty text differs from a null one: it also returns false, but it does overwrite the
    // prefix, as the last row of the table shows.
    EXPECT_STREQ(prefix.c_str(), "p");
    UT_MutableString self("cut7.png", true);
    // The prefix is written over the text being split, yet number and suffix must still come from
    // the original "cut7.png".
    EXPECT_TRUE(self.splitAtLastNumber(self, number, suffix, false, false));
    EXPECT_STREQ(self.c_str(), "cut");
    EXPECT_STREQ(number.c_str(), "7");
    EXPECT_STREQ(suffix.c_str(), ".png");
}

TEST(UT_NumberText, SetFromSize)
{
    struct Case
    {
        int64_t bytes;
        int32_t precision;
        const char* expected;
    };
    // The unit is picked from the exact count before rounding. One byte short of 1 PB therefore
    // stays in TB and rounds up to "1024.00 TB". Below 1024 the count is printed whole and the
    // precision has no effect: 1 with precision 5 is "1 byte".
    const Case cases[] = {
        {0, 2, "0 bytes"},
        {1, 5, "1 byte"},
        {2, 3, "2 bytes"},
        {1023, 2, "1023 bytes"},
        {1024, 0, "1 KB"},
        {1536, 1, "1.5 KB"},
        {1536, 9, "1.50000 KB"}, // at most 5 decimals
        {1536, -3, "2 KB"},      // none below 0; ties round to even
        {2560, 0, "2 KB"},
        {1048576, 2, "1.00 MB"},
        {int64_t(1) << 40, 3, "1.000 TB"},
        {(int64_t(1) << 50) - 1, 2, "1024.00 TB"},
        {int64_t(1) << 50, 0, "1 PB"},
        {std::numeric_limits<int64_t>::max(), 2, "8.00 EB"},
        // Negative counts: the sign and the text of the magnitude.
        {-1, 0, "-1 byte"},
        {-2048, 1, "-2.0 KB"},
        {-1536, 2, "-1.50 KB"},
        {std::numeric_limits<int64_t>::min(), 1, "-8.0 EB"},
    };
    for (const Case& c : cases)
    {
        // The earlier text must be replaced, not appended to.
        UT_MutableString s("old");
        s.setFromSize(c.bytes, c.precision);
        EXPECT_STREQ(s.c_str(), c.expected) << c.bytes << " " << c.precision;
        EXPECT_FALSE(s.isBorrowed());
    }
}

TEST(UT_NumberText, SetFromDurationAndMilliseconds)
{
    struct Case
    {
        double milliseconds;
        const char* expected;
    };
    // The largest nonzero unit leads without padding, and every smaller unit follows with two
    // digits, even if zero. 90061001 ms is 86400000 + 3600000 + 60000 + 1001, hence "1d 01h 01m
    // 01.001s". Exactly 0 prints as a number, while 0.25, negative values and NaN share the "<
    // 0.001s" text.
    const Case durations[] = {
        {500, "0.500s"},
        {65000, "1m 05.000s"},
        {3723000, "1h 02m 03.000s"},
        {90061001, "1d 01h 01m 01.001s"},
        {86400000, "1d 00h 00m 00.000s"},
        {59999, "59.999s"},
        {600000, "10m 00.000s"},
        {36000000, "10h 00m 00.000s"},
        {1, "0.001s"},
        {0, "0.000s"},
        {0.25, "< 0.001s"},
        {-5, "< 0.001s"},
        {-1e9, "< 0.001s"},
        {std::nan(""), "< 0.001s"},
        // Seconds that the three decimals round up: padded as written, carried as a minute.
        {69999.9, "1m 10.000s"},
        {119999.9, "2m 00.000s"},
        {3599999.9, "1h 00m 00.000s"},
        {86399999.9, "1d 00h 00m 00.000s"},
        {59999.9, "1m 00.000s"},
    };
    for (const Case& c : durations)
    {
        UT_MutableString s;
        s.setFromDuration(c.milliseconds);
        EXPECT_STREQ(s.c_str(), c.expected) << c.milliseconds;
    }
    // Out of any sensible range, still a text and no undefined conversion.
    for (double huge : {1e300, std::numeric_limits<double>::infinity()})
    {
        UT_MutableString s;
        s.setFromDuration(huge);
        // Only the closing unit is checked, since the digits for such values are left open.
        EXPECT_EQ(s.c_str()[s.length() - 1], 's');
    }

    // Milliseconds have no larger unit to carry into, so 1e6 stays "1000000.000ms". The lower
    // limit works as for durations: 0.001 prints as a number and 0.0005 does not.
    const Case milliseconds[] = {
        {0.0005, "< 0.001ms"}, {12.3456, "12.346ms"}, {0, "0.000ms"},   {0.001, "0.001ms"},
        {-1, "< 0.001ms"},     {1e6, "1000000.000ms"}, {std::nan(""), "< 0.001ms"},
    };
    for (const Case& c : milliseconds)
    {
        UT_MutableString s;
        s.setFromMilliseconds(c.milliseconds);
        EXPECT_STREQ(s.c_str(), c.expected) << c.milliseconds;
    }
}

} // namespace

/*
 * Checks the formatting of times and the writing and parsing of durations. Most times come from
 * makeTime, which works in UTC, so their texts do not depend on the machine's zone; the checks of
 * local time and zone names set TZ through ZoneScope. One test compares the library's output with
 * that of a generated Python script, and the others use expected texts. Formats go through stream,
 * text buffer and character array forms, with the conversion count checked along the way.
 */
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TimeFormat.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/// A broken-down time with its weekday and day of the year filled in (timegm normalises).
tm makeTime(int year, int month, int day, int hour, int minute, int second)
{
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm and gmtime_r both work in UTC, so the round trip keeps the hour whatever TZ says;
    // mktime would apply the local zone.
    const time_t seconds = timegm(&t);
    gmtime_r(&seconds, &t);
    return t;
}

std::string formatted(const char* format, const tm& t, int32_t* count = nullptr)
{
    std::ostringstream os;
    UTformatTime(os, format, t, count);
    return os.str();
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return out;
}

/// Sets TZ for the test and puts it back.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            myOld = old, myHad = true;
        // Setting TZ is not enough: localtime_r need not look at it again, so tzset follows here
        // and after the restore.
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (myHad)
            setenv("TZ", myOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string myOld;
    bool myHad = false;
};
} // namespace

TEST(UT_TimeFormat, LettersAgreeWithStrftime)
{
    // Every letter of the table that the C library's strftime (through python, in the C
    // locale) writes the same way; j has two digits at least here, and Z is checked apart.
    const std::vector<tm> times = {makeTime(2026, 3, 5, 9, 7, 3), makeTime(2026, 1, 5, 0, 30, 0),
                                   makeTime(2025, 12, 31, 12, 30, 59), makeTime(1999, 7, 4, 23, 59, 59),
                                   makeTime(2000, 2, 29, 13, 0, 0), makeTime(2024, 6, 2, 11, 5, 9)};
    const char* const letters = "aAbhBcCdDeHIlmMnprRStTuwxXyY%";
    std::string script = "import time\nfor t in [";
    // Python's fields differ from those of tm: full year, month and day of the year from 1,
    // weekday from Monday. Sunday is 0 in tm and becomes (0 + 6) % 7 = 6.
    for (const tm& t : times)
        script += "(" + std::to_string(t.tm_year + 1900) + "," + std::to_string(t.tm_mon + 1) + "," +
                  std::to_string(t.tm_mday) + "," + std::to_string(t.tm_hour) + "," + std::to_string(t.tm_min) +
                  "," + std::to_string(t.tm_sec) + "," + std::to_string((t.tm_wday + 6) % 7) + "," +
                  std::to_string(t.tm_yday + 1) + ",0),";
    script += "]:\n    for c in '";
    script += letters;
    script += "':\n        print(time.strftime('<%' + c + '>', time.struct_time(t)).replace('\\n', '\\\\n')"
              ".replace('\\t', '\\\\t'))\n";
    const oracle::Result r = oracle::runPython(script);
    ASSERT_TRUE(r.exited(0)) << script;

    std::string ours;
    for (const tm& t : times)
        for (const char* c = letters; *c; ++c)
        {
            // The brackets make padding blanks visible. Both sides run through the letters within
            // each time and end each result with a newline, so the texts can be compared whole.
            const std::string format = std::string("<%") + *c + ">";
            int32_t count = 0;
            ours += escaped(formatted(format.c_str(), t, &count)) + "\n";
            EXPECT_EQ(count, 1) << format;
        }
    EXPECT_EQ(ours, r.output);
}

TEST(UT_TimeFormat, FormatsAndCounts)
{
    const tm march = makeTime(2026, 3, 5, 9, 7, 3);
    struct Case
    {
        const char* format;
        tm time;
        const char* text;
        int32_t count;
    };
    // The day of the year has at least two digits: 3 March is 31 + 28 + 3 = "62", and 5 January is
    // "05". Letters outside the table are copied with their percent sign and not counted, while
    // "%%" counts as a conversion. The byte after the percent sign in the UTF-8 case is negative
    // where char is signed.
    const Case cases[] = {
        {"%Y-%m-%d %T: ", march, "2026-03-05 09:07:03: ", 4},
        {"%Y_%m_%e", march, "2026_03_ 5", 3},
        {"%j", makeTime(2026, 1, 5, 0, 0, 0), "05", 1},
        {"%j", makeTime(2026, 3, 3, 0, 0, 0), "62", 1},
        {"%j", makeTime(2026, 12, 31, 0, 0, 0), "365", 1},
        {"%I %p", makeTime(2026, 3, 5, 0, 30, 0), "12 AM", 2},
        {"%I %p", makeTime(2026, 3, 5, 12, 30, 0), "12 PM", 2},
        {"%l|%u|%w", makeTime(2026, 3, 8, 7, 0, 0), " 7|7|0", 3},
        {"%C %y", makeTime(1999, 1, 1, 0, 0, 0), "19 99", 2},
        {"%Q", march, "%Q", 0},
        {"%F %E %k %s", march, "%F %E %k %s", 0},
        {"abc%", march, "abc%", 0},
        {"%%d", march, "%d", 1},
        {"\xc3\xa9%\xc3", march, "\xc3\xa9%\xc3", 0},
        {"", march, "", 0},
    };
    for (const Case& c : cases)
    {
        int32_t count = 10;
        EXPECT_EQ(formatted(c.format, c.time, &count), c.text) << c.format;
        EXPECT_EQ(count, 10 + c.count) << c.format << ": the counter is added to";
        UT_TextBuffer buffer;
        // Unlike the stream form's counter, formatTime starts afresh: it replaces the old text and
        // returns this call's count alone.
        buffer.append("old", 3);
        EXPECT_EQ(buffer.formatTime(c.format, c.time), c.count);
        EXPECT_STREQ(buffer.c_str(), c.text);
    }
    EXPECT_EQ(formatted(nullptr, march), "");
}

TEST(UT_TimeFormat, CharacterArraysAndLocalTime)
{
    const tm march = makeTime(2026, 3, 5, 9, 7, 3);
    char buf[16];
    // Five bytes hold "2026" and the closing NUL. The result is still 2, because it counts the
    // conversions of the whole format, not those that fitted.
    EXPECT_EQ(UTformatTime(buf, 5, "%Y-%m", march), 2);
    EXPECT_STREQ(buf, "2026");
    EXPECT_EQ(UTformatTime(buf, sizeof(buf), "%Y-%m", march), 2);
    EXPECT_STREQ(buf, "2026-03");
    buf[0] = 'x';
    EXPECT_EQ(UTformatTime(buf, 0, "%Y", march), 1);
    EXPECT_EQ(buf[0], 'x') << "no room: nothing is written";

    // The seconds forms take local time, and %Z names the zone by the daylight-saving flag.
    ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
    const time_t winter = 1767225600; // 2026-01-01 00:00:00 UTC
    const time_t summer = 1782864000; // 2026-07-01 00:00:00 UTC
    // EST is five hours behind UTC, so winter is 19:00 on 31 December 2025; EDT is four behind, so
    // summer is 20:00 on 30 June.
    EXPECT_EQ(UTformatTime(buf, sizeof(buf), "%F%T %Z", winter), 2);
    EXPECT_STREQ(buf, "%F19:00:00 EST");
    UT_TextBuffer buffer;
    EXPECT_EQ(buffer.formatTime("%d %H %Z", summer), 3);
    EXPECT_STREQ(buffer.c_str(), "30 20 EDT");
    std::ostringstream os;
    UTformatTime(os, "%Y", winter, nullptr);
    EXPECT_EQ(os.str(), "2025");
    tm t = march;
    t.tm_isdst = 1;
    EXPECT_EQ(formatted("%Z", t), "EDT");
    t.tm_isdst = 0;
    EXPECT_EQ(formatted("%Z", t), "EST");
}

TEST(UT_TimeFormat, Durations)
{
    struct Case
    {
        double seconds;
        bool hours, minutes, fraction;
        const char* text;
    };
    // Rounding to hundredths carries into the larger fields: 59.996 becomes 60.00 and prints as
    // "1:00", while 0.004 becomes 0 and loses its fraction. Hours and minutes appear when needed
    // or when their flag asks for them, and hours are not grouped into days.
    const Case cases[] = {
        {3723.5, false, false, false, "1:02:03.50"},
        {65, false, true, false, "1:05"},
        {65, true, false, false, "0:01:05"},
        {65, false, false, false, "1:05"},
        {5, false, false, false, "5"},
        {5, false, false, true, "5.00"},
        {0.25, false, false, false, "0.25"},
        {-1.234, false, false, false, "-1.23"},
        {0.004, false, false, false, "0"},
        {59.996, false, false, false, "1:00"},
        {3600 * 1000 + 0.5, false, false, false, "1000:00:00.50"},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer buffer;
        buffer.append("x=", 2);
        buffer.appendDuration(c.seconds, c.hours, c.minutes, c.fraction);
        EXPECT_EQ(std::string(buffer.c_str()), std::string("x=") + c.text) << c.seconds;
        buffer.formatDuration(c.seconds, c.hours, c.minutes, c.fraction);
        EXPECT_STREQ(buffer.c_str(), c.text) << c.seconds;
    }
    UT_TextBuffer buffer;
    // Casting a value this large to an integer type is undefined in C++, as it is for the NaN
    // below.
    buffer.formatDuration(1e300, false, false, false);
    EXPECT_FALSE(buffer.isEmpty()) << "no overflow on huge values";
    buffer.formatDuration(std::nan(""), false, false, false);
    EXPECT_STREQ(buffer.c_str(), "0");
}

TEST(UT_TimeFormat, ParsesDurations)
{
    struct Case
    {
        const char* text;
        double seconds;
    };
    // Each colon multiplies what came before by 60: "1:02:03.5" is (1 * 60 + 2) * 60 + 3.5, and a
    // fourth field goes on the same way, not as days. A sign belongs to its own field, so "-1:30"
    // is -60 + 30. Empty and unreadable fields count as 0.
    const Case cases[] = {
        {"1:02:03.5", 3723.5}, {"2:30", 150}, {"45", 45}, {"", 0},          {"1:00:00:00", 216000},
        {"x:30", 30},          {"1::", 3600}, {"-1:30", -30}, {" 2 : 3", 123},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UTparseDuration(c.text), c.seconds) << c.text;
    EXPECT_EQ(UTparseDuration(nullptr), 0);
}

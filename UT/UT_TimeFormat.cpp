#include "UT_TimeFormat.h"

#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace
{
/// Where the formatter writes: texts, and plain integers in the target's own integer form.
class ut_TimeOutput
{
public:
    virtual ~ut_TimeOutput() = default;
    virtual void text(const char* s, size_t n) = 0;
    virtual void number(int value) = 0;

    void text(const char* s) { text(s, std::strlen(s)); }
    void printf(const char* format, int value)
    {
        char digits[24];
        const int n = std::snprintf(digits, sizeof(digits), format, value);
        if (n > 0)
            text(digits, static_cast<size_t>(n));
    }
};

class ut_StreamOutput final : public ut_TimeOutput
{
public:
    explicit ut_StreamOutput(std::ostream& os) : myStream(os) {}
    void text(const char* s, size_t n) override { myStream.write(s, static_cast<std::streamsize>(n)); }
    void number(int value) override { myStream << value; }
    using ut_TimeOutput::text;

private:
    std::ostream& myStream;
};

class ut_BufferOutput final : public ut_TimeOutput
{
public:
    explicit ut_BufferOutput(UT_TextBuffer& buffer) : myBuffer(buffer) {}
    void text(const char* s, size_t n) override { myBuffer.append(s, static_cast<int64_t>(n)); }
    void number(int value) override { printf("%d", value); }
    using ut_TimeOutput::text;

private:
    UT_TextBuffer& myBuffer;
};

class ut_StringOutput final : public ut_TimeOutput
{
public:
    void text(const char* s, size_t n) override { myText.append(s, n); }
    void number(int value) override { printf("%d", value); }
    using ut_TimeOutput::text;

    std::string myText;
};

void utFormat(ut_TimeOutput& out, const char* format, const tm& time, int32_t* counter);

constexpr const char* theShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* theDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                    "Saturday"};
constexpr const char* theShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* theMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

/// names[i], or "?" for a field out of its range.
template <size_t N>
const char* utName(const char* const (&names)[N], int i)
{
    return i >= 0 && static_cast<size_t>(i) < N ? names[i] : "?";
}

int utHour12(const tm& t)
{
    const int hour = t.tm_hour % 12;
    return hour == 0 ? 12 : hour;
}

/// The local time zone's name for the time: the daylight-saving name when the zone has one
/// and the time is in daylight saving.
void utZoneName(ut_TimeOutput& out, const tm& t)
{
    tzset();
    const char* name = daylight && t.tm_isdst > 0 ? tzname[1] : tzname[0];
    if (name)
        out.text(name, strnlen(name, 200));
}

using ut_Conversion = void (*)(ut_TimeOutput&, const tm&);

constexpr std::array<ut_Conversion, 128> utConversions()
{
    std::array<ut_Conversion, 128> table{};
    table['a'] = [](ut_TimeOutput& out, const tm& t) { out.text(utName(theShortDays, t.tm_wday)); };
    table['A'] = [](ut_TimeOutput& out, const tm& t) { out.text(utName(theDays, t.tm_wday)); };
    table['b'] = [](ut_TimeOutput& out, const tm& t) { out.text(utName(theShortMonths, t.tm_mon)); };
    table['h'] = table['b'];
    table['B'] = [](ut_TimeOutput& out, const tm& t) { out.text(utName(theMonths, t.tm_mon)); };
    table['c'] = [](ut_TimeOutput& out, const tm& t) { utFormat(out, "%a %b %e %T %Y", t, nullptr); };
    table['C'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", (t.tm_year + 1900) / 100 % 100); };
    table['d'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_mday); };
    table['D'] = [](ut_TimeOutput& out, const tm& t) { utFormat(out, "%m/%d/%y", t, nullptr); };
    table['e'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%2d", t.tm_mday); };
    table['H'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_hour); };
    table['I'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", utHour12(t)); };
    table['j'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_yday + 1); };
    table['l'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%2d", utHour12(t)); };
    table['m'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_mon + 1); };
    table['M'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_min); };
    table['n'] = [](ut_TimeOutput& out, const tm&) { out.text("\n", 1); };
    table['p'] = [](ut_TimeOutput& out, const tm& t) { out.text(t.tm_hour < 12 ? "AM" : "PM", 2); };
    table['r'] = [](ut_TimeOutput& out, const tm& t) { utFormat(out, "%I:%M:%S %p", t, nullptr); };
    table['R'] = [](ut_TimeOutput& out, const tm& t) { utFormat(out, "%H:%M", t, nullptr); };
    table['S'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", t.tm_sec); };
    table['t'] = [](ut_TimeOutput& out, const tm&) { out.text("\t", 1); };
    table['T'] = [](ut_TimeOutput& out, const tm& t) { utFormat(out, "%H:%M:%S", t, nullptr); };
    table['X'] = table['T'];
    table['u'] = [](ut_TimeOutput& out, const tm& t) { out.number(t.tm_wday == 0 ? 7 : t.tm_wday); };
    table['w'] = [](ut_TimeOutput& out, const tm& t) { out.number(t.tm_wday); };
    table['x'] = table['D'];
    table['y'] = [](ut_TimeOutput& out, const tm& t) { out.printf("%02d", (t.tm_year + 1900) % 100); };
    table['Y'] = [](ut_TimeOutput& out, const tm& t) { out.number(t.tm_year + 1900); };
    table['Z'] = utZoneName;
    table['%'] = [](ut_TimeOutput& out, const tm&) { out.text("%", 1); };
    return table;
}

constexpr std::array<ut_Conversion, 128> theConversions = utConversions();

void utFormat(ut_TimeOutput& out, const char* format, const tm& time, int32_t* counter)
{
    if (!format)
        return;
    int32_t conversions = 0;
    for (const char* at = format; *at;)
    {
        if (*at != '%')
        {
            const char* next = std::strchr(at, '%');
            const size_t n = next ? static_cast<size_t>(next - at) : std::strlen(at);
            out.text(at, n);
            at += n;
            continue;
        }
        const unsigned char letter = static_cast<unsigned char>(at[1]);
        if (letter < theConversions.size() && theConversions[letter])
        {
            theConversions[letter](out, time);
            ++conversions;
            at += 2;
            continue;
        }
        // No conversion: the '%' stands, and the character after it is ordinary text.
        out.text("%", 1);
        ++at;
    }
    if (counter)
        *counter += conversions;
}

tm utLocalTime(time_t time)
{
    tm local{};
    if (!localtime_r(&time, &local))
        local = tm{};
    return local;
}

int32_t utCopyOut(char* buf, int32_t size, const char* format, const tm& time)
{
    ut_StringOutput out;
    int32_t conversions = 0;
    utFormat(out, format, time, &conversions);
    if (buf && size > 0)
    {
        const size_t n = std::min(out.myText.size(), static_cast<size_t>(size - 1));
        std::memcpy(buf, out.myText.data(), n);
        buf[n] = '\0';
    }
    return conversions;
}

/// x as an int64, saturated at the type's range (NaN gives 0).
int64_t utSaturate(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9.2e18)
        return INT64_MAX;
    if (x <= -9.2e18)
        return -INT64_MAX;
    return static_cast<int64_t>(x);
}
} // namespace

std::ostream& UTformatTime(std::ostream& os, const char* format, const tm& time, int32_t* counter)
{
    ut_StreamOutput out(os);
    utFormat(out, format, time, counter);
    return os;
}

std::ostream& UTformatTime(std::ostream& os, const char* format, time_t time, int32_t* counter)
{
    return UTformatTime(os, format, utLocalTime(time), counter);
}

int32_t UTformatTime(char* buf, int32_t size, const char* format, const tm& time)
{
    return utCopyOut(buf, size, format, time);
}

int32_t UTformatTime(char* buf, int32_t size, const char* format, time_t time)
{
    return utCopyOut(buf, size, format, utLocalTime(time));
}

double UTparseDuration(const char* text)
{
    double accumulated = 0;
    std::string field;
    auto fieldValue = [&field] {
        double value = 0;
        const char* end = nullptr;
        UTparseFloat(field.c_str(), &end, &value, 0);
        return value;
    };
    for (const char* at = text ? text : ""; *at; ++at)
    {
        if (*at != ':')
        {
            field += *at;
            continue;
        }
        accumulated = accumulated * 60 + fieldValue();
        field.clear();
    }
    return accumulated * 60 + fieldValue();
}

// --- UT_TextBuffer ------------------------------------------------------------------------------

int32_t UT_TextBuffer::formatTime(const char* format, const tm& time)
{
    if (isLocked())
        return 0;
    clear();
    ut_BufferOutput out(*this);
    int32_t conversions = 0;
    utFormat(out, format, time, &conversions);
    return conversions;
}

int32_t UT_TextBuffer::formatTime(const char* format, time_t time)
{
    return formatTime(format, utLocalTime(time));
}

void UT_TextBuffer::appendDuration(double seconds, bool forceHours, bool forceMinutes, bool forceFraction)
{
    if (isLocked())
        return;
    int64_t hundredths = utSaturate(std::floor(seconds * 100 + 0.5));
    if (hundredths < 0)
    {
        append('-');
        hundredths = -hundredths;
    }
    const int64_t hours = hundredths / 360000;
    const int64_t whole = hundredths / 100 - hours * 3600;
    const int64_t minutes = whole / 60;
    if (forceHours || hours > 0)
        appendPrintf("%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, whole % 60);
    else if (forceMinutes || minutes > 0)
        appendPrintf("%" PRId64 ":%02" PRId64, minutes, whole % 60);
    else
        appendPrintf("%" PRId64, whole);
    if (forceFraction || hundredths % 100 > 0)
        appendPrintf(".%02" PRId64, hundredths % 100);
}

void UT_TextBuffer::formatDuration(double seconds, bool forceHours, bool forceMinutes, bool forceFraction)
{
    if (isLocked())
        return;
    clear();
    appendDuration(seconds, forceHours, forceMinutes, forceFraction);
}

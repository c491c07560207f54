#include "UT_NumberText.h"

#include "UT_CharClass.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_NumberWrite.h"
#include "UT_TempBuffer.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstring>
#include <string>

int32_t UTwriteDecimal(char* out, uint64_t v)
{
    int32_t n = int32_t(UTwriteInteger(out, 20, v, 10, 0, 0));
    out[n] = '\0';
    return n;
}

int32_t UTwriteDecimal(char* out, int64_t v)
{
    int32_t n = int32_t(UTwriteInteger(out, 21, v, 10, 0, 0));
    out[n] = '\0';
    return n;
}

namespace
{
/// Room for any double in the fixed style with up to 5 decimals: 309 integer digits, the sign,
/// the point and the decimals.
constexpr int theFixedRoom = 400;

/// Where the run of decimal digits that ends the length characters of text starts.
int64_t ut_trailingDigitsStart(const char* text, int64_t length)
{
    while (length > 0 && UTisDigit(text[length - 1]))
        --length;
    return length;
}

/// Writes value as "%.*f" does (correctly rounded, ties to even) at out and returns the
/// number of characters; out has theFixedRoom bytes.
int ut_writeFixed(char* out, double value, int decimals)
{
    return static_cast<int>(UTwriteFloat(out, theFixedRoom, value, decimals, UT_FLOAT_FIXED, 0));
}

/// The truncation of v toward zero, saturated to the int64 range; 0 for NaN.
int64_t ut_truncate(double v)
{
    if (v != v)
        return 0;
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

void ut_appendDecimal(UT_TextBuffer& out, int64_t v, bool padToTwo)
{
    if (padToTwo && v < 10)
        out.append('0');
    char digits[24];
    out.append(digits, UTwriteDecimal(digits, v));
}
} // namespace

// --- Setting and reading numbers ----------------------------------------------------------------

void UT_MutableString::setFromUInt(uint64_t v)
{
    char digits[24];
    UTwriteDecimal(digits, v);
    assign(digits);
}

double UT_MutableString::toDouble() const
{
    double value = 0;
    if (myText)
        UTparseFloat(myText, nullptr, &value, 0);
    return value;
}

bool UT_MutableString::isInteger(bool allowSpace) const
{
    return !isEmpty() && UT_TextSpan(myText).looksLikeInteger(allowSpace);
}

// --- Numbers at the end of names ----------------------------------------------------------------

const char* UT_MutableString::trailingDigits() const
{
    if (isEmpty())
        return nullptr;
    const auto length = static_cast<int64_t>(std::strlen(myText));
    return myText + ut_trailingDigitsStart(myText, length);
}

const char* UT_MutableString::copyWithoutTrailingDigits(UT_MutableString& out) const
{
    const int64_t length = this->length();
    const int64_t kept = ut_trailingDigitsStart(c_str(), length);
    // Staged first: out may be this string.
    UT_TempBuffer<char, 256> staged(kept + 1);
    std::memcpy(staged.data(), c_str(), static_cast<size_t>(kept));
    staged[kept] = '\0';
    out.deepAssign(staged.data());
    return out.buffer();
}

void UT_MutableString::incrementTrailingNumber(bool keepWidth)
{
    makeOwnedOrEmpty();
    const auto length = static_cast<int64_t>(std::strlen(myText));
    const int64_t runStart = ut_trailingDigitsStart(myText, length);
    if (runStart == length)
    {
        append('2');
        return;
    }
    char& last = myText[length - 1];
    if (last != '9')
    {
        ++last;
        return;
    }

    // The run's value plus one, counted in its own digits so that no run is too long for it.
    // Like the value, the new number has no leading zeros.
    int64_t first = runStart;
    while (first < length - 1 && myText[first] == '0')
        ++first;
    std::string digits(myText + first, static_cast<size_t>(length - first));
    int64_t i = static_cast<int64_t>(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i)
        digits[i] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[i];

    const int64_t runLength = length - runStart;
    const auto newLength = static_cast<int64_t>(digits.size());
    if (newLength == runLength)
    {
        std::memcpy(myText + runStart, digits.data(), digits.size());
        return;
    }
    // Cut at the run, or with keepWidth into it so far that the new digits fill its width.
    const int64_t cut = keepWidth && newLength < runLength ? length - newLength : runStart;
    myText[cut] = '\0';
    append(digits.data(), newLength);
}

bool UT_MutableString::splitAtLastNumber(UT_MutableString& prefix, UT_MutableString& number,
                                         UT_MutableString& suffix, bool allowMinus,
                                         bool allowPoint) const
{
    if (!myText)
        return false;
    // A copy: any of the outputs may be this string.
    const std::string copy(myText);
    const char* text = copy.c_str();
    const auto length = static_cast<int64_t>(copy.size());
    auto setParts = [&](int64_t begin, int64_t end) {
        prefix.assign(text, static_cast<int32_t>(begin));
        number.assign(text + begin, static_cast<int32_t>(end - begin));
        suffix.assign(text + end, static_cast<int32_t>(length - end));
    };

    const char* slash = std::strrchr(text, '/');
    const int64_t nameStart = slash ? slash - text + 1 : 0;
    // From the extension's '.', so that digits in an extension are not taken.
    const char* dot = std::strrchr(text + nameStart, '.');
    int64_t last = dot && dot - text > nameStart ? dot - text : length - 1;
    while (last >= nameStart && !UTisDigit(text[last]))
        --last;
    if (last < nameStart)
    {
        setParts(length, length);
        return false;
    }
    int64_t begin = last;
    while (begin > nameStart)
    {
        const char c = text[begin - 1];
        if (!UTisDigit(c) && !(allowMinus && c == '-') && !(allowPoint && c == '.'))
            break;
        --begin;
    }
    setParts(begin, last + 1);
    return true;
}

// --- Sizes and durations ------------------------------------------------------------------------

void UT_MutableString::setFromSize(int64_t bytes, int32_t precision)
{
    static const char* const theUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    char text[theFixedRoom + 16];
    int n = 0;
    // A negative count is its magnitude behind a '-'; the most negative one has one too.
    const uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes)
                                         : static_cast<uint64_t>(bytes);
    if (bytes < 0)
        text[n++] = '-';
    if (magnitude == 1)
    {
        std::memcpy(text + n, "1 byte", 7);
        assign(text);
        return;
    }
    // Counts from 2^50 on lose their low 40 bits, which keeps them exact enough in a double.
    double value;
    int unit;
    if (magnitude < (uint64_t(1) << 50))
    {
        value = static_cast<double>(magnitude);
        unit = 0;
    }
    else
    {
        value = static_cast<double>(magnitude >> 40);
        unit = 4;
    }
    while (value >= 1024)
    {
        value *= 1.0 / 1024;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : std::clamp(precision, 0, 5);
    n += ut_writeFixed(text + n, value, decimals);
    text[n++] = ' ';
    std::strcpy(text + n, theUnits[unit]);
    assign(text);
}

void UT_MutableString::setFromDuration(double milliseconds)
{
    // Each step keeps the rest at 0 or more: a quotient that rounds up to the next whole unit
    // would leave a tiny negative rest behind.
    const double s = milliseconds / 1000;
    int64_t days = ut_truncate(s / 86400);
    double rest = std::max(s - static_cast<double>(days) * 86400, 0.0);
    int64_t hours = ut_truncate(rest / 3600);
    rest = std::max(rest - static_cast<double>(hours) * 3600, 0.0);
    int64_t minutes = ut_truncate(rest / 60);
    rest = std::max(rest - static_cast<double>(minutes) * 60, 0.0);

    if (!(milliseconds >= 1 || milliseconds == 0))
    {
        assign("< 0.001s");
        return;
    }
    UT_TextBuffer out;
    char seconds[theFixedRoom];
    int secondsLength = ut_writeFixed(seconds, rest, 3);
    // Seconds that round up to a whole minute carry into the larger units.
    if (secondsLength == 6 && std::memcmp(seconds, "60.000", 6) == 0)
    {
        secondsLength = ut_writeFixed(seconds, 0.0, 3);
        if (++minutes == 60)
        {
            minutes = 0;
            if (++hours == 24)
            {
                hours = 0;
                ++days;
            }
        }
    }
    if (days >= 1)
    {
        ut_appendDecimal(out, days, false);
        out.append("d ", 2);
    }
    if (days >= 1 || hours >= 1)
    {
        ut_appendDecimal(out, hours, days >= 1);
        out.append("h ", 2);
    }
    const bool larger = days >= 1 || hours >= 1;
    if (larger || minutes >= 1)
    {
        ut_appendDecimal(out, minutes, larger);
        out.append("m ", 2);
    }
    // Padded by the seconds as written: 9.9996 is written 10.000.
    if ((larger || minutes >= 1) && secondsLength > 1 && seconds[1] == '.')
        out.append('0');
    out.append(seconds, secondsLength);
    out.append('s');
    assign(out.c_str());
}

void UT_MutableString::setFromMilliseconds(double milliseconds)
{
    if (!(milliseconds >= 0.001 || milliseconds == 0))
    {
        assign("< 0.001ms");
        return;
    }
    char text[theFixedRoom + 4];
    const int n = ut_writeFixed(text, milliseconds, 3);
    std::memcpy(text + n, "ms", 3);
    assign(text);
}

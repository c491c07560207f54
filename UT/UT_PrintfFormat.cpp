#include "UT_PrintfFormat.h"

#include "UT_MutableString.h"
#include "UT_TextSpan.h"

#include <cstring>
#include <iostream>

namespace
{
inline bool ut_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The largest width and precision set. The stream's number output builds a value's digits
/// and its padding on the stack, in blocks as large as these: a width or precision of millions
/// would overflow the stack of the thread that prints the next value.
constexpr int theLargestCount = 4096;

/// The decimal number at p (which moves behind its digits), at most theLargestCount.
int ut_readCount(const char*& p)
{
    int value = 0;
    for (; ut_isDigit(*p); ++p)
        if (value <= theLargestCount)
            value = value * 10 + (*p - '0');
    return value < theLargestCount ? value : theLargestCount;
}

void ut_warnLeadingText(const char* format, const char* end)
{
    std::cerr << "Warning: extra text \"";
    UT_MutableString(UT_TextSpan(format, end)).writeTo(std::cerr);
    std::cerr << "\" before format string \"" << format << "\" ignored.\n\r";
}

void ut_warnTrailingText(const char* trailing, const char* format)
{
    std::cerr << "Warning: extra text \"" << trailing << "\" after format string \"" << format
              << "\" ignored." << std::endl;
}
} // namespace

std::ostream& UTapplyPrintfFormat(std::ostream& os, const char* format)
{
    if (!format || !*format)
        return os;
    const char* p = format;
    if (*p != '%')
    {
        const char* percent = std::strchr(format, '%');
        ut_warnLeadingText(format, percent ? percent : format + std::strlen(format));
        if (!percent)
            return os;
        p = percent;
    }
    ++p;

    using std::ios_base;
    ios_base::fmtflags flags{};
    bool alternate = false;
    char fill = ' ';
    for (;; ++p)
    {
        if (*p == '#')
            alternate = true;
        else if (*p == '+')
            flags |= ios_base::showpos;
        else if (*p == '-')
            flags |= ios_base::left;
        else if (*p == '0')
        {
            flags |= ios_base::internal;
            fill = '0';
        }
        else if (*p != ' ')
            break;
    }
    // With both, a stream would align neither way: printf's '-' wins.
    if (flags & ios_base::left)
    {
        flags &= ~ios_base::internal;
        fill = ' ';
    }
    const int width = ut_isDigit(*p) ? ut_readCount(p) : 0;
    int precision = 6;
    if (*p == '.')
        precision = ut_readCount(++p);

    ios_base::fmtflags alternateFlag = ios_base::showpoint;
    switch (*p)
    {
    case 'd':
        flags |= ios_base::dec;
        alternateFlag = {};
        break;
    case 'o':
        flags |= ios_base::oct;
        alternateFlag = ios_base::showbase;
        break;
    case 'x':
        flags |= ios_base::hex;
        alternateFlag = ios_base::showbase;
        break;
    case 'X':
        flags |= ios_base::hex | ios_base::uppercase;
        alternateFlag = ios_base::showbase;
        break;
    case 'f':
        flags |= ios_base::fixed;
        break;
    case 'e':
        flags |= ios_base::scientific;
        break;
    case 'E':
        flags |= ios_base::scientific | ios_base::uppercase;
        break;
    case 'g':
        break;
    case 'G':
        flags |= ios_base::uppercase;
        break;
    default:
        return os;
    }
    if (alternate)
        flags |= alternateFlag;
    if (*++p)
        ut_warnTrailingText(p, format);

    constexpr ios_base::fmtflags replaced = ios_base::adjustfield | ios_base::basefield |
                                            ios_base::floatfield;
    os.flags((os.flags() & ~replaced) | flags);
    os.width(width);
    os.precision(precision);
    os.fill(fill);
    return os;
}

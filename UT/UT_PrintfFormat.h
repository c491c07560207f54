/// Printf-style formats for output streams.
///
/// Code that prints numbers to a std::ostream can describe the look of the next values with a
/// printf conversion such as "%08.3f" instead of stream manipulators. The format text itself is
/// not written; only the stream's flags, width, precision and fill change:
///
///     UTapplyPrintfFormat(os, "%08.3f") << 3.14159;   // "0003.142"
///     os << UT_PrintfFormat("%#x") << 255;            // "0xff"
///
/// Understood: the flags ' ' (ignored), '#', '+', '-' and '0' in any order and number, a
/// width, a precision (6 when none is given; "." alone is 0) and one of the conversions d, o,
/// x, X, f, e, E, g and G. '-' wins over '0', as in printf. Any other conversion, a length
/// modifier among them, leaves the stream as it was. Widths and precisions above 4096 count as
/// 4096: the stream's number output builds digits and padding of that size on the stack. Text before the '%' or after the
/// conversion is reported on std::cerr and otherwise ignored. uppercase, showbase, showpoint
/// and showpos are only ever added to the stream's flags.
#pragma once

#include <iosfwd>

/// Applies format to os and returns os. A null or empty format does nothing.
std::ostream& UTapplyPrintfFormat(std::ostream& os, const char* format);

/// A specification kept for applying to a stream in a chain; the text is not owned.
class UT_PrintfFormat
{
public:
    explicit UT_PrintfFormat(const char* format) noexcept : myFormat(format) {}

    std::ostream& apply(std::ostream& os) const { return UTapplyPrintfFormat(os, myFormat); }

    const char* format() const noexcept { return myFormat; }

private:
    const char* myFormat;
};

inline std::ostream& operator<<(std::ostream& os, const UT_PrintfFormat& format)
{
    return format.apply(os);
}

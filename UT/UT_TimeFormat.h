/// Times and durations as text, for the error log's console and file lines.
///
/// UTformatTime has the conversion letters of strftime, in the C locale and without the
/// runtime's help, and counts the conversions it made:
///
///     int32_t n = 0;
///     UTformatTime(std::cout, "%Y-%m-%d %T: ", when, &n);   // "2026-03-05 09:07:03: ", n 4
///
/// The letters: a A b h B c C d D e H I j l m M n p r R S t T u w x X y Y Z %. c is
/// "%a %b %e %T %Y", D and x "%m/%d/%y", r "%I:%M:%S %p", R "%H:%M", T and X "%H:%M:%S" (the
/// inner conversions are not counted); j is the day of the year with two digits at least; l
/// the hour 1-12 padded with a space; u and w the weekday 1-7 (Sunday 7) and 0-6 (Sunday 0).
/// A '%' before any other character (or at the end) is written as it stands, so "%F" gives
/// "%F" and "abc%" gives "abc%".
///
/// Durations are hours, minutes, seconds and hundredths, "1:02:03.50", each part shown only
/// when it is not zero or forced (UT_TextBuffer::appendDuration); UTparseDuration reads them
/// back. The text-buffer forms are members of UT_TextBuffer, defined with these.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>

/// Writes the time formatted by format to os and adds the number of conversions to *counter
/// when counter is given. Returns os.
std::ostream& UTformatTime(std::ostream& os, const char* format, const tm& time, int32_t* counter);
/// The same for seconds since 1970, as local time.
std::ostream& UTformatTime(std::ostream& os, const char* format, time_t time, int32_t* counter);

/// Copies at most size - 1 characters of the formatted text into buf and ends it with a NUL
/// (nothing when size < 1); returns the number of conversions.
int32_t UTformatTime(char* buf, int32_t size, const char* format, const tm& time);
/// The same for seconds since 1970, as local time.
int32_t UTformatTime(char* buf, int32_t size, const char* format, time_t time);

/// The seconds of a duration text: fields separated by ':', each worth 60 of the next, read as
/// floating-point numbers (a field that reads as none counts 0). "1:02:03.5" gives 3723.5,
/// "2:30" 150, "" 0.
double UTparseDuration(const char* text);

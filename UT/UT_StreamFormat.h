/// Formatting into output streams: UTformat, and the "{}" writers of arrays and text buffers.
///
/// UTformat fills a "{}" format (see UT_BraceFormatter) with its arguments and writes the text
/// into a std::ostream through the stream's buffer; the stream's width, fill and flags play no
/// part, and a stream that is not good takes nothing:
///
///     UTformat(std::cout, "{} of {} done\n", done, total);
///
/// With the writers below a UT_Array and a UT_TextBuffer are "{}" arguments of their own: an
/// array writes as a bracketed list, "[1, 2, 3]", its elements formatted as "{}" formats them
/// (texts without quotes, value types by their own writers, so that arrays of vectors give
/// "[[1, 2], [3, 4]]"); a text buffer writes its text.
#pragma once

#include "UT_Array.h"
#include "UT_BraceFormatter.h"
#include "UT_FormatArg.h"
#include "UT_OStringStream.h"
#include "UT_TextBuffer.h"

#include <concepts>
#include <cstdint>
#include <iosfwd>

/// Formats format with the arguments into os and returns the number of characters the stream
/// took (0 for a stream that is not good, whose state stays as it was).
template <typename... Args>
uint64_t UTformat(std::ostream& os, const char* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
        return UT_BraceFormatter().formatToStream(os, format, nullptr, 0);
    else
    {
        const UT_FormatArg list[] = {UT_FormatArg(args)...};
        return UT_BraceFormatter().formatToStream(os, format, list, sizeof...(Args));
    }
}

/// The text buffer's text: with a null buffer its length; otherwise the first min(size,
/// length) characters are copied and their count returned.
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_TextBuffer* text);
inline uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_TextBuffer& text)
{
    return UTbraceFormatValue(buffer, size, &text);
}

/// Writes "[" list "]" into (buffer, size) as the bounded output does and returns the count;
/// the array writers' last step.
uint64_t UTbraceFormatList(char* buffer, uint64_t size, const UT_TextBuffer& list);

/// The array as "[a, b, c]" ("[]" when empty), each element written as "{}" writes it. With a
/// null buffer the list is built all the same and its bracketed length returned; with a buffer
/// at most size characters are written and their count returned.
template <typename T>
    requires std::constructible_from<UT_FormatArg, const T&>
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_Array<T>& array)
{
    static constexpr char theSeparator[] = ", ";
    UT_OStringStream list;
    for (int64_t i = 0; i < array.size(); ++i)
    {
        if (i > 0)
            UT_BraceFormatter::writeToStream(list, theSeparator, theSeparator + 2);
        const UT_FormatArg element(array[i]);
        UT_BraceFormatter().formatToStream(list, "{}", &element, 1);
    }
    return UTbraceFormatList(buffer, size, list.str());
}

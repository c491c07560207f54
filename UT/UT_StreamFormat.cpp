/*
 * Writes a text buffer by copying its characters, and a list by formatting it between brackets
 * through that same copy.
 */
#include "UT_StreamFormat.h"

#include <algorithm>

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_TextBuffer* text)
{
    const auto length = static_cast<uint64_t>(text->length());
    if (!buffer)
        return length;
    // Cuts without adding a NUL: "abc" with size 2 copies "ab" and returns 2.
    const uint64_t n = std::min(size, length);
    std::memcpy(buffer, text->c_str(), n);
    return n;
}

uint64_t UTbraceFormatList(char* buffer, uint64_t size, const UT_TextBuffer& list)
{
    const UT_FormatArg text(&list, [](char* to, uint64_t room, const void* value) -> uint64_t
                            { return UTbraceFormatValue(to, room, static_cast<const UT_TextBuffer*>(value)); });
    // A null buffer only measures, so size must not cap the count: "1, 2" gives 6.
    UT_FormatOutput out(buffer, buffer ? size : UT_FormatOutput::theUnbounded);
    return UT_BraceFormatter().formatToBuffer(out, "[{}]", &text, 1);
}

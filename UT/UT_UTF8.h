/// UTF-8 decoding shared by the library's text conversions.
///
/// One rule for every conversion that reads UTF-8 (to UTF-16, to Latin-1): a character is a lead
/// byte and its continuation bytes; the text ends at a NUL, at a byte that cannot start a
/// character and at a missing continuation byte; a complete sequence whose value is overlong, a
/// surrogate or above U+10FFFF reads as U+FFFD.
///
///     const unsigned char* p = text;
///     for (uint32_t cp; UTdecodeUTF8(p, cp);)
///         ...   // cp is the next code point, p is behind it
#pragma once

#include <cstdint>

/// Decodes one UTF-8 character at p into cp and moves p behind it. False at the NUL, at a byte
/// that cannot start a character and at a missing continuation byte (p is then unchanged, so it
/// points at the lead byte of the broken character). Never reads past a NUL.
inline bool UTdecodeUTF8(const unsigned char*& p, uint32_t& cp) noexcept
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
    {
        cp = lead;
        p += lead != 0;
        return lead != 0;
    }
    int extra;
    uint32_t smallest;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        smallest = 0x80;
        cp = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        smallest = 0x800;
        cp = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        smallest = 0x10000;
        cp = lead & 0x07;
    }
    else
        return false;
    // A NUL is no continuation byte, so the scan never passes the terminator.
    for (int i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    if (cp < smallest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    return true;
}

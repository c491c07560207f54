/// File and directory utilities by UTF-8 path.
///
/// Every path the library hands to the operating system is UTF-8 text with '/' as separator;
/// these functions are the one place where such a path meets the system's file calls.
///
///     FILE* file = UTfopen("/tmp/quillon/connection.txt", "wb");
///
///     char text[32];
///     UTmemorySizeText(text, 1572864, 0);   // "1.50 MB"
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// Opens a file: both path and mode are NUL-terminated UTF-8 texts, the mode as for fopen.
/// A null or empty path or mode gives null at once, with errno untouched; a failed open gives
/// null with errno set by the system.
FILE* UTfopen(const char* path, const char* mode);

/// Writes a byte count as text into buffer (room bytes, NUL included): its magnitude in KB
/// up to 0xFFFFF bytes, MB up to 0x3FFFFFFF, GB up to 0xFFFFFFFFFF, TB up to 0x3FFFFFFFFFFFF
/// and PB beyond (1 KB = 1024 bytes), with two decimals and a blank before the unit. A width
/// above 0 right-aligns the number in that many columns. The text takes at most ten
/// characters plus the blanks the width asks for.
void UTmemorySizeText(char* buffer, size_t room, int64_t size, int width);

/// The same into a character array.
template <size_t N>
void UTmemorySizeText(char (&buffer)[N], int64_t size, int width)
{
    UTmemorySizeText(buffer, N, size, width);
}

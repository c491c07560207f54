/// The Blowfish stream format: a 10-byte header, then the plain bytes enciphered by
/// UT_BlowfishCipher in 8-byte blocks.
///
///     offset  size  field
///     0       1     marker 0xBF
///     1       1     version 1
///     2       8     plain length, int64 big-endian
///     10      P     the cipher blocks; P is the plain length rounded up to 8, the last block
///                   padded with zero bytes before it was enciphered
///
/// UT_BlowfishEncryptFilter writes the format, UT_IBlowfishStream reads it. The format holds
/// no check value: a wrong key deciphers into other bytes without notice.
#pragma once

#include "UT_BlowfishCipher.h"

#include <cstdint>

inline constexpr unsigned char UT_BLOWFISH_MARKER = 0xBF;
inline constexpr unsigned char UT_BLOWFISH_VERSION = 1;
inline constexpr int64_t UT_BLOWFISH_HEADER_SIZE = 10;

/// The size of a Blowfish stream for n plain bytes: the header and n rounded up to 8.
constexpr int64_t UTblowfishStreamSize(int64_t n) noexcept
{
    return UTblowfishRoundUp(n) + UT_BLOWFISH_HEADER_SIZE;
}

/// Writes the header for plainLength bytes into the 10 bytes at out.
void UTblowfishWriteHeader(void* out, int64_t plainLength) noexcept;

/// The plain length of the header in the length bytes at bytes; -1 when they are fewer than
/// 10 or do not start with the marker. The version is not checked, and a damaged header may
/// hold a negative length, which readers take as 0.
int64_t UTblowfishHeaderLength(const void* bytes, int64_t length) noexcept;

/// False when length < 10 or the first byte is not the marker; else version := the version
/// byte and true.
bool UTblowfishHeaderVersion(const void* bytes, int64_t length, int& version) noexcept;

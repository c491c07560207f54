/// UT_JSONBinary: the bytes of binary JSON, shared by the parser that reads it and the writer
/// that produces it.
///
/// A binary document is the marker 0x7F, the four magic bytes 'N' 'S' 'J' 'b', then a token
/// stream holding one value. Every multi-byte number after the magic (integers, reals,
/// lengths, packed array data, bool words) is little-endian; a reader that finds the magic
/// reversed ('b' 'J' 'S' 'N') byte-reverses every such number.
///
///     7F 4E 53 4A 62 11 05                          the integer 5
///     7F 4E 53 4A 62 7B 27 01 61 31 7D              {"a": true}
///     7F 4E 53 4A 62 7B 2B 00 01 61 26 00 31 7D     {"a": true}, the key as string token 0
///
/// Each token is one byte and its payload. Maps and arrays have no ',' or ':' tokens; a
/// uniform array has no end token, its count says where it ends. Any byte outside the table
/// below is invalid where a token is expected.
///
/// Lengths, counts and token ids are length codes: a first byte up to 0xF0 is the value
/// itself; 0xF2, 0xF4 and 0xF8 are followed by the value in 2, 4 or 8 bytes; every other first
/// byte is invalid.
#pragma once

#include <cstdint>

/// Token bytes; the element type of a uniform array reuses the scalar bytes.
enum : uint8_t
{
    UT_JSON_BIN_NULL = 0x00,
    UT_JSON_BIN_BOOL = 0x10,         ///< 1 byte: false for 0, true otherwise
    UT_JSON_BIN_INT8 = 0x11,         ///< 1 byte, sign-extended
    UT_JSON_BIN_INT16 = 0x12,        ///< 2 bytes, sign-extended
    UT_JSON_BIN_INT32 = 0x13,        ///< 4 bytes, sign-extended
    UT_JSON_BIN_INT64 = 0x14,        ///< 8 bytes
    UT_JSON_BIN_REAL16 = 0x18,       ///< 2 bytes, IEEE binary16
    UT_JSON_BIN_REAL32 = 0x19,       ///< 4 bytes
    UT_JSON_BIN_REAL64 = 0x1A,       ///< 8 bytes
    UT_JSON_BIN_UINT8 = 0x21,        ///< 1 byte, zero-extended
    UT_JSON_BIN_UINT16 = 0x22,       ///< 2 bytes, zero-extended
    UT_JSON_BIN_TOKEN_REF = 0x26,    ///< length code: id of a defined string
    UT_JSON_BIN_STRING = 0x27,       ///< length code n, then n bytes
    UT_JSON_BIN_TOKEN_DEFINE = 0x2B, ///< length code id, length code n, n bytes; no value
    UT_JSON_BIN_TOKEN_REMOVE = 0x2D, ///< length code id; no value
    UT_JSON_BIN_FALSE = 0x30,
    UT_JSON_BIN_TRUE = 0x31,
    UT_JSON_BIN_UNIFORM = 0x40,      ///< element type byte, length code count, packed elements
    UT_JSON_BIN_ARRAY_BEGIN = 0x5B,
    UT_JSON_BIN_ARRAY_END = 0x5D,
    UT_JSON_BIN_MAP_BEGIN = 0x7B,
    UT_JSON_BIN_MAP_END = 0x7D,
    UT_JSON_BIN_MARKER = 0x7F,       ///< followed by the four magic bytes
};

/// The magic bytes 'N' 'S' 'J' 'b' read as a little-endian 32-bit number, and the same bytes
/// reversed, which mark a document whose numbers are in the opposite byte order.
constexpr uint32_t UT_JSON_BIN_MAGIC = 0x624A534E;
constexpr uint32_t UT_JSON_BIN_MAGIC_SWAPPED = 0x4E534A62;

/// Length codes: the largest value stored in the first byte itself, and the first bytes that
/// announce 2, 4 and 8 more bytes.
enum : uint8_t
{
    UT_JSON_BIN_LENGTH_MAX_SHORT = 0xF0,
    UT_JSON_BIN_LENGTH_16 = 0xF2,
    UT_JSON_BIN_LENGTH_32 = 0xF4,
    UT_JSON_BIN_LENGTH_64 = 0xF8,
};

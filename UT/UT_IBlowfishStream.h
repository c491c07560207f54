/// UT_IBlowfishStream: an input stream that deciphers a Blowfish stream (UT_BlowfishStream.h)
/// read from another input stream.
///
///     UT_IFStream file(path);
///     UT_IBlowfishStream in(file, key, keyLength, true);
///     int64_t n = in.readBytes(plain, sizeof(plain));   // never more than the plain length
///
/// The source under it reads the header at construction and deciphers on demand, up to 64 KiB
/// at a time; it delivers at most the plain length the header states and seeks within 0..plain
/// length. A missing or damaged header reads as an empty stream. Cipher text that stops inside
/// a block fails the stream ("Error while decrypting stream") once every whole block before the
/// cut has been read, whatever the size of the reads; cipher text that stops on a block bound
/// ends the stream there. A source under it that fails (a damaged stream it is inflated from)
/// fails the stream with that source's error in the same way, after every whole block before
/// the failure; so does one that fails before the header came. A wrong key is not detected,
/// the format having no check value. Reading this stream moves the other stream's position;
/// both belong to one thread at a time. The key is not kept.
#pragma once

#include "UT_IStream.h"

#include <cstdint>

class UT_IBlowfishStream : public UT_IStream
{
public:
    /// Reads from stream's source, with keyLength bytes of key, buffered, in the given mode.
    UT_IBlowfishStream(UT_IStream& stream, const void* key, int64_t keyLength, bool binary);
};

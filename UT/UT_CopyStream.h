/// Copies of a number of bytes into a std::ostream, in 64 KiB pieces, optionally through a
/// stream-buffer filter (such as UT_BlowfishEncryptFilter) that transforms each piece first.
///
///     UT_BlowfishEncryptFilter filter(key, keyLength);
///     if (!UTcopyStream(plainFile, cipherFile, size, &filter))
///         ...   // a read yielded nothing, or a write failed
///
/// A copy asks the filter for its header, then reads, transforms and writes piece after piece
/// (alignedSize(65536) bytes each with a filter), then writes the filter's trailer. The target
/// is flushed on every way out, and the answer is whether every write succeeded: false at once
/// for a target (or std::istream source) that is not good, and on the first read that yields
/// no bytes, the first failed write, or a piece the filter could not process. A source that
/// reports failure or its end part-way ends the reading; what came is still written and ends
/// the copy as if the bytes were done. UT_IStream::copyToStream copies from an input stream
/// the same way.
#pragma once

#include <cstdint>
#include <iosfwd>

class UT_StreamBufferFilter;

/// The size of the pieces the copies read and of the scratch buffer the filter works in.
inline constexpr int64_t UT_COPY_PIECE_SIZE = 65536;

/// Copies size bytes of source into target through filter (null: none).
bool UTcopyStream(std::istream& source, std::ostream& target, uint64_t size,
                  UT_StreamBufferFilter* filter);

/// Writes size bytes at bytes into target through filter (null: none).
bool UTwriteFiltered(std::ostream& target, const void* bytes, uint64_t size,
                     UT_StreamBufferFilter* filter);

/// The reader of UTcopyPieces: copies up to n bytes into out and answers how many came;
/// sets ended when the source reports failure or its end, so that no further piece is read.
using UT_CopyPieceReader = int64_t (*)(void* context, char* out, int64_t n, bool& ended);

/// The copy itself, for sources of the stream layer: reads the pieces with read(context, ...)
/// and goes on as the routines above. The target must be good.
bool UTcopyPieces(std::ostream& target, uint64_t size, UT_StreamBufferFilter* filter,
                  UT_CopyPieceReader read, void* context);

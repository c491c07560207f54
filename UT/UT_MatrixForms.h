/// UT_MatrixForms: the tagged stream records and the text of the small matrices, written once
/// over the elements in row-major order. The members of UT_Matrix2T, UT_Matrix3T and
/// UT_Matrix4T forward here; their JSON forms are the flat arrays of UT_VectorForms.
///
///     UT_Matrix2T<float> m(1);
///     m.save(os, 1);     // "UT_Matrix2" then 3F 80 00 00  00 00 00 00  00 00 00 00  3F 80 00 00
///     m.save(os, 0);     // "UT_Matrix2 1 0 0 1\n"
///
/// A binary record is the tag's characters (no length, no terminator) followed by the elements
/// big-endian; a text record is the tag, a space, the elements at 17 significant digits with
/// one space between them, and a line feed.
#pragma once

#include <cstddef>
#include <iosfwd>

class UT_IStream;

namespace UT_MatrixForms
{
/// "[e0, e1, ...]" with each element formatted as a float or a double; at most size characters
/// (no terminator), the length produced returned; a null buffer only counts. count is 4, 9 or
/// 16.
template <typename T>
size_t format(char* buffer, size_t size, const T* e, int count);

/// The tag and one space.
std::ostream& writeTypeTag(std::ostream& os, const char* tag);
/// The elements at precision 17 with one space between them, no tag and no line feed; the
/// stream's precision is restored afterwards, also when an insertion throws.
template <typename T>
void writeTextValues(std::ostream& os, const T* e, int count);

/// One record; 0, or -1 when the stream is in an error state afterwards (binary: fail or bad;
/// text: any state flag).
template <typename T>
int save(std::ostream& os, const T* e, int count, const char* tag, bool binary);

/// Reads one record in the stream's mode. Binary: the tag's own bytes must match, then count
/// big-endian elements. Text: with matchTag the tag must come as a whole word
/// (UT_IStream::matchWord), else any one token is read and dropped; then count number tokens.
/// True when all elements were read; after false the elements are undefined.
template <typename T>
bool load(UT_IStream& is, T* e, int count, const char* tag, bool matchTag);
} // namespace UT_MatrixForms

/// UT_VectorForms: the text, stream and JSON forms shared by the fixed vectors and the
/// quaternion, written once over a run of n contiguous components.
///
/// The members of UT_Vector2T, UT_Vector3T, UT_Vector4T and UT_QuaternionT (save, load and the
/// free UTbraceFormatValue) forward here:
///
///     UT_Vector3T<float> v(1, 2, 3);
///     v.save(os, true);             // 3F 80 00 00 40 00 00 00 40 40 00 00
///     v.save(os, false);            // "1 2 3"
///     v.load(parser);               // [1, 2, 3] from JSON
///
/// Element types: int32_t, float, double, half and int64_t. Binary stream records are the bare
/// components big-endian, with no tag; ASCII records are the components written by the
/// stream's own number output, one space between them, nothing before or after. JSON forms are
/// uniform arrays of the element type; the JSON load takes any array of numbers or booleans.
#pragma once

#include "UT_VectorTypes.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class UT_IStream;
class UT_JSONNode;
class UT_JSONParser;
class UT_JSONWriter;

namespace UT_VectorForms
{
/// The "{}" text of the components: "[c0, c1, ...]", each component formatted as an argument
/// of its own kind with an empty spec. Writes at most size characters (no terminator) and
/// returns the length produced; a null buffer only counts.
template <typename T>
size_t format(char* buffer, size_t size, const T* c, int n);

/// The binary (big-endian components) or ASCII (components and single spaces) record; half
/// components are written in ASCII as their exact float value. Returns os.
template <typename T>
std::ostream& save(std::ostream& os, const T* c, int n, bool binary);

/// Reads n components in the stream's mode; true when all n were read.
template <typename T>
bool load(UT_IStream& is, T* c, int n);

/// One uniform array of the n components; the writer's result.
template <typename T>
bool save(UT_JSONWriter& w, const T* c, int n);

/// Replaces the node's value by an array of the n components; the node's result.
template <typename T>
bool save(UT_JSONNode& node, const T* c, int n);

/// Reads an array into the n components. Each of the first n elements is scanned as a double
/// and converted by the element rule (integers truncate toward zero and saturate, NaN gives
/// 0); a surplus is skipped after the non-fatal "Too many values for a <noun>", a shortage
/// (also an empty array or a value that is not an array) draws "Too few values for a <noun>".
/// False only when one of the first n elements is not a number or a surplus element cannot be
/// skipped. Components the walk did not reach keep their values.
template <typename T>
bool load(UT_JSONParser& p, T* c, int n, const char* noun);
} // namespace UT_VectorForms

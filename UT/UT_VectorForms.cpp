/*
 * Turns a run of one to four components into brace text, stream records and JSON arrays, and reads
 * the latter two back. Stream and JSON calls are picked at compile time from the element type,
 * with half as the final else branch. The JSON load instead scans each element as a double and
 * converts it, so the array's own number type need not match. Nothing is kept between calls; the
 * caller owns the components.
 */
#include "UT_VectorForms.h"

#include "UT_BinaryEncoding.h"
#include "UT_BraceFormatter.h"
#include "UT_FormatArg.h"
#include "UT_IStream.h"
#include "UT_JSONNode.h"
#include "UT_JSONParser.h"
#include "UT_JSONWriter.h"

#include <ostream>

namespace UT_VectorForms
{
namespace
{
// Indexed by component count, so n must not exceed 4; entry 0 only keeps the index equal to the
// count.
constexpr const char* theTemplates[5] = {"", "[{0}]", "[{0}, {1}]", "[{0}, {1}, {2}]",
                                          "[{0}, {1}, {2}, {3}]"};

template <typename T>
void writeText(std::ostream& os, T v)
{
    if constexpr (std::is_same_v<T, half>)
        os << float(v);
    else
        os << v;
}
} // namespace

template <typename T>
size_t format(char* buffer, size_t size, const T* c, int n)
{
    // Four slots match the longest template; a larger n would overrun both arrays.
    UT_FormatArg args[4];
    for (int i = 0; i < n; ++i)
        args[i] = UT_FormatArg(c[i]);
    UT_FormatOutput out(buffer, size);
    return UT_BraceFormatter().formatToBuffer(out, theTemplates[n], args, n);
}

template <typename T>
std::ostream& save(std::ostream& os, const T* c, int n, bool binary)
{
    if (binary)
        return UTwriteBinary(os, c, n);
    // The first component is written outside the loop so that each later one can bring its own
    // leading space. This reads c[0] unconditionally, so n must be at least 1.
    writeText(os, c[0]);
    for (int i = 1; i < n; ++i)
    {
        os << ' ';
        writeText(os, c[i]);
    }
    return os;
}

template <typename T>
bool load(UT_IStream& is, T* c, int n)
{
    int64_t read;
    if (is.isBinary())
    {
        if constexpr (std::is_same_v<T, int32_t>)
            read = is.readBinaryInt32(c, n);
        else if constexpr (std::is_same_v<T, int64_t>)
            read = is.readBinaryInt64(c, n);
        else if constexpr (std::is_same_v<T, float>)
            read = is.readBinaryFloat32(c, n);
        else if constexpr (std::is_same_v<T, double>)
            read = is.readBinaryFloat64(c, n);
        else
            read = is.readBinaryFloat16(c, n);
    }
    else
    {
        if constexpr (std::is_same_v<T, int32_t>)
            read = is.readTextInt32(c, n);
        else if constexpr (std::is_same_v<T, int64_t>)
            read = is.readTextInt64(c, n);
        else if constexpr (std::is_same_v<T, float>)
            read = is.readTextFloat32(c, n);
        else if constexpr (std::is_same_v<T, double>)
            read = is.readTextFloat64(c, n);
        else
            read = is.readTextFloat16(c, n);
    }
    // A short read counts as failure even when some components arrived, so the result has to be
    // checked before the components are used.
    return read == n;
}

template <typename T>
bool save(UT_JSONWriter& w, const T* c, int n)
{
    if constexpr (std::is_same_v<T, int32_t>)
        return w.writeUniformInt32(n, c);
    else if constexpr (std::is_same_v<T, int64_t>)
        return w.writeUniformInt64(n, c);
    else if constexpr (std::is_same_v<T, float>)
        return w.writeUniformFloat32(n, c);
    else if constexpr (std::is_same_v<T, double>)
        return w.writeUniformFloat64(n, c);
    else
        return w.writeUniformFloat16(n, c);
}

template <typename T>
bool save(UT_JSONNode& node, const T* c, int n)
{
    if constexpr (std::is_same_v<T, int32_t>)
        return node.assignInt32Array(n, c);
    else if constexpr (std::is_same_v<T, int64_t>)
        return node.assignInt64Array(n, c);
    else if constexpr (std::is_same_v<T, float>)
        return node.assignFloat32Array(n, c);
    else if constexpr (std::is_same_v<T, double>)
        return node.assignFloat64Array(n, c);
    else
        return node.assignFloat16Array(n, c);
}

template <typename T>
bool load(UT_JSONParser& p, T* c, int n, const char* noun)
{
    // Counts every element walked, surplus ones included, so after the loop it tells a short array
    // from a full one.
    int index = 0;
    for (UT_JSONParser::ContainerCursor it(p, false); it.valid(); it.finish(), ++index)
    {
        if (index < n)
        {
            double value;
            // Stopping here leaves earlier components already overwritten: a failure on the second
            // element keeps the new c[0] and the old c[1] onwards.
            if (!p.scanFloat64(value))
                return false;
            // Integers truncate toward zero and saturate (NaN gives 0); half goes through
            // float.
            c[index] = UTconvertElement<T>(value);
        }
        else
        {
            // Testing for equality reports a surplus once: with n = 3 and five elements, index 3
            // draws the message and index 4 is skipped silently.
            if (index == n)
                p.reportNonFatal("Too many values for a %s", noun);
            // Surplus values still have to be consumed, or the cursor could not move on to the end
            // of the array.
            if (!p.skipValue())
                return false;
        }
    }
    // A shortage is reported but still returns true: two elements for n = 4 set c[0] and c[1] and
    // leave c[2] and c[3] alone, so callers should fill in defaults beforehand.
    if (index < n)
        p.reportNonFatal("Too few values for a %s", noun);
    return true;
}

// The template bodies are visible only in this source file, so each supported element type needs
// its instantiations here. A new type also needs its own branch in the stream load and both JSON
// saves, since it would otherwise fall into the half case.
#define UT_VECTOR_FORMS(T)                                                                         \
    template size_t format(char*, size_t, const T*, int);                                          \
    template std::ostream& save(std::ostream&, const T*, int, bool);                               \
    template bool load(UT_IStream&, T*, int);                                                      \
    template bool save(UT_JSONWriter&, const T*, int);                                             \
    template bool save(UT_JSONNode&, const T*, int);                                               \
    template bool load(UT_JSONParser&, T*, int, const char*)
UT_VECTOR_FORMS(int32_t);
UT_VECTOR_FORMS(float);
UT_VECTOR_FORMS(double);
UT_VECTOR_FORMS(half);
UT_VECTOR_FORMS(int64_t);
#undef UT_VECTOR_FORMS
} // namespace UT_VectorForms

/*
 * Turns a flat run of matrix elements into display text or into tagged records, and reads such
 * records back. save and load mirror each other: a binary record puts the tag straight against the
 * element bytes, so load compares exactly as many bytes as the tag has, while a text record relies
 * on the spaces between tokens. The caller's flag picks the form in save, the stream's own mode
 * picks it in load. Nothing is kept between calls.
 */
#include "UT_MatrixForms.h"

#include "UT_BinaryEncoding.h"
#include "UT_BraceFormatter.h"
#include "UT_FormatArg.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"

#include <cstring>
#include <ostream>

namespace UT_MatrixForms
{
namespace
{
// Any count other than 4 or 9 gets the sixteen-slot text, so a new matrix size needs its own case
// here.
const char* formatText(int count)
{
    switch (count)
    {
    case 4:
        return "[{0}, {1}, {2}, {3}]";
    case 9:
        return "[{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}]";
    default:
        return "[{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, "
               "{14}, {15}]";
    }
}

/// Restores a stream's precision on every way out of a scope.
class PrecisionGuard
{
public:
    // precision(value) sets the new precision and returns the old one, so this one initializer
    // both changes and saves it.
    PrecisionGuard(std::ostream& os, std::streamsize precision)
        : myStream(os), myPrecision(os.precision(precision))
    {
    }
    ~PrecisionGuard() { myStream.precision(myPrecision); }
    PrecisionGuard(const PrecisionGuard&) = delete;
    PrecisionGuard& operator=(const PrecisionGuard&) = delete;

private:
    std::ostream& myStream;
    std::streamsize myPrecision;
};
} // namespace

template <typename T>
size_t format(char* buffer, size_t size, const T* e, int count)
{
    // Bounds count at 16; a larger matrix needs a larger array.
    UT_FormatArg args[16];
    for (int k = 0; k < count; ++k)
        args[k] = UT_FormatArg(e[k]);
    UT_FormatOutput out(buffer, size);
    return UT_BraceFormatter().formatToBuffer(out, formatText(count), args, count);
}

std::ostream& writeTypeTag(std::ostream& os, const char* tag)
{
    return os << tag << ' ';
}

template <typename T>
void writeTextValues(std::ostream& os, const T* e, int count)
{
    // 17 significant digits are enough to bring a double back exactly: 0.1 is written as
    // 0.10000000000000001.
    PrecisionGuard guard(os, 17);
    for (int k = 0; k < count; ++k)
    {
        if (k)
            os << ' ';
        os << e[k];
    }
}

template <typename T>
int save(std::ostream& os, const T* e, int count, const char* tag, bool binary)
{
    if (binary)
    {
        os << tag;
        UTwriteBinary(os, e, count);
        return os.fail() ? -1 : 0; // fail() covers badbit
    }
    writeTypeTag(os, tag);
    writeTextValues(os, e, count);
    os << '\n';
    // Stricter than the binary branch, since eofbit alone also gives -1 here.
    return os.rdstate() != std::ios_base::goodbit ? -1 : 0;
}

template <typename T>
bool load(UT_IStream& is, T* e, int count, const char* tag, bool matchTag)
{
    if (is.isBinary())
    {
        const int64_t length = static_cast<int64_t>(std::strlen(tag));
        // The buffer limits a tag to 16 characters. The length test comes first, so memcmp runs
        // only once all the tag's bytes have been read.
        char bytes[16];
        if (is.readBytes(bytes, length) != length || std::memcmp(bytes, tag, length) != 0)
            return false;
        if constexpr (std::is_same_v<T, float>)
            return is.readBinaryFloat32(e, count) == count;
        else
            return is.readBinaryFloat64(e, count) == count;
    }
    if (matchTag)
    {
        if (!is.matchWord(tag))
            return false;
    }
    else
    {
        UT_MutableString word;
        if (!is.readStringInMode(word, false))
            return false;
    }
    if constexpr (std::is_same_v<T, float>)
        return is.readTextFloat32(e, count) == count;
    else
        return is.readTextFloat64(e, count) == count;
}

// The template bodies live in this source file, so other files can link only to the element types
// instantiated below.
#define UT_MATRIX_FORMS(T)                                                                         \
    template size_t format(char*, size_t, const T*, int);                                          \
    template void writeTextValues(std::ostream&, const T*, int);                                   \
    template int save(std::ostream&, const T*, int, const char*, bool);                            \
    template bool load(UT_IStream&, T*, int, const char*, bool)
UT_MATRIX_FORMS(float);
UT_MATRIX_FORMS(double);
#undef UT_MATRIX_FORMS
} // namespace UT_MatrixForms

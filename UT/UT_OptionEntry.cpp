/*
 * Gives typed option entries their copying, memory accounting, conversions, hashing, comparison
 * and text output. Code that reads a value asks getType() first and then casts through valueOf to
 * the instance that holds it, so the type code is what makes the cast valid. The get accessors
 * return a fixed default when the type does not fit, while the fetch methods follow their own
 * conversion rules, report success and leave the output untouched on failure. Vectors, quaternions
 * and matrices are treated as one flat run of doubles from componentsOf, which hashing, equality,
 * float array export and text all share.
 */
#include "UT_OptionEntry.h"

#include "UT_MutableString.h"
#include "UT_NumberWrite.h"
#include "UT_Options.h"
#include "UT_TextBuffer.h"
#include "UT_VectorTypes.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace
{
using Vector2 = UT_Vector2T<double>;
using Vector3 = UT_Vector3T<double>;
using Vector4 = UT_Vector4T<double>;
using Quaternion = UT_QuaternionT<double>;
using Matrix2 = UT_Matrix2T<double>;
using Matrix3 = UT_Matrix3T<double>;
using Matrix4 = UT_Matrix4T<double>;
using Int64Array = UT_ValArray<int64_t>;
using DoubleArray = UT_ValArray<double>;
using DictArray = UT_Array<UT_OptionsHolder>;

// The fixed defaults of the accessors: process-wide constants that are never written.
constexpr Vector2 theZero2(0.0);
constexpr Vector3 theZero3(0.0);
constexpr Vector4 theZero4(0.0, 0.0, 0.0, 0.0);
// The scalar part comes last, so the identity is (0, 0, 0, 1); getVector4 and getQuaternion copy
// components across in this same order.
constexpr Quaternion theIdentityQuaternion(0.0, 0.0, 0.0, 1.0);
// A matrix built from one scalar carries it on the diagonal, so 1.0 gives the identity.
// fetchMatrix uses the same constructor for scalar entries.
constexpr Matrix2 theIdentity2(1.0);
constexpr Matrix3 theIdentity3(1.0);
constexpr Matrix4 theIdentity4(1.0);
// constinit makes the build fail if this ever needs run-time construction, so getString has its
// default ready even while other static objects are still being constructed.
constinit const UT_StringHolder theNullString;
const Int64Array theEmptyInt64s;
const DoubleArray theEmptyDoubles;
const UT_StringArray theEmptyStrings;
const UT_OptionsHolder theEmptyHolder;
const DictArray theEmptyHolders;

/// The value of an entry whose type code says that it holds T under CODE (a raw string holds
/// its text as the string instance).
template <typename T, int CODE>
const T& valueOf(const UT_OptionEntry& entry)
{
    // The cast is unchecked: a T or CODE that differs from the entry's real instance is undefined
    // behaviour, so a caller must have tested the type code before it gets here. The result refers
    // into the entry and lives only as long as the entry's value does.
    return static_cast<const UT_OptionEntryImpl<T, CODE>&>(entry).value();
}

// Valid for both string type codes, since a raw string is stored in the plain string instance;
// callers that care about the difference must look at the type code.
const UT_StringHolder& stringOf(const UT_OptionEntry& e)
{
    return valueOf<UT_StringHolder, UT_OPTION_STRING>(e);
}
const Int64Array& int64sOf(const UT_OptionEntry& e)
{
    return valueOf<Int64Array, UT_OPTION_INTARRAY>(e);
}
const DoubleArray& doublesOf(const UT_OptionEntry& e)
{
    return valueOf<DoubleArray, UT_OPTION_FLOATARRAY>(e);
}
const UT_StringArray& stringsOf(const UT_OptionEntry& e)
{
    return valueOf<UT_StringArray, UT_OPTION_STRINGARRAY>(e);
}
const UT_OptionsHolder& dictOf(const UT_OptionEntry& e)
{
    return valueOf<UT_OptionsHolder, UT_OPTION_DICT>(e);
}
const DictArray& dictsOf(const UT_OptionEntry& e)
{
    return valueOf<DictArray, UT_OPTION_DICTARRAY>(e);
}

/// The doubles of a vector, quaternion or matrix entry in storage order and their count;
/// null (count 0) for every other type.
const double* componentsOf(const UT_OptionEntry& e, UT_OptionType type, int& n)
{
    // Vector2 and UV, like Vector3 and UVW, share a value class but are distinct instances, so
    // each code needs its own cast. n is written on every path, and callers use the null pointer
    // as the test for "not a component type". The type argument must be what e.getType() returned.
    switch (type)
    {
    case UT_OPTION_VECTOR2: n = 2; return valueOf<Vector2, UT_OPTION_VECTOR2>(e).data();
    case UT_OPTION_UV: n = 2; return valueOf<Vector2, UT_OPTION_UV>(e).data();
    case UT_OPTION_VECTOR3: n = 3; return valueOf<Vector3, UT_OPTION_VECTOR3>(e).data();
    case UT_OPTION_UVW: n = 3; return valueOf<Vector3, UT_OPTION_UVW>(e).data();
    case UT_OPTION_VECTOR4: n = 4; return valueOf<Vector4, UT_OPTION_VECTOR4>(e).data();
    case UT_OPTION_QUATERNION: n = 4; return valueOf<Quaternion, UT_OPTION_QUATERNION>(e).data();
    case UT_OPTION_MATRIX2: n = 4; return valueOf<Matrix2, UT_OPTION_MATRIX2>(e).data();
    case UT_OPTION_MATRIX3: n = 9; return valueOf<Matrix3, UT_OPTION_MATRIX3>(e).data();
    case UT_OPTION_MATRIX4: n = 16; return valueOf<Matrix4, UT_OPTION_MATRIX4>(e).data();
    default: n = 0; return nullptr;
    }
}

/// The scalar of an int, float or bool entry as a double.
bool scalarOf(const UT_OptionEntry& e, UT_OptionType type, double& s)
{
    // s is written only on success, which lets fetchFloat pass its output straight in. An int
    // beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    switch (type)
    {
    case UT_OPTION_INT: s = double(valueOf<int64_t, UT_OPTION_INT>(e)); return true;
    case UT_OPTION_FLOAT: s = valueOf<double, UT_OPTION_FLOAT>(e); return true;
    case UT_OPTION_BOOL: s = valueOf<bool, UT_OPTION_BOOL>(e) ? 1.0 : 0.0; return true;
    default: return false;
    }
}

/// The fixed-size rule for a target of n components whose own type is own: an entry of that
/// type gives its components, else a float array, else an int array, of at least n elements
/// gives its first n. False when none of these applies; out is then untouched.
bool fixedSizeRule(const UT_OptionEntry& e, UT_OptionType type, UT_OptionType own, int n,
                   double* out)
{
    // own must be a type that componentsOf knows and that has exactly n components, because the
    // copy takes n values without looking at count.
    if (type == own)
    {
        int count;
        const double* c = componentsOf(e, type, count);
        std::copy_n(c, n, out);
        return true;
    }
    if (type == UT_OPTION_FLOATARRAY)
    {
        const DoubleArray& a = doublesOf(e);
        // Surplus elements are ignored and short arrays are refused. For n = 3, [1, 2, 3, 4] gives
        // 1, 2, 3 while [1, 2] gives false; a short array is not padded.
        if (a.size() < n)
            return false;
        std::copy_n(a.data(), n, out);
        return true;
    }
    if (type == UT_OPTION_INTARRAY)
    {
        const Int64Array& a = int64sOf(e);
        if (a.size() < n)
            return false;
        for (int i = 0; i < n; ++i)
            out[i] = double(a[i]);
        return true;
    }
    return false;
}

/// A fixed-size target from the rule or, when that does not apply, s times the identity (a
/// matrix of size dim) for a scalar entry.
template <typename M>
bool fetchMatrix(const UT_OptionEntry& e, UT_OptionType own, int dim, M& value)
{
    // The rule writes into the local m, so value changes only once a conversion has succeeded. For
    // a 2 by 2 target, a float entry of 2 gives 2 on the diagonal and 0 elsewhere, and a float
    // array of five elements gives its first four in storage order. A matrix entry of another size
    // matches neither path and fails.
    const UT_OptionType type = e.getType();
    M m;
    if (fixedSizeRule(e, type, own, dim * dim, m.data()))
    {
        value = m;
        return true;
    }
    double s;
    if (!scalarOf(e, type, s))
        return false;
    value = M(s);
    return true;
}

/// Truncation toward zero that saturates at the int64 limits; NaN gives 0.
int64_t truncateToInt64(double x)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // whose result is undefined for a value that int64 cannot represent.
    if (std::isnan(x))
        return 0;
    // INT64_MAX has no exact double, so the test is against 2^63 with >=. The lower limit -2^63 is
    // exact and fits in int64, hence the strict < there. Examples: -2.9 gives -2, and 1e19 gives
    // INT64_MAX.
    if (x >= 9223372036854775808.0)
        return INT64_MAX;
    if (x < -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(x);
}

/// Bytes a string holds beyond its handle: a shared representation and the characters it owns.
int64_t stringBytes(const UT_StringHolder& s)
{
    // A handle without a shared representation adds nothing here, since the handle itself is
    // already part of its owner's size.
    const UT_StringHolderRep* rep = s.rep();
    if (!rep)
        return 0;
    // Characters are counted only for the kinds listed, with one byte more than the length; an
    // inline text of 5 characters counts 24 + 5 + 1 = 30. Any other kind adds just the
    // representation, without its characters.
    switch (rep->kind())
    {
    case UT_StringHolderRep::KIND_INLINE: return 24 + rep->length() + 1;
    case UT_StringHolderRep::KIND_NEW_ARRAY:
    case UT_StringHolderRep::KIND_MALLOC:
        return int64_t(sizeof(UT_StringHolderRep)) + rep->length() + 1;
    default: return int64_t(sizeof(UT_StringHolderRep));
    }
}

// --- Hashes ---------------------------------------------------------------------------------------

uint32_t W32(uint32_t k)
{
    return UT_ElementHash::mix32(k);
}
uint32_t W64(uint64_t k)
{
    // Only the low 32 bits of the 64-bit mix are kept.
    return uint32_t(UT_ElementHash::mix64(k));
}
/// The pattern of a real without its lowest four bits; -0.0 hashes as +0.0, since the two
/// compare equal.
uint64_t D(double x)
{
    // This assignment is not a no-op: -0.0 passes the comparison and is replaced by +0.0, whose
    // bit pattern differs in the sign bit.
    if (x == 0.0)
        x = 0.0;
    // Exactly equal values always reach the same pattern. Values that are merely within a
    // tolerance need not: patterns ending in 0x1F and 0x20 are neighbours, yet they are masked to
    // 0x10 and 0x20.
    return std::bit_cast<uint64_t>(x) & ~uint64_t(0xF);
}

/// abs(a - b) <= tolerance; equal values always match (infinities included), NaN never.
bool withinTolerance(double a, double b, double tolerance)
{
    // The equality test must stay in front: the difference of two equal infinities is NaN, and NaN
    // <= tolerance is false.
    return a == b || std::fabs(a - b) <= tolerance;
}

// --- Value text -----------------------------------------------------------------------------------

/// Opening, closing and separator of the three styles.
struct TextStyle
{
    const char* open;
    const char* close;
    const char* separator;
};
// Indexed by the style code, so the order is fixed. The list 1, 2 reads "[1, 2]" in style 0,
// "(1,2)" in style 1 and "1 2" in style 2.
constexpr TextStyle theStyles[3] = {{"[", "]", ", "}, {"(", ")", ","}, {"", "", " "}};

void appendText(UT_TextBuffer& out, const char* text)
{
    out.append(text, int64_t(std::strlen(text)));
}

/// The value as "%.*g" of the precision writes it in the C locale, whatever locale the process
/// has: the text is read back as data.
void appendNumber(UT_TextBuffer& out, int precision, double value)
{
    char text[64];
    // Precision decides whether the number survives being read back: callers pass 6 for single
    // values and components and 17 for float array elements. With 0.1 that is "0.1" against
    // "0.10000000000000001".
    const uint64_t n = UTwriteFloat(text, sizeof(text), value, precision, UT_FLOAT_GENERAL, 0);
    out.append(text, int64_t(n));
}

void appendInt64(UT_TextBuffer& out, int64_t value, bool grouped)
{
    // The longest decimal int64, -9223372036854775808, takes 20 characters, which leaves 12 of the
    // 32 for grouping.
    char text[32];
    const uint64_t n = UTwriteInteger(text, sizeof(text), value, 10, 0, grouped ? unsigned(UT_WRITE_GROUP) : 0u);
    out.append(text, int64_t(n));
}

void appendQuoted(UT_TextBuffer& out, const UT_StringHolder& s)
{
    // The length is used rather than a terminator, because the text itself may contain NUL. Text
    // without one takes the direct path and needs no second buffer.
    if (!std::memchr(s.c_str(), 0, size_t(s.length())))
    {
        out.appendEscaped(s.c_str(), s.length(), true);
        return;
    }
    // The escaped form writes NUL as \0, which a reader takes together with the digits after it
    // as one octal escape: NUL goes out as \x00, which always stops after two digits.
    UT_TextBuffer escaped;
    escaped.appendEscaped(s.c_str(), s.length(), true);
    const char* p = escaped.c_str();
    const char* end = p + escaped.length();
    while (p < end)
    {
        // The walk copies plain text up to the next backslash and then takes the backslash and its
        // following character as one unit. Taking them in pairs matters: in an escaped backslash
        // followed by a literal 0, the second backslash is already consumed, so the 0 is not
        // mistaken for an escaped NUL.
        const char* slash = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (!slash || slash + 1 >= end)
        {
            out.append(p, int64_t(end - p));
            break;
        }
        out.append(p, int64_t(slash - p));
        if (slash[1] == '0')
            out.append("\\x00", 4);
        else
            out.append(slash, 2);
        p = slash + 2;
    }
}

/// A list: the opening, the elements joined by the separator, the closing; a single element
/// in style 1 keeps a separator after it, as a one-element Python tuple does.
template <typename Element>
void appendList(UT_TextBuffer& out, const TextStyle& style, int styleCode, int64_t n,
                Element&& element)
{
    // An empty list still gets its brackets, "[]" or "()", and is the empty text in style 2. The
    // element callback must append exactly its own text to out, since the separators are placed
    // around it.
    appendText(out, style.open);
    for (int64_t i = 0; i < n; ++i)
    {
        if (i)
            appendText(out, style.separator);
        element(i);
    }
    // In style 1 the single element 5 becomes "(5,)"; without the comma it would read as a
    // parenthesized number and not as a tuple.
    if (n == 1 && styleCode == 1)
        appendText(out, style.separator);
    appendText(out, style.close);
}

/// The components of a vector, quaternion or matrix, "%g" each: style 0 writes a matrix as
/// bracketed rows separated by a space, the other styles write every value flat.
void appendComponents(UT_TextBuffer& out, int styleCode, const double* c, int n, int rowLength,
                      bool asFloat)
{
    const TextStyle& style = theStyles[styleCode];
    // asFloat rounds each component to single precision before it is printed; appendValueText asks
    // for it only for quaternions.
    auto component = [&](int i) { appendNumber(out, 6, asFloat ? double(float(c[i])) : c[i]); };
    auto run = [&](int from, int count)
    {
        appendText(out, style.open);
        for (int i = 0; i < count; ++i)
        {
            if (i)
                appendText(out, style.separator);
            component(from + i);
        }
        appendText(out, style.close);
    };
    // Vectors and quaternions pass rowLength equal to n and so stay on the flat path in style 0 as
    // well.
    if (styleCode != 0 || rowLength == n)
    {
        run(0, n);
        return;
    }
    out.append('[');
    // rowLength must divide n, because each run reads a full row. A 2 by 2 matrix holding 1, 2, 3,
    // 4 gives "[[1, 2] [3, 4]]" here, but "(1,2,3,4)" and "1 2 3 4" in the other styles.
    for (int row = 0; row * rowLength < n; ++row)
    {
        if (row)
            out.append(' ');
        run(row * rowLength, rowLength);
    }
    out.append(']');
}
} // namespace

// --- Types, cloning and memory ---------------------------------------------------------------------

int32_t UT_OptionEntry::componentCount(UT_OptionType type)
{
    // Indexed by the numeric type code, so the values must follow the order of the enumerators. A
    // type added without a value here would silently read as 0, since C++ zero-fills the rest of
    // the array. 0 is an ordinary answer for a valid code; -1 means that the code is out of range.
    static constexpr int8_t theCounts[UT_OPTION_NUM_TYPES] = {1, 1, 1, 1, 2, 3, 4, 4, 9, 16,
                                                              2, 3, 1, 0, 0, 4, 0, 1, 0};
    return type >= 0 && type < UT_OPTION_NUM_TYPES ? theCounts[type] : -1;
}

UT_OptionStorage UT_OptionEntry::storageClass(UT_OptionType type)
{
    using S = UT_OptionStorage;
    // Parallel to the table in componentCount: same index, same order, and both must grow together
    // when a type is added.
    static constexpr S theClasses[UT_OPTION_NUM_TYPES] = {
        UT_OPTION_STORE_INT,    UT_OPTION_STORE_BOOL,   UT_OPTION_STORE_REAL,
        UT_OPTION_STORE_STRING, UT_OPTION_STORE_REAL,   UT_OPTION_STORE_REAL,
        UT_OPTION_STORE_REAL,   UT_OPTION_STORE_REAL,   UT_OPTION_STORE_REAL,
        UT_OPTION_STORE_REAL,   UT_OPTION_STORE_REAL,   UT_OPTION_STORE_REAL,
        UT_OPTION_STORE_STRING, UT_OPTION_STORE_INT,    UT_OPTION_STORE_REAL,
        UT_OPTION_STORE_REAL,   UT_OPTION_STORE_STRING, UT_OPTION_STORE_DICT,
        UT_OPTION_STORE_DICT};
    return type >= 0 && type < UT_OPTION_NUM_TYPES ? theClasses[type] : UT_OPTION_STORE_INVALID;
}

UT_OptionEntryPtr& UT_OptionEntry::clone(UT_OptionEntryPtr& out) const
{
    // The new entry is built before out lets go of its old one.
    out.reset(new UT_OptionEntry());
    return out;
}

int64_t UT_OptionEntry::getMemoryUsage(bool inclusive) const
{
    return inclusive ? int64_t(sizeof(UT_OptionEntry)) : 0;
}

template <typename T, int CODE>
UT_OptionEntryPtr& UT_OptionEntryImpl<T, CODE>::clone(UT_OptionEntryPtr& out) const
{
    // The value is read before out releases what it held, so out may be the very pointer that owns
    // this entry. The copy has the same T and CODE and therefore reports the same type.
    out.reset(new UT_OptionEntryImpl(myValue));
    return out;
}

template <typename T, int CODE>
int64_t UT_OptionEntryImpl<T, CODE>::getMemoryUsage(bool inclusive) const
{
    // Counted by what the value holds, whichever class of the tree holds it, so that a clone
    // reports what its source reports.
    int64_t bytes = inclusive ? int64_t(sizeof(*this)) : 0;
    // The arrays are asked for their exclusive size, because the array object itself already lies
    // inside sizeof(*this). A dictionary handle only points at its options, so those are counted
    // inclusively, and a null handle adds nothing.
    if constexpr (CODE == UT_OPTION_STRING)
        bytes += stringBytes(myValue);
    else if constexpr (CODE == UT_OPTION_INTARRAY || CODE == UT_OPTION_FLOATARRAY ||
                       CODE == UT_OPTION_STRINGARRAY || CODE == UT_OPTION_DICTARRAY)
        bytes += myValue.getMemoryUsage(false);
    else if constexpr (CODE == UT_OPTION_DICT)
    {
        if (const UT_Options* held = myValue.get())
            bytes += held->getMemoryUsage(true);
    }
    return bytes;
}

// Needed although the value is held as an ordinary string: the inherited clone would create the
// plain string instance, and the copy would no longer be treated as raw by formatting, hashing and
// comparison.
UT_OptionEntryPtr& UT_OptionStringRaw::clone(UT_OptionEntryPtr& out) const
{
    out.reset(new UT_OptionStringRaw(myValue));
    return out;
}

// The member templates clone and getMemoryUsage are defined in this source file, so other
// translation units can link only to the instances listed here. A new value type needs its own
// line. Raw strings have none because they are a class of their own on top of the string instance.
template class UT_OptionEntryImpl<int64_t, UT_OPTION_INT>;
template class UT_OptionEntryImpl<bool, UT_OPTION_BOOL>;
template class UT_OptionEntryImpl<double, UT_OPTION_FLOAT>;
template class UT_OptionEntryImpl<UT_StringHolder, UT_OPTION_STRING>;
template class UT_OptionEntryImpl<Vector2, UT_OPTION_VECTOR2>;
template class UT_OptionEntryImpl<Vector3, UT_OPTION_VECTOR3>;
template class UT_OptionEntryImpl<Vector4, UT_OPTION_VECTOR4>;
template class UT_OptionEntryImpl<Quaternion, UT_OPTION_QUATERNION>;
template class UT_OptionEntryImpl<Matrix3, UT_OPTION_MATRIX3>;
template class UT_OptionEntryImpl<Matrix4, UT_OPTION_MATRIX4>;
template class UT_OptionEntryImpl<Vector2, UT_OPTION_UV>;
template class UT_OptionEntryImpl<Vector3, UT_OPTION_UVW>;
template class UT_OptionEntryImpl<Int64Array, UT_OPTION_INTARRAY>;
template class UT_OptionEntryImpl<DoubleArray, UT_OPTION_FLOATARRAY>;
template class UT_OptionEntryImpl<Matrix2, UT_OPTION_MATRIX2>;
template class UT_OptionEntryImpl<UT_StringArray, UT_OPTION_STRINGARRAY>;
template class UT_OptionEntryImpl<UT_OptionsHolder, UT_OPTION_DICT>;
template class UT_OptionEntryImpl<DictArray, UT_OPTION_DICTARRAY>;

// --- Accessors with defaults -----------------------------------------------------------------------

bool UT_OptionEntry::getBool() const
{
    // The conversion differs from fetchBool: a float entry is read here but refused there, while
    // strings and int arrays give false here but are converted there.
    switch (getType())
    {
    case UT_OPTION_BOOL: return valueOf<bool, UT_OPTION_BOOL>(*this);
    case UT_OPTION_INT: return valueOf<int64_t, UT_OPTION_INT>(*this) != 0;
    // NaN != 0.0 holds, so NaN reads as true.
    case UT_OPTION_FLOAT: return valueOf<double, UT_OPTION_FLOAT>(*this) != 0.0;
    default: return false;
    }
}

int64_t UT_OptionEntry::getInt64() const
{
    // A float entry is truncated and saturated, so 3.9 reads as 3. fetchInt64 refuses a float
    // instead, which makes this accessor the lossy one of the two.
    switch (getType())
    {
    case UT_OPTION_INT: return valueOf<int64_t, UT_OPTION_INT>(*this);
    case UT_OPTION_FLOAT: return truncateToInt64(valueOf<double, UT_OPTION_FLOAT>(*this));
    case UT_OPTION_BOOL: return valueOf<bool, UT_OPTION_BOOL>(*this) ? 1 : 0;
    default: return 0;
    }
}

double UT_OptionEntry::getDouble() const
{
    switch (getType())
    {
    case UT_OPTION_FLOAT: return valueOf<double, UT_OPTION_FLOAT>(*this);
    case UT_OPTION_INT: return double(valueOf<int64_t, UT_OPTION_INT>(*this));
    case UT_OPTION_BOOL: return valueOf<bool, UT_OPTION_BOOL>(*this) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

const UT_StringHolder& UT_OptionEntry::getString() const
{
    // Returns a reference in both cases, to the entry's own text or to the shared null string. The
    // first must not outlive the entry.
    const UT_OptionType type = getType();
    if (type == UT_OPTION_STRING || type == UT_OPTION_STRINGRAW)
        return stringOf(*this);
    return theNullString;
}

const UT_Vector2T<double>& UT_OptionEntry::getVector2() const
{
    // Both two-component types are accepted, and fetchVector3 and fetchVector4 rely on that to
    // widen either with one call.
    switch (getType())
    {
    case UT_OPTION_VECTOR2: return valueOf<Vector2, UT_OPTION_VECTOR2>(*this);
    case UT_OPTION_UV: return valueOf<Vector2, UT_OPTION_UV>(*this);
    default: return theZero2;
    }
}

const UT_Vector3T<double>& UT_OptionEntry::getVector3() const
{
    switch (getType())
    {
    case UT_OPTION_VECTOR3: return valueOf<Vector3, UT_OPTION_VECTOR3>(*this);
    case UT_OPTION_UVW: return valueOf<Vector3, UT_OPTION_UVW>(*this);
    default: return theZero3;
    }
}

UT_Vector4T<double> UT_OptionEntry::getVector4() const
{
    // Returned by value, unlike the smaller vectors, because the quaternion case has to build a
    // new object that no reference could outlive.
    switch (getType())
    {
    case UT_OPTION_VECTOR4: return valueOf<Vector4, UT_OPTION_VECTOR4>(*this);
    case UT_OPTION_QUATERNION:
    {
        const double* q = valueOf<Quaternion, UT_OPTION_QUATERNION>(*this).data();
        return Vector4(q[0], q[1], q[2], q[3]);
    }
    default: return theZero4;
    }
}

UT_QuaternionT<double> UT_OptionEntry::getQuaternion() const
{
    switch (getType())
    {
    case UT_OPTION_QUATERNION: return valueOf<Quaternion, UT_OPTION_QUATERNION>(*this);
    // The four numbers are taken over as they are, without normalizing.
    case UT_OPTION_VECTOR4:
    {
        const double* v = valueOf<Vector4, UT_OPTION_VECTOR4>(*this).data();
        return Quaternion(v[0], v[1], v[2], v[3]);
    }
    default: return theIdentityQuaternion;
    }
}

const UT_Matrix2T<double>& UT_OptionEntry::getMatrix2() const
{
    return getType() == UT_OPTION_MATRIX2 ? valueOf<Matrix2, UT_OPTION_MATRIX2>(*this)
                                          : theIdentity2;
}

const UT_Matrix3T<double>& UT_OptionEntry::getMatrix3() const
{
    return getType() == UT_OPTION_MATRIX3 ? valueOf<Matrix3, UT_OPTION_MATRIX3>(*this)
                                          : theIdentity3;
}

const UT_Matrix4T<double>& UT_OptionEntry::getMatrix4() const
{
    return getType() == UT_OPTION_MATRIX4 ? valueOf<Matrix4, UT_OPTION_MATRIX4>(*this)
                                          : theIdentity4;
}

const UT_ValArray<int64_t>& UT_OptionEntry::getInt64Array() const
{
    return getType() == UT_OPTION_INTARRAY ? int64sOf(*this) : theEmptyInt64s;
}

const UT_ValArray<double>& UT_OptionEntry::getDoubleArray() const
{
    return getType() == UT_OPTION_FLOATARRAY ? doublesOf(*this) : theEmptyDoubles;
}

const UT_StringArray& UT_OptionEntry::getStringArray() const
{
    return getType() == UT_OPTION_STRINGARRAY ? stringsOf(*this) : theEmptyStrings;
}

const UT_OptionsHolder& UT_OptionEntry::getDict() const
{
    return getType() == UT_OPTION_DICT ? dictOf(*this) : theEmptyHolder;
}

const UT_Array<UT_OptionsHolder>& UT_OptionEntry::getDictArray() const
{
    return getType() == UT_OPTION_DICTARRAY ? dictsOf(*this) : theEmptyHolders;
}

// --- Imports -------------------------------------------------------------------------------------

bool UT_OptionEntry::fetchInt64(int64_t& value) const
{
    switch (getType())
    {
    // Float entries are refused rather than truncated. From an array only the first element
    // counts, and an empty array fails because it has none.
    case UT_OPTION_INT: value = valueOf<int64_t, UT_OPTION_INT>(*this); return true;
    case UT_OPTION_BOOL: value = valueOf<bool, UT_OPTION_BOOL>(*this) ? 1 : 0; return true;
    case UT_OPTION_INTARRAY:
        if (int64sOf(*this).isEmpty())
            return false;
        value = int64sOf(*this)[0];
        return true;
    default: return false;
    }
}

bool UT_OptionEntry::fetchBool(bool& value) const
{
    switch (getType())
    {
    case UT_OPTION_INT: value = valueOf<int64_t, UT_OPTION_INT>(*this) != 0; return true;
    case UT_OPTION_BOOL: value = valueOf<bool, UT_OPTION_BOOL>(*this); return true;
    // A string is true when it has any text at all, so "0" and "false" both give true. Float
    // entries are not accepted here.
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW: value = stringOf(*this).length() > 0; return true;
    case UT_OPTION_INTARRAY:
        if (int64sOf(*this).isEmpty())
            return false;
        value = int64sOf(*this)[0] != 0;
        return true;
    default: return false;
    }
}

bool UT_OptionEntry::fetchFloat(double& value) const
{
    const UT_OptionType type = getType();
    // scalarOf leaves value alone when it returns false, so the array cases below start from an
    // untouched output.
    if (scalarOf(*this, type, value))
        return true;
    if (type == UT_OPTION_INTARRAY && !int64sOf(*this).isEmpty())
    {
        value = double(int64sOf(*this)[0]);
        return true;
    }
    if (type == UT_OPTION_FLOATARRAY && !doublesOf(*this).isEmpty())
    {
        value = doublesOf(*this)[0];
        return true;
    }
    return false;
}

bool UT_OptionEntry::fetchString(UT_StringHolder& value) const
{
    switch (getType())
    {
    // Raw and plain strings give the same text, so the distinction is lost in the output. Numbers
    // are not turned into text here; formatValue does that.
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW: value = stringOf(*this); return true;
    case UT_OPTION_STRINGARRAY:
        if (stringsOf(*this).isEmpty())
            return false;
        value = stringsOf(*this)[0];
        return true;
    default: return false;
    }
}

bool UT_OptionEntry::fetchStringArray(UT_StringArray& value) const
{
    switch (getType())
    {
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
    {
        const UT_StringHolder text = stringOf(*this); // value may share nothing with it
        value.clear();
        value.append(text);
        return true;
    }
    case UT_OPTION_STRINGARRAY:
        // Skips the assignment when the caller passed the entry's own array. An empty array is a
        // success with an empty result, whereas fetchString fails on it.
        if (&value != &stringsOf(*this))
            value = stringsOf(*this);
        return true;
    default: return false;
    }
}

bool UT_OptionEntry::fetchIntArray(UT_Array<int32_t>& value) const
{
    // Keeps the low 32 bits instead of clamping, and the call still reports success: 4294967301
    // becomes 5 and 2147483648 becomes -2147483648. The detour through unsigned types makes the
    // bit selection explicit.
    auto low32 = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
    switch (getType())
    {
    case UT_OPTION_INT:
        value.clear();
        value.append(low32(valueOf<int64_t, UT_OPTION_INT>(*this)));
        return true;
    case UT_OPTION_BOOL:
        value.clear();
        value.append(valueOf<bool, UT_OPTION_BOOL>(*this) ? 1 : 0);
        return true;
    case UT_OPTION_INTARRAY:
    {
        const Int64Array& a = int64sOf(*this);
        value.clear();
        // Reserving the full size up front keeps the appends from growing the array step by step.
        value.raiseCapacity(a.size());
        for (int64_t v : a)
            value.append(low32(v));
        return true;
    }
    default: return false;
    }
}

bool UT_OptionEntry::fetchInt64Array(UT_Array<int64_t>& value) const
{
    switch (getType())
    {
    case UT_OPTION_INT:
        value.clear();
        value.append(valueOf<int64_t, UT_OPTION_INT>(*this));
        return true;
    case UT_OPTION_BOOL:
        value.clear();
        value.append(valueOf<bool, UT_OPTION_BOOL>(*this) ? 1 : 0);
        return true;
    case UT_OPTION_INTARRAY:
        // The output may be the entry's own array, in which case it already holds the result.
        if (&value != &int64sOf(*this))
            value = int64sOf(*this);
        return true;
    default: return false;
    }
}

namespace
{
/// fetchFloatArray for either output element type.
template <typename F>
bool fetchReals(const UT_OptionEntry& e, UT_Array<F>& value)
{
    const UT_OptionType type = e.getType();
    double s;
    // A scalar becomes a one-element array and a component type its flat storage, so a 4 by 4
    // matrix gives 16 elements. Int and float arrays are converted element by element and may be
    // empty, which still counts as success.
    if (scalarOf(e, type, s))
    {
        value.clear();
        value.append(F(s));
        return true;
    }
    int n;
    if (const double* c = componentsOf(e, type, n))
    {
        value.clear();
        value.raiseCapacity(n);
        for (int i = 0; i < n; ++i)
            value.append(F(c[i]));
        return true;
    }
    if (type == UT_OPTION_INTARRAY)
    {
        const Int64Array& a = int64sOf(e);
        value.clear();
        value.raiseCapacity(a.size());
        for (int64_t v : a)
            value.append(F(double(v)));
        return true;
    }
    if (type == UT_OPTION_FLOATARRAY)
    {
        const DoubleArray& a = doublesOf(e);
        // Compared as untyped addresses because F may be float, which makes the two array types
        // unrelated. Without this test, clearing value would empty the source before the loop
        // reads it when both are the same array.
        if (static_cast<const void*>(&value) == &a)
            return true;
        value.clear();
        value.raiseCapacity(a.size());
        for (double v : a)
            value.append(F(v));
        return true;
    }
    return false;
}
} // namespace

bool UT_OptionEntry::fetchFloatArray(UT_Array<double>& value) const
{
    return fetchReals(*this, value);
}

bool UT_OptionEntry::fetchFloatArray(UT_Array<float>& value) const
{
    return fetchReals(*this, value);
}

bool UT_OptionEntry::fetchVector2(UT_Vector2T<double>& value) const
{
    const UT_OptionType type = getType();
    Vector2 v;
    // The order of attempts is Vector2, arrays of at least two elements, UV, then a scalar spread
    // over both components: 3 gives (3, 3). A one-element array is not spread; it fails, since
    // scalarOf does not accept arrays. Longer vectors are not cut down.
    if (fixedSizeRule(*this, type, UT_OPTION_VECTOR2, 2, v.data()))
    {
        value = v;
        return true;
    }
    if (type == UT_OPTION_UV)
    {
        value = valueOf<Vector2, UT_OPTION_UV>(*this);
        return true;
    }
    double s;
    if (!scalarOf(*this, type, s))
        return false;
    value = Vector2(s);
    return true;
}

bool UT_OptionEntry::fetchVector3(UT_Vector3T<double>& value) const
{
    const UT_OptionType type = getType();
    Vector3 v;
    if (fixedSizeRule(*this, type, UT_OPTION_VECTOR3, 3, v.data()))
    {
        value = v;
        return true;
    }
    if (type == UT_OPTION_UVW)
    {
        value = valueOf<Vector3, UT_OPTION_UVW>(*this);
        return true;
    }
    if (type == UT_OPTION_VECTOR2 || type == UT_OPTION_UV)
    {
        // Widening sets z to 0, so (1, 2) becomes (1, 2, 0). The reverse direction does not exist:
        // fetchVector2 refuses three components.
        const Vector2& xy = getVector2();
        value = Vector3(xy.x(), xy.y(), 0.0);
        return true;
    }
    double s;
    if (!scalarOf(*this, type, s))
        return false;
    value = Vector3(s);
    return true;
}

bool UT_OptionEntry::fetchVector4(UT_Vector4T<double>& value) const
{
    const UT_OptionType type = getType();
    Vector4 v;
    if (fixedSizeRule(*this, type, UT_OPTION_VECTOR4, 4, v.data()))
    {
        value = v;
        return true;
    }
    switch (type)
    {
    // getVector4 already copies the quaternion's components in order.
    case UT_OPTION_QUATERNION: value = getVector4(); return true;
    case UT_OPTION_VECTOR3:
    case UT_OPTION_UVW:
    {
        const Vector3& xyz = getVector3();
        // Widened vectors get w = 1, so (1, 2, 3) becomes (1, 2, 3, 1) and (1, 2) becomes (1, 2,
        // 0, 1). A scalar below fills all four components instead, w included: 2 gives (2, 2, 2,
        // 2).
        value = Vector4(xyz.x(), xyz.y(), xyz.z(), 1.0);
        return true;
    }
    case UT_OPTION_VECTOR2:
    case UT_OPTION_UV:
    {
        const Vector2& xy = getVector2();
        value = Vector4(xy.x(), xy.y(), 0.0, 1.0);
        return true;
    }
    default: break;
    }
    double s;
    if (!scalarOf(*this, type, s))
        return false;
    value = Vector4(s, s, s, s);
    return true;
}

bool UT_OptionEntry::fetchQuaternion(UT_QuaternionT<double>& value) const
{
    const UT_OptionType type = getType();
    Quaternion q;
    if (fixedSizeRule(*this, type, UT_OPTION_QUATERNION, 4, q.data()))
    {
        value = q;
        return true;
    }
    // There is no scalar fallback as there is for vectors and matrices: an int or float entry
    // fails. Int and float arrays of at least four elements were already accepted by the rule
    // above.
    if (type != UT_OPTION_VECTOR4)
        return false;
    value = getQuaternion();
    return true;
}

bool UT_OptionEntry::fetchMatrix2(UT_Matrix2T<double>& value) const
{
    return fetchMatrix(*this, UT_OPTION_MATRIX2, 2, value);
}

bool UT_OptionEntry::fetchMatrix3(UT_Matrix3T<double>& value) const
{
    return fetchMatrix(*this, UT_OPTION_MATRIX3, 3, value);
}

bool UT_OptionEntry::fetchMatrix4(UT_Matrix4T<double>& value) const
{
    return fetchMatrix(*this, UT_OPTION_MATRIX4, 4, value);
}

bool UT_OptionEntry::fetchDict(UT_OptionsHolder& value) const
{
    switch (getType())
    {
    case UT_OPTION_DICT: value = dictOf(*this); return true;
    case UT_OPTION_DICTARRAY:
        // Like the other single-value fetches, this takes the first element and fails on an empty
        // array.
        if (dictsOf(*this).isEmpty())
            return false;
        value = dictsOf(*this)[0];
        return true;
    default: return false;
    }
}

bool UT_OptionEntry::fetchDictArray(UT_Array<UT_OptionsHolder>& value) const
{
    switch (getType())
    {
    case UT_OPTION_DICT:
    {
        // A handle of its own keeps the dictionary reachable whatever value.clear() releases.
        const UT_OptionsHolder holder = dictOf(*this);
        value.clear();
        value.append(holder);
        return true;
    }
    case UT_OPTION_DICTARRAY:
        if (&value != &dictsOf(*this))
            value = dictsOf(*this);
        return true;
    default: return false;
    }
}

// --- Hash and equality ---------------------------------------------------------------------------

uint32_t UT_OptionEntry::hash() const
{
    const UT_OptionType type = getType();
    // An array's hash: W64(n), then s * 37 + the element's hash for each element.
    auto arrayHash = [](int64_t n, auto&& elementHash)
    {
        // The length seeds the sum, so an empty array hashes to W64(0). A single element e gives
        // W64(1) * 37 + hash(e), and multiplying at each step makes the order of elements count.
        // The arithmetic wraps modulo 2^32, which is well defined for unsigned values.
        uint32_t s = W64(uint64_t(n));
        for (int64_t i = 0; i < n; ++i)
            s = s * 37 + elementHash(i);
        return s;
    };
    uint32_t v = 0;
    int n;
    if (const double* c = componentsOf(*this, type, n))
    {
        // The previous result is added to the pattern before each mix, so (1, 2) and (2, 1) go
        // through different sums.
        for (int i = 0; i < n; ++i)
            v = W64(D(c[i]) + uint64_t(v));
    }
    else
    {
        switch (type)
        {
        // Only the low 32 bits of an int take part, so 1 and 4294967297 share a hash although
        // isEqual tells them apart. Elements of int arrays are mixed with all 64 bits.
        case UT_OPTION_INT: v = W32(uint32_t(uint64_t(valueOf<int64_t, UT_OPTION_INT>(*this)))); break;
        case UT_OPTION_BOOL: v = valueOf<bool, UT_OPTION_BOOL>(*this) ? 1 : 0; break;
        case UT_OPTION_FLOAT: v = W64(D(valueOf<double, UT_OPTION_FLOAT>(*this))); break;
        case UT_OPTION_STRING:
        case UT_OPTION_STRINGRAW: v = stringOf(*this).hash(); break;
        case UT_OPTION_INTARRAY:
        {
            const Int64Array& a = int64sOf(*this);
            v = arrayHash(a.size(), [&a](int64_t i) { return W64(uint64_t(a[i])); });
            break;
        }
        case UT_OPTION_FLOATARRAY:
        {
            const DoubleArray& a = doublesOf(*this);
            v = arrayHash(a.size(), [&a](int64_t i) { return W64(D(a[i])); });
            break;
        }
        case UT_OPTION_STRINGARRAY:
        {
            const UT_StringArray& a = stringsOf(*this);
            v = arrayHash(a.size(), [&a](int64_t i) { return a[i].hash(); });
            break;
        }
        case UT_OPTION_DICT: v = dictOf(*this).hash(); break;
        case UT_OPTION_DICTARRAY:
        {
            const DictArray& a = dictsOf(*this);
            v = arrayHash(a.size(), [&a](int64_t i) { return a[i].hash(); });
            break;
        }
        default: break;
        }
    }
    // Mixing in the type code separates entries whose values hash alike, such as a Vector2 and a
    // UV with the same numbers. isEqual treats those as different too.
    return W32(uint32_t(type)) ^ v;
}

bool UT_OptionEntry::isEqual(const UT_OptionEntry& other, double tolerance) const
{
    const UT_OptionType type = getType();
    // No conversion takes place: int 1 differs from float 1.0, and a raw string differs from a
    // plain string with the same text.
    if (type != other.getType())
        return false;
    int n;
    if (const double* a = componentsOf(*this, type, n))
    {
        // The types are equal by now, so the second call sets n to the same count. There is no
        // identity shortcut on this path: a vector with a NaN component is unequal even to itself,
        // unlike a float array.
        const double* b = componentsOf(other, type, n);
        for (int i = 0; i < n; ++i)
            if (!withinTolerance(a[i], b[i], tolerance))
                return false;
        return true;
    }
    switch (type)
    {
    case UT_OPTION_INT:
        return valueOf<int64_t, UT_OPTION_INT>(*this) == valueOf<int64_t, UT_OPTION_INT>(other);
    case UT_OPTION_BOOL:
        return valueOf<bool, UT_OPTION_BOOL>(*this) == valueOf<bool, UT_OPTION_BOOL>(other);
    case UT_OPTION_FLOAT:
        return withinTolerance(valueOf<double, UT_OPTION_FLOAT>(*this),
                               valueOf<double, UT_OPTION_FLOAT>(other), tolerance);
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW: return stringOf(*this) == stringOf(other);
    case UT_OPTION_INTARRAY:
    {
        if (this == &other)
            return true;
        const Int64Array& a = int64sOf(*this);
        const Int64Array& b = int64sOf(other);
        // The sizes are compared first because std::equal takes only the start of the second range
        // and would read past a shorter one.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    case UT_OPTION_FLOATARRAY:
    {
        // Exact: the tolerance does not apply, and an array holding NaN equals only itself.
        if (this == &other)
            return true;
        const DoubleArray& a = doublesOf(*this);
        const DoubleArray& b = doublesOf(other);
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    case UT_OPTION_STRINGARRAY: return stringsOf(*this) == stringsOf(other);
    // Nested dictionaries compare exactly whatever the tolerance.
    case UT_OPTION_DICT: return dictOf(*this) == dictOf(other);
    case UT_OPTION_DICTARRAY:
    {
        if (this == &other)
            return true;
        const DictArray& a = dictsOf(*this);
        const DictArray& b = dictsOf(other);
        // Elements are compared with the same exact dictionary comparison as a single dictionary
        // entry; the tolerance is not passed on.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    default: return false;
    }
}

// --- Value text ----------------------------------------------------------------------------------

bool UT_OptionEntry::formatValue(int style, UT_TextBuffer& out) const
{
    // The buffer is cleared before the style is checked, so a failed call leaves it empty. The
    // range check must stay ahead of appendValueText, which uses the style as a table index
    // without testing it.
    out.clear();
    if (style < 0 || style > 2)
        return false;
    return appendValueText(style, out);
}

bool UT_OptionEntry::formatValueString(int style, UT_MutableString& out) const
{
    UT_TextBuffer text;
    if (!formatValue(style, text))
    {
        // On failure out is assigned from a null pointer, so it does not keep its earlier text.
        out.deepAssign(nullptr);
        return false;
    }
    text.copyToMutableString(out);
    return true;
}

// Appends without clearing, which is what allows dictionary text to be written in the middle of a
// list. styleCode must be 0, 1 or 2.
bool UT_OptionEntry::appendValueText(int styleCode, UT_TextBuffer& out) const
{
    const UT_OptionType type = getType();
    const TextStyle& style = theStyles[styleCode];

    // A dictionary's text: every entry of the held dictionary in storage order, in this style.
    auto appendDict = [&](const UT_OptionsHolder& holder)
    { holder.options().appendDictText(out, false, styleCode); };

    int n;
    if (const double* c = componentsOf(*this, type, n))
    {
        // Only matrices have a row shorter than n; for the rest rowLength equals n and selects the
        // flat form.
        const int rowLength = type == UT_OPTION_MATRIX2   ? 2
                              : type == UT_OPTION_MATRIX3 ? 3
                              : type == UT_OPTION_MATRIX4 ? 4
                                                          : n;
        appendComponents(out, styleCode, c, n, rowLength, type == UT_OPTION_QUATERNION);
        return true;
    }
    switch (type)
    {
    // Grouping is used only for a single int in style 0. Array elements are written ungrouped in
    // every style, so a grouping mark cannot be confused with the separator between elements.
    case UT_OPTION_INT: appendInt64(out, valueOf<int64_t, UT_OPTION_INT>(*this), styleCode == 0); return true;
    case UT_OPTION_BOOL:
    {
        const bool b = valueOf<bool, UT_OPTION_BOOL>(*this);
        // Style 1 spells the value as Python does; the other two write 1 or 0.
        appendText(out, styleCode == 1 ? (b ? "True" : "False") : (b ? "1" : "0"));
        return true;
    }
    // Six significant digits make this form lossy: 1234567.0 comes out as 1.23457e+06.
    case UT_OPTION_FLOAT: appendNumber(out, 6, valueOf<double, UT_OPTION_FLOAT>(*this)); return true;
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
    {
        // The text abc as a plain string is bare in style 0 and quoted in styles 1 and 2; as a raw
        // string it is quoted only in style 2.
        const UT_StringHolder& s = stringOf(*this);
        // A raw string stands bare in the readable and the literal styles.
        const bool quoted = type == UT_OPTION_STRING ? styleCode != 0 : styleCode == 2;
        if (quoted)
            appendQuoted(out, s);
        else
            out.append(s.c_str(), s.length());
        return true;
    }
    case UT_OPTION_INTARRAY:
    {
        const Int64Array& a = int64sOf(*this);
        appendList(out, style, styleCode, a.size(), [&](int64_t i) { appendInt64(out, a[i], false); });
        return true;
    }
    case UT_OPTION_FLOATARRAY:
    {
        const DoubleArray& a = doublesOf(*this);
        // 17 significant digits are enough to read back the same double, so array elements keep
        // their exact value where single floats and vector components do not.
        appendList(out, style, styleCode, a.size(), [&](int64_t i) { appendNumber(out, 17, a[i]); });
        return true;
    }
    case UT_OPTION_STRINGARRAY:
    {
        const UT_StringArray& a = stringsOf(*this);
        // Elements are quoted in every style, even in style 0 where a single string stands bare;
        // otherwise a text containing ", " would look like two elements.
        appendList(out, style, styleCode, a.size(), [&](int64_t i) { appendQuoted(out, a[i]); });
        return true;
    }
    case UT_OPTION_DICT: appendDict(dictOf(*this)); return true;
    case UT_OPTION_DICTARRAY:
    {
        const DictArray& a = dictsOf(*this);
        appendList(out, style, styleCode, a.size(), [&](int64_t i) { appendDict(a[i]); });
        return true;
    }
    default: return false;
    }
}

/*
 * Keeps a dictionary of named, typed values in a table that maps each name to one owned entry
 * object. The typed setters, the text reader and the binary reader build a complete entry and
 * store it through setEntry, which keeps the count of names without an entry and runs the
 * optionChanged hook. Bulk work switches myNotify off and then runs the hook once with a null
 * name. The fetches look an entry up and let it convert itself, leaving the output alone when
 * nothing fits. Text goes through a small recursive reader, while the binary form is a count
 * followed by name, type code and value for each entry.
 */
#include "UT_Options.h"

#include "UT_BinaryEncoding.h"
#include "UT_IStream.h"
#include "UT_JSONParser.h"
#include "UT_OptionsJSON.h"

#include "UT_MutableString.h"
#include "UT_OFStream.h"
#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"
#include "UT_VectorTypes.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iostream>

UT_Options::UT_Options(const UT_Options& other)
{
    *this = other;
}

// Reads a list of declarations, each followed by its values, up to a null or empty declaration.
// For example ("int a", 1, "vector3 v", 1.0, 2.0, 3.0, nullptr) stores a = 1 and v = (1, 2, 3).
// The arguments carry no types of their own, so each must match its declaration exactly: an
// "int64" needs a 64-bit argument and every real must arrive as a double.
UT_Options::UT_Options(const char* declaration, ...)
{
    va_list args;
    va_start(args, declaration);
    for (const char* text = declaration; text && *text; text = va_arg(args, const char*))
    {
        int32_t type, components, count;
        bool int64Named;
        const char* at = parseDeclaration(text, type, components, count, int64Named);
        // How many arguments follow an unreadable declaration is unknown, so the walk ends here.
        // What was stored before it stays.
        if (!at)
            break;
        const UT_StringHolder name(at);
        // True for the "i_" prefix on a type of several components: "i_vector3 v" has three
        // components but takes a single argument.
        const bool one = count == 1 && components != 1;
        switch (type)
        {
        case UT_OPTION_INT:
            // An argument must be taken at the width the caller passed; a wrong width would put
            // every later argument out of step.
            setInt64(name, int64Named ? va_arg(args, int64_t) : int64_t(va_arg(args, int32_t)));
            break;
        case UT_OPTION_BOOL: setBool(name, va_arg(args, int32_t) != 0); break;
        case UT_OPTION_FLOAT: setFloat(name, va_arg(args, double)); break;
        case UT_OPTION_STRING:
        case UT_OPTION_STRINGRAW:
        {
            const char* value = va_arg(args, const char*);
            const UT_StringHolder holder(value ? value : "");
            if (type == UT_OPTION_STRING)
                setString(name, holder);
            else
                setStringRaw(name, holder);
            break;
        }
        case UT_OPTION_INTARRAY:
        case UT_OPTION_FLOATARRAY:
        case UT_OPTION_STRINGARRAY:
        {
            UT_ValArray<int64_t> ints;
            UT_ValArray<double> reals;
            UT_StringArray texts;
            // Takes count arguments, which equals the element count unless the prefix reduced it
            // to one. With "i_int[3]" and the value 7, this loop reads the 7 and the next one
            // repeats it to give 7, 7, 7.
            for (int32_t i = 0; i < count; ++i)
            {
                if (type == UT_OPTION_INTARRAY)
                    ints.append(int64Named ? va_arg(args, int64_t)
                                           : int64_t(va_arg(args, int32_t)));
                else if (type == UT_OPTION_FLOATARRAY)
                    reals.append(va_arg(args, double));
                else
                {
                    const char* value = va_arg(args, const char*);
                    texts.append(UT_StringHolder(value ? value : ""));
                }
            }
            // One value given for all elements (none stored for an empty array).
            for (int32_t i = count; i < components; ++i)
            {
                if (type == UT_OPTION_INTARRAY)
                    ints.append(ints[0]);
                else if (type == UT_OPTION_FLOATARRAY)
                    reals.append(reals[0]);
                else
                    texts.append(UT_StringHolder(texts[0].c_str()));
            }
            // "i_int[0]" still has one argument, which had to be taken so that the next
            // declaration is read from the right place; here it is dropped again.
            if (components == 0)
                ints.clear(), reals.clear(), texts.clear();
            if (type == UT_OPTION_INTARRAY)
                setInt64Array(name, ints);
            else if (type == UT_OPTION_FLOATARRAY)
                setFloatArray(name, reals);
            else
                setStringArray(name, texts);
            break;
        }
        default:
        {
            // Vectors, quaternions and matrices: components through float.
            const bool matrix = type == UT_OPTION_MATRIX3 || type == UT_OPTION_MATRIX4;
            // Only used for matrices, where it turns a flat index into a test for the diagonal.
            const int32_t side = type == UT_OPTION_MATRIX3 ? 3 : 4;
            double c[16] = {};
            if (one)
            {
                // The value passes through 32-bit precision before it is stored as a double, so
                // 0.1 becomes about 0.10000000149.
                const double value = double(float(va_arg(args, double)));
                // A single value fills every component of a vector or quaternion, but only the
                // diagonal of a matrix. In a matrix3, side + 1 is 4, so the indexes 0, 4 and 8 get
                // the value and the others stay zero; in a matrix4 they are 0, 5, 10 and 15.
                for (int32_t i = 0; i < components; ++i)
                    c[i] = !matrix || i % (side + 1) == 0 ? value : 0.0;
            }
            else
            {
                for (int32_t i = 0; i < components && i < 16; ++i)
                    c[i] = double(float(va_arg(args, double)));
            }
            switch (type)
            {
            case UT_OPTION_VECTOR2: setVector2(name, c[0], c[1]); break;
            case UT_OPTION_UV: setUV(name, UT_Vector2T<double>(c[0], c[1])); break;
            case UT_OPTION_VECTOR3: setVector3(name, c[0], c[1], c[2]); break;
            case UT_OPTION_UVW: setUVW(name, UT_Vector3T<double>(c[0], c[1], c[2])); break;
            case UT_OPTION_VECTOR4: setVector4(name, c[0], c[1], c[2], c[3]); break;
            case UT_OPTION_QUATERNION:
                setQuaternion(name, UT_QuaternionT<double>(c[0], c[1], c[2], c[3]));
                break;
            case UT_OPTION_MATRIX3:
            {
                UT_Matrix3T<double> m;
                std::copy(c, c + 9, m.data());
                setMatrix3(name, m);
                break;
            }
            case UT_OPTION_MATRIX4:
            {
                UT_Matrix4T<double> m;
                std::copy(c, c + 16, m.data());
                setMatrix4(name, m);
                break;
            }
            default: break;
            }
        }
        }
    }
    va_end(args);
}

UT_Options::~UT_Options() = default;

// Replaces the whole contents with clones, so the two dictionaries share no entry objects. The
// clones go straight into the table instead of through setEntry, which is why the hook runs only
// once, at the end.
UT_Options& UT_Options::operator=(const UT_Options& other)
{
    // Without this test, clear would destroy the entries that are about to be copied.
    if (this == &other)
        return *this;
    clear();
    // The iteration passes names without an entry by: they are not copied.
    for (const auto& option : other)
    {
        UT_OptionEntryPtr copy;
        option.entry()->clone(copy);
        myTable[option.name()] = std::move(copy);
    }
    optionChanged(nullptr);
    return *this;
}

// Drops every name and resets the count of names without an entry, which must always agree with
// the table. It does not run the hook; that is left to the caller, as operator= and loadBinary do.
void UT_Options::clear()
{
    myTable.clear();
    myNamesWithoutEntry = 0;
}

int64_t UT_Options::getMemoryUsage(bool inclusive) const
{
    int64_t bytes = inclusive ? int64_t(sizeof(*this)) : 0;
    // The slots count at the table's full capacity, whether they are in use or not.
    bytes += int64_t(myTable.capacity() * sizeof(Table::Slot));
    for (const auto& option : *this)
        bytes += option.entry()->getMemoryUsage(true);
    return bytes;
}

// The hook that runs after a change, empty here. It gets the name of the single entry that
// changed, or null when several may have changed at once.
void UT_Options::optionChanged(const char*)
{
}

// The central store: takes ownership of entry and replaces whatever the name held, of whatever
// type. A null entry is allowed and keeps the name in the table without a value;
// myNamesWithoutEntry counts such names, and iteration passes them by.
UT_Options& UT_Options::setEntry(const UT_StringHandle& name, UT_OptionEntryPtr entry)
{
    if (myNamesWithoutEntry == 0 && entry)
    {
        // No name lacks an entry before or after: the count stays.
        myTable[name] = std::move(entry);
    }
    else
    {
        // The old state must be read before the assignment below, because indexing the table
        // creates a missing name.
        const auto found = myTable.find(name);
        const bool hadNone = found != myTable.end() && !found->value();
        const bool hasNone = !entry;
        myTable[name] = std::move(entry);
        // Changes the count by the difference between the new and the old state. A new name
        // without an entry gives 1 - 0 = +1, a real entry over an empty one gives 0 - 1 = -1, and
        // empty over empty gives 0.
        myNamesWithoutEntry += int64_t(hasNone) - int64_t(hadNone);
    }
    // The old entry went before the hook runs, so that it sees only the new value.
    if (myNotify)
        optionChanged(name.c_str());
    return *this;
}

void UT_Options::removeEntry(const UT_StringHandle& name)
{
    const auto found = myTable.find(name);
    if (found == myTable.end())
        return;
    // Must come before the erase, after which found no longer refers to a slot. The test counts as
    // 1 for a name without an entry and 0 otherwise.
    myNamesWithoutEntry -= !found->value();
    myTable.erase(found);
    // The hook runs only when a name was really removed; an unknown name returned above without a
    // call.
    if (myNotify)
        optionChanged(name.c_str());
}

// --- Typed stores -----------------------------------------------------------------------------

namespace
{
// Builds an entry for a scalar, vector, quaternion or matrix. The code is a separate parameter
// because one value type can serve two codes, as UT_Vector2T<double> does for vector2 and uv.
template <typename T, int CODE>
UT_OptionEntryPtr entryOf(T value)
{
    return UT_OptionEntryPtr(new UT_OptionEntryImpl<T, CODE>(std::move(value)));
}

// Copies n elements into a new array entry, converting each to the array's element type, such as
// int32 to int64 or float to double. With n zero or negative the array is empty and values is not
// read, so it may then be null.
template <typename ENTRY, typename T, typename S>
UT_OptionEntryPtr arrayEntryOf(const S* values, int64_t n)
{
    T array;
    if (n > 0)
    {
        // Reserving exactly n leaves no spare capacity in the entry, since the array is moved into
        // it with its storage.
        array.changeCapacity(n);
        for (int64_t i = 0; i < n; ++i)
            array.append(typename T::value_type(values[i]));
    }
    return UT_OptionEntryPtr(new ENTRY(std::move(array)));
}

/// A vector, quaternion or matrix in the other precision, element by element.
template <typename TO, typename FROM>
TO converted(const FROM& from)
{
    TO to;
    // The element count follows from the sizes: a UT_Vector3T<double> has 24 / 8 = 3 elements and
    // its float form 12 / 4 = 3. This holds only while these classes contain nothing besides their
    // elements, and the assertion below catches two types whose counts differ.
    constexpr size_t n = sizeof(TO) / sizeof(*to.data());
    static_assert(n == sizeof(FROM) / sizeof(*from.data()));
    // The unary plus in the cast turns the element reference into a value, so that decltype names
    // the plain type (double or float) to convert to.
    for (size_t i = 0; i < n; ++i)
        to.data()[i] = decltype(+*to.data())(from.data()[i]);
    return to;
}

/// A copy whose capacity is its size, as the array entries hold their values.
template <typename T>
T exactCopy(const T& values)
{
    // An empty source skips the reservation and gives an array without storage of its own making.
    T copy;
    if (!values.isEmpty())
    {
        copy.changeCapacity(values.size());
        for (const auto& v : values)
            copy.append(v);
    }
    return copy;
}
} // namespace

// Like the other typed setters, this makes a new entry and hands it to setEntry, so an earlier
// value of another type under the same name is replaced, not converted to.
UT_Options& UT_Options::setInt64(const UT_StringHandle& name, int64_t value)
{
    return setEntry(name, entryOf<int64_t, UT_OPTION_INT>(value));
}

UT_Options& UT_Options::setBool(const UT_StringHandle& name, bool value)
{
    return setEntry(name, entryOf<bool, UT_OPTION_BOOL>(value));
}

UT_Options& UT_Options::setFloat(const UT_StringHandle& name, double value)
{
    return setEntry(name, entryOf<double, UT_OPTION_FLOAT>(value));
}

UT_Options& UT_Options::setString(const UT_StringHandle& name, const UT_StringHolder& value)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionString(value)));
}

UT_Options& UT_Options::setStringRaw(const UT_StringHandle& name, const UT_StringHolder& value)
{
    // The entry differs from a plain string only in its type code, but that decides how its text
    // is written and makes it unequal to a string entry with the same characters.
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionStringRaw(value)));
}

UT_Options& UT_Options::setVector2(const UT_StringHandle& name, const UT_Vector2T<double>& value)
{
    return setEntry(name, entryOf<UT_Vector2T<double>, UT_OPTION_VECTOR2>(value));
}
// The float overloads widen to double, which is exact, and then take the double path, so that only
// one overload for each type builds an entry.
UT_Options& UT_Options::setVector2(const UT_StringHandle& name, const UT_Vector2T<float>& value)
{
    return setVector2(name, converted<UT_Vector2T<double>>(value));
}
UT_Options& UT_Options::setVector2(const UT_StringHandle& name, double x, double y)
{
    return setVector2(name, UT_Vector2T<double>(x, y));
}

UT_Options& UT_Options::setVector3(const UT_StringHandle& name, const UT_Vector3T<double>& value)
{
    return setEntry(name, entryOf<UT_Vector3T<double>, UT_OPTION_VECTOR3>(value));
}
UT_Options& UT_Options::setVector3(const UT_StringHandle& name, const UT_Vector3T<float>& value)
{
    return setVector3(name, converted<UT_Vector3T<double>>(value));
}
UT_Options& UT_Options::setVector3(const UT_StringHandle& name, double x, double y, double z)
{
    return setVector3(name, UT_Vector3T<double>(x, y, z));
}

UT_Options& UT_Options::setVector4(const UT_StringHandle& name, const UT_Vector4T<double>& value)
{
    return setEntry(name, entryOf<UT_Vector4T<double>, UT_OPTION_VECTOR4>(value));
}
UT_Options& UT_Options::setVector4(const UT_StringHandle& name, const UT_Vector4T<float>& value)
{
    return setVector4(name, converted<UT_Vector4T<double>>(value));
}
UT_Options& UT_Options::setVector4(const UT_StringHandle& name, double x, double y, double z,
                                   double w)
{
    return setVector4(name, UT_Vector4T<double>(x, y, z, w));
}

UT_Options& UT_Options::setUV(const UT_StringHandle& name, const UT_Vector2T<double>& value)
{
    // Has the same value type as vector2 but its own code. Lookups accept either one for the
    // other, while comparison and the saved forms keep them apart.
    return setEntry(name, entryOf<UT_Vector2T<double>, UT_OPTION_UV>(value));
}
UT_Options& UT_Options::setUV(const UT_StringHandle& name, const UT_Vector2T<float>& value)
{
    return setUV(name, converted<UT_Vector2T<double>>(value));
}

UT_Options& UT_Options::setUVW(const UT_StringHandle& name, const UT_Vector3T<double>& value)
{
    return setEntry(name, entryOf<UT_Vector3T<double>, UT_OPTION_UVW>(value));
}
UT_Options& UT_Options::setUVW(const UT_StringHandle& name, const UT_Vector3T<float>& value)
{
    return setUVW(name, converted<UT_Vector3T<double>>(value));
}

UT_Options& UT_Options::setQuaternion(const UT_StringHandle& name,
                                      const UT_QuaternionT<double>& value)
{
    return setEntry(name, entryOf<UT_QuaternionT<double>, UT_OPTION_QUATERNION>(value));
}
UT_Options& UT_Options::setQuaternion(const UT_StringHandle& name,
                                      const UT_QuaternionT<float>& value)
{
    return setQuaternion(name, converted<UT_QuaternionT<double>>(value));
}

UT_Options& UT_Options::setMatrix2(const UT_StringHandle& name, const UT_Matrix2T<double>& value)
{
    return setEntry(name, entryOf<UT_Matrix2T<double>, UT_OPTION_MATRIX2>(value));
}
UT_Options& UT_Options::setMatrix2(const UT_StringHandle& name, const UT_Matrix2T<float>& value)
{
    return setMatrix2(name, converted<UT_Matrix2T<double>>(value));
}

UT_Options& UT_Options::setMatrix3(const UT_StringHandle& name, const UT_Matrix3T<double>& value)
{
    return setEntry(name, entryOf<UT_Matrix3T<double>, UT_OPTION_MATRIX3>(value));
}
UT_Options& UT_Options::setMatrix3(const UT_StringHandle& name, const UT_Matrix3T<float>& value)
{
    return setMatrix3(name, converted<UT_Matrix3T<double>>(value));
}

UT_Options& UT_Options::setMatrix4(const UT_StringHandle& name, const UT_Matrix4T<double>& value)
{
    return setEntry(name, entryOf<UT_Matrix4T<double>, UT_OPTION_MATRIX4>(value));
}
UT_Options& UT_Options::setMatrix4(const UT_StringHandle& name, const UT_Matrix4T<float>& value)
{
    return setMatrix4(name, converted<UT_Matrix4T<double>>(value));
}

UT_Options& UT_Options::setInt64Array(const UT_StringHandle& name, const UT_Array<int64_t>& values)
{
    // The new entry is complete before setEntry drops the old one, so values may be the very array
    // held by the entry that is being replaced.
    return setInt64Array(name, values.data(), values.size());
}
// Widens 32-bit integers to the 64 bits in which every integer array is held; the sign is kept.
UT_Options& UT_Options::setInt64Array(const UT_StringHandle& name, const int32_t* values, int64_t n)
{
    return setEntry(name, arrayEntryOf<UT_OptionInt64Array, UT_ValArray<int64_t>>(values, n));
}
UT_Options& UT_Options::setInt64Array(const UT_StringHandle& name, const int64_t* values, int64_t n)
{
    return setEntry(name, arrayEntryOf<UT_OptionInt64Array, UT_ValArray<int64_t>>(values, n));
}

UT_Options& UT_Options::setFloatArray(const UT_StringHandle& name, const UT_Array<double>& values)
{
    return setFloatArray(name, values.data(), values.size());
}
UT_Options& UT_Options::setFloatArray(const UT_StringHandle& name, const float* values, int64_t n)
{
    return setEntry(name, arrayEntryOf<UT_OptionFpreal64Array, UT_ValArray<double>>(values, n));
}
UT_Options& UT_Options::setFloatArray(const UT_StringHandle& name, const double* values, int64_t n)
{
    return setEntry(name, arrayEntryOf<UT_OptionFpreal64Array, UT_ValArray<double>>(values, n));
}

UT_Options& UT_Options::setStringArray(const UT_StringHandle& name, const UT_StringArray& values)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionStringArray(values)));
}
// Builds the array from C strings. A null pointer and an empty string both become the null holder,
// so the two can't be told apart afterwards.
UT_Options& UT_Options::setStringArray(const UT_StringHandle& name, const char* const* values,
                                       int64_t n)
{
    UT_StringArray array;
    if (n > 0)
    {
        array.changeCapacity(n);
        for (int64_t i = 0; i < n; ++i)
            array.append(values[i] && *values[i] ? UT_StringHolder(values[i]) : UT_StringHolder());
    }
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionStringArray(std::move(array))));
}
UT_Options& UT_Options::setStringArray(const UT_StringHandle& name, const UT_StringHolder* values,
                                       int64_t n)
{
    return setEntry(name, arrayEntryOf<UT_OptionStringArray, UT_StringArray>(values, n));
}

UT_Options& UT_Options::setDict(const UT_StringHandle& name, const UT_OptionsHolder& value)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionDict(value)));
}

UT_Options& UT_Options::setDictArray(const UT_StringHandle& name,
                                     const UT_Array<UT_OptionsHolder>& values)
{
    // exactCopy makes an array without spare capacity, and the entry then takes over that storage.
    // The copied holders still refer to the same dictionaries as the caller's.
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionDictArray(exactCopy(values))));
}
UT_Options& UT_Options::setDictArray(const UT_StringHandle& name, const UT_OptionsHolder* values,
                                     int64_t n)
{
    return setEntry(name,
                    arrayEntryOf<UT_OptionDictArray, UT_Array<UT_OptionsHolder>>(values, n));
}

// Reads text as one value in the grammar of readValue and stores it. A null, blank or malformed
// text answers false, and the name keeps its earlier entry: "1 2" is refused because something
// follows the value.
bool UT_Options::setFromText(const UT_StringHandle& name, const char* text)
{
    if (!text)
        return false;
    const char* cursor = text;
    // With 0 for both the separator and the closer, only the end of the text can end the value.
    UT_OptionEntryPtr entry = parseValue(&cursor, 0, 0);
    if (!entry)
        return false;
    // parseValue stops only at the end of the text here: anything after the value failed it.
    setEntry(name, std::move(entry));
    return true;
}

// --- Merging ----------------------------------------------------------------------------------

void UT_Options::merge(const UT_Options& other)
{
    mergeIf(other, nullptr, nullptr);
}

// Copies those entries of other that the filter accepts, or all of them when filter is null, over
// entries of the same name. Names that only this dictionary has are kept. The data pointer is
// passed to the filter untouched.
void UT_Options::mergeIf(const UT_Options& other, MergeFilter filter, void* data)
{
    // Merging a dictionary into itself replaces entries in place: the walk stays valid.
    myNotify = false;
    bool copied = false;
    // This walks the raw table, which also holds names without an entry. They are skipped before
    // the filter sees them, so a merge never removes or empties a value here.
    for (auto it = other.myTable.begin(); it != other.myTable.end(); ++it)
    {
        if (!it->value() || (filter && !filter(*it, data)))
            continue;
        UT_OptionEntryPtr copy;
        // The clone is made before the store. In a merge with itself the store destroys the very
        // entry that was cloned.
        it->value()->clone(copy);
        setEntry(it->key(), std::move(copy));
        copied = true;
    }
    myNotify = true;
    // An unfiltered merge runs the hook even when other was empty; a filtered one only when at
    // least one entry was copied.
    if (!filter || copied)
        optionChanged(nullptr);
}

// --- Typed fetches ----------------------------------------------------------------------------

bool UT_Options::fetchInt64(const UT_StringHandle& name, int64_t& value) const
{
    const UT_OptionEntry* entry = getEntry(name);
    return entry && entry->fetchInt64(value);
}

bool UT_Options::fetchInt(const UT_StringHandle& name, int32_t& value) const
{
    // Left unset, since it is read only after a successful fetch.
    int64_t wide;
    if (!fetchInt64(name, wide))
        return false;
    // Keeps the low 32 bits instead of saturating: 4294967301, which is 2^32 + 5, gives 5. The
    // unsigned steps make the dropping of the high bits explicit.
    value = int32_t(uint32_t(uint64_t(wide)));
    return true;
}

bool UT_Options::fetchBool(const UT_StringHandle& name, bool& value) const
{
    const UT_OptionEntry* entry = getEntry(name);
    return entry && entry->fetchBool(value);
}

bool UT_Options::fetchFloat(const UT_StringHandle& name, double& value) const
{
    const UT_OptionEntry* entry = getEntry(name);
    return entry && entry->fetchFloat(value);
}

bool UT_Options::fetchFloat(const UT_StringHandle& name, float& value) const
{
    // Works on a wide copy, so the caller's float is written only after a successful fetch and
    // keeps its value otherwise.
    double wide = value;
    if (!fetchFloat(name, wide))
        return false;
    value = float(wide);
    return true;
}

bool UT_Options::fetchString(const UT_StringHandle& name, UT_StringHolder& value) const
{
    // Unlike the entry's own import, a string array's first element does not count here.
    const UT_OptionEntry* entry = getEntry(name);
    if (!entry)
        return false;
    const UT_OptionType type = entry->getType();
    if (type != UT_OPTION_STRING && type != UT_OPTION_STRINGRAW)
        return false;
    value = entry->getString();
    return true;
}

bool UT_Options::fetchString(const UT_StringHandle& name, std::string& value) const
{
    UT_StringHolder text;
    if (!fetchString(name, text))
        return false;
    // The length is passed along, so zero bytes inside the text are kept. A null text needs the
    // substitute because a std::string can't be assigned from a null pointer.
    value.assign(text.c_str() ? text.c_str() : "", size_t(text.length()));
    return true;
}

bool UT_Options::fetchString(const UT_StringHandle& name, UT_MutableString& value) const
{
    UT_StringHolder text;
    if (!fetchString(name, text))
        return false;
    value.deepAssign(text.c_str());
    return true;
}

void UT_Options::getString(const UT_StringHandle& name, UT_MutableString& value) const
{
    value = getString(name);
}

void UT_Options::getString(const UT_StringHandle& name, UT_TextBuffer& value) const
{
    const UT_StringHolder& text = getString(name);
    value.clear();
    // A text of length zero leaves the buffer empty, and its pointer, which may be null, is not
    // passed on.
    if (text.length() > 0)
        value.append(text.c_str(), text.length());
}

// False with value untouched when the name has no entry; when the entry can't be formatted in that
// style, value becomes the null text.
bool UT_Options::getValueText(const UT_StringHandle& name, int style, UT_MutableString& value) const
{
    const UT_OptionEntry* e = getEntry(name);
    return e && e->formatValueString(style, value);
}

bool UT_Options::appendValueText(const UT_StringHandle& name, int style, UT_TextBuffer& out) const
{
    const UT_OptionEntry* e = getEntry(name);
    // formatValue replaces the text of the buffer it is given. The separate buffer keeps what out
    // already holds, and leaves out unchanged when there is nothing to append.
    UT_TextBuffer text;
    if (!e || !e->formatValue(style, text))
        return false;
    out.append(text.c_str(), text.length());
    return true;
}

// Each method made from this macro finds the entry and calls the entry's import of the same name.
// A missing name answers false before any conversion, so the output keeps its value.
#define UT_OPTIONS_FETCH(METHOD, TYPE)                                                           \
    bool UT_Options::METHOD(const UT_StringHandle& name, TYPE& value) const                    \
    {                                                                                          \
        const UT_OptionEntry* entry = getEntry(name);                                          \
        return entry && entry->METHOD(value);                                                  \
    }
UT_OPTIONS_FETCH(fetchStringArray, UT_StringArray)
UT_OPTIONS_FETCH(fetchIntArray, UT_Array<int32_t>)
UT_OPTIONS_FETCH(fetchInt64Array, UT_Array<int64_t>)
UT_OPTIONS_FETCH(fetchFloatArray, UT_Array<double>)
UT_OPTIONS_FETCH(fetchFloatArray, UT_Array<float>)
UT_OPTIONS_FETCH(fetchDict, UT_OptionsHolder)
UT_OPTIONS_FETCH(fetchDictArray, UT_Array<UT_OptionsHolder>)
UT_OPTIONS_FETCH(fetchVector2, UT_Vector2T<double>)
UT_OPTIONS_FETCH(fetchVector3, UT_Vector3T<double>)
UT_OPTIONS_FETCH(fetchVector4, UT_Vector4T<double>)
UT_OPTIONS_FETCH(fetchQuaternion, UT_QuaternionT<double>)
UT_OPTIONS_FETCH(fetchMatrix2, UT_Matrix2T<double>)
UT_OPTIONS_FETCH(fetchMatrix3, UT_Matrix3T<double>)
UT_OPTIONS_FETCH(fetchMatrix4, UT_Matrix4T<double>)
#undef UT_OPTIONS_FETCH

// The float forms widen the caller's value, run the double fetch and narrow the result, so that
// a refusal leaves the caller's value as it was.
#define UT_OPTIONS_FETCH_FLOAT(METHOD, TYPE)                                                     \
    bool UT_Options::METHOD(const UT_StringHandle& name, TYPE<float>& value) const             \
    {                                                                                          \
        TYPE<double> wide = converted<TYPE<double>>(value);                                    \
        if (!METHOD(name, wide))                                                               \
            return false;                                                                      \
        value = converted<TYPE<float>>(wide);                                                  \
        return true;                                                                           \
    }
UT_OPTIONS_FETCH_FLOAT(fetchVector2, UT_Vector2T)
UT_OPTIONS_FETCH_FLOAT(fetchVector3, UT_Vector3T)
UT_OPTIONS_FETCH_FLOAT(fetchVector4, UT_Vector4T)
UT_OPTIONS_FETCH_FLOAT(fetchQuaternion, UT_QuaternionT)
UT_OPTIONS_FETCH_FLOAT(fetchMatrix2, UT_Matrix2T)
UT_OPTIONS_FETCH_FLOAT(fetchMatrix3, UT_Matrix3T)
UT_OPTIONS_FETCH_FLOAT(fetchMatrix4, UT_Matrix4T)
#undef UT_OPTIONS_FETCH_FLOAT

bool UT_Options::fetchComponent(const UT_StringHandle& name, double& value, int64_t index) const
{
    // Reads one number out of a scalar, vector, quaternion, matrix or numeric array. The value is
    // written only on success; a negative index or one past the last component answers false.
    const UT_OptionEntry* entry = getEntry(name);
    if (!entry || index < 0)
        return false;
    switch (entry->getType())
    {
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
    case UT_OPTION_STRINGARRAY:
    case UT_OPTION_DICT:
    case UT_OPTION_DICTARRAY:
    case UT_OPTION_INVALID: return false;
    case UT_OPTION_INTARRAY:
    {
        const UT_ValArray<int64_t>& a = entry->getInt64Array();
        if (index >= a.size())
            return false;
        // Integers above 2^53 in size may be rounded here, since a double can't hold all of them.
        value = double(a[index]);
        return true;
    }
    case UT_OPTION_FLOATARRAY:
    {
        const UT_ValArray<double>& a = entry->getDoubleArray();
        if (index >= a.size())
            return false;
        value = a[index];
        return true;
    }
    default:
    {
        // Scalars count as one component, so only index 0 fits them. Matrices are counted row by
        // row: index 5 of a matrix3 is row 1, column 2, because 1 * 3 + 2 = 5.
        if (index >= entry->componentCount())
            return false;
        // The entry's float array import already lists the components of every fixed-size type in
        // storage order, so no case for each type is needed.
        UT_Array<double> components;
        if (!entry->fetchFloatArray(components))
            return false;
        value = components[index];
        return true;
    }
    }
}

// The exact counterpart of fetchComponent: 64-bit integers come back without passing through a
// double. Reals and types built from them are refused instead of truncated.
bool UT_Options::fetchIntComponent(const UT_StringHandle& name, int64_t& value, int64_t index) const
{
    const UT_OptionEntry* entry = getEntry(name);
    if (!entry || index < 0)
        return false;
    switch (entry->getType())
    {
    case UT_OPTION_INT:
    case UT_OPTION_BOOL:
        // Scalars have a single component.
        if (index != 0)
            return false;
        value = entry->getInt64();
        return true;
    case UT_OPTION_INTARRAY:
    {
        const UT_ValArray<int64_t>& a = entry->getInt64Array();
        if (index >= a.size())
            return false;
        value = a[index];
        return true;
    }
    default: return false;
    }
}

uint32_t UT_Options::hash() const
{
    using UT_ElementHash::mix32;
    // Starting from the count and joining the entries by exclusive or makes the result independent
    // of the order in which the table stores them. Name and value hashes are mixed as a pair
    // first: without that step {a:1, b:2} and {a:2, b:1} would give the same hash.
    uint32_t x = mix32(uint32_t(entryCount()));
    // The key's cached hash is the string hash of its whole text.
    for (const auto& option : *this)
        x ^= mix32(option.name().hash() ^ option.entry()->hash());
    return x;
}

// Two dictionaries are equal when they have the same number of entries and each name here finds an
// equal entry there. With equal counts, finding all names one way leaves no extra name on the
// other side, so one pass is enough.
bool UT_Options::isEqual(const UT_Options& other, double tolerance) const
{
    if (entryCount() != other.entryCount())
        return false;
    for (const auto& option : *this)
    {
        const UT_OptionEntry* theirs = other.getEntry(option.name());
        if (!theirs || !option.entry()->isEqual(*theirs, tolerance))
            return false;
    }
    return true;
}

ut_OptionsSortedIterator::ut_OptionsSortedIterator(UT_Options::iterator begin)
{
    // Collects names and entry pointers in table order and numbers them. The entries still belong
    // to the dictionary, which must not lose or replace them while this iterator is in use.
    for (int32_t i = 0; !begin.atEnd(); ++begin, ++i)
    {
        myNames.append(begin.name());
        myEntries.append(begin.entry());
        myOrder.append(i);
    }
    // Sorts only the index list, so names and entries stay parallel. For the names b, a the order
    // becomes 1, 0.
    myOrder.sort([this](const int32_t* a, const int32_t* b)
                 { return myNames[*a].compare(myNames[*b]); });
}

// --- Value grammar -----------------------------------------------------------------------------

namespace
{
bool isBlank(char c)
{
    // Space and the codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    // The test does not depend on the locale.
    return c == ' ' || (c >= 9 && c <= 13);
}

const char* skipBlanks(const char* p)
{
    // The terminating zero is not blank, so the loop can't run past the end of the text.
    while (isBlank(*p))
        ++p;
    return p;
}

/// True when p begins with word (lower case) in any case.
bool startsWithAnyCase(const char* p, const char* word)
{
    // Setting bit 0x20 turns an upper case letter into lower case, as 'T' (0x54) becomes 't'
    // (0x74). Nothing is checked behind the word, so for "trueish" this is true; readValue refuses
    // it later because of what follows.
    for (; *word; ++p, ++word)
        if (*p == 0 || (*p | 0x20) != *word)
            return false;
    return true;
}

/// What reading a value found: a value, no value (the text, a separator or the closer came
/// first), or a bad value.
enum class ValueRead
{
    VALUE,
    // The position stays on the character that came first, which readSequence examines to tell a
    // proper close from a stray separator.
    NONE,
    BAD
};

/// Where a value may end: the end of the text, the separator, the closer or white space.
bool endsValue(char c, char separator, char closer)
{
    // A separator or closer of 0 means there is none; the end of the text counts in every case.
    return c == 0 || (separator && c == separator) || (closer && c == closer) || isBlank(c);
}

/// A quoted string from the quote at p; false for a text that ends inside it.
bool readQuoted(const char*& p, UT_StringHolder& out)
{
    // The quote that opened the string is the only one that ends it, so "it's" needs no escape.
    const char quote = *p++;
    std::string bytes;
    for (;;)
    {
        const char c = *p;
        if (c == 0)
            return false;
        if (c == quote)
        {
            ++p;
            break;
        }
        if (c != '\\')
        {
            bytes += c;
            ++p;
            continue;
        }
        const char e = p[1];
        switch (e)
        {
        // A backslash as the last character leaves the string unfinished.
        case 0: return false;
        case '"':
        case '\'':
        case '\\': bytes += e; p += 2; break;
        case 'a': bytes += '\a'; p += 2; break;
        case 'b': bytes += '\b'; p += 2; break;
        case 'f': bytes += '\f'; p += 2; break;
        case 'n': bytes += '\n'; p += 2; break;
        case 'r': bytes += '\r'; p += 2; break;
        case 't': bytes += '\t'; p += 2; break;
        case 'x':
        {
            // The next two characters, whatever they are, as a hexadecimal byte.
            if (p[2] == 0 || p[2] == quote || p[3] == 0 || p[3] == quote)
                return false;
            // Limits the parse to the two digits: \x41 gives 65, the letter A.
            const char* end = p + 4;
            int64_t v;
            UTparseInteger(p + 2, &end, &v, 16, 0);
            bytes += char(uint8_t(uint64_t(v)));
            p += 4;
            break;
        }
        default:
            if (e >= '0' && e <= '9')
            {
                // Up to three decimal digits, read as an octal byte.
                const char* run = p + 1;
                // The run takes all decimal digits, although the parse below accepts only octal
                // ones; 8 and 9 are sorted out after it.
                const char* end = run;
                while (end - run < 3 && *end >= '0' && *end <= '9')
                    ++end;
                if (*end == 0)
                    return false;
                int64_t v;
                UTparseInteger(run, &end, &v, 8, 0);
                // Only the low eight bits are kept: \101 gives 65, and \777, which is 511, gives
                // 255.
                bytes += char(uint8_t(uint64_t(v)));
                // Moves on by the digits the parse accepted. In \18 only the 1 belongs to the
                // escape and the 8 follows as an ordinary character. The minimum of one digit
                // makes sure that the loop advances.
                p = run + (end - run > 0 ? end - run : 1);
                break;
            }
            // Any other pair stands as it is, backslash included.
            bytes += '\\';
            bytes += e;
            p += 2;
            break;
        }
    }
    out = UT_StringHolder(bytes.data(), int64_t(bytes.size()));
    return true;
}

/// An int, or the float the same text reads as when the integer parse stops early or the
/// integer is out of range.
UT_OptionEntryPtr readNumber(const char*& p, char separator, char closer)
{
    // Tries the integer first, so that "12" stays exact. In "1.5" the integer parse stops at the
    // point, which can't end a value, so the text is read again as a float.
    const char* end = nullptr;
    int64_t integer;
    const int status = UTparseInteger(p, &end, &integer, 0, 0);
    if (status == UT_PARSE_OK && endsValue(*end, separator, closer))
    {
        p = end;
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<int64_t, UT_OPTION_INT>(integer));
    }
    end = nullptr;
    double real;
    if (UTparseFloat(p, &end, &real, 0) != UT_PARSE_OK &&
        !(end > p && std::isinf(real))) // an overflow still reads as infinity
        return nullptr;
    // What follows the float is not checked here; readValue refuses it unless the end, the closer
    // or the separator comes next.
    p = end;
    return UT_OptionEntryPtr(new UT_OptionEntryImpl<double, UT_OPTION_FLOAT>(real));
}

// Declared ahead because readSequence and readValue call each other.
ValueRead readValue(const char*& p, char separator, char closer, bool inSequence,
                    UT_OptionEntryPtr& out);

/// True when x converts to int64 and back unchanged.
bool isWholeInt64(double x)
{
    // The range is tested first, since casting a double outside the int64 range is undefined. The
    // upper bound is 2^63 itself and is excluded, while -2^63 fits. A NaN fails the first
    // comparison.
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0 && double(int64_t(x)) == x;
}

/// The entry of a sequence of numbers.
UT_OptionEntryPtr numericSequence(const UT_Array<double>& v)
{
    // The number of elements alone picks the fixed-size types, even when all are integers: [1,2]
    // is a vector2 and nine numbers are a matrix3. Every other length gives an array.
    const double* d = v.data();
    switch (v.size())
    {
    case 2:
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<UT_Vector2T<double>, UT_OPTION_VECTOR2>(
            UT_Vector2T<double>(d[0], d[1])));
    case 3:
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<UT_Vector3T<double>, UT_OPTION_VECTOR3>(
            UT_Vector3T<double>(d[0], d[1], d[2])));
    case 4:
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<UT_Vector4T<double>, UT_OPTION_VECTOR4>(
            UT_Vector4T<double>(d[0], d[1], d[2], d[3])));
    case 9:
    {
        UT_Matrix3T<double> m;
        std::copy_n(d, 9, m.data());
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<UT_Matrix3T<double>, UT_OPTION_MATRIX3>(m));
    }
    case 16:
    {
        UT_Matrix4T<double> m;
        std::copy_n(d, 16, m.data());
        return UT_OptionEntryPtr(new UT_OptionEntryImpl<UT_Matrix4T<double>, UT_OPTION_MATRIX4>(m));
    }
    default: break;
    }
    // One fractional number makes the whole array real: [1,2,3,4,5] gives integers, [1,2,3,4,5.5]
    // gives doubles. The elements are doubles by now, so 1.0 counts as whole too.
    bool whole = true;
    for (double x : v)
        whole = whole && isWholeInt64(x);
    if (whole)
    {
        UT_ValArray<int64_t> ints;
        ints.changeCapacity(v.size());
        for (double x : v)
            ints.append(int64_t(x));
        return UT_OptionEntryPtr(new UT_OptionInt64Array(std::move(ints)));
    }
    UT_ValArray<double> reals;
    reals.changeCapacity(v.size());
    for (double x : v)
        reals.append(x);
    return UT_OptionEntryPtr(new UT_OptionFpreal64Array(std::move(reals)));
}

/// A sequence from its opener at p: numbers or strings, never sequences.
ValueRead readSequence(const char*& p, UT_OptionEntryPtr& out)
{
    // The closer must match its opener, so "(1,2]" is refused.
    const char closer = *p == '(' ? ')' : ']';
    ++p;
    UT_Array<double> numbers;
    UT_StringArray strings;
    // The type of the first element decides between numbers and strings for the rest; it stays
    // invalid while the sequence is empty. Integers and reals may be mixed.
    UT_OptionType first = UT_OPTION_INVALID;
    for (;;)
    {
        UT_OptionEntryPtr element;
        // Passing the in-sequence flag makes readValue refuse an inner opener, which limits the
        // recursion to one level.
        const ValueRead read = readValue(p, ',', closer, true, element);
        if (read == ValueRead::NONE)
            break;
        if (read == ValueRead::BAD)
            return ValueRead::BAD;
        const UT_OptionType type = element->getType();
        const bool numeric = type == UT_OPTION_INT || type == UT_OPTION_FLOAT;
        // Booleans can't be elements, neither first nor later: only an int, a float or a string
        // passes these tests.
        if (first == UT_OPTION_INVALID)
        {
            if (!numeric && type != UT_OPTION_STRING)
                return ValueRead::BAD;
            first = type;
        }
        else if ((first == UT_OPTION_STRING) != (type == UT_OPTION_STRING) ||
                 (!numeric && type != UT_OPTION_STRING))
            return ValueRead::BAD;
        if (type == UT_OPTION_STRING)
            strings.append(element->getString());
        else
            numbers.append(element->getDouble());
    }
    // The loop also ends at a stray comma or at the end of the text, and only the closer is right.
    // Hence "[1,,2]" and "[1,2" are refused, while "[1,2,]" passes because its last comma was
    // taken together with the 2.
    if (*p != closer)
        return ValueRead::BAD;
    ++p;
    // An empty sequence has no element to tell its type, and becomes an empty dictionary array.
    if (first == UT_OPTION_INVALID)
        out.reset(new UT_OptionDictArray(UT_Array<UT_OptionsHolder>()));
    else if (first == UT_OPTION_STRING)
        out.reset(new UT_OptionStringArray(std::move(strings)));
    else
        out = numericSequence(numbers);
    return ValueRead::VALUE;
}

// Reads one value and what ends it. The first character picks the kind: true or false in any case,
// a sequence, a quoted string, else a number. On success p is behind the separator, or on the
// closer or the end of the text; out is set only then.
ValueRead readValue(const char*& p, char separator, char closer, bool inSequence,
                    UT_OptionEntryPtr& out)
{
    p = skipBlanks(p);
    const char c = *p;
    if (c == 0 || (separator && c == separator) || (closer && c == closer))
        return ValueRead::NONE;

    UT_OptionEntryPtr entry;
    if (startsWithAnyCase(p, "true"))
    {
        entry.reset(new UT_OptionEntryImpl<bool, UT_OPTION_BOOL>(true));
        p += 4;
    }
    else if (startsWithAnyCase(p, "false"))
    {
        entry.reset(new UT_OptionEntryImpl<bool, UT_OPTION_BOOL>(false));
        p += 5;
    }
    else if (c == '(' || c == '[')
    {
        // Elements are never sequences themselves: refused here, before any reading, so that
        // nesting costs no depth.
        if (inSequence || readSequence(p, entry) != ValueRead::VALUE)
            return ValueRead::BAD;
    }
    else if (c == '{')
        return ValueRead::BAD;
    else if (c == '\'' || c == '"')
    {
        UT_StringHolder text;
        if (!readQuoted(p, text))
            return ValueRead::BAD;
        entry.reset(new UT_OptionString(text));
    }
    else if (!(entry = readNumber(p, separator, closer)))
        return ValueRead::BAD;

    // White space may stand between the value and what ends it, but nothing else may follow.
    p = skipBlanks(p);
    if (*p == 0 || (closer && *p == closer))
    {
        out = std::move(entry);
        return ValueRead::VALUE;
    }
    if (separator && *p == separator)
    {
        // The separator is consumed here, whereas a closer is left for readSequence to check.
        ++p;
        out = std::move(entry);
        return ValueRead::VALUE;
    }
    return ValueRead::BAD;
}

/// One row of the type words.
struct TypeWord
{
    const char* word;
    // Length of word, for the prefix comparison.
    uint32_t length;
    // Components of one value; 0 in the array forms, whose count stands in the text.
    uint32_t components;
    UT_OptionType type;
    // True when the values in an argument list are 64 bits wide. The type code can't tell, since
    // both integer widths are stored under the same one.
    bool int64;
};

// Matched in this order: "int" before "int64", each only when white space follows it.
constexpr TypeWord theTypeWords[] = {
    {"int", 3, 1, UT_OPTION_INT, false},          {"int64", 5, 1, UT_OPTION_INT, true},
    {"bool", 4, 1, UT_OPTION_BOOL, false},        {"float", 5, 1, UT_OPTION_FLOAT, false},
    {"string", 6, 1, UT_OPTION_STRING, false},    {"vector2", 7, 2, UT_OPTION_VECTOR2, false},
    {"vector3", 7, 3, UT_OPTION_VECTOR3, false},  {"vector4", 7, 4, UT_OPTION_VECTOR4, false},
    {"quaternion", 10, 4, UT_OPTION_QUATERNION, false},
    {"matrix3", 7, 9, UT_OPTION_MATRIX3, false},  {"matrix4", 7, 16, UT_OPTION_MATRIX4, false},
    {"uv", 2, 2, UT_OPTION_UV, false},            {"uvw", 3, 3, UT_OPTION_UVW, false},
    {"stringraw", 9, 1, UT_OPTION_STRINGRAW, false},
};

/// The array forms, checked before the type words.
constexpr TypeWord theArrayForms[] = {
    {"int[", 4, 0, UT_OPTION_INTARRAY, false},
    {"int64[", 6, 0, UT_OPTION_INTARRAY, true},
    {"float[", 6, 0, UT_OPTION_FLOATARRAY, false},
    {"string[", 7, 0, UT_OPTION_STRINGARRAY, false},
};
} // namespace

// Reads one value at the cursor and moves the cursor behind it: from "1, 2" with ',' as separator
// comes the integer 1, and " 2" is left. Null for a null cursor, for no value and for a bad one.
// The cursor may have moved in the last two cases, so callers must not go on from it.
UT_OptionEntryPtr UT_Options::parseValue(const char** cursor, char separator, char closer)
{
    if (!cursor || !*cursor)
        return nullptr;
    UT_OptionEntryPtr entry;
    return readValue(*cursor, separator, closer, false, entry) == ValueRead::VALUE ? std::move(entry)
                                                                                  : nullptr;
}

// Splits a declaration into its type and its name and returns the position of the name inside
// text, or null. "i_vector3 pos" gives vector3 with three components and one value, and "int64[4]
// ids" an integer array of four elements and four values with int64Named set. The name runs to the
// end of the text.
const char* UT_Options::parseDeclaration(const char* text, int32_t& type, int32_t& components,
                                         int32_t& valueCount, bool& int64Named)
{
    // Set before any return. After a refusal they may already describe a matched type word, so
    // only a non-null result makes them meaningful.
    valueCount = 1;
    components = 0;
    int64Named = false;
    type = UT_OPTION_INVALID;
    if (!text)
        return nullptr;
    const char* p = text;
    // The prefix says that one value is given for all components; it changes valueCount and not
    // components.
    const bool prefixed = p[0] == 'i' && p[1] == '_';
    if (prefixed)
        p += 2;

    bool found = false;
    for (const TypeWord& form : theArrayForms)
    {
        if (std::strncmp(p, form.word, form.length) != 0)
            continue;
        type = form.type;
        int64Named = form.int64;
        p += form.length;
        // Up to 64 digits; without the closing ']' the position stays at the first digit.
        const char* digits = p;
        const char* end = p;
        while (end - digits < 64 && *end >= '0' && *end <= '9')
            ++end;
        int32_t count = 0;
        if (end > digits)
            UTparseInteger(digits, &end, &count, 10, 0);
        components = count;
        // For a missing bracket p stays on the digits, and the test for white space below then
        // refuses a text such as "int[3 a".
        if (*end == ']')
            p = end + 1;
        found = true;
        break;
    }
    if (!found)
    {
        for (const TypeWord& row : theTypeWords)
        {
            // Requiring white space behind the word keeps "uv" from matching "uvw x".
            if (std::strncmp(p, row.word, row.length) != 0 || !isBlank(p[row.length]))
                continue;
            type = row.type;
            components = int32_t(row.components);
            int64Named = row.int64;
            p += row.length;
            found = true;
            break;
        }
    }
    if (!found || !isBlank(*p))
        return nullptr;
    p = skipBlanks(p);
    valueCount = prefixed ? 1 : components;
    return p;
}

// --- Dictionary text ---------------------------------------------------------------------------

namespace
{
/// The name that runs from p to the next quote, p left behind that quote; false when the text
/// ends first. With escapes, a backslash before a backslash or a quote of either kind stands
/// for that character, so that a name can hold its own quote; any other backslash stands for
/// itself.
bool readName(const char*& p, char quote, bool escapes, UT_StringHolder& out)
{
    // Bytes are gathered in a string of their own because escapes make the name shorter than its
    // source. With escapes on, a\'b between single quotes reads as a'b.
    std::string bytes;
    for (; *p != quote; ++p)
    {
        if (*p == 0)
            return false;
        if (escapes && *p == '\\' && (p[1] == '\\' || p[1] == '"' || p[1] == '\''))
            ++p;
        bytes += *p;
    }
    ++p;
    out = UT_StringHolder(bytes.data(), int64_t(bytes.size()));
    return true;
}
} // namespace

// Reads the text form {'name':value,...} and merges it into this dictionary. Names not mentioned
// keep their values, and of two equal names the later wins. On any error the answer is false and
// nothing has changed.
bool UT_Options::loadFromDictString(const char* text, bool escapedNames)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    // The braces must be the first and last characters, so white space around them is refused.
    if (length < 2 || text[0] != '{' || text[length - 1] != '}')
        return false;
    // "{}" is valid; it changes nothing and does not run the hook.
    if (length == 2)
        return true;

    // The pairs without the braces: a value can then end only at a comma or white space.
    const std::string pairs(text + 1, length - 2);
    // Collects the pairs apart from this dictionary, so that an error in a later pair can't leave
    // half of the text applied.
    UT_Options read;
    const char* p = pairs.c_str();
    for (;;)
    {
        p = skipBlanks(p);
        // The end may also come right after a comma, which accepts the trailing comma that
        // appendDictText writes.
        if (*p == 0)
            break;
        const char quote = *p;
        if (quote != '\'' && quote != '"')
            return false;
        ++p;
        UT_StringHolder key;
        if (!readName(p, quote, escapedNames, key))
            return false;
        p = skipBlanks(p);
        if (*p != ':')
            return false;
        ++p;
        // The comma is passed as separator, so p already stands at the next pair afterwards. A
        // missing value, as in {'a':}, gives null.
        UT_OptionEntryPtr entry = parseValue(&p, ',', 0);
        if (!entry)
            return false;
        read.setEntry(key, std::move(entry));
    }
    merge(read);
    return true;
}

// Appends the dictionary as text, with a comma behind each pair: {'a':1,'b':2,}. The names come in
// ascending or in table order. The answer is false when a name had to be left out because it holds
// both kinds of quote.
bool UT_Options::appendDictText(UT_TextBuffer& out, bool sorted, int style) const
{
    bool complete = true;
    UT_TextBuffer value;
    auto pair = [&](const UT_StringHolder& name, const UT_OptionEntry* entry)
    {
        if (!entry->formatValue(style, value))
            return;
        const char* chars = name.c_str();
        const size_t length = size_t(name.length());
        const bool single = std::memchr(chars, '\'', length) != nullptr;
        if (single && std::memchr(chars, '"', length))
        {
            // No quote can hold it, and the text has no escapes for names.
            complete = false;
            return;
        }
        // The single quote is the default; a name such as it's is put between double quotes.
        const char quote = single ? '"' : '\'';
        out.append(quote);
        out.append(chars, int64_t(length));
        out.append(quote);
        out.append(':');
        out.append(value.c_str(), value.length());
        out.append(',');
    };
    out.append('{');
    if (sorted)
    {
        for (ut_OptionsSortedIterator it(begin()); !it.atEnd(); ++it)
            pair(it.name(), it.entry());
    }
    else
    {
        for (const auto& option : *this)
            pair(option.name(), option.entry());
    }
    out.append('}');
    return complete;
}

// --- Binary form ------------------------------------------------------------------------------

void UTprintOptionsError(const char* name, int64_t index, const char* message)
{
    // Prints one line in the form name(index): message. The index is that of the entry, or -1 when
    // the error concerns the whole save.
    std::cerr << (name ? name : "<unnamed>") << '(' << index << "): " << message << '\n';
}

namespace
{
// Passed both when names are written and when they are read, so the two sides must keep the same
// value.
constexpr int theNameWidth = 16;
// The highest type code whose value has a binary form. Dictionaries and dictionary arrays, codes
// 17 and 18, lie above it.
constexpr int32_t theLastBinaryType = UT_OPTION_STRINGARRAY;

// Writes reals as 32-bit floats, so single values, vectors, quaternions and matrices lose
// precision in the binary form, and 0.1 comes back as about 0.10000000149.
template <typename Memory>
void writeFloats(std::ostream& os, const Memory* values, int64_t n)
{
    UTwriteBinaryConverted<float>(os, values, n);
}

void writeMatrix(std::ostream& os, const char* tag, const double* values, int64_t n)
{
    // The tag is exactly ten characters and is written without a terminating zero; another tag
    // would need another length.
    os.write(tag, 10);
    writeFloats(os, values, n);
}

// Writes the value of one entry; false for a type the binary form cannot carry.
bool writeBinaryValue(std::ostream& os, const UT_OptionEntry& entry)
{
    switch (entry.getType())
    {
    case UT_OPTION_INT:
    {
        // Single integers are stored in 32 bits, of which 4294967301 leaves 5. Integer arrays keep
        // all 64 bits.
        const int32_t low = int32_t(uint32_t(uint64_t(entry.getInt64())));
        UTwriteBinary(os, &low, 1);
        return true;
    }
    case UT_OPTION_BOOL:
    {
        const int32_t flag = entry.getBool() ? 1 : 0;
        UTwriteBinary(os, &flag, 1);
        return true;
    }
    case UT_OPTION_FLOAT:
    {
        const double value = entry.getDouble();
        writeFloats(os, &value, 1);
        return true;
    }
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
        UTwriteLengthStringHolder(os, entry.getString(), theNameWidth);
        return true;
    case UT_OPTION_VECTOR2:
    case UT_OPTION_UV:
        writeFloats(os, entry.getVector2().data(), 2);
        return true;
    case UT_OPTION_VECTOR3:
    case UT_OPTION_UVW:
        writeFloats(os, entry.getVector3().data(), 3);
        return true;
    case UT_OPTION_VECTOR4:
        writeFloats(os, entry.getVector4().data(), 4);
        return true;
    case UT_OPTION_QUATERNION:
        writeFloats(os, entry.getQuaternion().data(), 4);
        return true;
    case UT_OPTION_MATRIX2:
        writeMatrix(os, "UT_Matrix2", entry.getMatrix2().data(), 4);
        return true;
    case UT_OPTION_MATRIX3:
        writeMatrix(os, "UT_Matrix3", entry.getMatrix3().data(), 9);
        return true;
    case UT_OPTION_MATRIX4:
        writeMatrix(os, "UT_Matrix4", entry.getMatrix4().data(), 16);
        return true;
    case UT_OPTION_INTARRAY:
    {
        const auto& values = entry.getInt64Array();
        // The element count goes first as a 64-bit number, because readBinaryEntry needs it before
        // the elements.
        const int64_t n = values.size();
        UTwriteBinary(os, &n, 1);
        UTwriteBinary(os, values.data(), n);
        return true;
    }
    case UT_OPTION_FLOATARRAY:
    {
        const auto& values = entry.getDoubleArray();
        const int64_t n = values.size();
        UTwriteBinary(os, &n, 1);
        // Unlike single reals, array elements are written as full doubles.
        UTwriteBinary(os, values.data(), n);
        return true;
    }
    case UT_OPTION_STRINGARRAY:
    {
        const auto& values = entry.getStringArray();
        const int64_t n = values.size();
        UTwriteBinary(os, &n, 1);
        for (int64_t i = 0; i < n; ++i)
            UTwriteLengthCString(os, values[i].c_str(), theNameWidth);
        return true;
    }
    default:
        return false;
    }
}

// Serves table order and sorted order alike, since both iterators offer atEnd, name, type and
// entry. The stream gets a 32-bit count, then name, type code and value of each entry.
template <typename Iterator>
bool saveEntries(Iterator it, int64_t count, const char* label, std::ostream& os)
{
    if (!os.good())
    {
        UTprintOptionsError(label, -1, "Error opening file for save");
        return false;
    }
    const int32_t n = int32_t(count);
    UTwriteBinary(os, &n, 1);
    bool complete = true;
    for (int64_t i = 0; !it.atEnd(); ++it, ++i)
    {
        UTwriteLengthCString(os, it.name().c_str(), theNameWidth);
        const int32_t type = it.type();
        UTwriteBinary(os, &type, 1);
        // The name and the type code are already written at this point. For a type without a
        // binary value the save goes on with the next entry and answers false at the end.
        if (!writeBinaryValue(os, *it.entry()))
        {
            UTprintOptionsError(label, i, "Unknown data type on save");
            complete = false;
        }
    }
    return complete && !os.bad();
}

// Reads n numbers in the stream's mode into values, growing it as they arrive, so that a count
// larger than the stream holds never reserves more than what was read.
template <typename T>
bool readNumbers(UT_IStream& is, int64_t n, UT_ValArray<T>& values)
{
    if (n < 0)
        return false;
    constexpr int64_t theBlock = 4096;
    values.clear();
    for (int64_t done = 0; done < n;)
    {
        // Ten thousand numbers are read in steps of 4096, 4096 and 1808.
        const int64_t step = std::min(theBlock, n - done);
        values.resize(done + step);
        if (is.read(values.data() + done, step) != step)
            return false;
        done += step;
    }
    return true;
}

// Loads a float vector, quaternion or matrix and stores it through the given setter. The setters
// are overloaded, and the explicit Vector argument at the call picks the float form, which widens
// to double.
template <typename Vector>
bool readVector(UT_IStream& is, UT_Options& options, const UT_StringHolder& name,
                UT_Options& (UT_Options::*set)(const UT_StringHandle&, const Vector&))
{
    Vector value;
    if (!value.load(is))
        return false;
    (options.*set)(name, value);
    return true;
}
} // namespace

bool UT_Options::saveBinary(const char* name, std::ostream& os) const
{
    return saveEntries(begin(), entryCount(), name, os);
}

// Writes names in ascending order, so the result does not depend on how the table happens to store
// them.
bool UT_Options::saveBinarySorted(const char* name, std::ostream& os) const
{
    return saveEntries(ut_OptionsSortedIterator(begin()), entryCount(), name, os);
}

// Replaces the contents with what the stream holds. A failed load does not bring the old contents
// back: the entries read before the error remain.
bool UT_Options::loadBinary(const char* label, UT_IStream& is)
{
    clear();
    const bool notify = myNotify;
    myNotify = false;
    // Every return after this point goes through finish, which restores the notify flag and runs
    // the hook once, after failures too.
    const auto finish = [&](bool ok) {
        myNotify = notify;
        optionChanged(nullptr);
        return ok;
    };

    int32_t count;
    // A stream that ends before the count gives false without a message.
    if (is.read(&count, 1) != 1)
        return finish(false);
    if (count < 0)
    {
        // A negative count announces the typed JSON form, text or binary, in the rest.
        UT_JSONParser parser;
        // The handle is built on this dictionary and fills it while the parser runs.
        ut_OptionsJSON handle(*this);
        return finish(parser.parseValue(&handle, &is));
    }

    for (int32_t i = 0; i < count; ++i)
    {
        UT_StringHolder name;
        int32_t type;
        if (!is.readStringHolder(name, theNameWidth) || is.readBinaryInt32(&type, 1) != 1)
        {
            UTprintOptionsError(label, i, "Unexpected end of file");
            return finish(false);
        }
        // The length of a value follows only from its type, so an unknown code can't be skipped
        // and ends the load.
        if (type < 0 || type > theLastBinaryType)
        {
            UTprintOptionsError(label, i, "Unknown data type on load");
            UTprintOptionsError(label, i, "Unexpected end of file");
            return finish(false);
        }
        if (!readBinaryEntry(is, name, type))
        {
            UTprintOptionsError(label, i, "Unexpected end of file");
            return finish(false);
        }
    }
    return finish(true);
}

// Reads the value that belongs to a type code and stores it under name. The store comes last in
// each case, so a value cut short leaves no entry behind.
bool UT_Options::readBinaryEntry(UT_IStream& is, const UT_StringHolder& name, int32_t type)
{
    switch (type)
    {
    case UT_OPTION_INT:
    case UT_OPTION_BOOL:
    {
        int32_t value;
        if (is.read(&value, 1) != 1)
            return false;
        if (type == UT_OPTION_INT)
            setInt64(name, value);
        else
            setBool(name, value != 0);
        return true;
    }
    case UT_OPTION_FLOAT:
    {
        float value;
        if (is.read(&value, 1) != 1)
            return false;
        setFloat(name, double(value));
        return true;
    }
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
    {
        UT_StringHolder value;
        if (!is.readStringHolderInMode(value, is.isBinary()))
            return false;
        // Both string codes are stored as a plain string entry, type 3.
        setString(name, value);
        return true;
    }
    case UT_OPTION_VECTOR2:
        return readVector<UT_Vector2T<float>>(is, *this, name, &UT_Options::setVector2);
    case UT_OPTION_UV:
        return readVector<UT_Vector2T<float>>(is, *this, name, &UT_Options::setUV);
    case UT_OPTION_VECTOR3:
        return readVector<UT_Vector3T<float>>(is, *this, name, &UT_Options::setVector3);
    case UT_OPTION_UVW:
        return readVector<UT_Vector3T<float>>(is, *this, name, &UT_Options::setUVW);
    case UT_OPTION_VECTOR4:
        return readVector<UT_Vector4T<float>>(is, *this, name, &UT_Options::setVector4);
    case UT_OPTION_QUATERNION:
        return readVector<UT_QuaternionT<float>>(is, *this, name, &UT_Options::setQuaternion);
    case UT_OPTION_MATRIX2:
        return readVector<UT_Matrix2T<float>>(is, *this, name, &UT_Options::setMatrix2);
    case UT_OPTION_MATRIX3:
        return readVector<UT_Matrix3T<float>>(is, *this, name, &UT_Options::setMatrix3);
    case UT_OPTION_MATRIX4:
        return readVector<UT_Matrix4T<float>>(is, *this, name, &UT_Options::setMatrix4);
    case UT_OPTION_INTARRAY:
    {
        int64_t n;
        UT_ValArray<int64_t> values;
        // The count has to be read first, as readNumbers uses it; the short circuit keeps n from
        // being used when that read fails.
        if (is.read(&n, 1) != 1 || !readNumbers(is, n, values))
            return false;
        setInt64Array(name, values);
        return true;
    }
    case UT_OPTION_FLOATARRAY:
    {
        int64_t n;
        UT_ValArray<double> values;
        if (is.read(&n, 1) != 1 || !readNumbers(is, n, values))
            return false;
        setFloatArray(name, values);
        return true;
    }
    case UT_OPTION_STRINGARRAY:
    {
        UT_StringArray values;
        if (!values.load(is))
            return false;
        setStringArray(name, values);
        return true;
    }
    default:
        return false;
    }
}

bool UT_Options::loadBinaryFile(const char* filename)
{
    UT_IStream is(filename);
    // The file name also serves as the label in error messages.
    return loadBinary(filename, is);
}

namespace
{
bool saveToFile(const UT_Options& opts, const char* path, bool sorted)
{
    // Opening truncates the file, so its earlier content is gone even if the save then fails.
    UT_OFStream os(path, std::ios_base::out | std::ios_base::trunc, 1);
    // The result is kept so that the file is closed first, whether or not the writing succeeded.
    const bool ok = sorted ? opts.saveBinarySorted(path, os) : opts.saveBinary(path, os);
    // What the file system refuses at close is lost data too.
    return os.closeWritten() && ok;
}
} // namespace

bool UT_Options::save(const char* path) const
{
    return saveToFile(*this, path, false);
}

bool UT_Options::saveSorted(const char* path) const
{
    return saveToFile(*this, path, true);
}

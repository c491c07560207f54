/// UT_OptionEntry: one typed value of an option dictionary (UT_Options), and the class tree of
/// its nineteen value types.
///
///     UT_OptionEntryPtr entry(new UT_OptionEntryImpl<UT_Vector3T<double>, UT_OPTION_VECTOR3>(
///         UT_Vector3T<double>(1, 2, 3)));
///     entry->getType();                        // UT_OPTION_VECTOR3 (5)
///     UT_Vector4T<double> v;
///     entry->fetchVector4(v);                  // true: (1, 2, 3, 1)
///     UT_TextBuffer text;
///     entry->formatValue(1, text);             // "(1,2,3)"
///
/// Every entry holds its value in 64-bit precision: integers as int64, reals, vectors,
/// quaternions and matrices as doubles, arrays as UT_ValArray, UT_StringArray and UT_Array of
/// UT_OptionsHolder. Entries are allocated singly through the scalable allocator
/// (UT_SmallObject) and owned by exactly one dictionary, which deletes them.
///
/// Class tree: UT_OptionEntry is the base (type -1, no value); UT_OptionEntryImpl<T, code>
/// adds the value for each type code; named classes derive from six of those instances and add
/// nothing (UT_OptionString, UT_OptionInt64Array, UT_OptionFpreal64Array,
/// UT_OptionStringArray, UT_OptionDict, UT_OptionDictArray), and UT_OptionStringRaw derives
/// from UT_OptionString with type 12. A clone of a template instance or of a raw string has
/// the class of its source; a clone of any other named class is its template instance, which
/// has the same type code, value and behaviour.
///
/// Besides its type, an entry answers:
///  - accessors with defaults (getBool ... getDictArray): the value for the types a lookup
///    accepts, else a fixed default;
///  - imports (fetchInt64 ... fetchDictArray): the value converted to what the caller asks
///    for, or false with the output untouched;
///  - its value text in three styles (formatValue), its hash, and comparison under a tolerance.
#pragma once

#include "UT_Array.h"
#include "UT_Matrix2T.h"
#include "UT_Matrix3T.h"
#include "UT_Matrix4T.h"
#include "UT_OptionsHolder.h"
#include "UT_QuaternionT.h"
#include "UT_SmallObject.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_ValArray.h"
#include "UT_Vector2T.h"
#include "UT_Vector3T.h"
#include "UT_Vector4T.h"

#include <cstdint>
#include <memory>

class UT_JSONNode;
class UT_JSONNodeMap;
class UT_JSONWriter;
class UT_MutableString;
class UT_TextBuffer;

/// The type codes of option entries; -1 means no type. The codes are stored in the binary
/// form, so they never change.
enum UT_OptionType : int32_t
{
    UT_OPTION_INVALID = -1,
    UT_OPTION_INT = 0,          ///< int64
    UT_OPTION_BOOL = 1,         ///< bool
    UT_OPTION_FLOAT = 2,        ///< double
    UT_OPTION_STRING = 3,       ///< UT_StringHolder
    UT_OPTION_VECTOR2 = 4,      ///< UT_Vector2T<double>
    UT_OPTION_VECTOR3 = 5,      ///< UT_Vector3T<double>
    UT_OPTION_VECTOR4 = 6,      ///< UT_Vector4T<double>
    UT_OPTION_QUATERNION = 7,   ///< UT_QuaternionT<double>
    UT_OPTION_MATRIX3 = 8,      ///< UT_Matrix3T<double>
    UT_OPTION_MATRIX4 = 9,      ///< UT_Matrix4T<double>
    UT_OPTION_UV = 10,          ///< UT_Vector2T<double>
    UT_OPTION_UVW = 11,         ///< UT_Vector3T<double>
    UT_OPTION_STRINGRAW = 12,   ///< UT_StringHolder, written without quotes where strings have them
    UT_OPTION_INTARRAY = 13,    ///< UT_ValArray<int64_t>
    UT_OPTION_FLOATARRAY = 14,  ///< UT_ValArray<double>
    UT_OPTION_MATRIX2 = 15,     ///< UT_Matrix2T<double>
    UT_OPTION_STRINGARRAY = 16, ///< UT_StringArray
    UT_OPTION_DICT = 17,        ///< UT_OptionsHolder
    UT_OPTION_DICTARRAY = 18,   ///< UT_Array<UT_OptionsHolder>
    UT_OPTION_NUM_TYPES = 19
};

/// What kind of components an entry type holds (UT_OptionEntry::storageClass).
enum UT_OptionStorage : int32_t
{
    UT_OPTION_STORE_INVALID = -1,
    UT_OPTION_STORE_BOOL = 0,
    UT_OPTION_STORE_INT = 1,
    UT_OPTION_STORE_REAL = 2,
    UT_OPTION_STORE_STRING = 3,
    UT_OPTION_STORE_DICT = 4
};

class UT_OptionEntry;
/// The owning pointer through which dictionaries and callers hold entries.
using UT_OptionEntryPtr = std::unique_ptr<UT_OptionEntry>;

class UT_OptionEntry
    : public UT_SmallObject<UT_OptionEntry, 1, 1024, 1, 128, UT_SmallObjectDefaultSuperClass>
{
public:
    UT_OptionEntry() = default;
    UT_OptionEntry(const UT_OptionEntry&) = delete;
    UT_OptionEntry& operator=(const UT_OptionEntry&) = delete;
    virtual ~UT_OptionEntry() = default;

    /// The type code; UT_OPTION_INVALID for a bare entry.
    virtual UT_OptionType getType() const { return UT_OPTION_INVALID; }
    /// Stores a new entry holding a copy of the value in out (replacing what out held) and
    /// returns out. A bare entry clones into a bare entry.
    virtual UT_OptionEntryPtr& clone(UT_OptionEntryPtr& out) const;
    /// Bytes held: the entry object itself when inclusive, plus the storage its value holds
    /// (array blocks, a string's representation, a nested dictionary).
    virtual int64_t getMemoryUsage(bool inclusive) const;

    /// Components of one value: 1 for scalars, strings and dictionaries, 2, 3, 4, 9 or 16 for
    /// the vectors, quaternions and matrices, 0 for the arrays (variable), -1 without a type.
    int32_t componentCount() const { return componentCount(getType()); }
    /// The storage class of the type: bool only for bool entries.
    UT_OptionStorage storageClass() const { return storageClass(getType()); }
    static int32_t componentCount(UT_OptionType type);
    static UT_OptionStorage storageClass(UT_OptionType type);

    // --- Accessors with defaults ----------------------------------------------------------------
    //
    // Each answers the value of an entry of an accepted type, else its default. References are
    // to the stored value or to a process-wide constant default, valid until the entry changes.

    /// bool: its value; int: not 0; float: not 0.0 (NaN counts as true). Default false.
    bool getBool() const;
    /// int: its value; float: truncated toward zero (saturated, NaN gives 0); bool: 0 or 1.
    int64_t getInt64() const;
    /// float: its value; int: converted; bool: 1.0 or 0.0. Default 0.0.
    double getDouble() const;
    /// string or raw string. Default the null holder.
    const UT_StringHolder& getString() const;
    /// vector2 or uv. Default (0, 0).
    const UT_Vector2T<double>& getVector2() const;
    const UT_Vector2T<double>& getUV() const { return getVector2(); }
    /// vector3 or uvw. Default (0, 0, 0).
    const UT_Vector3T<double>& getVector3() const;
    const UT_Vector3T<double>& getUVW() const { return getVector3(); }
    /// vector4, or a quaternion's components in order. Default (0, 0, 0, 0).
    UT_Vector4T<double> getVector4() const;
    /// quaternion, or a vector4's components in order. Default (0, 0, 0, 1).
    UT_QuaternionT<double> getQuaternion() const;
    /// The matrix of that size. Default the identity.
    const UT_Matrix2T<double>& getMatrix2() const;
    const UT_Matrix3T<double>& getMatrix3() const;
    const UT_Matrix4T<double>& getMatrix4() const;
    /// The array of that kind. Default an empty array.
    const UT_ValArray<int64_t>& getInt64Array() const;
    const UT_ValArray<double>& getDoubleArray() const;
    const UT_StringArray& getStringArray() const;
    /// dict: its holder. Default the empty holder.
    const UT_OptionsHolder& getDict() const;
    /// dictarray. Default an empty array.
    const UT_Array<UT_OptionsHolder>& getDictArray() const;

    // --- Imports --------------------------------------------------------------------------------
    //
    // Each converts the value into the output and answers true, or answers false and leaves
    // the output as it was. Array outputs are emptied first and then filled.
    //
    // The fixed-size outputs (vectors, quaternions, matrices of n components) take an entry of
    // their own type; else the first n elements of a float array, else of an int array, that
    // has at least n; then the cases named below. Scalars are int, float and bool (1 or 0).

    /// int: its value; bool: 0 or 1; intarray: its first element.
    bool fetchInt64(int64_t& value) const;
    /// int: not 0; bool: its value; string or raw string: not empty; intarray: first not 0.
    bool fetchBool(bool& value) const;
    /// int (converted), bool, float; intarray or floatarray: the first element.
    bool fetchFloat(double& value) const;
    /// string or raw string (sharing the text); stringarray: its first element.
    bool fetchString(UT_StringHolder& value) const;
    /// string or raw string: that one string; stringarray: a copy (texts shared).
    bool fetchStringArray(UT_StringArray& value) const;
    /// int: its low 32 bits; bool: 0 or 1; intarray: each element's low 32 bits.
    bool fetchIntArray(UT_Array<int32_t>& value) const;
    /// int or bool: one element; intarray: a copy.
    bool fetchInt64Array(UT_Array<int64_t>& value) const;
    /// int, bool, float: one element; vectors, quaternions, matrices: their components in
    /// storage order (matrices row by row); intarray converted; floatarray. The float form
    /// rounds each value to float.
    bool fetchFloatArray(UT_Array<double>& value) const;
    bool fetchFloatArray(UT_Array<float>& value) const;
    /// uv: its value; scalar s: (s, s).
    bool fetchVector2(UT_Vector2T<double>& value) const;
    /// uvw: its value; vector2 or uv (x, y): (x, y, 0); scalar s: (s, s, s).
    bool fetchVector3(UT_Vector3T<double>& value) const;
    /// quaternion: its components; vector3 or uvw: (x, y, z, 1); vector2 or uv: (x, y, 0, 1);
    /// scalar s: (s, s, s, s).
    bool fetchVector4(UT_Vector4T<double>& value) const;
    /// vector4: its components. No scalars, no shorter vectors.
    bool fetchQuaternion(UT_QuaternionT<double>& value) const;
    /// scalar s: s times the identity.
    bool fetchMatrix2(UT_Matrix2T<double>& value) const;
    bool fetchMatrix3(UT_Matrix3T<double>& value) const;
    bool fetchMatrix4(UT_Matrix4T<double>& value) const;
    /// dict: a copy of its holder; dictarray: a copy of its first holder.
    bool fetchDict(UT_OptionsHolder& value) const;
    /// dict: that one holder; dictarray: a copy (dictionaries shared).
    bool fetchDictArray(UT_Array<UT_OptionsHolder>& value) const;

    // --- Text, hash and equality ----------------------------------------------------------------

    /// The value as text, replacing the buffer's text (a locked buffer ignores changes), in
    /// style 0 (readable: [1, 2], grouped integers), 1 (a Python literal: (1,2), True, quoted
    /// strings) or 2 (plain: 1 2). False, with the buffer empty, for an entry without a type
    /// or another style. A dictionary's text lists its entries in storage order:
    /// {'name':value,...}, each pair followed by a comma.
    bool formatValue(int style, UT_TextBuffer& out) const;
    /// The same text as an owned copy in out; on failure out becomes the null text.
    bool formatValueString(int style, UT_MutableString& out) const;

    /// A hash of the type and the value. Reals ignore the lowest four bits of their pattern
    /// and hash -0.0 as +0.0, so that entries that compare equal hash alike.
    uint32_t hash() const;

    /// False for different types. Reals, vectors, quaternions and matrices are equal when
    /// every component is within tolerance (NaN equals nothing); float arrays compare exactly;
    /// nested dictionaries compare exactly (UT_OptionsHolder::operator==) whatever the
    /// tolerance; everything else by value.
    bool isEqual(const UT_OptionEntry& other, double tolerance) const;

    // --- JSON ----------------------------------------------------------------------------------
    //
    // The typed form of an entry is the map {"type": name, "value": value}; the bare form is
    // the value alone. Values: int and float as numbers, bool as true or false (bare: 1 or 0),
    // strings as strings, vectors, quaternions, matrices (row by row) and numeric arrays as
    // uniform arrays, string arrays as arrays of strings, a dictionary as its typed form (bare:
    // a map of names to bare values, names ascending), a dictionary array as an array of those.
    // Text JSON has no infinities or NaN: text writers put +-1.7976931348623157e308 in their
    // place (NaN by its sign), the values this system's parser reads "inf" and "nan" as.

    /// Writes the entry in the typed or the bare form; false at the first write that fails, and
    /// for an entry without a type (typed: "invalid" is written as its type, and no value).
    bool saveJSON(UT_JSONWriter& writer, bool bare) const;
    /// Puts the same into node as a value tree; the bare form keeps bools as bools and writes
    /// nested dictionaries typed.
    void saveJSONValue(UT_JSONNode& node, bool bare) const;

    /// A new entry from a typed map: "type" must hold a name of jsonTypeName, "value" a value
    /// of that type (numbers from bools, integers and reals; at least the components needed of
    /// an array, later ones ignored). Null, with error set to the reason, otherwise. A real
    /// read as an integer truncates toward zero and saturates at the int64 limits; a NaN or
    /// infinite one is refused. Nested dictionaries deeper than theMaxJSONDepth are refused.
    static UT_OptionEntryPtr createFromTypedJSON(const UT_JSONNodeMap& map, UT_MutableString& error);
    /// A new entry chosen from the kind of any JSON value: bools and integers give int entries,
    /// reals float, strings string; arrays of integers (or empty) an intarray, of numbers a
    /// floatarray, of strings a stringarray, with nested on of maps a dictarray, of anything
    /// else a stringarray of each element's compact JSON text. A map is read as a typed value
    /// when typed is on and it has exactly the keys "type" (a string) and "value"; any other
    /// map gives a dict entry with nested on. Null for null and for what gives no entry.
    static UT_OptionEntryPtr createFromJSON(const UT_JSONNode& node, bool typed, bool nested);
    /// The JSON name of a type code ("int" ... "dictarray"); "invalid" for any other code.
    static const char* jsonTypeName(UT_OptionType type);
    /// The code of an exact JSON type name; UT_OPTION_INVALID for null, "" or an unknown name.
    static UT_OptionType jsonTypeFromName(const char* name);

    /// How deep typed dictionaries may nest in JSON that is read.
    static constexpr int theMaxJSONDepth = 200;

private:
    /// formatValue's writer, appending to out.
    bool appendValueText(int style, UT_TextBuffer& out) const;
};

/// The bare JSON text of the entry into the bounded output (buffer, size), through the "{}"
/// formatter: the number of bytes copied, or the whole length when buffer is null. No
/// terminating NUL.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_OptionEntry& entry);

/// An entry holding one value of type T under the type code CODE.
template <typename T, int CODE>
class UT_OptionEntryImpl : public UT_OptionEntry
{
public:
    using value_type = T;
    static constexpr UT_OptionType theType = UT_OptionType(CODE);

    /// A copy of value; arrays get a capacity equal to their size, holders share their
    /// representation or dictionary.
    explicit UT_OptionEntryImpl(const T& value) : myValue(value) {}
    /// Takes value over (arrays keep their storage).
    explicit UT_OptionEntryImpl(T&& value) : myValue(std::move(value)) {}

    UT_OptionType getType() const override { return theType; }
    /// Clones into this template instance, whatever named class derives from it.
    UT_OptionEntryPtr& clone(UT_OptionEntryPtr& out) const override;
    int64_t getMemoryUsage(bool inclusive) const override;

    const T& value() const { return myValue; }
    T& value() { return myValue; }

protected:
    T myValue;
};

/// A string entry.
class UT_OptionString : public UT_OptionEntryImpl<UT_StringHolder, UT_OPTION_STRING>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

/// A raw string entry: a string whose text is written as it stands where string texts are
/// quoted (styles 0 and 1). Clones into a raw string.
class UT_OptionStringRaw : public UT_OptionString
{
public:
    using UT_OptionString::UT_OptionString;

    UT_OptionType getType() const override { return UT_OPTION_STRINGRAW; }
    UT_OptionEntryPtr& clone(UT_OptionEntryPtr& out) const override;
};

/// An integer array entry.
class UT_OptionInt64Array : public UT_OptionEntryImpl<UT_ValArray<int64_t>, UT_OPTION_INTARRAY>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

/// A double array entry.
class UT_OptionFpreal64Array : public UT_OptionEntryImpl<UT_ValArray<double>, UT_OPTION_FLOATARRAY>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

/// A string array entry.
class UT_OptionStringArray : public UT_OptionEntryImpl<UT_StringArray, UT_OPTION_STRINGARRAY>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

/// A nested dictionary entry.
class UT_OptionDict : public UT_OptionEntryImpl<UT_OptionsHolder, UT_OPTION_DICT>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

/// An array of nested dictionaries.
class UT_OptionDictArray
    : public UT_OptionEntryImpl<UT_Array<UT_OptionsHolder>, UT_OPTION_DICTARRAY>
{
public:
    using UT_OptionEntryImpl::UT_OptionEntryImpl;
};

// The instances live in UT_OptionEntry.cpp.
extern template class UT_OptionEntryImpl<int64_t, UT_OPTION_INT>;
extern template class UT_OptionEntryImpl<bool, UT_OPTION_BOOL>;
extern template class UT_OptionEntryImpl<double, UT_OPTION_FLOAT>;
extern template class UT_OptionEntryImpl<UT_StringHolder, UT_OPTION_STRING>;
extern template class UT_OptionEntryImpl<UT_Vector2T<double>, UT_OPTION_VECTOR2>;
extern template class UT_OptionEntryImpl<UT_Vector3T<double>, UT_OPTION_VECTOR3>;
extern template class UT_OptionEntryImpl<UT_Vector4T<double>, UT_OPTION_VECTOR4>;
extern template class UT_OptionEntryImpl<UT_QuaternionT<double>, UT_OPTION_QUATERNION>;
extern template class UT_OptionEntryImpl<UT_Matrix3T<double>, UT_OPTION_MATRIX3>;
extern template class UT_OptionEntryImpl<UT_Matrix4T<double>, UT_OPTION_MATRIX4>;
extern template class UT_OptionEntryImpl<UT_Vector2T<double>, UT_OPTION_UV>;
extern template class UT_OptionEntryImpl<UT_Vector3T<double>, UT_OPTION_UVW>;
extern template class UT_OptionEntryImpl<UT_ValArray<int64_t>, UT_OPTION_INTARRAY>;
extern template class UT_OptionEntryImpl<UT_ValArray<double>, UT_OPTION_FLOATARRAY>;
extern template class UT_OptionEntryImpl<UT_Matrix2T<double>, UT_OPTION_MATRIX2>;
extern template class UT_OptionEntryImpl<UT_StringArray, UT_OPTION_STRINGARRAY>;
extern template class UT_OptionEntryImpl<UT_OptionsHolder, UT_OPTION_DICT>;
extern template class UT_OptionEntryImpl<UT_Array<UT_OptionsHolder>, UT_OPTION_DICTARRAY>;

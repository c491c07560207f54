/// UT_Options: the typed option dictionary, a map from names to typed values in which
/// components keep named settings and hand them to each other.
///
///     UT_Options opts;
///     opts.setInt64("stream_buffer_size", 1 << 20).setBool("ascii", false);
///     int64_t size;
///     if (opts.fetchInt64("stream_buffer_size", size)) ...
///     for (const auto& option : opts)             // slot order
///         use(option.name(), option.entry());
///     for (ut_OptionsSortedIterator it(opts.begin()); !it.atEnd(); ++it)   // name order
///         use(it.name(), it.entry());
///
/// The dictionary owns one entry (UT_OptionEntry) per name and deletes it when it is replaced,
/// removed, cleared or the dictionary goes. A store under a name that is present replaces its
/// entry, whatever its type, and keeps the first key. A fetch answers false, and leaves the
/// output as it was, when the name is missing or its entry cannot be converted to the type
/// asked for.
///
/// The pairs live in one UT_OpenStringMap: slot order, the unsorted iteration order, depends
/// on the capacity and on the history of insertions and removals, so two equal dictionaries
/// may iterate differently (a copy keeps its own capacity). Writers that promise an order walk
/// the sorted view, which orders names by their unsigned bytes, a prefix first.
///
/// A slot may hold a name without an entry (setEntry with a null entry). hasEntry reports the
/// name; everything else treats it as missing: it is not counted by entryCount, not visited by
/// either iteration order, and lookups, copies, hashes, comparisons and accounting pass it by.
///
/// Changes made through setEntry and removeEntry are announced through the virtual hook
/// optionChanged while the notification flag is set (always, outside bulk operations);
/// assignment announces once, with a null name, whatever the flag.
///
/// A dictionary has no lock: one thread changes it at a time, and several may read it while
/// nobody changes it.
#pragma once

#include "UT_OpenStringMap.h"
#include "UT_OptionEntry.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <cstdint>
#include <string>

class UT_IStream;
class UT_JSONNodeMap;
class UT_JSONParser;
class UT_JSONWriter;
class UT_MutableString;
class UT_TextBuffer;

#include <iosfwd>

class UT_Options
{
public:
    /// The table of names and their owned entries.
    using Table = UT_OpenStringMap<UT_OptionEntryPtr>;

    /// Visits the slots in slot order. Dereferencing gives the iterator itself, so that a
    /// range-for reads name() and entry() from it.
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = iterator;
        using difference_type = std::ptrdiff_t;
        using pointer = const iterator*;
        using reference = const iterator&;

        iterator() = default;

        const UT_StringHolder& name() const { return mySlot->key(); }
        /// The entry, null for a name without one.
        const UT_OptionEntry* entry() const { return mySlot->value().get(); }
        /// The entry's type code; UT_OPTION_INVALID without an entry.
        UT_OptionType type() const
        {
            const UT_OptionEntry* e = entry();
            return e ? e->getType() : UT_OPTION_INVALID;
        }
        bool atEnd() const { return mySlot == myEnd; }

        const iterator& operator*() const { return *this; }
        const iterator* operator->() const { return this; }
        iterator& operator++()
        {
            ++mySlot;
            skipNamesWithoutEntry();
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b)
        {
            return a.mySlot == b.mySlot;
        }

    private:
        friend class UT_Options;
        iterator(Table::const_iterator slot, Table::const_iterator end) : mySlot(slot), myEnd(end)
        {
            skipNamesWithoutEntry();
        }
        void skipNamesWithoutEntry()
        {
            while (mySlot != myEnd && !mySlot->value())
                ++mySlot;
        }

        Table::const_iterator mySlot;
        Table::const_iterator myEnd;
    };

    /// An empty dictionary (no slot block), notifications on.
    UT_Options() = default;
    /// Fills the dictionary from declarations ("int a", "i_vector3 v", "string[2] names"...),
    /// each followed by its values, the list ended by a null or empty declaration: int values
    /// as int, int64 as int64_t, bool as int, doubles as double, strings as const char*
    /// (null for ""). With "i_" one value fills every component, or the diagonal of a matrix.
    /// Vector, quaternion and matrix components pass through float. Construction stops at the
    /// first declaration that does not read, before any of its values.
    explicit UT_Options(const char* declaration, ...);
    /// An empty dictionary assigned from other: see operator=.
    UT_Options(const UT_Options& other);
    /// Clears this dictionary (keeping its slot block), then copies every entry of other in
    /// other's slot order, each a clone, and calls optionChanged(nullptr) once, also when the
    /// notification flag is off. The flag is not copied. Assigning a dictionary to itself does
    /// nothing.
    UT_Options& operator=(const UT_Options& other);
    virtual ~UT_Options();

    /// Deletes every entry and releases every name; keeps the slot block. Announces nothing.
    void clear();

    /// The number of entries; names without one are not counted.
    int64_t entryCount() const { return int64_t(myTable.size()) - myNamesWithoutEntry; }

    /// Bytes held: this object when inclusive, the slot block (capacity times the slot size)
    /// and every entry with its value (UT_OptionEntry::getMemoryUsage, inclusive). Names are
    /// not counted.
    virtual int64_t getMemoryUsage(bool inclusive) const;

    /// Called after a change with the changed name's text, or with null when any option may
    /// have changed. Does nothing here; derived dictionaries watch their settings through it.
    virtual void optionChanged(const char* name);

    /// The first slot that holds an entry (end() when there is none); advancing moves to the
    /// next such slot in slot order.
    iterator begin() const { return iterator(myTable.begin(), myTable.end()); }
    iterator end() const { return iterator(myTable.end(), myTable.end()); }
    /// The table itself, for readers that need slot positions.
    const Table& table() const { return myTable; }

    // --- Lookup and change ----------------------------------------------------------------------

    /// True when the name has a slot (with or without an entry).
    bool hasEntry(const UT_StringHandle& name) const
    {
        return myTable.find(name) != myTable.end();
    }
    /// The name's entry; null when it is missing or has none.
    const UT_OptionEntry* getEntry(const UT_StringHandle& name) const
    {
        const auto it = myTable.find(name);
        return it == myTable.end() ? nullptr : it->value().get();
    }
    /// The type code of the name's entry; UT_OPTION_INVALID when there is none.
    UT_OptionType getType(const UT_StringHandle& name) const
    {
        const UT_OptionEntry* e = getEntry(name);
        return e ? e->getType() : UT_OPTION_INVALID;
    }

    /// Stores entry under the name, deleting the entry the name held; then, while the
    /// notification flag is set, calls optionChanged with the name. A null entry leaves the
    /// name without an entry. Returns this dictionary.
    UT_Options& setEntry(const UT_StringHandle& name, UT_OptionEntryPtr entry);
    /// Removes the name and deletes its entry; then, while the flag is set, calls
    /// optionChanged with the name. A missing name changes and calls nothing.
    void removeEntry(const UT_StringHandle& name);

    // --- Typed stores ---------------------------------------------------------------------------
    //
    // Each builds the entry of its type and stores it with setEntry; float arguments are
    // widened to double. Each returns this dictionary.

    UT_Options& setInt64(const UT_StringHandle& name, int64_t value);
    UT_Options& setBool(const UT_StringHandle& name, bool value);
    UT_Options& setFloat(const UT_StringHandle& name, double value);
    /// A string entry sharing the holder's text.
    UT_Options& setString(const UT_StringHandle& name, const UT_StringHolder& value);
    /// A raw string entry sharing the holder's text.
    UT_Options& setStringRaw(const UT_StringHandle& name, const UT_StringHolder& value);
    UT_Options& setVector2(const UT_StringHandle& name, const UT_Vector2T<double>& value);
    UT_Options& setVector2(const UT_StringHandle& name, const UT_Vector2T<float>& value);
    UT_Options& setVector2(const UT_StringHandle& name, double x, double y);
    UT_Options& setVector3(const UT_StringHandle& name, const UT_Vector3T<double>& value);
    UT_Options& setVector3(const UT_StringHandle& name, const UT_Vector3T<float>& value);
    UT_Options& setVector3(const UT_StringHandle& name, double x, double y, double z);
    UT_Options& setVector4(const UT_StringHandle& name, const UT_Vector4T<double>& value);
    UT_Options& setVector4(const UT_StringHandle& name, const UT_Vector4T<float>& value);
    UT_Options& setVector4(const UT_StringHandle& name, double x, double y, double z, double w);
    UT_Options& setUV(const UT_StringHandle& name, const UT_Vector2T<double>& value);
    UT_Options& setUV(const UT_StringHandle& name, const UT_Vector2T<float>& value);
    UT_Options& setUVW(const UT_StringHandle& name, const UT_Vector3T<double>& value);
    UT_Options& setUVW(const UT_StringHandle& name, const UT_Vector3T<float>& value);
    UT_Options& setQuaternion(const UT_StringHandle& name, const UT_QuaternionT<double>& value);
    UT_Options& setQuaternion(const UT_StringHandle& name, const UT_QuaternionT<float>& value);
    UT_Options& setMatrix2(const UT_StringHandle& name, const UT_Matrix2T<double>& value);
    UT_Options& setMatrix2(const UT_StringHandle& name, const UT_Matrix2T<float>& value);
    UT_Options& setMatrix3(const UT_StringHandle& name, const UT_Matrix3T<double>& value);
    UT_Options& setMatrix3(const UT_StringHandle& name, const UT_Matrix3T<float>& value);
    UT_Options& setMatrix4(const UT_StringHandle& name, const UT_Matrix4T<double>& value);
    UT_Options& setMatrix4(const UT_StringHandle& name, const UT_Matrix4T<float>& value);
    /// An int array entry holding a copy of the values (32-bit values sign-extended).
    UT_Options& setInt64Array(const UT_StringHandle& name, const UT_Array<int64_t>& values);
    UT_Options& setInt64Array(const UT_StringHandle& name, const int32_t* values, int64_t n);
    UT_Options& setInt64Array(const UT_StringHandle& name, const int64_t* values, int64_t n);
    /// A float array entry holding a copy of the values.
    UT_Options& setFloatArray(const UT_StringHandle& name, const UT_Array<double>& values);
    UT_Options& setFloatArray(const UT_StringHandle& name, const float* values, int64_t n);
    UT_Options& setFloatArray(const UT_StringHandle& name, const double* values, int64_t n);
    /// A string array entry; each text becomes a shared string, a null text the empty one.
    UT_Options& setStringArray(const UT_StringHandle& name, const UT_StringArray& values);
    UT_Options& setStringArray(const UT_StringHandle& name, const char* const* values,
                               int64_t n);
    UT_Options& setStringArray(const UT_StringHandle& name, const UT_StringHolder* values,
                               int64_t n);
    /// A dictionary entry sharing the holder's dictionary.
    UT_Options& setDict(const UT_StringHandle& name, const UT_OptionsHolder& value);
    /// A dictionary array entry; each holder shares its dictionary.
    UT_Options& setDictArray(const UT_StringHandle& name, const UT_Array<UT_OptionsHolder>& values);
    UT_Options& setDictArray(const UT_StringHandle& name, const UT_OptionsHolder* values,
                             int64_t n);
    /// Stores the one value the text holds (the value grammar of parseValue, white space
    /// allowed around it). False, storing nothing, when the text holds no value, a bad one or
    /// more than one.
    bool setFromText(const UT_StringHandle& name, const char* text);

    // --- Merging --------------------------------------------------------------------------------

    /// Chooses the entries mergeIf copies: the other dictionary's slot (name and entry) and
    /// the caller's data.
    using MergeFilter = bool (*)(const Table::Slot& slot, void* data);

    /// Copies every entry of other (a clone each, in other's slot order) into this one,
    /// replacing entries of the same name, without a notification per entry; then the
    /// notification flag is set and optionChanged(nullptr) called once, also for an empty
    /// other.
    void merge(const UT_Options& other);
    /// As merge, for the entries that filter accepts; optionChanged(nullptr) is called only
    /// when at least one entry was copied. The flag is set afterwards in either case.
    void mergeIf(const UT_Options& other, MergeFilter filter, void* data);

    // --- Typed fetches --------------------------------------------------------------------------
    //
    // Each answers false, with the output as it was, when the name is missing, has no entry or
    // holds a type the fetch does not take (UT_OptionEntry's imports say which); on true the
    // output holds the converted value and an array output has been emptied and refilled. The
    // float forms convert through the double ones.

    /// int entries as they are, bool entries as 1 or 0, an intarray's first element.
    bool fetchInt64(const UT_StringHandle& name, int64_t& value) const;
    /// As fetchInt64, then the low 32 bits.
    bool fetchInt(const UT_StringHandle& name, int32_t& value) const;
    /// int entries give value != 0, bool entries their value, string and raw string entries
    /// true when their text is not empty, an intarray its first element != 0.
    bool fetchBool(const UT_StringHandle& name, bool& value) const;
    /// int (converted), bool (1 or 0), float, an intarray's or floatarray's first element.
    bool fetchFloat(const UT_StringHandle& name, double& value) const;
    bool fetchFloat(const UT_StringHandle& name, float& value) const;
    /// String and raw string entries only (not a string array); value shares the text.
    bool fetchString(const UT_StringHandle& name, UT_StringHolder& value) const;
    /// The same text, every byte of it, as a std::string.
    bool fetchString(const UT_StringHandle& name, std::string& value) const;
    /// The same text as an owned copy.
    bool fetchString(const UT_StringHandle& name, UT_MutableString& value) const;
    bool fetchStringArray(const UT_StringHandle& name, UT_StringArray& value) const;
    bool fetchIntArray(const UT_StringHandle& name, UT_Array<int32_t>& value) const;
    bool fetchInt64Array(const UT_StringHandle& name, UT_Array<int64_t>& value) const;
    bool fetchFloatArray(const UT_StringHandle& name, UT_Array<double>& value) const;
    bool fetchFloatArray(const UT_StringHandle& name, UT_Array<float>& value) const;
    bool fetchDict(const UT_StringHandle& name, UT_OptionsHolder& value) const;
    bool fetchDictArray(const UT_StringHandle& name, UT_Array<UT_OptionsHolder>& value) const;
    bool fetchVector2(const UT_StringHandle& name, UT_Vector2T<double>& value) const;
    bool fetchVector2(const UT_StringHandle& name, UT_Vector2T<float>& value) const;
    bool fetchVector3(const UT_StringHandle& name, UT_Vector3T<double>& value) const;
    bool fetchVector3(const UT_StringHandle& name, UT_Vector3T<float>& value) const;
    bool fetchVector4(const UT_StringHandle& name, UT_Vector4T<double>& value) const;
    bool fetchVector4(const UT_StringHandle& name, UT_Vector4T<float>& value) const;
    bool fetchQuaternion(const UT_StringHandle& name, UT_QuaternionT<double>& value) const;
    bool fetchQuaternion(const UT_StringHandle& name, UT_QuaternionT<float>& value) const;
    bool fetchMatrix2(const UT_StringHandle& name, UT_Matrix2T<double>& value) const;
    bool fetchMatrix2(const UT_StringHandle& name, UT_Matrix2T<float>& value) const;
    bool fetchMatrix3(const UT_StringHandle& name, UT_Matrix3T<double>& value) const;
    bool fetchMatrix3(const UT_StringHandle& name, UT_Matrix3T<float>& value) const;
    bool fetchMatrix4(const UT_StringHandle& name, UT_Matrix4T<double>& value) const;
    bool fetchMatrix4(const UT_StringHandle& name, UT_Matrix4T<float>& value) const;

    /// Component index of a numeric entry as a double: 0 for int, bool and float, 0 up to the
    /// component count - 1 for vectors, quaternions and matrices (row by row), an element of
    /// an int or float array. False for strings, dictionaries and an index out of range.
    bool fetchComponent(const UT_StringHandle& name, double& value, int64_t index) const;
    /// The same for int and bool entries (index 0) and int array elements only.
    bool fetchIntComponent(const UT_StringHandle& name, int64_t& value, int64_t index) const;

    // --- Value and declaration grammars ---------------------------------------------------------

    /// Reads one value from *cursor into a new entry, advancing the cursor past it; null for no
    /// value or a bad one (the cursor then stands where reading stopped). separator and closer
    /// end a value (0 for none); a separator after the value is consumed, a closer is not.
    ///  - True or False, by their first four or five letters in any case: a bool;
    ///  - a number: an int when the automatic-base integer parse (0x, 0b, 0 prefixes) reads it
    ///    whole and in range, else the float the same text reads as;
    ///  - 'text' or "text" with backslash escapes (\" \' \\ \a \b \f \n \r \t, \xHH, up to
    ///    three octal digits; any other pair is kept as it stands): a string;
    ///  - (a, b, ...) or [a, b, ...] of numbers or of strings, not nested: 2, 3, 4, 9 or 16
    ///    numbers give a vector2, vector3, vector4, matrix3 or matrix4; other counts an int
    ///    array when every value is a whole number in range, else a float array; strings a
    ///    string array; () an empty dictionary array.
    /// A '{' (a nested dictionary) and a sequence inside a sequence are no values.
    static UT_OptionEntryPtr parseValue(const char** cursor, char separator, char closer);

    /// Reads a type word, "int", "int64", "bool", "float", "string", "vector2", "vector3",
    /// "vector4", "quaternion", "matrix3", "matrix4", "uv", "uvw", "stringraw", or an array
    /// form "int[n]", "int64[n]", "float[n]", "string[n]", optionally after "i_", followed by
    /// white space. Returns the position after the word and that white space, with the type,
    /// the components of one value, the values the caller supplies (the components; 1 with
    /// "i_") and whether int64 was named; null, with the outputs possibly set, otherwise.
    static const char* parseDeclaration(const char* text, int32_t& type, int32_t& components,
                                        int32_t& valueCount, bool& int64Named);

    // --- Dictionary text ------------------------------------------------------------------------

    /// Merges a one-line dictionary text such as {'size':3,'scale':(1,2,3),} into this
    /// dictionary (merge, with its one notification): '{', pairs of a quoted name (single or
    /// double quotes, no escapes), ':' and one value, each followed by an optional ',', then
    /// '}' as the last character. "{}" changes and announces nothing. False, with the
    /// dictionary unchanged, for any other text. With escapedNames, a backslash in a name
    /// before a backslash or a quote stands for that character, so that a name may hold its
    /// own quote (the path map writes its sources so); any other backslash stands for itself.
    bool loadFromDictString(const char* text, bool escapedNames = false);
    /// Appends the dictionary text, {'name':value,...}, each pair followed by a comma, in
    /// slot order or, when sorted, in name order; values in their literal style (formatValue
    /// style 1; the text of a nested dictionary entry passes its own style). A name holding a
    /// single quote is written in double quotes. A name holding both quotes cannot be read
    /// back: its pair is left out and the result is false.
    bool appendDictText(UT_TextBuffer& out, bool sorted, int style = 1) const;

    // --- Lookups with defaults -----------------------------------------------------------------
    //
    // The entry's value, converted as the entry accessors convert, or their fixed default when
    // the name is missing or holds another kind (false, 0, empty, zero vectors, the (0, 0, 0, 1)
    // quaternion, identity matrices, empty arrays, the null holder). A reference is good until
    // the dictionary changes.

    bool getBool(const UT_StringHandle& name) const { return lookup(name).getBool(); }
    int64_t getInt64(const UT_StringHandle& name) const { return lookup(name).getInt64(); }
    double getDouble(const UT_StringHandle& name) const { return lookup(name).getDouble(); }
    double getReal(const UT_StringHandle& name) const { return getDouble(name); }
    const UT_StringHolder& getString(const UT_StringHandle& name) const
    {
        return lookup(name).getString();
    }
    /// Copies the text; a missing name empties value.
    void getString(const UT_StringHandle& name, std::string& value) const
    {
        const UT_StringHolder& text = getString(name);
        value.assign(text.c_str() ? text.c_str() : "", text.length());
    }
    /// Shares the stored text; a missing name leaves value null.
    void getString(const UT_StringHandle& name, UT_StringHolder& value) const
    {
        value = getString(name);
    }
    /// An owned copy of the text; a missing name gives the borrowed empty text.
    void getString(const UT_StringHandle& name, UT_MutableString& value) const;
    /// Empties the buffer and appends the text (a locked buffer stays as it is); a missing name
    /// leaves it empty.
    void getString(const UT_StringHandle& name, UT_TextBuffer& value) const;
    /// The entry's value text in the style (UT_OptionEntry::formatValueString) replaces value;
    /// false, value null, when the entry cannot be written that way. A missing name: false,
    /// value untouched.
    bool getValueText(const UT_StringHandle& name, int style, UT_MutableString& value) const;
    /// Appends the entry's value text in the style to out; false, with nothing appended, for a
    /// missing name or an entry that cannot be written that way.
    bool appendValueText(const UT_StringHandle& name, int style, UT_TextBuffer& out) const;
    /// The stored holder of a string or raw string entry, or null.
    const UT_StringHolder* findString(const UT_StringHandle& name) const
    {
        const UT_OptionEntry* e = getEntry(name);
        const UT_OptionType type = e ? e->getType() : UT_OPTION_INVALID;
        return type == UT_OPTION_STRING || type == UT_OPTION_STRINGRAW ? &e->getString() : nullptr;
    }
    const UT_Vector2T<double>& getVector2(const UT_StringHandle& name) const
    {
        return lookup(name).getVector2();
    }
    const UT_Vector2T<double>& getUV(const UT_StringHandle& name) const { return getVector2(name); }
    const UT_Vector3T<double>& getVector3(const UT_StringHandle& name) const
    {
        return lookup(name).getVector3();
    }
    const UT_Vector3T<double>& getUVW(const UT_StringHandle& name) const { return getVector3(name); }
    UT_Vector4T<double> getVector4(const UT_StringHandle& name) const
    {
        return lookup(name).getVector4();
    }
    UT_QuaternionT<double> getQuaternion(const UT_StringHandle& name) const
    {
        return lookup(name).getQuaternion();
    }
    const UT_Matrix2T<double>& getMatrix2(const UT_StringHandle& name) const
    {
        return lookup(name).getMatrix2();
    }
    const UT_Matrix3T<double>& getMatrix3(const UT_StringHandle& name) const
    {
        return lookup(name).getMatrix3();
    }
    const UT_Matrix4T<double>& getMatrix4(const UT_StringHandle& name) const
    {
        return lookup(name).getMatrix4();
    }
    const UT_ValArray<int64_t>& getInt64Array(const UT_StringHandle& name) const
    {
        return lookup(name).getInt64Array();
    }
    const UT_ValArray<double>& getDoubleArray(const UT_StringHandle& name) const
    {
        return lookup(name).getDoubleArray();
    }
    const UT_StringArray& getStringArray(const UT_StringHandle& name) const
    {
        return lookup(name).getStringArray();
    }
    const UT_OptionsHolder& getDict(const UT_StringHandle& name) const
    {
        return lookup(name).getDict();
    }
    const UT_Array<UT_OptionsHolder>& getDictArray(const UT_StringHandle& name) const
    {
        return lookup(name).getDictArray();
    }

    // --- Binary form -------------------------------------------------------------------------
    //
    // A big-endian int32 count, then per entry: the name (compact-length string from 16 bits),
    // the int32 type code and the value. Doubles of scalars, vectors and matrices are stored as
    // float32 and int entries as their low 32 bits; the two numeric arrays keep 64 bits.

    /// Writes the entries in slot order; name labels the error messages. False when the stream
    /// was failed beforehand, when it went bad, or when an entry of a type without binary form
    /// (dict, dictarray) was met: its name and code are written without a value.
    bool saveBinary(const char* name, std::ostream& os) const;
    /// The same in sorted name order.
    bool saveBinarySorted(const char* name, std::ostream& os) const;
    /// Replaces the content with what the stream holds. True when every announced entry was
    /// read; on failure the entries read before it stay. A negative count announces the JSON
    /// variant: the rest is one typed JSON document (text or binary), read with ut_OptionsJSON,
    /// and the result is the parse's. One optionChanged(nullptr) ends every load, and none
    /// happens per entry.
    bool loadBinary(const char* name, UT_IStream& is);
    /// loadBinary on the named file, opened in binary.
    bool loadBinaryFile(const char* filename);
    /// The binary form in slot order into the file at path (created or truncated), path
    /// labelling the messages; also false when the file does not close cleanly.
    bool save(const char* path) const;
    /// saveBinary into a given stream.
    bool save(const char* name, std::ostream& os) const { return saveBinary(name, os); }
    /// The same two in sorted name order.
    bool saveSorted(const char* path) const;
    bool saveSorted(const char* name, std::ostream& os) const { return saveBinarySorted(name, os); }

    // --- JSON form -----------------------------------------------------------------------------
    //
    // A map from the names, ascending, to the typed form of each entry (UT_OptionEntry::saveJSON):
    //     {"size": {"type": "int", "value": 3}, "tint": {"type": "vector3", "value": [1, 0, 0]}}
    // Text and binary JSON alike, through the writers and the parser of the JSON module.

    /// Writes the typed form; false at the first write that fails.
    bool saveJSON(UT_JSONWriter& writer) const;
    /// Puts one typed node per entry into map, replacing a node of the same name.
    void saveJSONValue(UT_JSONNodeMap& map) const;
    /// Reads one typed dictionary from stream (null: the parser's own) with ut_OptionsJSON,
    /// storing each entry as setEntry does, after clearing this dictionary when asked. The
    /// parser's result: false when the value is no map or does not parse (entries read before
    /// stay). A key whose value cannot be read is left out with a message in the parser's
    /// list.
    bool loadJSON(UT_JSONParser& parser, bool clearFirst, UT_IStream* stream = nullptr);
    /// Stores an entry made by UT_OptionEntry::createFromJSON for each key of map, in the
    /// map's order, after clearing this dictionary when asked; keys that give no entry are
    /// skipped. Always true.
    bool loadJSONValue(const UT_JSONNodeMap& map, bool clearFirst, bool typed, bool nested);
    /// The typed form as text JSON into os.
    void saveJSON(std::ostream& os) const;
    /// The same on the standard output, flushed.
    void dumpJSON() const;
    /// The JSON variant of the binary form: the int32 -1, then the typed form in binary or text
    /// JSON. name is not used. The result of the save.
    bool saveJSONBlock(const char* name, std::ostream& os, bool binary) const;
    /// The same into the file at path (created or truncated); also false when the file does
    /// not close cleanly.
    bool saveJSONBlock(const char* path, bool binary) const;

    // --- Hash and comparison --------------------------------------------------------------------

    /// A hash of the names and entries that does not depend on their order: W32 of the entry
    /// count, then for each entry the exclusive-or of W32(name hash ^ entry hash).
    uint32_t hash() const;
    /// True when both hold the same names, each with an entry that compares equal under the
    /// tolerance (UT_OptionEntry::isEqual).
    bool isEqual(const UT_Options& other, double tolerance) const;

protected:
    /// The notification flag: setEntry and removeEntry announce only while it is set. Bulk
    /// operations clear it while they store and set it again at their end.
    bool notificationsEnabled() const { return myNotify; }
    void setNotificationsEnabled(bool on) { myNotify = on; }

private:
    // The entry of name, or a bare entry whose accessors give the defaults.
    const UT_OptionEntry& lookup(const UT_StringHandle& name) const
    {
        static const UT_OptionEntry theMissing;
        const UT_OptionEntry* e = getEntry(name);
        return e ? *e : theMissing;
    }
    // One entry's value of the binary form, stored under name.
    bool readBinaryEntry(UT_IStream& is, const UT_StringHolder& name, int32_t type);

    Table myTable;
    /// Slots whose name has no entry (setEntry with null): rare, so 0 lets setEntry skip a
    /// second lookup.
    int64_t myNamesWithoutEntry = 0;
    bool myNotify = true;
};

/// The entries of a dictionary in name order: names compared by their unsigned bytes, a name
/// that is a prefix of another first. The view is built once, from a begin iterator, and
/// borrows the entries: the dictionary must not change while it exists.
///
///     for (ut_OptionsSortedIterator it(opts.begin()); !it.atEnd(); ++it)
///         write(it.name(), it.entry());
class ut_OptionsSortedIterator
{
public:
    /// The sorted view of every entry from begin to the dictionary's end.
    explicit ut_OptionsSortedIterator(UT_Options::iterator begin);

    bool atEnd() const { return myPosition >= myOrder.size(); }
    ut_OptionsSortedIterator& operator++()
    {
        ++myPosition;
        return *this;
    }

    /// The number of names in the view.
    int64_t size() const { return myOrder.size(); }
    const UT_StringHolder& name() const { return myNames[current()]; }
    /// The entry, null for a name without one.
    const UT_OptionEntry* entry() const { return myEntries[current()]; }
    /// The entry's type code; UT_OPTION_INVALID without an entry.
    UT_OptionType type() const
    {
        const UT_OptionEntry* e = entry();
        return e ? e->getType() : UT_OPTION_INVALID;
    }

private:
    /// Where the current name sits in the table order.
    int32_t current() const { return myOrder[myPosition]; }

    UT_StringArray myNames;                 ///< the names in table order
    UT_Array<const UT_OptionEntry*> myEntries; ///< their entries, borrowed
    UT_Array<int32_t> myOrder;              ///< indices into both, by name
    int64_t myPosition = 0;                 ///< position in myOrder
};

/// One line on the standard error stream: "name(index): message".
void UTprintOptionsError(const char* name, int64_t index, const char* message);

/// The typed JSON text of the dictionary into the bounded output (buffer, size): the number of
/// bytes copied, or the whole length when buffer is null. No terminating NUL.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Options& options);
/// The same for the holder's dictionary.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_OptionsHolder& holder);

// The JSON form of option dictionaries and their entries: the typed and the bare writers, the
// value-tree forms, the typed and the untyped readers, the parser handle, and the entry points
// on streams, files and the "{}" formatter.
#include "UT_OptionsJSON.h"

#include "UT_BinaryEncoding.h"
#include "UT_BraceFormatter.h"
#include "UT_JSONNode.h"
#include "UT_JSONParser.h"
#include "UT_JSONWriter.h"
#include "UT_MutableString.h"
#include "UT_OFStream.h"
#include "UT_Options.h"
#include "UT_StreamFormat.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

namespace
{
constexpr const char* theTypeNames[UT_OPTION_NUM_TYPES] = {
    "int",        "bool",       "float",      "string",      "vector2",     "vector3",
    "vector4",    "quaternion", "matrix3",    "matrix4",     "uv",          "uvw",
    "stringraw",  "intarray",   "floatarray", "matrix2",     "stringarray", "dict",
    "dictarray"};
constexpr const char* theInvalidName = "invalid";

bool isKnownType(UT_OptionType type)
{
    return type >= 0 && type < UT_OPTION_NUM_TYPES;
}

// The type names as shared strings, so that binary JSON can write them as string tokens; the
// last one is "invalid".
const UT_StringHolder& typeNameHolder(UT_OptionType type)
{
    static const UT_StringHolder* const theHolders = []
    {
        auto* holders = new UT_StringHolder[UT_OPTION_NUM_TYPES + 1];
        for (int i = 0; i < UT_OPTION_NUM_TYPES; ++i)
            holders[i] = UT_StringHolder(theTypeNames[i]);
        holders[UT_OPTION_NUM_TYPES] = UT_StringHolder(theInvalidName);
        return holders;
    }();
    return theHolders[isKnownType(type) ? int(type) : int(UT_OPTION_NUM_TYPES)];
}

// --- Writing ------------------------------------------------------------------------------------

// Text JSON has no infinities or NaN; they are written as the largest finite double of their
// sign, which is also what the parser makes of "inf" and "nan".
double finiteForText(double x)
{
    if (std::isfinite(x))
        return x;
    return std::signbit(x) ? -DBL_MAX : DBL_MAX;
}

bool writeReal(UT_JSONWriter& w, double x)
{
    return w.writeFloat64(w.getBinary() ? x : finiteForText(x));
}

bool writeReals(UT_JSONWriter& w, const double* values, int64_t n)
{
    if (w.getBinary() || std::all_of(values, values + n, [](double x) { return std::isfinite(x); }))
        return w.writeUniformFloat64(n, values);
    UT_Array<double> finite;
    finite.resize(n);
    std::transform(values, values + n, finite.data(), finiteForText);
    return w.writeUniformFloat64(n, finite.data());
}

// A dictionary in the bare form: its names, ascending, to their bare values.
bool writeBareDict(UT_JSONWriter& w, const UT_Options& options)
{
    if (!w.openMap())
        return false;
    for (ut_OptionsSortedIterator it(options.begin()); !it.atEnd(); ++it)
        if (!w.writeKeyHolder(it.name()) || !it.entry()->saveJSON(w, true))
            return false;
    return w.closeMap();
}

bool writeDict(UT_JSONWriter& w, const UT_OptionsHolder& holder, bool bare)
{
    return bare ? writeBareDict(w, holder.options()) : holder.options().saveJSON(w);
}

bool writeValue(UT_JSONWriter& w, const UT_OptionEntry& e, bool bare)
{
    switch (e.getType())
    {
    case UT_OPTION_INT:
        return w.writeInt64(e.getInt64());
    case UT_OPTION_BOOL:
        return bare ? w.writeInt32(e.getBool() ? 1 : 0) : w.writeBool(e.getBool());
    case UT_OPTION_FLOAT:
        return writeReal(w, e.getDouble());
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
        return w.writeStringHolder(e.getString());
    case UT_OPTION_VECTOR2:
    case UT_OPTION_UV:
        return writeReals(w, e.getVector2().data(), 2);
    case UT_OPTION_VECTOR3:
    case UT_OPTION_UVW:
        return writeReals(w, e.getVector3().data(), 3);
    case UT_OPTION_VECTOR4:
        return writeReals(w, e.getVector4().data(), 4);
    case UT_OPTION_QUATERNION:
        return writeReals(w, e.getQuaternion().data(), 4);
    case UT_OPTION_MATRIX2:
        return writeReals(w, e.getMatrix2().data(), 4);
    case UT_OPTION_MATRIX3:
        return writeReals(w, e.getMatrix3().data(), 9);
    case UT_OPTION_MATRIX4:
        return writeReals(w, e.getMatrix4().data(), 16);
    case UT_OPTION_INTARRAY:
        return w.writeUniformInt64(e.getInt64Array().size(), e.getInt64Array().data());
    case UT_OPTION_FLOATARRAY:
        return writeReals(w, e.getDoubleArray().data(), e.getDoubleArray().size());
    case UT_OPTION_STRINGARRAY:
        return w.writeStringArray(e.getStringArray());
    case UT_OPTION_DICT:
        return writeDict(w, e.getDict(), bare);
    case UT_OPTION_DICTARRAY:
    {
        if (!w.openArray())
            return false;
        for (const UT_OptionsHolder& holder : e.getDictArray())
            if (!writeDict(w, holder, bare))
                return false;
        return w.closeArray(true);
    }
    default:
        return false;
    }
}

void fillValueNode(UT_JSONNode& node, const UT_OptionEntry& e)
{
    switch (e.getType())
    {
    case UT_OPTION_INT:
        node.assignInt(e.getInt64());
        return;
    case UT_OPTION_BOOL:
        node.assignBool(e.getBool());
        return;
    case UT_OPTION_FLOAT:
        node.assignReal(e.getDouble());
        return;
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
        node.assignHolder(e.getString());
        return;
    case UT_OPTION_VECTOR2:
    case UT_OPTION_UV:
        node.assignFloat64Array(2, e.getVector2().data());
        return;
    case UT_OPTION_VECTOR3:
    case UT_OPTION_UVW:
        node.assignFloat64Array(3, e.getVector3().data());
        return;
    case UT_OPTION_VECTOR4:
        node.assignFloat64Array(4, e.getVector4().data());
        return;
    case UT_OPTION_QUATERNION:
        node.assignFloat64Array(4, e.getQuaternion().data());
        return;
    case UT_OPTION_MATRIX2:
        node.assignFloat64Array(4, e.getMatrix2().data());
        return;
    case UT_OPTION_MATRIX3:
        node.assignFloat64Array(9, e.getMatrix3().data());
        return;
    case UT_OPTION_MATRIX4:
        node.assignFloat64Array(16, e.getMatrix4().data());
        return;
    case UT_OPTION_INTARRAY:
        node.assignInt64Array(e.getInt64Array().size(), e.getInt64Array().data());
        return;
    case UT_OPTION_FLOATARRAY:
        node.assignFloat64Array(e.getDoubleArray().size(), e.getDoubleArray().data());
        return;
    case UT_OPTION_STRINGARRAY:
        node.assignStringArray(e.getStringArray().size(), e.getStringArray().data());
        return;
    case UT_OPTION_DICT:
        node.becomeEmptyMap();
        e.getDict().options().saveJSONValue(*node.asMap());
        return;
    case UT_OPTION_DICTARRAY:
    {
        node.becomeEmptyArray();
        UT_JSONNodeArray& array = *node.asArray();
        for (const UT_OptionsHolder& holder : e.getDictArray())
            holder.options().saveJSONValue(*array.appendNewMap());
        return;
    }
    default:
        node.clearValue();
        return;
    }
}

// --- Reading ------------------------------------------------------------------------------------

bool isNumber(const UT_JSONNode& node)
{
    const UT_JSONNode::Kind kind = node.kind();
    return kind == UT_JSONNode::KIND_BOOL || kind == UT_JSONNode::KIND_INT ||
           kind == UT_JSONNode::KIND_REAL;
}

// A number as an int64: bools 1 or 0, reals truncated toward zero and saturated at the limits.
// NaN and infinities have no integer value.
bool numberToInt64(const UT_JSONNode& node, int64_t& value)
{
    if (!isNumber(node) || (node.kind() == UT_JSONNode::KIND_REAL && !std::isfinite(node.toDouble())))
        return false;
    value = node.toInt64();
    return true;
}

template <typename T, UT_OptionType CODE>
UT_OptionEntryPtr entryOf(T value)
{
    return UT_OptionEntryPtr(new UT_OptionEntryImpl<T, CODE>(std::move(value)));
}

// A vector, quaternion or matrix from its n components in storage order.
template <typename Value>
Value fromComponents(const double* c, int n)
{
    Value value;
    std::copy(c, c + n, value.data());
    return value;
}

// The entry of type, or of other when the value was read for that type.
template <typename Value, UT_OptionType TYPE, UT_OptionType OTHER>
UT_OptionEntryPtr fixedEntry(UT_OptionType type, const double* c, int n)
{
    const Value value = fromComponents<Value>(c, n);
    if (type == OTHER)
        return entryOf<Value, OTHER>(value);
    return entryOf<Value, TYPE>(value);
}

UT_OptionEntryPtr anyEntry(const UT_JSONNode& node, bool typed, bool nested, int depth);
UT_OptionEntryPtr typedEntry(const UT_JSONNodeMap& map, UT_MutableString& error, int depth);

void fillFromMap(UT_Options& options, const UT_JSONNodeMap& map, bool clearFirst, bool typed,
                 bool nested, int depth)
{
    if (clearFirst)
        options.clear();
    // Each position's key comes from its node: finding it in the index would walk the whole
    // index for every position.
    for (int64_t i = 0; i < map.size(); ++i)
        if (UT_OptionEntryPtr e = anyEntry(*map.at(i), typed, nested, depth))
            options.setEntry(map.keyAt(i).holder(), std::move(e));
}

// A dictionary read from a map in the untyped way, as a new holder.
UT_OptionsHolder untypedDict(const UT_JSONNodeMap& map, int depth)
{
    UT_Options options;
    fillFromMap(options, map, true, false, false, depth + 1);
    return UT_OptionsHolder(options);
}

template <typename Predicate>
bool allElements(const UT_JSONNodeArray& array, Predicate test)
{
    for (int64_t i = 0; i < array.size(); ++i)
        if (!test(*array.at(i)))
            return false;
    return true;
}

bool isString(const UT_JSONNode& node)
{
    return node.kind() == UT_JSONNode::KIND_STRING;
}

UT_OptionEntryPtr untypedArray(const UT_JSONNodeArray& array, bool nested, int depth)
{
    const int64_t n = array.size();
    if (allElements(array, [](const UT_JSONNode& e) { return e.kind() == UT_JSONNode::KIND_INT; }))
    {
        UT_ValArray<int64_t> values;
        array.copyToInt64Array(values);
        return UT_OptionEntryPtr(new UT_OptionInt64Array(std::move(values)));
    }
    if (allElements(array, [](const UT_JSONNode& e)
                    { return e.kind() == UT_JSONNode::KIND_INT || e.kind() == UT_JSONNode::KIND_REAL; }))
    {
        UT_ValArray<double> values;
        array.copyToFloat64Array(values);
        return UT_OptionEntryPtr(new UT_OptionFpreal64Array(std::move(values)));
    }
    UT_StringArray texts;
    texts.changeCapacity(n);
    if (allElements(array, isString))
    {
        for (int64_t i = 0; i < n; ++i)
            texts.append(*array.at(i)->asStringHolder());
        return UT_OptionEntryPtr(new UT_OptionStringArray(std::move(texts)));
    }
    if (nested && allElements(array, [](const UT_JSONNode& e) { return e.asMap() != nullptr; }))
    {
        UT_Array<UT_OptionsHolder> dicts;
        dicts.changeCapacity(n);
        for (int64_t i = 0; i < n; ++i)
            dicts.append(untypedDict(*array.at(i)->asMap(), depth));
        return UT_OptionEntryPtr(new UT_OptionDictArray(std::move(dicts)));
    }
    // Anything else: each element's compact JSON text.
    for (int64_t i = 0; i < n; ++i)
    {
        UT_TextBuffer text;
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(text));
            w->setPrettyPrint(false);
            w->setPrettyCompact(true);
            w->writeValue(*array.at(i));
        }
        texts.append(UT_StringHolder(text.c_str(), text.length()));
    }
    return UT_OptionEntryPtr(new UT_OptionStringArray(std::move(texts)));
}

bool isTypedMap(const UT_JSONNodeMap& map)
{
    const UT_JSONNode* type = map.find("type");
    return map.size() == 2 && type && isString(*type) && map.find("value");
}

UT_OptionEntryPtr anyEntry(const UT_JSONNode& node, bool typed, bool nested, int depth)
{
    switch (node.kind())
    {
    case UT_JSONNode::KIND_BOOL:
        return entryOf<int64_t, UT_OPTION_INT>(node.toBool() ? 1 : 0);
    case UT_JSONNode::KIND_INT:
        return entryOf<int64_t, UT_OPTION_INT>(node.toInt64());
    case UT_JSONNode::KIND_REAL:
        return entryOf<double, UT_OPTION_FLOAT>(node.toDouble());
    case UT_JSONNode::KIND_STRING:
        return UT_OptionEntryPtr(new UT_OptionString(*node.asStringHolder()));
    case UT_JSONNode::KIND_ARRAY:
        return untypedArray(*node.asArray(), nested, depth);
    case UT_JSONNode::KIND_MAP:
    {
        const UT_JSONNodeMap& map = *node.asMap();
        if (typed && isTypedMap(map))
        {
            UT_MutableString dropped;
            return typedEntry(map, dropped, depth);
        }
        if (nested)
            return UT_OptionEntryPtr(new UT_OptionDict(untypedDict(map, depth)));
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// A dictionary read from a typed value's map, as a new holder; false when it nests too deep.
bool typedDict(const UT_JSONNode& node, int depth, UT_OptionsHolder& holder)
{
    const UT_JSONNodeMap* map = node.asMap();
    if (!map || depth >= UT_OptionEntry::theMaxJSONDepth)
        return false;
    UT_Options options;
    fillFromMap(options, *map, true, true, false, depth + 1);
    holder = UT_OptionsHolder(options);
    return true;
}

// The elements of an array that holds numbers only, as numberToInt64 reads them.
bool readIntegers(const UT_JSONNode& node, UT_ValArray<int64_t>& values)
{
    const UT_JSONNodeArray* array = node.asArray();
    if (!array)
        return false;
    values.changeCapacity(array->size());
    for (int64_t i = 0; i < array->size(); ++i)
    {
        int64_t v;
        if (!numberToInt64(*array->at(i), v))
            return false;
        values.append(v);
    }
    return true;
}

// The dictionaries of an array that holds maps only, each read as a typed value's dictionary.
bool readTypedDicts(const UT_JSONNode& node, int depth, UT_Array<UT_OptionsHolder>& dicts)
{
    const UT_JSONNodeArray* array = node.asArray();
    if (!array)
        return false;
    dicts.changeCapacity(array->size());
    for (int64_t i = 0; i < array->size(); ++i)
    {
        UT_OptionsHolder holder;
        if (!typedDict(*array->at(i), depth, holder))
            return false;
        dicts.append(std::move(holder));
    }
    return true;
}

UT_OptionEntryPtr typedEntry(const UT_JSONNodeMap& map, UT_MutableString& error, int depth)
{
    const UT_JSONNode* typeNode = map.find("type");
    if (!typeNode || !isString(*typeNode))
    {
        error.assign("Missing type qualifier for UT_Options value");
        return nullptr;
    }
    const UT_OptionType type = UT_OptionEntry::jsonTypeFromName(typeNode->stringText());
    const UT_JSONNode* valueNode = map.find("value");
    if (!valueNode)
    {
        error.assign("Missing value for UT_Options");
        return nullptr;
    }
    const UT_JSONNode& value = *valueNode;
    const auto fail = [&error](const char* text)
    {
        error.assign(text);
        return nullptr;
    };

    double c[16];
    switch (type)
    {
    case UT_OPTION_INT:
    {
        int64_t v;
        if (!numberToInt64(value, v))
            return fail("UT_Options: Unable to import integer value");
        return entryOf<int64_t, UT_OPTION_INT>(v);
    }
    case UT_OPTION_BOOL:
        if (!isNumber(value))
            return fail("UT_Options: Unable to import bool value");
        return entryOf<bool, UT_OPTION_BOOL>(value.toBool());
    case UT_OPTION_FLOAT:
        if (!isNumber(value))
            return fail("UT_Options: Unable to import float value");
        return entryOf<double, UT_OPTION_FLOAT>(value.toDouble());
    case UT_OPTION_STRING:
    case UT_OPTION_STRINGRAW:
    {
        if (!isString(value))
            return fail("UT_Options: Unable to import string value");
        const UT_StringHolder& text = *value.asStringHolder();
        if (type == UT_OPTION_STRINGRAW)
            return UT_OptionEntryPtr(new UT_OptionStringRaw(text));
        return UT_OptionEntryPtr(new UT_OptionString(text));
    }
    case UT_OPTION_VECTOR2:
    case UT_OPTION_UV:
        if (!value.copyFloat64Values(c, 2))
            return fail("UT_Options: Unable to get 2 float values");
        return fixedEntry<UT_Vector2T<double>, UT_OPTION_VECTOR2, UT_OPTION_UV>(type, c, 2);
    case UT_OPTION_VECTOR3:
    case UT_OPTION_UVW:
        if (!value.copyFloat64Values(c, 3))
            return fail("UT_Options: Unable to get 3 float values");
        return fixedEntry<UT_Vector3T<double>, UT_OPTION_VECTOR3, UT_OPTION_UVW>(type, c, 3);
    case UT_OPTION_VECTOR4:
        if (!value.copyFloat64Values(c, 4))
            return fail("UT_Options: Unable to get 4 float values");
        return entryOf<UT_Vector4T<double>, UT_OPTION_VECTOR4>(fromComponents<UT_Vector4T<double>>(c, 4));
    case UT_OPTION_QUATERNION:
        if (!value.copyFloat64Values(c, 4))
            return fail("UT_Options: Unable to get quaternion value");
        for (int i = 0; i < 4; ++i)
            c[i] = double(float(c[i]));
        return entryOf<UT_QuaternionT<double>, UT_OPTION_QUATERNION>(
            fromComponents<UT_QuaternionT<double>>(c, 4));
    case UT_OPTION_MATRIX2:
        if (!value.copyFloat64Values(c, 4))
            return fail("UT_Options: Unable to get matrix2 value");
        return entryOf<UT_Matrix2T<double>, UT_OPTION_MATRIX2>(fromComponents<UT_Matrix2T<double>>(c, 4));
    case UT_OPTION_MATRIX3:
        if (!value.copyFloat64Values(c, 9))
            return fail("UT_Options: Unable to get matrix3 value");
        return entryOf<UT_Matrix3T<double>, UT_OPTION_MATRIX3>(fromComponents<UT_Matrix3T<double>>(c, 9));
    case UT_OPTION_MATRIX4:
        if (!value.copyFloat64Values(c, 16))
            return fail("UT_Options: Unable to get matrix4 value");
        return entryOf<UT_Matrix4T<double>, UT_OPTION_MATRIX4>(
            fromComponents<UT_Matrix4T<double>>(c, 16));
    case UT_OPTION_INTARRAY:
    {
        UT_ValArray<int64_t> values;
        if (!readIntegers(value, values))
            return fail("UT_Options: Unable to load integer array");
        return UT_OptionEntryPtr(new UT_OptionInt64Array(std::move(values)));
    }
    case UT_OPTION_FLOATARRAY:
    {
        const UT_JSONNodeArray* array = value.asArray();
        if (!array || !allElements(*array, isNumber))
            return fail("UT_Options: Unable to load float array");
        UT_ValArray<double> values;
        array->copyToFloat64Array(values);
        return UT_OptionEntryPtr(new UT_OptionFpreal64Array(std::move(values)));
    }
    case UT_OPTION_STRINGARRAY:
    {
        const UT_JSONNodeArray* array = value.asArray();
        if (!array || !allElements(*array, isString))
            return fail("UT_Options: Unable to load string array");
        UT_StringArray texts;
        texts.changeCapacity(array->size());
        for (int64_t i = 0; i < array->size(); ++i)
            texts.append(*array->at(i)->asStringHolder());
        return UT_OptionEntryPtr(new UT_OptionStringArray(std::move(texts)));
    }
    case UT_OPTION_DICT:
    {
        UT_OptionsHolder holder;
        if (!typedDict(value, depth, holder))
            return fail("UT_Options: Unable to load dict");
        return UT_OptionEntryPtr(new UT_OptionDict(std::move(holder)));
    }
    case UT_OPTION_DICTARRAY:
    {
        UT_Array<UT_OptionsHolder> dicts;
        if (!readTypedDicts(value, depth, dicts))
            return fail("UT_Options: Unable to load dict array");
        return UT_OptionEntryPtr(new UT_OptionDictArray(std::move(dicts)));
    }
    default:
        return fail("Invalid option type on load");
    }
}

// Writes through a text-buffer writer with default options into text.
template <typename Write>
void writeToText(UT_TextBuffer& text, Write write)
{
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(text));
    write(*w);
}
} // namespace

// --- Entries --------------------------------------------------------------------------------------

const char* UT_OptionEntry::jsonTypeName(UT_OptionType type)
{
    return isKnownType(type) ? theTypeNames[type] : theInvalidName;
}

UT_OptionType UT_OptionEntry::jsonTypeFromName(const char* name)
{
    if (!name || !*name)
        return UT_OPTION_INVALID;
    for (int i = 0; i < UT_OPTION_NUM_TYPES; ++i)
        if (std::strcmp(name, theTypeNames[i]) == 0)
            return UT_OptionType(i);
    return UT_OPTION_INVALID;
}

bool UT_OptionEntry::saveJSON(UT_JSONWriter& writer, bool bare) const
{
    const UT_OptionType type = getType();
    if (!bare && !(writer.openMap() && writer.writeKey("type", 4) &&
                   writer.writeStringHolder(typeNameHolder(type)) && writer.writeKey("value", 5)))
        return false;
    if (!isKnownType(type) || !writeValue(writer, *this, bare))
        return false;
    return bare || writer.closeMap();
}

void UT_OptionEntry::saveJSONValue(UT_JSONNode& node, bool bare) const
{
    if (bare)
    {
        fillValueNode(node, *this);
        return;
    }
    node.becomeEmptyMap();
    UT_JSONNodeMap& map = *node.asMap();
    map.setString("type", typeNameHolder(getType()));
    if (!isKnownType(getType()))
        return;
    auto* value = new UT_JSONNode;
    fillValueNode(*value, *this);
    map.insert("value", value);
}

UT_OptionEntryPtr UT_OptionEntry::createFromTypedJSON(const UT_JSONNodeMap& map,
                                                      UT_MutableString& error)
{
    return typedEntry(map, error, 0);
}

UT_OptionEntryPtr UT_OptionEntry::createFromJSON(const UT_JSONNode& node, bool typed, bool nested)
{
    return anyEntry(node, typed, nested, 0);
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_OptionEntry& entry)
{
    UT_TextBuffer text;
    writeToText(text, [&](UT_JSONWriter& w) { entry.saveJSON(w, true); });
    const UT_FormatArg args[1] = {UT_FormatArg(text)};
    UT_FormatOutput out(buffer, buffer ? size : UT_FormatOutput::theUnbounded);
    return size_t(UT_BraceFormatter().formatToBuffer(out, "{}", args));
}

// --- Dictionaries ---------------------------------------------------------------------------------

bool UT_Options::saveJSON(UT_JSONWriter& writer) const
{
    if (!writer.openMap())
        return false;
    for (ut_OptionsSortedIterator it(begin()); !it.atEnd(); ++it)
        if (!writer.writeKeyHolder(it.name()) || !it.entry()->saveJSON(writer, false))
            return false;
    return writer.closeMap();
}

void UT_Options::saveJSONValue(UT_JSONNodeMap& map) const
{
    for (ut_OptionsSortedIterator it(begin()); !it.atEnd(); ++it)
    {
        auto* node = new UT_JSONNode;
        it.entry()->saveJSONValue(*node, false);
        map.insert(it.name(), node);
    }
}

bool UT_Options::loadJSON(UT_JSONParser& parser, bool clearFirst, UT_IStream* stream)
{
    if (clearFirst)
        clear();
    ut_OptionsJSON handle(*this);
    return parser.parseValue(&handle, stream);
}

bool UT_Options::loadJSONValue(const UT_JSONNodeMap& map, bool clearFirst, bool typed, bool nested)
{
    fillFromMap(*this, map, clearFirst, typed, nested, 0);
    return true;
}

void UT_Options::saveJSON(std::ostream& os) const
{
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, false, 0));
    saveJSON(*w);
}

void UT_Options::dumpJSON() const
{
    saveJSON(std::cout);
    std::cout.flush();
}

bool UT_Options::saveJSONBlock(const char*, std::ostream& os, bool binary) const
{
    const int32_t mark = -1;
    UTwriteBinary(os, &mark, 1);
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
    return saveJSON(*w);
}

bool UT_Options::saveJSONBlock(const char* path, bool binary) const
{
    UT_OFStream os(path, std::ios_base::out | std::ios_base::trunc, 1);
    const bool ok = saveJSONBlock(path, os, binary);
    // What the file system refuses at close is lost data too.
    return os.closeWritten() && ok;
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Options& options)
{
    UT_TextBuffer text;
    writeToText(text, [&](UT_JSONWriter& w) { options.saveJSON(w); });
    return size_t(UTbraceFormatValue(buffer, size, &text));
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_OptionsHolder& holder)
{
    return UTbraceFormatValue(buffer, size, holder.options());
}

// --- The parser handle ----------------------------------------------------------------------------

ut_OptionsJSON::~ut_OptionsJSON() = default;

bool ut_OptionsJSON::onMapBegin(UT_JSONParser& parser)
{
    if (myState != 0)
        return reportUnexpected(parser, "map");
    myState = 1;
    return true;
}

bool ut_OptionsJSON::onMapEnd(UT_JSONParser& parser)
{
    if (myState != 1)
        return reportUnexpected(parser, "map end");
    myState = 2;
    return true;
}

const char* ut_OptionsJSON::describeObject(UT_JSONParser&)
{
    return "UT_Options";
}

bool ut_OptionsJSON::onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key)
{
    if (myState != 1)
        return reportUnexpected(parser, "map key");
    UT_JSONNode value;
    if (!value.readFrom(parser, nullptr, false))
        return false;
    const UT_JSONNodeMap* map = value.asMap();
    if (!map)
    {
        parser.reportNonFatal("UT_Options needs a map for its value");
        return true;
    }
    if (map->size() == 0)
    {
        parser.reportNonFatal("UT_Options missing map for its value");
        return true;
    }
    UT_MutableString error;
    UT_OptionEntryPtr entry = UT_OptionEntry::createFromTypedJSON(*map, error);
    if (error.c_str()[0])
        parser.reportNonFatal("%s", error.c_str());
    if (entry)
        myTarget->setEntry(key, std::move(entry));
    return true;
}

#include "UT/UT_IStream.h"
#include "UT/UT_JSONNode.h"
#include "UT/UT_JSONParser.h"
#include "UT/UT_JSONReader.h"
#include "UT/UT_JSONWriter.h"
#include "UT/UT_MutableString.h"
#include "UT/UT_Options.h"
#include "UT/UT_OptionsJSON.h"
#include "UT/UT_TextBuffer.h"

#include "EveryEntryType.h"

#include "../support/MemorySweep.h"
#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
std::string textOf(const UT_Options& opts)
{
    UT_TextBuffer text;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(text));
        EXPECT_TRUE(opts.saveJSON(*w));
    }
    return std::string(text.c_str(), text.length());
}

std::string binaryOf(const UT_Options& opts)
{
    std::ostringstream os;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, true, 0));
        EXPECT_TRUE(opts.saveJSON(*w));
    }
    return os.str();
}

// Loads JSON (text or binary) into opts; the parser's messages land in errors.
bool loadText(UT_Options& opts, const std::string& json, UT_StringArray* errors = nullptr)
{
    UT_JSONReader reader(json.data(), int64_t(json.size()));
    const bool ok = opts.loadJSON(reader.parser(), true);
    if (errors)
        *errors = reader.parser().errors();
    return ok;
}

std::string joined(const UT_StringArray& texts)
{
    std::string out;
    for (const UT_StringHolder& t : texts)
        out += std::string(t.c_str() ? t.c_str() : "") + "\n";
    return out;
}

UT_JSONNode parsed(const char* json)
{
    UT_JSONNode node;
    EXPECT_TRUE(node.parseText(UT_StringHolder(json))) << json;
    return node;
}

class CountingOptions : public UT_Options
{
public:
    void optionChanged(const char* name) override { ++(name ? named : unnamed); }
    int named = 0;
    int unnamed = 0;
};

void expectEqualAfterRoundTrip(const UT_Options& source, const UT_Options& back)
{
    ASSERT_EQ(back.entryCount(), source.entryCount());
    for (const auto& entry : source)
    {
        SCOPED_TRACE(entry.name().c_str());
        const UT_OptionEntry* read = back.getEntry(entry.name());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getType(), entry.type());
        if (entry.type() == UT_OPTION_QUATERNION)
        {
            // Quaternions come back through float.
            const UT_QuaternionT<double> q = entry.entry()->getQuaternion();
            const UT_QuaternionT<double> r = read->getQuaternion();
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(r.data()[i], double(float(q.data()[i])));
            EXPECT_NE(r.data()[0], 0.1);
            continue;
        }
        EXPECT_TRUE(read->isEqual(*entry.entry(), 0.0));
    }
}
} // namespace

TEST(UT_OptionsJSON, RoundTripsEveryTypeInTextAndBinary)
{
    const UT_Options source = everyEntryType();
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "text");
        CountingOptions back;
        back.setInt64("stale", 1);
        UT_StringArray errors;
        ASSERT_TRUE(loadText(back, binary ? binaryOf(source) : textOf(source), &errors));
        EXPECT_EQ(joined(errors), "");
        EXPECT_FALSE(back.hasEntry("stale"));
        expectEqualAfterRoundTrip(source, back);
        // The typed load stores as setEntry does: one notification per entry.
        EXPECT_EQ(back.named, 1 + 19);
    }

    // An empty dictionary is an empty map, and loading one adds nothing.
    EXPECT_EQ(textOf(UT_Options()), "{\n}\n");
    UT_Options empty;
    ASSERT_TRUE(loadText(empty, "{}"));
    EXPECT_EQ(empty.entryCount(), 0);
}

TEST(UT_OptionsJSON, TextIsValidJSONForPython)
{
    UT_Options opts = everyEntryType();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {std::nan(""), -inf, 1.5};
    opts.setFloat("nan", std::nan("")).setFloat("inf", inf);
    opts.setFloatArray("specials", specials, 3).setVector2("v", -inf, 0.5);

    // Strict JSON (no NaN or Infinity constants); names ascending, "type" before "value".
    const oracle::Result r = oracle::runPython(R"(
import json, sys
def strict(c): raise ValueError(c)
doc = json.loads(sys.stdin.read(), object_pairs_hook=lambda p: p, parse_constant=strict)
names = [k for k, _ in doc]
assert names == sorted(names), names
for k, v in doc:
    assert [key for key, _ in v] == ['type', 'value'], v
d = {k: dict(v) for k, v in doc}
print(d['t00']['value'], d['t01']['value'], repr(d['t02']['value']), d['t07']['type'])
print(d['t08']['value'], d['t16']['value'])
print(dict(d['t17']['value'])['depth'], len(d['t18']['value']))
print(d['nan']['value'], d['inf']['value'], d['specials']['value'], d['v']['value'])
)",
                                               textOf(opts));
    ASSERT_TRUE(r.exited(0)) << r.output;
    EXPECT_EQ(r.output, "-9223372036854775808 True 0.1 quaternion\n"
                        "[1, 0, 0.3, 0, 1, 0, 0, 0, 1] ['x', '', 'tab\\there \"quoted\" \\\\']\n"
                        "[('type', 'int'), ('value', 3)] 2\n"
                        "1.7976931348623157e+308 1.7976931348623157e+308 "
                        "[1.7976931348623157e+308, -1.7976931348623157e+308, 1.5] "
                        "[-1.7976931348623157e+308, 0.5]\n");

    // Binary JSON carries the values themselves.
    UT_Options back;
    ASSERT_TRUE(loadText(back, binaryOf(opts)));
    EXPECT_TRUE(std::isnan(back.getDouble("nan")));
    EXPECT_EQ(back.getDouble("inf"), inf);
    EXPECT_EQ(back.getVector2("v").data()[0], -inf);
}

TEST(UT_OptionsJSON, TypedValueErrors)
{
    struct Case
    {
        const char* json;
        const char* error; // null: an entry is made
    };
    const Case cases[] = {
        {R"({"value": 1})", "Missing type qualifier for UT_Options value"},
        {R"({"type": 3, "value": 1})", "Missing type qualifier for UT_Options value"},
        {R"({"type": "int"})", "Missing value for UT_Options"},
        {R"({"type": "matrix5", "value": 1})", "Invalid option type on load"},
        {R"({"type": "Int", "value": 1})", "Invalid option type on load"},
        {R"({"type": "", "value": 1})", "Invalid option type on load"},
        {R"({"type": "int", "value": "7"})", "UT_Options: Unable to import integer value"},
        {R"({"type": "bool", "value": "true"})", "UT_Options: Unable to import bool value"},
        {R"({"type": "float", "value": null})", "UT_Options: Unable to import float value"},
        {R"({"type": "string", "value": 5})", "UT_Options: Unable to import string value"},
        {R"({"type": "stringraw", "value": []})", "UT_Options: Unable to import string value"},
        {R"({"type": "vector2", "value": [1]})", "UT_Options: Unable to get 2 float values"},
        {R"({"type": "vector3", "value": [1, 2]})", "UT_Options: Unable to get 3 float values"},
        {R"({"type": "uvw", "value": [1, "2", 3]})", "UT_Options: Unable to get 3 float values"},
        {R"({"type": "vector4", "value": 4})", "UT_Options: Unable to get 4 float values"},
        {R"({"type": "quaternion", "value": [1, 2, 3]})", "UT_Options: Unable to get quaternion value"},
        {R"({"type": "matrix2", "value": [1, 2, 3]})", "UT_Options: Unable to get matrix2 value"},
        {R"({"type": "matrix3", "value": [1]})", "UT_Options: Unable to get matrix3 value"},
        {R"({"type": "matrix4", "value": [1]})", "UT_Options: Unable to get matrix4 value"},
        {R"({"type": "intarray", "value": [1, "x"]})", "UT_Options: Unable to load integer array"},
        {R"({"type": "floatarray", "value": [1, null]})", "UT_Options: Unable to load float array"},
        {R"({"type": "stringarray", "value": ["a", 1]})", "UT_Options: Unable to load string array"},
        {R"({"type": "dict", "value": [1]})", "UT_Options: Unable to load dict"},
        {R"({"type": "dictarray", "value": [{}, 5, {}]})", "UT_Options: Unable to load dict array"},
        {R"({"type": "vector3", "value": [1, 2, 3, 4, 5]})", nullptr},
        {R"({"type": "bool", "value": 0.0})", nullptr},
        {R"({"type": "intarray", "value": []})", nullptr},
        {R"({"type": "dictarray", "value": []})", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        const UT_JSONNode node = parsed(c.json);
        UT_MutableString error;
        const UT_OptionEntryPtr entry = UT_OptionEntry::createFromTypedJSON(*node.asMap(), error);
        EXPECT_EQ(entry == nullptr, c.error != nullptr);
        EXPECT_STREQ(error.c_str(), c.error ? c.error : "");
    }
}

TEST(UT_OptionsJSON, TypedConversions)
{
    const auto entry = [](const char* json)
    {
        UT_MutableString error;
        UT_OptionEntryPtr e = UT_OptionEntry::createFromTypedJSON(*parsed(json).asMap(), error);
        EXPECT_NE(e, nullptr) << json << ": " << error.c_str();
        return e;
    };
    EXPECT_EQ(entry(R"({"type": "int", "value": -2.7})")->getInt64(), -2);
    EXPECT_EQ(entry(R"({"type": "int", "value": true})")->getInt64(), 1);
    EXPECT_EQ(entry(R"({"type": "bool", "value": 0.0})")->getBool(), false);
    EXPECT_EQ(entry(R"({"type": "bool", "value": -3})")->getBool(), true);
    EXPECT_EQ(entry(R"({"type": "float", "value": false})")->getDouble(), 0.0);
    EXPECT_EQ(entry(R"({"type": "float", "value": 12})")->getDouble(), 12.0);
    EXPECT_EQ(entry(R"({"type": "stringraw", "value": "r"})")->getType(), UT_OPTION_STRINGRAW);
    EXPECT_EQ(entry(R"({"type": "uv", "value": [1, 2]})")->getType(), UT_OPTION_UV);
    const UT_Vector3T<double> v3 = entry(R"({"type": "vector3", "value": [1, 2, 3, 4, 5]})")->getVector3();
    EXPECT_EQ(std::vector<double>(v3.data(), v3.data() + 3), std::vector<double>({1, 2, 3}));
    const UT_Matrix2T<double> m2 = entry(R"({"type": "matrix2", "value": [1, 2, 3, 4]})")->getMatrix2();
    EXPECT_EQ(m2(0, 1), 2.0);
    EXPECT_EQ(m2(1, 0), 3.0);
    const UT_ValArray<int64_t> ints =
        entry(R"({"type": "intarray", "value": [true, 2.9, -2.9, 7]})")->getInt64Array();
    ASSERT_EQ(ints.size(), 4);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], -2);
    EXPECT_EQ(entry(R"({"type": "floatarray", "value": [true, 2]})")->getDoubleArray()[0], 1.0);

    // Reals beyond the int64 range saturate; the text parser clamps integers likewise.
    EXPECT_EQ(entry(R"({"type": "int", "value": 1e300})")->getInt64(), INT64_MAX);
    EXPECT_EQ(entry(R"({"type": "int", "value": -1e300})")->getInt64(), INT64_MIN);
    EXPECT_EQ(entry(R"({"type": "int", "value": 9223372036854775808.0})")->getInt64(), INT64_MAX);
    EXPECT_EQ(entry(R"({"type": "int", "value": 99999999999999999999})")->getInt64(), INT64_MAX);
    EXPECT_EQ(entry(R"({"type": "intarray", "value": [-1e19]})")->getInt64Array()[0], INT64_MIN);

    // NaN and infinities (binary JSON or a built tree carries them) have no integer value.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
    {
        for (const char* type : {"int", "intarray"})
        {
            UT_JSONNode node;
            node.becomeEmptyMap();
            node.asMap()->setString("type", UT_StringHolder(type));
            UT_JSONNode value(bad);
            if (std::string(type) == "intarray")
            {
                value.becomeEmptyArray();
                value.asArray()->append(new UT_JSONNode(bad));
            }
            node.asMap()->insert("value", new UT_JSONNode(value));
            UT_MutableString error;
            EXPECT_EQ(UT_OptionEntry::createFromTypedJSON(*node.asMap(), error), nullptr);
            EXPECT_STREQ(error.c_str(), std::string(type) == "int"
                                            ? "UT_Options: Unable to import integer value"
                                            : "UT_Options: Unable to load integer array");
        }
    }
    // A NaN read as bool is true; as a float it is kept.
    UT_JSONNode nan;
    nan.becomeEmptyMap();
    nan.asMap()->setString("type", "bool");
    nan.asMap()->setReal("value", std::nan(""));
    UT_MutableString error;
    EXPECT_TRUE(UT_OptionEntry::createFromTypedJSON(*nan.asMap(), error)->getBool());
}

TEST(UT_OptionsJSON, UntypedValuesChooseTheirTypes)
{
    // Inside a typed dict the values are read untyped, nested dictionaries off.
    const UT_JSONNode node = parsed(R"({"type": "dict", "value": {
        "flag": true, "n": 5, "x": 0.5, "s": "t", "ints": [1, 2], "none": [],
        "reals": [1, 2.5], "texts": ["a", "b"], "mixed": [1, "a", [2], true],
        "plain": {"a": 1}, "typed": {"type": "float", "value": 2},
        "badtyped": {"type": "float", "value": "x"}, "maps": [{"a": 1}], "null": null}})");
    UT_MutableString error;
    const UT_OptionEntryPtr dict = UT_OptionEntry::createFromTypedJSON(*node.asMap(), error);
    ASSERT_NE(dict, nullptr);
    const UT_Options& d = dict->getDict().options();
    EXPECT_EQ(d.getType("flag"), UT_OPTION_INT);
    EXPECT_EQ(d.getInt64("flag"), 1);
    EXPECT_EQ(d.getType("n"), UT_OPTION_INT);
    EXPECT_EQ(d.getType("x"), UT_OPTION_FLOAT);
    EXPECT_EQ(d.getType("s"), UT_OPTION_STRING);
    EXPECT_EQ(d.getType("ints"), UT_OPTION_INTARRAY);
    EXPECT_EQ(d.getType("none"), UT_OPTION_INTARRAY);
    EXPECT_EQ(d.getType("reals"), UT_OPTION_FLOATARRAY);
    EXPECT_EQ(d.getType("texts"), UT_OPTION_STRINGARRAY);
    const UT_StringArray& mixed = d.getStringArray("mixed");
    ASSERT_EQ(mixed.size(), 4);
    EXPECT_EQ(mixed[0], "1");
    EXPECT_EQ(mixed[1], "\"a\"");
    EXPECT_EQ(mixed[2], "[2]");
    EXPECT_EQ(mixed[3], "true");
    EXPECT_FALSE(d.hasEntry("plain"));
    EXPECT_EQ(d.getType("typed"), UT_OPTION_FLOAT);
    EXPECT_FALSE(d.hasEntry("badtyped"));
    EXPECT_EQ(d.getType("maps"), UT_OPTION_STRINGARRAY);
    EXPECT_FALSE(d.hasEntry("null"));
    EXPECT_EQ(d.entryCount(), 11);

    // With nested dictionaries on, maps and arrays of maps become dictionaries, read untyped.
    const UT_OptionEntryPtr map = UT_OptionEntry::createFromJSON(
        parsed(R"({"a": {"type": "int", "value": 1}, "n": 1})"), false, true);
    ASSERT_EQ(map->getType(), UT_OPTION_DICT);
    EXPECT_FALSE(map->getDict().options().hasEntry("a"));
    EXPECT_EQ(map->getDict().options().getType("n"), UT_OPTION_INT);
    const UT_OptionEntryPtr maps =
        UT_OptionEntry::createFromJSON(parsed(R"([{"a": 1}, {"b": {"c": 2}}])"), true, true);
    ASSERT_EQ(maps->getType(), UT_OPTION_DICTARRAY);
    ASSERT_EQ(maps->getDictArray().size(), 2);
    EXPECT_EQ(maps->getDictArray()[0].options().getInt64("a"), 1);
    EXPECT_FALSE(maps->getDictArray()[1].options().hasEntry("b"));
    EXPECT_EQ(UT_OptionEntry::createFromJSON(parsed(R"({"a": 1})"), true, false), nullptr);
    EXPECT_EQ(UT_OptionEntry::createFromJSON(parsed("null"), true, true), nullptr);

    // loadJSONValue keeps what the dictionary held unless asked to clear it.
    UT_Options opts;
    opts.setInt64("kept", 1);
    EXPECT_TRUE(opts.loadJSONValue(*parsed(R"({"a": 2, "kept": "now text"})").asMap(), false,
                                   false, false));
    EXPECT_EQ(opts.getType("kept"), UT_OPTION_STRING);
    EXPECT_EQ(opts.getInt64("a"), 2);
    EXPECT_TRUE(opts.loadJSONValue(*parsed(R"({"b": 3})").asMap(), true, false, false));
    EXPECT_EQ(opts.entryCount(), 1);
}

TEST(UT_OptionsJSON, LoaderReportsWhatItCannotRead)
{
    struct Case
    {
        const char* json;
        bool ok;
        const char* firstError; // prefix-free part of the first message, "" for none
        int64_t entries;
    };
    const Case cases[] = {
        {"[1]", false, "Error parsing UT_Options: unexpected <array> JSON object", 0},
        {"5", false, "Error parsing UT_Options: unexpected <integer> JSON object", 0},
        {"2.5", false, "Error parsing UT_Options: unexpected <float> JSON object", 0},
        {"\"s\"", false, "Error parsing UT_Options: unexpected <string> JSON object", 0},
        {"null", false, "Error parsing UT_Options: unexpected <null> JSON object", 0},
        {R"({"a": 5, "b": {"type": "int", "value": 1}})", true, "UT_Options needs a map for its value", 1},
        {R"({"a": {}, "b": {"type": "int", "value": 1}})", true, "UT_Options missing map for its value", 1},
        {R"({"a": {"type": "matrix5", "value": 1}})", true, "Invalid option type on load", 0},
        {R"({"a": {"type": "int", "value": 1}, "b": {"type": )", false, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        UT_Options opts;
        UT_StringArray errors;
        EXPECT_EQ(loadText(opts, c.json, &errors), c.ok);
        EXPECT_EQ(opts.entryCount(), c.entries);
        if (*c.firstError)
        {
            ASSERT_GE(errors.size(), 1);
            EXPECT_NE(std::string(errors[0].c_str()).find(c.firstError), std::string::npos)
                << errors[0].c_str();
        }
    }

    // Text after the map is not read by the load.
    UT_Options opts;
    EXPECT_TRUE(loadText(opts, R"({"a": {"type": "int", "value": 1}} [garbage)"));
    EXPECT_EQ(opts.getInt64("a"), 1);
}

TEST(UT_OptionsJSON, LoadingShortOfMemoryFailsCleanly)
{
    // A child program loads a dictionary of every entry type, from text and from binary JSON,
    // with each of its allocations failing in turn (alone, and with every later one): the load
    // answers false or lets std::bad_alloc out, and one answering true holds every entry.
    support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP);
}

TEST(UT_OptionsJSON, DeepTypedDictionariesAreCut)
{
    // Typed dictionaries nested far deeper than the stated limit: the part below it is left
    // out instead of being read by recursion.
    const int depth = 1500;
    std::string json = "{\"d\": ";
    for (int i = 0; i < depth; ++i)
        json += "{\"type\": \"dict\", \"value\": {\"d\": ";
    json += "{\"type\": \"int\", \"value\": 1}";
    for (int i = 0; i < depth; ++i)
        json += "}}";
    json += "}";
    UT_Options opts;
    ASSERT_TRUE(loadText(opts, json));
    int levels = 0;
    for (const UT_Options* o = &opts; o->getType("d") == UT_OPTION_DICT; o = &o->getDict("d").options())
        ++levels;
    EXPECT_EQ(levels, UT_OptionEntry::theMaxJSONDepth);
}

TEST(UT_OptionsJSON, BareFormAndTrees)
{
    UT_Options inner;
    inner.setBool("b", false).setFloat("f", 0.5);
    UT_Options opts;
    opts.setBool("on", true).setDict("d", UT_OptionsHolder(inner));

    UT_TextBuffer text;
    {
        std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(text));
        w->setPrettyPrint(false);
        EXPECT_TRUE(opts.getEntry("on")->saveJSON(*w, true));
    }
    EXPECT_STREQ(text.c_str(), "1");

    // The "{}" writers: bare text of an entry, typed text of a dictionary; bounded, no NUL.
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    const size_t full = UTbraceFormatValue(nullptr, 0, *opts.getEntry("d"));
    EXPECT_EQ(UTbraceFormatValue(buffer, 4, *opts.getEntry("d")), 4u);
    EXPECT_EQ(std::string(buffer, 5), "{\n\t\"#");
    UT_TextBuffer formatted;
    formatted.appendFormatted("{}", *opts.getEntry("d"));
    EXPECT_EQ(formatted.length(), int64_t(full));
    UT_JSONNode bare;
    ASSERT_TRUE(bare.parseText(UT_StringHolder(formatted.c_str())));
    EXPECT_EQ(bare.asMap()->find("b")->kind(), UT_JSONNode::KIND_INT);
    EXPECT_EQ(bare.asMap()->find("f")->toDouble(), 0.5);

    UT_TextBuffer typedText;
    typedText.appendFormatted("{}", opts);
    EXPECT_EQ(std::string(typedText.c_str()), textOf(opts));
    UT_TextBuffer holderText;
    holderText.appendFormatted("{}", UT_OptionsHolder(opts));
    EXPECT_EQ(std::string(holderText.c_str()), textOf(opts));

    // Value trees: typed nodes per entry; the bare node keeps bools as bools.
    UT_JSONNode tree;
    tree.becomeEmptyMap();
    tree.asMap()->setInt("d", 7);
    opts.saveJSONValue(*tree.asMap());
    const UT_JSONNodeMap& d = *tree.asMap()->getMap("d");
    EXPECT_STREQ(d.find("type")->stringText(), "dict");
    EXPECT_EQ(d.getMap("value")->getMap("b")->find("value")->kind(), UT_JSONNode::KIND_BOOL);
    UT_JSONNode node;
    opts.getEntry("on")->saveJSONValue(node, true);
    EXPECT_EQ(node.kind(), UT_JSONNode::KIND_BOOL);
    UT_Options back;
    back.loadJSONValue(*tree.asMap(), true, true, false);
    EXPECT_TRUE(back.isEqual(opts, 0.0));

    // An entry without a type cannot be written.
    UT_Options broken;
    broken.setEntry("x", UT_OptionEntryPtr(new UT_OptionEntry));
    UT_TextBuffer sink;
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(sink));
    EXPECT_FALSE(broken.saveJSON(*w));
    EXPECT_NE(std::string(sink.c_str()).find("\"invalid\""), std::string::npos);
}

TEST(UT_OptionsJSON, TypeNames)
{
    for (int code = 0; code < UT_OPTION_NUM_TYPES; ++code)
        EXPECT_EQ(UT_OptionEntry::jsonTypeFromName(UT_OptionEntry::jsonTypeName(UT_OptionType(code))),
                  code);
    EXPECT_STREQ(UT_OptionEntry::jsonTypeName(UT_OPTION_INVALID), "invalid");
    EXPECT_STREQ(UT_OptionEntry::jsonTypeName(UT_OptionType(19)), "invalid");
    EXPECT_EQ(UT_OptionEntry::jsonTypeFromName("invalid"), UT_OPTION_INVALID);
    EXPECT_EQ(UT_OptionEntry::jsonTypeFromName(nullptr), UT_OPTION_INVALID);
}

TEST(UT_OptionsJSON, MarkedBlockInsideTheBinaryForm)
{
    const UT_Options source = everyEntryType();
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "text");
        std::ostringstream os;
        ASSERT_TRUE(source.saveJSONBlock("mem", os, binary));
        const std::string bytes = os.str();
        ASSERT_EQ(bytes.substr(0, 4), std::string(4, '\xff'));
        CountingOptions back;
        UT_IStream is(bytes.data(), int64_t(bytes.size()), true);
        ASSERT_TRUE(back.loadBinary("mem", is));
        expectEqualAfterRoundTrip(source, back);
        EXPECT_EQ(back.named, 0);
        EXPECT_EQ(back.unnamed, 1);
    }

    // Any negative count announces JSON; a JSON document that does not parse fails the load.
    const std::string json = R"({"a": {"type": "string", "value": "b"}})";
    UT_Options opts;
    const std::string marked = std::string("\xff\xff\xff\xfb", 4) + json;
    UT_IStream good(marked.data(), int64_t(marked.size()), true);
    EXPECT_TRUE(opts.loadBinary("mem", good));
    EXPECT_EQ(opts.getString("a"), "b");
    // A text-mode stream reads the count as a word.
    const std::string words = "-1 " + json;
    UT_IStream text(words.data(), int64_t(words.size()), false);
    EXPECT_TRUE(opts.loadBinary("mem", text));
    EXPECT_EQ(opts.getString("a"), "b");
    const std::string broken = std::string("\xff\xff\xff\xff", 4) + "[1, 2]";
    UT_IStream bad(broken.data(), int64_t(broken.size()), true);
    EXPECT_FALSE(opts.loadBinary("mem", bad));
    EXPECT_EQ(opts.entryCount(), 0);

    // Files: written and read back, and a file that cannot be made.
    TestFolder folder;
    const std::string path = folder.path("opts.bin");
    ASSERT_TRUE(source.saveJSONBlock(path.c_str(), true));
    UT_Options fromFile;
    ASSERT_TRUE(fromFile.loadBinaryFile(path.c_str()));
    expectEqualAfterRoundTrip(source, fromFile);
    EXPECT_FALSE(source.saveJSONBlock(folder.path("missing/opts.bin").c_str(), false));
    EXPECT_FALSE(source.saveJSONBlock("/dev/full", false));
}

TEST(UT_OptionsJSON, StreamAndStandardOutput)
{
    UT_Options opts;
    opts.setInt64("n", 2);
    std::ostringstream os;
    opts.saveJSON(os);
    EXPECT_EQ(os.str(), textOf(opts));
    testing::internal::CaptureStdout();
    opts.dumpJSON();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), textOf(opts));
}

TEST(UT_OptionsJSON, StringAndValueTextLookups)
{
    UT_Options opts;
    opts.setString("s", "text").setVector2("v", 1, 2);

    UT_MutableString m("old", true);
    opts.getString("s", m);
    EXPECT_STREQ(m.c_str(), "text");
    opts.getString("v", m);
    EXPECT_STREQ(m.c_str(), "");

    UT_TextBuffer t;
    t.append("old", 3);
    opts.getString("s", t);
    EXPECT_STREQ(t.c_str(), "text");
    opts.getString("missing", t);
    EXPECT_EQ(t.length(), 0);

    UT_MutableString value("untouched", true);
    EXPECT_FALSE(opts.getValueText("missing", 1, value));
    EXPECT_STREQ(value.c_str(), "untouched");
    EXPECT_TRUE(opts.getValueText("v", 1, value));
    EXPECT_STREQ(value.c_str(), "(1,2)");
    EXPECT_FALSE(opts.getValueText("v", 7, value));
    EXPECT_EQ(value.c_str()[0], '\0');

    UT_TextBuffer out;
    out.append("v=", 2);
    EXPECT_TRUE(opts.appendValueText("v", 1, out));
    EXPECT_STREQ(out.c_str(), "v=(1,2)");
    EXPECT_FALSE(opts.appendValueText("missing", 1, out));
    EXPECT_FALSE(opts.appendValueText("v", 3, out));
    EXPECT_STREQ(out.c_str(), "v=(1,2)");
}

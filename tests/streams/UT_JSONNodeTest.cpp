// Tests of the JSON value: node kinds and conversions, shared containers, maps in insertion
// order, typed getters and copies, equality with the hash, the tree utilities, and reading a
// value from text, binary JSON, files and strings (against python's json on the corpus).

#include "../support/MemorySweep.h"
#include "../support/Oracle.h"
#include "../system/TestFolder.h"
#include "JSONEventLog.h"

#include <UT/UT_BlockContainerReader.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
/// A node read from text; fails the test when it does not parse.
UT_JSONNode parse(const std::string& text)
{
    UT_JSONNode node;
    EXPECT_TRUE(node.parseText(UT_StringHolder(text.c_str(), int64_t(text.size())))) << text;
    return node;
}

/// The tree written back as events in the test handle's notation (reals as bit patterns). With
/// numbers, values stand for themselves whatever their kind: integral reals and integers both
/// read n<value>, and infinities read as the largest doubles they are written back as.
void events(const UT_JSONNode& node, std::string& out, bool numbers = false)
{
    auto add = [&out](const std::string& e)
    {
        if (!out.empty())
            out += ' ';
        out += e;
    };
    switch (node.kind())
    {
    case UT_JSONNode::KIND_NULL:
        return add("null");
    case UT_JSONNode::KIND_BOOL:
        return add(node.toBool() ? "true" : "false");
    case UT_JSONNode::KIND_INT:
        return add((numbers ? "n" : "i") + std::to_string(node.toInt64()));
    case UT_JSONNode::KIND_REAL:
    {
        double v = node.toDouble();
        if (numbers && std::isinf(v))
            v = v > 0 ? DBL_MAX : -DBL_MAX;
        if (numbers && v == std::trunc(v) && std::fabs(v) < 9.2e18)
            return add("n" + std::to_string(static_cast<int64_t>(v)));
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char text[32];
        std::snprintf(text, sizeof text, "r0x%016llx", static_cast<unsigned long long>(bits));
        return add(text);
    }
    case UT_JSONNode::KIND_STRING:
        return add("s" + JSONEventLog::quote(node.stringText(), node.stringLength()));
    case UT_JSONNode::KIND_KEY:
        return add("k" + JSONEventLog::quote(node.keyText(), node.keyLength()));
    case UT_JSONNode::KIND_ARRAY:
        add("[");
        for (int64_t i = 0; i < node.asArray()->size(); ++i)
            events(*node.asArray()->at(i), out, numbers);
        return add("]");
    case UT_JSONNode::KIND_MAP:
    {
        const UT_JSONNodeMap& map = *node.asMap();
        UT_StringArray keys;
        map.collectKeys(keys);
        add("{");
        for (int64_t i = 0; i < map.size(); ++i)
        {
            add("k" + JSONEventLog::quote(keys[i].c_str(), keys[i].length()));
            EXPECT_EQ(map.at(i)->mapIndex(), i);
            events(*map.at(i), out, numbers);
        }
        return add("}");
    }
    }
}

std::string events(const UT_JSONNode& node, bool numbers = false)
{
    std::string out;
    events(node, out, numbers);
    return out;
}

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

/// The node written as JSON text by the buffer writer.
std::string textOf(const UT_JSONNode& node)
{
    UT_TextBuffer text;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(text));
        EXPECT_TRUE(node.writeTo(*writer));
    }
    return text.c_str();
}

/// The keys in order, from the index; the keys each node knows itself by must agree with them.
std::string keysOf(const UT_JSONNodeMap& map)
{
    UT_StringArray keys;
    map.collectKeys(keys);
    UT_Array<const UT_StringHolder*> pointers;
    EXPECT_EQ(map.appendKeyPointers(pointers), keys.size());
    std::string out;
    for (int64_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(map.keyAt(i).holder(), keys[i]) << "position " << i;
        EXPECT_TRUE(pointers[i] && *pointers[i] == keys[i]) << "position " << i;
        out += std::string(keys[i].c_str()) + ",";
    }
    return out;
}
} // namespace

TEST(UT_JSONNode, KindsAndConversions)
{
    UT_JSONNode empty;
    EXPECT_EQ(empty.kind(), UT_JSONNode::KIND_NULL);
    EXPECT_EQ(empty.mapIndex(), -1);
    EXPECT_EQ(empty.line(), -1);
    EXPECT_EQ(empty.column(), -1);

    struct Case
    {
        UT_JSONNode node;
        bool asBool;
        int64_t asInt;
        double asDouble;
    };
    const Case cases[] = {
        {UT_JSONNode(true), true, 1, 1.0},
        {UT_JSONNode(int64_t(-7)), true, -7, -7.0},
        {UT_JSONNode(int64_t(0)), false, 0, 0.0},
        {UT_JSONNode(-2.9), true, -2, -2.9},
        {UT_JSONNode(0.25), true, 0, 0.25},
        {UT_JSONNode(std::nan("")), true, 0, std::nan("")},
        {UT_JSONNode(1e300), true, INT64_MAX, 1e300},
        {UT_JSONNode("12", -1), false, 0, 0.0},
        {UT_JSONNode(), false, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.node.toBool(), c.asBool) << c.node.kind();
        EXPECT_EQ(c.node.toInt64(), c.asInt) << c.node.kind();
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(c.node.toDouble()));
        else
            EXPECT_EQ(c.node.toDouble(), c.asDouble) << c.node.kind();
    }

    // Texts: an empty text is the null holder and reads as ""; other kinds give null and -1.
    UT_JSONNode text("", 0);
    EXPECT_EQ(text.kind(), UT_JSONNode::KIND_STRING);
    EXPECT_STREQ(text.stringText(), "");
    EXPECT_EQ(text.stringLength(), 0);
    EXPECT_EQ(text.asStringHolder()->length(), 0);
    EXPECT_EQ(text.keyText(), nullptr);
    EXPECT_EQ(text.keyLength(), -1);
    text.assignText("abcdef", 3, UT_JSONNode::KIND_KEY);
    EXPECT_STREQ(text.keyText(), "abc");
    EXPECT_EQ(text.stringText(), nullptr);
    UT_TextBuffer buffer;
    buffer.append("old", 3);
    EXPECT_TRUE(text.copyStringText(buffer));
    EXPECT_STREQ(buffer.c_str(), "abc");
    EXPECT_FALSE(UT_JSONNode(int64_t(1)).copyStringText(buffer));

    // Assigning a node its own element keeps the element alive until it is taken.
    UT_JSONNode tree = parse("[[1, 2], 3]");
    UT_JSONNode* inner = tree.asArray()->at(0);
    tree.assign(*inner);
    EXPECT_EQ(events(tree), "[ i1 i2 ]");
}

TEST(UT_JSONNode, SharedContainers)
{
    UT_JSONNode a;
    a.becomeEmptyMap();
    EXPECT_EQ(a.asMap()->referenceCount(), 1);
    EXPECT_TRUE(a.putCopy("x", UT_JSONNode(int64_t(1))));
    {
        UT_JSONNode b(a);
        EXPECT_EQ(a.asMap(), b.asMap());
        EXPECT_EQ(a.asMap()->referenceCount(), 2);
        // Inserting through the copy is seen by both; the node mutators refuse a shared map.
        b.asMap()->setInt("y", 2);
        EXPECT_EQ(keysOf(*a.asMap()), "x,y,");
        EXPECT_FALSE(a.putCopy("z", UT_JSONNode()));
        EXPECT_FALSE(b.putCopy("z", UT_JSONNode()));
        // Rebuilding one of them makes a fresh container.
        b.becomeEmptyMap();
        EXPECT_NE(a.asMap(), b.asMap());
    }
    EXPECT_EQ(a.asMap()->referenceCount(), 1);
    EXPECT_TRUE(a.putCopy("z", UT_JSONNode()));

    UT_JSONNode list;
    list.becomeEmptyArray();
    EXPECT_TRUE(list.appendCopy(UT_JSONNode(2.5)));
    UT_JSONNode other(list);
    EXPECT_FALSE(list.appendCopy(UT_JSONNode()));
    EXPECT_FALSE(UT_JSONNode().appendCopy(UT_JSONNode()));
    UT_JSONNodeArray* added = list.addArray("ignored");
    EXPECT_EQ(added, list.asArray()->arrayAt(1));
    EXPECT_NE(a.addMap("m"), nullptr);
    EXPECT_EQ(a.asMap()->getMap("m"), a.asMap()->find("m")->asMap());
    EXPECT_EQ(UT_JSONNode(true).addArray("k"), nullptr);

    // Copies that share a container may come and go on several threads; the last one out
    // deletes it.
    {
        UT_JSONNode* shared = new UT_JSONNode(parse("{\"a\": [1, 2, {\"b\": \"c\"}]}"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [mine = UT_JSONNode(*shared)]
                {
                    for (int i = 0; i < 2000; ++i)
                    {
                        UT_JSONNode copy(mine);
                        UT_JSONNode inner(*copy.asMap()->find("a"));
                        EXPECT_EQ(inner.asArray()->size(), 3);
                    }
                });
        UT_JSONNode last(*shared);
        delete shared;
        for (std::thread& t : threads)
            t.join();
        threads.clear();
        EXPECT_EQ(last.asMap()->referenceCount(), 1);
    }

    // Typed array assignments and the copies out.
    const int32_t ints[] = {1, -2, 3};
    const Imath::half halves[] = {Imath::half(0.5f), Imath::half(-2.0f)};
    const UT_StringHolder strings[] = {"a", UT_StringHolder(), "c"};
    UT_JSONNode n;
    EXPECT_TRUE(n.assignInt32Array(3, ints));
    EXPECT_EQ(events(n), "[ i1 i-2 i3 ]");
    EXPECT_TRUE(n.assignFloat16Array(2, halves));
    EXPECT_EQ(events(n), "[ r0x3fe0000000000000 r0xc000000000000000 ]");
    EXPECT_TRUE(n.assignStringArray(3, strings));
    EXPECT_EQ(events(n), "[ s\"a\" s\"\" s\"c\" ]");
    UT_StringArray texts;
    EXPECT_TRUE(n.copyToStringArray(texts));
    EXPECT_EQ(texts.size(), 3);

    UT_JSONNode mixed = parse("[true, 2, 2.75, \"x\"]");
    UT_Array<int64_t> i64;
    EXPECT_FALSE(mixed.copyToInt64Array(i64));
    EXPECT_EQ(i64.size(), 3); // the numbers before the string stay
    EXPECT_EQ(i64[2], 2);
    double d3[3];
    EXPECT_TRUE(mixed.copyFloat64Values(d3, 3));
    EXPECT_EQ(d3[2], 2.75);
    EXPECT_FALSE(mixed.copyFloat64Values(d3, 4));
    EXPECT_FALSE(mixed.copyFloat64Values(d3, 5));
    EXPECT_TRUE(mixed.copyFloat64Values(d3, 0));
    EXPECT_FALSE(UT_JSONNode(1.0).copyFloat64Values(d3, 0));
}

TEST(UT_JSONNode, MapsKeepInsertionOrder)
{
    UT_JSONNode holder;
    holder.becomeEmptyMap();
    UT_JSONNodeMap& map = *holder.asMap();
    EXPECT_EQ(map.setInt("b", 1), 0);
    EXPECT_EQ(map.setInt("a", 2), 1);
    EXPECT_EQ(map.setInt("b", 3), 0); // the old node is deleted, the place kept
    EXPECT_EQ(keysOf(map), "b,a,");
    EXPECT_EQ(map.find("b")->toInt64(), 3);
    EXPECT_EQ(map.size(), 2);
    map.setString("c", "text");
    // Removing the first: the others move down with their map indices.
    map.remove("b");
    EXPECT_EQ(keysOf(map), "a,c,");
    EXPECT_EQ(map.at(0)->mapIndex(), 0);
    EXPECT_EQ(map.at(1)->mapIndex(), 1);
    EXPECT_EQ(map.entryForIndex(1)->key(), UT_StringHolder("c"));
    EXPECT_EQ(map.entryForIndex(2), nullptr);
    map.remove("missing");
    // Renaming keeps the place; onto an existing key that entry goes first; onto itself nothing.
    map.setBool("d", true);
    map.renameKey("a", "a2");
    EXPECT_EQ(keysOf(map), "a2,c,d,");
    map.renameKey("d", "c");
    EXPECT_EQ(keysOf(map), "a2,c,");
    EXPECT_TRUE(map.find("c")->toBool());
    map.renameKey("c", "c");
    map.renameKey("zz", "a2");
    EXPECT_EQ(keysOf(map), "a2,c,");
    EXPECT_EQ(map.at(1)->mapIndex(), 1);

    // Through the index's growth and the slots that removals move, every node keeps its key.
    std::string expected = "a2,c,";
    for (int i = 0; i < 200; ++i)
        map.setInt(UT_StringHolder(("k" + std::to_string(i)).c_str()), i);
    for (int i = 0; i < 200; i += 3)
        map.remove(UT_StringHolder(("k" + std::to_string(i)).c_str()));
    for (int i = 1; i < 200; i += 3)
        map.renameKey(UT_StringHolder(("k" + std::to_string(i)).c_str()), UT_StringHolder(("r" + std::to_string(i)).c_str()));
    for (int i = 0; i < 200; ++i)
        if (i % 3 != 0)
            expected += (i % 3 == 1 ? "r" : "k") + std::to_string(i) + ",";
    EXPECT_EQ(keysOf(map), expected);
    const std::string start = "{\n\t\"a2\":2,\n\t\"c\":true,\n\t\"r1\":1,\n\t\"k2\":2,\n";
    EXPECT_EQ(textOf(holder).substr(0, start.size()), start);
}

TEST(UT_JSONNode, TypedGetters)
{
    UT_JSONNode root = parse(R"({"i": 7, "r": 2.5, "b": false, "s": "text", "list": ["x", "y"],
                                 "mixed": ["x", 1], "nums": [1, 2.5, true], "m": {}})");
    const UT_JSONNodeMap& map = *root.asMap();
    double r = -1;
    EXPECT_TRUE(map.getReal("i", r));
    EXPECT_EQ(r, 7.0);
    EXPECT_FALSE(map.getReal("s", r));
    EXPECT_FALSE(map.getReal("absent", r));
    EXPECT_EQ(r, 7.0);
    int64_t i = -1;
    EXPECT_TRUE(map.getInt64("r", i));
    EXPECT_EQ(i, 2);
    bool b = true;
    EXPECT_TRUE(map.getBool("b", b));
    EXPECT_FALSE(b);
    UT_StringHolder s;
    EXPECT_TRUE(map.getString("s", s));
    EXPECT_STREQ(s.c_str(), "text");
    EXPECT_FALSE(map.getString("i", s));
    UT_Array<double> reals;
    EXPECT_TRUE(map.getFloat64Array("nums", reals));
    EXPECT_EQ(reals.size(), 3);
    UT_StringArray strings;
    EXPECT_TRUE(map.getStringArray("list", strings));
    EXPECT_EQ(strings.size(), 2);

    UT_StringArray fallback;
    fallback.append("default");
    EXPECT_EQ(map.getStringArrayOr("mixed", fallback).size(), 0);
    EXPECT_EQ(map.getStringArrayOr("absent", fallback).size(), 1);
    EXPECT_EQ(map.getStringArrayOr("list", fallback).size(), 2);
    EXPECT_EQ(map.getIntOr("r", 5), 5);
    EXPECT_EQ(map.getIntOr("i", 5), 7);
    EXPECT_EQ(map.getInt64Or("b", 9), 9);
    EXPECT_STREQ(map.getStringOr("i", "d").c_str(), "d");
    EXPECT_STREQ(map.getStringOr("s", "d").c_str(), "text");
    EXPECT_NE(map.getArray("list"), nullptr);
    EXPECT_EQ(map.getArray("m"), nullptr);
    EXPECT_NE(map.getMap(UT_StringHolder("m")), nullptr);
}

TEST(UT_JSONNode, UniformKindEqualityAndHash)
{
    struct KindCase
    {
        const char* text;
        int32_t kind;
    };
    const KindCase kinds[] = {{"[true, 1, 2.5]", 3}, {"[\"a\", 1]", 0}, {"[]", 0},   {"[true, false]", 1},
                              {"[1, true]", 2},      {"[1, null]", 0},   {"[\"a\", \"b\"]", 4}, {"{}", 0},
                              {"[[1]]", 0}};
    for (const KindCase& c : kinds)
        EXPECT_EQ(parse(c.text).uniformArrayKind(), c.kind) << c.text;

    // Equal values hash alike: maps whatever their order, and the two zeros.
    const std::pair<const char*, const char*> equal[] = {
        {R"({"a": 1, "b": [2, {"c": null}], "d": "x"})", R"({"d": "x", "b": [2, {"c": null}], "a": 1})"},
        {"0.0", "-0.0"},
        {"[0.0]", "[-0.0]"},
        {R"({"k": 1, "l": 2, "m": 3, "n": 4, "o": 5, "p": 6})", R"({"p": 6, "o": 5, "n": 4, "m": 3, "l": 2, "k": 1})"},
    };
    for (const auto& [x, y] : equal)
    {
        const UT_JSONNode a = parse(x), b = parse(y);
        EXPECT_TRUE(a.isEqual(b)) << x;
        EXPECT_EQ(a.hash(), b.hash()) << x;
    }
    // A map built by hand with removals in between equals one read from text.
    UT_JSONNode built;
    built.becomeEmptyMap();
    for (int i = 0; i < 50; ++i)
        built.asMap()->setInt(UT_StringHolder(std::to_string(i).c_str()), i);
    for (int i = 0; i < 50; i += 2)
        built.asMap()->remove(UT_StringHolder(std::to_string(i).c_str()));
    std::string text = "{";
    for (int i = 49; i > 0; i -= 2)
        text += "\"" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "}");
    EXPECT_TRUE(built.isEqual(parse(text)));
    EXPECT_EQ(built.hash(), parse(text).hash());

    const char* distinct[] = {"null", "true", "false", "1", "1.0", "\"1\"", "[1]", "{\"1\":1}", "[]", "{}", "[1,2]", "[2,1]"};
    for (const char* x : distinct)
        for (const char* y : distinct)
        {
            const UT_JSONNode a = parse(x), b = parse(y);
            EXPECT_EQ(a.isEqual(b), x == y) << x << " " << y;
            if (x != y)
            {
                EXPECT_NE(a.hash(), b.hash()) << x << " " << y;
            }
        }
    const UT_JSONNode nan = parse("[nan]");
    UT_JSONNode real(std::nan(""));
    EXPECT_FALSE(real.isEqual(real));
    UT_JSONNode list;
    list.becomeEmptyArray();
    list.appendCopy(real);
    EXPECT_FALSE(list.isEqual(list)); // the same array, but its NaN equals nothing
    EXPECT_TRUE(nan.isEqual(nan)); // the reader gives the largest double for nan
}

TEST(UT_JSONNode, TreeUtilities)
{
    UT_JSONNode a = parse("[null, 1, [null], {\"a\": null, \"b\": [null, 2]}, null]");
    a.removeArrayNulls();
    EXPECT_EQ(events(a), "[ i1 [ ] { k\"a\" null k\"b\" [ i2 ] } ]");
    UT_JSONNode m = parse("{\"a\": null}");
    m.removeArrayNulls();
    EXPECT_EQ(events(m), "{ k\"a\" null }");

    UT_JSONNode tree = parse(R"({"name": "root", "kids": [{"name": "x", "id": 1}, [{"name": "y", "id": 2}]],
                                  "more": {"name": "y", "id": 3}})");
    EXPECT_EQ(tree.findMapWithString("name", "root"), &tree);
    UT_JSONNode* y = tree.findMapWithString("name", "y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->asMap()->find("id")->toInt64(), 2); // the array comes before "more"
    EXPECT_EQ(tree.findMapWithString("id", "1"), nullptr);
    EXPECT_EQ(tree.findMapWithString("name", "ro"), nullptr);

    // A map holding a match in one of its array values.
    EXPECT_EQ(tree.findMapHoldingMatch("name", "x"), &tree);
    UT_JSONNode nested = parse(R"({"a": {"list": [1, {"k": "v"}]}, "b": [{"inner": {"list": [{"k": "w"}]}}]})");
    EXPECT_EQ(nested.findMapHoldingMatch("k", "v"), nested.asMap()->find("a"));
    UT_JSONNode* w = nested.findMapHoldingMatch("k", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->asMap()->find("list"), nullptr);
    EXPECT_EQ(nested.findMapHoldingMatch("k", "none"), nullptr);
    EXPECT_EQ(parse("[{\"l\": [{\"k\": \"v\"}]}]").findMapHoldingMatch("k", "v"), nullptr);

    // A tree far deeper than any stack allows is destroyed without recursion.
    {
        UT_JSONNode deep;
        deep.becomeEmptyArray();
        UT_JSONNodeArray* at = deep.asArray();
        for (int i = 0; i < 300000; ++i)
            at = i % 2 ? at->appendNewArray() : at->appendNewMap()->addArray("k");
    }
}

TEST(UT_JSONNode, ReadsShortOfMemoryFailCleanly)
{
    // A child program reads a document of 40 records as text, as binary JSON and from a
    // stream with positions, with each of its allocations failing in turn (alone, and with
    // every later one): each read answers false or lets std::bad_alloc out, and one answering
    // true holds the whole document. It also frees trees (read, shared, 150 000 deep) while
    // every allocation fails: freeing allocates nothing.
    support::expectMemorySweepClean(QUILLON_PROG_MEMORY_SWEEP);
}

TEST(UT_JSONNode, ReadingValues)
{
    EXPECT_EQ(events(parse("[1, [2, 3], {\"a\": null}]")), "[ i1 [ i2 i3 ] { k\"a\" null } ]");
    // A repeated key keeps its first place and takes the last value.
    const UT_JSONNode dup = parse("{\"a\": 1, \"b\": 2, \"a\": [3]}");
    EXPECT_EQ(events(dup), "{ k\"a\" [ i3 ] k\"b\" i2 }");
    EXPECT_EQ(dup.asMap()->size(), 2);

    // Into a node holding an array the value is appended.
    UT_JSONNode list = parse("[1, 2]");
    EXPECT_TRUE(list.parseText("5"));
    EXPECT_EQ(events(list), "[ i1 i2 i5 ]");
    // A shared array cannot take it.
    UT_JSONNode sharer(list);
    EXPECT_FALSE(list.parseText("6"));
    // Into a map the value replaces it; a scalar replaces a scalar.
    UT_JSONNode map = parse("{\"a\": 1}");
    EXPECT_TRUE(map.parseText("[7]"));
    EXPECT_EQ(events(map), "[ i7 ]");
    UT_JSONNode key;
    UT_JSONParser parser;
    UT_IStream bin("\x7FNSJb\x27\x01q", 8, false);
    EXPECT_TRUE(key.readFrom(parser, &bin, false));
    EXPECT_EQ(events(key), "s\"q\"");

    // A syntax error before the outer bracket closes leaves the node as it was.
    UT_JSONNode target = parse("{\"keep\": true}");
    EXPECT_FALSE(target.parseText("[1, {\"a\": [2 3]}]"));
    EXPECT_EQ(events(target), "{ k\"keep\" true }");

    // Positions: the line (from 0) and the column where each value ends.
    UT_IStream text("[1,\n 2]", 7, false);
    UT_JSONNode positioned;
    UT_JSONParser p2;
    ASSERT_TRUE(positioned.readFrom(p2, &text, true));
    EXPECT_EQ(positioned.asArray()->at(0)->line(), 0);
    EXPECT_EQ(positioned.asArray()->at(1)->line(), 1);
    EXPECT_EQ(positioned.asArray()->at(1)->column(), 2);
    EXPECT_EQ(positioned.line(), 1);

    // Nesting beyond what the reader builds is refused with a message, not a crash.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    UT_IStream in(deep.data(), static_cast<int64_t>(deep.size()), false);
    UT_JSONNode refused(int64_t(3));
    UT_JSONParser p3;
    EXPECT_FALSE(refused.readFrom(p3, &in, false));
    EXPECT_EQ(refused.toInt64(), 3);
    ASSERT_EQ(p3.errors().size(), 1);
    EXPECT_NE(std::string(p3.errors()[0].c_str()).find("JSON value nested deeper than 4096 levels"), std::string::npos);
    EXPECT_TRUE(parse(std::string(4096, '[') + std::string(4096, ']')).asArray());

    // Binary uniform arrays become arrays of scalars.
    std::string uniform = std::string("\x7FNSJb\x40\x13\x02", 8) + std::string("\x05\0\0\0\xFA\xFF\xFF\xFF", 8);
    UT_JSONNode fromBinary;
    EXPECT_TRUE(fromBinary.parseText(UT_StringHolder(uniform.data(), int64_t(uniform.size()))));
    EXPECT_EQ(events(fromBinary), "[ i5 i-6 ]");
}

TEST(UT_JSONNode, TreesReadCanBeChanged)
{
    // The nodes of a tree read from text lie in their containers' blocks: every edit of such a
    // container, and the life of what is kept of it, must work as for nodes built one by one.
    UT_JSONNode tree = parse(R"({"a": [1, 2, 3, {"x": "y"}], "b": {"c": 4, "d": [5]}, "e": "f"})");
    UT_JSONNodeArray& a = *tree.asMap()->getArray("a");
    a.removeAt(0);
    a.removeNode(a.at(1));
    for (int i = 0; i < 40; ++i)
        a.append(new UT_JSONNode(int64_t(100 + i)));
    a.insertBefore(new UT_JSONNode(true), a.at(0));
    a.removeLast();
    EXPECT_EQ(a.size(), 42);
    std::string out;
    events(*a.at(0), out);
    events(*a.at(1), out);
    events(*a.at(2), out);
    events(*a.at(41), out);
    EXPECT_EQ(out, "true i2 { k\"x\" s\"y\" } i138");

    UT_JSONNodeMap& b = *tree.asMap()->getMap("b");
    b.setInt("c", 40); // replaces a node of the block
    b.setString("g", "h");
    b.remove("d");
    b.renameKey("g", "d");
    EXPECT_EQ(keysOf(b), "c,d,");
    EXPECT_EQ(b.find("c")->toInt64(), 40);
    EXPECT_EQ(b.find("c")->mapIndex(), 0);
    EXPECT_EQ(b.find("d")->mapIndex(), 1);
    tree.asMap()->remove("e");
    tree.asMap()->setReal("z", 0.5);
    EXPECT_EQ(keysOf(*tree.asMap()), "a,b,z,");

    // A part kept outlives the tree it was read with.
    UT_JSONNode kept(*a.at(2));
    tree.clearValue();
    EXPECT_EQ(events(kept), "{ k\"x\" s\"y\" }");
    EXPECT_EQ(kept.asMap()->referenceCount(), 1);

    // Repeated keys in a map read: the first place, the last value, nothing lost or doubled.
    const UT_JSONNode dup = parse(R"({"k": [1], "l": 2, "k": {"m": 3}, "k": "last", "n": null})");
    EXPECT_EQ(events(dup), "{ k\"k\" s\"last\" k\"l\" i2 k\"n\" null }");
    EXPECT_EQ(dup.asMap()->at(2)->mapIndex(), 2);

    // Large arrays gather their values apart from the rest: edits and what is kept of them work
    // the same, at every depth.
    std::string large = "{\"outer\": [";
    for (int i = 0; i < 5000; ++i)
        large += (i ? "," : "") + (i % 1000 == 7 ? "[" + std::to_string(i) + ", {\"k\": [1, 2]}]" : std::to_string(i));
    large += "], \"after\": [";
    for (int i = 0; i < 3000; ++i)
        large += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
    large += "]}";
    UT_JSONNode big = parse(large);
    UT_JSONNodeArray& outer = *big.asMap()->getArray("outer");
    ASSERT_EQ(outer.size(), 5000);
    EXPECT_EQ(outer.at(4999)->toInt64(), 4999);
    ASSERT_NE(outer.arrayAt(3007), nullptr);
    EXPECT_EQ(outer.arrayAt(3007)->at(0)->toInt64(), 3007);
    EXPECT_EQ(outer.arrayAt(3007)->mapAt(1)->getArray("k")->size(), 2);
    EXPECT_EQ(big.asMap()->getArray("after")->at(2999)->stringText(), std::string("s2999"));
    UT_JSONNode keptArray(*outer.at(1007));
    outer.removeAt(0);
    outer.append(new UT_JSONNode(-1.0));
    EXPECT_EQ(outer.at(0)->toInt64(), 1);
    EXPECT_EQ(outer.at(4999)->toDouble(), -1.0);
    big.clearValue();
    EXPECT_EQ(events(keptArray), "[ i1007 { k\"k\" [ i1 i2 ] } ]");

    // A deep tree read from text is destroyed without recursion.
    const std::string deep = std::string(4000, '[') + "1" + std::string(4000, ']');
    UT_JSONNode nested = parse(deep);
    EXPECT_EQ(nested.asArray()->size(), 1);
}

TEST(UT_JSONNode, MapsOfOneShapeRead)
{
    // Maps whose keys repeat those of a map read before share the layout of its index; each
    // stays a map of its own, to look up, change and outlive the others.
    std::string text = "[";
    for (int i = 0; i < 50; ++i)
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i) +
                "\", \"inner\": {\"x\": " + std::to_string(i) + ", \"y\": [" + std::to_string(-i) + "]}},";
    text += R"({"name": "other order", "id": -1}, {"id": 1, "id": 2, "name": "twice"}, {"id": 3}, {}])";
    UT_JSONNode list = parse(text);
    UT_JSONNodeArray& maps = *list.asArray();
    ASSERT_EQ(maps.size(), 54);
    for (int i = 0; i < 50; ++i)
    {
        const UT_JSONNodeMap& map = *maps.mapAt(i);
        EXPECT_EQ(keysOf(map), "id,name,inner,");
        EXPECT_EQ(map.find("id")->toInt64(), i);
        EXPECT_EQ(map.find("id")->mapIndex(), 0);
        EXPECT_EQ(map.find("inner")->mapIndex(), 2);
        EXPECT_EQ(map.getMap("inner")->find("x")->toInt64(), i);
        EXPECT_EQ(map.getMap("inner")->getArray("y")->at(0)->toInt64(), -i);
        EXPECT_EQ(map.find("missing"), nullptr);
    }
    EXPECT_EQ(keysOf(*maps.mapAt(50)), "name,id,");
    EXPECT_EQ(maps.mapAt(50)->find("id")->toInt64(), -1);
    EXPECT_EQ(events(*maps.at(51)), "{ k\"id\" i2 k\"name\" s\"twice\" }");
    EXPECT_EQ(maps.mapAt(53)->size(), 0);

    // One of them changed: the others keep their entries.
    UT_JSONNodeMap& third = *maps.mapAt(3);
    for (int i = 0; i < 30; ++i)
        third.setInt(UT_StringHolder(("extra" + std::to_string(i)).c_str()), i);
    third.remove("name");
    third.renameKey("id", "key");
    EXPECT_EQ(third.size(), 32);
    EXPECT_EQ(third.find("key")->toInt64(), 3);
    EXPECT_EQ(third.find("extra29")->toInt64(), 29);
    EXPECT_EQ(maps.mapAt(4)->find("name")->stringText(), std::string("n4"));
    UT_JSONNode kept(*maps.at(7));
    list.clearValue();
    EXPECT_EQ(kept.asMap()->getMap("inner")->find("x")->toInt64(), 7);
    EXPECT_TRUE(kept.isEqual(parse(R"({"inner": {"y": [-7], "x": 7}, "name": "n7", "id": 7})")));
}

TEST(UT_JSONNode, RepeatedStringsKeepTheirCounts)
{
    // Strings of 0 to 40 bytes, each met again and again among many others: every value reads
    // back as written, and once the trees and the parser are gone a holder kept from them is
    // the only one left on its text, whichever thread let the others go.
    auto text = [](int i)
    {
        const int k = i % 300;
        std::string s = "v" + std::to_string(k);
        s.resize(static_cast<size_t>(k % 41), static_cast<char>('a' + k % 26));
        return s;
    };
    auto document = [&text]
    {
        std::string out = "[";
        for (int i = 0; i < 20000; ++i)
            out += (i ? ",\"" : "\"") + text(i) + "\"";
        return out + "]";
    };
    auto check = [&text](const UT_JSONNode& tree)
    {
        const UT_JSONNodeArray& list = *tree.asArray();
        ASSERT_EQ(list.size(), 20000);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(std::string(list.at(i)->stringText()), text(i)) << i;
    };
    const std::string data = document();
    UT_StringHolder kept[3];
    std::thread drop;
    {
        UT_JSONParser parser;
        auto tree = std::make_unique<UT_JSONNode>();
        UT_IStream in(data.data(), int64_t(data.size()), false);
        ASSERT_TRUE(tree->readFrom(parser, &in, false));
        check(*tree);
        for (int k = 0; k < 3; ++k)
            kept[k] = *tree->asArray()->at(std::array<int, 3>{7, 307, 19999}[k])->asStringHolder();
        // The parser lets its holders go while the tree goes on another thread.
        drop = std::thread([tree = std::move(tree)]() mutable { tree.reset(); });
    }
    drop.join();
    for (const UT_StringHolder& holder : kept)
    {
        ASSERT_NE(holder.rep(), nullptr);
        int32_t holders = 0;
        for (const UT_StringHolder& other : kept)
            holders += other.rep() == holder.rep();
        EXPECT_EQ(holder.rep()->refCount(), holders) << holder.c_str();
    }
}

TEST(UT_JSONNode, ContainersReadOutliveTheirDocument)
{
    // A read makes its containers side by side in chunks of its own. Subtrees kept from all over
    // a large document stay whole after it goes, while other documents are read and dropped on
    // other threads, and are let go on those threads at last: neighbours, which share chunks,
    // on different threads.
    auto document = [](int tag)
    {
        std::string text = "[";
        for (int i = 0; i < 4000; ++i)
            text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"tag\":" + std::to_string(tag) +
                    ",\"pair\":[" + std::to_string(-i) + ",{\"deep\":[\"s" + std::to_string(i) + "\"]}],\"none\":{}}";
        return text + "]";
    };
    auto expected = [](int i, int tag)
    {
        return "{ k\"id\" i" + std::to_string(i) + " k\"tag\" i" + std::to_string(tag) + " k\"pair\" [ i" +
               std::to_string(-i) + " { k\"deep\" [ s\"s" + std::to_string(i) + "\" ] } ] k\"none\" { } }";
    };
    const std::string first = document(0);
    std::vector<UT_JSONNode> kept;
    {
        UT_JSONNode list = parse(first);
        ASSERT_EQ(list.asArray()->size(), 4000);
        for (int i = 0; i < 4000; i += 7)
            kept.push_back(*list.asArray()->at(i));
        kept.push_back(*list.asArray()->mapAt(3999)->find("pair"));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        std::vector<UT_JSONNode> mine;
        for (size_t k = t; k < kept.size(); k += 4)
            mine.push_back(std::move(kept[k]));
        threads.emplace_back(
            [t, &document, &expected, mine = std::move(mine)]() mutable
            {
                for (int round = 0; round < 3; ++round)
                {
                    const std::string text = document(t + 1);
                    UT_JSONNode other = parse(text);
                    EXPECT_EQ(events(*other.asArray()->at(1234)), expected(1234, t + 1));
                    // A read that stops at an error leaves nothing behind either.
                    UT_JSONNode cut;
                    EXPECT_FALSE(cut.parseText(UT_StringHolder(text.c_str(), int64_t(text.size() / 2))));
                }
                for (size_t k = 0; k < mine.size(); ++k)
                {
                    const size_t index = t + 4 * k;
                    const int i = static_cast<int>(7 * index);
                    if (i < 4000)
                        EXPECT_EQ(events(mine[k]), expected(i, 0));
                    else
                        EXPECT_EQ(events(mine[k]), "[ i-3999 { k\"deep\" [ s\"s3999\" ] } ]");
                }
                mine.clear();
            });
    }
    for (std::thread& t : threads)
        t.join();
}

TEST(UT_JSONNode, SmallMapsOfOneShapeFindEveryKey)
{
    // Records of 1 to 10 keys, many of each: every key is found with its value and position, a
    // key that is not there is not, and a record takes new keys and loses old ones.
    for (int keys = 1; keys <= 10; ++keys)
    {
        std::string record = "{";
        for (int k = 0; k < keys; ++k)
            record += (k ? ",\"key" : "\"key") + std::to_string(k) + "\":" + std::to_string(k);
        record += "}";
        std::string text = "[";
        for (int i = 0; i < 100; ++i)
            text += (i ? "," : "") + record;
        UT_JSONNode list = parse(text + "]");
        UT_JSONNodeArray& maps = *list.asArray();
        for (int i = 0; i < 100; i += 33)
        {
            UT_JSONNodeMap& map = *maps.mapAt(i);
            for (int k = 0; k < keys; ++k)
            {
                const UT_JSONNode* node = map.find(("key" + std::to_string(k)).c_str());
                ASSERT_NE(node, nullptr) << keys << " keys, key" << k;
                EXPECT_EQ(node->toInt64(), k);
                EXPECT_EQ(node->mapIndex(), k);
            }
            EXPECT_EQ(map.find(("key" + std::to_string(keys)).c_str()), nullptr);
            EXPECT_EQ(map.find("other"), nullptr);
        }
        UT_JSONNodeMap& changed = *maps.mapAt(50);
        changed.setInt("added", 99);
        changed.remove("key0");
        EXPECT_EQ(changed.size(), keys);
        EXPECT_EQ(changed.find("added")->toInt64(), 99);
        EXPECT_EQ(changed.find("added")->mapIndex(), keys - 1);
        EXPECT_EQ(changed.find("key0"), nullptr);
        for (int k = 1; k < keys; ++k)
            EXPECT_EQ(changed.find(("key" + std::to_string(k)).c_str())->mapIndex(), k - 1);
        EXPECT_TRUE(maps.at(49)->isEqual(parse(record)));
    }
}

TEST(UT_JSONNode, WritingValues)
{
    // Keys go out in insertion order, and the text reads back to an equal tree.
    UT_JSONNode map;
    map.becomeEmptyMap();
    map.asMap()->setInt("z", 1);
    map.asMap()->setString("a", "text");
    map.asMap()->addArray("list")->append(new UT_JSONNode(2.5));
    const std::string text = textOf(map);
    ASSERT_NE(text.find("\"z\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"z\""), text.find("\"a\"")) << text;
    EXPECT_TRUE(parse(text).isEqual(map)) << text;

    // The reader over a node parses the node back.
    UT_JSONNode small = parse("{\"a\": 1}");
    UT_JSONReader reader(small);
    UT_JSONNode back;
    ASSERT_TRUE(back.readFrom(reader.parser(), nullptr, false));
    EXPECT_TRUE(back.isEqual(small));
    EXPECT_EQ(events(back), "{ k\"a\" i1 }");

    // Containers write themselves; one that no node holds stays alive after.
    UT_JSONNodeArray loose;
    loose.append(new UT_JSONNode(int64_t(4)));
    UT_TextBuffer out;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(out));
        EXPECT_TRUE(loose.writeTo(*writer));
    }
    EXPECT_EQ(events(parse(out.c_str())), "[ i4 ]");
    EXPECT_EQ(loose.referenceCount(), 0);
    EXPECT_EQ(loose.size(), 1);
    EXPECT_EQ(events(parse(textOf(*map.asMap()->find("list")))), "[ r0x4004000000000000 ]");

    // Files in text and binary read back equal; dump writes text to the standard output.
    TestFolder folder;
    const UT_JSONNode tree = parse(R"({"n": [1, -2, 3.25, true, null], "s": "caf\u00e9 \t x", "m": {"k": []}})");
    for (bool binary : {false, true})
    {
        const std::string path = folder.path(binary ? "tree.bjson" : "tree.json");
        ASSERT_TRUE(tree.saveFile(path.c_str(), binary, 0));
        UT_JSONNode loaded;
        ASSERT_TRUE(loaded.loadFile(path.c_str()));
        EXPECT_TRUE(loaded.isEqual(tree)) << binary;
    }
    EXPECT_FALSE(tree.saveFile(folder.path("missing/x.json").c_str(), false, 0));
    testing::internal::CaptureStdout();
    tree.dump();
    const std::string dumped = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(parse(dumped).isEqual(tree)) << dumped;
}

TEST(UT_JSONNode, CallersContainersWrittenOnTwoThreads)
{
    // Writing reads the container: a map and an array that no node holds (count 0), written
    // from two threads at once, come out the same every time, keep their count and live on.
    UT_JSONNodeMap map;
    map.setInt("a", 1);
    map.setString("b", "two");
    UT_JSONNodeArray array;
    array.append(new UT_JSONNode(int64_t(3)));
    array.appendNewMap()->setBool("c", true);

    struct Case
    {
        const char* name;
        std::function<bool(UT_JSONWriter&)> write;
        std::function<int32_t()> count;
        std::function<int64_t()> size;
    };
    const Case cases[] = {
        {"map", [&](UT_JSONWriter& w) { return map.writeTo(w); }, [&] { return map.referenceCount(); },
         [&] { return map.size(); }},
        {"array", [&](UT_JSONWriter& w) { return array.writeTo(w); }, [&] { return array.referenceCount(); },
         [&] { return array.size(); }},
    };
    constexpr int theWrites = 100000;
    for (const Case& c : cases)
    {
        UT_TextBuffer expected;
        {
            std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(expected));
            ASSERT_TRUE(c.write(*writer)) << c.name;
        }
        std::atomic<int> differing{0};
        auto writeAll = [&]
        {
            UT_TextBuffer text;
            for (int i = 0; i < theWrites; ++i)
            {
                text.clear();
                bool written;
                {
                    std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(text));
                    written = c.write(*writer);
                }
                if (!written || std::strcmp(text.c_str(), expected.c_str()) != 0)
                    ++differing;
            }
        };
        std::thread other(writeAll);
        writeAll();
        other.join();
        EXPECT_EQ(differing.load(), 0) << c.name;
        EXPECT_EQ(c.count(), 0) << c.name;
        EXPECT_EQ(c.size(), 2) << c.name;
    }
    EXPECT_EQ(map.find("b")->stringText(), std::string("two"));
    EXPECT_TRUE(array.mapAt(1)->find("c")->toBool());
}

TEST(UT_JSONNode, SavesThatLoseBytesFail)
{
    // /dev/full takes no byte, as a full disk: whether the bytes fail at a write (a large
    // document), at the end of the compression (the container's blocks and index, the gzip
    // trailer) or at the close (a small file lies in the file's buffer until then), the save
    // answers false. The same saves to a file answer true and read back.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not there to write to";
    auto document = [](int records)
    {
        UT_JSONNode root;
        root.becomeEmptyMap();
        UT_JSONNodeArray* list = root.asMap()->addArray("records");
        for (int i = 0; i < records; ++i)
        {
            UT_JSONNodeMap* record = list->appendNewMap();
            record->setInt("index", i);
            // Texts of their own, so that binary JSON does not write them once for all.
            const std::string name = "a string of some length " + std::to_string(i);
            record->setString("name", UT_StringHolder(name.c_str()));
        }
        return root;
    };
    struct Size
    {
        const char* name;
        int records;
    };
    // Small: within the file's buffer. Large: past it, within one container block (about 500
    // KB of text, 360 KB binary). Several blocks: past the first container blocks in every form
    // (4 MB of text, 2.8 MB binary).
    const Size sizes[] = {{"small", 1}, {"large", 8000}, {"several blocks", 60000}};
    TestFolder folder;
    for (const Size& size : sizes)
    {
        const UT_JSONNode tree = document(size.records);
        for (bool binary : {false, true})
            for (int compression : {0, 1, 2})
            {
                const std::string what = std::string(size.name) + (binary ? " binary" : " text") +
                                         ", compression " + std::to_string(compression);
                EXPECT_FALSE(tree.saveFile("/dev/full", binary, compression)) << what;

                const std::string path = folder.path("saved");
                ASSERT_TRUE(tree.saveFile(path.c_str(), binary, compression)) << what;
                // The gzip stream reads the header of its file when it is made.
                UT_IFStream file(path.c_str());
                std::unique_ptr<UT_IGZStream> gzip;
                UT_BlockContainerReader container;
                UT_IStream* in = &file;
                if (compression == 1)
                    in = (gzip = std::make_unique<UT_IGZStream>(file)).get();
                else if (compression == 2)
                    in = container.open(file);
                ASSERT_NE(in, nullptr) << what;
                UT_JSONParser parser;
                UT_JSONNode back;
                ASSERT_TRUE(back.readFrom(parser, in, false)) << what;
                EXPECT_TRUE(back.isEqual(tree)) << what;
            }
    }
}

TEST(UT_JSONNode, LoadingFiles)
{
    TestFolder folder;
    folder.writeFile("doc.json", "// settings\n{\"threads\": 4, \"paths\": [\"/a\", \"/b\"]}\n");
    const std::string path = folder.path("doc.json");
    UT_JSONNode node;
    ASSERT_TRUE(node.loadFile(path.c_str(), true));
    EXPECT_EQ(node.asMap()->getInt64Or("threads", 0), 4);
    EXPECT_EQ(node.asMap()->find("threads")->line(), 1);

    UT_JSONNode untouched(int64_t(9));
    EXPECT_FALSE(untouched.loadFile(folder.path("missing.json").c_str()));
    EXPECT_EQ(untouched.toInt64(), 9);
    EXPECT_FALSE(untouched.loadFile(nullptr));
}

TEST(UT_JSONNode, AgreesWithPythonOnTheCorpus)
{
    // Every corpus document as text and as binary JSON in both byte orders gives the tree that
    // python's json builds; the three trees are equal and hash alike.
    if (!oracle::pythonHas({"json", "struct"}))
        GTEST_SKIP() << "python3 is not installed";
    const std::string dir = QUILLON_TEST_SOURCE_DIR;
    const oracle::Result r =
        oracle::run({oracle::python(), dir + "/json_corpus_oracle.py", dir + "/json_corpus", "100"});
    ASSERT_TRUE(r.exited(0));
    std::map<char, std::string> doc;
    int documents = 0;
    size_t start = 0;
    while (start < r.output.size())
    {
        const size_t end = r.output.find('\n', start);
        const std::string line = r.output.substr(start, end - start);
        start = end == std::string::npos ? r.output.size() : end + 1;
        ASSERT_GE(line.size(), 2u);
        if (line[0] != 'E')
        {
            doc[line[0]] = fromHex(line.substr(2));
            continue;
        }
        ++documents;
        UT_JSONNode trees[3];
        int form = 0;
        for (char f : {'T', 'B', 'S'})
        {
            UT_JSONNode& tree = trees[form++];
            ASSERT_TRUE(tree.parseText(UT_StringHolder(doc[f].data(), int64_t(doc[f].size()))))
                << "document " << documents << " form " << f;
            EXPECT_EQ(events(tree), doc['V']) << "document " << documents << " form " << f;
        }
        EXPECT_TRUE(trees[0].isEqual(trees[1]) && trees[0].isEqual(trees[2])) << documents;
        EXPECT_EQ(trees[0].hash(), trees[1].hash()) << documents;
        // Written out as text by the writer, the tree reads back to the same values: reals
        // with integral values are written as integers and infinities as "inf", which reads as
        // the largest double, as the writer's number forms have it.
        const std::string written = textOf(trees[0]);
        EXPECT_EQ(events(parse(written), true), events(trees[0], true)) << "document " << documents;
    }
    EXPECT_EQ(documents, 108);
}

// Child program for JSON trees short of memory: reads a document of 40 records (as text, as
// binary JSON, and from a stream with positions) with each allocation failing in turn, and
// frees finished trees while every allocation fails. Prints what went wrong (nothing when all
// is well) and exits 0 when nothing did, 77 where allocations cannot be made to fail.
#include "../../support/FailingAllocation.h"
#include "../../support/JSONForms.h"

#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
/// 40 records of every kind of value: strings (some repeated), integers, reals, flags, nulls,
/// nested maps and arrays, an empty map and an empty array.
std::string records()
{
    std::string text = "[\n";
    for (int i = 0; i < 40; ++i)
    {
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"record " + std::to_string(i) +
                "\", \"level\": \"" + (i % 3 ? "info" : "warning") +
                "\", \"ratio\": " + std::to_string(i) +
                ".25, \"ok\": " + (i % 2 ? "true" : "false") +
                ", \"none\": null, \"tags\": [\"a\", \"b" + std::to_string(i % 5) +
                "\"], \"ctx\": {\"queue\": " + std::to_string(i * 7) +
                ", \"path\": [1, [2, {\"deep\": \"x\"}]], \"empty\": {}, \"list\": []}}";
        text += i < 39 ? ",\n" : "\n";
    }
    return text + "]\n";
}

/// What writes the node to a writer.
auto writing(const UT_JSONNode& node)
{
    return [&node](UT_JSONWriter& w) { node.writeTo(w); };
}

/// Frees the tree while every allocation fails; says so when freeing allocated.
void freeWithoutMemory(failingAllocation::Sweep& sweep, const char* name,
                       std::unique_ptr<UT_JSONNode> tree)
{
    sweep.during(name);
    failingAllocation::arm(failingAllocation::Mode::from, 1);
    tree.reset();
    const int64_t count = failingAllocation::disarm();
    if (count)
        sweep.problem(name, "freeing the tree allocated " + std::to_string(count) + " times");
}
} // namespace

int main()
{
    if (!failingAllocation::available())
        return failingAllocation::unavailable();
    failingAllocation::Sweep sweep;
    // A node destroyed before it was made meets a container at a wild address, and ends the
    // process, on every run.
    failingAllocation::fillFreshBlocks(UT_JSONNode::KIND_ARRAY);
    const std::string text = records();
    const UT_StringHolder textHolder(text.c_str(), static_cast<int64_t>(text.size()));
    UT_JSONNode whole;
    if (!whole.parseText(textHolder))
        sweep.problem("text document", "does not parse");
    const std::string binary = support::jsonBinary(writing(whole));
    const UT_StringHolder binaryHolder(binary.data(), static_cast<int64_t>(binary.size()));

    auto tree = std::make_unique<UT_JSONNode>();
    const auto fresh = [&] { tree = std::make_unique<UT_JSONNode>(); };
    const auto result = [&] { return support::jsonText(writing(*tree)); };
    sweep.run(
        "text document", [&] { return tree->parseText(textHolder); }, result, fresh);
    sweep.run(
        "binary document", [&] { return tree->parseText(binaryHolder); }, result, fresh);
    sweep.run(
        "stream with positions",
        [&]
        {
            UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
            UT_JSONParser parser;
            return tree->readFrom(parser, &in, true);
        },
        result, fresh);

    // Trees as the reader lays them out (containers carved from chunks, nodes in their
    // blocks), with nodes added one by one, with subtrees shared between two trees, and one
    // nested far deeper than the reader builds.
    auto read = std::make_unique<UT_JSONNode>();
    read->parseText(textHolder);
    read->asArray()->appendNewMap()->addArray("added")->appendNewArray();
    auto sharer = std::make_unique<UT_JSONNode>(*read->asArray()->at(3));
    freeWithoutMemory(sweep, "a tree read", std::move(read));
    freeWithoutMemory(sweep, "a subtree shared with a freed tree", std::move(sharer));
    auto deep = std::make_unique<UT_JSONNode>();
    deep->becomeEmptyArray();
    UT_JSONNodeArray* at = deep->asArray();
    for (int i = 0; i < 100000; ++i)
        at = i % 2 ? at->appendNewArray() : at->appendNewMap()->addArray("k");
    freeWithoutMemory(sweep, "a tree 150000 deep", std::move(deep));
    return sweep.exitCode();
}

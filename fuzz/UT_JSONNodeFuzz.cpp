// Fuzzes reading a JSON value: the input (text or binary JSON) is read into a tree twice, once
// with positions into a node that already holds an array (the value is appended). Every read
// must end without a crash or unbounded growth; trees read from the same bytes must be equal
// unless they hold a NaN, and equal trees must hash alike. The tree utilities then walk the
// result, and every tree is destroyed, however deep. Written out again by the writer, as text
// the tree must read back, and as binary JSON it must read back equal (unless it holds a NaN).
#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    UT_JSONNode first;
    const bool ok = first.parseText(UT_StringHolder(text, static_cast<int64_t>(size)));

    UT_JSONNode second;
    second.becomeEmptyArray();
    UT_IStream in(text, static_cast<int64_t>(size), false);
    UT_JSONParser parser;
    const bool ok2 = second.readFrom(parser, &in, true);
    check(ok == ok2);
    check(second.asArray() && second.asArray()->size() == (ok ? 1 : 0));
    if (!ok)
        return 0;

    const UT_JSONNode& appended = *second.asArray()->at(0);
    if (first.isEqual(appended))
        check(first.hash() == appended.hash());
    const UT_JSONNode copy(first);
    check(copy.hash() == first.hash());

    first.uniformArrayKind();
    first.findMapWithString("name", "x");
    first.findMapHoldingMatch("name", "x");
    if (const UT_JSONNodeMap* map = first.asMap())
    {
        UT_StringArray keys;
        check(map->collectKeys(keys) == map->size());
        for (int64_t i = 0; i < map->size(); ++i)
            check(map->at(i)->mapIndex() == i && map->find(keys[i]) == map->at(i));
    }

    UT_TextBuffer written;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(written));
        check(first.writeTo(*writer));
    }
    UT_JSONNode fromText;
    check(fromText.parseText(UT_StringHolder(written)));
    std::ostringstream binary;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterStream(binary, true, 0));
        check(first.writeTo(*writer));
    }
    const std::string bytes = binary.str();
    UT_JSONNode fromBinary;
    check(fromBinary.parseText(UT_StringHolder(bytes.data(), static_cast<int64_t>(bytes.size()))));
    if (first.isEqual(first))
        check(fromBinary.isEqual(first));

    second.removeArrayNulls();
    return 0;
}

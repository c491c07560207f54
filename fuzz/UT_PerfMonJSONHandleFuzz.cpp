// Fuzzes the profile file reader with arbitrary bytes, then uses what it loaded: the profile is
// finished, written back as a profile file and a table, and every node is looked up by path.
//
// A load that succeeds must give a profile whose nodes are all reachable through findStats;
// a load that fails must leave a message behind.
#include <UT/UT_IStream.h>
#include <UT/UT_PerfMonJSONHandle.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_StringArray.h>

#include <cstdint>
#include <cstdlib>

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
    UT_PerfMonRecordOptions off(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    UT_PerfMonProfile profile(1, nullptr, &off);
    UT_StringArray errors;
    bool ok;
    {
        UT_PerfMonJSONHandle reader("fuzz.json", &profile);
        UT_IStream stream(data, int64_t(size), false);
        ok = reader.loadFromStream(stream, errors);
    }
    if (!ok)
    {
        check(errors.size() > 0);
        return 0;
    }
    UT_PerfMonStats* root = profile.totalStats();
    check(root != nullptr);
    UT_Array<const UT_PerfMonStats*> stack;
    stack.append(root);
    while (stack.size() > 0)
    {
        const UT_PerfMonStats* node = stack.last();
        stack.removeAt(stack.size() - 1);
        if (node != root)
            check(profile.findStats(node->path(), node->objectType()) != nullptr);
        for (const UT_StringHolder& name : node->statNames())
            (void)node->statValue(name);
        for (const UT_PerfMonStats* child : node->children())
            stack.append(child);
    }
    check(profile.saveJSON("/dev/null"));
    check(profile.exportTable("/dev/null"));
    return 0;
}

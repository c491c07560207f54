// Child program for universal log entries short of memory: loads entries of every field from
// their JSON form with each allocation failing in turn. Prints what went wrong (nothing when
// all is well) and exits 0 when nothing did, 77 where allocations cannot be made to fail.
#include "../../support/FailingAllocation.h"
#include "../../support/JSONForms.h"

#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniversalLog.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

std::string savedText(const UT_Array<UT_UniversalLogEntry>& entries)
{
    return support::jsonText([&](UT_JSONWriter& w) { UT_UniversalLogEntry::saveJSON(w, entries); });
}

/// Twelve entries: plain messages, located ones, ones with external information.
UT_Array<UT_UniversalLogEntry> someEntries()
{
    UT_Array<UT_UniversalLogEntry> entries;
    for (int i = 0; i < 12; ++i)
    {
        UT_UniversalLogEntry entry;
        entry.message = ("message " + std::to_string(i)).c_str();
        entry.sourcename = i % 2 ? "Generic Logging" : "Errors";
        entry.time = 1767225600.25 + i;
        entry.threadid = i;
        entry.errorseverity = i % 5;
        if (i % 3 == 0)
        {
            entry.location.slsource = "file.c";
            entry.location.slline = 10 * i;
        }
        if (i % 4 == 1)
        {
            entry.extinfo = UT_UniversalLogExtInfoRef::create();
            entry.extinfo->extidentifier = "job";
            entry.extinfo->exthostname = "host";
            entry.extinfo->extpid = 100 + i;
        }
        entries.append(entry);
    }
    return entries;
}
} // namespace

int main()
{
    if (!failingAllocation::available())
        return failingAllocation::unavailable();
    failingAllocation::Sweep sweep;
    // A JSON node destroyed before it was made meets a container at a wild address, and ends
    // the process, on every run.
    failingAllocation::fillFreshBlocks(UT_JSONNode::KIND_ARRAY);
    const std::string text = savedText(someEntries());
    auto entries = std::make_unique<UT_Array<UT_UniversalLogEntry>>();
    sweep.run(
        "log entries",
        [&]
        {
            UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
            UT_JSONParser parser;
            parser.setStream(&in);
            return UT_UniversalLogEntry::loadJSON(parser, *entries);
        },
        [&] { return savedText(*entries); },
        [&] { entries = std::make_unique<UT_Array<UT_UniversalLogEntry>>(); });
    return sweep.exitCode();
}

// Child program for dictionaries short of memory: loads a dictionary of every entry type from
// its JSON form, text and binary, with each allocation failing in turn. Prints what went wrong
// (nothing when all is well) and exits 0 when nothing did, 77 where allocations cannot be made
// to fail.
#include "../../support/FailingAllocation.h"
#include "../../support/JSONForms.h"
#include "../EveryEntryType.h"

#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <cstdio>
#include <memory>
#include <string>

int main()
{
    if (!failingAllocation::available())
        return failingAllocation::unavailable();
    failingAllocation::Sweep sweep;
    // A JSON node destroyed before it was made meets a container at a wild address, and ends
    // the process, on every run.
    failingAllocation::fillFreshBlocks(UT_JSONNode::KIND_ARRAY);
    const UT_Options source = everyEntryType();
    const auto save = [](const UT_Options& opts) { return [&opts](UT_JSONWriter& w) { opts.saveJSON(w); }; };
    const std::string forms[] = {support::jsonText(save(source)), support::jsonBinary(save(source))};
    const char* names[] = {"dictionary from text", "dictionary from binary JSON"};
    auto options = std::make_unique<UT_Options>();
    for (int i = 0; i < 2; ++i)
        sweep.run(
            names[i],
            [&]
            {
                UT_JSONReader reader(forms[i].data(), static_cast<int64_t>(forms[i].size()));
                return options->loadJSON(reader.parser(), true);
            },
            [&] { return support::jsonText(save(*options)); }, [&] { options = std::make_unique<UT_Options>(); });
    return sweep.exitCode();
}

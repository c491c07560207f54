// Fuzzes the typed JSON reader of option dictionaries. The first byte picks the form the
// dictionary is written back in (binary or text JSON); the rest is the document, text or binary
// JSON. A document that loads must write back, behind the JSON mark of the binary form, to
// bytes that load again to as many entries and write the same bytes once more.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_Options.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string saved(const UT_Options& opts, bool binary)
{
    std::ostringstream os;
    check(opts.saveJSONBlock("fuzz", os, binary));
    return os.str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool binary = data[0] & 1;
    UT_JSONReader reader(data + 1, int64_t(size - 1));
    UT_Options opts;
    if (!opts.loadJSON(reader.parser(), true))
        return 0;

    // Reals read as integers, quaternions through float and non-finite reals in text have all
    // been settled by the first round, so the second is exact.
    const std::string first = saved(opts, binary);
    UT_IStream again(first.data(), int64_t(first.size()), true);
    UT_Options back;
    check(back.loadBinary("fuzz", again));
    check(back.entryCount() == opts.entryCount());
    check(saved(back, binary) == first);
    return 0;
}

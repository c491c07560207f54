// Fuzzes the option dictionary's binary reader. The first byte picks the mode (binary or text);
// the rest is the stream. A read that succeeds must write back (in binary records, or as the
// JSON variant when it read one) to a stream that reads back to as many entries, and writing
// that again must give the same bytes.
#include <UT/UT_IStream.h>
#include <UT/UT_Options.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <iostream>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string saved(const UT_Options& opts, bool json)
{
    std::ostringstream os;
    check(json ? opts.saveJSONBlock("fuzz", os, true) : opts.saveBinarySorted("fuzz", os));
    return os.str();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader reports every refusal on stderr; keep the fuzzer's output readable.
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool binary = data[0] & 1;
    UT_IStream is(data + 1, int64_t(size - 1), binary);
    UT_Options opts;
    if (!opts.loadBinary("fuzz", is))
        return 0;

    // A negative count announces the JSON variant, whose dictionaries the binary records
    // cannot carry: it goes back out as the JSON variant.
    int32_t count = 0;
    UT_IStream head(data + 1, int64_t(size - 1), binary);
    const bool json = head.read(&count, 1) == 1 && count < 0;

    // Every value read has already been through the stored widths, so a second round is exact.
    const std::string first = saved(opts, json);
    UT_IStream again(first.data(), int64_t(first.size()), true);
    UT_Options back;
    check(back.loadBinary("fuzz", again));
    check(back.entryCount() == opts.entryCount());
    check(saved(back, json) == first);
    return 0;
}

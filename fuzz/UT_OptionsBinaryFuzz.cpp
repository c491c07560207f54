// Fuzzes the option dictionary's binary reader. The first byte picks the mode (binary or text);
// the rest is the stream. A binary read that succeeds must write back to a stream that reads
// back to an equal dictionary, and writing that again must give the same bytes.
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

std::string saved(const UT_Options& opts)
{
    std::ostringstream os;
    check(opts.saveBinarySorted("fuzz", os));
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

    // Every value read has already been through the stored widths, so a second round is exact.
    const std::string first = saved(opts);
    UT_IStream again(first.data(), int64_t(first.size()), true);
    UT_Options back;
    check(back.loadBinary("fuzz", again));
    check(back.entryCount() == opts.entryCount());
    check(saved(back) == first);
    return 0;
}

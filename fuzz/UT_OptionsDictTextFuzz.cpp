// Fuzzes the dictionary text reader, which reads the path map from the environment at start-up.
//
// The input is the text. Whatever it holds, the reader must answer without deep recursion and
// leave the dictionary untouched when it refuses. When it accepts, the writer's text of the
// result must read back to a dictionary of as many entries: the reader makes no entry the writer
// cannot express (no raw strings, no nested dictionaries, no name holding both quotes). The
// text's own losses (a float written as a plain integer reads back as an int, -0 as 0) are
// taken in the first round: from the second on, the text stays as it is.
#include <UT/UT_Options.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string written(const UT_Options& opts, bool sorted)
{
    UT_TextBuffer out;
    check(opts.appendDictText(out, sorted));
    return std::string(out.c_str(), size_t(out.length()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UT_Options opts;
    opts.setInt64("before", 1);
    if (!opts.loadFromDictString(text.c_str()))
    {
        check(opts.entryCount() == 1);
        return 0;
    }
    const std::string first = written(opts, true);
    UT_Options again;
    check(again.loadFromDictString(first.c_str()));
    check(again.entryCount() == opts.entryCount());
    const std::string second = written(again, true);
    UT_Options third;
    check(third.loadFromDictString(second.c_str()));
    check(written(third, true) == second);
    // Slot order writes the same pairs.
    check(written(opts, false).size() == first.size());
    return 0;
}

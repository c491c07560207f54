// Fuzzes loading universal-log entries from JSON (text or binary): any input ends without a
// crash and adds entries only when it read a value; what was loaded saves again, and when that
// text reads back it gives as many entries with the same numbers.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniversalLog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    UT_IStream in(data, static_cast<int64_t>(size), false);
    UT_JSONParser parser;
    parser.setStream(&in);
    UT_Array<UT_UniversalLogEntry> entries;
    if (!UT_UniversalLogEntry::loadJSON(parser, entries))
    {
        check(entries.size() == 0);
        return 0;
    }

    UT_TextBuffer text;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(text));
        check(UT_UniversalLogEntry::saveJSON(*writer, entries));
    }
    UT_IStream again(text.c_str(), text.length(), false);
    UT_JSONParser reparser;
    reparser.setStream(&again);
    UT_Array<UT_UniversalLogEntry> reloaded;
    // Texts go out with only seven escapes, so a text with other control bytes may not read
    // back; the numbers must whenever it does.
    if (!UT_UniversalLogEntry::loadJSON(reparser, reloaded))
        return 0;
    check(reloaded.size() == entries.size());
    for (int64_t i = 0; i < entries.size(); ++i)
    {
        check(reloaded[i].errorseverity == entries[i].errorseverity);
        check(reloaded[i].threadid == entries[i].threadid);
        check(reloaded[i].location.slline == entries[i].location.slline);
        check(reloaded[i].verbosity == entries[i].verbosity);
        check(bool(reloaded[i].extinfo) == bool(entries[i].extinfo));
    }
    return 0;
}

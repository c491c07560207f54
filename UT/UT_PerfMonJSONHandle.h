/// UT_PerfMonJSONHandle: reads a profile file back into a profile.
///
/// The handle runs every token of the JSON parser through a state machine that checks it
/// against the profile file's layout ("name", "stat_definitions", then "stats", the root node
/// with its children nested) and stops at the first violation with a message that says what
/// was expected. The tree and the definitions are built aside and handed to the profile only
/// when the profile map closes, so a failed load leaves the profile with at most its title.
///
///     UT_PerfMonProfile profile(7, nullptr, &allOff);
///     UT_PerfMonJSONHandle reader("run1.json", &profile);
///     UT_StringArray errors;
///     if (!reader.load(errors))
///         ...   // errors holds the messages of this load
///
/// A handle serves one load on the calling thread; the profile is not yet known to anybody
/// else, so no lock is taken.
#pragma once

#include "UT_JSONHandle.h"
#include "UT_MutableString.h"

#include <cstdint>
#include <memory>

class UT_IStream;
class UT_PerfMonProfile;
class UT_StringArray;
struct ut_PerfMonJSONLoadState;

/// One token handed from a parser event to the state machine.
struct ut_PerfMonJSONToken
{
    enum Kind : int32_t
    {
        MAP_BEGIN = 0,
        MAP_END = 1,
        ARRAY_BEGIN = 2,
        ARRAY_END = 3,
        KEY = 4,
        STRING = 5,
        INTEGER = 6,
        REAL = 7,
    };
    int32_t kind = MAP_BEGIN;
    /// The bracket, the trimmed key or string, the integer in decimal or the real with "%.2f";
    /// a number's text is made when it is first read (null until then).
    UT_MutableString text;
    int64_t intValue = 0;
    double realValue = 0.0;
};

class UT_PerfMonJSONHandle : public UT_JSONHandle
{
public:
    UT_PerfMonJSONHandle(const char* path, UT_PerfMonProfile* profile);
    ~UT_PerfMonJSONHandle() override;

    /// Reads the file into the profile; errors then holds the texts of this load.
    bool load(UT_StringArray& errors);
    /// The same from an open stream (load opens the file and reads through this).
    bool loadFromStream(UT_IStream& stream, UT_StringArray& errors);

    /// Runs one token through the state machine; false (with a message reported to the parser)
    /// stops the parse.
    bool handleToken(UT_JSONParser& parser, ut_PerfMonJSONToken& token);

    bool onNull(UT_JSONParser& parser) override;
    bool onBool(UT_JSONParser& parser, bool value) override;
    bool onInt(UT_JSONParser& parser, int64_t value) override;
    bool onReal(UT_JSONParser& parser, double value) override;
    bool onString(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onKey(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onMapBegin(UT_JSONParser& parser) override;
    bool onMapEnd(UT_JSONParser& parser) override;
    bool onArrayBegin(UT_JSONParser& parser) override;
    bool onArrayEnd(UT_JSONParser& parser) override;

private:
    bool bracket(UT_JSONParser& parser, int32_t kind, const char* text);
    bool text(UT_JSONParser& parser, int32_t kind, const char* text, int64_t length);

    UT_MutableString myPath;
    std::unique_ptr<ut_PerfMonJSONLoadState> myState;
};

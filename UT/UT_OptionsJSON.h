/// ut_OptionsJSON: the parser handle that reads the typed JSON form of an option dictionary
/// into a UT_Options, one entry per key of the outer map.
///
///     UT_JSONParser parser;
///     ut_OptionsJSON handle(options);
///     parser.parseValue(&handle, &stream);     // what UT_Options::loadJSON does
///
/// The outer map opens and closes through the events; each key's value is read whole into a
/// value tree and turned into an entry by UT_OptionEntry::createFromTypedJSON. A value that is
/// no typed map is left out with a non-fatal message ("UT_Options needs a map for its value",
/// "UT_Options missing map for its value", or the reason the typed read gives); anything at the
/// outer level other than one map is a fatal "Error parsing UT_Options: unexpected <...> JSON
/// object".
#pragma once

#include "UT_JSONHandle.h"

#include <cstdint>

class UT_Options;

class ut_OptionsJSON : public UT_JSONHandleError
{
public:
    /// Fills target, which must outlive the handle; every unexpected event is fatal.
    explicit ut_OptionsJSON(UT_Options& target) : UT_JSONHandleError(true), myTarget(&target) {}
    ~ut_OptionsJSON() override;

    bool onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key) override;
    bool onMapBegin(UT_JSONParser& parser) override;
    bool onMapEnd(UT_JSONParser& parser) override;
    const char* describeObject(UT_JSONParser& parser) override;

    /// 0 before the outer map, 1 inside it, 2 after it.
    int32_t state() const { return myState; }

private:
    UT_Options* myTarget;
    int32_t myState = 0;
};

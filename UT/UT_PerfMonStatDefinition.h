/// UT_PerfMonStatDefinition: what one named statistic of a profile is: its category, which of
/// the eight statistic kinds (UT_PerfMonStatName) it is, and whether it belongs to a
/// comparison of two profiles.
///
///     UT_PerfMonStatDefinition d("Cook (Self)", UT_PERFMON_CATEGORY_COOK,
///                                UT_PERFMON_SELF_TIME, false);
///     d.baseName(buffer);                      // "Cook"
///
/// Definitions are owned by their profile, which registers them by name; statistics nodes only
/// point to them.
#pragma once

#include "UT_StringHolder.h"

#include <cstdint>

class UT_JSONWriter;
class UT_TextBuffer;

class UT_PerfMonStatDefinition
{
public:
    /// A null name, category 0, type -1, not a comparison statistic.
    UT_PerfMonStatDefinition() = default;
    /// A null or empty name gives a null name.
    UT_PerfMonStatDefinition(const char* name, int32_t category, int32_t type, bool isDiff);

    /// All four fields equal.
    bool operator==(const UT_PerfMonStatDefinition& other) const;
    bool operator!=(const UT_PerfMonStatDefinition& other) const { return !(*this == other); }

    const UT_StringHolder& name() const { return myName; }
    void setName(const char* name) { myName = UT_StringHolder(name); }
    int32_t category() const { return myCategory; }
    void setCategory(int32_t category) { myCategory = category; }
    int32_t type() const { return myType; }
    void setType(int32_t type) { myType = type; }
    bool isDiff() const { return myIsDiff; }
    void setIsDiff(bool isDiff) { myIsDiff = isDiff; }

    /// The name without the suffix of its type (" (Self)", " Count", " (Avg)", " (Min)",
    /// " (Max)"; cut by length, the ending is not compared); the whole name for the other types.
    void baseName(UT_TextBuffer& buffer) const;

    /// One map of the profile file: "name", "category", "type" and "is_diff".
    bool writeJSON(UT_JSONWriter& writer) const;

private:
    UT_StringHolder myName;
    int32_t myCategory = 0;
    int32_t myType = -1;
    bool myIsDiff = false;
};

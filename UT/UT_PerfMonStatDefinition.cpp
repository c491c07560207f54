/*
 * Compares, shortens and serialises the description of one statistic. baseName lets the type code
 * decide how much of the name to cut, and writeJSON turns the category and type codes into their
 * names. None of these changes the definition.
 */
#include "UT_PerfMonStatDefinition.h"

#include "UT_JSONWriter.h"
#include "UT_PerfMonStatNames.h"
#include "UT_PerfMonTypes.h"
#include "UT_TextBuffer.h"

UT_PerfMonStatDefinition::UT_PerfMonStatDefinition(const char* name, int32_t category,
                                                   int32_t type, bool isDiff)
    : myName(name), myCategory(category), myType(type), myIsDiff(isDiff)
{
}

bool UT_PerfMonStatDefinition::operator==(const UT_PerfMonStatDefinition& other) const
{
    return myName == other.myName && myCategory == other.myCategory && myType == other.myType &&
           myIsDiff == other.myIsDiff;
}

// The type picks the suffix, and only its length matters to the cut: "Cook Count" with the count
// type loses 6 characters and gives "Cook".
void UT_PerfMonStatDefinition::baseName(UT_TextBuffer& buffer) const
{
    const char* suffix = nullptr;
    switch (myType)
    {
    case UT_PERFMON_SELF_TIME: suffix = " (Self)"; break;
    case UT_PERFMON_EVENT_COUNT: suffix = " Count"; break;
    case UT_PERFMON_AVG_TIME: suffix = " (Avg)"; break;
    case UT_PERFMON_MIN_TIME: suffix = " (Min)"; break;
    case UT_PERFMON_MAX_TIME: suffix = " (Max)"; break;
    default: break;
    }
    if (suffix)
    {
        UTperfMonStripSuffix(myName.c_str(), suffix, buffer);
        return;
    }
    buffer.clear();
    buffer.append(myName.c_str(), myName.length());
}

bool UT_PerfMonStatDefinition::writeJSON(UT_JSONWriter& writer) const
{
    // Codes outside the vocabulary (a definition that was never given a type) are written as
    // empty texts instead of being looked up out of range.
    const bool knownCategory = myCategory >= 0 && myCategory <= UT_PERFMON_CATEGORY_RENDER;
    // The bounds name the last codes accepted, so a code added after them is written as an empty
    // text until the bound moves with it.
    const bool knownType = myType >= 0 && myType <= UT_PERFMON_SELF_MEMORY;
    // The chain stops at the first failed write, so false means that the map may be left
    // incomplete and unclosed.
    return writer.openMap() && writer.writeKey("name") && writer.writeString(myName.c_str()) &&
           writer.writeKey("category") &&
           writer.writeString(knownCategory ? UTperfMonCategoryName(myCategory) : "") &&
           writer.writeKey("type") &&
           writer.writeString(knownType ? UTperfMonStatNameText(myType) : "") &&
           writer.writeKey("is_diff") && writer.writeInt32(myIsDiff ? 1 : 0) &&
           writer.closeMap();
}

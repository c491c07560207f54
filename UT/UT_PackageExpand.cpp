#include "UT_PackageExpand.h"

#include "UT_MutableString.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_PtrVector.h"

#include <cstring>

namespace UT_Package
{

namespace
{

/// A variable's value, or null when it is unset or holds the empty text (which this system
/// never stores: it counts as unset everywhere).
const char* ut_variable(const char* name)
{
    const char* value = UTgetEnv(name);
    return value && *value ? value : nullptr;
}

/// The lookup that the reference expansion calls for every name.
const char* ut_packageLookup(const char* name, void* userData)
{
    LookupContext& context = *static_cast<LookupContext*>(userData);
    const char* value = lookupReference(name, context);
    if (!value && context.searchPathMode)
        return "&";
    return value;
}

UT_StringHolder ut_expand(const char* text, bool searchPathMode, int depth,
                          DefaultBudget* budget)
{
    if (!text || !*text)
        return UT_StringHolder();
    LookupContext context;
    context.searchPathMode = searchPathMode;
    context.depth = depth;
    context.budget = budget;
    UT_TextBuffer out;
    out.expandReferences(text, ut_packageLookup, &context, true, true);
    return UT_StringHolder(std::move(out));
}

} // namespace

UT_StringHolder expand(const char* text, bool searchPathMode)
{
    DefaultBudget budget;
    return ut_expand(text, searchPathMode, 0, &budget);
}

const char* lookupReference(const char* name, LookupContext& context)
{
    if (!name)
        return nullptr;

    // The pieces between the '-'s: fewer than two look the whole name up.
    UT_MutableString pieces(name, true);
    UT_PtrVector words;
    const int32_t count = pieces.splitInPlace(words, "-");
    if (count < 2)
        return ut_variable(name);
    if (const char* value = ut_variable(static_cast<const char*>(words(0))))
        return value;

    // The default: the other pieces joined with '-'.
    UT_TextBuffer& buffer = context.buffer;
    buffer.clear();
    for (int32_t i = 1; i < count; ++i)
    {
        if (i > 1)
            buffer.append('-');
        const char* word = static_cast<const char*>(words(i));
        buffer.append(word, static_cast<int64_t>(std::strlen(word)));
    }

    DefaultBudget localBudget;
    DefaultBudget& budget = context.budget ? *context.budget : localBudget;
    if (context.depth >= theMaxDefaultDepth || budget.expansions <= 0 ||
        budget.bytes < buffer.length())
        return buffer.c_str(); // taken as it stands
    --budget.expansions;
    budget.bytes -= buffer.length();
    const UT_StringHolder expanded =
        ut_expand(buffer.c_str(), context.searchPathMode, context.depth + 1, &budget);
    buffer.clear();
    buffer.append(expanded.c_str(), expanded.length());
    return buffer.c_str();
}

void expandAndNormalize(UT_MutableString& text, bool searchPathMode)
{
    const UT_StringHolder expanded = expand(text.c_str(), searchPathMode);
    const char* list = expanded.c_str();
    if (!std::strchr(list, ';'))
    {
        text.assign(list);
        UTnormalizePath(text);
        return;
    }

    UT_TextBuffer joined;
    UT_TextBuffer entry;
    UT_MutableString path;
    bool firstEntry = true;
    for (const char* cursor = list; entry.takeToken(cursor, ";"); firstEntry = false)
    {
        path.assign(entry.c_str());
        UTnormalizePath(path);
        if (!firstEntry)
            joined.append(';');
        joined.append(path.c_str(), path.length());
    }
    text.assign(joined.c_str());
}

void expandAndNormalizeHolder(UT_StringHolder& text, bool searchPathMode)
{
    UT_MutableString copy(text.c_str(), true);
    expandAndNormalize(copy, searchPathMode);
    text.adoptBuffer(copy);
}

UT_StringHolder expandedPath(const UT_StringHolder& text, bool searchPathMode)
{
    UT_StringHolder result = text;
    expandAndNormalizeHolder(result, searchPathMode);
    return result;
}

bool shellUsesCmd()
{
    const char* shell = UTgetEnv("SHELL");
    return shell && std::strstr(shell, "cmd.exe");
}

const char* listSeparator()
{
    return shellUsesCmd() ? ";" : ":";
}

UT_StringHolder shellReference(const char* name)
{
    UT_StringHolder reference;
    reference.setFormatted("%%{}%%", name);
    return reference;
}

} // namespace UT_Package

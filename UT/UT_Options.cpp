#include "UT_Options.h"

const UT_Options::Entry* UT_Options::find(const UT_StringHolder& name) const
{
    for (const Entry& entry : myEntries)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

UT_Options::Entry& UT_Options::findOrAdd(const UT_StringHolder& name)
{
    if (const Entry* found = find(name))
        return const_cast<Entry&>(*found);
    return myEntries.emplace_back(Entry{name, UT_OPTION_INVALID, 0, UT_StringHolder()});
}

UT_Options::UT_OptionType UT_Options::getOptionType(const UT_StringHolder& name) const
{
    const Entry* entry = find(name);
    return entry ? entry->type : UT_OPTION_INVALID;
}

UT_Options& UT_Options::setInt64(const UT_StringHolder& name, int64_t value)
{
    Entry& entry = findOrAdd(name);
    entry.type = UT_OPTION_INT;
    entry.integer = value;
    entry.text.clear();
    return *this;
}

UT_Options& UT_Options::setBool(const UT_StringHolder& name, bool value)
{
    Entry& entry = findOrAdd(name);
    entry.type = UT_OPTION_BOOL;
    entry.integer = value;
    entry.text.clear();
    return *this;
}

UT_Options& UT_Options::setString(const UT_StringHolder& name, const UT_StringHolder& value)
{
    Entry& entry = findOrAdd(name);
    entry.type = UT_OPTION_STRING;
    entry.integer = 0;
    entry.text = value;
    return *this;
}

bool UT_Options::fetchInt64(const UT_StringHolder& name, int64_t& value) const
{
    const Entry* entry = find(name);
    if (!entry || (entry->type != UT_OPTION_INT && entry->type != UT_OPTION_BOOL))
        return false;
    value = entry->integer;
    return true;
}

bool UT_Options::fetchInt(const UT_StringHolder& name, int32_t& value) const
{
    int64_t wide;
    if (!fetchInt64(name, wide))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return true;
}

bool UT_Options::fetchBool(const UT_StringHolder& name, bool& value) const
{
    const Entry* entry = find(name);
    if (!entry)
        return false;
    switch (entry->type)
    {
    case UT_OPTION_INT:
    case UT_OPTION_BOOL:
        value = entry->integer != 0;
        return true;
    case UT_OPTION_STRING:
        value = entry->text.length() > 0;
        return true;
    default:
        return false;
    }
}

bool UT_Options::fetchString(const UT_StringHolder& name, UT_StringHolder& value) const
{
    const Entry* entry = find(name);
    if (!entry || entry->type != UT_OPTION_STRING)
        return false;
    value = entry->text;
    return true;
}

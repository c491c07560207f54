#include "UT_Options.h"

#include "UT_VectorTypes.h"

UT_Options::UT_Options(const UT_Options& other)
{
    *this = other;
}

UT_Options::~UT_Options() = default;

UT_Options& UT_Options::operator=(const UT_Options& other)
{
    if (this == &other)
        return *this;
    clear();
    // The iteration passes names without an entry by: they are not copied.
    for (const auto& option : other)
    {
        UT_OptionEntryPtr copy;
        option.entry()->clone(copy);
        myTable[option.name()] = std::move(copy);
    }
    optionChanged(nullptr);
    return *this;
}

void UT_Options::clear()
{
    myTable.clear();
    myNamesWithoutEntry = 0;
}

int64_t UT_Options::getMemoryUsage(bool inclusive) const
{
    int64_t bytes = inclusive ? int64_t(sizeof(*this)) : 0;
    bytes += int64_t(myTable.capacity() * sizeof(Table::Slot));
    for (const auto& option : *this)
        bytes += option.entry()->getMemoryUsage(true);
    return bytes;
}

void UT_Options::optionChanged(const char*)
{
}

UT_Options& UT_Options::setEntry(const UT_StringHandle& name, UT_OptionEntryPtr entry)
{
    if (myNamesWithoutEntry == 0 && entry)
    {
        // No name lacks an entry before or after: the count stays.
        myTable[name] = std::move(entry);
    }
    else
    {
        const auto found = myTable.find(name);
        const bool hadNone = found != myTable.end() && !found->value();
        const bool hasNone = !entry;
        myTable[name] = std::move(entry);
        myNamesWithoutEntry += int64_t(hasNone) - int64_t(hadNone);
    }
    // The old entry went before the hook runs, so that it sees only the new value.
    if (myNotify)
        optionChanged(name.c_str());
    return *this;
}

void UT_Options::removeEntry(const UT_StringHandle& name)
{
    const auto found = myTable.find(name);
    if (found == myTable.end())
        return;
    myNamesWithoutEntry -= !found->value();
    myTable.erase(found);
    if (myNotify)
        optionChanged(name.c_str());
}

UT_Options& UT_Options::setInt64(const UT_StringHandle& name, int64_t value)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionEntryImpl<int64_t, UT_OPTION_INT>(value)));
}

UT_Options& UT_Options::setBool(const UT_StringHandle& name, bool value)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionEntryImpl<bool, UT_OPTION_BOOL>(value)));
}

UT_Options& UT_Options::setString(const UT_StringHandle& name, const UT_StringHolder& value)
{
    return setEntry(name, UT_OptionEntryPtr(new UT_OptionString(value)));
}

bool UT_Options::fetchInt64(const UT_StringHandle& name, int64_t& value) const
{
    const UT_OptionEntry* entry = getEntry(name);
    return entry && entry->fetchInt64(value);
}

bool UT_Options::fetchInt(const UT_StringHandle& name, int32_t& value) const
{
    int64_t wide;
    if (!fetchInt64(name, wide))
        return false;
    value = int32_t(uint32_t(uint64_t(wide)));
    return true;
}

bool UT_Options::fetchBool(const UT_StringHandle& name, bool& value) const
{
    const UT_OptionEntry* entry = getEntry(name);
    return entry && entry->fetchBool(value);
}

bool UT_Options::fetchString(const UT_StringHandle& name, UT_StringHolder& value) const
{
    // Unlike the entry's own import, a string array's first element does not count here.
    const UT_OptionEntry* entry = getEntry(name);
    if (!entry)
        return false;
    const UT_OptionType type = entry->getType();
    if (type != UT_OPTION_STRING && type != UT_OPTION_STRINGRAW)
        return false;
    value = entry->getString();
    return true;
}

uint32_t UT_Options::hash() const
{
    using UT_ElementHash::mix32;
    uint32_t x = mix32(uint32_t(entryCount()));
    // The key's cached hash is the string hash of its whole text.
    for (const auto& option : *this)
        x ^= mix32(option.name().hash() ^ option.entry()->hash());
    return x;
}

bool UT_Options::isEqual(const UT_Options& other, double tolerance) const
{
    if (entryCount() != other.entryCount())
        return false;
    for (const auto& option : *this)
    {
        const UT_OptionEntry* theirs = other.getEntry(option.name());
        if (!theirs || !option.entry()->isEqual(*theirs, tolerance))
            return false;
    }
    return true;
}

ut_OptionsSortedIterator::ut_OptionsSortedIterator(UT_Options::iterator begin)
{
    for (int32_t i = 0; !begin.atEnd(); ++begin, ++i)
    {
        myNames.append(begin.name());
        myEntries.append(begin.entry());
        myOrder.append(i);
    }
    myOrder.sort([this](const int32_t* a, const int32_t* b)
                 { return myNames[*a].compare(myNames[*b]); });
}

/// UT_Options: the typed option dictionary, a map from names to typed values in which
/// components keep named settings and hand them to each other.
///
///     UT_Options opts;
///     opts.setInt64("stream_buffer_size", 1 << 20).setBool("ascii", false);
///     int64_t size;
///     if (opts.fetchInt64("stream_buffer_size", size)) ...
///
/// A store under a name that is already present replaces its entry, whatever its type. A fetch
/// answers false, and leaves the output as it was, when the name is missing or its entry
/// cannot be converted to the type asked for.
///
/// This form holds the integer, bool and string entries and the conversions between them that
/// the stream layer reads its settings with; the other entry types, their text, binary and JSON
/// forms and change notification come with the rest of the dictionary.
#pragma once

#include "UT_StringHolder.h"

#include <cstdint>
#include <vector>

class UT_Options
{
public:
    /// Entry types, by their codes.
    enum UT_OptionType : int32_t
    {
        UT_OPTION_INVALID = -1,
        UT_OPTION_INT = 0,
        UT_OPTION_BOOL = 1,
        UT_OPTION_STRING = 3,
    };

    UT_Options() = default;
    UT_Options(const UT_Options&) = default;
    UT_Options& operator=(const UT_Options&) = default;
    virtual ~UT_Options() = default;

    /// The number of entries.
    int64_t getNumOptions() const { return static_cast<int64_t>(myEntries.size()); }
    /// True when the name has an entry.
    bool hasEntry(const UT_StringHolder& name) const { return find(name) != nullptr; }
    /// The type of the name's entry, UT_OPTION_INVALID when there is none.
    UT_OptionType getOptionType(const UT_StringHolder& name) const;

    /// Stores a 64-bit integer entry under the name; returns this dictionary.
    UT_Options& setInt64(const UT_StringHolder& name, int64_t value);
    /// Stores a bool entry under the name; returns this dictionary.
    UT_Options& setBool(const UT_StringHolder& name, bool value);
    /// Stores a string entry (sharing the holder's text) under the name; returns this
    /// dictionary.
    UT_Options& setString(const UT_StringHolder& name, const UT_StringHolder& value);

    /// Integer entries as they are, bool entries as 1 or 0.
    bool fetchInt64(const UT_StringHolder& name, int64_t& value) const;
    /// As fetchInt64, then the low 32 bits.
    bool fetchInt(const UT_StringHolder& name, int32_t& value) const;
    /// Integer entries give value != 0, bool entries their value, string entries true when
    /// their text is not empty.
    bool fetchBool(const UT_StringHolder& name, bool& value) const;
    /// String entries only; value shares the text.
    bool fetchString(const UT_StringHolder& name, UT_StringHolder& value) const;

private:
    struct Entry
    {
        UT_StringHolder name;
        UT_OptionType type;
        int64_t integer; ///< the value of int and bool entries
        UT_StringHolder text;
    };

    const Entry* find(const UT_StringHolder& name) const;
    Entry& findOrAdd(const UT_StringHolder& name);

    std::vector<Entry> myEntries;
};

/// UT_RangePattern: index range patterns and bracket expansion.
///
/// An index range pattern selects integer indices, optionally with sub-indices, in a short
/// text such as "1-10:2", "0.1-3.2" or "!5"; the mutable string's forEachInRangePattern
/// (declared in UT_MutableString.h, defined here) calls back for each index it selects.
///
/// Bracket expansion turns a word with groups in square brackets into a list of words: a group
/// that starts with a letter gives one word per letter in it, any other group is read as an
/// index range pattern (of unknown element count) and gives one word per index. Every group of
/// the word is expanded, the first one outermost:
///
///     UT_StringArray words;
///     UTexpandBrackets("v[xyz]", words);      // vx vy vz
///     UTexpandBrackets("[ab][1-2]", words);   // a1 a2 b1 b2 (appended behind the others)
///     UTexpandBrackets("img[1-9:4]", words);  // img1 img5 img9
///
/// A group is the text from a '[' to the first ']' behind it. A word whose last '[' has no ']'
/// behind it, or with a group that is not a valid pattern, expands to nothing. One expansion
/// gives at most UT_BRACKET_EXPANSION_LIMIT words and UT_BRACKET_EXPANSION_BYTES characters:
/// a word that would give more is refused, with nothing appended, so that a short pattern
/// ("[0-2000000000]") cannot exhaust the memory.
#pragma once

#include <cstdint>

class UT_StringArray;

/// The most words one bracket expansion gives.
constexpr int64_t UT_BRACKET_EXPANSION_LIMIT = 1000000;
/// The most characters (NULs not counted) one bracket expansion gives.
constexpr int64_t UT_BRACKET_EXPANSION_BYTES = int64_t(64) << 20;

/// A caller's array of malloc'd texts that bracket expansion fills: items[0 .. count) are in
/// use, capacity is the number of items available.
struct UT_BracketList
{
    char** items;
    int32_t count;
    int32_t capacity;
};

/// Appends the expansions of word to out. false, with nothing appended, when the word has no
/// '[' with a ']' behind it, and when its expansion would pass the limits above; true
/// otherwise, also when a group expands to nothing.
///
///     "f[1-3]" -> f1 f2 f3 (true)    "v[x2y]" -> vx vy    "f[1-]" -> nothing (true)
///     "f[1" -> nothing (false)
bool UTexpandBrackets(const char* word, UT_StringArray& out);

/// The same into a list: each expansion goes to out.items[out.count] as a malloc copy (the
/// caller frees it) while out.count is below out.capacity; expansion stops when the list is
/// full or an allocation fails. The limits count only the words that fit into the list.
bool UTexpandBracketsToList(const char* word, UT_BracketList& out);

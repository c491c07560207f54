/// UT_WordSplit: cutting texts into words where they lie.
///
/// The splitters write NUL characters into the text and hand out pointers into it, so the
/// words live as long as the text stays unchanged. `UTtokenizeInPlace` splits at white space
/// with double-quoted parts; the mutable string's splitting members beyond parseIntoArgs and
/// splitInPlace (tokenize, parseIntoStrings, parseAndExpand, splitAtChar, splitAtChars,
/// declared in UT_MutableString.h) are defined with it.
///
///     char line[] = "a \"b c\" d\\\"e";
///     UT_PtrVector words;
///     UTtokenizeInPlace(line, words, false);   // a | b c | d"e
#pragma once

#include <cstdint>

class UT_PtrVector;

/// Splits text in place into words at white space (space, 9 to 13) and stores a pointer to
/// each in words, which is emptied first; returns the number of words (0 for a null text or
/// one of white space only). Within a word:
/// - a double quote starts or ends a quoted part, in which white space belongs to the word;
///   the quote itself is dropped, and an unclosed part runs to the end of the text;
/// - a backslash before a backslash or a double quote makes that character literal; the
///   backslash is dropped unless keepBackslash is set;
/// - every other character, a backslash before anything else included, stays.
/// A word of two double quotes alone is an empty word.
int32_t UTtokenizeInPlace(char* text, UT_PtrVector& words, bool keepBackslash);

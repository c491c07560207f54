/// UT_TextSearch: searching and comparing plain texts.
///
/// Free functions over NUL-terminated texts that the path, package and option code use beside
/// the mutable string's own search, comparison and editing members (countOccurrences, findWord,
/// editDistance, replaceWord, wordWrap and the rest, declared in UT_MutableString.h and defined
/// with these):
///
///     UTfindCaseless("Read ME", "me");                      // points at "ME"
///     UTcompareVersions("2.10", "2.9");                     // 1: 2.10 is the later version
///     UTcommonDirectoryPrefixLength("/a/b/c", 6, "/a/bc/d", 7);   // 3, the length of "/a/"
///
/// Null texts read as missing: the functions answer null or 0 for them, as each says.
#pragma once

#include <cstdint>

/// The first occurrence of sub in text, comparing ASCII letters without case; null when either
/// is null or there is none; text itself when sub is empty.
const char* UTfindCaseless(const char* text, const char* sub);

/// The length of the directory prefix two absolute paths share, its final '/' included: at
/// least 1 (the root). Each path is given with its length, which is first cut back to just
/// behind its last '/' (so a last component that is a file name does not count). 0 when either
/// text is null, does not start with '/', or has a length of 0 or less.
///
///     "/a/b/c" and "/a/bc/d" -> 3 ("/a/")    "/x" and "/y" -> 1
int32_t UTcommonDirectoryPrefixLength(const char* a, int32_t alen, const char* b, int32_t blen);

/// Compares dotted version texts component by component: each component is the decimal number
/// at its start (as atoi reads it, clamped to int32), a side without further components counts
/// 0, and the first pair that differs gives the difference a - b. 0 when all components agree.
///
///     "1.2" and "1.2.0" -> 0    "1.10" and "1.9" -> 1    "1.2" and "1.2.3" -> -3
int64_t UTcompareVersions(const char* a, const char* b);

/// Names and paths of the performance monitor's statistics: the fixed names, the suffixes of
/// the six names of a timed statistic, and the helpers that build and split stats paths.
///
///     UTperfMonSelfName("Cook", buffer);                        // "Cook (Self)"
///     UTperfMonObjectPath(path, "/scene/group:cache", "x");     // "/scene/group/{Sub Data}/cache/{x}"
///     UTperfMonSplitPath("/scene/group/{Sub Data}", parent, leaf); // "/scene/group", "{Sub Data}"
///
/// A component in braces names data below an object rather than an object.
#pragma once

class UT_MutableString;
class UT_TextBuffer;

/// The fixed names: the per-node total of all timed statistics, the node that takes the frame
/// time no other event accounts for, the label of memory events and the root node's name.
const char* UTperfMonTimeName();        // "Time"
const char* UTperfMonUnaccountedName(); // "Unaccounted"
const char* UTperfMonMemoryGrowthName(); // "Memory Growth"
const char* UTperfMonTotalStatisticsName(); // "Total Statistics"

/// buffer = text + suffix; a null or empty text gives the suffix alone.
void UTperfMonSelfName(const char* text, UT_TextBuffer& buffer);       // " (Self)"
void UTperfMonCountName(const char* text, UT_TextBuffer& buffer);      // " Count"
void UTperfMonAvgName(const char* text, UT_TextBuffer& buffer);        // " (Avg)"
void UTperfMonMinName(const char* text, UT_TextBuffer& buffer);        // " (Min)"
void UTperfMonMaxName(const char* text, UT_TextBuffer& buffer);        // " (Max)"
void UTperfMonDifferenceName(const char* text, UT_TextBuffer& buffer); // " Difference"
/// buffer = text without as many trailing characters as suffix has (the ending is not
/// compared); a text not longer than the suffix gives an empty buffer.
void UTperfMonStripSuffix(const char* text, const char* suffix, UT_TextBuffer& buffer);

/// The path of an object's sub data: path with its first ':' (only that one) replaced by
/// "/{Sub Data}/", then, for a non-empty sub, '/' (when the path is not empty) and "{sub}".
void UTperfMonObjectPath(UT_MutableString& buffer, const char* path, const char* sub);
/// buffer = "{" + text + "}".
void UTperfMonBraced(UT_TextBuffer& buffer, const char* text);
/// Removes one enclosing pair of braces from a text longer than 2 characters.
void UTperfMonStripBraces(UT_MutableString& text);

/// Whether the text holds a brace group with at least one character inside: the last '}'
/// stands two or more positions after the first '{'.
bool UTperfMonHasBracedPart(const char* text);

/// Splits a text that ends in a brace group with at least one character inside into the text
/// before the group, without the separator in front of it, and the group's content
/// ('Cook/{Sub Data}' gives "Cook" and "Sub Data"). Any other text is the name alone, with an
/// empty sub.
void UTperfMonSplitSubData(const char* text, UT_MutableString& name, UT_MutableString& sub);

/// Splits a stats path into its parent path and its last component. A path ending in a brace
/// group has that group (braces included) as its leaf and the text before its separator as
/// the parent (none unless more than two characters stand before the '{'); any other path is
/// split at its last '/' ("/scene" gives the parent "/"). No parent leaves parent null.
void UTperfMonSplitPath(const char* path, UT_MutableString& parent, UT_MutableString& leaf);

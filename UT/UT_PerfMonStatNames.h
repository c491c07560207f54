/// Names and paths of the performance monitor's statistics.
///
///     UTperfMonObjectPath(path, "/scene/group:cache", "x");  // "/scene/group/{Sub Data}/cache/{x}"
#pragma once

class UT_MutableString;

/// The path of an object's sub data: path with its first ':' (only that one) replaced by
/// "/{Sub Data}/", then, for a non-empty sub, '/' (when the path is not empty) and "{sub}".
void UTperfMonObjectPath(UT_MutableString& buffer, const char* path, const char* sub);

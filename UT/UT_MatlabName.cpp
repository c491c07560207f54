/*
 * Turns an arbitrary name into a MATLAB identifier byte by byte, so a two-byte UTF-8 character
 * becomes two underscores.
 */
#include "UT_MatlabName.h"

#include "UT_MutableString.h"

#include <algorithm>

namespace
{
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

std::string UTmatlabIdentifier(const UT_MutableString& name)
{
    std::string identifier;
    for (const char* c = name.c_str(); *c; ++c)
        identifier += isAsciiLetter(*c) || (*c >= '0' && *c <= '9') || *c == '_' ? *c : '_';
    if (identifier.empty() || !isAsciiLetter(identifier[0]))
        identifier.insert(0, 1, 'm');
    // Cutting comes last so that an added "m" counts towards the 63.
    identifier.resize(std::min<size_t>(identifier.size(), 63));
    return identifier;
}

/// Reference expansion of package texts.
///
/// Texts from package files, from package folder lists and from the environment file name
/// environment variables. They are expanded with the library's reference expansion
/// (UT_TextBuffer::expandReferences: "$NAME", "${...}", '~', backslash escapes, never a command)
/// and a
/// lookup of the package system's own, which reads the process environment and understands a
/// default after the name:
///
///     A unset, B=x:   "${A-$B}" -> "x"    "${A-b}" -> "b"    "$A/bin" -> "/bin"
///     search-path mode:   "$A" -> "&"      (the default-path entry of a search path)
///
/// With search-path mode on, a reference whose lookup gives no text expands to "&"; with it
/// off, to nothing. A default that expands to nothing gives the empty text, never "&".
///
/// expandAndNormalize then treats the result as a ';'-separated list of paths: every entry is
/// normalised (backslashes become '/', "." and ".." are resolved) and empty entries go.
///
/// Defaults are expanded again when they are looked up, so a variable whose value names
/// itself in a default could expand for ever, or twice as often at every step. An expansion
/// therefore follows defaults at most theMaxDefaultDepth deep, and expands at most
/// theMaxDefaultExpansions defaults holding theMaxDefaultBytes bytes in all; beyond a bound a
/// default is taken as it stands.
#pragma once

#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

class UT_MutableString;

namespace UT_Package
{

/// How deep the defaults of one expansion are followed into one another.
inline constexpr int theMaxDefaultDepth = 8;
/// How many defaults one expansion expands in all, and how many bytes they hold together.
inline constexpr int theMaxDefaultExpansions = 256;
inline constexpr int64_t theMaxDefaultBytes = 1 << 20;

/// What one expansion may still spend on defaults; shared by the expansions nested in it.
struct DefaultBudget
{
    int expansions = theMaxDefaultExpansions;
    int64_t bytes = theMaxDefaultBytes;
};

/// The state of one expansion, passed to every lookup it makes.
struct LookupContext
{
    /// Holds the expanded default of the latest reference until the next lookup.
    UT_TextBuffer buffer;
    bool searchPathMode = false;
    /// How many defaults are being expanded around this expansion.
    int depth = 0;
    /// The budget of the outermost expansion; null gives a lookup a budget of its own.
    DefaultBudget* budget = nullptr;
};

/// The expanded text; null when it is empty (a null or empty text included).
UT_StringHolder expand(const char* text, bool searchPathMode);

/// The package lookup of one reference name. The name is split at '-' (runs of '-' count as
/// one; empty pieces go). With fewer than two pieces the whole name is looked up, '-' included,
/// and the result is its value or null. Otherwise the first piece's value when it is set, else
/// the rest joined with '-' as the default, expanded with the context's mode, in the context's
/// buffer (never null). A variable holding the empty text counts as unset.
const char* lookupReference(const char* name, LookupContext& context);

/// Expands text in place, then normalises it as a path list: with a ';', each entry between
/// ';' is normalised and the non-empty ones are joined with ';' (only ';'s give the empty
/// text); without one, the whole text is normalised as one path.
///
///     "C:\a\\b;;D:\c\..\d;" -> "C:/a/b;D:/d"
void expandAndNormalize(UT_MutableString& text, bool searchPathMode);
/// expandAndNormalize for a holder; an empty result leaves it null.
void expandAndNormalizeHolder(UT_StringHolder& text, bool searchPathMode);
/// expandAndNormalize of a copy; null when the result is empty.
UT_StringHolder expandedPath(const UT_StringHolder& text, bool searchPathMode);

/// Whether SHELL is set and names "cmd.exe".
bool shellUsesCmd();
/// The separator of system path lists for the shell: ";" when shellUsesCmd, else ":".
const char* listSeparator();
/// The name between two pairs of percent signs ("%%PATH%%").
UT_StringHolder shellReference(const char* name);

} // namespace UT_Package

/// Path condensing: an absolute path rewritten to start with a variable reference.
///
/// A leading folder that equals the value of one of a set of known folder variables is replaced
/// by "$" and that variable's name, so the text can be expanded again on another machine or with
/// other settings:
///
///     UT_PathVariableSet set;
///     set.fill();
///     UT_TextBuffer out;
///     UTcondensePath(out, "/home/me/prefs/a.txt", set.values, set.names, set.theCount);
///     // "$QUILLON_USER_PREF_DIR/a.txt" with that folder as /home/me/prefs and HOME /home/me
///
/// Leading folders compare ignoring case unless QUILLON_CASE_SENSITIVE_FS is on; variables whose
/// names QUILLON_CONDENSE_BLOCKLIST matches are never used. Everything is read at each call, so
/// later changes are seen; nothing here keeps state or reports.
#pragma once

#include <cstdint>

class UT_MutableString;
class UT_TextBuffer;

/// The seven folder variables condensing uses, in their order of preference on equal lengths:
/// QUILLON_USER_PREF_DIR, HOME, VELM, JOB, QSITE, QUILLON_TEMP_DIR, QROOT. The values of 0, 1, 5
/// and 6 come from the environment control, the others from the process environment; a value
/// is null when unset. The record borrows every text and is filled anew where it is needed.
struct UT_PathVariableSet
{
    static constexpr int theCount = 7;

    /// Reads the seven values and names as they are now.
    void fill();

    const char* values[theCount] = {};
    const char* names[theCount] = {};
};

/// The length of value when it is a leading folder of path (equal to the first pathLength bytes
/// and followed by '/' or the end), else 0; also 0 for a null or empty value. Only '/' counts as
/// separator, so a value ending in '/' matches only that exact text.
int UTpathPrefixLength(const char* value, const char* path, int pathLength);

/// Writes into out "$NAME" and the rest of the path for the variable with the longest leading
/// folder (the earlier one on equal lengths) and returns true; without one out becomes a copy of
/// the path and the result is false. A null or empty path gives false and leaves out alone.
/// path may be out's own text.
bool UTcondensePath(UT_TextBuffer& out, const char* path, const char* const* values,
                    const char* const* names, int count);

/// Replaces a leading VELM folder of the path by "$VELM"; false, with the path unchanged, when
/// VELM is unset or is not a leading folder.
bool UTcondenseDocumentPath(UT_MutableString& path);
/// The same inside a text buffer.
bool UTcondenseDocumentPathInBuffer(UT_TextBuffer& text);
/// Condenses against JOB alone; the string keeps its text when JOB does not apply.
bool UTcondenseJobPath(UT_MutableString& path);

/// Reference expansion: shell-style references in a text replaced by their values.
///
/// `UT_TextBuffer::expandReferences` reads the text once, left to right:
///  - "$NAME" (a run of letters, digits and '_') and "${...}" are references. The text between
///    the braces runs to the matching '}' (every brace counts, nested ones too) and is itself
///    expanded first; its result is the name. "$" followed by anything else stays as it is.
///    Each name goes to the lookup; its value replaces the reference, and a null value makes
///    the reference vanish. A "${" whose braces never close copies the rest of the text
///    unchanged and ends the expansion.
///  - A backslash before '$', '~', '`' or '\'' is dropped and that character is kept as it is;
///    two backslashes give one; a backslash before anything else stays.
///  - With expandTilde, a '~' at the start of the text (or of a braced name), or after a blank
///    or a control character 9-13, that is not followed by a letter or digit becomes the home
///    folder of the environment control's HOME (when HOME is set); "~name" stays.
///  - Unless expandInComments is set, "//" up to the end of the line and "/*" up to "*/" are
///    comments, copied without expansion.
///
///     A=1:  "${A}B" -> "1B"   "$UNSET/x" -> "/x"   "\$A" -> "$A"   "${A" -> "${A"
///
/// Nesting costs no stack: braced names nest as deep as the text goes.
///
/// Not yet part of this expansion: the ':' modifiers after a name, the padded frame-number
/// form ("$F4") and backquoted commands; a ':' after a name and a backquote are ordinary
/// characters here.
#pragma once

#include "UT_TextBuffer.h"

/// The default lookup of UT_TextBuffer::expandReferences: the process environment's value of
/// name (UTgetEnv), or null when it is not set; userData is not used.
const char* UTenvironmentLookup(const char* name, void* userData);

/// Command-line word parsing: a command text split into words as a command shell would,
/// variables and backquoted commands substituted through two callbacks, quotes grouping,
/// backslashes escaping and the redirection words taken out into a record.
///
///     UT_MutableString line("cc -o \"my prog\" $SRC > build.log");
///     UT_PtrVector words;
///     UT_CommandRedirections redirections;
///     line.parseCommandLine(words, UTenvironmentCallback, nullptr, nullptr, &redirections);
///     // with SRC = "a.c b.c": cc, -o, my prog, a.c, b.c; outputFile "build.log"
///
/// A command runs only where the text itself holds a backquoted section outside single quotes
/// and a command callback was given: values of variables and the output of commands are never
/// read for commands again. The default command callback runs the command through
/// UTopenPipeProcess (csh syntax).
///
/// The members (UT_MutableString::parseCommandLine, expandWithCallbacks) are declared with the
/// mutable string and defined in UT_CommandLine.cpp.
#pragma once

#include "UT_MutableString.h"

#include <cstdint>

class UT_TextBuffer;

/// Where the redirection words of a command line point: ">" and ">>" set outputFile, ">&" and
/// ">>&" outputAndErrorFile, "<" and "<<" inputFile; appendOutput is 1 after ">>" or ">>&",
/// inputMode 1 after "<<".
struct UT_CommandRedirections
{
    UT_MutableString outputFile;
    UT_MutableString outputAndErrorFile;
    UT_MutableString inputFile;
    int16_t appendOutput = 0;
    int16_t inputMode = 0;
};

/// Parses the reference that starts at text, the character after a '$': "{...}" (nested braces
/// counted, to the end of the text when unclosed; below depth 9 its content is expanded first
/// with expandWithCallbacks), else a name with its ':' modifier chain (no chain when the
/// on/off variable QUILLON8_COMPATIBILITY is on). Returns the characters taken, 0 when no
/// reference starts there.
int UTparseVariableReference(const char* text, UT_TextBuffer& name,
                             UT_VariableCallback variable, UT_CommandCallback command, int depth,
                             UT_MutableString& modifiers);

/// The name (letters, digits and '_') at the start of text and the valid modifier chain right
/// behind it (UTmodifierLength); returns their total length.
int UTparseNameAndModifiers(const char* text, UT_TextBuffer& name, UT_TextBuffer& modifiers);

/// Collects the command that starts after a backquote, up to the next backquote that no
/// backslash escapes ("\`" gives '`'; any other backslash stays). Returns the characters taken,
/// the closing backquote included; without one, the whole rest of the text.
int UTcollectCommandText(const char* text, UT_TextBuffer& command);

/// The default variable callback: the process environment's value, empty when unset. An
/// always-deep value string gets a copy; any other borrows the environment's text.
void UTenvironmentCallback(const char* name, UT_MutableString* value);

/// The default command callback: runs the command with UTopenPipeProcess(command, "r"), reads
/// all of its standard output and waits for it to end. A command that cannot be started gives
/// an empty output.
void UTcommandOutputCallback(const char* commandText, UT_MutableString* output);

/// The shell rule: how a command written in csh syntax is run.
///
/// A command that needs a real shell (a built-in such as cd, an assignment, a keyword, or a
/// character such as '|', '>' or '*' outside quotes) runs as "/bin/csh -f -c command". Any
/// other command is translated into a command line whose words go to the program directly:
/// quotes, backslash escapes, "$NAME" and "${NAME}" references and '#' comments are resolved
/// the way the shell would.
///
///     UT_TextBuffer line;
///     UTtranslateShellCommand(line, "grep 'a \"b\"' $HOME/notes.txt # find it");
///     // line: grep "a \"b\"" /home/me/notes.txt
///     UTtranslateShellCommand(line, "ls | wc -l");   // false: it needs the shell
///     UTbuildShellCommand(line, "ls | wc -l");       // /bin/csh -f -c "ls | wc -l"
///
/// Both lines are command lines of the form UTbuildCommandLine writes, and UTsplitCommandLine
/// turns them back into the words (UT_ChildProcess.h).
#pragma once

class UT_TextBuffer;

/// True when the command must run through the shell: its text (or, for a command that starts
/// with a "$" reference, that first word with the reference expanded) begins, at its start or
/// after a line feed, with a word that holds '=' (an assignment), one of the tokens !, {, }, [
/// and ], or a shell keyword or built-in command (if, while, cd, alias, kill, true and the
/// like), followed by white space or the end. A malformed first reference and a null command
/// give false.
bool UTneedsShell(const char* command);

/// Translates a command that needs no shell into a command line, replacing the buffer's
/// contents (unless it is locked). Single quotes become double quotes, backslash escapes and
/// variable references are resolved, '#' outside quotes ends the command. False, when the
/// command needs the shell: UTneedsShell says so, a shell-special character (line break, '&',
/// '(', ')', '*', ';', '<', '>', '?', '[', ']', '`', '|') stands outside quotes, a reference is
/// malformed or a quote is left open. An empty command gives true and an empty line.
bool UTtranslateShellCommand(UT_TextBuffer& out, const char* command);

/// Replaces the buffer's contents (unless it is locked) by the shell's command line:
/// "/bin/csh -f -c " and the command in double quotes, with a backslash before every '!' (which
/// the shell would otherwise take for its history) and the command's quotes and backslashes
/// written so that the shell receives the command as it stands.
void UTbuildShellCommand(UT_TextBuffer& out, const char* command);

/// Expands the variable reference at at (which points to its '$'): "$NAME" or "${NAME}", the
/// name starting with a letter or '_' and going on over letters, digits and '_'. Appends the
/// variable's value to out when it is set and not empty. Returns the position after the
/// reference, or null when the reference is malformed (no name, or a '{' without its '}').
const char* UTexpandVariableReference(UT_TextBuffer& out, const char* at);

/// Desktop and shell utilities: the user's mail identity, questions and warnings for the user,
/// the long-text dialog, the text editor, opening folders and documents, and running shells,
/// commands and csh scripts.
///
///     UT_MutableString account;
///     UTgetMailAccount(account, false);            // "ada@example.org"
///     UTshowWarning("Disk almost full.", "Quillon");
///     int code = UTrunScript("echo hello", true);  // runs the text as a csh script
///
/// This system has no windows: a message box is text on standard error and, with a terminal
/// on standard input, a prompt read from it; without a terminal a box takes its default
/// answer (Yes for a question, OK for the long text). Settings come from the environment
/// control: QUILLON_AUTHOR, USER, VISUAL, EDITOR, SHELL, QUILLON_WEB_BROWSER_COMMAND and
/// QUILLON_INTERACTIVE_ASSERTS.
///
/// Programs are started with the child-process services. A file or document name is always
/// handed to the started program as one argument of its own, whatever blanks or quotes it
/// holds; only the configured command texts (editor, browser, shell) are split into words. A
/// program started without waiting for it is released to the child-process services, which
/// reap it once it ends (UTreleaseProcess): it leaves no zombie and no descriptor behind.
#pragma once

class DialogTemplate;
class UT_MutableString;

// --- Mail identity --------------------------------------------------------------------------

/// The user part of the user's mail address: QUILLON_AUTHOR cut at its first '@', or USER when
/// that gives nothing. identifierSafe turns every character other than letters, digits, '_',
/// '.' and '-' into '_' (and puts '_' before a leading digit, '.' or '-'). "nobody" when
/// nothing is left.
void UTgetMailUser(UT_MutableString& out, bool identifierSafe);

/// The user part, "@" and the mail domain (UTgetMailDomain), each in the asked form, as they
/// were on the first call of the process: both forms are computed once and kept.
void UTgetMailAccount(UT_MutableString& out, bool identifierSafe);

// --- Questions and warnings -----------------------------------------------------------------

/// Asks a question: "caption: text" on standard error. With a terminal on standard input the
/// answer is read from it ("y"/"yes" or "n"/"no", an empty line for the default); otherwise
/// the default answer, Yes, is taken. True for Yes.
bool UTaskYesNo(const char* text, const char* caption);

/// "caption: text" and a newline on standard error.
void UTshowWarning(const char* text, const char* caption);

/// With QUILLON_INTERACTIVE_ASSERTS on: with a document, shows the text with UTshowLongText and
/// opens the document when the user chose Help; without one, asks with UTaskYesNo and opens
/// the browser (UTopenDocument of nothing) when the answer is No. Off: nothing.
void UTaskOpenDocument(const char* text, const char* document, const char* caption);

/// Shows a long text with OK and Help: the text on standard error and, with a terminal on
/// standard input, the prompt "[OK/help] " answered from it ("h" or "help" for Help). Without a
/// terminal the answer is OK. True for OK.
bool UTshowLongText(const char* text);

/// The dialog template of UTshowLongText: a topmost popup with a caption at (5, 5), 280 by 80,
/// titled with the program's own path, font "Tahoma" at 8 points; a read-only multi-line edit
/// control with the text (5, 5, 270 by 50, identifier 1002), "&OK" as the default button
/// (5, 60, 50 by 15, identifier 1000) and "&Help" (60, 60, 50 by 15, identifier 1001); ended
/// with a zero word.
void UTbuildLongTextTemplate(DialogTemplate& dialog, const char* text);

// --- Editor, folders and documents ----------------------------------------------------------

/// The text editor's command: VISUAL when set (windowed), else EDITOR, else "vi". windowed is
/// true for VISUAL and for an EDITOR of exactly "notepad": such an editor opens a window of its
/// own and is started detached.
const char* UTgetTextEditor(bool& windowed);

/// Opens the file in the text editor: the editor command's words and the file as one more
/// argument, detached when the editor is windowed. With wait, returns once the editor ends.
void UTopenInEditor(const char* file, bool wait);

/// Opens the folder in the desktop's file manager (xdg-open). The desktop opener cannot select
/// a file, so fileToSelect only names what to look for; it may be null.
void UTopenFolder(const char* folder, const char* fileToSelect);

/// Opens the folder that holds the path ('\' counts as '/'), the path's file being the one to
/// select.
void UTrevealPath(const char* path);

/// Opens a document: with QUILLON_WEB_BROWSER_COMMAND set, its words followed by the document
/// as one argument (none when the document is empty or null); otherwise xdg-open with the
/// document, and nothing for an empty or null document. Does not wait.
void UTopenDocument(const char* document);

// --- Shells, commands and scripts -----------------------------------------------------------

/// Starts the user's shell (SHELL, else "/bin/sh"). False when it could not be started; with
/// wait, true only when it exited with 0.
bool UTrunShell(bool wait);

/// Starts a command text (split into words with the child-process rules, no shell). False when
/// it could not be started; with wait, true only when it exited with 0. detach starts it in a
/// session of its own when the process has no console of its own.
bool UTrunCommand(const char* command, bool wait, bool detach = false);

/// Runs a text and returns its exit code, -1 when it could not be started. asScriptFile false:
/// the text is a command (as UTrunCommand). asScriptFile true: the text and "\nexit $status\n"
/// go into a new private temporary file (created exclusively, mode 0600), which the shell
/// (SHELL, else "/bin/csh") runs and which is removed afterwards; 1 when the file cannot be
/// created or written.
int UTrunScript(const char* text, bool asScriptFile);

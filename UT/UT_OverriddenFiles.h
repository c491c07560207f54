/// Overridden files: a file saved into one folder of the main search path is hidden by a file of
/// the same name in a folder that the search visits first. UTcheckOverriddenFiles finds such
/// files and, after asking when asked to, deletes them or removes the lines that override:
///
///     struct Ask : UT_OverridePrompt
///     {
///         int ask(const char* question) override { return askTheUser(question); }
///     } prompt;
///     UTcheckOverriddenFiles(&prompt, savedFolder, "toolbar", "default.shelf", "shelf",
///                            UT_OVERRIDE_ASK, nullptr);
///
/// UTremoveLinesWithPrefix is the line edit it uses. While a file that its owner may not write is
/// edited, only the owner's write permission is added, and the file's mode is restored
/// afterwards. Nothing is locked against other writers of the files.
#pragma once

/// The questions of UTcheckOverriddenFiles.
class UT_OverridePrompt
{
public:
    virtual ~UT_OverridePrompt();
    /// Tells the user something that needs no answer; the check itself tells nothing. Writes
    /// nothing unless overridden.
    virtual void inform(const char* text);
    /// Asks a yes-or-no question; non-zero means yes.
    virtual int ask(const char* question) = 0;
};

/// Flags of UTcheckOverriddenFiles.
enum UT_OverrideFlags : int
{
    UT_OVERRIDE_ASK = 1,              ///< ask before each change
    UT_OVERRIDE_INCLUDE_FOLDER = 2,   ///< scan the saved file's own folder as well
};

/// Counts the lines of the file that begin with prefix (null or "" matches every line) and,
/// unless dryRun, rewrites the file without them, every kept line ending in a newline. A carriage
/// return before a newline is not part of a line. 0 when the file cannot be read (nothing to
/// remove); -1 when it has to be rewritten and cannot be opened for writing (it is unchanged
/// then) or the writing fails (it may then be cut short).
///
///     "A=1\nB=2\nA=3\n" with prefix "A=" -> 2, and the file holds "B=2\n"
int UTremoveLinesWithPrefix(const char* path, const char* prefix, bool dryRun);

/// Finds the files named subfolder/fileName (or fileName when subfolder is null or empty) in
/// the folders of the main search path before folder, and deletes each one, or with a
/// linePrefix removes its lines that begin with it. With UT_OVERRIDE_ASK the prompt is asked
/// first, with label naming the kind of file in the question, and a file without matching lines
/// is passed over unasked; without a prompt the answer is no. With UT_OVERRIDE_INCLUDE_FOLDER
/// the file in folder itself is a candidate too. Folders compare in their absolute form with
/// references expanded. Returns 0 when folder is on the main search path (whatever was found or
/// changed), -1, touching nothing, when it is not.
int UTcheckOverriddenFiles(UT_OverridePrompt* prompt, const char* folder, const char* subfolder,
                           const char* fileName, const char* label, int flags,
                           const char* linePrefix);

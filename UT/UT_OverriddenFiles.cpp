/*
 * Finds files that the main search path would meet before a saved one, then deletes them or strips
 * the lines that override it. UTcheckOverriddenFiles turns the search order into a range of
 * folders, and each existing candidate passes utAsk for consent before utRemoveOverride changes
 * the disk. Both helpers rely on UTremoveLinesWithPrefix, first as a dry run and then for real, so
 * question and edit match lines by the same rule.
 */
#include "UT_OverriddenFiles.h"

#include "UT_FileStat.h"
#include "UT_FileUtil.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"
#include "UT_OFStream.h"
#include "UT_SearchPath.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

UT_OverridePrompt::~UT_OverridePrompt() = default;

void UT_OverridePrompt::inform(const char*) {}

namespace
{
/// The text with its references expanded, as the mutable string's expansion does it.
std::string utExpanded(const char* text)
{
    UT_TextBuffer expanded;
    expanded.expandReferences(text, nullptr, nullptr, true, true);
    return std::string(expanded.c_str(), static_cast<size_t>(expanded.length()));
}

/// The form in which folders of the search path are compared: expanded, then absolute.
std::string utCanonicalFolder(const char* folder)
{
    const std::string expanded = utExpanded(folder);
    UT_MutableString absolute(expanded.c_str(), true);
    UTresolveRelativePath(expanded.c_str(), absolute);
    return absolute.c_str();
}

/// Whether the user says yes to changing candidate.
bool utAsk(UT_OverridePrompt* prompt, int flags, const std::string& candidate, const char* label,
           const char* linePrefix)
{
    // Without the ask flag consent is given at once, so a null prompt matters only when asking is
    // requested.
    if (!(flags & UT_OVERRIDE_ASK))
        return true;
    if (!prompt)
        return false;
    UT_TextBuffer question;
    if (linePrefix)
    {
        // The dry run counts matching lines, so a file that cannot be read or would stay unchanged
        // raises no question.
        if (UTremoveLinesWithPrefix(candidate.c_str(), linePrefix, true) <= 0)
            return false;
        question.printf("Your new %s is overridden by a line in %s\nRemove the line from %s?\n",
                        label, candidate.c_str(), candidate.c_str());
    }
    else
        question.printf("Your new %s is overridden by %s\nDelete %s?\n", label, candidate.c_str(),
                        candidate.c_str());
    return prompt->ask(question.c_str()) != 0;
}

/// Deletes candidate, or removes its lines that begin with linePrefix. The owner may need to
/// write it meanwhile: only the owner's write permission is added, and the mode it had is put
/// back afterwards.
void utRemoveOverride(const std::string& candidate, const char* linePrefix)
{
    struct stat status;
    if (stat(candidate.c_str(), &status) != 0)
        return;
    // The mask drops the file type and keeps the bits chmod takes: 0100444 gives 0444, which
    // becomes 0644 for the edit and 0444 again afterwards.
    const mode_t saved = status.st_mode & 07777;
    const bool opened = !(saved & S_IWUSR) && chmod(candidate.c_str(), saved | S_IWUSR) == 0;
    if (linePrefix)
        UTremoveLinesWithPrefix(candidate.c_str(), linePrefix, false);
    else if (UTremovePath(candidate.c_str()) == 0)
        return;
    // Reached after a line edit or a failed deletion; a deleted file has no mode left to restore.
    if (opened)
        chmod(candidate.c_str(), saved);
}
} // namespace

int UTremoveLinesWithPrefix(const char* path, const char* prefix, bool dryRun)
{
    UT_IFStream in(path, true, nullptr, true);
    if (in.isFailed())
        return 0;
    const char* match = prefix ? prefix : "";
    const size_t matchLength = std::strlen(match);
    int count = 0;
    UT_TextBuffer kept;
    UT_TextBuffer line;
    while (in.readUntilChar(line, '\n'))
    {
        if (std::strncmp(line.c_str(), match, matchLength) == 0)
        {
            ++count;
            continue;
        }
        kept.append(line.c_str(), line.length());
        kept.append('\n');
    }
    // The kept text is complete in memory and the input closed before the same path is opened for
    // output, which empties the file.
    in.close();
    if (count == 0 || dryRun)
        return count;

    UT_OFStream out(path, std::ios_base::out, 0);
    if (out.fail())
        return -1;
    out.write(kept.c_str(), kept.length());
    out.close();
    return out.fail() ? -1 : count;
}

int UTcheckOverriddenFiles(UT_OverridePrompt* prompt, const char* folder, const char* subfolder,
                           const char* fileName, const char* label, int flags,
                           const char* linePrefix)
{
    const UT_StringArray& folders = UT_SearchPath::get(0)->directories();
    const std::string target = utCanonicalFolder(folder);
    // The first match ends the scan: with folders A, B, C and target C, end is 2 and A and B are
    // scanned; the include flag makes it 3.
    int64_t end = 0;
    while (end < folders.size() && utCanonicalFolder(folders[end].c_str()) != target)
        ++end;
    if (end == folders.size())
        return -1;
    if (flags & UT_OVERRIDE_INCLUDE_FOLDER)
        ++end;

    // An empty prefix counts as none here, so the whole file is deleted, although the line edit
    // itself would match every line with it.
    const char* prefix = linePrefix && *linePrefix ? linePrefix : nullptr;
    for (int64_t i = 0; i < end; ++i)
    {
        std::string candidate = utExpanded(folders[i].c_str()) + "/";
        if (subfolder && *subfolder)
            candidate += std::string(subfolder) + "/";
        candidate += fileName ? fileName : "";
        UT_FileStat status;
        if (UTstatPath(candidate.c_str(), &status) != 0)
            continue;
        if (utAsk(prompt, flags, candidate, label ? label : "", prefix))
            utRemoveOverride(candidate, prefix);
    }
    return 0;
}

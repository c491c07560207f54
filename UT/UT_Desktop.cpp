#include "UT_Desktop.h"

#include "UT_ChildProcess.h"
#include "UT_DialogTemplate.h"
#include "UT_EnvControl.h"
#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_NetAddress.h"
#include "UT_TempFile.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
/// Characters besides letters, digits and '_' that an identifier-safe user part keeps.
constexpr const char* theIdentifierExtras = ".-";
/// At most this many words are taken from a configured command text (the child-process rule).
constexpr int32_t theCommandWords = 16384;
constexpr const char* theDefaultEditor = "vi";
constexpr const char* theWindowedEditor = "notepad";
constexpr const char* theDefaultShell = "/bin/sh";
constexpr const char* theDefaultScriptShell = "/bin/csh";
constexpr const char* theOpener = "xdg-open";
/// The program path in a dialog title is cut to this many characters.
constexpr size_t theModulePathRoom = 260;

const char* utOrEmpty(const char* text)
{
    return text ? text : "";
}

bool utHasText(const char* text)
{
    return text && *text;
}

/// Reads one answer line from a terminal on standard input; false without a terminal or when
/// nothing could be read. A signal that comes while the user types does not end the read.
bool utReadAnswer(std::string& answer)
{
    if (!isatty(STDIN_FILENO))
        return false;
    char line[256];
    if (!UTfgetsThroughSignals(line, sizeof(line), stdin))
        return false;
    answer = line;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' ||
                               answer.back() == ' '))
        answer.pop_back();
    for (char& c : answer)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return true;
}

/// Starts the words of a command text followed by extra as one argument of its own (when not
/// null). -1 when the text has no word or the program could not be started.
int utStartWithArgument(const char* command, const char* extra, bool detach)
{
    UT_MutableString text(command, true);
    std::unique_ptr<char*[]> words(new char*[theCommandWords + 1]);
    const int32_t count = text.parseIntoArgs(words.get(), theCommandWords, "\"'", false);
    if (count <= 0)
        return -1;
    words[count] = const_cast<char*>(extra);
    words[count + 1] = nullptr;
    return UTstartProcess(words.get(), detach);
}

/// Starts the desktop's opener with one path; nobody waits for it.
void utOpenWithDesktop(const char* path)
{
    const char* argv[] = {theOpener, path, nullptr};
    UTreleaseProcess(UTstartProcess(argv, false));
}

/// True when the process started and, with wait, ended with 0. Without wait the child is
/// released: no caller holds its id to wait for it.
bool utStartedAndSucceeded(int pid, bool wait)
{
    if (pid < 0)
        return false;
    if (wait)
        return UTwaitForProcess(pid) == 0;
    UTreleaseProcess(pid);
    return true;
}

/// The user part in one form, as UTgetMailUser builds it.
std::string utMailUser(bool identifierSafe)
{
    UT_MutableString user;
    UTgetMailUser(user, identifierSafe);
    return user.c_str();
}

/// The program's own path, for dialog titles.
std::string utModulePath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "";
    return std::string(path, std::min(static_cast<size_t>(n), theModulePathRoom));
}
} // namespace

// --- Mail identity --------------------------------------------------------------------------

void UTgetMailUser(UT_MutableString& out, bool identifierSafe)
{
    const char* author = UT_EnvControl::getString(ENV_QUILLON_AUTHOR);
    std::string user = utOrEmpty(author);
    user = user.substr(0, user.find('@'));
    if (user.empty())
        user = utOrEmpty(UT_EnvControl::getString(ENV_USER));
    UT_MutableString result(user.c_str(), true);
    // An empty text would become "_": an empty user part is "nobody" in both forms.
    if (identifierSafe && !user.empty())
        result.makeValidIdentifier(theIdentifierExtras);
    if (result.length() == 0)
        result.assign("nobody");
    out.assign(result.c_str());
}

void UTgetMailAccount(UT_MutableString& out, bool identifierSafe)
{
    // Both forms of each part are built once, under the runtime's thread-safe start of
    // function-local statics.
    static const std::string theUsers[2] = {utMailUser(false), utMailUser(true)};
    static const std::string theDomains[2] = {
        [] {
            UT_MutableString domain;
            UTgetMailDomain(domain, false);
            return std::string(domain.c_str());
        }(),
        [] {
            UT_MutableString domain;
            UTgetMailDomain(domain, true);
            return std::string(domain.c_str());
        }()};
    const std::string account = theUsers[identifierSafe] + "@" + theDomains[identifierSafe];
    out.assign(account.c_str(), static_cast<int32_t>(account.size()));
}

// --- Questions and warnings -----------------------------------------------------------------

bool UTaskYesNo(const char* text, const char* caption)
{
    const bool terminal = isatty(STDIN_FILENO);
    std::fprintf(stderr, terminal ? "%s: %s [Y/n] " : "%s: %s\n", utOrEmpty(caption),
                 utOrEmpty(text));
    std::fflush(stderr);
    std::string answer;
    if (!utReadAnswer(answer))
        return true;
    return !(answer == "n" || answer == "no");
}

void UTshowWarning(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", utOrEmpty(caption), utOrEmpty(text));
}

void UTaskOpenDocument(const char* text, const char* document, const char* caption)
{
    if (!UT_EnvControl::getInt(ENV_QUILLON_INTERACTIVE_ASSERTS))
        return;
    if (document)
    {
        if (!UTshowLongText(text))
            UTopenDocument(document);
        return;
    }
    if (!UTaskYesNo(text, caption))
        UTopenDocument(nullptr);
}

void UTbuildLongTextTemplate(DialogTemplate& dialog, const char* text)
{
    using D = DialogTemplate;
    const std::string title = utModulePath();
    dialog.setHeader(D::theStylePopup | D::theStyleCaption | D::theStyleCenterMouse |
                         D::theStyleModalFrame | D::theStyleSetFont,
                     D::theExStyleTopmost, 5, 5, 280, 80, title.c_str(), 8, "Tahoma");
    dialog.addItem(D::theEditClass, utOrEmpty(text),
                   D::theStyleVisible | D::theEditReadOnly | D::theEditMultiLine, 5, 5, 270, 50,
                   1002);
    dialog.addItem(D::theButtonClass, "&OK", D::theStyleVisible | D::theButtonDefault, 5, 60, 50,
                   15, 1000);
    dialog.addItem(D::theButtonClass, "&Help", D::theStyleVisible, 60, 60, 50, 15, 1001);
    dialog.finish();
}

bool UTshowLongText(const char* text)
{
    DialogTemplate dialog;
    UTbuildLongTextTemplate(dialog, text);
    const bool terminal = isatty(STDIN_FILENO);
    std::fprintf(stderr, terminal ? "%s\n[OK/help] " : "%s\n", utOrEmpty(text));
    std::fflush(stderr);
    std::string answer;
    if (!utReadAnswer(answer))
        return true;
    return !(answer == "h" || answer == "help");
}

// --- Editor, folders and documents ----------------------------------------------------------

const char* UTgetTextEditor(bool& windowed)
{
    const char* visual = UT_EnvControl::getString(ENV_VISUAL);
    if (utHasText(visual))
    {
        windowed = true;
        return visual;
    }
    const char* editor = UT_EnvControl::getString(ENV_EDITOR);
    if (!utHasText(editor))
        editor = theDefaultEditor;
    windowed = std::strcmp(editor, theWindowedEditor) == 0;
    return editor;
}

void UTopenInEditor(const char* file, bool wait)
{
    bool windowed = false;
    const char* editor = UTgetTextEditor(windowed);
    utStartedAndSucceeded(utStartWithArgument(editor, utOrEmpty(file), windowed), wait);
}

void UTopenFolder(const char* folder, const char* /*fileToSelect*/)
{
    utOpenWithDesktop(utOrEmpty(folder));
}

void UTrevealPath(const char* path)
{
    UT_MutableString whole(path, true);
    whole.backslashesToSlashes();
    UT_MutableString folder;
    UT_MutableString file;
    whole.splitDirectoryAndFile(folder, file);
    UTopenFolder(folder.c_str(), file.c_str());
}

void UTopenDocument(const char* document)
{
    const char* browser = UT_EnvControl::getString(ENV_QUILLON_WEB_BROWSER_COMMAND);
    if (utHasText(browser))
    {
        UTreleaseProcess(
            utStartWithArgument(browser, utHasText(document) ? document : nullptr, false));
        return;
    }
    if (utHasText(document))
        utOpenWithDesktop(document);
}

// --- Shells, commands and scripts -----------------------------------------------------------

bool UTrunShell(bool wait)
{
    const char* shell = UT_EnvControl::getString(ENV_SHELL);
    return utStartedAndSucceeded(UTstartCommand(utHasText(shell) ? shell : theDefaultShell, false),
                                 wait);
}

bool UTrunCommand(const char* command, bool wait, bool detach)
{
    return utStartedAndSucceeded(UTstartCommand(command, detach), wait);
}

int UTrunScript(const char* text, bool asScriptFile)
{
    if (!asScriptFile)
    {
        const int pid = UTstartCommand(text, false);
        return pid < 0 ? -1 : UTwaitForProcess(pid);
    }

    // The script is written through the descriptor of a file that only this user can open,
    // and the shell is handed its name as one argument.
    std::string name = std::string(UTtempDirectory()) + "/qrootXXXXXX.csh";
    const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return 1;
    FILE* file = fdopen(fd, "w");
    if (!file)
    {
        close(fd);
        UTremovePath(name.c_str());
        return 1;
    }
    const bool written = std::fputs(utOrEmpty(text), file) >= 0 &&
                         std::fputs("\nexit $status\n", file) >= 0;
    if (std::fclose(file) != 0 || !written)
    {
        UTremovePath(name.c_str());
        return 1;
    }

    const char* shell = UT_EnvControl::getString(ENV_SHELL);
    const int pid =
        utStartWithArgument(utHasText(shell) ? shell : theDefaultScriptShell, name.c_str(), false);
    const int code = pid < 0 ? -1 : UTwaitForProcess(pid);
    UTremovePath(name.c_str());
    return code;
}

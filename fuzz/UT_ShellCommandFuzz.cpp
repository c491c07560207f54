// Fuzzes the readers of command texts, which come from users and their settings: the shell
// rule, the translation into a command line and the shell's command line, and the command-line
// builder and splitter.
//
// The input is cut at its first NUL byte into a command and a list of words separated by 0x01
// bytes. The shell's line must hand csh the command with every '!' escaped, and a built line
// must split back into its words.
#include <UT/UT_ChildProcess.h>
#include <UT/UT_ShellCommand.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<std::string> split(const char* line)
{
    UT_StringArray words;
    UTsplitCommandLine(line, words);
    std::vector<std::string> result;
    for (int64_t i = 0; i < words.size(); ++i)
        result.emplace_back(words[i].c_str());
    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string command = input.substr(0, cut);
    const std::string list = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    UTneedsShell(command.c_str());
    UT_TextBuffer line;
    if (UTtranslateShellCommand(line, command.c_str()))
        split(line.c_str());

    UTbuildShellCommand(line, command.c_str());
    std::string escaped;
    for (char c : command)
    {
        if (c == '!')
            escaped += '\\';
        escaped += c;
    }
    check(split(line.c_str()) == (std::vector<std::string>{"/bin/csh", "-f", "-c", escaped}));

    std::vector<std::string> words;
    for (size_t start = 0;;)
    {
        const size_t end = list.find('\x01', start);
        std::string word = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        words.push_back(word.substr(0, word.find('\0'))); // argument words are C texts
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    UT_TextBuffer built;
    UTbuildCommandLine(built, argv.data());
    check(split(built.c_str()) == words);
    return 0;
}

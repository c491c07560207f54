// Command-line-like test lines and python3's shlex as their oracle.
//
// The lines mix words, blanks, tabs, double-quoted parts and the two escapes "\\" and "\""
// inside and outside the quotes: the part of shell quoting on which the library's word
// splitters and POSIX shlex agree (shlex also reads single quotes and other escapes its own
// way, which the lines leave out).
//
//     const std::vector<std::string> lines = shellLines::random(300, 8);
//     std::vector<std::vector<std::string>> words;
//     if (!shellLines::shlexSplit(lines, words)) ...
#pragma once

#include "Oracle.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace shellLines
{
/// count lines drawn with the seed.
inline std::vector<std::string> random(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 9), parts(1, 12);
    const char* outside[] = {"a", "bc", " ", "  ", "\\\\", "\\\"", "\t", "d", "ef", "g"};
    const char* inside[] = {"a", " ", "\\\\", "\\\"", "b", "\t", "cd", "", "\\x", " y "};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
    {
        std::string line;
        for (int n = parts(random); n > 0; --n)
        {
            if (pick(random) < 3)
            {
                line += '"';
                for (int k = pick(random) % 4; k > 0; --k)
                    line += inside[pick(random)];
                line += '"';
            }
            else
                line += outside[pick(random)];
        }
        lines.push_back(line);
    }
    return lines;
}

/// The words shlex.split gives for each line; false when python3 did not run.
inline bool shlexSplit(const std::vector<std::string>& lines,
                       std::vector<std::vector<std::string>>& words)
{
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    // Each line's words separated by 0x1f, after a count so that no words and one empty word
    // differ.
    const oracle::Result r = oracle::runPython(
        "import sys, shlex\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    w = shlex.split(line)\n"
        "    print(str(len(w)) + ':' + '\\x1f'.join(w))\n",
        input);
    if (!r.exited(0))
        return false;
    std::istringstream output(r.output);
    words.clear();
    for (std::string line; std::getline(output, line);)
    {
        std::vector<std::string> split;
        const size_t colon = line.find(':');
        const int n = std::stoi(line.substr(0, colon));
        std::string rest = line.substr(colon + 1);
        for (int i = 0; i < n; ++i)
        {
            const size_t end = rest.find('\x1f');
            split.push_back(rest.substr(0, end));
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
        words.push_back(split);
    }
    return words.size() == lines.size();
}
} // namespace shellLines

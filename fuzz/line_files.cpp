// Fuzzes reading files line by line and removing lines by prefix.
//
// The input's first byte is the delimiter, the next byte the length of a prefix that follows,
// and the rest the file, held in a memory file and read by its /proc path. The lines read must
// be the pieces between delimiters (a CR before a newline dropped, an empty last piece not
// counted); the line removal must count the pieces with the prefix and leave the others, each
// ending in a newline.
#include <UT/UT_IStream.h>
#include <UT/UT_OverriddenFiles.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<std::string> pieces(const std::string& text, char delimiter)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + 1)
    {
        result.push_back(text.substr(start, at - start));
        if (delimiter == '\n' && !result.back().empty() && result.back().back() == '\r')
            result.back().pop_back();
    }
    // The last piece has no delimiter behind it, so a CR at its end stays.
    if (start < text.size())
        result.push_back(text.substr(start));
    return result;
}

std::string contents(int fd)
{
    std::string text;
    char block[4096];
    for (off_t at = 0;;)
    {
        const ssize_t n = pread(fd, block, sizeof(block), at);
        if (n <= 0)
            return text;
        text.append(block, static_cast<size_t>(n));
        at += n;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 300000)
        return 0;
    const char delimiter = static_cast<char>(data[0]);
    const size_t prefixLength = std::min<size_t>(data[1], size - 2);
    std::string prefix(reinterpret_cast<const char*>(data + 2), prefixLength);
    prefix = prefix.substr(0, prefix.find('\0'));
    const std::string file(reinterpret_cast<const char*>(data + 2 + prefixLength),
                           size - 2 - prefixLength);

    const int fd = memfd_create("line_files", MFD_CLOEXEC);
    check(fd >= 0);
    check(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::vector<std::string> read;
    {
        UT_IFStream in(path.c_str());
        UT_TextBuffer line;
        while (in.readUntilChar(line, delimiter))
            read.emplace_back(line.c_str(), static_cast<size_t>(line.length()));
        check(!in.isFailed());
    }
    check(read == pieces(file, delimiter));

    int expected = 0;
    std::string kept;
    for (const std::string& line : pieces(file, '\n'))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            ++expected;
        else
            kept += line + "\n";
    }
    check(UTremoveLinesWithPrefix(path.c_str(), prefix.c_str(), true) == expected);
    check(contents(fd) == file);
    check(UTremoveLinesWithPrefix(path.c_str(), prefix.c_str(), false) == expected);
    check(contents(fd) == (expected > 0 ? kept : file));
    close(fd);
    return 0;
}

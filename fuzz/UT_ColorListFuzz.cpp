// Fuzzes the named colour list's loader with arbitrary files.
//
// The input is the file, read through a memory file. Whatever it holds, every colour must be
// RGB with components in [0, 1], names must be lower case and find their own colour again,
// there can be no more names than lines, and a reported error must name a line of the file.
#include <UT/UT_ColorList.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("rgb.txt", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size))
    {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const UT_ColorList list(path.c_str());
    close(fd);

    const int64_t lines = std::count(data, data + size, '\n') + 1;
    check(list.size() <= lines);
    for (int i = 0; i < list.size(); ++i)
    {
        const UT_Color c = list.getColor(i);
        check(c.getType() == UT_ColorType::RGB);
        for (int k = 0; k < 3; ++k)
            check(c.getValue(k) >= 0 && c.getValue(k) <= 1);
        const UT_StringHolder& name = list.getName(i);
        for (int64_t k = 0; k < name.length(); ++k)
            check(!(name.c_str()[k] >= 'A' && name.c_str()[k] <= 'Z'));
        if (name.length() > 0 && int64_t(std::strlen(name.c_str())) == name.length())
        {
            const UT_Color found = list.getColor(name.c_str());
            for (int k = 0; k < 3; ++k)
                check(found.getValue(k) == c.getValue(k));
        }
    }
    check(list.getName(int(list.size())).length() == 0);

    int badLines = -1, line = -2;
    UT_MutableString message;
    list.getError(badLines, line, message);
    if (badLines != -1)
    {
        check(badLines >= 1 && line >= 1 && line <= lines && !message.isEmpty());
    }
    return 0;
}

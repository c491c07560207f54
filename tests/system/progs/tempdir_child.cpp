// Prints what this process settles on, as name=value lines. With "folders": the effective
// temporary folder (asked first, so that it is built before the default is asked for by
// itself), the system-based default, the exported TEMP, the desktop and the documents folder.
// With "names": the process id, two temporary paths for "a/b.c.d" (a mutable string and a
// shared string), one made with makeFolder for "x" (a text buffer), and a temporary file name.
// "names-blocked" first puts a file in the place of the parent of QUILLON_TEMP_DIR (which the
// start-up made), so that the folder cannot be made again.
#include <UT/UT_MutableString.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TempFile.h>
#include <UT/UT_TextBuffer.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "names-blocked") == 0)
    {
        const std::string folder = UTgetEnv("QUILLON_TEMP_DIR");
        const std::string parent = folder.substr(0, folder.rfind('/'));
        rmdir(folder.c_str());
        rmdir(parent.c_str());
        if (FILE* file = std::fopen(parent.c_str(), "w"))
            std::fclose(file);
    }
    if (argc > 1 && std::strncmp(argv[1], "names", 5) == 0)
    {
        std::printf("pid=%d\n", static_cast<int>(getpid()));
        UT_MutableString first;
        UTtempFilePath(first, "a/b.c.d");
        UT_StringHolder second;
        UTtempFilePath(second, "a/b.c.d");
        UT_TextBuffer made;
        UTtempFilePath(made, true, "x");
        std::printf("path0=%s\npath1=%s\nmade=%s\n", first.c_str(), second.c_str(), made.c_str());
        UT_MutableString name("unset", true);
        const bool ok = UTgetTempFileName(name, "job", false);
        std::printf("name=%s\nnameOk=%d\n", name.buffer() ? name.c_str() : "(null)", ok);
        return 0;
    }
    std::printf("temp=%s\n", UTtempDirectory());
    std::printf("default=%s\n", UTdefaultTempDirectory());
    const char* exported = UTgetEnv("TEMP");
    std::printf("exported=%s\n", exported ? exported : "(unset)");
    std::printf("desktop=%s\n", UTgetDesktopDirectory());
    std::printf("documents=%s\n", UTgetDocumentsDirectory());
    return 0;
}

// Looks names up on the main search path of a fresh process (built from this process's
// QUILLON_PATH) and prints each folder and each answer: "dir=D" lines, then "NAME -> PATH" or
// "NAME -> (miss)".
#include <UT/UT_MutableString.h>
#include <UT/UT_SearchPath.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const UT_SearchPath* path = UT_SearchPath::get(0);
    for (const UT_StringHolder& folder : path->directories())
        std::printf("dir=%s\n", folder.c_str());
    for (int i = 1; i < argc; ++i)
    {
        UT_MutableString found("stale", true);
        const bool hit = path->findFile(argv[i], found);
        std::printf("%s -> %s\n", argv[i], hit ? found.c_str() : found.buffer() ? "(not null)" : "(miss)");
    }
    return UT_SearchPath::get(1) == nullptr ? 0 : 1;
}

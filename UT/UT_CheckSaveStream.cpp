#include "UT_CheckSaveStream.h"

#include "UT_EnvControl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

bool UTcheckSaveStream(std::ostream& os, const char* operation, const char* path)
{
    if (!(os.rdstate() & (std::ios::badbit | std::ios::failbit)))
        return true;
    // errno is read, never reset.
    const int error = errno;
    if (error != 0 && UT_EnvControl::getInt(ENV_QUILLON_VERBOSE_ERROR))
    {
        std::fputs("Quillon Save error detected:", stderr);
        std::fprintf(stderr, "errno %d (%s) path(%s) operation(%s)\n\r", error,
                     std::strerror(error), path ? path : "", operation ? operation : "");
    }
    return false;
}

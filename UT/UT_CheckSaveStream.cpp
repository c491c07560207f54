#include "UT_CheckSaveStream.h"

#include "UT_EnvControl.h"
#include "UT_ErrorManager.h"
#include "UT_TextBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace
{
/// The runtime's text for an error number ("Unknown error N" for unknown ones), safe to call
/// from several threads at once.
const char* utErrorText(int error, char* buffer, size_t room)
{
    return strerror_r(error, buffer, room);
}

bool ut_checkSaveStream(std::ostream& os, const char* operation, const char* path)
{
    if (!(os.rdstate() & (std::ios::badbit | std::ios::failbit)))
        return true;
    // errno is read, never reset.
    const int error = errno;
    char textBuffer[256];
    const char* errorText = utErrorText(error, textBuffer, sizeof(textBuffer));
    if (!errorText)
        errorText = "";
    if (error != 0 && UT_EnvControl::getInt(ENV_QUILLON_VERBOSE_ERROR))
    {
        std::fputs("Quillon Save error detected:", stderr);
        std::fprintf(stderr, "errno %d (%s) path(%s) operation(%s)\n\r", error, errorText,
                     path ? path : "", operation ? operation : "");
    }

    UT_TextBuffer message;
    if (operation)
        message.append(operation, static_cast<int64_t>(std::strlen(operation)));
    if (*errorText)
    {
        message.append(" <", 2);
        message.append(errorText, static_cast<int64_t>(std::strlen(errorText)));
        message.append("> ", 2);
    }
    if (path && *path)
        message.append(path, static_cast<int64_t>(std::strlen(path)));
    // In severity-only mode the manager only raises its highest severity to 4.
    UT_ErrorManager::current()->report("Common", 4, message.c_str(), 4, nullptr);
    return false;
}
} // namespace

bool UTcheckSaveStream(std::ostream& os, const char* operation, const char* path)
{
    return ut_checkSaveStream(os, operation, path);
}

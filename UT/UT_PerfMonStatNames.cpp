#include "UT_PerfMonStatNames.h"

#include "UT_MutableString.h"

#include <cstring>

void UTperfMonObjectPath(UT_MutableString& buffer, const char* path, const char* sub)
{
    buffer = "";
    if (path && *path)
    {
        const char* colon = std::strchr(path, ':');
        if (colon)
        {
            buffer.append(path, colon - path);
            buffer += "/{Sub Data}/";
            buffer += colon + 1;
        }
        else
            buffer += path;
    }
    if (!sub || !*sub)
        return;
    if (!buffer.isEmpty())
        buffer.append('/');
    buffer.append('{');
    buffer += sub;
    buffer.append('}');
}

#include "UT_OScratchStream.h"

#include "UT_CopyStream.h"
#include "UT_FileUtil.h"
#include "UT_MutableString.h"
#include "UT_OStringStream.h"
#include "UT_SystemLoad.h"
#include "UT_TempFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
/// Names tried before the scratch file gives up: a name handed out may be taken meanwhile.
constexpr int theFileAttempts = 16;
} // namespace

UT_OScratchStream::UT_OScratchStream(int64_t expectedSize)
{
    UT_SystemLoad load;
    load.sample(true);
    const double half = static_cast<double>(load.freePhysical()) * 1024.0 * 0.5;
    const int64_t expected = expectedSize > 0 ? expectedSize : 0;
    if (half > static_cast<double>(expected))
    {
        myMemory = std::make_unique<UT_OStringStream>(expected + 1);
        return;
    }
    openFile();
}

void UT_OScratchStream::openFile()
{
    myPath = std::make_unique<UT_MutableString>();
    myFile = std::make_unique<std::fstream>();
    for (int attempt = 0; attempt < theFileAttempts; ++attempt)
    {
        UTtempFilePath(*myPath, true, nullptr);
        if (!*myPath->c_str())
            break;
        // Exclusive creation: nothing that is there already, a link included, is opened.
        const int fd =
            open(myPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The stream opens the created file itself, through its descriptor, so that no other
        // file can take the name's place in between.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        constexpr std::ios_base::openmode mode =
            std::ios_base::in | std::ios_base::out | std::ios_base::trunc | std::ios_base::binary;
        myFile->open(self, mode);
        close(fd);
        if (myFile->is_open())
            return;
        UTremovePath(myPath->c_str());
        break;
    }
    // No file: the stream stays closed and failed, and there is nothing to remove.
    myPath->assign("");
    myFile->setstate(std::ios_base::failbit);
}

UT_OScratchStream::~UT_OScratchStream()
{
    myMemory.reset();
    if (!myFile)
        return;
    if (myFile->is_open())
        myFile->close();
    myFile.reset();
    if (*myPath->c_str())
        UTremovePath(myPath->c_str());
    myPath.reset();
}

std::ostream& UT_OScratchStream::stream()
{
    if (myMemory)
        return *myMemory;
    return *myFile;
}

const char* UT_OScratchStream::filePath() const
{
    return myPath ? myPath->c_str() : nullptr;
}

bool UT_OScratchStream::writeTo(std::ostream& target)
{
    if (myMemory)
    {
        target.write(myMemory->str().c_str(), myMemory->str().length());
        return !target.fail();
    }
    const std::streamoff size = myFile->tellp();
    if (size <= 0)
        return size == 0;
    const std::streampos reading = myFile->tellg();
    myFile->seekg(0);
    const bool copied = UTcopyStream(*myFile, target, static_cast<uint64_t>(size), nullptr);
    myFile->seekg(reading);
    return copied;
}

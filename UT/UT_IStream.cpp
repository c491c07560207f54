#include "UT_IStream.h"

#include "UT_FileUtil.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
/// Bytes of the window; requests of this size or more bypass it.
constexpr int64_t theWindowSize = 0x10000;
} // namespace

UT_IStream::UT_IStream() = default;

UT_IStream::UT_IStream(const char* name, const UT_Options*, bool buffered)
{
    if (name && *name)
        openSource(name, buffered);
}

UT_IStream::~UT_IStream()
{
    if (myFile)
        std::fclose(myFile);
}

void UT_IStream::openSource(const char* name, bool buffered)
{
    // A new source: nothing of the old one's error or window stays.
    myCur = myEnd = nullptr;
    mySourceFailed = false;
    myErrorNumber = 0;
    myFailed = false;
    myLabel = name;
    myLabelNamesFile = true;
    myBuffered = buffered;
    myFile = UTfopen(name, "rb");
    if (!myFile)
    {
        setSourceError();
        myFailed = true;
    }
}

bool UT_IStream::closeSource()
{
    myCur = myEnd = nullptr;
    if (!myFile)
        return true;
    const bool closed = std::fclose(myFile) == 0;
    myFile = nullptr;
    if (closed)
        return true;
    setSourceError();
    myFailed = true;
    return false;
}

void UT_IStream::setSourceError()
{
    if (mySourceFailed)
        return;
    mySourceFailed = true;
    myErrorNumber = errno;
}

bool UT_IStream::atEnd() const
{
    if (myFailed)
        return true;
    if (myCur < myEnd)
        return false;
    return !myFile || std::feof(myFile);
}

const char* UT_IStream::fileName() const
{
    return myLabelNamesFile ? myLabel.c_str() : "";
}

bool UT_IStream::refill(bool requestEnd)
{
    myCur = myEnd = nullptr;
    if (mySourceFailed || !myBuffered || !myFile)
        return false;
    if (!myWindow)
        myWindow.reset(new char[theWindowSize]);
    const size_t count = std::fread(myWindow.get(), 1, theWindowSize, myFile);
    // Clearing the end indicator lets a later read see data that arrives meanwhile.
    if (count > 0 || !requestEnd)
        std::clearerr(myFile);
    myCur = myWindow.get();
    myEnd = myCur + count;
    return count > 0;
}

int64_t UT_IStream::readDirect(void* out, int64_t n)
{
    if (!myFile || n <= 0)
        return 0;
    const size_t count = std::fread(out, 1, static_cast<size_t>(n), myFile);
    if (count == 0)
        setSourceError();
    return static_cast<int64_t>(count);
}

int64_t UT_IStream::readBytes(void* out, int64_t n)
{
    if (myFailed || n <= 0)
        return 0;
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    if (!mySourceFailed)
    {
        if (n == 1 && myCur < myEnd)
        {
            *to = *myCur++;
            return 1;
        }
        if (!myBuffered)
            copied = readDirect(to, n);
        else
        {
            while (copied < n)
            {
                if (myCur == myEnd)
                {
                    if (n - copied >= theWindowSize)
                    {
                        myCur = myEnd = nullptr;
                        break;
                    }
                    if (!refill(false))
                        break;
                }
                const int64_t take = std::min<int64_t>(myEnd - myCur, n - copied);
                std::memcpy(to + copied, myCur, static_cast<size_t>(take));
                myCur += take;
                copied += take;
            }
            if (copied < n)
                copied += readDirect(to + copied, n - copied);
        }
    }
    if (mySourceFailed)
        setFailed();
    return copied;
}

bool UT_IStream::readUntilChar(UT_TextBuffer& target, char delimiter)
{
    if (myFailed || mySourceFailed)
        return false;
    target.clear();
    bool scanned = false;
    for (;;)
    {
        if (myCur == myEnd && !refill(!scanned))
            break;
        scanned = true;
        const char* found =
            static_cast<const char*>(std::memchr(myCur, delimiter, static_cast<size_t>(myEnd - myCur)));
        target.append(myCur, (found ? found : myEnd) - myCur);
        if (!found)
        {
            myCur = myEnd;
            continue;
        }
        myCur = found + 1;
        if (delimiter == '\n' && target.length() > 0 && target.c_str()[target.length() - 1] == '\r')
            target.removeRange(target.length() - 1, 1);
        return true;
    }
    if (mySourceFailed)
    {
        setFailed();
        return false;
    }
    return scanned;
}

bool UT_IStream::readRemaining(UT_TextBuffer& target)
{
    if (myFailed || mySourceFailed)
        return false;
    target.clear();
    bool appended = false;
    for (;;)
    {
        if (myCur == myEnd && !refill(!appended))
            break;
        target.append(myCur, myEnd - myCur);
        myCur = myEnd;
        appended = true;
    }
    if (mySourceFailed)
    {
        setFailed();
        return false;
    }
    return appended;
}

UT_IFStream::UT_IFStream(const char* name, bool binary, const UT_Options* options, bool buffered)
    : UT_IStream(name, options, buffered)
{
    myBinary = binary;
}

bool UT_IFStream::open(const char* name, bool binary, const UT_Options*, bool buffered)
{
    if (!closeSource())
        return false;
    myBinary = binary;
    openSource(name, buffered);
    return !isFailed();
}

bool UT_IFStream::close()
{
    return closeSource();
}

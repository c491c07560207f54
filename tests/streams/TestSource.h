// A byte source for tests: serves a text in windows of a chosen size and records how it is
// asked (direct reads, seeks, refills), so that tests can see window edges and bypasses.
#pragma once

#include <UT/UT_IStreamBuf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class TestSource : public UT_IStreamBuf
{
public:
    /// Made with new; the caller owns the one reference (UT_IStream takes it over).
    TestSource(std::string data, int64_t window, bool knowsSize = false, bool buffered = true)
        : UT_IStreamBuf(buffered), myData(std::move(data)), myWindow(window), myKnowsSize(knowsSize)
    {
    }

    std::vector<int64_t> directReads; ///< the sizes asked of readDirect
    int seeks = 0;
    int fills = 0;
    /// Refills and direct reads that asked for bytes past the end of the text.
    int pastEnd = 0;

    int64_t readDirect(void* out, int64_t n) override
    {
        directReads.push_back(n);
        pastEnd += n > size() - myPos;
        const int64_t take = std::max<int64_t>(0, std::min(n, size() - myPos));
        std::memcpy(out, myData.data() + myPos, static_cast<size_t>(take));
        myPos += take;
        if (take == 0 && n > 0)
            myEnd = true;
        return take;
    }
    int peek() override
    {
        return myPos < size() ? static_cast<unsigned char>(myData[static_cast<size_t>(myPos)]) : -1;
    }
    int64_t tell() override { return myPos; }
    bool seek(int64_t pos, int whence) override
    {
        ++seeks;
        const int64_t target = whence == 0 ? pos : whence == 1 ? myPos + pos : size() + pos;
        if (whence < 0 || whence > 2 || target < 0 || target > size())
        {
            setErrorText("seek outside the data");
            return false;
        }
        myPos = target;
        myEnd = false;
        return true;
    }
    bool atEnd() override { return myEnd; }
    int64_t remainingSize() override { return myKnowsSize ? size() - myPos : -1; }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end, bool requestEnd) override
    {
        ++fills;
        pastEnd += myPos >= size();
        const int64_t take = std::min(myWindow, size() - myPos);
        start = myPos;
        begin = myData.data() + myPos;
        end = begin + take;
        myPos += take;
        if (take == 0 && requestEnd)
            myEnd = true;
    }

private:
    int64_t size() const { return static_cast<int64_t>(myData.size()); }

    std::string myData;
    int64_t myWindow;
    bool myKnowsSize;
    int64_t myPos = 0;
    bool myEnd = false;
};

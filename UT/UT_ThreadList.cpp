#include "UT_ThreadList.h"

#include "UT_Clock.h"
#include "UT_NTThread.h"
#include "UT_ThreadLimits.h"

UT_ThreadList::UT_ThreadList(int32_t count)
{
    grow(count > 0 ? count : UTmaxWorkerThreads());
}

UT_ThreadList::~UT_ThreadList()
{
    for (int64_t i = myThreads.size() - 1; i >= 0; --i)
        delete myThreads[i];
}

void UT_ThreadList::grow(int32_t count)
{
    myThreads.raiseCapacity(myThreads.size() + count);
    for (int32_t i = 0; i < count; ++i)
        myThreads.append(UTnewOSThread(1, true));
}

UT_Thread* UT_ThreadList::findIdle(int32_t* index, int mode)
{
    for (;;)
    {
        for (int32_t i = 0; i < count(); ++i)
        {
            if (myThreads[i]->jobState() != 0)
                continue;
            if (index)
                *index = i;
            return myThreads[i];
        }
        if (mode == 1)
            UTsleep(10);
        else if (mode == 2)
            grow(1);
        else
            return nullptr;
    }
}

UT_Thread* UT_ThreadList::at(int32_t i) const
{
    return i >= 0 && i < count() ? myThreads[i] : nullptr;
}
